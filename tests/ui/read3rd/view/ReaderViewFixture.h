/*
 * Puts the reader page into a real window and drives it for the view tests. A test prepares a book
 * and calls show(), which builds the controller, hands it to a small QML window and comes back
 * once the reader has started and settled. From then on the tests send input to the window and
 * read results from the controller or from items found by object name. The helpers that turn pages
 * let the turn's time pass and then settle, so a check after them sees the page arrived at and not
 * one on its way.
 */
#pragma once

#include "business/dbm/BookDbm.h"
#include "tests/business/localbook/LocalBookTestUtil.h"
#include "tests/ui/components-shared/QmlTestUtil.h"
#include "tests/ui/read3rd/ReaderTestSupport.h"
#include "tests/ui/read3rd/view/JourneyBooks.h"

#include "ui/read3rd/engine/ReaderPainter.h"
#include "ui/read3rd/view/ReaderScreen.h"
#include "ui/read3rd/view/ReaderSelectionArea.h"

#include "Flipper.h"
#include "business/localbook/BookOnTxt.h"
#include "business/prefs/PrefsRead.h"
#include "business/prefs/PrefsSystem.h"
#include "ui/components-shared/AppTheme.h"
#include "ui/components-shared/AppTranslation.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QQmlProperty>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace readertest {

// The reading view in a window over a real controller, a real TXT book and real layout.
class ReaderViewTest : public ReaderFixture
{
protected:
    void SetUp() override
    {
        ReaderFixture::SetUp();
        AppTranslation::install();
        AppTheme::install();
        engine = makeEngine();
    }
    void TearDown() override
    {
        // The window goes before the engine that created it, and both go before the base class
        // tears down its own part.
        root.reset();
        engine.reset();
        ReaderFixture::TearDown();
    }

    // Shows the reader page for the book in a window of the given size; the page starts the controller.
    void show(const Book &book, QSize size = QSize(900, 700))
    {
        // The controller is replaced at once, so a test that shows a second time must reset root
        // first; the old window would otherwise stay bound to a destroyed controller.
        logic = std::make_unique<Reader3rdLogic>(BookExtra::routeArgument(book), QVariantMap {});
        QQmlComponent component(engine.get());
        component.setData("import QtQuick\nimport Reader.Read3rdView\nWindow { id: w; visible: true; width: "
                + QByteArray::number(size.width()) + "; height: " + QByteArray::number(size.height())
                + "\nproperty Reader3rdLogic logic\nproperty alias page: p\n"
                  "Reader3rdPage { id: p; anchors.fill: parent; controller: w.logic } }",
            QUrl(QStringLiteral("qrc:/test/ReaderWindow.qml")));
        // The ASSERT macros return from the function they stand in, which is why show() has to be
        // void.
        ASSERT_FALSE(component.isError()) << component.errorString().toStdString();
        // Given as an initial property, the controller is there when the binding "controller:
        // w.logic" is first evaluated.
        root.reset(component.createWithInitialProperties(
            { { QStringLiteral("logic"), QVariant::fromValue(static_cast<QObject *>(logic.get())) } }));
        ASSERT_TRUE(root);
        window = qobject_cast<QQuickWindow *>(root.get());
        page = root->property("page").value<QQuickItem *>();
        screen = page->property("screen").value<ReaderScreen *>();
        ASSERT_TRUE(screen);
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        ASSERT_TRUE(waitUntil([&] { return logic->started(); }));
        settle();
    }

    // The items of a type under an item, by visual parent (repeated items have no object parent).
    template <typename T> static QList<T *> itemsOf(QQuickItem *item)
    {
        // Depth first in childItems() order, and the search goes on beneath a match. The tests
        // take the first column found as the left one.
        QList<T *> found;
        for (QQuickItem *child : item->childItems()) {
            if (auto *t = qobject_cast<T *>(child))
                found << t;
            found += itemsOf<T>(child);
        }
        return found;
    }
    // The view in a slot and the tile it holds.
    QQuickItem *viewAt(int slot) const { return qobject_cast<QQuickItem *>(logic->flip().tileAt(slot)); }
    QObject *named(QObject *in, const char *name) const { return findDeep(in, QString::fromLatin1(name)); }
    QString textOf(QObject *in, const char *slot) const
    {
        QObject *bar = named(in, slot);
        QObject *text = bar ? named(bar, "statusText") : nullptr;
        return text ? text->property("text").toString() : QStringLiteral("<none>");
    }

    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(window, Qt::Key(k), modifiers);
        advance(FlipController::kTurnMs + 40);
        settle();
    }
    // One notch is an angle delta of 120, negated here: wheel(1) sends -120 and goes to the next
    // page, wheel(-1) sends 120 and goes back. The wait is capped at 3000 / 20 = 150 rounds, so a
    // scroll that never ends fails the caller's check instead of hanging.
    void wheel(int notches)
    {
        const QPointF at(window->width() / 2.0, window->height() / 2.0);
        QWheelEvent event(at, window->mapToGlobal(at), QPoint(), QPoint(0, -120 * notches), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QGuiApplication::sendEvent(window, &event);
        // The wheel's half turn, then the settle onto the page.
        for (int t = 0; t < 3000 && (logic->flip().scrolling() || logic->flip().pageController().isAnimating());
             t += 20)
            advance(20);
        advance(40);
        settle();
    }

    // An English EPUB on the shelf: chapters of plain paragraphs long enough to wrap.
    Book englishEpub(int chapters = 3)
    {
        QStringList bodies;
        // The label at the end of a paragraph names its chapter and number, so (2.7) is the
        // seventh of chapter two.
        for (int c = 1; c <= chapters; ++c) {
            QString body = QStringLiteral("<h1>Chapter %1</h1>").arg(c);
            for (int p = 1; p <= 30; ++p)
                body += QStringLiteral("<p>The road went on past the river and the old mill, and the travellers "
                                       "spoke of home while the light fell slowly over the fields (%1.%2).</p>")
                            .arg(c)
                            .arg(p);
            bodies.append(body);
        }
        Book book = writeEpubBook(QStringLiteral("road.epub"), bodies);
        await(Dbm::book()->add(book));
        return book;
    }

    // The theme "t" with automatic columns: a wide window shows two.
    static void writeAutoColumnTheme()
    {
        // Only the id, the name and two global attributes differ from the normal theme. Tests call
        // this before show(), so the file is there for the first layout.
        ReaderTheme theme = ReaderThemeExt::normal();
        auto &doc = theme.doc();
        doc["id"] = "t";
        doc["name"] = "t";
        doc["global"]["attributes"]["fontFamily"] = "hei";
        doc["global"]["attributes"]["autoColumn"] = true;
        QFile f(Folder::theme().filePath(QStringLiteral("t.json")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray::fromStdString(doc.dump()));
    }

    // Declared before root so that, with members destroyed in reverse order, the engine outlives
    // the window even without TearDown().
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QObject> root;
    // These three point into the tree that root owns: null until show(), and dangling once root is
    // reset.
    QQuickWindow *window = nullptr;
    QQuickItem *page = nullptr;
    ReaderScreen *screen = nullptr;
};

} // namespace readertest
