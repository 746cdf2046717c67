/*
 * Drives the reader's panels through ReaderPanelsLogic and the search, bookmark and replace-rule
 * logics it hands out, on top of a fixture that opens real books. Each test stores a small text
 * book, opens it, and then calls panels(), which binds the controller to the reader of that
 * moment, so open() has to come first. An input is followed to where it ends up: getters, property
 * and row signals, preferences, the theme document or the database. Results that arrive later are
 * polled with waitUntil, and timed ones are reached by advancing the clock with advance. The last
 * test loads the panels' QML files in a window and fails on any warning.
 */
#include "tests/ui/read3rd/ReaderTestSupport.h"

#include "tests/business/localbook/LocalBookTestUtil.h"
#include "tests/support/ModelSignals.h"
#include "tests/support/NotifyWatch.h"
#include "tests/ui/components-shared/QmlTestUtil.h"

#include "ui/read3rd/ReaderThemeStore.h"
#include "ui/read3rd/panels/ReaderPanelsLogic.h"

#include "business/bookprops/BookProps.h"
#include "business/dbm/BookDbm.h"
#include "business/dbm/BookmarkDbm.h"
#include "business/dbm/ChapterContentDbm.h"
#include "business/dbm/ReplaceRuleDbm.h"
#include "business/localbook/BookOnTxt.h"
#include "business/prefs/PrefsOther.h"
#include "ui/components-shared/AppTheme.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/rules/RuleRowsModel.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QUrl>

using namespace readertest;

namespace {

// The font import test stops at once where this file does not exist. The title "DejaVuSans" and
// the family "DejaVu Sans" expected there come from this very font, so another path needs other
// expectations.
const QString kDejaVu = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

// Adds a ready-made three-chapter book, a panels controller built on demand, and two lookups, one
// into the attribute sheet and one into the raw theme document.
class ReaderPanelsTest : public ReaderFixture
{
protected:
    // Writes a UTF-8 book of three chapters, each a heading and six short paragraphs, parses it
    // and waits until its row is in the database. The book is not opened yet, so a test can still
    // store bookmarks or preferences that the reader should find when it opens.
    Book txtBook(const QString &file = QStringLiteral("a.txt"))
    {
        QString text;
        for (int c = 1; c <= 3; ++c) {
            // Headings count from 1 while the reader's chapter index counts from 0: "第3章" is the
            // chapter with chIdx 2.
            text += QStringLiteral("第%1章 文件\n").arg(c);
            for (int p = 1; p <= 6; ++p)
                text += QStringLiteral("第%1章第%2段，夜色渐深，风吹过山岗。\n").arg(c).arg(p);
        }
        localbooktest::writeBookFile(file, text.toUtf8());
        Book book = bookFromTxt(file);
        await(Dbm::book()->add(book));
        return book;
    }

    // Builds the controller on the first call and returns the same one afterwards. It is bound to
    // the reader that `logic` holds during that first call; a later open() does not rebind it,
    // which is why the tests that check remembered state create their own controllers.
    ReaderPanelsLogic &panels()
    {
        if (!m_panels) {
            m_panels = std::make_unique<ReaderPanelsLogic>();
            m_panels->setReader(logic.get());
        }
        return *m_panels;
    }

    void TearDown() override
    {
        // The controller was given a plain pointer to the reader, which belongs to the base
        // fixture, so it has to go before the base class tears down.
        m_panels.reset();
        ReaderFixture::TearDown();
    }

    // The attribute `key` of `section`, empty when the sheet has none.
    static AttributeRow row(const std::vector<AttributeSection> &sections, const QString &section, const QString &key)
    {
        // Sections are matched by name first, then keys, and the first match wins. A default row
        // comes back when nothing matches, so a test that expects an empty value should also check
        // `type` to know that the row was really there.
        for (const AttributeSection &s : sections) {
            if (s.section != section)
                continue;
            for (const AttributeRow &r : s.rows)
                if (r.key == key)
                    return r;
        }
        return {};
    }

    // Reads the theme document itself, not what a panel shows for it. An absent key and a key
    // stored as null both come back as null JSON; a test that must tell them apart asks the
    // document with contains().
    static nlohmann::ordered_json attr(const ReaderTheme &theme, const char *section, const char *key)
    {
        const auto &doc = theme.doc();
        // The document is const here, and operator[] on a const JSON object must not be given an
        // absent key, hence the contains() checks before the lookups. A section that exists is
        // expected to have its "attributes" object.
        return doc.contains(section) && doc[section]["attributes"].contains(key) ? doc[section]["attributes"][key]
                                                                                 : nlohmann::ordered_json();
    }

    // Empty until panels() is first called.
    std::unique_ptr<ReaderPanelsLogic> m_panels;
};

} // namespace

