/*
 * Tests the reading view from the outside: mouse, wheel and key events go to a real window, and
 * the results are read from the controller, from QML items found by name, or from grabbed pixels.
 * A preference set before show() is in force for the first layout; one set afterwards tests that
 * the open page follows, and the test then lets time pass and settles before it reads the page
 * again. Page data is copied out of pageAt() where it must be compared after the page has changed.
 * Two plain tests call static helpers without a window, and the last suite compares successive
 * frames of the scrolling text row by row.
 */
#include "business/dbm/BookDbm.h"
#include "tests/ui/read3rd/view/ReaderViewFixture.h"

#include "business/localbook/LocalBookError.h"
#include "ui/read3rd/engine/ChapterTextLayout.h"
#include "ui/read3rd/panels/ReaderPanelsLogic.h"

#include "tests/support/NotifyWatch.h"

#include <QQuickItemGrabResult>
#include <QSharedPointer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace readertest;

TEST_F(ReaderViewTest, PagesArePaintedIntoTheTurnersSlotsWithTheirOwnBars)
{
    // Made before show(), so that warnings raised while the page is being built count as well.
    WarningCollector warnings;
    Book book = txtBook(3);
    show(book);

    // Every slot holds a page view carrying the controller's tile.
    for (int slot = FlipController::firstSlot; slot < FlipController::endSlot; ++slot) {
        // Slots run from firstSlot up to, but not including, endSlot; slot 0 is the page being
        // read.
        QQuickItem *view = viewAt(slot);
        ASSERT_TRUE(view) << "slot " << slot;
        EXPECT_EQ(view->objectName(), QStringLiteral("readerPage"));
        ASSERT_TRUE(Reader3rdLogic::tileOf(view));
        EXPECT_EQ(Reader3rdLogic::tileOf(view)->page(), *logic->pageAt(slot));
    }
    QQuickItem *current = viewAt(0);
    const ReaderPageData data = *logic->pageAt(0);
    ASSERT_EQ(data.state, ReaderPageState::normal);
    const QList<ReaderColumnItem *> columns = itemsOf<ReaderColumnItem>(current);
    // One item stands for one column, in the order of the data's column list, so first() can be
    // compared with first().
    ASSERT_EQ(columns.size(), data.columnList().size());
    EXPECT_EQ(columns.first()->lines(), data.columnList().first());
    // The page's bars show its own chapter and progress (defaults: chapter | book, progress | clock).
    EXPECT_EQ(textOf(current, "statusLeft"), data.chTitle);
    EXPECT_EQ(textOf(named(current, "pageFootBar"), "statusLeft"), data.progress());

    // The text is painted: the page has ink, not only its background.
    const QImage image = window->grabWindow();
    const QColor back = screen->backgroundColorOf(false, data.pageIdx);
    // Samples one pixel in three both ways: a 900 by 700 image gives 300 * 234 = 70200 samples, of
    // which more than 500 must be ink. Ink is a grey value more than 60 below the background's, so
    // the count works only for dark text on a light page.
    int ink = 0;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            if (qGray(image.pixel(x, y)) < qGray(back.rgb()) - 60)
                ++ink;
    EXPECT_GT(ink, 500) << "no text drawn";
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join(QLatin1Char('\n')).toStdString();
}

// A local file that cannot be read gets its own error page: why, with the file's name, and no
// change of source.
TEST_F(ReaderViewTest, ALocalFileThatCannotBeReadShowsItsOwnErrorPage)
{
    // The literal is split because \x takes all the hex digits that follow, and the E would become
    // part of the escape. The length 9 is spelled out because the bytes include zeros, at which a
    // plain C string would end. Repeated 200 times, the file has 1800 bytes.
    localbooktest::writeBookFile(QStringLiteral("binary.txt"),
        QByteArray("\x7F"
                   "ELF\0\0\x01\0\0",
            9)
            .repeated(200));
    Book book = bookFromTxt(QStringLiteral("binary.txt"));
    await(Dbm::book()->add(book));
    show(book);
    QQuickItem *current = viewAt(0);
    ASSERT_TRUE(current);
    ASSERT_EQ(logic->pageAt(0)->state, ReaderPageState::error);
    QObject *error = named(current, "pageError");
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->property("visible").toBool());
    const QString text = named(error, "pageErrorText")->property("text").toString();
    // The text is two lines, the fault's message and then the retry hint. The next check pins the
    // file name to the very start, which comparing with message() alone would not prove.
    EXPECT_EQ(text,
        LocalFaults::message(LocalFault::notText, QStringLiteral("binary.txt")) + u'\n'
            + AppTranslation::text(QStringLiteral("error_localRetryTips")));
    EXPECT_TRUE(text.startsWith(QStringLiteral("binary.txt "))) << text.toStdString();
    EXPECT_FALSE(named(error, "changeSourceButton")->property("visible").toBool());
    EXPECT_TRUE(named(error, "retryButton")->property("visible").toBool());
}

TEST_F(ReaderViewTest, KeysAndTheWheelTurnPages)
{
    Book book = txtBook(3);
    show(book);
    // Reads slot 0 anew at each call, since a turn puts another page there.
    const auto at = [&] { return std::pair(logic->pageAt(0)->chIdx, logic->pageAt(0)->pageIdx); };
    ASSERT_EQ(at(), std::pair(0, 0));
    struct Step {
        const char *name;
        int key;
        Qt::KeyboardModifiers modifiers;
        int page;
    };
    // The rows build on one another: page is where the reader stands after the key, starting from
    // page 0 and running 1, 2, 1, 2, 1, 0. Moving or removing a row changes what the later rows
    // must expect, and the wheel checks below rely on ending at page 0.
    const Step steps[] = {
        { "right", Qt::Key_Right, Qt::NoModifier, 1 },
        { "page down", Qt::Key_PageDown, Qt::NoModifier, 2 },
        { "page up", Qt::Key_PageUp, Qt::NoModifier, 1 },
        { "space", Qt::Key_Space, Qt::NoModifier, 2 },
        { "shift space", Qt::Key_Space, Qt::ShiftModifier, 1 },
        { "left", Qt::Key_Left, Qt::NoModifier, 0 },
    };
    for (const Step &s : steps) {
        key(s.key, s.modifiers);
        EXPECT_EQ(at(), std::pair(0, s.page)) << s.name;
    }
    wheel(1);
    EXPECT_EQ(at(), std::pair(0, 1)) << "wheel down";
    wheel(-1);
    EXPECT_EQ(at(), std::pair(0, 0)) << "wheel up";
}

