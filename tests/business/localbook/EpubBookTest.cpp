/*
 * Checks the way of an EPUB from archive bytes to stored chapters: EpubReader parses the package
 * and its navigation into a tree, BookOnEpub flattens the tree into a chapter list with URLs and
 * cleaned texts, and the load keeps texts in the database and a cover in the cover folder. The
 * fixtures build small archives in memory, and tests alter single entries by position, so the
 * order of entries matters. Some tests stop at the parsed or flattened result, others go through
 * the file, the database and the chapter functions used for reading. Faulty archives must either
 * be refused with a reason or still give their chapters.
 */
#include "business/localbook/BookOnEpub.h"
#include "business/localbook/LocalBookCheck.h"

#include "business/book/BookOnRead.h"

#include "business/dbm/BookDbm.h"
#include "business/dbm/ChapterContentDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "fs/Folder.h"
#include "tests/business/localbook/LocalBookTestUtil.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>

#include <gtest/gtest.h>

using localbooktest::ZipEntry;
using testsupport::await;

namespace {

// Names the package at OEBPS/content.opf, so each fixture has to put it under that path. Links in
// the package are relative to OEBPS.
const QByteArray kContainer = R"(<?xml version="1.0"?>
<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">
  <rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/></rootfiles>
</container>)";

// Puts a title and a style into the head, neither of which belongs to the chapter text; the
// navigation test looks for the title there.
QByteArray xhtml(const QString &body)
{
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\">"
                           "<head><title>Head title</title><style>p{}</style></head><body>\n")
        + body + QStringLiteral("\n</body></html>"))
        .toUtf8();
}

QByteArray png()
{
    // The uneven size of 4 by 3 is what the cover test recognises the picture by.
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    return testsupport::pngBytes(image);
}

// EPUB 3: a part holding two chapters (one with a heading repeating its title after a first
// line, one opening with its title and an anchor), a heading-only entry without link, an empty chapter, a cover.
QList<ZipEntry> epub3(bool withCover = true)
{
    const QString manifestCover = withCover
        ? QStringLiteral(
            "<item id=\"cover\" href=\"images/cover.png\" media-type=\"image/png\" properties=\"cover-image\"/>")
        : QString();
    // The arg call fills the lowest-numbered marker, which is %1. The %20 in ch%202.xhtml also
    // reads as a marker and survives just because there is a single call; a second one would
    // replace it.
    const QByteArray opf = (QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="id">
  <metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>书</dc:title><dc:creator>作者甲</dc:creator></metadata>
  <manifest>
    <item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>
    <item id="p1" href="text/part1.xhtml" media-type="application/xhtml+xml"/>
    <item id="c1" href="text/ch1.xhtml" media-type="application/xhtml+xml"/>
    <item id="c2" href="text/ch%202.xhtml" media-type="application/xhtml+xml"/>
    <item id="c3" href="text/empty.xhtml" media-type="application/xhtml+xml"/>
    %1
  </manifest>
  <spine><itemref idref="p1"/><itemref idref="c1"/><itemref idref="c2"/><itemref idref="c3"/></spine>
</package>)")
                                .arg(manifestCover))
                               .toUtf8();
    // The landmarks list comes first, so a reader that took the first nav element would return
    // Landmark instead of the table of contents. The entry 附录 has neither a link nor a file, and
    // the link to the second chapter has both an escaped space and an anchor.
    const QByteArray nav = R"(<?xml version="1.0" encoding="utf-8"?>
<html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops"><body>
<nav epub:type="landmarks"><ol><li><a href="text/ch1.xhtml">Landmark</a></li></ol></nav>
<nav epub:type="toc"><h1>目录</h1><ol>
  <li><a href="text/part1.xhtml">第一卷</a>
    <ol>
      <li><a href="text/ch1.xhtml">第一章 开端</a></li>
      <li><a href="text/ch%202.xhtml#sec2">第二章 <b>继续</b></a></li>
    </ol>
  </li>
  <li><span>附录</span></li>
  <li><a href="text/empty.xhtml">空章</a></li>