// Search text is debounced: the reader's search object hears of a keyword once typing has paused
// for kDebounceMs. The test also covers literal matching of % and _, hits in the cleaned text,
// reversing the order, and what a change of book clears.
TEST_F(ReaderPanelsTest, SearchRunsAfterTypingPausesAndMatchesWildcardsLiterally)
{
    Book book = txtBook();
    open(book);
    auto content = Dbm::_getContentDbm().content();
    // Stores one chapter's content directly under the book's url. The title is "T " plus the url,
    // so a result title such as "T c1" tells which row was hit; `pure` is the cleaned text, empty
    // for the first three rows.
    const auto store = [&](const char *url, const char *text, const char *pure) {
        await(content->upsert(ChapterContent { QString::fromLatin1(url), book.bookUrl, QStringLiteral("T ") + url,
            QString::fromUtf8(text), QString(), QString::fromUtf8(pure) }));
    };
    // c1 and c2 differ in one character, "100%" against "1000". If % acted as a wildcard,
    // searching for "100%" would bring up both; taken literally it finds c1 alone. The two
    // underscore keywords fit c3 under either reading, so they show instead that treating _
    // literally does not lose the hit.
    store("c1", "the price rose 100% today", "");
    store("c2", "the price rose 1000 today", "");
    store("c3", "snake_case names", "");
    store("c4", "nothing here", "cleaned keyword only");
    FtsLogic &fts = *panels().fts();
    QStringList keywords;
    // Collects each keyword the reader's search announces, so the loop can tell whether a search
    // has started and for which word.
    QObject::connect(
        logic->search(), &Read3rdSearch::ftsKeywordChanged, &fts, [&] { keywords << logic->search()->ftsKeyword(); });

    struct Case {
        const char *keyword;
        QStringList urls;
    } cases[] = {
        { "100%", { "T c1" } },
        { "e_c", { "T c3" } },
        { "ake_", { "T c3" } },
        { "keyword", { "T c4" } },
        { "absent", {} },
    };
    // The cases run on one FtsLogic, each replacing the keyword of the one before. "absent"
    // follows a case with a hit, so its empty list has to come from a new search and cannot be the
    // initial state.
    for (const Case &c : cases) {
        fts.setKeyword(QString::fromUtf8(c.keyword));
        // Pending events are handled before the clock moves, so a search started without waiting
        // would already show in `keywords` at the check below.
        testsupport::drainEvents();
        // Stops 40 ms short of the pause; the 80 ms added after the check end 40 ms beyond it.
        advance(FtsLogic::kDebounceMs - 40);
        // On the first round the list is still empty, the index is -1 and value() yields an empty
        // string. On later rounds the last entry is the blank appended at the end of the loop.
        EXPECT_EQ(keywords.value(keywords.size() - 1), QString()) << c.keyword << ": searched before the pause";
        advance(80);
        ASSERT_TRUE(waitUntil([&] { return keywords.value(keywords.size() - 1) == QString::fromUtf8(c.keyword); }));
        const auto titles = [&] {
            QStringList list;
            for (const QVariant &title : testsupport::column(*fts.resultModel(), "title"))
                list << title.toString();
            return list;
        };
        // The keyword is announced before the hits need to be there, so the titles are waited for
        // separately. The comparison includes their order.
        EXPECT_TRUE(waitUntil([&] { return titles() == c.urls; }))
            << c.keyword << ": " << titles().join(',').toStdString();
        // A blank entry closes the round; otherwise the next case would find the previous keyword
        // last and take it for a search that ran too early.
        keywords << QString();
    }
    // A hit found only in the cleaned text shows the cleaned excerpt.
    fts.setKeyword(QStringLiteral("keyword"));
    advance(FtsLogic::kDebounceMs + 40);
    // c4 is the one row containing the word, and it has it in the cleaned text alone; its ordinary
    // text is "nothing here".
    ASSERT_TRUE(waitUntil([&] { return fts.total() == 1; }));
    EXPECT_EQ(testsupport::column(*fts.resultModel(), "hitText").value(0), QStringLiteral("cleaned keyword only"));

    // Order, then a new book: keyword and results are emptied and the pages drop the highlight.
    fts.setKeyword(QStringLiteral("price"));
    advance(FtsLogic::kDebounceMs + 40);
    ASSERT_TRUE(waitUntil([&] { return fts.total() == 2; }));
    EXPECT_EQ(testsupport::column(*fts.resultModel(), "title"), (QVariantList { "T c1", "T c2" }));
    // Created once both hits are in, so the rows inserted by the search are not among the recorded
    // signals.
    testsupport::ModelSignals hitSignals(fts.resultModel());
    fts.toggleOrder();
    EXPECT_EQ(testsupport::column(*fts.resultModel(), "title"), (QVariantList { "T c2", "T c1" }));
    // Reversing two rows alters both in place: one change per row and no reset, so a view keeps
    // its delegates and scroll position.
    EXPECT_EQ(hitSignals.take(), (QStringList { "change 0-0", "change 1-1" }));
    EXPECT_EQ(logic->search()->ftsKeyword(), QStringLiteral("price"));
    // A blank book is enough to count as another one. The checks follow without advancing the
    // clock, so clearing must not wait for the debounce.
    fts.setBook(std::make_shared<Book>());
    EXPECT_TRUE(fts.keyword().isEmpty());
    EXPECT_EQ(fts.total(), 0);
    EXPECT_TRUE(logic->search()->ftsKeyword().isEmpty());
}

// Follows three bookmarks, one per chapter, through the tab: filtering by chapter name, reversing,
// jumping to a mark and deleting it.
TEST_F(ReaderPanelsTest, BookmarkTabFiltersOrdersJumpsAndRemoves)
{
    Book book = txtBook();
    for (int c = 0; c < 3; ++c) {
        Bookmark mark = Bookmark::empty();
        mark.bookUrl = book.bookUrl;
        // Chapter index, chapter name and creation time all rise together, so the marks come in
        // the same sequence whichever of them the list is ordered by.
        mark.chapterIndex = c;
        mark.chapterPos = 0;
        mark.chapterName = QStringLiteral("第%1章 文件").arg(c + 1);
        mark.content = QStringLiteral("note %1").arg(c);
        mark.createAt = 1000 + c;
        await(Dbm::bookmark()->add(mark));
    }
    open(book);
    Bookmark3rdLogic &marks = *panels().bookmarks();
    // The marks are loaded from the database after the book opens, so the list has to fill before
    // anything is filtered.
    ASSERT_TRUE(waitUntil([&] { return marks.total() == 3; }));

    marks.setFilterText(QStringLiteral("第2章"));
    // Filtering works on the rows already loaded and takes effect within the call, hence no
    // waiting here.
    EXPECT_EQ(marks.total(), 1);
    marks.setFilterText(QStringLiteral("第9章"));
    EXPECT_EQ(marks.total(), 0);
    marks.setFilterText(QString());
    const auto ids = [&] { return testsupport::column(*marks.bookmarkModel(), "bookmarkId"); };
    // The ids are given by the database, so the expected order is built from what the list shows
    // now, turned round, and not from fixed values.
    const QVariantList before = ids();
    marks.toggleOrder();
    EXPECT_EQ(ids(), QVariantList(before.rbegin(), before.rend()));
    // Reversed, the mark of the last chapter is on top; its loop index was 2.
    EXPECT_EQ(testsupport::column(*marks.bookmarkModel(), "markText").value(0), QStringLiteral("note 2"));

    // A mark chosen opens through the reader: its chapter shows.
    marks.setFilterText(QStringLiteral("第3章"));
    // The filter leaves a single row, the mark in the third chapter, so row 0 is the one wanted.
    const QString chosen = ids().value(0).toString();
    marks.toBookmark(chosen);
    // Choosing a mark clears the filter at once, whereas the reader reaches the chapter later and
    // is polled for it.
    EXPECT_TRUE(marks.filterText().isEmpty());
    EXPECT_TRUE(waitUntil([&] { return logic->curPage().chIdx == 2; }));

    marks.remove(chosen);
    // With the filter gone the total covers all marks, so it drops from 3 to 2 immediately. The
    // database row is deleted asynchronously and is checked by polling.
    EXPECT_EQ(marks.total(), 2);
    ASSERT_TRUE(waitUntil([&] { return await(Dbm::bookmark()->gets(book.bookUrl)).size() == 2; }));
}