TEST_F(ReaderViewTest, MenuBarsAndPanelsOpenAndEscapeClosesTheTop)
{
    WarningCollector warnings;
    Book book = txtBook(2);
    show(book);
    // The host loads panels from baseUrl. Pointing it at the test's own folder makes the toc panel
    // missing and TestPanel available, which the two halves of this test need.
    auto *host = page->property("host").value<QQuickItem *>();
    ASSERT_TRUE(host);
    host->setProperty("baseUrl", QStringLiteral("qrc:/test/panels/"));

    screen->setPanel(QStringLiteral("menu"));
    testsupport::drainEvents();
    for (const char *part : { "readHeadBar", "readFootBar", "readFootPanel", "chapterSlider", "chapterTag" })
        EXPECT_TRUE(named(page, part)) << part;
    EXPECT_EQ(named(page, "bookTitle")->property("text").toString(), book.name);
    EXPECT_EQ(named(page, "chapterTag")->property("text").toString(), logic->curChapter()->title);
    // A panel whose file is missing is left at once, with a warning: no invisible panel keeps
    // the keys from the page.
    screen->setPanel(QStringLiteral("toc"));
    testsupport::drainEvents();
    EXPECT_EQ(host->property("depth").toInt(), 0);
    EXPECT_EQ(logic->panel(), ReadPanel::menu);
    // This is the only warning the test allows: the last line counts again and still expects one,
    // after TestPanel has been opened and closed twice.
    ASSERT_EQ(warnings.warnings().size(), 1);
    EXPECT_TRUE(warnings.warnings().constFirst().contains(QStringLiteral("reader panel missing: ReadTocPanel")));

    // A panel that exists is loaded with the page's panels controller, which follows the reader;
    // Escape closes it and the controller follows.
    auto *panels = page->property("panels").value<ReaderPanelsLogic *>();
    ASSERT_TRUE(panels);
    EXPECT_EQ(panels->readerObject(), logic.get());
    // openPanel() is called on the page itself, past the controller. The host's depth goes to 1
    // while logic->panel() stays at menu, and that is what lets the test tell the two layers
    // apart.
    ASSERT_TRUE(QMetaObject::invokeMethod(page, "openPanel", Q_ARG(QString, QStringLiteral("TestPanel"))));
    testsupport::drainEvents();
    ASSERT_EQ(host->property("depth").toInt(), 1);
    QObject *panel = named(page, "testPanel");
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->property("panels").value<QObject *>(), panels);
    // Escape takes one layer at a time: the first press closes the hosted panel and leaves the
    // menu, the second closes the menu.
    QTest::keyClick(window, Qt::Key_Escape);
    testsupport::drainEvents();
    EXPECT_EQ(host->property("depth").toInt(), 0);
    EXPECT_EQ(logic->panel(), ReadPanel::menu) << "the host's panel went, the controller's stays";
    QTest::keyClick(window, Qt::Key_Escape);
    testsupport::drainEvents();
    EXPECT_EQ(logic->panel(), ReadPanel::none);

    // A panel's own closed() closes it; opened again it shares the same controller.
    ASSERT_TRUE(QMetaObject::invokeMethod(page, "openPanel", Q_ARG(QString, QStringLiteral("TestPanel"))));
    testsupport::drainEvents();
    EXPECT_EQ(named(page, "testPanel")->property("panels").value<QObject *>(), panels);
    // Invoking the signal by name emits it, just as the panel would on closing itself.
    ASSERT_TRUE(QMetaObject::invokeMethod(named(page, "testPanel"), "closed"));
    testsupport::drainEvents();
    EXPECT_EQ(host->property("depth").toInt(), 0);
    EXPECT_EQ(warnings.warnings().size(), 1) << warnings.warnings().join(QLatin1Char('\n')).toStdString();
}

// With the preference on, a mouse rise from the bottom edge leaves the reader and the page
// still takes the press; short or high rises, the preference off and vertical turns do nothing.
TEST_F(ReaderViewTest, BackSwipeFromTheBottomEdgeLeaves)
{
    Book book = txtBook(2);
    show(book, QSize(900, 800));
    QSignalSpy leaves(screen, &ReaderScreen::leave);
    // Moves in six equal steps, so the view sees a drag and not one jump: from 780 to 500 the
    // pointer passes 734, 687, 640, 594, 547 and 500. The time after the release lets a page turn
    // that the drag may have started come to its end before the next swipe.
    const auto swipe = [&](int fromY, int toY) {
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, QPoint(450, fromY));
        for (int i = 1; i <= 6; ++i)
            QTest::mouseMove(window, QPoint(450, fromY + (toY - fromY) * i / 6));
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, QPoint(450, toY));
        advance(FlipController::kTurnMs + 40);
        testsupport::drainEvents();
    };
    // The same swipe as the last case below, which does leave, so the preference alone makes the
    // difference.
    swipe(780, 500);
    EXPECT_EQ(leaves.size(), 0) << "the preference is off";

    PrefsReadControl::edgePanBack(true);
    testsupport::drainEvents();
    ASSERT_TRUE(screen->backSwipe());
    // The window is 800 high. A start at 780 is 20 above the bottom edge and counts as the edge,
    // 590 is 210 above it and does not. From 780, a rise of 140 is too short and one of 280 is
    // enough. The third case moves down.
    const struct {
        const char *name;
        int fromY, toY;
        bool leaves;
    } cases[] = {
        { "high start", 590, 300, false },
        { "short rise", 780, 640, false },
        { "down", 700, 790, false },
        { "from the edge", 780, 500, true },
    };
    for (const auto &c : cases) {
        // The spy keeps its signals between cases, so it is emptied before each swipe.
        leaves.clear();
        swipe(c.fromY, c.toY);
        EXPECT_EQ(leaves.size(), c.leaves ? 1 : 0) << c.name;
    }

    // The preference is still on here; backSwipe() has to turn false by the change of direction
    // alone.
    PrefsReadLayout::flipVertical(true);
    ASSERT_TRUE(waitUntil([&] { return screen->vertical(); }));
    EXPECT_FALSE(screen->backSwipe()) << "vertical turns keep their drags";
}

