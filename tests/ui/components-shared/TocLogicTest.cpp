/*
 * Tests a book's table of contents at two levels: TocLogic alone, with its filter, order, folding
 * and scroll requests, and the TocWidget that shows it in a QML window. Books are built in memory,
 * handed over with setBook(), and the results are read from the row model, from signals or from
 * the items on screen. Scrolling to a chapter is answered later through a timer, so tests set the
 * static layout delay to zero and still wait for the signal or drain the events. In the widget
 * tests the logic is registered under a tag before the window that names this tag is created.
 */
#include "ui/components-shared/TocLogic.h"
#include "router/ControllerRegistry.h"
#include "tests/support/NotifyWatch.h"
#include "tests/support/TestUtil.h"
#include "tests/ui/components-shared/QmlTestUtil.h"
#include "ui/components-shared/AppTheme.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/components-shared/TocRow.h"

#include <QAbstractItemModelTester>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The tag holds the url of the volume the chapter belongs to; left empty, the chapter sits at the
// top level. The index is not filled in here, and the tests read it only after setBook().
std::shared_ptr<Chapter> chapter(const QString &title, const QString &url, const QString &tag = {})
{
    auto c = std::make_shared<Chapter>();
    c->title = title;
    c->url = url;
    c->tag = tag;
    return c;
}

// Chapter i gets the title "Chapter i" and the url "ci", so a test can tell from either one which
// chapter it was given.
std::shared_ptr<Book> flatBook(int count)
{
    auto book = std::make_shared<Book>();
    for (int i = 0; i < count; ++i)
        book->chapters << chapter(QStringLiteral("Chapter %1").arg(i), QStringLiteral("c%1").arg(i));
    return book;
}

// Volume v1 holds c1 and c2, volume v2 holds c4 and its sub-volume v3 holding c6.
std::shared_ptr<Book> nestedBook()
{
    auto book = std::make_shared<Book>();
    // The list is flat and in reading order; only the tags make the tree. The positions are the
    // chapter indexes the tests use: v1 is 0, c1 is 1, c2 is 2, v2 is 3, c4 is 4, v3 is 5, c6 is 6
    // and c7 is 7.
    book->chapters = { chapter("Volume 1", "v1"), chapter("One", "c1", "v1"), chapter("Two", "c2", "v1"),
        chapter("Volume 2", "v2"), chapter("Four", "c4", "v2"), chapter("Volume 3", "v3", "v2"),
        chapter("Six", "c6", "v3"), chapter("Seven", "c7") };
    return book;
}

// Reads the rows as the model has them now: folded or filtered chapters are absent, and the
// indentation is part of each title.
QStringList titles(TocLogic &logic)
{
    QStringList out;
    auto *m = logic.model();
    for (int i = 0; i < m->rowCount(); ++i)
        out << m->data(m->index(i), TocModel::TitleRole).toString();
    return out;
}

class TocLogicTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The delay is static, so it holds for each TocLogic and stays zero after this test. Zero
        // still means a later turn of the event loop, not a direct call.
        TocLogic::layoutDelay = std::chrono::milliseconds(0);
        // Follows the model's signals and checks them against its rows. In Warning mode a
        // contradiction is logged and does not by itself fail the test.
        tester = std::make_unique<QAbstractItemModelTester>(
            logic.model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    }
    TocLogic logic;
    // Declared after logic, so it is destroyed first and does not outlive the model it watches.
    std::unique_ptr<QAbstractItemModelTester> tester;
};

} // namespace

