/*
 * Loads small shared QML parts into real windows and checks what a user would see: sizes and
 * padding, colours, texts in several languages, where the focus ring goes and whether text stands
 * out from its background. Most tests create a window from inline QML, let pending events run so
 * that the layout settles, find items by objectName and read their properties. Most also collect
 * warnings from before the QML is loaded and require that there are none at the end.
 */
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsSystem.h"
#include "fs/FsEntities.h"
#include "tests/support/TestUtil.h"
#include "tests/ui/components-shared/QmlTestUtil.h"
#include "ui/components-shared/AppTheme.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/components-shared/FocusFrame.h"
#include "ui/components-shared/GridLayouts.h"

#include <QQuickWindow>
#include <QTest>

namespace {

// Installs texts and theme before the engine, since the QML parts read both as soon as they are
// created.
class ViewPartsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FsEntities::initDirsSync();
        AppTranslation::install();
        AppTheme::install();
        engine = makeEngine();
    }
    // The windows are locals of the test bodies, so they are destroyed before their engine.
    void TearDown() override { engine.reset(); }
    std::unique_ptr<QQmlEngine> engine;
};

} // namespace

TEST_F(ViewPartsTest, EachPartLoadsWithoutWarnings)
{
    WarningCollector warnings;
    // These parts are loaded one by one, without a parent or any property set, so each must cope
    // with its defaults.
    for (const char *file :
        { "SectionHeader", "EmptyLoadingIndicator", "Dot", "HelpDialog", "AdaptiveGrid", "DimLayer", "Scrim" }) {
        QQmlComponent component(
            engine.get(), QUrl(QStringLiteral("qrc:/qt/qml/Reader/Shared/%1.qml").arg(QLatin1String(file))));
        // On failure create() returns null, and the component's error text then says why. The
        // object is deleted at the end of each round, so warnings from its destruction count too.
        std::unique_ptr<QObject> object(component.create());
        EXPECT_TRUE(object) << file << ": " << component.errorString().toStdString();
    }
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join('\n').toStdString();
}

// Compares a header that has only a title with one that uses each optional part.
TEST_F(ViewPartsTest, SectionHeaderLayout)
{
    WarningCollector warnings;
    auto window = createFromText(*engine, R"(
        import QtQuick
        import QtQuick.Controls
        import Reader.Shared
        Window {
            width: 360; height: 400; visible: true
            Column {
                width: parent.width
                SectionHeader { objectName: "plain"; width: parent.width; title: "Reading" }
                SectionHeader {
                    objectName: "full"; width: parent.width
                    title: "Reading"; note: "needs a restart"; description: "More about it"
                    ToolButton { objectName: "action"; text: "+" }
                }
            }
        }
    )");
    ASSERT_TRUE(window);
    testsupport::drainEvents();
    auto *plain = findNamed<QQuickItem>(window.get(), "plain");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->property("leftPadding").toReal(), 16);
    EXPECT_EQ(plain->property("topPadding").toReal(), 12);
    EXPECT_EQ(plain->property("rightPadding").toReal(), 16);
    EXPECT_EQ(plain->property("bottomPadding").toReal(), 4);
    // Parts without text are hidden rather than left empty.
    EXPECT_FALSE(findNamed<QQuickItem>(plain, "sectionGap")->isVisible());
    EXPECT_FALSE(findNamed<QQuickItem>(plain, "sectionNote")->isVisible());
    EXPECT_FALSE(findNamed<QQuickItem>(plain, "sectionDescription")->isVisible());
    auto *title = findNamed<QQuickItem>(plain, "sectionTitle");
    EXPECT_EQ(title->property("color").value<QColor>(), AppTheme::instance()->secondary());
    // The title starts exactly at the left and top padding, 16 and 12, so nothing hidden may take
    // up room before it.
    EXPECT_EQ(title->mapToItem(plain, QPointF(0, 0)), QPointF(16, 12));

    auto *full = findNamed<QQuickItem>(window.get(), "full");
    EXPECT_TRUE(findNamed<QQuickItem>(full, "sectionGap")->isVisible());
    auto *note = findNamed<QQuickItem>(full, "sectionNote");
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->property("color").value<QColor>(), QColor(0xE5, 0x73, 0x73));
    EXPECT_TRUE(findNamed<QQuickItem>(full, "sectionDescription")->isVisible());
    // The action sits at the end of the row.
    auto *action = findNamed<QQuickItem>(full, "action");
    ASSERT_TRUE(action);
    // The button's right edge, mapped into the header, must be at 360 - 16 = 344, inside the right
    // padding. Half a pixel is allowed for rounding.
    EXPECT_NEAR(action->mapToItem(full, QPointF(action->width(), 0)).x(), 360 - 16, 0.5);
    EXPECT_GT(full->height(), plain->height());
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join('\n').toStdString();
}