TEST_F(ReaderViewTest, StatusSlotsFollowThePreferences)
{
    // Replaces the battery reading by a fixed one. 0.576 must show as 57, so the percentage is cut
    // off and not rounded to 58.
    Read3rdStatus::batteryLevelSource = [] { return 0.576; };
    PrefsReadStatus::showBatteryValue(true);
    PrefsReadStatus::statusHeadLeft(ReadStatus::none);
    PrefsReadStatus::statusHeadRight(ReadStatus::none);
    Book book = txtBook(2);
    show(book);
    QQuickItem *current = viewAt(0);
    QObject *head = named(current, "pageHeadBar");
    QObject *foot = named(current, "pageFootBar");
    EXPECT_TRUE(head->property("empty").toBool()) << "both head slots are none";
    EXPECT_FALSE(foot->property("empty").toBool());
    EXPECT_EQ(named(foot, "batteryValue")->property("text").toString(), QStringLiteral("57"));
    EXPECT_EQ(named(foot, "clockText")->property("text").toString(), logic->status()->clockText());

    PrefsReadLayout::cleanMode(true);
    advance(400);
    settle();
    // The view in slot 0 is looked up again after the change, so the checks do not depend on the
    // pointer taken before it.
    current = viewAt(0);
    EXPECT_TRUE(named(current, "pageFootBar")->property("empty").toBool()) << "clean mode";
    EXPECT_TRUE(named(current, "pageHeadBar")->property("empty").toBool());
}

TEST_F(ReaderViewTest, ScrollModeCarriesOneFrameOfBarsAroundTransparentPages)
{
    // Set before show(), so the reader opens in scroll mode instead of switching to it.
    PrefsReadLayout::flip(FlipMode::scroll);
    Book book = txtBook(2);
    show(book);
    EXPECT_TRUE(named(page, "scrollHeadBar")->property("visible").toBool());
    EXPECT_TRUE(named(page, "scrollFootBar")->property("visible").toBool());
    QQuickItem *current = viewAt(0);
    // The page's own head bar has to be hidden, or the head would show twice: once in the fixed
    // frame and once moving along with the text.
    EXPECT_FALSE(named(current, "pageHeadBar")->property("visible").toBool());
    // The frame follows the controller's chapter.
    EXPECT_EQ(textOf(named(page, "scrollHeadBar"), "statusLeft"), logic->chapterTitle());
}

// A wide window shows the theme's two columns side by side in pages; in scroll mode the pages
// follow one another downwards, so one column takes the whole width and reads in order.
TEST_F(ReaderViewTest, ScrollModeLaysTheTextOutAcrossTheWholeWidth)
{
    struct Case {
        FlipMode mode;
        int columns;
    };
    const Case cases[] = { { FlipMode::cover, 2 }, { FlipMode::scroll, 1 } };
    writeAutoColumnTheme();
    const Book book = englishEpub();
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.mode));
        // The window goes first because it is bound to the controller. The preference is changed
        // only when both are gone, so each case opens its reader freshly in its own mode.
        root.reset();
        logic.reset();
        PrefsReadLayout::flip(c.mode);
        show(book, QSize(1280, 800));
        ASSERT_EQ(logic->pageAt(0)->columnList().size(), c.columns);
        const QList<ReaderColumnItem *> items = itemsOf<ReaderColumnItem>(viewAt(0));
        ASSERT_EQ(items.size(), c.columns);
        const double width = logic->layout()->calcContentSize().width();
        EXPECT_GT(width, 1200);
        const double spacing = ReaderThemeExt::getColumnSpacing(logic->themes()->theme());
        double right = 0; // the furthest any line reaches
        for (ReaderColumnItem *item : items) {
            // The gaps between columns are taken off before the width is shared out. With a
            // content width of 1240 and a spacing of 40, two columns get (1240 - 40) / 2 = 600
            // each; one column has no gap and gets all 1240.
            EXPECT_NEAR(item->width(), (width - spacing * (c.columns - 1)) / c.columns, 1);
            for (const ReaderLine &line : item->lines()) {
                const QList<double> edges = ReaderPainter::characterEdges(line);
                if (edges.isEmpty())
                    continue;
                // Up to the last visible character: spaces after a soft break hang past the edge.
                qsizetype visible = line.range.length();
                while (visible > 0 && line.text.at(visible - 1).isSpace())
                    --visible;
                // Entry n of the edges is the boundary after n characters, so at(visible) is the
                // right side of the last visible one. A line of ten characters whose last two are
                // spaces is measured at entry 8.
                const double end = line.layout->lines.at(line.layoutLine).lead + edges.at(visible);
                EXPECT_LE(end, item->width() + 0.5) << line.text.toStdString();
                // Kept in the page view's coordinates, so that lines of different columns can be
                // compared.
                right = std::max(right, item->mapToItem(viewAt(0), QPointF(end, 0)).x());
            }
        }
        // At least one line must come within 40 px of the last column's right edge. Without this
        // check, text laid out too narrow inside a wide item would pass the limits above.
        EXPECT_GT(right, viewAt(0)->mapFromItem(items.constLast(), QPointF(items.constLast()->width() - 40, 0)).x());
    }
    // Leaving scroll mode while reading lays the chapter out in two columns again, and back.
    PrefsReadLayout::flip(FlipMode::cover);
    advance(400);
    settle();
    EXPECT_EQ(logic->pageAt(0)->columnList().size(), 2);
    PrefsReadLayout::flip(FlipMode::scroll);
    advance(400);
    settle();
    EXPECT_EQ(logic->pageAt(0)->columnList().size(), 1);
}

