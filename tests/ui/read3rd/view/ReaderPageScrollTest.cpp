// Image and HTML pages scroll inside the page on the page actions (keys, taps, the wheel) and
// change chapter at their ends.
#include "business/dbm/BookDbm.h"
#include "tests/ui/read3rd/view/JourneyBooks.h"
#include "tests/ui/read3rd/view/ReaderViewFixture.h"

#include <QBuffer>
#include <QPainter>

#include <gtest/gtest.h>

using namespace readertest;

namespace {

// Long HTML chapters: a book that is neither text nor pictures shows its chapters as rich text.
Book htmlBook(int chapters, int paragraphs = 400)
{
    QStringList bodies;
    for (int c = 1; c <= chapters; ++c) {
        QString body;
        for (int p = 1; p <= paragraphs; ++p)
            body += QStringLiteral("<p>Chapter %1, paragraph %2: the road went on past the river and the old "
                                   "mill while the light fell slowly over the fields.</p>")
                        .arg(c)
                        .arg(p);
        bodies << body;
    }
    Book book = writeEpubBook(QStringLiteral("html.epub"), bodies);
    book.type = 1;
    await(Dbm::book()->add(book));
    return book;
}

// A tall picture with bands of colour and its number, as a file URL.
QString picture(int number)
{
    QImage image(600, 900, QImage::Format_RGB32);
    QPainter painter(&image);
    for (int band = 0; band < 6; ++band)
        painter.fillRect(0, band * 150, 600, 150, QColor::fromHsv((number * 47 + band * 23) % 360, 90, 230));
    painter.setPen(Qt::black);
    QFont font;
    font.setPixelSize(120);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, QString::number(number));
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QUrl::fromLocalFile(localbooktest::writeBookFile(QStringLiteral("p%1.png").arg(number), png)).toString();
}

// A picture book (type 2): each chapter is a run of tall pictures.
Book imageBook(int chapters, int perChapter = 3)
{
    QString text;
    int number = 0;
    for (int c = 1; c <= chapters; ++c) {
        text += QStringLiteral("第%1章 图\n").arg(c);
        for (int i = 0; i < perChapter; ++i)
            text += QStringLiteral("<img src=\"%1\">\n").arg(picture(++number));
    }
    localbooktest::writeBookFile(QStringLiteral("pictures.txt"), text.toUtf8());
    Book book = bookFromTxt(QStringLiteral("pictures.txt"));
    book.type = 2;
    await(Dbm::book()->add(book));
    return book;
}

} // namespace

// The controller over a registered scroll view: a real Flickable, no window.
class ReaderPageScrollTest : public ReaderViewTest
{
protected:
    static constexpr double kViewHeight = 300;
    static constexpr double kContentHeight = 1000; // last offset 700

    // A Flickable as the page views make them, registered for slot 0's chapter.
    QObject *registerView(const ReaderPageData &page)
    {
        QQmlComponent component(engine.get());
        component.setData("import QtQuick\nFlickable { width: 400; height: " + QByteArray::number(kViewHeight)
                + "; contentHeight: " + QByteArray::number(kContentHeight)
                + "; boundsBehavior: Flickable.StopAtBounds }",
            QUrl(QStringLiteral("qrc:/test/ScrollView.qml")));
        EXPECT_FALSE(component.isError()) << component.errorString().toStdString();
        view.reset(component.create());
        logic->pageScroll()->registerScrollView(page.chUrl, view.get());
        return view.get();
    }
    double offset() const { return view->property("contentY").toDouble(); }
    // Slot 0's page (the fixture's `page` is the reading view here).
    ReaderPageData cur() const { return ReaderFixture::page(); }
    std::pair<int, int> at() const { return { cur().chIdx, cur().pageIdx }; }

    std::unique_ptr<QObject> view;
};