</ol></nav></body></html>)";
    // The second chapter is stored with a real space in its name, so it is found only if the
    // link's %20 is decoded. The last chapter's entry exists but holds no bytes, which differs
    // from an entry without a link.
    QList<ZipEntry> entries { { QStringLiteral("mimetype"), "application/epub+zip" },
        { QStringLiteral("META-INF/container.xml"), kContainer }, { QStringLiteral("OEBPS/content.opf"), opf },
        { QStringLiteral("OEBPS/nav.xhtml"), nav },
        { QStringLiteral("OEBPS/text/part1.xhtml"), xhtml(QStringLiteral("<h1>第一卷</h1><p>卷首语。</p>")) },
        { QStringLiteral("OEBPS/text/ch1.xhtml"),
            xhtml(QStringLiteral("<p>书名页眉</p><h2>第一章 开端</h2><p>第一段。</p><p>第二段。</p>")) },
        { QStringLiteral("OEBPS/text/ch 2.xhtml"),
            xhtml(QStringLiteral("<h2 id=\"sec2\">第二章 继续</h2><p>只有首行标题。</p>")) },
        { QStringLiteral("OEBPS/text/empty.xhtml"), QByteArray() } };
    if (withCover)
        entries << ZipEntry { QStringLiteral("OEBPS/images/cover.png"), png() };
    return entries;
}

// EPUB 2: an NCX with nested points, no cover.
QList<ZipEntry> epub2()
{
    // Two creators are given, to be joined into one author. Files lie at different depths below
    // OEBPS, and the spine refers to the NCX by its manifest id.
    const QByteArray opf = R"(<?xml version="1.0" encoding="UTF-8"?>
<package xmlns="http://www.idpf.org/2007/opf" version="2.0" unique-identifier="id">
  <metadata xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:opf="http://www.idpf.org/2007/opf">
    <dc:creator opf:role="aut">Anne Writer</dc:creator><dc:creator>Bob Second</dc:creator></metadata>
  <manifest>
    <item id="ncx" href="toc.ncx" media-type="application/x-dtbncx+xml"/>
    <item id="a" href="a.html" media-type="application/xhtml+xml"/>
    <item id="b" href="sub/b.html" media-type="application/xhtml+xml"/>
  </manifest>
  <spine toc="ncx"><itemref idref="a"/><itemref idref="b"/></spine>
</package>)";
    // The first two points share a.html, the second one by an anchor in the middle of it. Chapter
    // B is the second child of Part One, which is why tests reach it as subChapters[1] of the
    // first chapter.
    const QByteArray ncx = R"(<?xml version="1.0" encoding="UTF-8"?>
<ncx xmlns="http://www.daisy.org/z3986/2005/ncx/" version="2005-1"><navMap>
  <navPoint id="n1" playOrder="1"><navLabel><text>Part One</text></navLabel><content src="a.html"/>
    <navPoint id="n2" playOrder="2"><navLabel><text>Chapter A</text></navLabel><content src="a.html#ca"/></navPoint>
    <navPoint id="n3" playOrder="3"><navLabel><text>Chapter B</text></navLabel><content src="sub/b.html"/></navPoint>
  </navPoint>
</navMap></ncx>)";
    // Tests replace entries by position: 2 is the package, 3 the NCX, 4 a.html and 5 sub/b.html. A
    // new entry may only be added at the end.
    return { { QStringLiteral("mimetype"), "application/epub+zip" },
        { QStringLiteral("META-INF/container.xml"), kContainer }, { QStringLiteral("OEBPS/content.opf"), opf },
        { QStringLiteral("OEBPS/toc.ncx"), ncx },
        { QStringLiteral("OEBPS/a.html"),
            xhtml(QStringLiteral("<p>Part intro.</p><p id=\"ca\">Alpha <b>text</b>.</p>")) },
        { QStringLiteral("OEBPS/sub/b.html"), xhtml(QStringLiteral("<div>Beta <i>text</i>.</div><div>More.</div>")) } };
}

class EpubBookTest : public ::testing::Test
{
protected:
    void SetUp() override { localbooktest::setUpServices(); }

    // Writes the archive, stores the book row and then loads, in that order, so the load finds
    // both the file and the row. The row is where the navigation test later reads the author back.
    std::shared_ptr<Book> load(const QString &fileName, const QList<ZipEntry> &entries)
    {
        localbooktest::writeBookFile(fileName, localbooktest::zip(entries));
        auto b = std::make_shared<Book>(bookFromEpub(fileName));
        await(Dbm::book()->add(*b));
        await(BookOnEpub::loadFromEpub(b));
        return b;
    }
};