// A window dragged narrower passes through many sizes; the page ends laid out at the last one.
TEST_F(ReaderViewTest, ShrinkingInStepsLaysThePageOutAtTheLastSize)
{
    writeAutoColumnTheme();
    Book book = txtBook(3);
    show(book, QSize(1280, 800));
    key(Qt::Key_Right);
    ASSERT_EQ(logic->pageAt(0)->columnList().size(), 2);
    // Only one round of events runs after each size and no time is advanced until the loop is
    // over, so the sizes follow one another as in a quick drag.
    for (const int width : { 1200, 1100, 1000, 900, 800, 700 }) {
        window->resize(width, 900);
        testsupport::drainEvents(1);
    }
    advance(400);
    settle();
    const QList<ReaderColumnItem *> items = itemsOf<ReaderColumnItem>(viewAt(0));
    ASSERT_EQ(items.size(), 1);
    // A page still laid out for one of the earlier, wider sizes would break this limit or the one
    // on the lines below.
    EXPECT_LE(items.at(0)->width(), 700);
    for (const ReaderLine &line : items.at(0)->lines()) {
        const QList<double> edges = ReaderPainter::characterEdges(line);
        if (!edges.isEmpty()) {
            EXPECT_LE(edges.last(), items.at(0)->width() + 0.5) << line.text.toStdString();
        }
    }
}

TEST_F(ReaderViewTest, ResizingKeepsThePlaceAndAWideWindowTakesTwoColumns)
{
    writeAutoColumnTheme();
    Book book = txtBook(3);
    show(book, QSize(900, 700));
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    // A copy, because the resize replaces the page this is compared with.
    const ReaderPageData before = *logic->pageAt(0);
    EXPECT_EQ(before.columnList().size(), 1);

    window->resize(1400, 800);
    testsupport::drainEvents();
    advance(400);
    settle();
    const ReaderPageData after = *logic->pageAt(0);
    EXPECT_EQ(after.chIdx, before.chIdx);
    // Together with the next check this says that the old start lies in the new page, whose end is
    // exclusive. If the reader was at 812, a page from 600 to 1500 passes, and so does one that
    // starts at 812; one that ends at 812 fails.
    EXPECT_LE(after.start, before.start);
    EXPECT_GT(after.end, before.start) << "the page shows where the reader was";
    EXPECT_EQ(after.columnList().size(), 2);
    // Regression: lines were laid out across the whole page and cut at the first column's edge.
    const QList<ReaderColumnItem *> items = itemsOf<ReaderColumnItem>(viewAt(0));
    ASSERT_EQ(items.size(), 2);
    for (ReaderColumnItem *item : items) {
        for (const ReaderLine &line : item->lines()) {
            const QList<double> edges = ReaderPainter::characterEdges(line);
            if (!edges.isEmpty()) {
                EXPECT_LE(edges.last(), item->width() + 0.5) << line.text.toStdString();
            }
        }
    }
    // The menu bars sit at their edges.
    named(page, "readAbilityView")->setProperty("duration", 0);
    // The duration of 0 set above leaves no slide to wait for, so a few rounds of events bring the
    // bars to their final places.
    screen->setPanel(QStringLiteral("menu"));
    testsupport::drainEvents(5);
    auto *head = qobject_cast<QQuickItem *>(named(page, "readHeadBar"));
    auto *foot = qobject_cast<QQuickItem *>(named(page, "footButtons"));
    ASSERT_TRUE(head && foot);
    EXPECT_LT(head->mapToScene(QPointF(0, 0)).y(), 1);
    // The lower side of the foot buttons is measured, not their top: it has to meet the bottom of
    // the window to within a pixel.
    EXPECT_NEAR(foot->mapToScene(QPointF(0, foot->height())).y(), window->height(), 1);
}

// Each input announces the properties whose values it changed, and only those: opening the menu
// re-runs no binding on the page's geometry, colours or bars.
TEST_F(ReaderViewTest, EachInputNotifiesOnlyThePropertiesItChanged)
{
    Book book = txtBook(3);
    show(book);
    // The steps run in order on one screen and leave their effects behind. The menu opened by the
    // first stays open, which is why the later steps list "panel" as quiet.
    struct Step {
        const char *name;
        std::function<void()> change;
        QStringList changed, quiet;
    };
    const QStringList looks { "textColor", "backgroundColor", "pageBackground", "firstPageBackground",
        "scrollBackground", "headBar", "footBar", "contentFontSize", "paddingLeft" };
    const std::vector<Step> steps {
        { "menu", [&] { screen->setPanel(QStringLiteral("menu")); }, { "panel", "menuShown" },
            looks + QStringList { "pageIndex", "chapterIndex", "sliderTagText", "statusHeadLeft" } },
        { "head status slot", [] { PrefsReadStatus::statusHeadLeft(ReadStatus::none); }, { "statusHeadLeft" },
            QStringList { "panel", "pageIndex", "textColor", "pageBackground", "footBar", "statusFootLeft" } },
        { "theme background",
            [&] {
                // Writing into the theme's document announces nothing by itself, so the signal is
                // emitted by hand on the next line. The colour is written with its alpha first:
                // #FF203040 is the opaque 20 30 40 checked at the end.
                logic->themes()->theme().doc()["global"]["attributes"]["backgroundColor"] = "#FF203040";
                Q_EMIT logic->themes()->themeChanged();
            },
            { "backgroundColor", "pageBackground", "firstPageBackground", "scrollBackground" },
            { "panel", "statusHeadLeft", "pageIndex", "chapterIndex", "sliderTagText" } },
        { "slider", [&] { screen->slide(2.4); }, { "sliding", "sliderValue", "sliderTagText" },
            looks + QStringList { "panel", "chapterIndex", "statusHeadLeft" } },
    };
    // Created after show() has settled, so signals from the start do not count for the first step.
    testsupport::NotifyWatch watch(screen);
    for (const Step &step : steps) {
        step.change();
        settle();
        EXPECT_TRUE(watch.check(step.changed, step.quiet)) << step.name;
    }
    EXPECT_EQ(screen->pageBackground().value("color").value<QColor>(), QColor(0x20, 0x30, 0x40));
}

