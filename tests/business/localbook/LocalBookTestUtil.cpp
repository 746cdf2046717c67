/*
 * Builds the inputs of the local-book tests in memory and prepares the services those tests use.
 * epub() describes the parts of a book as ZipEntry values and hands them to zip(), where
 * libarchive passes the packed bytes to appendTo and that gathers them in one QByteArray.
 * writeBookFile() puts bytes into the book folder under a name, so setUpServices(), which sets up
 * the data folders, has to run before it.
 */
#include "tests/business/localbook/LocalBookTestUtil.h"

#include "JsEngine.h"
#include "business/book/BookOnRead.h"
#include "business/prefs/Prefs.h"
#include "fs/Folder.h"
#include "fs/FsEntities.h"

#include <QDir>
#include <QFile>

#include <archive.h>
#include <archive_entry.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace localbooktest {

namespace {
// Write callback for libarchive; `out` is the QByteArray whose address zip() gives to
// archive_write_open. Returning the full length reports the block as consumed, while a smaller
// count would make libarchive offer the rest again.
la_ssize_t appendTo(archive *, void *out, const void *buffer, size_t length)
{
    static_cast<QByteArray *>(out)->append(static_cast<const char *>(buffer), qsizetype(length));
    return la_ssize_t(length);
}
} // namespace

QByteArray zip(const QList<ZipEntry> &entries, bool compress)
{
    // Declared before the archive, which holds its address, so that it is destroyed after it.
    QByteArray out;
    std::unique_ptr<archive, int (*)(archive *)> a(archive_write_new(), archive_write_free);
    archive_write_set_format_zip(a.get());
    archive_write_set_options(a.get(), compress ? "zip:compression=deflate" : "zip:compression=store");
    // Without this, libarchive pads the last block of an archive written through callbacks, and
    // bytes that are no part of the ZIP would follow its end.
    archive_write_set_bytes_in_last_block(a.get(), 1);
    archive_write_open(a.get(), &out, nullptr, appendTo, nullptr);
    for (const ZipEntry &e : entries) {
        std::unique_ptr<archive_entry, void (*)(archive_entry *)> entry(archive_entry_new(), archive_entry_free);
        archive_entry_set_pathname(entry.get(), e.name.toUtf8().constData());
        archive_entry_set_size(entry.get(), e.declaredSize >= 0 ? e.declaredSize : e.data.size());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0644);
        EXPECT_EQ(archive_write_header(a.get(), entry.get()), ARCHIVE_OK) << archive_error_string(a.get());
        archive_write_data(a.get(), e.data.constData(), size_t(e.data.size()));
    }
    // Closing writes the ZIP's central directory through appendTo, so it must come before `out` is
    // returned.
    archive_write_close(a.get());
    return out;
}

QByteArray epub(const QString &title, const QList<EpubChapter> &chapters)
{
    const QByteArray container = R"(<?xml version="1.0"?>
<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">
  <rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/></rootfiles>
</container>)";
    QList<ZipEntry> entries { { QStringLiteral("mimetype"), "application/epub+zip" },
        { QStringLiteral("META-INF/container.xml"), container } };
    QString manifest;
    QString spine;
    QString toc;
    int depth = -1; // of the entry left open in `toc`
    for (qsizetype i = 0; i < chapters.size(); ++i) {
        const EpubChapter &c = chapters.at(i);
        const QString file = QStringLiteral("c%1.xhtml").arg(i + 1);
        manifest += QStringLiteral("<item id=\"c%1\" href=\"%2\" media-type=\"application/xhtml+xml\"/>\n")
                        .arg(i + 1)
                        .arg(file);
        spine += QStringLiteral("<itemref idref=\"c%1\"/>").arg(i + 1);
        // A chapter can go at most one level below the one before it, so a first chapter of depth
        // 3 lands at 0. Depths 0, 1, 0 give: open a list, open a list inside the first item, then
        // close the inner item, its list and the outer item before the third entry starts. Each
        // entry leaves its <li> open because a child list belongs inside it.
        const int at = std::clamp(c.depth, 0, depth + 1);
        if (at > depth)
            toc += QStringLiteral("<ol>");
        else
            toc += QStringLiteral("</li>") + QStringLiteral("</ol></li>").repeated(depth - at);
        toc += QStringLiteral("<li><a href=\"%1\">%2</a>").arg(file, c.title.toHtmlEscaped());
        depth = at;
        // The body is joined in as markup, unescaped, and without arg(), so a percent sign in it
        // stays as written.
        entries.append({ QStringLiteral("OEBPS/") + file,
            (QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<html "
                            "xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>t</title></head><body>")
                + c.body + QStringLiteral("</body></html>"))
                .toUtf8() });
    }
    // Closes the open item and its list once for each level: a last depth of 1 needs two pairs.
    // Without chapters the depth is still -1 and nothing is open.
    if (depth >= 0)
        toc += QStringLiteral("</li></ol>") + QStringLiteral("</li></ol>").repeated(depth);
    // The arg() overload with several strings replaces the places in one pass, so a "%2" within
    // the title is not taken for a place to fill.
    const QString opf = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="id">
  <metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>%1</dc:title></metadata>
  <manifest>
    <item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>
    %2</manifest>
  <spine>%3</spine>
</package>)")
                            .arg(title.toHtmlEscaped(), manifest, spine);
    const QString nav = QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?>
<html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops"><body>
<nav epub:type="toc">%1</nav>
</body></html>)")
                            .arg(toc);
    entries.append({ QStringLiteral("OEBPS/content.opf"), opf.toUtf8() });
    entries.append({ QStringLiteral("OEBPS/nav.xhtml"), nav.toUtf8() });
    return zip(entries);
}

QString writeBookFile(const QString &name, const QByteArray &data)
{
    // A file of the same name is replaced. The QFile closes as the function returns, so the bytes
    // are written out before the caller uses the path.
    QFile f(QDir(Folder::book().directory()).filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
    return f.fileName();
}

void setUpServices()
{
    FsEntities::initDirsSync();
    // This runs before each test of a fixture that calls it, so the preset scripts and the
    // preferences are loaded just once per process.
    if (JsEngine::utilsJs().isEmpty())
        JsEngine::loadPresetJsSync();
    JsEngine::shared().setup(true, false);
    if (!Prefs::isSetUp())
        Prefs::setupSync();
    // The replacement is static and is not put back here, so it also holds for later tests in the
    // same process.
    BookOnRead::sleeper = [](std::chrono::milliseconds) -> QCoro::Task<void> { co_return; };
}

} // namespace localbooktest