TEST_F(EpubBookTest, Epub3NavigationIsFlattenedWithItsTags)
{
    auto b = load(QStringLiteral("三.epub"), epub3());
    const ChapterList &list = b->chapters;
    QStringList titles;
    for (const auto &c : list)
        titles << c->title;
    // Parents come before their children, and the bold tag inside a title leaves no trace. Stops
    // on a mismatch because the checks below index into the list.
    ASSERT_EQ(titles, (QStringList { "第一卷", "第一章 开端", "第二章 继续", "附录", "空章" }));
    // A URL is built from the parent's URL, an underscore and the link target. A link with an
    // anchor adds just the anchor, so the second chapter ends in _sec2 and not in its file name. A
    // child's tag is the URL of its parent, and a top-level entry has an empty one.
    const QString part = b->bookUrl + QStringLiteral("_text/part1.xhtml");
    EXPECT_EQ(list[0]->url, part);
    EXPECT_EQ(list[0]->tag, QString());
    EXPECT_EQ(list[1]->url, part + QStringLiteral("_text/ch1.xhtml"));
    EXPECT_EQ(list[1]->tag, part);
    EXPECT_EQ(list[2]->url, part + QStringLiteral("_sec2"));
    EXPECT_EQ(list[2]->tag, part);
    EXPECT_EQ(list[3]->url, b->bookUrl + QStringLiteral("_3")); // neither anchor nor file: its position
    for (qsizetype i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i]->index, i);
        EXPECT_EQ(list[i]->isGain, 1);
    }
    // A first line that is the title goes; a heading after another line stays with that line.
    const ChapterList made = BookOnEpub::chaptersOf(*b, EpubReader::read(localbooktest::zip(epub3())));
    const QString ch1 = QStringLiteral("书名页眉\n第一章 开端\n第一段。\n第二段。");
    EXPECT_EQ(*made[1]->content, ch1);
    EXPECT_EQ(*made[2]->content, QStringLiteral("只有首行标题。"));
    EXPECT_EQ(*list[1]->content, ch1);
    EXPECT_EQ(*list[2]->content, QStringLiteral("只有首行标题。"));
    // The heading without a link and the chapter with an empty file both end up with five hyphens
    // as their text.
    EXPECT_EQ(*list[3]->content, QStringLiteral("-----"));
    EXPECT_EQ(*list[4]->content, QStringLiteral("-----"));
    EXPECT_FALSE(list[0]->content->contains(QStringLiteral("Head title")));

    EXPECT_EQ(b->author, QStringLiteral("作者甲"));
    // The cover takes the base name of the book file, so 三.epub gives 三.png.
    EXPECT_EQ(b->coverUrl, QStringLiteral("三.png"));
    const QString cover = QDir(Folder::cover().directory()).filePath(QStringLiteral("三.png"));
    // Waits because the picture may arrive after the load has returned. Decoding it and comparing
    // its size also keeps a half-written file from counting as done.
    ASSERT_TRUE(testsupport::waitUntil([&] { return QImage(cover).size() == QSize(4, 3); }));

    // Rows are stored; the text loader reads them back.
    auto chapter = std::make_shared<Chapter>(*list[1]);
    // The text is cleared on a copy, so the loader has to fetch it and the list itself stays
    // untouched.
    chapter->content.reset();
    await(ChapterOnEpub::loadContentFromEpub(b, chapter));
    EXPECT_EQ(chapter->content, ch1);
    // Without its row the text comes from the book file again.
    await(Dbm::_getContentDbm().content()->remove(chapter->url, b->bookUrl));
    chapter->content.reset();
    await(ChapterOnEpub::loadContentFromEpub(b, chapter));
    EXPECT_EQ(chapter->content, ch1);
    EXPECT_EQ(await(Dbm::book()->get(b->bookUrl))->author, QStringLiteral("作者甲"));

    // A reload gives the same URLs, the position-made one included.
    auto again = std::make_shared<Book>(bookFromEpub(b->bookUrl));
    // Starts from a new Book with no chapters, so the URLs are made afresh. Stored texts are found
    // by URL; if a reload gave other URLs, the old rows would no longer match.
    await(BookOnEpub::loadFromEpub(again));
    for (qsizetype i = 0; i < list.size(); ++i)
        EXPECT_EQ(again->chapters[i]->url, list[i]->url);
}