TEST_F(ReaderViewTest, ChapterSliderShowsItsTargetAndIgnoresStopsOutsideTheRange)
{
    Book book = txtBook(4);
    show(book);
    const int pages = logic->curPage().pageTotal;
    ASSERT_GT(pages, 1);
    // The slider counts from 1 and drops the fraction: 3.4 stands for page 3 with true, and with
    // false for chapter 3, whose index is 2.
    screen->slide(3.4);
    EXPECT_EQ(screen->sliderTag(true), QStringLiteral("3/%1").arg(pages));
    EXPECT_EQ(screen->sliderTag(false), logic->chapterAt(2)->title);
    // 0.9 drops to 0, below the first stop, and 5 lies beyond the four chapters. Both give the
    // pair of -1, and the two checks after them show that the refused stop also ends the sliding
    // and puts the tag back to the current chapter.
    EXPECT_EQ(screen->slideEnd(0.9, false), (QVariantList { -1, -1 }));
    EXPECT_EQ(screen->slideEnd(5, false), (QVariantList { -1, -1 })) << "past the last chapter";
    EXPECT_FALSE(logic->sliding());
    EXPECT_EQ(screen->sliderTag(false), logic->curChapter()->title);
    // 2.7 drops to chapter 2, index 1, and this time the reader goes there. The -1 in second place
    // is where a page index would stand.
    EXPECT_EQ(screen->slideEnd(2.7, false), (QVariantList { 1, -1 }));
    advance(FlipController::kTurnMs + 40);
    settle();
    EXPECT_EQ(logic->pageAt(0)->chIdx, 1);
    // With true the value means a page of the current chapter: 1.2 drops to page 1, index 0, in
    // the chapter with index 1 that was just reached. This check therefore depends on the turn
    // above.
    EXPECT_EQ(screen->slideEnd(1.2, true), (QVariantList { 1, 0 }));
}

// A point in the window on a character boundary of a column's line, and that boundary's offset.
struct Boundary {
    QPoint at;
    // Counted as the selection's ranges are, so the two can be compared directly.
    qsizetype offset;
};
// Aims one pixel to the right of edge k and at half the band's height, so the point falls inside
// character k and not on the seam between two. On a line whose range starts at 40, k = 4 gives
// offset 44. The line and the character must exist, since at() does not check for the caller.
static Boundary boundaryOf(ReaderColumnItem *column, const ReaderTheme &theme, int line, int k)
{
    const QList<ReaderLineBox> boxes = ReaderPainter::lineBoxes(column->lines(), theme, QPointF(0, 0), column->width());
    const ReaderLineBox &box = boxes.at(line);
    const QPointF local(box.left + box.edges.at(k) + 1, box.bandTop + box.band / 2);
    return { column->mapToScene(local).toPoint(), box.range.start + k };
}

TEST_F(ReaderViewTest, MouseSelectsAcrossColumnsAndTheMenuActsOnIt)
{
    writeAutoColumnTheme();
    Book book = txtBook(3);
    show(book, QSize(1400, 800));
    auto *area = qobject_cast<ReaderSelectionArea *>(named(page, "selectionArea"));
    ASSERT_TRUE(area);
    const ReaderPageData data = *logic->pageAt(0);
    const QList<ReaderColumnItem *> columns = itemsOf<ReaderColumnItem>(viewAt(0));
    ASSERT_EQ(columns.size(), 2);
    // The two ends lie in different columns: a before the fifth character of the left column's
    // fourth line, b before the third character of the right column's second line.
    const Boundary a = boundaryOf(columns.at(0), logic->themes()->theme(), 3, 4);
    const Boundary b = boundaryOf(columns.at(1), logic->themes()->theme(), 1, 2);

    // Held still, the press takes the character under it; the drag then runs into the next column.
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, a.at);
    advance(QGuiApplication::styleHints()->mousePressAndHoldInterval() + 40);
    // The hold alone selects one character: the range is half open, from a to a + 1.
    EXPECT_EQ(logic->gestures()->selection().range(), (TextRange { a.offset, a.offset + 1 }));
    // A stop halfway gives the drag a course between the columns, instead of a single jump from a
    // to b.
    QTest::mouseMove(window, (a.at + b.at) / 2);
    QTest::mouseMove(window, b.at);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, b.at);
    testsupport::drainEvents();
    EXPECT_EQ(logic->gestures()->selection(), (Read3rdGesture::TextSelection { data.chUrl, a.offset, b.offset }));
    EXPECT_EQ(logic->pageAt(0)->pageIdx, data.pageIdx) << "the drag turned no page";
    const QString selected = logic->gestures()->selectedText();
    // The last line of the left column lies between the two ends, so finding it shows that the
    // selection runs on through the column break.
    EXPECT_TRUE(selected.contains(columns.at(0)->lines().constLast().text.trimmed())) << selected.toStdString();
    // The handles sit at both ends.
    EXPECT_NEAR(area->startHandle().x(), area->mapFromScene(a.at).x(), 2);
    EXPECT_NEAR(area->endHandle().x(), area->mapFromScene(b.at).x(), 2);
    auto *endHandle = qobject_cast<QQuickItem *>(named(page, "selectionEndHandle"));
    ASSERT_TRUE(endHandle);
    EXPECT_TRUE(endHandle->isVisible());

    // Ctrl+C copies.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier);
    // The clipboard was emptied first, so the text can only have come from this key press.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), selected);
    EXPECT_FALSE(logic->gestures()->selection().isEmpty()) << "copying keeps the selection";

    // Dragging the end handle back into the first column shortens the selection.
    const Boundary c = boundaryOf(columns.at(0), logic->themes()->theme(), 5, 1);
    const QPoint grip = endHandle->mapToScene(QPointF(endHandle->width() / 2, endHandle->height() / 2)).toPoint();
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, grip);
    // The handle is gripped at its centre, which is not at the height of the text it marks. The
    // drag keeps that difference: if the grip is 18 px under b, the release is 18 px under c, and
    // the end of the selection lands on c's line. The first small move only gets the drag going.
    const int below = grip.y() - b.at.y();
    QTest::mouseMove(window, grip + QPoint(5, 0));
    QTest::mouseMove(window, c.at + QPoint(0, below));
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, c.at + QPoint(0, below));
    EXPECT_EQ(logic->gestures()->selection().range(), (TextRange { a.offset, c.offset }));

    // A right click on the selection opens the menu; its item runs on the selected text.
    QTest::mouseClick(
        window, Qt::RightButton, Qt::NoModifier, boundaryOf(columns.at(0), logic->themes()->theme(), 4, 2).at);
    QObject *menu = named(page, "selectionMenu");
    ASSERT_TRUE(menu);
    ASSERT_TRUE(waitUntil([&] { return menu->property("opened").toBool(); }));
    if (const QString dir = qEnvironmentVariable("READER_GRAB_DIR"); !dir.isEmpty()) {
        QDir().mkpath(dir);
        advance(400);
        // This first grab only makes the window draw a frame; the second is the one that is saved.
        window->grabWindow();
        EXPECT_TRUE(window->grabWindow().save(dir + QStringLiteral("/reader-selection-menu.png")));
    }
    auto *copy = qobject_cast<QQuickItem *>(named(page, "selectionMenu_copy"));
    ASSERT_TRUE(copy);
    // Read before the click, because copying through the menu clears the selection, unlike Ctrl+C
    // above.
    const QString shorter = logic->gestures()->selectedText();
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
        copy->mapToScene(QPointF(copy->width() / 2, copy->height() / 2)).toPoint());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), shorter);
    EXPECT_TRUE(logic->gestures()->selection().isEmpty());

    // A plain drag across the turn axis selects too; Escape clears it and closes nothing else.
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, a.at);
    // No hold this time. The pointer drifts 2 and 4 px sideways against 30 and 60 px down, so the
    // drag clearly runs across the direction in which pages turn.
    QTest::mouseMove(window, a.at + QPoint(2, 30));
    QTest::mouseMove(window, a.at + QPoint(4, 60));
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, a.at + QPoint(4, 60));
    EXPECT_FALSE(logic->gestures()->selection().isEmpty());
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_TRUE(logic->gestures()->selection().isEmpty());
    EXPECT_EQ(logic->panel(), ReadPanel::none);

    // A click beside a selection only clears it: the page stays.
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, a.at);
    QTest::mouseMove(window, a.at + QPoint(0, 60));
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, a.at + QPoint(0, 60));
    ASSERT_FALSE(logic->gestures()->selection().isEmpty());
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(window->width() - 40, window->height() / 2));
    // A full turn's time has to pass before the page index is compared; a turn wrongly started by
    // the click could otherwise still be under way and go unnoticed.
    advance(FlipController::kTurnMs + 40);
    EXPECT_TRUE(logic->gestures()->selection().isEmpty());
    EXPECT_EQ(logic->pageAt(0)->pageIdx, data.pageIdx);
    // Without a selection the same click turns the page.
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(window->width() - 40, window->height() / 2));
    advance(FlipController::kTurnMs + 40);
    settle();
    EXPECT_EQ(logic->pageAt(0)->pageIdx, data.pageIdx + 1);
}