TEST_F(ViewPartsTest, LoadingIndicatorDotAndGrid)
{
    WarningCollector warnings;
    auto window = createFromText(*engine, R"(
        import QtQuick
        import Reader.Shared
        Window {
            width: 400; height: 800; visible: true
            Column {
                width: parent.width
                EmptyLoadingIndicator { objectName: "loading" }
                Dot { objectName: "dot" }
            }
            AdaptiveGrid {
                objectName: "grid"; width: 400; height: 300; count: 3
                model: 12
                delegate: Rectangle { width: 10; height: 10 }
            }
        }
    )");
    ASSERT_TRUE(window);
    testsupport::drainEvents();
    auto *loading = findNamed<QQuickItem>(window.get(), "loading");
    // No width is given in the QML; the indicator takes the window's 400.
    EXPECT_EQ(loading->width(), 400);
    EXPECT_EQ(loading->height(), 480);
    EXPECT_TRUE(findNamed<QQuickItem>(loading, "loadingIndicator")->property("running").toBool());
    auto *dot = findNamed<QQuickItem>(window.get(), "dot");
    EXPECT_EQ(dot->width(), 7);
    auto *grid = findNamed<QQuickItem>(window.get(), "grid");
    EXPECT_EQ(grid->property("spec").toMap().value("columns").toInt(), 3);
    // 400 / 3 is 133.33, cut to a whole number. Three cells then take 399 pixels; with 134 they
    // would need 402 and the third would not fit.
    EXPECT_EQ(grid->property("cellWidth").toInt(), 133);
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join('\n').toStdString();
}

TEST_F(ViewPartsTest, HelpDialogSpeaksTheLocaleAndCloses)
{
    WarningCollector warnings;
    auto window = createFromText(*engine, R"(
        import QtQuick
        import Reader.Shared
        Window {
            width: 400; height: 600; visible: true
            HelpDialog { objectName: "help"; message: "Long press a book to move it." }
        }
    )");
    ASSERT_TRUE(window);
    // A dialog is a popup and not a QQuickItem, so it is looked up as a plain object.
    auto *dialog = findNamed(window.get(), "help");
    ASSERT_TRUE(dialog);
    struct Row {
        LocaleId locale;
        QString title, button;
    };
    // The language changes while the dialog already exists and is still closed, so its texts must
    // follow without it being created again. Hong Kong gets the same texts as mainland China here.
    for (const Row &r : std::vector<Row> { { { "zh", "CN" }, "提示", "我知道了" },
             { { "en", "US" }, "Attention", "I see" }, { { "zh", "HK" }, "提示", "我知道了" } }) {
        PrefsSystem::locale(r.locale);
        EXPECT_EQ(dialog->property("title").toString(), r.title);
        auto *button = findNamed(dialog, "helpConfirm");
        ASSERT_TRUE(button);
        EXPECT_EQ(button->property("text").toString(), r.button);
    }
    QMetaObject::invokeMethod(dialog, "open");
    // An opening dialog may run a transition first, so the test waits for "opened". Closing is
    // waited for in the same way.
    ASSERT_TRUE(testsupport::waitUntil([&] { return dialog->property("opened").toBool(); }));
    EXPECT_EQ(
        findNamed(dialog, "helpMessage")->property("text").toString(), QStringLiteral("Long press a book to move it."));
    QMetaObject::invokeMethod(findNamed(dialog, "helpConfirm"), "clicked");
    ASSERT_TRUE(testsupport::waitUntil([&] { return !dialog->property("visible").toBool(); }));
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join('\n').toStdString();
}

TEST_F(ViewPartsTest, RectOfAnItemInScreenCoordinates)
{
    auto window = createFromText(*engine, R"(
        import QtQuick
        Window {
            width: 300; height: 300; visible: true
            Rectangle { objectName: "box"; x: 20; y: 30; width: 50; height: 40 }
        }
    )");
    auto *box = findNamed<QQuickItem>(window.get(), "box");
    GridLayouts layouts;
    const QRectF r = layouts.rectOfWidgetKey(box).toRectF();
    // The window system decides where the window stands, so the expected rectangle is its origin
    // plus the box's own 20 and 30.
    const QPoint origin = qobject_cast<QWindow *>(window.get())->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(r, QRectF(origin.x() + 20, origin.y() + 30, 50, 40));
    // A hidden item has no place on the screen, and the answer is an invalid value rather than an
    // empty rectangle.
    box->setVisible(false);
    EXPECT_FALSE(layouts.rectOfWidgetKey(box).isValid());
}