TEST_F(EpubBookTest, Epub2NcxWithoutCover)
{
    auto b = load(QStringLiteral("two.epub"), epub2());
    // The cover is set after a first load and the book loaded again: a book without a picture of
    // its own must not blank out the one it already has.
    b->coverUrl = QStringLiteral("kept.jpg");
    await(BookOnEpub::loadFromEpub(b));
    EXPECT_EQ(b->coverUrl, QStringLiteral("kept.jpg"));
    // Several creators are joined with a comma, in document order.
    EXPECT_EQ(b->author, QStringLiteral("Anne Writer, Bob Second"));
    ASSERT_EQ(b->chapters.size(), 3);
    EXPECT_EQ(b->chapters[0]->title, QStringLiteral("Part One"));
    // Part One's URL ends in _a.html and its children add to it: _ca for the anchor, _sub/b.html
    // for the other file.
    EXPECT_EQ(b->chapters[1]->url, b->bookUrl + QStringLiteral("_a.html_ca"));
    EXPECT_EQ(b->chapters[2]->url, b->bookUrl + QStringLiteral("_a.html_sub/b.html"));
    // Inline tags do not break a line, while each div gives a line of its own.
    EXPECT_EQ(*b->chapters[2]->content, QStringLiteral("Beta text.\nMore."));
    // Two entries of one file each hold their own part of it.
    EXPECT_EQ(*b->chapters[0]->content, QStringLiteral("Part intro."));
    EXPECT_EQ(*b->chapters[1]->content, QStringLiteral("Alpha text."));
    EXPECT_FALSE(QFile::exists(QDir(Folder::cover().directory()).filePath(QStringLiteral("two.png"))));
}

TEST_F(EpubBookTest, AFailedLoadKeepsTheOldList)
{
    auto b = load(QStringLiteral("keep.epub"), epub2());
    // Copies the pointers, so the later comparison shows that the very same chapter objects are
    // still in the list, not equal new ones.
    const ChapterList old = b->chapters;
    QByteArray damaged = localbooktest::zip(epub2());
    // A ZIP archive keeps its directory at the end, so cutting off the second half loses it.
    damaged.truncate(damaged.size() / 2);
    localbooktest::writeBookFile(QStringLiteral("keep.epub"), damaged);
    EXPECT_THROW(await(BookOnEpub::loadFromEpub(b)), EpubError);
    EXPECT_EQ(b->chapters, old);
    // The stored texts must survive as well, not just the list in memory.
    EXPECT_EQ(await(Dbm::_getContentDbm().content()->get(old[0]->url, b->bookUrl)).has_value(), true);
}