TEST_F(ReaderPageScrollTest, PageActionsScrollByTheViewHeightAndChangeChapterAtTheEnds)
{
    Book book = htmlBook(3, 4);
    open(book);
    struct Case {
        const char *name;
        int chapter;
        double from;
        bool forward;
        double to; // the offset after the movement
        int chapterAfter;
    };
    const Case cases[] = {
        { "forward in the middle", 1, 200, true, 500, 1 },
        { "back in the middle", 1, 500, false, 200, 1 },
        { "forward stops at the last offset", 1, 600, true, 700, 1 },
        { "back stops at 0", 1, 100, false, 0, 1 },
        { "forward at the end: next chapter", 1, 700, true, 700, 2 },
        { "back at 0: previous chapter", 1, 0, false, 0, 0 },
        { "back at 0 in the first chapter: nothing", 0, 0, false, 0, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        await(logic->toChapterAt(c.chapter, 0));
        settleAt({ c.chapter, 0 });
        ASSERT_FALSE(cur().htmlList().isEmpty()) << "an HTML page";
        registerView(cur());
        view->setProperty("contentY", c.from);
        if (c.forward)
            logic->toNextPage();
        else
            logic->toPrevPage();
        advance(ReaderScrollAnimation::kMs + 40);
        settleAt({ c.chapterAfter, 0 });
        EXPECT_DOUBLE_EQ(offset(), c.to);
        EXPECT_FALSE(logic->pageScroll()->pageScrolling());
    }
}

TEST_F(ReaderPageScrollTest, TheMovementEasesOutOverThreeHundredMilliseconds)
{
    Book book = htmlBook(2, 4);
    open(book);
    registerView(cur());
    logic->toNextPage();
    EXPECT_TRUE(logic->pageScroll()->pageScrolling());
    advance(100);
    // Fast first: past the linear third after a third of the time, short of the end.
    EXPECT_GT(offset(), kViewHeight / 3);
    EXPECT_LT(offset(), kViewHeight);
    advance(220);
    EXPECT_DOUBLE_EQ(offset(), kViewHeight);
    EXPECT_FALSE(logic->pageScroll()->pageScrolling());
    EXPECT_EQ(at(), std::pair(0, 0)) << "no chapter change in the middle";
}

TEST_F(ReaderPageScrollTest, WithoutAScrollViewNothingHappens)
{
    Book book = htmlBook(2, 4);
    open(book);
    const auto unchanged = [&](const char *what) {
        SCOPED_TRACE(what);
        EXPECT_FALSE(logic->pageScroll()->getScrollController(cur()));
        logic->toNextPage();
        logic->flip().handlePointerSignal(120);
        EXPECT_FALSE(logic->pageScroll()->pageScrolling());
        EXPECT_FALSE(moving()) << "the page turner stays";
        advance(FlipController::kTurnMs + 40);
        EXPECT_EQ(at(), std::pair(0, 0));
    };
    unchanged("nothing registered");

    // An object without scroll properties, and a view that has gone.
    QObject plain;
    logic->pageScroll()->registerScrollView(cur().chUrl, &plain);
    unchanged("not a scroll view");
    registerView(cur());
    view.reset();
    unchanged("a view that went");

    // Another chapter's view is not this page's.
    registerView(cur());
    logic->pageScroll()->unregisterScrollView(cur().chUrl, view.get());
    logic->pageScroll()->registerScrollView(QStringLiteral("elsewhere"), view.get());
    unchanged("registered under another chapter");
}

TEST_F(ReaderPageScrollTest, TheWheelScrollsAPageThatScrollsAndTurnsTextPages)
{
    Book book = htmlBook(2, 4);
    open(book);
    registerView(cur());
    logic->flip().handlePointerSignal(120);
    advance(ReaderScrollAnimation::kMs + 40);
    EXPECT_DOUBLE_EQ(offset(), kViewHeight);
    logic->flip().handlePointerSignal(-120);
    advance(ReaderScrollAnimation::kMs + 40);
    EXPECT_DOUBLE_EQ(offset(), 0);
    EXPECT_EQ(at(), std::pair(0, 0));

    // The cover has no scroll view: a page action turns it like a text page.
    logic->flip().prev();
    advance(FlipController::kTurnMs + 40);
    settle();
    ASSERT_EQ(cur().fabric, BookFabric::cover);
    logic->toNextPage();
    advance(FlipController::kTurnMs + 40);
    settle();
    EXPECT_EQ(cur().fabric, BookFabric::content);
    EXPECT_EQ(at(), std::pair(0, 0));

    // A picture book's chapter without pictures is laid out as text pages and turns like them.
    logic.reset();
    Book words = txtBook(2);
    words.type = 2;
    await(Dbm::book()->add(words));
    open(words);
    ASSERT_TRUE(cur().imageList().isEmpty());
    ASSERT_GT(cur().pageTotal, 1);
    logic->toNextPage();
    settleAt({ 0, 1 });
    logic->flip().handlePointerSignal(-120);
    settleAt({ 0, 0 });
}

// The reading view: keys, taps and the wheel scroll image and HTML pages.
TEST_F(ReaderViewTest, KeysScrollAnHtmlPageAndMoveOnAtItsEnd)
{
    WarningCollector warnings;
    Book book = htmlBook(3);
    show(book);
    ASSERT_FALSE(page->property("screen").isNull());
    // The page of chapter 0 stays in a neighbour slot after the turn; guarded all the same.
    QPointer<QQuickItem> html = qobject_cast<QQuickItem *>(named(viewAt(0), "pageHtml"));
    ASSERT_TRUE(html);
    ASSERT_TRUE(html->isVisible());
    const auto y = [&] { return html ? html->property("contentY").toDouble() : -1.0; };
    const double height = html->height();
    ASSERT_GT(html->property("contentHeight").toDouble(), 4 * height) << "a long chapter";
    EXPECT_FALSE(html->property("interactive").toBool()) << "presses go on to the page turner";

    key(Qt::Key_PageDown);
    EXPECT_DOUBLE_EQ(y(), height);
    key(Qt::Key_Down);
    EXPECT_DOUBLE_EQ(y(), 2 * height);
    key(Qt::Key_Up);
    EXPECT_DOUBLE_EQ(y(), height);

    // The wheel and a tap in the right-hand zone scroll the same way.
    const QPointF middle(window->width() / 2.0, window->height() / 2.0);
    QWheelEvent notch(middle, window->mapToGlobal(middle), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
        Qt::NoScrollPhase, false);
    QGuiApplication::sendEvent(window, &notch);
    advance(ReaderScrollAnimation::kMs + 40);
    EXPECT_DOUBLE_EQ(y(), 2 * height);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(window->width() * 5 / 6, window->height() / 2));
    advance(ReaderScrollAnimation::kMs + Read3rdGesture::kTapGateMs + 40);
    EXPECT_DOUBLE_EQ(y(), 3 * height);
    EXPECT_EQ(logic->pageAt(0)->chIdx, 0);

    // On to the end, then the next chapter.
    int presses = 0;
    const double last = html->property("contentHeight").toDouble() - height;
    while (logic->pageAt(0)->chIdx == 0 && presses++ < 40) {
        const double before = y();
        key(Qt::Key_Space);
        if (logic->pageAt(0)->chIdx == 0)
            EXPECT_GT(y(), before) << "press " << presses;
        else
            EXPECT_NEAR(before, last, ReaderScrollPosition::kEdge) << "left only from the end";
    }
    settleAt({ 1, 0 });
    auto *next = qobject_cast<QQuickItem *>(named(viewAt(0), "pageHtml"));
    ASSERT_TRUE(next);
    EXPECT_DOUBLE_EQ(next->property("contentY").toDouble(), 0) << "the next chapter starts at its top";

    // At the top, back goes to the previous chapter.
    key(Qt::Key_PageUp);
    settleAt({ 0, 0 });
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST_F(ReaderViewTest, KeysScrollAPicturePageAndMoveOnAtItsEnd)
{
    WarningCollector warnings;
    Book book = imageBook(3);
    show(book);
    auto *list = qobject_cast<QQuickItem *>(named(viewAt(0), "pageImages"));
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->isVisible());
    const auto y = [&] { return list->property("contentY").toDouble(); };
    const double height = list->height();
    // The pictures load (a tall picture fills more than the page's width-fitted height).
    ASSERT_TRUE(waitUntil([&] { return list->property("contentHeight").toDouble() > 2 * height; }));
    key(Qt::Key_PageDown);
    EXPECT_DOUBLE_EQ(y(), height);
    key(Qt::Key_PageUp);
    EXPECT_DOUBLE_EQ(y(), 0);

    int presses = 0;
    while (logic->pageAt(0)->chIdx == 0 && presses++ < 40) {
        const double before = y();
        key(Qt::Key_Right);
        testsupport::drainEvents(5);
        if (logic->pageAt(0)->chIdx == 0)
            EXPECT_GT(y(), before) << "press " << presses;
    }
    settleAt({ 1, 0 });
    EXPECT_GT(presses, 2) << "three tall pictures take several steps";
    EXPECT_TRUE(named(viewAt(0), "pageImages"));
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST_F(ReaderViewTest, GrabScrolledPages)
{
    const QString dir = qEnvironmentVariable("READER_GRAB_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "READER_GRAB_DIR not set";
    QDir().mkpath(dir);
    const Book html = htmlBook(2);
    const Book pictures = imageBook(2);
    struct Shot {
        const char *name;
        const Book &book;
        const char *view;
    };
    const Shot shots[] = {
        { "reader-html-scrolled", html, "pageHtml" },
        { "reader-images-scrolled", pictures, "pageImages" },
    };
    for (const Shot &shot : shots) {
        root.reset();
        logic.reset();
        testsupport::drainEvents();
        show(shot.book, QSize(1280, 800));
        auto *scroll = qobject_cast<QQuickItem *>(named(viewAt(0), shot.view));
        ASSERT_TRUE(scroll);
        ASSERT_TRUE(waitUntil([&] { return scroll->property("contentHeight").toDouble() > 2 * scroll->height(); }));
        key(Qt::Key_PageDown);
        // Half way through a movement: mid-scroll.
        QTest::keyClick(window, Qt::Key_PageDown);
        advance(60);
        for (int i = 0; i < 5; ++i) {
            window->grabWindow();
            testsupport::drainEvents(2);
        }
        EXPECT_TRUE(
            window->grabWindow().save(dir + QLatin1Char('/') + QLatin1String(shot.name) + QStringLiteral(".png")));
        advance(ReaderScrollAnimation::kMs);
    }
}