// Runs one logic through filter, choice, reversal and a new book, each step starting from the
// state the last one left.
TEST_F(TocLogicTest, FilterOrderAndChoiceClearTheFilterFirst)
{
    logic.setBook(flatBook(500));
    EXPECT_EQ(logic.total(), 500);
    EXPECT_EQ(logic.model()->rowCount(), 500);

    logic.setFilterText(QStringLiteral("Chapter 49"));
    // 49 and 490..499: case-sensitive substring.
    EXPECT_EQ(logic.total(), 11);
    logic.setFilterText(QStringLiteral("chapter 49"));
    EXPECT_EQ(logic.total(), 0);
    logic.setFilterText(QStringLiteral("Chapter 12"));
    EXPECT_EQ(titles(logic).mid(0, 3), QStringList({ "Chapter 12", "Chapter 120", "Chapter 121" }));

    // Starts with a value no filter here has, so that an empty filter seen by the callback differs
    // from a callback that never ran.
    QString filterWhenCalled = QStringLiteral("unset");
    qint64 chosen = -1;
    logic.onChapter = [&](std::shared_ptr<Chapter> c) {
        filterWhenCalled = logic.filterText();
        chosen = c->index;
    };
    // Row 1 is counted in the filtered list, where it is "Chapter 120"; in the full list it would
    // be "Chapter 1". The row must therefore be resolved to its chapter before the filter is
    // dropped, and the filter dropped before the callback runs.
    logic.activateRow(1);
    EXPECT_EQ(chosen, 120);
    EXPECT_EQ(filterWhenCalled, QString());
    EXPECT_EQ(logic.total(), 500);

    logic.toggleOrder();
    EXPECT_FALSE(logic.isPositive());
    EXPECT_EQ(titles(logic).first(), QStringLiteral("Chapter 499"));
    // A new book keeps the order but drops the filter.
    logic.setFilterText(QStringLiteral("Chapter 1"));
    // The order is still reversed from the toggle above, so three chapters come out as 2, 1, 0.
    logic.setBook(flatBook(3));
    EXPECT_EQ(logic.filterText(), QString());
    EXPECT_EQ(titles(logic), QStringList({ "Chapter 2", "Chapter 1", "Chapter 0" }));
}

// Each input announces the properties whose values it changed, and only those.
TEST_F(TocLogicTest, EachInputNotifiesOnlyWhatItChanged)
{
    struct Step {
        const char *name;
        std::function<void()> change;
        QStringList changed, quiet;
    };
    // The steps share one logic and their order matters. "same filter" repeats the text just set,
    // so nothing may be announced. "nested book" drops that filter, and total goes from 11 to 8.
    // "fold" removes rows but leaves total alone, because total counts the chapters that pass the
    // filter, not the rows in view.
    const std::vector<Step> steps {
        { "book", [&] { logic.setBook(flatBook(500)); }, { "total" }, { "isPositive", "filterText", "viewport" } },
        { "filter", [&] { logic.setFilterText(QStringLiteral("Chapter 49")); }, { "filterText", "total" },
            { "isPositive", "viewport" } },
        { "same filter", [&] { logic.setFilterText(QStringLiteral("Chapter 49")); }, {},
            { "filterText", "total", "isPositive" } },
        { "order", [&] { logic.toggleOrder(); }, { "isPositive" }, { "filterText", "total" } },
        { "nested book", [&] { logic.setBook(nestedBook()); }, { "filterText", "total" }, { "isPositive" } },
        { "fold", [&] { logic.setExpanded(QStringLiteral("v2"), false); }, {},
            { "filterText", "total", "isPositive" } },
        { "viewport", [&] { logic.setViewport(QRectF(0, 0, 300, 400)); }, { "viewport" },
            { "filterText", "total", "isPositive" } },
    };
    testsupport::NotifyWatch watch(&logic);
    for (const Step &step : steps) {
        step.change();
        EXPECT_TRUE(watch.check(step.changed, step.quiet)) << step.name;
    }
}

