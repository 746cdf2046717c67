/*
 * Runs the reader end to end inside the root QML window, with input sent as window events rather
 * than calls to the controller. The fixture builds engine and window, the book helpers write a
 * file and store its row, and openReader pushes the route and hands back the controller found in
 * the registry. After an input, settleTurn must run before the page is read, because a turn
 * involves both animation and layout. The test walks a text book and an EPUB through the flip
 * modes, then leaves and reopens from the stored row, so the database carries the reading position
 * between the two visits.
 */
#include "business/dbm/BookDbm.h"
#include "tests/business/localbook/LocalBookTestUtil.h"
#include "tests/ui/components-shared/QmlTestUtil.h"
#include "tests/ui/read3rd/ReaderTestSupport.h"
#include "tests/ui/read3rd/view/JourneyBooks.h"

#include "ui/read3rd/view/ReaderScreen.h"

#include "business/localbook/BookOnTxt.h"
#include "business/prefs/PrefsRead.h"
#include "router/ControllerRegistry.h"
#include "router/Router.h"
#include "ui/components-shared/AppTheme.h"
#include "ui/components-shared/AppTranslation.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace readertest;

namespace {

// The reader reached through its route in the app's real root view: open a book, turn pages in
// every mode by key, wheel and drag, leave and come back to the same page.
class ReaderJourneyTest : public ReaderFixture
{
protected:
    // The route is registered before the root view exists, so a later push can resolve it. A QML
    // load error makes create() return null, and the assertion then prints the component's error
    // text.
    void SetUp() override
    {
        ReaderFixture::SetUp();
        AppTranslation::install();
        AppTheme::install();
        ReaderScreen::registerRoute();
        engine = makeEngine();
        QQmlComponent component(engine.get(), QUrl(QStringLiteral("qrc:/qt/qml/Reader/Global/ReaderApp.qml")));
        root.reset(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window = qobject_cast<QQuickWindow *>(root.get());
        ASSERT_TRUE(window);
        window->resize(1280, 800);
        window->show();
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    // The root object goes before the engine that its QML runs in, and both go before the base
    // fixture is torn down.
    void TearDown() override
    {
        root.reset();
        engine.reset();
        ReaderFixture::TearDown();
    }

    // Three chapters of 200 paragraphs each. The file has to be written before bookFromTxt reads
    // it by name, and the row is added so that the saved position can be read back through
    // storedBook.
    Book txtBook()
    {
        QString text;
        for (int c = 1; c <= 3; ++c) {
            text += QStringLiteral("第%1章 山路\n").arg(c);
            for (int p = 1; p <= 200; ++p)
                text += QStringLiteral("（%1.%2）山路弯弯，溪水长流，行人说起故乡的事，天色慢慢暗了下来。\n")
                            .arg(c)
                            .arg(p);
        }
        localbooktest::writeBookFile(QStringLiteral("j.txt"), text.toUtf8());
        Book book = bookFromTxt(QStringLiteral("j.txt"));
        await(Dbm::book()->add(book));
        return book;
    }

    Book epubBook()
    {
        const auto chapter = [](const QString &line) {
            QString body;
            // Enough pages for three turns in each of the seven modes.
            for (int p = 0; p < 600; ++p)
                body += QStringLiteral("<p>%1 (%2)</p>").arg(line).arg(p);
            return body;
        };
        Book book = writeEpubBook(QStringLiteral("j.epub"),
            { chapter(QStringLiteral("Spring sleep knows no dawn.")),
                chapter(QStringLiteral("Birds sing everywhere.")) });
        await(Dbm::book()->add(book));
        return book;
    }

    // Opens the book through the reader's route; the page shown and its controller.
    Reader3rdLogic *openReader(const Book &book)
    {
        const QVariant argument = BookExtra::routeArgument(book);
        auto pushed = launch(Router::instance().push(QStringLiteral("/read3rd"), argument));
        Q_UNUSED(pushed);
        Reader3rdLogic *reader = nullptr;
        // Each poll looks the controller up again and stores it in reader. A timeout only records
        // a failure and may return null, which is why callers assert on the result.
        EXPECT_TRUE(waitUntil([&] {
            reader = ControllerRegistry::instance().find<Reader3rdLogic>();
            return reader && reader->started() && reader->pageAt(0)
                && reader->pageAt(0)->state == ReaderPageState::normal && !reader->layoutsRunning();
        })) << "the reader did not open";
        // The stack takes no input while the page slides in.
        QObject *stack = root->findChild<QObject *>(QStringLiteral("rootStack"));
        EXPECT_TRUE(stack && waitUntil([&] { return !stack->property("busy").toBool(); }));
        testsupport::drainEvents();
        return reader;
    }

    // Advances in 20 ms steps until nothing scrolls, turns or animates, giving up after 3000 ms
    // (150 steps), then waits for the page and its layouts. Any state but loading ends that wait.
    void settleTurn(Reader3rdLogic *reader)
    {
        for (int t = 0; t < 3000
             && (reader->flip().scrolling() || reader->flip().turning()
                 || reader->flip().pageController().isAnimating());
             t += 20)
            advance(20);
        advance(40);
        EXPECT_TRUE(waitUntil([&] {
            const auto p = reader->pageAt(0);
            return p && p->state != ReaderPageState::loading && !reader->layoutsRunning();
        }));
        testsupport::drainEvents();
    }

    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QObject> root;
    // Borrowed from root, which owns the window; not valid once root is reset.
    QQuickWindow *window = nullptr;
};

TEST_F(ReaderJourneyTest, BooksOpenTurnInEveryModeAndReopenWhereLeft)
{
    WarningCollector warnings;
    for (const Book &book : { txtBook(), epubBook() }) {
        SCOPED_TRACE(book.originName.toStdString());
        Reader3rdLogic *reader = openReader(book);
        ASSERT_TRUE(reader);
        ASSERT_TRUE(findDeep(window, QStringLiteral("reader3rdPage")));
        // Orders pages across chapters in one number: chapter 0 page 37 gives 37, chapter 1 page 4
        // gives 1004. This holds while a chapter has fewer than 1000 pages.
        const auto position = [&] {
            const ReaderPageData p = *reader->pageAt(0);
            return p.chIdx * 1000 + p.pageIdx;
        };
        for (FlipMode mode : kFlipModes) {
            SCOPED_TRACE(flipModeName(mode).toStdString());
            PrefsReadLayout::flip(mode);
            advance(200);
            settleTurn(reader);
            const bool scroll = mode == FlipMode::scroll;
            // Taken before all three inputs, so in scroll mode the check after the drag covers
            // key, wheel and drag together. The paging modes are checked after each input instead.
            const double pixels = reader->flip().pageController().pixels();
            int before = position();

            QTest::keyClick(window, Qt::Key_PageDown);
            settleTurn(reader);
            if (!scroll) {
                EXPECT_GT(position(), before) << "page down";
            }
            before = position();

            const QPointF at(640, 400);
            // An angle delta of -120 is one wheel notch downwards.
            QWheelEvent wheel(at, window->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                Qt::NoScrollPhase, false);
            QGuiApplication::sendEvent(window, &wheel);
            settleTurn(reader);
            if (!scroll) {
                EXPECT_GT(position(), before) << "wheel";
            }
            before = position();

            // A quick drag toward the start of the turn axis goes forward.
            const bool vertical = reader->flip().scrollDirection() == Qt::Vertical;
            const QPoint from = vertical ? QPoint(640, 600) : QPoint(1000, 400);
            const QPoint to = vertical ? QPoint(640, 200) : QPoint(300, 400);
            QTest::mousePress(window, Qt::LeftButton, {}, from);
            // Six moves 10 ms apart, the last landing on the release point. Horizontally x goes
            // from 1000 to 883 on the first step and reaches 300 on the sixth.
            for (int step = 1; step <= 6; ++step) {
                advance(10, 10);
                QTest::mouseMove(window, from + (to - from) * step / 6);
            }
            QTest::mouseRelease(window, Qt::LeftButton, {}, to);
            settleTurn(reader);
            if (scroll) {
                EXPECT_GT(reader->flip().pageController().pixels(), pixels) << "scrolled on";
            } else {
                EXPECT_GT(position(), before) << "drag";
            }
        }

        // Back to a paging mode; leave the reader and come back to the same page.
        PrefsReadLayout::flip(FlipMode::cover);
        advance(200);
        settleTurn(reader);
        QTest::keyClick(window, Qt::Key_Right);
        settleTurn(reader);
        // A copy, since the controller and its pages are gone by the time it is compared.
        const ReaderPageData left = *reader->pageAt(0);
        // The position must have reached the database before leaving, as reopening starts from
        // that row.
        ASSERT_TRUE(waitUntil([&] {
            const auto row = storedBook(book.bookUrl);
            return row && row->durChapterIndex == left.chIdx && row->durChapterPos == left.pageIdx;
        }));
        Router::instance().pop();
        // Until the old controller is unregistered, openReader could find it and take it for the
        // new one.
        ASSERT_TRUE(waitUntil([&] { return !ControllerRegistry::instance().isRegistered<Reader3rdLogic>(); }));
        testsupport::drainEvents();

        // Read afresh: book still holds the position from before the reader was opened.
        const auto row = storedBook(book.bookUrl);
        ASSERT_TRUE(row);
        reader = openReader(*row);
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->pageAt(0)->chIdx, left.chIdx);
        EXPECT_EQ(reader->pageAt(0)->pageIdx, left.pageIdx);
        Router::instance().pop();
        ASSERT_TRUE(waitUntil([&] { return !ControllerRegistry::instance().isRegistered<Reader3rdLogic>(); }));
        testsupport::drainEvents();
    }
    // Only warnings that name a .qml file fail the test; other collected messages are ignored.
    QStringList qml;
    for (const QString &line : warnings.warnings())
        if (line.contains(QLatin1String(".qml")))
            qml << line;
    EXPECT_TRUE(qml.isEmpty()) << qml.join(QLatin1Char('\n')).toStdString();
}

} // namespace