// Patches the sizes an archive states for one entry (local and central headers).
QByteArray withDeclaredSize(QByteArray zip, const QByteArray &name, quint32 size)
{
    // Writes the number lowest byte first, as ZIP headers have it: 0xFFFFFFF0 becomes F0 FF FF FF.
    // The archive was passed by value, so the caller's copy is unchanged.
    auto put = [&zip](qsizetype at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            zip[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    // In a local header the unpacked size is at offset 22 and the name at 30. Only the length of
    // the given name is compared, so a longer name with the same start would be patched too.
    for (qsizetype at = zip.indexOf("PK\x03\x04"); at >= 0; at = zip.indexOf("PK\x03\x04", at + 4))
        if (zip.mid(at + 30, name.size()) == name)
            put(at + 22, size);
    // The central directory states the size again, at offset 24 with the name at 46. Both places
    // are patched, so it makes no difference which one a reader goes by.
    for (qsizetype at = zip.indexOf("PK\x01\x02"); at >= 0; at = zip.indexOf("PK\x01\x02", at + 4))
        if (zip.mid(at + 46, name.size()) == name)
            put(at + 24, size);
    return zip;
}

TEST(EpubReader, HostileArchives)
{
    // Adds entries to an otherwise sound EPUB 2, so a readable result must still have that book's
    // chapters.
    auto withEntries = [](QList<ZipEntry> extra) {
        QList<ZipEntry> e = epub2();
        e += extra;
        return localbooktest::zip(e, false);
    };
    struct Case {
        const char *name;
        QByteArray bytes;
        bool readable;
    };
    // Opens 500 lists and closes none, so the document is deeply nested and not well-formed XML.
    QString deepNav = QStringLiteral("<nav epub:type=\"toc\">");
    for (int i = 0; i < 500; ++i)
        deepNav += QStringLiteral("<ol><li><a href=\"a.html\">x</a>");
    QList<ZipEntry> deep = epub2();
    // Declares a navigation document next to the existing NCX, so that the package offers both.
    deep[2].data.replace(
        "<item id=\"ncx\"", "<item id=\"nav\" href=\"nav.xhtml\" properties=\"nav\"/><item id=\"ncx\"");
    deep << ZipEntry { QStringLiteral("OEBPS/nav.xhtml"), xhtml(deepNav) };
    QList<ZipEntry> deepNcx = epub2();
    // The first 100000 points are never closed. A reader that called itself once per level would
    // need as many nested calls.
    deepNcx[3].data = "<?xml version=\"1.0\"?><ncx><navMap>" + QByteArray("<navPoint>").repeated(100000)
        + "<navPoint><content src=\"a.html\"/></navPoint></navMap></ncx>";
    QList<ZipEntry> deepContent = epub2();
    // The same trial for the text of a chapter, with 200000 open div elements around one word.
    deepContent[5].data = xhtml(QStringLiteral("<div>").repeated(200000) + QStringLiteral("deep"));
    // Files marked as not readable must throw EpubError. The others must give chapters: entries
    // with odd names are beside the point for a book that does not refer to them, and the entry
    // claiming almost 4 GiB holds ten bytes.
    const std::vector<Case> cases {
        { "empty file", QByteArray(), false },
        { "not an archive", QByteArray("plain text, no zip"), false },
        { "damaged archive", localbooktest::zip(epub2()).left(200), false },
        { "no container", localbooktest::zip({ { QStringLiteral("mimetype"), "application/epub+zip" } }), false },
        { "climbing and absolute entries",
            withEntries({ { QStringLiteral("../x"), "x" }, { QStringLiteral("/abs/y"), "y" },
                { QStringLiteral("OEBPS/../../z"), "z" } }),
            true },
        { "huge declared size",
            withDeclaredSize(withEntries({ { QStringLiteral("big.bin"), "0123456789" } }), "big.bin", 0xFFFFFFF0u),
            true },
        { "deeply nested navigation", localbooktest::zip(deep), true },
        { "deeply nested NCX", localbooktest::zip(deepNcx), true },
        { "deeply nested content", localbooktest::zip(deepContent), true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.readable) {
            EXPECT_THROW(EpubReader::read(c.bytes), EpubError);
            continue;
        }
        EpubBook book;
        try {
            book = EpubReader::read(c.bytes);
        } catch (const EpubError &e) {
            // A header that lies about its size may also make the archive unreadable.
            EXPECT_STREQ(c.name, "huge declared size") << e.what();
            continue;
        }
        // Getting through without a crash is not enough; the navigation must have produced at
        // least one chapter.
        EXPECT_FALSE(book.chapters.isEmpty());
    }

    // An entry over the size limit is skipped; its chapter has no content.
    EpubReader::Limits small;
    // The chapter body has 2000 characters against a limit of 1000. The entry keeps its place in
    // the navigation, so the chapter count does not change.
    small.maxEntrySize = 1000;
    QList<ZipEntry> e = epub2();
    e[5].data = xhtml(QString(2000, u'x'));
    const EpubBook limited = EpubReader::read(localbooktest::zip(e), small);
    EXPECT_FALSE(limited.chapters.front().subChapters[1].htmlContent.has_value());
}

TEST(EpubReader, ContentInTheCharsetItDeclares)
{
    QList<ZipEntry> e = epub2();
    // The six bytes are 第一章 in GBK and are not valid UTF-8, so the text comes out right only if
    // the XML declaration is followed.
    e[5].data = QByteArray("<?xml version=\"1.0\" encoding=\"GBK\"?><html><body><p>")
        + QByteArray::fromHex("b5dad2bbd5c2") + QByteArray("</p></body></html>");
    // This document declares no charset; the FF FE mark in front is all that tells it is UTF-16.
    // The units are copied in the machine's byte order, which fits that mark on a little-endian
    // machine.
    const QString utf16 = QStringLiteral("<html><body><p>第二章</p></body></html>");
    e[4].data
        = QByteArray::fromHex("fffe") + QByteArray(reinterpret_cast<const char *>(utf16.utf16()), utf16.size() * 2);
    const EpubBook book = EpubReader::read(localbooktest::zip(e));
    EXPECT_EQ(
        EpubReader::htmlText(*book.chapters.front().subChapters[1].htmlContent).trimmed(), QStringLiteral("第一章"));
    EXPECT_EQ(EpubReader::htmlText(*book.chapters.front().htmlContent).trimmed(), QStringLiteral("第二章"));
}

TEST(EpubReader, LinksThatLeaveTheArchiveReadNothing)
{
    QList<ZipEntry> e = epub2();
    // Changes the link in the NCX alone. From OEBPS three steps up lead above the archive's root,
    // and the chapter stays in the tree with neither content nor file name.
    e[3].data.replace("sub/b.html", "../../../etc/passwd");
    const EpubBook book = EpubReader::read(localbooktest::zip(e));
    const EpubChapter &b = book.chapters.front().subChapters[1];
    EXPECT_FALSE(b.htmlContent.has_value());
    EXPECT_FALSE(b.contentFileName.has_value());
}

// An EPUB 3 whose navigation document holds `navList` (an <ol>), with one content file per
// (name, body) pair and, when given, an NCX as well.
QList<ZipEntry> epubWith(
    const QString &navList, const QList<std::pair<QString, QString>> &files, const QByteArray &ncx = {})
{
    // With an empty navList the navigation document is still declared but has no entries, which is
    // how the NCX gets its turn in the deep navigation test.
    QString manifest = QStringLiteral("<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" "
                                      "properties=\"nav\"/>");
    QString spine;
    for (qsizetype i = 0; i < files.size(); ++i) {
        // The number goes in before the name, so a percent sign in a file name cannot be taken for
        // a marker by a later call.
        manifest += QStringLiteral("<item id=\"f%1\" href=\"%2\" media-type=\"application/xhtml+xml\"/>")
                        .arg(i)
                        .arg(files[i].first);
        spine += QStringLiteral("<itemref idref=\"f%1\"/>").arg(i);
    }
    // The spine has no toc attribute here, so this manifest item is what leads to the NCX.
    if (!ncx.isEmpty())
        manifest += QStringLiteral("<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>");
    // Both strings are filled in by one call, which does not look for markers inside the text it
    // has just inserted.
    const QByteArray opf
        = QStringLiteral("<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" "
                         "version=\"3.0\"><metadata/><manifest>%1</manifest><spine>%2</spine></package>")
              .arg(manifest, spine)
              .toUtf8();
    // The four fixed entries come first, then the content files in the given order, then the NCX.
    // Without an NCX the last entry is therefore the last content file, which the test of refused
    // files relies on.
    QList<ZipEntry> entries { { QStringLiteral("mimetype"), "application/epub+zip" },
        { QStringLiteral("META-INF/container.xml"), kContainer }, { QStringLiteral("OEBPS/content.opf"), opf },
        { QStringLiteral("OEBPS/nav.xhtml"),
            xhtml(QStringLiteral("<nav xmlns:epub=\"http://www.idpf.org/2007/ops\" epub:type=\"toc\">") + navList
                + QStringLiteral("</nav>")) } };
    for (const auto &[name, body] : files)
        entries << ZipEntry { QStringLiteral("OEBPS/") + name, xhtml(body) };
    if (!ncx.isEmpty())
        entries << ZipEntry { QStringLiteral("OEBPS/toc.ncx"), ncx };
    return entries;
}

// The text was taken out of the XHTML once: references it decoded are text, never read as markup.
TEST_F(EpubBookTest, DecodedReferencesStayText)
{
    // Covers an address in angle brackets, comparison signs, a link and an include line, each of
    // which would vanish or change if the text were read as markup. The doubly escaped ampersand
    // must lose just one layer: &amp;amp; becomes &amp; and not a bare sign.
    const QList<std::pair<QString, QString>> files { { QStringLiteral("a.xhtml"),
        QStringLiteral("<p>写信到 &lt;list@example.org&gt;</p><p>a&lt;b 且 c&gt;d &amp;amp; "
                       "&lt;http://example.org/x&gt;</p><pre>#include &lt;stdio.h&gt;</pre>") } };
    auto b = load(
        QStringLiteral("refs.epub"), epubWith(QStringLiteral("<ol><li><a href=\"a.xhtml\">Mail</a></li></ol>"), files));
    const QString expected
        = QStringLiteral("写信到 <list@example.org>\na<b 且 c>d &amp; <http://example.org/x>\n#include <stdio.h>");
    ASSERT_EQ(b->chapters.size(), 1);
    // The same text is checked at three stations: in the loaded chapter, in its database row and
    // as handed out for reading.
    EXPECT_EQ(*b->chapters[0]->content, expected);
    EXPECT_EQ(await(Dbm::_getContentDbm().content()->get(b->chapters[0]->url, b->bookUrl))->content, expected);
    // The chapter road cleans the stored text again; it stays as it is.
    const auto road = await(BookOnRead::api_getChapterContent(b, b->chapters[0]));
    EXPECT_EQ(road->content, expected);
}

// The title line that goes is a first line that is the title; a title mentioned further down
// is text, and so is everything above it.
TEST_F(EpubBookTest, OnlyALeadingTitleLineGoes)
{
    // The first title stands in the middle of a sentence on the third line, so nothing goes. The
    // second heading differs from its title by a double space and still counts as equal. The third
    // starts with its title but goes on with more words, so it stays.
    const QList<std::pair<QString, QString>> files {
        { QStringLiteral("title.xhtml"),
            QStringLiteral("<div>Osamu Aoki</div><p>Copyright 2024</p><p>Abstract: this Guide for Maintainers "
                           "explains packaging.</p><p>Last part.</p>") },
        { QStringLiteral("ch1.xhtml"),
            QStringLiteral("<h1>Chapter  1</h1><p>Body text.</p><p>As said in Chapter 1, more.</p>") },
        { QStringLiteral("ch2.xhtml"), QStringLiteral("<h1>Chapter 2: Setup</h1><p>Chapter 2 starts.</p>") },
    };
    const ChapterList list = BookOnEpub::chaptersOf(bookFromEpub(QStringLiteral("t.epub")),
        EpubReader::read(localbooktest::zip(epubWith(QStringLiteral("<ol><li><a href=\"title.xhtml\">Guide for "
                                                                    "Maintainers</a></li><li><a href=\"ch1.xhtml\">"
                                                                    "Chapter 1</a></li><li><a href=\"ch2.xhtml\">"
                                                                    "Chapter 2</a></li></ol>"),
            files))));
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(*list[0]->content,
        QStringLiteral("Osamu Aoki\nCopyright 2024\nAbstract: this Guide for Maintainers explains packaging.\nLast "
                       "part."));
    // Just the heading is gone; the later mention of Chapter 1 is kept.
    EXPECT_EQ(*list[1]->content, QStringLiteral("Body text.\nAs said in Chapter 1, more."));
    EXPECT_EQ(*list[2]->content, QStringLiteral("Chapter 2: Setup\nChapter 2 starts."));
}

// Counts levels: an empty list gives 0, and entries without children give 1.
int maxDepth(const QList<EpubChapter> &chapters)
{
    int deepest = 0;
    for (const EpubChapter &c : chapters)
        deepest = std::max(deepest, 1 + maxDepth(c.subChapters));
    return deepest;
}

// Navigation nested deeper than the limit keeps every entry: the deeper ones in order under
// their ancestor at the limit, also when the nesting is far deeper than the HTML parse goes (the
// navigation document is then read as XML). A navigation document too deep to parse whole and no
// well-formed XML gives way to the NCX.
TEST(EpubReader, DeepNavigationKeepsEveryEntry)
{
    const int limit = EpubReader::Limits {}.maxNavDepth;
    ASSERT_GE(limit, 256);
    // The first depth is 44 levels past the limit, the second far beyond it. Taking the limit from
    // the reader keeps the test valid if the limit is raised.
    for (const int levels : { limit + 44, 5000 }) {
        SCOPED_TRACE(levels);
        QString nav;
        QByteArray ncx = "<?xml version=\"1.0\"?><ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\"><navMap>";
        for (int i = 0; i < levels; ++i) {
            // Each level is opened inside the previous one and closed after the loop, so both
            // documents are well formed. The titles t0, t1 and so on record the order.
            nav += QStringLiteral("<ol><li><a href=\"c.xhtml\">t%1</a>").arg(i);
            ncx += QStringLiteral("<navPoint><navLabel><text>t%1</text></navLabel><content src=\"c.xhtml\"/>")
                       .arg(i)
                       .toUtf8();
        }
        nav += QStringLiteral("</li></ol>").repeated(levels);
        ncx += QByteArray("</navPoint>").repeated(levels) + "</navMap></ncx>";
        const QList<std::pair<QString, QString>> files { { QStringLiteral("c.xhtml"), QStringLiteral("<p>text</p>") } };
        QStringList expected;
        for (int i = 0; i < levels; ++i)
            expected << QStringLiteral("t%1").arg(i);
        const Book facts = bookFromEpub(QStringLiteral("deep.epub"));
        // The first case has a navigation document alone, the second an empty one with an NCX. In
        // the third, 400 groups of five unclosed elements put 2000 levels in front of the lists
        // and spoil the XML, so neither way of reading the navigation document works and the NCX
        // has to serve.
        const struct {
            const char *name;
            QList<ZipEntry> entries;
        } cases[] = {
            { "navigation document", epubWith(nav, files) },
            { "NCX", epubWith(QString(), files, ncx) },
            { "navigation document too deep to parse, NCX beside it",
                epubWith(QStringLiteral("<ol><li><div><div><div>").repeated(400) + nav, files, ncx) },
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            const EpubBook book = EpubReader::read(localbooktest::zip(c.entries));
            // The first entries form a chain down to the limit, and the rest lie side by side one
            // level below its last. With 44 levels too many, 44 entries share that parent.
            EXPECT_EQ(maxDepth(book.chapters), limit + 1);
            QStringList titles;
            // Flattening the tree must give back the full sequence, so no entry is lost or moved
            // when the depth is capped.
            for (const auto &chapter : BookOnEpub::chaptersOf(facts, book))
                titles << chapter->title;
            EXPECT_EQ(titles, expected);
        }
    }
}

// An EPUB file that cannot be a book is refused before it goes on the shelf, with the reason: an
// empty or binary file, a damaged archive, a ZIP archive without a package, a chapter entry over
// the entry bound by its declared size or by what it unpacks to (a zip bomb). The entry left out
// is logged; a book already on the shelf fails to open with the same reason.
TEST_F(EpubBookTest, FilesThatAreNoBookAreRefusedWithTheReason)
{
    const QString nav = QStringLiteral("<ol><li><a href=\"c.xhtml\">One</a></li></ol>");
    const QList<std::pair<QString, QString>> files { { QStringLiteral("c.xhtml"), QStringLiteral("<p>text</p>") } };
    const QByteArray good = localbooktest::zip(epubWith(nav, files));
    QList<ZipEntry> declared = epubWith(nav, files);
    ASSERT_EQ(declared.last().name, QStringLiteral("OEBPS/c.xhtml"));
    // States 200 MiB for an entry of a few bytes, so it has to be refused by the stated size.
    declared.last().declaredSize = 200LL << 20;
    QList<ZipEntry> bomb = epubWith(nav, files);
    // This entry really unpacks to one byte more than the bound, without a false statement in its
    // header.
    bomb.last().data = QByteArray(EpubReader::Limits {}.maxEntrySize + 1, ' ');
    QByteArray random;
    QRandomGenerator generator(5);
    for (int i = 0; i < 4096; ++i)
        random.append(char(generator.bounded(256)));
    // The reason matters as much as the refusal: an archive cut to two thirds has lost its
    // directory and is damaged, while a whole archive without a package is notEpub. No fault means
    // the file is accepted.
    const struct {
        const char *name;
        QByteArray data;
        std::optional<LocalFault> fault;
    } cases[] = {
        { "empty.epub", {}, LocalFault::empty },
        { "random.epub", random, LocalFault::damaged },
        { "cut.epub", good.left(good.size() * 2 / 3), LocalFault::damaged },
        { "plain.epub", localbooktest::zip({ { QStringLiteral("a.txt"), "text" } }), LocalFault::notEpub },
        { "declared.epub", localbooktest::zip(declared), LocalFault::entryTooLarge },
        { "bomb.epub", localbooktest::zip(bomb), LocalFault::entryTooLarge },
        { "good.epub", good, std::nullopt },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = localbooktest::writeBookFile(QString::fromLatin1(c.name), c.data);
        // Opened anew for each file, so a line logged for an earlier case cannot satisfy the
        // check.
        testsupport::LogCapture log(true);
        const std::optional<LocalBookError> fault = await(LocalBookCheck::check(path));
        EXPECT_EQ(fault ? std::optional(fault->fault) : std::nullopt, c.fault) << (fault ? fault->what() : "");
        // The log has to name the entry that was left out, since the fault value alone does not
        // say which one it was.
        if (c.fault == LocalFault::entryTooLarge)
            EXPECT_TRUE(log.text().contains(QLatin1String("entry OEBPS/c.xhtml of")) && log.text().contains("left out"))
                << log.text().toStdString();
        if (!c.fault)
            continue;
        // Goes round the check, as for a book that is already on the shelf when its file turns
        // bad.
        auto b = std::make_shared<Book>(bookFromEpub(QString::fromLatin1(c.name)));
        try {
            await(BookOnEpub::loadFromEpub(b));
            // Reached only if the load did not throw, which would otherwise pass unnoticed.
            ADD_FAILURE() << "loaded";
        } catch (const EpubError &e) {
            EXPECT_EQ(e.fault, *c.fault) << e.what();
        }
        // A failed first load leaves no partial list behind.
        EXPECT_TRUE(b->chapters.isEmpty());
    }
}

TEST_F(EpubBookTest, ThroughTheChapterRoad)
{
    localbooktest::writeBookFile(QStringLiteral("road.epub"), localbooktest::zip(epub3(false)));
    auto b = std::make_shared<Book>(bookFromEpub(QStringLiteral("road.epub")));
    // The book is stored but not loaded; asking for its chapters is what makes the list. All five
    // entries must come through, also without a cover in the archive.
    await(Dbm::book()->add(*b));
    const ChapterList list = await(BookOnRead::api_getChapters(b));
    ASSERT_EQ(list.size(), 5);
    // The road deletes the stored row before it asks the loader: the text comes from the file.
    const auto text = await(BookOnRead::api_getChapterContent(b, list[1]));
    EXPECT_EQ(text->content, QStringLiteral("书名页眉\n第一章 开端\n第一段。\n第二段。"));
}

} // namespace