// In a list without volumes a jump is an offset in pixels worked out from the row, at 48 pixels a
// row.
TEST_F(TocLogicTest, FlatListJumpsByRowArithmetic)
{
    auto book = flatBook(100);
    logic.setBook(book);
    logic.setScreenHeight(800);
    QSignalSpy jumps(&logic, &TocLogic::jumpRequested);
    struct Row {
        qint64 durIndex;
        // Each offset is row * 48 - 240, but not below zero: 10 gives 480 - 240 = 240, 2 gives 96
        // - 240 and so 0. There is no limit at the far end: 99 gives 4512, beyond the 4240 that
        // scrollToLast() asks for below.
        double offset;
    } rows[] = { { 10, 240 }, { 2, 0 }, { 99, 99 * 48 - 240 } };
    for (const Row &r : rows) {
        // The test and the logic share the book, so the new position is written straight into it
        // and must be picked up by the next scroll without another setBook().
        book->durChapterIndex = r.durIndex;
        logic.scrollToCurrent();
        // scrollToCurrent() answers later, hence the wait. scrollToLast() and scrollToFirst()
        // below emit before they return, so their signal is read at once.
        ASSERT_TRUE(jumps.wait(2000)) << r.durIndex;
        EXPECT_DOUBLE_EQ(jumps.takeLast().at(0).toDouble(), r.offset) << r.durIndex;
        EXPECT_EQ(logic.current()->url, QStringLiteral("c%1").arg(r.durIndex));
    }
    // The current chapter is marked, also when it was read.
    book->chapters[99]->isRead = 1;
    // The read mark was written into the chapter behind the logic's back; rebuild() makes the rows
    // anew before they are read.
    logic.rebuild();
    auto *m = logic.model();
    EXPECT_TRUE(m->data(m->index(99), TocModel::CurrentRole).toBool());
    EXPECT_FALSE(m->data(m->index(98), TocModel::CurrentRole).toBool());

    logic.scrollToLast();
    EXPECT_DOUBLE_EQ(jumps.takeLast().at(0).toDouble(), 100 * 48 - 560);
    logic.scrollToFirst();
    EXPECT_DOUBLE_EQ(jumps.takeLast().at(0).toDouble(), 0);

    // Reversed, the jump goes to the chapter's row, not its index.
    logic.toggleOrder();
    // With 100 chapters reversed, index 90 is in row 99 - 90 = 9, so the offset is 9 * 48 - 240 =
    // 192. Using the index as the row would give 4080.
    book->durChapterIndex = 90;
    logic.scrollToCurrent();
    ASSERT_TRUE(jumps.wait(2000));
    EXPECT_DOUBLE_EQ(jumps.takeLast().at(0).toDouble(), 9 * 48 - 240 > 0 ? 9 * 48 - 240 : 0);
}

TEST_F(TocLogicTest, EmptyListAndOutOfRangeIndexesDoNothing)
{
    auto book = flatBook(0);
    // A position that points past the end of an empty book, so current() has to answer null
    // instead of reading the list.
    book->durChapterIndex = 5;
    logic.setBook(book);
    QSignalSpy jumps(&logic, &TocLogic::jumpRequested);
    EXPECT_EQ(logic.total(), 0);
    logic.scrollToLast();
    logic.scrollToCurrent();
    logic.scrollToIndex(-1);
    // Without this turn of the event loop the count below would be zero even if a scroll were
    // still waiting.
    testsupport::drainEvents(); // the zero-delay scroll timer
    EXPECT_EQ(jumps.count(), 0);
    EXPECT_EQ(logic.current(), nullptr);
    // Going to the top needs no row, so it asks for offset 0 even when the list is empty.
    logic.scrollToFirst();
    ASSERT_EQ(jumps.count(), 1);
    EXPECT_EQ(jumps.at(0).at(0).toDouble(), 0);
}