// The bookmark and search tabs announce the properties each input changed, and only those.
TEST_F(ReaderPanelsTest, ListTabsNotifyOnlyWhatChanged)
{
    Book book = txtBook();
    for (int c = 0; c < 2; ++c) {
        Bookmark mark = Bookmark::empty();
        mark.bookUrl = book.bookUrl;
        mark.chapterIndex = c;
        mark.chapterName = QStringLiteral("第%1章 文件").arg(c + 1);
        mark.createAt = 1000 + c;
        await(Dbm::bookmark()->add(mark));
    }
    open(book);
    Bookmark3rdLogic &marks = *panels().bookmarks();
    FtsLogic &fts = *panels().fts();
    ASSERT_TRUE(waitUntil([&] { return marks.total() == 2; }));
    // One input with its expected effect: `object` selects whose signals are looked at, `changed`
    // must be announced, `quiet` must not be, and `rows` is the exact list of row signals.
    struct Step {
        const char *name;
        QObject *object;
        std::function<void()> change;
        QStringList changed, quiet;
        // What the tab's rows announce.
        QStringList rows;
    };
    // The steps build on each other, so their order matters. The list starts with chapter 1 above
    // chapter 2. The filter removes row 0, and reversing the single row left moves nothing. With
    // the filter off the order is still reversed: chapter 2 keeps row 0 and chapter 1 comes in
    // below it, "insert 1-1". Reversing again swaps the contents of both rows. The search steps do
    // not advance the clock, so the debounced search has not run and no hits appear.
    const std::vector<Step> steps {
        { "filter", &marks, [&] { marks.setFilterText(QStringLiteral("第2章")); }, { "filterText", "total" },
            { "isPositive" }, { "remove 0-0" } },
        { "same filter", &marks, [&] { marks.setFilterText(QStringLiteral("第2章")); }, {},
            { "filterText", "total", "isPositive" }, {} },
        { "order of one row", &marks, [&] { marks.toggleOrder(); }, { "isPositive" }, { "filterText", "total" }, {} },
        { "filter off", &marks, [&] { marks.setFilterText({}); }, { "filterText", "total" }, { "isPositive" },
            { "insert 1-1" } },
        { "order of two rows", &marks, [&] { marks.toggleOrder(); }, { "isPositive" }, { "filterText", "total" },
            { "change 0-0", "change 1-1" } },
        { "keyword", &fts, [&] { fts.setKeyword(QStringLiteral("夜色")); }, { "keyword" }, { "total", "isPositive" },
            {} },
        { "search order", &fts, [&] { fts.toggleOrder(); }, { "isPositive" }, { "keyword" }, {} },
    };
    // The watchers start after the two marks have loaded, so the load is not counted against the
    // first step.
    testsupport::NotifyWatch marksWatch(&marks), ftsWatch(&fts);
    testsupport::ModelSignals markRows(marks.bookmarkModel()), hitRows(fts.resultModel());
    for (const Step &step : steps) {
        step.change();
        const bool onMarks = step.object == &marks;
        testsupport::NotifyWatch &watch = onMarks ? marksWatch : ftsWatch;
        EXPECT_TRUE(watch.check(step.changed, step.quiet)) << step.name;
        // Taken after each step, so the signals of one step are not compared with those of the
        // next. An empty `rows` means the model must stay silent.
        EXPECT_EQ((onMarks ? markRows : hitRows).take(), step.rows) << step.name;
    }
}

// The same size buttons write to different places: the preferences in basic mode, the theme's
// "content" section otherwise.
TEST_F(ReaderPanelsTest, LayoutPanelFontSizeInBothModes)
{
    Book book = txtBook();
    open(book);
    ReaderPanelsLogic &p = panels();

    // Basic mode. The font size is a preference here, held between 6 and 50: plus at 50 and minus
    // at 6 leave it as it is.
    PrefsReadControl::reader3rd(false);
    PrefsReadLayoutOld::fontSize(50);
    p.fontPlus();
    EXPECT_EQ(PrefsReadLayoutOld::fontSize(), 50);
    PrefsReadLayoutOld::fontSize(6);
    p.fontMinus();
    EXPECT_EQ(PrefsReadLayoutOld::fontSize(), 6);
    EXPECT_EQ(p.fontSizeText(), QStringLiteral("6"));
    EXPECT_EQ(p.rowTiles()->rowCount(), 5);
    // In this mode the row still has its five tiles, but none of them carries a theme id.
    EXPECT_EQ(testsupport::column(*p.rowTiles(), "themeId"), QVariantList(5, QString()));

    PrefsReadControl::reader3rd(true);
    // Lets the reader take in the mode change before the theme document is edited.
    settle();
    // Without a stored size the panel has to fall back to 20, and the next plus counts on from
    // that shown value, giving 21, although the document had no number to add to.
    logic->themes()->theme().doc()["content"]["attributes"].erase("fontSize");
    EXPECT_EQ(p.fontSizeText(), QStringLiteral("20"));
    p.fontPlus();
    EXPECT_EQ(p.fontSizeText(), QStringLiteral("21"));
    p.setLineSpacing(15);
    // The spacing goes to the "global" section, unlike the font size, which belongs to "content".
    EXPECT_EQ(attr(logic->themes()->theme(), "global", "lineSpacing"), 15);
    const QVariantList values = testsupport::column(*p.spacingModel(), "value");
    const QVariantList current = testsupport::column(*p.spacingModel(), "current");
    // Exactly one choice may be marked. This has to hold before the next line, because indexOf()
    // would give -1 with none marked and the lookup would yield an invalid value.
    ASSERT_EQ(current.count(true), 1);
    EXPECT_EQ(values.value(current.indexOf(true)), 15);
}