TEST_F(ReaderViewTest, NoSelectionWhileTheMenuIsDisabled)
{
    // Set before show(), so the page has never had its menu enabled.
    PrefsReadLayout::disableMenu(true);
    Book book = txtBook(2);
    show(book);
    const QList<ReaderColumnItem *> columns = itemsOf<ReaderColumnItem>(viewAt(0));
    ASSERT_FALSE(columns.isEmpty());
    const Boundary a = boundaryOf(columns.at(0), logic->themes()->theme(), 3, 4);
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, a.at);
    // One press tries both ways to select: it is held past the hold interval and then dragged down
    // across the turn direction. Neither may leave a selection.
    advance(QGuiApplication::styleHints()->mousePressAndHoldInterval() + 40);
    QTest::mouseMove(window, a.at + QPoint(0, 60));
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, a.at + QPoint(0, 60));
    EXPECT_TRUE(logic->gestures()->selection().isEmpty());
}

// The curl turns a cached image of the page: what repaints the page renews it.
TEST_F(ReaderViewTest, CurlImagesFollowTheSelectionAndTheMarks)
{
    PrefsReadLayout::flip(FlipMode::simulation);
    Book book = txtBook(2);
    show(book);
    auto *flipper = qobject_cast<Flipper *>(named(page, "flipper"));
    ASSERT_TRUE(flipper);
    QQuickItem *current = viewAt(0);
    // Draws a frame at each poll, since without one the turner might get no occasion to take its
    // image, and then tells whether the image is there.
    const auto imageReady = [&] {
        testsupport::drainEvents(2);
        window->grabWindow();
        return flipper->hasPageImage(current);
    };
    ASSERT_TRUE(waitUntil(imageReady));
    const ReaderPageData data = *logic->pageAt(0);

    // Seven characters starting two into the page, so the selection touches what this view paints.
    // The check that follows runs before any events are handled: the old image must be gone at
    // once.
    logic->gestures()->setSelection({ data.chUrl, data.start + 2, data.start + 9 });
    EXPECT_FALSE(flipper->hasPageImage(current)) << "the old image is dropped";
    ASSERT_TRUE(waitUntil(imageReady));
    // The keyword reaches the page through a queued repaint: the image is renewed, which a busy
    // machine may do before the test looks, so the key tells the new image from the old.
    const qint64 selected = flipper->pageImageKey(current);
    logic->search()->setFtsKeyword(QStringLiteral("天"));
    EXPECT_TRUE(waitUntil([&] { return imageReady() && flipper->pageImageKey(current) != selected; }));
    // A selection on another chapter leaves the image alone.
    logic->gestures()->clearSelection();
    // Clearing the selection repaints the page as well. The key to compare with is taken only
    // after that renewal, or it would be the key of an image about to be replaced.
    ASSERT_TRUE(waitUntil(imageReady));
    const qint64 cleared = flipper->pageImageKey(current);
    logic->gestures()->setSelection({ QStringLiteral("elsewhere"), 0, 3 });
    testsupport::drainEvents(3);
    EXPECT_EQ(flipper->pageImageKey(current), cleared);
}