// With volumes the rows depend on what is folded, so scrolling asks for a row through rowRequested
// instead of for a pixel offset.
TEST_F(TocLogicTest, VolumesFoldAndScrollingOpensTheWayToTheChapter)
{
    auto book = nestedBook();
    logic.setBook(book);
    // The ideographic space, put before a title once for each level: "Six" lies in v3 inside v2
    // and gets two.
    const QString s = QString(QChar(0x3000));
    EXPECT_EQ(titles(logic),
        QStringList(
            { "Volume 1", s + "One", s + "Two", "Volume 2", s + "Four", s + "Volume 3", s + s + "Six", "Seven" }));
    EXPECT_TRUE(logic.hasVolumes());
    // A tap on a volume row chooses its chapter and folds nothing; its arrow folds it without
    // choosing, and a row without children has nothing to fold.
    std::shared_ptr<Chapter> chosen;
    logic.onChapter = [&](std::shared_ptr<Chapter> c) { chosen = std::move(c); };
    logic.activateRow(0);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->url, "v1");
    EXPECT_EQ(titles(logic).size(), 8);
    // Cleared so that the next checks can tell that folding calls no callback.
    chosen.reset();
    logic.setRowExpanded(0, false);
    EXPECT_FALSE(chosen);
    // Folding v1 takes "One" and "Two" away, so "Volume 2" moves up to row 1.
    EXPECT_EQ(titles(logic).mid(0, 2), QStringList({ "Volume 1", "Volume 2" }));
    logic.setRowExpanded(0, true);
    EXPECT_EQ(titles(logic).size(), 8);
    // Row 7 has no children and row 99 does not exist; neither call may change the rows or choose
    // a chapter.
    logic.setRowExpanded(7, false); // "Seven"
    logic.setRowExpanded(99, false);
    EXPECT_EQ(titles(logic).size(), 8);
    EXPECT_FALSE(chosen);
    // Both volumes are shut, which leaves "Volume 1", "Volume 2" and "Seven"; chapter 6 has no row
    // until its volumes open.
    logic.setRowExpanded(0, false);
    logic.setExpanded(QStringLiteral("v2"), false);

    // The height decides where the target is placed: eight rows fit, so half of it is four rows.
    logic.setViewport(QRectF(0, 0, 300, 48 * 8));
    QSignalSpy rows(&logic, &TocLogic::rowRequested);
    logic.scrollToIndex(6);
    ASSERT_TRUE(rows.wait(2000));
    // v2 and v3 open, v1 closes.
    EXPECT_TRUE(logic.isExpanded("v2"));
    EXPECT_TRUE(logic.isExpanded("v3"));
    EXPECT_FALSE(logic.isExpanded("v1"));
    // The row is counted after folding, so it differs from the chapter index: with v1 shut, "Six"
    // is in row 4. That is why the check goes back through ChapterIndexRole.
    const int row = rows.at(0).at(0).toInt();
    EXPECT_EQ(logic.model()->data(logic.model()->index(row), TocModel::ChapterIndexRole).toInt(), 6);
    EXPECT_TRUE(rows.at(0).at(1).toBool()); // 6 >= half of 8 rows: in the middle
    // Chapter 1 is below the half of 4, so the second argument turns false. It lies in v1, which
    // has to open for it.
    logic.scrollToIndex(1);
    ASSERT_TRUE(rows.wait(2000));
    EXPECT_FALSE(rows.at(1).at(1).toBool()); // at the top
    EXPECT_TRUE(logic.isExpanded("v1"));

    // A chapter whose parent is filtered out is a root without indentation.
    logic.setFilterText(QStringLiteral("Six"));
    EXPECT_EQ(titles(logic), QStringList({ "Six" }));
}

// A and B name each other as parent and C hangs below A, so none of the three is a root. The walk
// up from C must stop, and as C has no row to scroll to, no row is requested.
TEST_F(TocLogicTest, CyclicTagsEnd)
{
    auto book = std::make_shared<Book>();
    book->chapters = { chapter("A", "a", "b"), chapter("B", "b", "a"), chapter("C", "c", "a") };
    logic.setBook(book);
    QSignalSpy rows(&logic, &TocLogic::rowRequested);
    logic.scrollToIndex(2);
    testsupport::drainEvents(); // the zero-delay scroll timer
    EXPECT_EQ(rows.count(), 0);
}