// The attribute sheet shows the value in force, including defaults for keys the theme leaves out,
// and an edit goes to the theme document at once and to the file after a delay.
TEST_F(ReaderPanelsTest, AttributeSheetsShowWhatIsInForceAndWriteThrough)
{
    Book book = txtBook();
    open(book);
    ReaderPanelsLogic &p = panels();
    // A reference into the live theme document, so the erasures below change the theme the reader
    // is showing.
    auto &content = logic->themes()->theme().doc()["content"]["attributes"];
    content.erase("textAlign");
    content.erase("letterSpacing");
    // Text that does not parse as a colour; the sheet has to keep the row but show no value for
    // it.
    logic->themes()->theme().doc()["global"]["attributes"]["backgroundColor"] = "not a colour";

    const std::vector<AttributeSection> basic = p.attributeSections(0);
    // The key was erased above, so "justify" is the default and not something read from the theme.
    EXPECT_EQ(row(basic, "content", "textAlign").value, QStringLiteral("justify"));
    EXPECT_EQ(row(basic, "content", "fontWeight").min, 1);
    EXPECT_EQ(row(basic, "content", "fontWeight").max, 9);
    EXPECT_EQ(row(basic, "global", "columns").max, 5);
    EXPECT_EQ(row(basic, "global", "lineSpacing").min, 2);
    EXPECT_EQ(row(basic, "global", "paddingLeft").max, 1000);
    // The type is checked along with the value, since a row that was not found could also look
    // empty. "color" proves the row exists, and the invalid value then means the unreadable text
    // was dropped.
    EXPECT_EQ(row(p.attributeSections(1), "global", "backgroundColor").type, QStringLiteral("color"));
    EXPECT_FALSE(row(p.attributeSections(1), "global", "backgroundColor").value.isValid());
    EXPECT_FALSE(row(p.attributeSections(2), "darkContent", "color").type.isEmpty());

    // With split chapter titles off, none of the three tabs may offer a section for the subtitle.
    // Leaving out the first letter and ignoring case catches "subTitle" as well as a name with a
    // prefix, such as one ending in "SubTitle".
    PrefsReadLayout::splitChTitle(false);
    for (int tab = 0; tab < 3; ++tab)
        for (const AttributeSection &s : p.attributeSections(tab))
            EXPECT_FALSE(s.section.contains(QLatin1String("ubTitle"), Qt::CaseInsensitive));
    PrefsReadLayout::splitChTitle(true);
    EXPECT_EQ(row(p.attributeSections(0), "subTitle", "fontSize").key, QStringLiteral("fontSize"));

    // An edit changes its one row of the sheet; the sections and the other rows stay.
    p.setAttrTabIndex(0);
    AttributeSheetModel &sheet = *p.attributeSheet();
    // The row is looked up by section name, so the test does not depend on the order of the
    // sections.
    const qsizetype contentAt = testsupport::column(sheet, "section").indexOf(QStringLiteral("content"));
    ASSERT_GE(contentAt, 0);
    // Each section row holds a model of its own for its attributes. The pointer is fetched once
    // and used again after the edit, so the edit must keep this nested model alive and not replace
    // it.
    auto *contentRows
        = sheet.data(sheet.index(int(contentAt)), AttributeSheetModel::RowsRole).value<AttributeRowModel *>();
    ASSERT_NE(contentRows, nullptr);
    const qsizetype weightAt = testsupport::column(*contentRows, "key").indexOf(QStringLiteral("fontWeight"));
    ASSERT_GE(weightAt, 0);
    const int weight = testsupport::column(*contentRows, "value").value(weightAt).toInt();
    // Steps to a neighbouring weight inside the range 1 to 9: 4 becomes 5, while 9 becomes 8. The
    // value has to differ, or no row change would be announced.
    const int heavier = weight == 9 ? 8 : weight + 1;
    testsupport::ModelSignals sections(&sheet), rows(contentRows);
    p.setAttribute(QStringLiteral("content"), QStringLiteral("fontWeight"), heavier);
    // The outer model stays silent; the nested one reports a single change, at the row of the
    // edited key.
    EXPECT_EQ(sections.take(), QStringList());
    EXPECT_EQ(rows.take(), QStringList { QStringLiteral("change %1-%1").arg(weightAt) });
    EXPECT_EQ(testsupport::column(*contentRows, "value").value(weightAt), heavier);

    // A written value reaches the theme file a second after the last change.
    p.setAttribute(QStringLiteral("content"), QStringLiteral("letterSpacing"), 1);
    p.setAttribute(QStringLiteral("content"), QStringLiteral("textAlign"), QStringLiteral("left"));
    // The document in memory has the new value right away; only the file waits for the delay.
    EXPECT_EQ(attr(logic->themes()->theme(), "content", "letterSpacing"), 1);
    // Both edits fall within one delay, so a single save, 100 ms past its due time here, has to
    // contain them.
    advance(ReaderThemeStore::kSaveDelayMs + 100);
    QFile file(Folder::theme().filePath(QStringLiteral("t.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto saved = nlohmann::ordered_json::parse(file.readAll().toStdString());
    EXPECT_EQ(saved["content"]["attributes"]["textAlign"], "left");

    // Aiming opens the panel on that section and key, and the tab is remembered.
    p.aim(QStringLiteral("darkContent"), QStringLiteral("color"), QStringLiteral("color"));
    EXPECT_EQ(logic->panel(), ReadPanel::color);
    EXPECT_EQ(p.scope(), QStringLiteral("darkContent"));
    // The tab and the aimed key are kept with the reader and not in the controller, so a second
    // controller set on the same reader starts with both.
    p.setAttrTabIndex(2);
    ReaderPanelsLogic again;
    again.setReader(logic.get());
    EXPECT_EQ(again.attrTabIndex(), 2);
    EXPECT_EQ(again.attribute(), QStringLiteral("color"));
}

// Colours are stored as #AARRGGBB text, and picking one does nothing unless the aimed key takes a
// colour.
TEST_F(ReaderPanelsTest, ColourPanelWritesAlphaFirstAndOnlyForColourKeys)
{
    Book book = txtBook();
    open(book);
    ReaderPanelsLogic &p = panels();
    p.aim(QStringLiteral("global"), QStringLiteral("backgroundColor"), QStringLiteral("color"));
    ASSERT_TRUE(p.colorAimed());
    p.pickColor(QColor(255, 0, 0));
    // Opaque red: alpha FF comes first, then FF0000.
    EXPECT_EQ(attr(logic->themes()->theme(), "global", "backgroundColor"), "#FFFF0000");
    EXPECT_EQ(logic->themes()->panelSeed(), QColor(255, 0, 0));
    p.cleanColor();
    // Clearing keeps the key and stores null in it. attr() gives null for an absent key too, so
    // the key's presence is checked separately.
    EXPECT_TRUE(logic->themes()->theme().doc()["global"]["attributes"].contains("backgroundColor"));
    EXPECT_TRUE(attr(logic->themes()->theme(), "global", "backgroundColor").is_null());
    // With no colour stored, the picker gets transparent to start from.
    EXPECT_EQ(p.pickerColor(), QColor(Qt::transparent));

    // The colour panel is opened on a key that holds an image. Being on the right panel is not
    // enough: colorAimed() depends on the key, and the pick that follows must leave the key
    // untouched.
    p.aim(QStringLiteral("global"), QStringLiteral("backgroundImage"), QStringLiteral("color"));
    EXPECT_FALSE(p.colorAimed());
    p.pickColor(QColor(0, 0, 255));
    EXPECT_TRUE(attr(logic->themes()->theme(), "global", "backgroundImage").is_null());
}

TEST_F(ReaderPanelsTest, FontFilesAreImportedRegisteredAndChosen)
{
    ASSERT_TRUE(QFile::exists(kDejaVu));
    Book book = txtBook();
    open(book);
    ReaderPanelsLogic &p = panels();
    // Has the right suffix but no font data, so it has to be refused for its content.
    const QString bogus = QDir::temp().filePath(QStringLiteral("not-a-font.ttf"));
    {
        // The inner scope closes the file, which writes the buffered text to disk before
        // addFonts() reads it.
        QFile f(bogus);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("definitely not a font");
    }
    // The return value counts the files accepted: one of the two. A refused file must not stay
    // behind in the font folder either.
    EXPECT_EQ(p.addFonts({ QUrl::fromLocalFile(kDejaVu), QUrl::fromLocalFile(bogus) }), 1);
    EXPECT_FALSE(Folder::font().existsSync(QStringLiteral("not-a-font.ttf")));
    // The font becomes available in the theme store some time after the import returns.
    ASSERT_TRUE(waitUntil([&] { return logic->themes()->fonts().contains(QStringLiteral("DejaVuSans.ttf")); }));
    p.aim(QStringLiteral("content"), QStringLiteral("fontFamily"), QStringLiteral("font"));
    // The title is the file name without its suffix, while the family is the name inside the font.
    // The theme refers to the font by its file name, as the pick below shows.
    EXPECT_EQ(testsupport::column(*p.fileFonts(), "title"), QVariantList { QStringLiteral("DejaVuSans") });
    EXPECT_EQ(testsupport::column(*p.fileFonts(), "family"), QVariantList { QStringLiteral("DejaVu Sans") });

    p.pickFont(QStringLiteral("DejaVuSans.ttf"));
    EXPECT_EQ(attr(logic->themes()->theme(), "content", "fontFamily"), "DejaVuSans.ttf");
    p.pickFont(QStringLiteral("DejaVuSans.ttf")); // a second tap clears
    EXPECT_TRUE(attr(logic->themes()->theme(), "content", "fontFamily").is_null());

    // Basic layout: the global font is the preference, and tapping it again keeps it.
    PrefsReadControl::reader3rd(false);
    // In basic mode the same aim leads to the font preference. Picking "kai" twice must leave
    // "kai", where the theme's font key above was cleared by the second pick.
    p.aim(QStringLiteral("global"), QStringLiteral("fontFamily"), QStringLiteral("font"));
    p.pickFont(QStringLiteral("kai"));
    p.pickFont(QStringLiteral("kai"));
    EXPECT_EQ(PrefsReadLayoutOld::fontName(), QStringLiteral("kai"));

    p.removeFont(QStringLiteral("DejaVuSans.ttf"));
    EXPECT_FALSE(logic->themes()->fonts().contains(QStringLiteral("DejaVuSans.ttf")));
    p.removeFont(QStringLiteral("../escape.ttf")); // refused quietly
}

// Images go through the same import, pick and clear steps as fonts, plus two rules of their own: a
// file already stored is not overwritten, and removing a picture does not edit the theme that
// names it.
TEST_F(ReaderPanelsTest, ImagesAreImportedChosenAndCleared)
{
    Book book = txtBook();
    open(book);
    ReaderPanelsLogic &p = panels();
    const QString png = QDir::temp().filePath(QStringLiteral("paper.png"));
    QImage image(60, 90, QImage::Format_RGB32);
    // One flat colour, so any pixel can later show which picture is stored. PNG is lossless, which
    // allows an exact comparison.
    image.fill(QColor(240, 230, 200));
    ASSERT_TRUE(image.save(png));
    const QString broken = QDir::temp().filePath(QStringLiteral("broken.png"));
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Begins like a PNG signature but cannot be decoded, so neither the suffix nor the first
        // bytes are enough to be accepted.
        f.write("\x89PNG broken");
    }
    EXPECT_EQ(p.addImages({ QUrl::fromLocalFile(png), QUrl::fromLocalFile(broken) }), 1);
    ASSERT_TRUE(waitUntil([&] { return logic->themes()->images() == QStringList { QStringLiteral("paper.png") }; }));
    // Another picture of the same name leaves the stored one alone.
    QTemporaryDir other;
    QImage dark(60, 90, QImage::Format_RGB32);
    dark.fill(Qt::black);
    // Same name, different content, in a folder of its own so that it does not replace the first
    // source file.
    ASSERT_TRUE(dark.save(other.filePath(QStringLiteral("paper.png"))));
    // A name already taken counts as not imported, hence 0. The pixel check then reads the stored
    // file itself to show that it is still the light one.
    EXPECT_EQ(p.addImages({ QUrl::fromLocalFile(other.filePath(QStringLiteral("paper.png"))) }), 0);
    EXPECT_EQ(QImage(QDir(Folder::image().directory()).filePath(QStringLiteral("paper.png"))).pixelColor(5, 5),
        QColor(240, 230, 200));

    p.aim(QStringLiteral("global"), QStringLiteral("backgroundImage"), QStringLiteral("image"));
    ASSERT_TRUE(p.imageAimed());
    p.pickImage(QStringLiteral("paper.png"));
    EXPECT_EQ(attr(logic->themes()->theme(), "global", "backgroundImage"), "paper.png");
    EXPECT_EQ(testsupport::column(*p.images(), "current"), QVariantList { true });
    EXPECT_EQ(testsupport::column(*p.images(), "name"), QVariantList { QStringLiteral("paper.png") });
    p.pickImage(QStringLiteral("paper.png"));
    // As with fonts, picking the current image again clears the key.
    EXPECT_TRUE(attr(logic->themes()->theme(), "global", "backgroundImage").is_null());

    p.pickImage(QStringLiteral("paper.png"));
    p.removeImage(QStringLiteral("paper.png"));
    EXPECT_TRUE(logic->themes()->images().isEmpty());
    // The theme goes on naming the removed file, but the attribute sheet shows an empty value
    // because the image is no longer there.
    EXPECT_EQ(attr(logic->themes()->theme(), "global", "backgroundImage"), "paper.png");
    EXPECT_TRUE(row(p.attributeSections(1), "global", "backgroundImage").value.toString().isEmpty());

    // Both results agree with one column per whole 100 units of width: 375 gives 3, not 4, and
    // 1000 gives 10.
    EXPECT_EQ(ReaderPanelsLogic::imageColumns(375), 3);
    EXPECT_EQ(ReaderPanelsLogic::imageColumns(1000), 10);
}

// The gallery and the theme editor act on whichever theme is shown. The test goes from a preset to
// a copy of it, since the two allow different actions.
TEST_F(ReaderPanelsTest, GalleryAndEditorActOnTheShownTheme)
{
    Book book = txtBook();
    open(book);
    ReaderPanelsLogic &p = panels();
    ASSERT_FALSE(p.themeTiles().empty());

    // The per-book checkbox stores the shown theme, then clears it again.
    p.chooseTheme(QStringLiteral("eye"));
    settle();
    EXPECT_EQ(p.themeId(), QStringLiteral("eye"));
    p.toggleBookTheme();
    // Read from the reader's own book, which is the one the checkbox writes to.
    EXPECT_EQ(BookProps::theme(*logic->book()), QStringLiteral("eye"));
    EXPECT_TRUE(p.bookTheme());
    p.toggleBookTheme();
    EXPECT_TRUE(BookProps::theme(*logic->book()).isEmpty());

    // A preset keeps its name and offers reset; a copy can be renamed and deleted.
    EXPECT_TRUE(p.themeIsPreset());
    EXPECT_FALSE(p.rename(QStringLiteral("Mine")));
    p.copyTheme();
    // Copying also switches to the copy: the shown theme is no longer a preset, and themeId() now
    // gives the new id, kept for the final check.
    EXPECT_FALSE(p.themeIsPreset());
    const QString copy = p.themeId();
    // A name made only of blanks is refused, and the copy keeps its title until a real name is
    // given.
    EXPECT_FALSE(p.rename(QStringLiteral("  ")));
    EXPECT_TRUE(p.rename(QStringLiteral("Mine")));
    EXPECT_EQ(p.themeTitle(), QStringLiteral("Mine"));
    p.changeSpacing(QStringLiteral("compact"));
    // A named spacing sets several keys of the "global" section together; for "compact", line
    // spacing 2 and left padding 12 are checked.
    EXPECT_EQ(attr(logic->themes()->theme(), "global", "lineSpacing"), 2);
    EXPECT_EQ(attr(logic->themes()->theme(), "global", "paddingLeft"), 12);
    // One action with two meanings: a preset is reset, a copy is deleted. The shown theme is the
    // copy here, so its tile has to disappear from the gallery.
    p.resetOrDelete();
    bool listed = false;
    for (const ThemeTileRow &t : p.themeTiles())
        listed = listed || t.themeId == copy;
    EXPECT_FALSE(listed);
}

// Each speed has to arrive in three places: the preference, the running page turner and the label
// in the panel.
TEST_F(ReaderPanelsTest, AutoReadingSpeedAndModeReachThePageTurner)
{
    Book book = txtBook();
    open(book);
    ReaderPanelsLogic &p = panels();
    p.openPanel(QStringLiteral("auto_mini"));
    ASSERT_EQ(logic->panel(), ReadPanel::auto_mini);
    EXPECT_EQ(p.autoSpeed(), 4);
    EXPECT_EQ(p.autoSpeedText(), AppTranslation::text(QStringLiteral("typing_speed_normal")));

    // `step` is what the slider asks for, `stored` what must be kept, and `name` the translation
    // key of the label. Steps run from 0 to 9, so 12 is cut to 9 and is labelled like the fastest.
    struct Case {
        int step;
        int stored;
        const char *name;
    } cases[]
        = { { 0, 0, "typing_speed_slowest" }, { 9, 9, "typing_speed_fastest" }, { 12, 9, "typing_speed_fastest" } };
    for (const Case &c : cases) {
        p.setAutoSpeed(c.step);
        EXPECT_EQ(PrefsReadLayout::flipAutoSpeed(), c.stored) << c.step;
        EXPECT_EQ(logic->flip().autoSpeed(), c.stored) << c.step;
        EXPECT_EQ(p.autoSpeedText(), AppTranslation::text(QString::fromLatin1(c.name)));
    }

    // The pill opens the full panel without leaving auto mode; a mode button restarts it.
    p.openPanel(QStringLiteral("auto"));
    // The panel's string name is "auto", but `auto` is a C++ keyword, so the enumerator is called
    // autoFull.
    EXPECT_EQ(logic->panel(), ReadPanel::autoFull);
    p.setAutoMode(QStringLiteral("erase"));
    EXPECT_EQ(PrefsReadLayout::flipAutoMode(), FlipMode::erase);
    EXPECT_EQ(logic->flip().mode(), FlipMode::erase);
    // The page turner runs in reverse for erase and forwards again for scroll, so a change of mode
    // has to set the direction each time and not just the mode.
    EXPECT_TRUE(logic->flip().reverse());
    EXPECT_EQ(p.autoMode(), QStringLiteral("erase"));
    p.setAutoMode(QStringLiteral("scroll"));
    EXPECT_EQ(logic->flip().mode(), FlipMode::scroll);
    EXPECT_FALSE(logic->flip().reverse());

    // Leaving auto mode gives the page turner back its preferences.
    p.openPanel(QStringLiteral("none"));
    EXPECT_EQ(logic->panel(), ReadPanel::none);
    // The automatic mode was scroll until now. Closing the panel ends it, and the page turner goes
    // back to the mode stored for turning by hand.
    EXPECT_EQ(logic->flip().mode(), PrefsReadLayout::flip());
}

TEST_F(ReaderPanelsTest, PageTurnModesAndBasicPresetsAreWrittenToThePreferences)
{
    Book book = txtBook();
    open(book);
    ReaderPanelsLogic &p = panels();
    // Each name is set and read back, so the names the panel accepts and the ones it reports must
    // be the same set.
    for (const char *mode : { "simulation", "erase", "cover", "pan", "scroll", "fade", "direct" }) {
        p.setFlip(QString::fromLatin1(mode));
        EXPECT_EQ(p.flipName(), QString::fromLatin1(mode));
    }
    // An unknown name is ignored; "direct" is still there because it was the last one set by the
    // loop.
    p.setFlip(QStringLiteral("nonsense"));
    EXPECT_EQ(p.flipName(), QStringLiteral("direct"));

    // Values set beforehand so that a preset writing to any of these three would be noticed at the
    // end.
    PrefsReadLayoutOld::fontWeight(7);
    PrefsReadLayoutOld::textIndent(4);
    PrefsReadLayoutOld::column(3);
    p.layoutPreset(QStringLiteral("compact"));
    const int compactSize = PrefsReadLayoutOld::fontSize();
    p.layoutPreset(QStringLiteral("ultra"));
    // The two presets must differ in font size, which shows that they do write something.
    EXPECT_NE(PrefsReadLayoutOld::fontSize(), compactSize);
    // No preset touches weight, indent or columns.
    EXPECT_EQ(PrefsReadLayoutOld::fontWeight(), 7);
    EXPECT_EQ(PrefsReadLayoutOld::textIndent(), 4);
    EXPECT_EQ(PrefsReadLayoutOld::column(), 3);

    // The basic colour tiles write the pair and mark it.
    p.chooseBasicTile(2);
    // The tile's position is also its index in ColorPairTuple::values(), so tile 2 has to store
    // the third pair. Reordering one list means reordering the other.
    EXPECT_TRUE(p.basicTiles().at(2).current);
    EXPECT_EQ(PrefsReadTheme::readColorTuple(), ColorPairTuple::values()[2]);
}

// Each input announces the properties whose values it changed, and only those.
TEST_F(ReaderPanelsTest, EachInputNotifiesOnlyThePropertiesItChanged)
{
    Book book = txtBook();
    open(book);
    // The theme mode is set and settled before the watchers exist, so its own notifications are
    // not taken for those of the first step.
    PrefsReadControl::reader3rd(true);
    settle();
    ReaderPanelsLogic &p = panels();
    struct Step {
        const char *name;
        std::function<void()> change;
        QStringList changed, quiet;
        // Whether the theme tiles change in place (else they stay quiet).
        bool tiles = false;
    };
    // The steps run on one controller and build on each other: "same colour tab" is silent because
    // the step before already chose tab 1, and "panel" closes the panel that "aim at a colour"
    // opened. "page turn preference" writes straight to the preferences, bypassing the controller,
    // which still has to announce flipName.
    const std::vector<Step> steps {
        { "colour tab", [&] { p.setColorTabIndex(1); }, { "colorTabIndex" },
            { "attrTabIndex", "tocTabIndex", "themeId", "panelName" } },
        { "same colour tab", [&] { p.setColorTabIndex(1); }, {}, { "colorTabIndex" } },
        { "chapter list tab", [&] { p.setTocTabIndex(2); }, { "tocTabIndex" }, { "colorTabIndex", "themeId" } },
        { "attribute tab", [&] { p.setAttrTabIndex(1); }, { "attrTabIndex" },
            { "colorTabIndex", "tocTabIndex", "themeId", "fontSizeText" } },
        { "font size", [&] { p.fontPlus(); }, { "fontSizeText" }, { "themeId", "autoSpeed", "flipName" } },
        { "auto speed", [&] { p.setAutoSpeed(0); }, { "autoSpeed", "autoSpeedText" },
            { "autoMode", "flipName", "fontSizeText" } },
        { "page turn preference", [] { PrefsReadLayout::flip(FlipMode::erase); }, { "flipName" },
            { "autoSpeed", "themeId", "panelName" } },
        { "theme", [&] { p.chooseTheme(QStringLiteral("eye")); }, { "themeId", "themeTitle" },
            { "autoSpeed", "colorTabIndex", "flipName", "panelName" }, true },
        { "aim at a colour",
            [&] { p.aim(QStringLiteral("content"), QStringLiteral("color"), QStringLiteral("color")); },
            { "scope", "attribute", "colorAimed", "panelName" }, { "themeId", "autoSpeed" } },
        { "panel", [&] { p.openPanel(QStringLiteral("none")); }, { "panelName" },
            { "scope", "attribute", "themeId", "autoSpeed" } },
    };
    testsupport::NotifyWatch watch(&p);
    testsupport::ModelSignals pinned(p.pinnedTiles()), other(p.otherTiles());
    for (const Step &step : steps) {
        step.change();
        // Some notifications follow the call later, so the reader settles before they are checked;
        // otherwise they would be counted against the next step.
        settle();
        EXPECT_TRUE(watch.check(step.changed, step.quiet)) << step.name;
        // The two grids are read together, because the tile losing the mark and the one gaining it
        // may stand in different grids.
        QStringList seen = pinned.take() + other.take();
        // Choosing a theme gives two changes in all, one for the old tile and one for the new.
        // Once the "change" entries are filtered out, anything left would be rows added, removed
        // or rebuilt, and the empty comparison below fails.
        if (step.tiles) {
            // The tiles that gain and lose the mark change; none is added, removed or rebuilt.
            EXPECT_EQ(seen.size(), 2) << step.name << ": " << seen.join(',').toStdString();
            seen.removeIf([](const QString &word) { return word.startsWith(QLatin1String("change ")); });
        }
        EXPECT_EQ(seen, QStringList()) << step.name;
    }
}

TEST_F(ReaderPanelsTest, PinningMovesAThemeBetweenTheGalleryGrids)
{
    Book book = txtBook();
    open(book);
    ReaderPanelsLogic &p = panels();
    // Held as a QVariant because the id columns are lists of variants, which contains() and
    // indexOf() compare with directly.
    const QVariant eye = QStringLiteral("eye");
    const auto pinnedIds = [&] { return testsupport::column(*p.pinnedTiles(), "themeId"); };
    const auto otherIds = [&] { return testsupport::column(*p.otherTiles(), "themeId"); };
    ASSERT_TRUE(pinnedIds().contains(eye));
    ASSERT_FALSE(otherIds().contains(eye));
    // Worked out before unpinning, since the tile has no position in the pinned grid afterwards.
    // The insert position in the other grid is the reverse case and is read after the move.
    const QString removed = QStringLiteral("remove %1-%1").arg(pinnedIds().indexOf(eye));
    testsupport::ModelSignals pinned(p.pinnedTiles()), other(p.otherTiles());
    p.togglePin(QStringLiteral("eye"));
    EXPECT_FALSE(pinnedIds().contains(eye));
    ASSERT_TRUE(otherIds().contains(eye));
    EXPECT_EQ(pinned.take(), QStringList { removed });
    EXPECT_EQ(other.take(), QStringList { QStringLiteral("insert %1-%1").arg(otherIds().indexOf(eye)) });
    p.togglePin(QStringLiteral("eye"));
    EXPECT_TRUE(pinnedIds().contains(eye));
    // Pinning it again takes the tile out of the other grid with a single signal.
    EXPECT_EQ(other.take().size(), 1);

    // The remembered tabs belong to one reader: a new reader starts afresh.
    p.setColorTabIndex(2);
    p.setTocTabIndex(1);
    // Opening the book again gives a new reader, even though the book is the same, so tabs 2 and 1
    // must not carry over and both indexes start at 0.
    open(book);
    ReaderPanelsLogic fresh;
    fresh.setReader(logic.get());
    EXPECT_EQ(fresh.colorTabIndex(), 0);
    EXPECT_EQ(fresh.tocTabIndex(), 0);
    // `p` refers to this controller and must not be used after this line.
    m_panels.reset();
}

// Two rules are stored, one scoped to another book and one to this book. The rows' order, their
// labels and the page text are checked, first with the book's rule on, then off, then on again.
TEST_F(ReaderPanelsTest, ReplaceRuleTabPutsTheBooksRulesFirstAndAToggleReLaysTheChapter)
{
    QString text = QStringLiteral("第1章 开始\n");
    // Each paragraph contains both patterns, so one page is enough to see which rule was applied.
    for (int p = 1; p <= 6; ++p)
        text += QStringLiteral("（%1）夜色渐深，风吹过山岗。\n").arg(p);
    localbooktest::writeBookFile(QStringLiteral("r.txt"), text.toUtf8());
    Book book = bookFromTxt(QStringLiteral("r.txt"));
    await(Dbm::book()->add(book));
    ReplaceRule other;
    other.name = QStringLiteral("other book");
    other.pattern = QStringLiteral("夜色");
    other.replacement = QStringLiteral("晨光");
    // Does not match this book's name, so the rule is listed but not applied; the page has to keep
    // "夜色".
    other.scope = QStringLiteral("someone else's book");
    other.isRegex = false;
    await(Dbm::replaceRule()->add(other));
    ReplaceRule mine;
    mine.name = QStringLiteral("this book");
    mine.pattern = QStringLiteral("风吹");
    mine.replacement = QStringLiteral("雨打");
    // The scope names the book, which is what makes the rule apply to it.
    mine.scope = book.name;
    mine.isRegex = false;
    await(Dbm::replaceRule()->add(mine));
    AppTranslation::install();
    // The labels checked below are English, so the language is set before the panels controller
    // and its rows are created.
    PrefsSystem::locale(LocaleId { "en", "US" });
    open(book);

    ReplaceRuleLogic *rules = panels().replaceRules();
    ASSERT_TRUE(rules);
    RuleRowsModel *rows = rules->rows();
    ASSERT_TRUE(waitUntil([&] { return rows->rowCount() == 2; }));
    // This rule was added second and has key 2, so finding it in row 0 shows that rules for the
    // open book are moved ahead and not just listed as inserted.
    EXPECT_EQ(rows->get(0).value(QStringLiteral("key")).toLongLong(), 2) << "the book's rule first";
    EXPECT_TRUE(rows->get(0).value(QStringLiteral("applies")).toBool());
    EXPECT_FALSE(rows->get(1).value(QStringLiteral("applies")).toBool());
    // The rows' labels are in the app's language.
    EXPECT_EQ(rows->get(0).value(QStringLiteral("pattern")).toString(), QStringLiteral("Pattern: 风吹"));
    EXPECT_EQ(rows->get(0).value(QStringLiteral("replacement")).toString(), QStringLiteral("Replace with: 雨打"));

    // Joins the lines of every column without separators, so a word broken across two lines is
    // still found.
    const auto pageText = [&] {
        QString text;
        for (const QList<ReaderLine> &column : page().columnList())
            for (const ReaderLine &line : column)
                text += line.text;
        return text;
    };
    // With the rule on, "夜色渐深，风吹过山岗" is shown as "夜色渐深，雨打过山岗": one pattern replaced, the other
    // left alone.
    ASSERT_TRUE(pageText().contains(QStringLiteral("雨打"))) << pageText().toStdString();
    EXPECT_TRUE(pageText().contains(QStringLiteral("夜色"))) << "another book's rule stays out";

    // Switched off in the tab, the rule leaves the chapter, which is laid out again; and back on.
    rules->setRowEnabled(0, false);
    // The new layout needs the clock to move, so each try advances it by 200 ms before looking at
    // the page again.
    ASSERT_TRUE(waitUntil([&] {
        advance(200);
        return pageText().contains(QStringLiteral("风吹"));
    })) << pageText().toStdString();
    EXPECT_FALSE(pageText().contains(QStringLiteral("雨打")));
    // Off, it no longer applies and goes after the other.
    ASSERT_TRUE(waitUntil([&] { return rows->get(1).value(QStringLiteral("key")).toLongLong() == 2; }));
    EXPECT_FALSE(rows->get(1).value(QStringLiteral("enabled")).toBool());
    // The rule moved to row 1 when it was switched off, so the index differs from the one used to
    // switch it off.
    rules->setRowEnabled(1, true);
    ASSERT_TRUE(waitUntil([&] {
        advance(200);
        return pageText().contains(QStringLiteral("雨打"));
    }));
}

// Every panel opens over a real reader and closes again without a QML warning; with
// READER_GRAB_DIR set each is also grabbed in both looks and languages.
class ReaderPanelsQmlTest : public ReaderPanelsTest
{
};

// Loads each panel in a window of its own, hands it the shared controller, checks focus, closes it
// and then looks at the warnings gathered over that whole span.
TEST_F(ReaderPanelsQmlTest, EveryPanelOpensAndClosesWithoutWarnings)
{
    Book book = txtBook();
    open(book);
    AppTranslation::install();
    AppTheme::install();
    QImage paper(60, 90, QImage::Format_RGB32);
    paper.fill(QColor(200, 220, 240));
    paper.save(Folder::image().filePath(QStringLiteral("sky.png")));
    QFile::copy(kDejaVu, Folder::font().filePath(QStringLiteral("DejaVuSans.ttf")));
    // The picture and the font were put into the folders directly, not through addImages() and
    // addFonts(), so the theme store has to be told to read them.
    logic->themes()->loadImages();
    logic->themes()->loadFonts();

    const QString grabDir = qEnvironmentVariable("READER_GRAB_DIR");
    // Names of QML files; a part after '#' picks a state of the same file. "ReadTocPanel" is
    // therefore opened twice, the second time on its replace-rule tab.
    const QStringList names { "ReadLayoutPanel", "LayoutView", "ReadThemePanel", "ReadThemeEditPanel", "ReadAutoPanel",
        "ReadAutoMiniPanel", "ReadFlipPanel", "ReadTocPanel", "ReadTocPanel#rules", "ReadLightPanel", "ReadColorPanel",
        "ReadImagePanel", "ReadFontPanel" };
    // Scoped to this book, so the replace-rule tab has a row to show.
    ReplaceRule rule;
    rule.name = QStringLiteral("quiet night");
    rule.pattern = QStringLiteral("夜色");
    rule.replacement = QStringLiteral("夜幕");
    rule.scope = book.name;
    await(Dbm::replaceRule()->add(rule));
    struct Look {
        const char *suffix;
        ThemeMode mode;
        LocaleId locale;
    };
    // A normal run covers the light English look alone; the dark Chinese one is added when
    // pictures are wanted.
    std::vector<Look> looks { { "light-en", ThemeMode::light, LocaleId { "en", "US" } } };
    if (!grabDir.isEmpty()) {
        QDir().mkpath(grabDir);
        looks.push_back({ "dark-zh", ThemeMode::dark, LocaleId { "zh", "CN" } });
    }
    auto engine = makeEngine();
    for (const Look &look : looks) {
        PrefsSystem::themeMode(look.mode);
        PrefsSystem::locale(look.locale);
        // The new look and language are delivered before the first window of this round is made.
        testsupport::drainEvents();
        for (const QString &name : names) {
            // The colour and image panels need a key of their own kind; the other panels get the
            // font key.
            QString aim = name == QLatin1String("ReadColorPanel") ? QStringLiteral("backgroundColor")
                : name == QLatin1String("ReadImagePanel")         ? QStringLiteral("backgroundImage")
                                                                  : QStringLiteral("fontFamily");
            // The memory is set before the window exists, so the panel finds its key and tab when
            // it opens.
            ReaderPanelMemory::of(*logic).attribute = aim;
            // "#rules": the chapter panel on its replace-rule tab.
            const QString file = name.section(QLatin1Char('#'), 0, 0);
            ReaderPanelMemory::of(*logic).tocTabIndex = name.endsWith(QLatin1String("#rules")) ? 3 : 0;
            const bool left = file == QLatin1String("ReadTocPanel");
            // The four markers are filled in order by the arg() calls, so the inserted text must
            // not itself contain a marker such as %4. The window's `panels` property is set before
            // its components complete, which is why the loader can wait for onCompleted and pass
            // the controller on with setSource(). The chapter panel takes the full height at the
            // left; the others sit at the bottom with their own height, at most 700.
            const QByteArray qml
                = QStringLiteral(R"(
                import QtQuick
                import QtQuick.Controls
                import Reader.Shared
                import Reader.Read3rdPanels
                Window {
                    id: w
                    width: 1280; height: 800; visible: true
                    color: "%1"
                    property ReaderPanelsLogic panels
                    property alias panel: loader.item
                    Rectangle { anchors.fill: parent; color: "black"; opacity: %2 }
                    Loader {
                        id: loader
                        objectName: "host"
                        %3
                        Component.onCompleted: loader.setSource("qrc:/qt/qml/Reader/Read3rdPanels/%4.qml",
                            { panels: w.panels })
                    }
                })")
                      .arg(look.mode == ThemeMode::dark ? "#202020" : "#f4efe2")
                      .arg(name == QLatin1String("LayoutView") ? "0.5" : "0")
                      .arg(left ? "anchors.left: parent.left; anchors.top: parent.top; anchors.bottom: parent.bottom"
                                : "anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: "
                                  "parent.bottom; height: item ? (item.implicitHeight > 700 ? 700 : "
                                  "item.implicitHeight) : 0")
                      .arg(file)
                      .toUtf8();
            // Created before the component, so warnings from compiling and loading are gathered
            // too.
            WarningCollector warnings;
            // Every panel shares the reader's one panels controller, as the reader page hands it.
            QQmlComponent component(engine.get());
            component.setData(qml, QUrl(QStringLiteral("qrc:/test/Inline.qml")));
            std::unique_ptr<QObject> window(component.createWithInitialProperties(
                { { QStringLiteral("panels"), QVariant::fromValue<QObject *>(&panels()) } }));
            ASSERT_TRUE(window) << name.toStdString() << component.errorString().toStdString();
            auto *panel = window->property("panel").value<QObject *>();
            // `panel` is an alias for the loader's item, which is null when the panel's file could
            // not be loaded.
            ASSERT_TRUE(panel) << name.toStdString();
            EXPECT_EQ(panel->property("panels").value<QObject *>(), &panels()) << name.toStdString();
            testsupport::drainEvents(10);
            // No hidden item holds the focus: it would take keys meant for the page (a hidden
            // field cleared itself on Escape, which then never closed the panel).
            auto *shown = qobject_cast<QQuickWindow *>(window.get());
            // Having no focus item at all is fine; only a focused item that is not visible fails.
            if (QQuickItem *focus = shown->activeFocusItem()) {
                EXPECT_TRUE(focus->isVisible())
                    << name.toStdString() << ": hidden " << focus->objectName().toStdString();
            }
            if (!grabDir.isEmpty()) {
                auto *win = qobject_cast<QQuickWindow *>(window.get());
                EXPECT_TRUE(waitSettled(win));
                const QImage shot = win->grabWindow();
                // The '#' is replaced in the file name, giving for example
                // "panel-ReadTocPanel-rules-light-en.png".
                EXPECT_TRUE(shot.save(grabDir
                    + QStringLiteral("/panel-%1-%2.png")
                          .arg(QString(name).replace(QLatin1Char('#'), QLatin1Char('-')), QLatin1String(look.suffix))));
            }
            // The window is destroyed before the warnings are read, so those raised while closing,
            // such as bindings that lose their objects, count as well.
            window.reset();
            testsupport::drainEvents();
            EXPECT_TRUE(warnings.warnings().isEmpty())
                << name.toStdString() << ": " << warnings.warnings().join(QLatin1Char('\n')).toStdString();
        }
    }
}