// Shots of the reading view for a person to look at: light and dark, Chinese and English, a
// desktop window and a narrow one, reading and with the menu open.
TEST_F(ReaderViewTest, GrabTheReadingView)
{
    // Runs only when the variable names a folder. Apart from the saving itself nothing is checked,
    // as the pictures are meant for the eye.
    const QString dir = qEnvironmentVariable("READER_GRAB_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "READER_GRAB_DIR not set";
    QDir().mkpath(dir);
    QString english;
    for (int c = 1; c <= 3; ++c) {
        english += QStringLiteral("Chapter %1 The Long Road\n").arg(c);
        for (int p = 1; p <= 20; ++p)
            english += QStringLiteral("The road went on past the river and the old mill, and the travellers "
                                      "spoke of home while the light fell slowly over the fields (%1.%2).\n")
                           .arg(c)
                           .arg(p);
    }
    localbooktest::writeBookFile(QStringLiteral("road.txt"), english.toUtf8());
    Book englishBook = bookFromTxt(QStringLiteral("road.txt"));
    await(Dbm::book()->add(englishBook));
    Book chineseBook = txtBook(3);
    const Book epub = englishEpub();

    enum class Text { chinese, english, epub };
    struct Shot {
        const char *name;
        bool dark;
        LocaleId locale;
        QSize size;
        Text text;
        bool menu;
        // Defaults to cover, so only the rows shot in scroll mode name it.
        FlipMode mode = FlipMode::cover;
    };
    const Shot shots[] = {
        { "reader-light-zh-1280", false, { "zh", "CN" }, QSize(1280, 800), Text::chinese, false },
        { "reader-dark-zh-1280-menu", true, { "zh", "CN" }, QSize(1280, 800), Text::chinese, true },
        { "reader-light-en-1280-menu", false, { "en", "US" }, QSize(1280, 800), Text::english, true },
        { "reader-dark-en-1280", true, { "en", "US" }, QSize(1280, 800), Text::english, false },
        { "reader-light-zh-narrow-menu", false, { "zh", "CN" }, QSize(480, 800), Text::chinese, true },
        { "reader-dark-en-narrow", true, { "en", "US" }, QSize(480, 800), Text::english, false },
        { "reader-epub-en-1280-paged", false, { "en", "US" }, QSize(1280, 800), Text::epub, false },
        { "reader-epub-en-1280-scroll", false, { "en", "US" }, QSize(1280, 800), Text::epub, false, FlipMode::scroll },
        { "reader-epub-en-1920-paged", false, { "en", "US" }, QSize(1920, 1080), Text::epub, false },
        { "reader-epub-en-1920-scroll", false, { "en", "US" }, QSize(1920, 1080), Text::epub, false, FlipMode::scroll },
    };
    for (const Shot &shot : shots) {
        // Theme, language and turn mode are changed while no reader is open, and the events are
        // drained on both sides of the change. Each shot thus starts from its own settings and not
        // from a switch in an open page.
        root.reset();
        logic.reset();
        testsupport::drainEvents();
        PrefsSystem::themeMode(shot.dark ? ThemeMode::dark : ThemeMode::light);
        PrefsSystem::locale(shot.locale);
        PrefsReadLayout::flip(shot.mode);
        testsupport::drainEvents(5);
        show(shot.text == Text::epub ? epub : shot.text == Text::english ? englishBook : chineseBook, shot.size);
        named(page, "readAbilityView")->setProperty("duration", 0);
        if (shot.menu) {
            screen->setPanel(QStringLiteral("menu"));
            // Twenty rounds of drawing and event handling let the menu finish building and
            // painting before the shot.
            for (int i = 0; i < 20; ++i) {
                window->grabWindow();
                testsupport::drainEvents(2);
            }
        }
        // Draws once and handles what that brings about, so the saved image is from a later,
        // settled frame.
        window->grabWindow();
        testsupport::drainEvents(5);
        EXPECT_TRUE(
            window->grabWindow().save(dir + QLatin1Char('/') + QLatin1String(shot.name) + QStringLiteral(".png")));
    }
}

TEST(ReaderColumnTest, OverlapSpillsUpToOneFontSizeAndSqueezesLonger)
{
    struct Case {
        const char *name;
        double text, box;
        int font;
        double scale;
    };
    // With a box of 600 and a font of 20 the limit is 620. Text of 619 or 620 keeps its size and
    // spills over; 640 is scaled by 620 / 640 = 0.96875 and then ends exactly at 620. Empty text
    // must give 1, not a division by its zero length.
    const Case cases[] = {
        { "fits", 500, 600, 20, 1 },
        { "19 over", 619, 600, 20, 1 },
        { "20 over", 620, 600, 20, 1 },
        { "40 over", 640, 600, 20, 620.0 / 640 },
        { "empty", 0, 600, 20, 1 },
    };
    for (const Case &c : cases) {
        const double scale = ReaderColumnItem::overlapScale(c.text, c.box, c.font);
        EXPECT_DOUBLE_EQ(scale, c.scale) << c.name;
        if (scale < 1) {
            EXPECT_DOUBLE_EQ(c.text * scale, c.box + c.font) << c.name << ": ends one font size below";
        }
    }
}

TEST(ReaderHtmlTest, ScriptsGoAndMediaBecomeLinks)
{
    struct Case {
        const char *name;
        QString html;
        QString shown;
    };
    // The cases fix these rules: script and style go with their content, whatever the case of the
    // tag; audio and video become a link to their src, which may sit in an inner source tag;
    // without a src nothing is left of them; a script that is never closed stays as it is. Text
    // without markup is escaped, so "a<b" is not taken for a tag, and its line breaks become br.
    const Case cases[] = {
        { "script", QStringLiteral("<p>a</p><script type=\"x\">alert(1)</script><p>b</p>"),
            QStringLiteral("<p>a</p><p>b</p>") },
        { "style", QStringLiteral("<STYLE>p{}</STYLE>t"), QStringLiteral("t") },
        { "audio", QStringLiteral("<audio src=\"s.mp3\" controls>x</audio>"),
            QStringLiteral("<a href=\"s.mp3\">s.mp3</a>") },
        { "video source", QStringLiteral("<video><source src='v.mp4'/></video>"),
            QStringLiteral("<a href=\"v.mp4\">v.mp4</a>") },
        { "no source", QStringLiteral("<video></video>end"), QStringLiteral("end") },
        { "unclosed", QStringLiteral("<script>never closed"), QStringLiteral("<script>never closed") },
        { "plain lines", QStringLiteral("第一段 a<b\n第二段"), QStringLiteral("<p>第一段 a&lt;b<br>\n第二段</p>") },
    };
    for (const Case &c : cases)
        EXPECT_EQ(ReaderScreen::richHtml(c.html).toStdString(), c.shown.toStdString()) << c.name;
}

namespace {

// Rows of `now` that are not the rows of `before` moved up by `dy` (both the same size).
int rowsNotMovedBy(const QImage &before, const QImage &now, int dy)
{
    int differing = 0;
    // Four bytes a pixel: both images must be in a 32-bit format, as grabItem() returns them.
    const qsizetype bytes = qsizetype(now.width()) * 4;
    // Row y of the new frame is held against row y + dy of the old. At a height of 360 and a shift
    // of 3, rows 0 to 356 are compared; the lowest three have just scrolled in and have nothing to
    // be compared with. dy must not be negative.
    for (int y = 0; y + dy < now.height(); ++y)
        if (std::memcmp(now.constScanLine(y), before.constScanLine(y + dy), size_t(bytes)) != 0)
            ++differing;
    return differing;
}

// Rows holding any pixel that is not fully transparent.
int inkRows(const QImage &image)
{
    int rows = 0;
    for (int y = 0; y < image.height(); ++y) {
        // Reading a row as QRgb needs a 32-bit format, too.
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        rows += std::any_of(line, line + image.width(), [](QRgb p) { return qAlpha(p) > 0; }) ? 1 : 0;
    }
    return rows;
}

// The pages of the turner as drawn now, without what lies under or over them.
QImage grabItem(QQuickItem *item)
{
    // The grab finishes later, on a rendered frame, so the result is held in this variable while
    // events run. The handler captures the bare pointer: a shared one, stored in a connection of
    // the very object it keeps alive, would never let it go.
    QSharedPointer<QQuickItemGrabResult> grab = item->grabToImage();
    if (!grab)
        return {};
    QImage image;
    QObject::connect(grab.data(), &QQuickItemGrabResult::ready, grab.data(),
        [&image, result = grab.data()] { image = result->image(); });
    // If no image arrives before the wait gives up, the result is a null image, as it is when the
    // grab cannot start.
    testsupport::waitUntil([&] { return !image.isNull(); });
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The parameter is the turn mode the reader is opened with. The fixture already derives from the
// test class, so only the parameter interface is added to it.
class AutoReadingTest : public ReaderViewTest, public ::testing::WithParamInterface<FlipMode>
{
};

} // namespace

// Auto-reading in scroll mode moves the text up a few pixels a step: each frame of the pages is
// the one before moved up by the distance scrolled, so no line shows twice or goes missing where
// two pages (or two chapters) meet. Reading in scroll mode and reading by pages (the auto mode
// switches the turner to scroll) both.
TEST_P(AutoReadingTest, MovesTheStripWithoutRepeatingALine)
{
    // The mode the reader opens in varies, while the auto mode is scroll in both runs. The small
    // window makes short pages, so the strip soon crosses several page ends.
    PrefsReadLayout::flip(GetParam());
    PrefsReadLayout::flipAutoMode(FlipMode::scroll);
    PrefsReadLayout::flipAutoSpeed(9);
    Book book = txtBook(3, 8);
    show(book, QSize(420, 360));
    auto *flipper = qobject_cast<Flipper *>(named(page, "flipper"));
    ASSERT_TRUE(flipper);
    page->property("host").value<QQuickItem *>()->setProperty("baseUrl", QStringLiteral("qrc:/test/panels/"));

    logic->setPanel(ReadPanel::auto_mini);
    // Auto-reading begins only after its delay, and the strip must be moving before the first
    // frame is taken.
    advance(FlipController::kAutoDelayMs + 20);
    settle();
    ASSERT_TRUE(logic->flip().isAutoReading());
    const auto strip = [&] { return grabItem(flipper); };
    const auto pixels = [&] { return logic->flip().pageController().pixels(); };

    QImage before = strip();
    // Transparent pages: what the strip holds is the text.
    ASSERT_GT(inkRows(before), before.height() / 4) << "no text on the strip";
    double at = pixels();
    const int firstChapter = logic->pageAt(0)->chIdx;
    int compared = 0;
    int seams = 0;
    // Stops on reaching the second chapter after the first, so two chapter ends are crossed, or
    // after 400 steps if the strip does not get that far.
    for (int step = 0; step < 400 && logic->pageAt(0)->chIdx < firstChapter + 2; ++step) {
        const int pageBefore = logic->pageAt(0)->pageIdx;
        // Advances by exactly one tick, in a single step, so that two neighbouring frames lie one
        // movement apart.
        advance(FlipController::kAutoTickMs, FlipController::kAutoTickMs);
        // The work a step starts (the slots' refill, a chapter's layout) ends before the frame.
        ASSERT_TRUE(waitUntil([&] { return !logic->layoutsRunning(); }));
        testsupport::drainEvents();
        const QImage now = strip();
        const double moved = pixels() - at;
        if (logic->pageAt(0)->pageIdx != pageBefore)
            ++seams;
        // Only whole, positive shifts smaller than the frame can be compared row by row. A move of
        // 2 px is checked; 2.5 px would blend neighbouring rows, and a position that stood still
        // or went back says nothing about the strip. Skipped steps still renew the frame and
        // position below.
        if (moved > 0 && moved == std::floor(moved) && moved < now.height()) {
            ++compared;
            const int off = rowsNotMovedBy(before, now, int(moved));
            // The two frames are saved before the assertion, which leaves the test on failure.
            if (off > 0 && qEnvironmentVariableIsSet("READER_GRAB_DIR")) {
                before.save(qEnvironmentVariable("READER_GRAB_DIR") + QStringLiteral("/auto-before.png"));
                now.save(qEnvironmentVariable("READER_GRAB_DIR") + QStringLiteral("/auto-after.png"));
            }
            ASSERT_EQ(off, 0) << "step " << step << ": moved " << moved << " px, chapter " << logic->pageAt(0)->chIdx
                              << " page " << logic->pageAt(0)->pageIdx;
        }
        before = now;
        at = pixels();
    }
    // These limits keep the test from passing on nothing: the loop skips steps it cannot compare,
    // and blank frames would match at any shift.
    EXPECT_GT(seams, 2) << "the strip crossed too few pages";
    EXPECT_GT(compared, 50);
    EXPECT_GT(inkRows(before), before.height() / 4) << "no text on the strip at the end";
    // Ends auto-reading before the window is taken down.
    logic->setPanel(ReadPanel::none);
}

INSTANTIATE_TEST_SUITE_P(ReadingModes, AutoReadingTest, ::testing::Values(FlipMode::scroll, FlipMode::cover),
    [](const ::testing::TestParamInfo<FlipMode> &info) {
        // Gives the two runs readable names; gtest accepts only letters, digits and underscores
        // here.
        return std::string(info.param == FlipMode::scroll ? "FromScrollMode" : "FromPages");
    });