namespace {

// Gives each widget test a fresh engine, with texts and theme installed before any QML is loaded.
class TocWidgetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppTranslation::install();
        AppTheme::install();
        TocLogic::layoutDelay = std::chrono::milliseconds(0);
        engine = makeEngine();
    }
    // A test's window is a local of its body and is already gone here, so the engine is released
    // after the objects it created.
    void TearDown() override { engine.reset(); }
    std::unique_ptr<QQmlEngine> engine;
};

} // namespace

TEST_F(TocWidgetTest, ListViewOverFiveThousandChaptersAnswersTheUser)
{
    // Created before the window, so that warnings from loading the QML are caught as well. A
    // broken binding only logs a warning, and the check at the end turns it into a failure.
    WarningCollector warnings;
    auto *logic = new TocLogic;
    // The string must equal the tag given in the QML below, since that is how the widget gets to
    // this logic. It has to be registered before the window is created.
    ControllerRegistry::instance().put(logic, QStringLiteral("reader3rd_toc"));
    auto book = flatBook(5000);
    book->chapters[3]->isGain = 1;
    logic->setBook(book);
    std::shared_ptr<Chapter> picked;
    logic->onChapter = [&](std::shared_ptr<Chapter> c) { picked = c; };

    auto window = createFromText(*engine, R"(
        import QtQuick
        import Reader.Shared
        Window {
            width: 360; height: 800; visible: true
            TocWidget { objectName: "toc"; anchors.fill: parent; tag: "reader3rd_toc" }
        }
    )");
    ASSERT_TRUE(window);
    auto *win = qobject_cast<QQuickWindow *>(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(win));
    auto *list = qobject_cast<QQuickItem *>(findDeep(window.get(), "tocList"));
    ASSERT_TRUE(list);
    // The list knows all 5000 rows, though 800 pixels have room for only about 17 of them at 48
    // pixels each.
    EXPECT_EQ(list->property("count").toInt(), 5000);
    // Only the rows on screen are built.
    EXPECT_LT(list->property("contentItem").value<QQuickItem *>()->childItems().size(), 40);
    EXPECT_EQ(findDeep(window.get(), "tocTotal")->property("text").toString(),
        AppTranslation::text("read_toc_chapter_total", { { "total", 5000 } }));
    // The widget reports the size of its list back to the logic, which needs it to place a row.
    EXPECT_EQ(logic->viewport().width(), list->width());

    book->durChapterIndex = 2000;
    QMetaObject::invokeMethod(findDeep(window.get(), "tocCurrent"), "clicked");
    // The click only asks for the scroll; the list moves later.
    ASSERT_TRUE(testsupport::waitUntil([&] { return list->property("contentY").toDouble() > 0; }));
    // A ListView may shift its origin while it creates rows, so the position is measured from
    // originY. The expected value is 2000 * 48 - 240 = 95760.
    EXPECT_DOUBLE_EQ(list->property("contentY").toDouble() - list->property("originY").toDouble(), 2000 * 48 - 240);

    // The wheel scrolls the list.
    const double before = list->property("contentY").toDouble();
    // An angle delta of -120 is one notch of a common wheel turned towards the user, which moves
    // the content down the list.
    QWheelEvent wheel(QPointF(100, 400), win->mapToGlobal(QPointF(100, 400)), QPoint(), QPoint(0, -120), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(win, &wheel);
    ASSERT_TRUE(testsupport::waitUntil([&] { return list->property("contentY").toDouble() > before; }));

    // Typing into the filter filters; a click on a row chooses it and clears the filter.
    auto *filter = qobject_cast<QQuickItem *>(findDeep(window.get(), "tocFilter"));
    auto *input = qobject_cast<QQuickItem *>(findDeep(filter, "input"));
    // Typed keys go to the window, which passes them to the item with active focus; without this
    // the filter would stay empty.
    input->forceActiveFocus();
    typeText(win, "Chapter 4999");
    ASSERT_TRUE(testsupport::waitUntil([&] { return logic->total() == 1; }));
    EXPECT_EQ(findDeep(window.get(), "tocTotal")->property("text").toString(),
        AppTranslation::text("read_toc_chapter_total", { { "total", 1 } }));
    // Lets the list lay out its single remaining row before the click aims at it.
    testsupport::drainEvents();
    // The middle of the first row: half of 48 is 24. The click needs window coordinates, so the
    // point is mapped from the list to the scene.
    const QPointF rowPoint = list->mapToScene(QPointF(100, 24));
    QTest::mouseClick(win, Qt::LeftButton, Qt::NoModifier, rowPoint.toPoint());
    ASSERT_TRUE(testsupport::waitUntil([&] { return picked != nullptr; }));
    EXPECT_EQ(picked->index, 4999);
    EXPECT_EQ(logic->filterText(), QString());
    // The logic dropped the filter by itself, and the text field has to follow it.
    EXPECT_EQ(input->property("text").toString(), QString());

    QMetaObject::invokeMethod(findDeep(window.get(), "tocOrder"), "clicked");
    // One toggle has reversed the list, and the button now carries the text of the positive order.
    EXPECT_EQ(
        findDeep(window.get(), "tocOrder")->property("text").toString(), AppTranslation::text("read_toc_positive"));
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join('\n').toStdString();
}

// Titles wrap at word boundaries (inside a word only when it alone is too long), keep to two
// lines, and the second line ends in an ellipsis when text is left over; every line fits.
TEST(TocRowTest, TitleLinesWrapIntoTwoAndCutTheRest)
{
    QFont font;
    font.setPixelSize(14);
    const QFontMetricsF metrics(font);
    // Measured from real text, so the cases do not depend on which font is installed: "Chapter
    // twelve of the" just fits on one line, and "long road" goes to the second.
    const double width = metrics.horizontalAdvance(QStringLiteral("Chapter twelve of the"));
    const QChar ellipsis(0x2026);
    // An empty title gives no lines at all rather than one empty line. The title without spaces
    // offers no word boundary and so has to break between characters.
    struct Case {
        const char *name;
        QString title;
        int lines;
        bool cut;
    } cases[] = {
        { "short", QStringLiteral("Chapter 1"), 1, false },
        { "two lines", QStringLiteral("Chapter twelve of the long road"), 2, false },
        { "too long", QStringLiteral("Chapter twelve of the long road home and the river beyond it"), 2, true },
        { "no spaces", QString(60, QChar(0x5929)), 2, true },
        { "empty", QString(), 0, false },
    };
    for (const Case &c : cases) {
        const QStringList lines = TocRowItem::titleLines(c.title, font, width);
        ASSERT_EQ(lines.size(), c.lines) << c.name << ": " << lines.join('|').toStdString();
        // The half pixel allows for rounding in the measured widths.
        for (const QString &line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), width + 0.5) << c.name << ": " << line.toStdString();
        // There is no last line to look at when the title is empty.
        if (lines.isEmpty())
            continue;
        EXPECT_EQ(lines.last().endsWith(ellipsis), c.cut) << c.name;
        // What is shown is the title's start, in order.
        QString shown = lines.join(QString());
        if (c.cut)
            shown.chop(1);
        // A wrap may swallow the space at the break, so spaces are taken out of both sides before
        // the comparison.
        EXPECT_TRUE(QString(c.title).remove(' ').startsWith(shown.remove(' '))) << c.name;
    }
    // With no width, even a short title gets no lines.
    EXPECT_TRUE(TocRowItem::titleLines(QStringLiteral("Chapter 1"), font, 0).isEmpty());
}