// The ring follows the focus the keyboard moves: it frames each button Tab reaches, leaves a list
// (which marks its current row) and a text field (its caret) alone, and goes with a mouse press.
TEST_F(ViewPartsTest, FocusRingFramesWhatTabReaches)
{
    WarningCollector warnings;
    auto object = createFromText(*engine, R"(
        import QtQuick
        import QtQuick.Controls
        import Reader.Shared
        ApplicationWindow {
            width: 600; height: 400; visible: true
            Column {
                x: 20; y: 30; spacing: 10
                Button { objectName: "first"; text: "First"; focus: true }
                Button { objectName: "second"; text: "Second" }
                TextField { objectName: "field"; width: 200 }
                ListView {
                    objectName: "list"; width: 200; height: 100; activeFocusOnTab: true
                    model: 3; delegate: Text { required property int index; text: index }
                }
            }
            FocusRing { objectName: "ring" }
        }
    )");
    auto *window = qobject_cast<QQuickWindow *>(object.get());
    ASSERT_TRUE(window);
    // Only an active window gives its items active focus, and without that the Tab keys would
    // reach nothing.
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    auto *ring = findNamed<FocusFrame>(object.get(), "ring");
    ASSERT_TRUE(ring);
    // The frame is compared in the ring's own coordinates, so the item's rectangle is mapped into
    // them.
    const auto rectOf = [&](const char *name) {
        auto *item = findNamed<QQuickItem>(object.get(), name);
        return item->mapRectToItem(ring, item->boundingRect());
    };
    ASSERT_TRUE(testsupport::waitUntil([&] { return findNamed<QQuickItem>(object.get(), "first")->hasActiveFocus(); }));
    // "first" already has the focus, but no key moved it there.
    EXPECT_FALSE(ring->shown()) << "shown before any key";

    // The order is the tab order starting after "first", and the last step wraps round to it. The
    // ring thus has to disappear at the field, stay away at the list and come back.
    const struct {
        const char *focus;
        bool shown;
    } steps[] = { { "second", true }, { "field", false }, { "list", false }, { "first", true } };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.focus);
        QTest::keyClick(window, Qt::Key_Tab);
        ASSERT_TRUE(findNamed<QQuickItem>(object.get(), step.focus)->hasActiveFocus());
        EXPECT_EQ(ring->shown(), step.shown);
        if (step.shown)
            EXPECT_EQ(ring->frame(), rectOf(step.focus));
    }
    // Going backwards from "first" wraps to the list, so the ring must vanish in this direction
    // too.
    QTest::keyClick(window, Qt::Key_Backtab);
    EXPECT_TRUE(findNamed<QQuickItem>(object.get(), "list")->hasActiveFocus());
    EXPECT_FALSE(ring->shown());
    // Brings the ring back, so that the click below has one to remove.
    QTest::keyClick(window, Qt::Key_Tab);
    EXPECT_TRUE(ring->shown());

    // A click on a button moves the focus without a ring.
    QTest::mouseClick(window, Qt::LeftButton, {}, rectOf("second").center().toPoint());
    EXPECT_TRUE(findNamed<QQuickItem>(object.get(), "second")->hasActiveFocus());
    EXPECT_FALSE(ring->shown());
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join('\n').toStdString();
}

// Regression: the default cover's title and the letter avatars were white on any colour, which
// the dark theme's light grey cover and bright avatars made unreadable.
TEST_F(ViewPartsTest, CoverAndAvatarTextReadsInBothThemes)
{
    WarningCollector warnings;
    // The letter is a QML escape: in a raw string C++ leaves it as it is, and the QML engine
    // decodes it.
    auto window = createFromText(*engine, R"(
        import QtQuick
        import Reader.Shared
        Window {
            width: 300; height: 200; visible: true
            CoverPlaceholder { objectName: "cover"; width: 60; height: 90; text: "Book" }
            TextIcon { objectName: "green"; x: 100; text: "\u00e0" }
            TextIcon { objectName: "named"; x: 150; text: "Source 1" }
            TagWidget { objectName: "tag"; x: 200; text: "TXT" }
        }
    )");
    ASSERT_TRUE(window);
    // Pairs each part with the objectName of the text inside it.
    const struct {
        const char *item, *text;
    } rows[] = { { "cover", "placeholderText" }, { "green", "letter" }, { "named", "letter" }, { "tag", "tagText" } };
    for (ThemeMode mode : { ThemeMode::light, ThemeMode::dark }) {
        // The theme changes under the existing items, so their colours have to follow without a
        // reload.
        PrefsSystem::themeMode(mode);
        for (const auto &r : rows) {
            SCOPED_TRACE(std::string(r.item) + (mode == ThemeMode::dark ? " dark" : " light"));
            auto *item = findNamed(window.get(), r.item);
            auto *text = findNamed(item, r.text);
            ASSERT_TRUE(item && text);
            const QColor background = item->property("color").value<QColor>();
            // Text and background are both read from the live items, so changing either colour in
            // a theme is enough to fail this check. The message names the background that failed.
            EXPECT_GE(AppTheme::contrastRatio(text->property("color").value<QColor>(), background), 4.5)
                << background.name().toStdString();
        }
    }
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join('\n').toStdString();
}