// Each row shows its title with the level's indentation, the current chapter bold in the error
// colour (also when read), read chapters grey, a cloud for chapters not stored and an arrow on
// volume rows; the end mark takes its room from the title.
TEST_F(TocWidgetTest, RowsShowTitleMarksAndTheCurrentChapter)
{
    WarningCollector warnings;
    auto *logic = new TocLogic;
    ControllerRegistry::instance().put(logic, QStringLiteral("reader3rd_toc"));
    auto book = nestedBook();
    // All chapters start as stored, so the cloud can appear only on the one changed next.
    for (const auto &c : book->chapters)
        c->isGain = 1;
    // "One" is read but not stored, which shows grey and the cloud together. "Two" is read and
    // current, so its colour shows which of the two states wins.
    book->chapters[1]->isGain = 0;
    book->chapters[1]->isRead = 1;
    book->chapters[2]->isRead = 1;
    book->durChapterIndex = 2;
    logic->setBook(book);
    // Opens the way to "Two" in v1 and shuts v2, so "Four" and "Six" have no rows in this test.
    logic->scrollToCurrent();

    auto window = createFromText(*engine, R"(
        import QtQuick
        import Reader.Shared
        Window {
            width: 360; height: 800; visible: true
            TocWidget { anchors.fill: parent; tag: "reader3rd_toc" }
        }
    )");
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(qobject_cast<QQuickWindow *>(window.get())));
    auto *list = qobject_cast<QQuickItem *>(findDeep(window.get(), "tocList"));
    ASSERT_TRUE(list);
    testsupport::drainEvents();
    // Collects the row items by title without indentation, leaving out other children of the list
    // and rows it keeps hidden. It is called again after each change, because the list may give a
    // title to another item.
    const auto shownRows = [&] {
        QMap<QString, TocRowItem *> rows;
        for (QQuickItem *item : list->property("contentItem").value<QQuickItem *>()->childItems())
            if (auto *row = qobject_cast<TocRowItem *>(item); row && row->isVisible())
                rows.insert(QString(row->text()).remove(QChar(0x3000)), row);
        return rows;
    };
    QMap<QString, TocRowItem *> rows = shownRows();
    for (const char *title : { "Volume 1", "One", "Two", "Seven" })
        ASSERT_TRUE(rows.contains(title)) << title << " in " << rows.keys().join(',').toStdString();

    const QColor error = AppTheme::instance()->error();
    EXPECT_TRUE(rows["Two"]->bold());
    EXPECT_EQ(rows["Two"]->color(), error);
    EXPECT_EQ(rows["Two"]->mark(), QString());
    EXPECT_FALSE(rows["One"]->bold());
    EXPECT_EQ(rows["One"]->color(), QColor("grey"));
    EXPECT_EQ(rows["One"]->mark(), QStringLiteral("cloud_queue"));
    EXPECT_EQ(rows["One"]->markColor(), QColor("grey"));
    EXPECT_TRUE(rows["One"]->text().startsWith(QChar(0x3000)));
    EXPECT_NE(rows["Seven"]->color(), QColor("grey"));
    EXPECT_EQ(rows["Seven"]->mark(), QString());
    EXPECT_EQ(rows["Volume 1"]->mark(), QStringLiteral("expand_more"));
    // A volume folded shut shows the other arrow and hides its chapters.
    logic->setRowExpanded(0, false);
    testsupport::drainEvents();
    rows = shownRows();
    ASSERT_TRUE(rows.contains("Volume 1"));
    EXPECT_EQ(rows["Volume 1"]->mark(), QStringLiteral("chevron_right"));
    // The rows left are "Volume 1", "Volume 2" and "Seven".
    EXPECT_EQ(list->property("count").toInt(), 3); // the scroll to "Two" folded "Volume 2"
    EXPECT_FALSE(titles(*logic).contains(QString(QChar(0x3000)) + "One"));
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join('\n').toStdString();
}

// With the mouse, a click on a volume row's title opens its chapter and a click on its arrow folds
// or unfolds it; with the keys, Return opens the current row, Left folds and Right unfolds it.
TEST_F(TocWidgetTest, VolumeRowsOpenTheirChapterAndTheirArrowFolds)
{
    WarningCollector warnings;
    auto *logic = new TocLogic;
    ControllerRegistry::instance().put(logic, QStringLiteral("reader3rd_toc"));
    logic->setBook(nestedBook());
    // Keeps the urls in the order of choosing, so an extra choice would show up as well as a wrong
    // one.
    QStringList picked;
    logic->onChapter = [&](std::shared_ptr<Chapter> c) { picked << c->url; };

    auto window = createFromText(*engine, R"(
        import QtQuick
        import Reader.Shared
        Window {
            width: 360; height: 800; visible: true
            TocWidget { anchors.fill: parent; tag: "reader3rd_toc" }
        }
    )");
    ASSERT_TRUE(window);
    auto *win = qobject_cast<QQuickWindow *>(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(win));
    auto *list = qobject_cast<QQuickItem *>(findDeep(window.get(), "tocList"));
    ASSERT_TRUE(list);
    testsupport::drainEvents();
    // Gives the middle of a row's height at the given x. The row is counted as shown now, and the
    // list must be at its top.
    const auto rowPoint = [&](int row, double x) {
        // Clicks apart, never read as a double click.
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
        return list->mapToScene(QPointF(x, 48 * row + 24)).toPoint();
    };

    QTest::mouseClick(win, Qt::LeftButton, Qt::NoModifier, rowPoint(0, 100));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !picked.isEmpty(); }));
    EXPECT_EQ(picked, QStringList({ "v1" }));
    EXPECT_EQ(titles(*logic).size(), 8) << "opening a volume's chapter folds nothing";

    // Near the right end, where a volume row has its arrow. Folding v1 hides its two chapters, so
    // 8 rows become 6.
    QTest::mouseClick(win, Qt::LeftButton, Qt::NoModifier, rowPoint(0, list->width() - 34));
    ASSERT_TRUE(testsupport::waitUntil([&] { return titles(*logic).size() == 6; }));
    EXPECT_FALSE(logic->isExpanded("v1"));
    QTest::mouseClick(win, Qt::LeftButton, Qt::NoModifier, rowPoint(0, list->width() - 34));
    ASSERT_TRUE(testsupport::waitUntil([&] { return titles(*logic).size() == 8; }));
    // The arrow of a plain chapter row is no arrow: the click opens the chapter.
    QTest::mouseClick(win, Qt::LeftButton, Qt::NoModifier, rowPoint(1, list->width() - 34));
    ASSERT_TRUE(testsupport::waitUntil([&] { return picked.size() == 2; }));
    EXPECT_EQ(picked.last(), "c1");
    EXPECT_EQ(titles(*logic).size(), 8);

    // Keys on the list: the current row is "Volume 2" (row 3).
    list->forceActiveFocus();
    // Row 3 is "Volume 2" only while v1 is open, as the clicks above left it.
    list->setProperty("currentIndex", 3);
    QTest::keyClick(win, Qt::Key_Left);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !logic->isExpanded("v2"); }));
    // "Four", "Volume 3" and "Six" go, so 8 rows become 5.
    EXPECT_EQ(titles(*logic).size(), 5);
    // The current row must survive the change of rows, or Right and Return below would act on
    // another one.
    EXPECT_EQ(list->property("currentIndex").toInt(), 3);
    QTest::keyClick(win, Qt::Key_Right);
    ASSERT_TRUE(testsupport::waitUntil([&] { return logic->isExpanded("v2"); }));
    QTest::keyClick(win, Qt::Key_Return);
    ASSERT_TRUE(testsupport::waitUntil([&] { return picked.size() == 3; }));
    EXPECT_EQ(picked.last(), "v2");
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join('\n').toStdString();
}
