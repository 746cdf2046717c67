/*
 * Loads the shared QML widgets into real windows, drives them with simulated clicks and keys, and
 * reads the result back from items found by object name, from the logic objects and from stored
 * preferences. The fixture gives each test a new QML engine, and its window helper wraps a QML
 * body in a Window with the id w. Animations, popups and network answers take time, so tests wait
 * for a condition before they go on. Notices and images are fetched from a local loopback server,
 * and the later dialog tests use the logic object without a window. Where a warning collector is
 * present, it is created before the window and checked last, so a QML warning fails the test.
 */
#include "business/network/DioCacheManager.h"
#include "business/network/DioHttpFileService.h"
#include "business/network/NM.h"
#include "business/prefs/PrefsRead.h"
#include "fs/Folder.h"
#include "fs/FsEntities.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestUtil.h"
#include "tests/ui/components-shared/QmlTestUtil.h"
#include "ui/components-shared/AppDialogLogic.h"
#include "ui/components-shared/AppTheme.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/components-shared/FilterModel.h"
#include "ui/components-shared/FormLogic.h"
#include "ui/components-shared/HotKeyRecorder.h"
#include "ui/components-shared/StepperLogic.h"
#include "ui/images/NetImageProvider.h"

#include <QFont>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using testsupport::HttpResponse;
using testsupport::LoopbackHttpServer;

namespace {

// Gives the expected text in the language in use. The unnamed namespace keeps this helper local,
// so another test source can define its own of the same name.
QString t(const char *key)
{
    return AppTranslation::text(QLatin1String(key));
}

// Owns the engine and offers the steps the tests share: build a window, find an item in it, click
// its centre.
class WidgetViewsTest : public ::testing::Test
{
protected:
    // Translations and theme are installed before the engine is made, so QML loaded by a test
    // finds them ready.
    void SetUp() override
    {
        FsEntities::initDirsSync();
        AppTranslation::install();
        AppTheme::install();
        // Replaces the network log output with a function that does nothing, which keeps requests
        // out of the test output.
        NM::printer = [](const QString &) {};
        engine = makeEngine();
        // The engine takes ownership of the provider, so the plain new needs no matching delete.
        engine->addImageProvider(NetImageProvider::kId, new NetImageProvider);
    }
    // Windows are local variables of the test bodies. They are destroyed when the body ends,
    // before the engine they were built with is released here.
    void TearDown() override { engine.reset(); }

    // A window of the given QML body; fails the test when it does not build.
    std::unique_ptr<QObject> window(
        const QByteArray &body, const QVariantMap &properties = {}, int w = 480, int h = 800)
    {
        QQmlComponent component(engine.get());
        // The body is inserted as text inside the Window, so it can declare properties on the
        // window, reach them as w.name, and hold required properties that are filled from the map.
        // The width and height become part of the source.
        component.setData("import QtQuick\nimport QtQuick.Controls\nimport Reader.Shared\nWindow { id: w; width: "
                + QByteArray::number(w) + "; height: " + QByteArray::number(h) + "; visible: true\n" + body + "\n}",
            QUrl(QStringLiteral("qrc:/test/View.qml")));
        // Qt 6.4 crashes creating a component with errors when given initial properties.
        if (component.isError()) {
            ADD_FAILURE() << component.errorString().toStdString();
            return nullptr;
        }
        // Required properties have to be given at creation; setting them afterwards would be too
        // late and the creation would fail.
        std::unique_ptr<QObject> object(component.createWithInitialProperties(properties));
        EXPECT_TRUE(object) << component.errorString().toStdString();
        if (auto *win = qobject_cast<QQuickWindow *>(object.get())) {
            // Simulated input needs a window that is on screen, so a test gets the window only
            // after the wait for its exposure.
            EXPECT_TRUE(QTest::qWaitForWindowExposed(win));
        }
        return object;
    }
    static QQuickWindow *win(const std::unique_ptr<QObject> &o) { return qobject_cast<QQuickWindow *>(o.get()); }
    // Returns null when nothing has this name and also when the object is not a visual item.
    // Dialogs and popups are not items, so the tests look those up with findDeep directly.
    static QQuickItem *item(const std::unique_ptr<QObject> &o, const char *name)
    {
        return qobject_cast<QQuickItem *>(findDeep(o.get(), QString::fromLatin1(name)));
    }
    // Maps the target's centre to window coordinates, so the item must already have its size and
    // place. The assertion for a missing target leaves only this helper: the test is marked as
    // failed but goes on with its next line.
    static void click(const std::unique_ptr<QObject> &o, QQuickItem *target, Qt::MouseButton b = Qt::LeftButton)
    {
        ASSERT_TRUE(target);
        QTest::mouseClick(win(o), b, Qt::NoModifier,
            target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }

    // Must outlive the windows created with it.
    std::unique_ptr<QQmlEngine> engine;
};

} // namespace

TEST_F(WidgetViewsTest, EveryWidgetLoadsWithoutWarnings)
{
    // Created before the window so that warnings raised while the QML loads are caught too.
    WarningCollector warnings;
    auto groups = std::make_shared<QList<FilterGroup>>(QList<FilterGroup> { { "common_reset", "", { { "a", "1" } } } });
    FilterModel filters(groups);
    SiteFormLogic site(std::make_shared<Site>());
    InterceptorFormLogic interceptor(std::make_shared<Interceptor>());
    SingleUrlLogic url;
    // These objects live on the stack. Without this the QML engine could treat them as its own and
    // delete them.
    for (QObject *o : std::initializer_list<QObject *> { &filters, &site, &interceptor, &url })
        QQmlEngine::setObjectOwnership(o, QQmlEngine::CppOwnership);
    // The required properties are declared on the window and the widgets read them through w, so
    // the real models and forms are in place from the first binding.
    auto w = window(R"(
        required property FilterModel filters
        required property SiteFormLogic site
        required property InterceptorFormLogic interceptor
        required property SingleUrlLogic url
        Flow {
            anchors.fill: parent
            RTextField { width: 200; showDefaultPrefix: true }
            TextIcon { text: "Site" }
            TagWidget { text: "tag" }
            NetImage { width: 60; height: 80; placeholderText: "Book" }
            LocalImageTile { name: "none.jpg" }
            KeepAliveWrapper { width: 20; height: 20; content: Rectangle {} }
            NumberStepper { value: 5 }
            SlideStepper { width: 300; title: "Size"; value: 3 }
            HighlightText { width: 200; source: "find me"; words: ["me"] }
            RadioTextButton { text: "Grid"; value: 1; groupValue: 1 }
            FilterPanel { width: 300; model: w.filters }
            SiteEditForm { width: 300; height: 300; form: w.site; showPin: true }
            InterceptorEditForm { width: 300; height: 200; form: w.interceptor }
            SingleUrlForm { width: 300; height: 200; form: w.url; tips: "From a link" }
            HotKeyPicker {}
            ColorPicker { width: 320; height: 420 }
        }
        SlidePanel { content: Rectangle { implicitHeight: 100 } }
        TapAreaWidget { anchors.fill: parent; visible: false }
        ColorDialog {}
        AppDialogHost {}
    )",
        { { "filters", QVariant::fromValue(&filters) }, { "site", QVariant::fromValue(&site) },
            { "interceptor", QVariant::fromValue(&interceptor) }, { "url", QVariant::fromValue(&url) } });
    ASSERT_TRUE(w);
    // Lets queued work run before the check, so a warning raised only after creation still counts.
    testsupport::drainEvents();
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join('\n').toStdString();
}

TEST_F(WidgetViewsTest, TextFieldIconClearButtonAndHint)
{
    WarningCollector warnings;
    auto w = window(R"(
        property int cleared: 0
        property int edits: 0
        Column {
            RTextField { objectName: "field"; width: 300; showDefaultPrefix: true
                onCleared: w.cleared++; onEdited: w.edits++ }
            RTextField { objectName: "readOnly"; width: 300; readOnly: true; text: "fixed" }
            RTextField { objectName: "noHint"; width: 300; hint: "" }
        }
    )");
    auto *field = item(w, "field");
    auto *input = item(w, "field")->findChild<QQuickItem *>("input");
    auto *clear = qobject_cast<QQuickItem *>(findDeep(field, "clearButton"));
    // The icon shape for an empty field is kept and compared again below, after the text has
    // changed twice.
    const QString target = findDeep(field, "defaultPrefix")->property("shape").toString();
    EXPECT_EQ(target, "search");
    EXPECT_EQ(input->property("placeholderText").toString(), t("common_keywordHint"));
    // An explicitly empty hint stays empty. It is not replaced by the default hint that the first
    // field shows.
    EXPECT_EQ(findDeep(w.get(), "noHint")->findChild<QQuickItem *>("input")->property("placeholderText").toString(),
        QString());
    EXPECT_FALSE(clear->isVisible());
    input->forceActiveFocus();
    // The capitals are deliberate: the icon has to change for the address scheme in any case, as
    // the check further down shows.
    typeText(win(w), "HTTPS://a.example.com");
    EXPECT_TRUE(clear->isVisible());
    // The loaded button takes the field's icon size, and follows it.
    auto *button = clear->property("item").value<QObject *>();
    ASSERT_TRUE(button);
    EXPECT_EQ(button->property("font").value<QFont>().pixelSize(), 22);
    field->setProperty("iconSize", 30);
    EXPECT_EQ(button->property("font").value<QFont>().pixelSize(), 30);
    EXPECT_NE(findDeep(field, "defaultPrefix")->property("shape").toString(), target);
    // An address without a scheme is treated as a search word, so the icon returns to the first
    // shape.
    input->setProperty("text", "www.example.com");
    EXPECT_EQ(findDeep(field, "defaultPrefix")->property("shape").toString(), target);
    // Taken just before the click. Clearing must raise cleared once and leave this count alone, so
    // a listener for edits does not also see the clear.
    const int edits = w->property("edits").toInt();
    EXPECT_GT(edits, 0);
    click(w, clear);
    EXPECT_EQ(input->property("text").toString(), QString());
    EXPECT_EQ(w->property("cleared").toInt(), 1);
    EXPECT_EQ(w->property("edits").toInt(), edits);
    // Escape clears too; a read-only field never offers the clear button.
    typeText(win(w), "abc");
    // Typing first gives Escape something to clear; on an empty field the check below would prove
    // nothing.
    QTest::keyClick(win(w), Qt::Key_Escape);
    EXPECT_EQ(input->property("text").toString(), QString());
    auto *readOnly = item(w, "readOnly");
    // The field has text and now the focus, the state in which an editable field shows the button,
    // so only readOnly can be hiding it.
    readOnly->findChild<QQuickItem *>("input")->forceActiveFocus();
    EXPECT_FALSE(qobject_cast<QQuickItem *>(findDeep(readOnly, "clearButton"))->isVisible());
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join('\n').toStdString();
}

TEST_F(WidgetViewsTest, SlidePanelSlidesAndDropsItsChildUnlessKept)
{
    WarningCollector warnings;
    // Both panels follow the same open property. They differ in what happens to the content while
    // closed: the first builds it on showing and drops it after hiding, the second keeps it.
    auto w = window(R"(
        property bool open: false
        SlidePanel {
            objectName: "bottom"; shown: w.open; duration: 40
            content: Rectangle { objectName: "bottomChild"; implicitHeight: 200; color: "red" }
        }
        SlidePanel {
            objectName: "left"; shown: w.open; keepChild: true; direction: SlidePanel.Left; duration: 40
            content: TextField { objectName: "kept"; implicitWidth: 120 }
        }
    )");
    auto *bottom = item(w, "bottom");
    // A panel that was never shown has no child yet.
    EXPECT_EQ(bottom->property("child").value<QQuickItem *>(), nullptr);
    // With keepChild the content exists before the first showing, so it can be found and filled
    // while the panel is closed.
    auto *kept = item(w, "kept");
    ASSERT_TRUE(kept);
    kept->setProperty("text", "typed");

    w->setProperty("open", true);
    // The child is created in the same call that sets the property, so its starting position can
    // be read before the animation moves it.
    auto *child = bottom->property("child").value<QQuickItem *>();
    ASSERT_TRUE(child);
    // It starts 1.1 of its height below its place and ends in place.
    EXPECT_NEAR(child->mapToItem(bottom, QPointF(0, 0)).y(), 220, 1);
    // 800 is the default window height: the panel itself already sits at the bottom edge, and only
    // its child moves.
    EXPECT_EQ(bottom->y() + bottom->height(), 800);
    ASSERT_TRUE(testsupport::waitUntil([&] { return child->mapToItem(bottom, QPointF(0, 0)).y() == 0; }));

    w->setProperty("open", false);
    // The child goes only when the slide out has ended, so this has to be waited for.
    ASSERT_TRUE(testsupport::waitUntil([&] { return bottom->property("child").value<QQuickItem *>() == nullptr; }));
    EXPECT_EQ(item(w, "kept")->property("text").toString(), QStringLiteral("typed"));

    // Showing again during the slide out keeps the child.
    w->setProperty("open", true);
    // The panel has to be fully open first, so that the next two lines interrupt a slide out and
    // not a slide in.
    ASSERT_TRUE(testsupport::waitUntil([&] { return bottom->property("progress").toDouble() == 1; }));
    child = bottom->property("child").value<QQuickItem *>();
    // No events run between these two lines, so the panel is told to show again before the slide
    // out can finish.
    w->setProperty("open", false);
    w->setProperty("open", true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return bottom->property("progress").toDouble() == 1; }));
    // A removal left over from the interrupted slide out would run here. The same pointer
    // afterwards shows that the child was neither dropped nor built anew.
    testsupport::drainEvents();
    EXPECT_EQ(bottom->property("child").value<QQuickItem *>(), child);
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join('\n').toStdString();
}

TEST_F(WidgetViewsTest, StepperButtonsWheelAndKeys)
{
    WarningCollector warnings;
    // Reports are collected in a list on the window, so both their values and their number can be
    // checked.
    auto w = window(R"(
        property var reports: []
        NumberStepper { objectName: "stepper"; value: 9; to: 10; onReported: v => w.reports.push(v) }
    )");
    auto *stepper = item(w, "stepper");
    auto *plus = qobject_cast<QQuickItem *>(findDeep(stepper, "plus"));
    click(w, plus);
    // From 9 the first click reaches the limit of 10. The second is stopped there, so the list
    // holds a single 10.
    click(w, plus);
    EXPECT_EQ(findDeep(stepper, "valueText")->property("text").toString(), QStringLiteral("10"));
    EXPECT_EQ(w->property("reports").toList(), QVariantList { QVariant(10) });
    stepper->forceActiveFocus();
    // The key works only while the stepper has the focus. It steps down from 10 to 9 and reports
    // at once, like a tap.
    QTest::keyClick(win(w), Qt::Key_Down);
    EXPECT_EQ(w->property("reports").toList(), QVariantList({ 10, 9 }));
    // A rebuild with another value shows it.
    stepper->setProperty("value", 3);
    EXPECT_EQ(findDeep(stepper, "valueText")->property("text").toString(), QStringLiteral("3"));
    EXPECT_EQ(stepper->property("logic").value<StepperLogic *>()->repeatInterval(), 200);
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join('\n').toStdString();
}

TEST_F(WidgetViewsTest, TagWidgetWidthFollowsTheWindow)
{
    // The limit does not grow in step with the window: 80 is a fifth of 400, while 100 is only a
    // tenth of 1000. The text is long enough to run into both limits.
    for (const auto &[width, limit] : { std::pair { 400, 80.0 }, std::pair { 1000, 100.0 } }) {
        auto w = window(
            R"(TagWidget { objectName: "tag"; text: "a very long origin name that will not fit" })", {}, width, 300);
        EXPECT_EQ(item(w, "tag")->property("textLimit").toDouble(), limit);
        EXPECT_LE(findDeep(w.get(), "tagText")->property("width").toDouble(), limit);
    }
}

TEST_F(WidgetViewsTest, HotKeyPickerRecordsOnlyWithFocus)
{
    WarningCollector warnings;
    auto w = window(R"(
        Column {
            HotKeyPicker { objectName: "picker" }
            TextField { objectName: "other" }
        }
    )");
    auto *picker = item(w, "picker");
    auto *recorder = picker->property("recorder").value<HotKeyRecorder *>();
    ASSERT_TRUE(recorder);
    // Control+Q is a valid combination, so only the missing focus can be the reason that nothing
    // is recorded.
    QTest::keyClick(win(w), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(recorder->text(), QString());
    click(w, picker);
    EXPECT_TRUE(picker->hasActiveFocus());
    // With the focus a key without a modifier is still refused, so the text stays empty.
    QTest::keyClick(win(w), Qt::Key_Q);
    EXPECT_EQ(recorder->text(), QString());
    QTest::keyClick(win(w), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(recorder->modifiers(), QStringList({ "control" }));
    EXPECT_EQ(findDeep(picker, "hotKeyText")->property("text").toString(), recorder->text());
    // Moves the focus away. Alt+W would be valid too, but the recorder must keep control from the
    // earlier recording.
    click(w, item(w, "other"));
    QTest::keyClick(win(w), Qt::Key_W, Qt::AltModifier);
    EXPECT_EQ(recorder->modifiers(), QStringList({ "control" }));
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join('\n').toStdString();
}

TEST_F(WidgetViewsTest, TapAreaEditorBandsChoiceAndClose)
{
    WarningCollector warnings;
    // Set before the window is built, so the bands start from known margins: 0 + 40 gives 40 and
    // 200 + 40 gives 240.
    PrefsReadLayoutOld::marginTop(0);
    PrefsReadLayoutOld::marginBottom(200);
    auto w = window(R"(
        property int closes: 0
        TapAreaWidget { objectName: "editor"; anchors.fill: parent; onCloseRequested: w.closes++ }
    )");
    EXPECT_EQ(item(w, "topBand")->height(), 40);
    EXPECT_EQ(item(w, "bottomBand")->height(), 240);
    EXPECT_EQ(findDeep(w.get(), "zone4")->property("text").toString(), t("pref_read_action_menu"));
    // A zone opens the chooser instead of changing at once. The test waits until the popup is
    // fully open, because a click during its opening could miss the entry.
    click(w, item(w, "zone0"));
    auto *chooser = findDeep(w.get(), "actionChooser");
    ASSERT_TRUE(testsupport::waitUntil([&] { return chooser->property("opened").toBool(); }));
    click(w, item(w, "action1")); // menu
    // The chooser closes by itself after a choice. The preference and the zone's label are read
    // only after that.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !chooser->property("visible").toBool(); }));
    EXPECT_EQ(PrefsReadActioin::actionTopLeft(), TapAreaAction::menu);
    EXPECT_EQ(findDeep(w.get(), "zone0")->property("text").toString(), t("pref_read_action_menu"));
    // A click on the band outside the close button closes the editor.
    auto *band = item(w, "topBand");
    QTest::mouseClick(win(w), Qt::LeftButton, Qt::NoModifier, band->mapToScene(QPointF(150, 10)).toPoint());
    EXPECT_EQ(w->property("closes").toInt(), 1);
    // Escape asks to close as well. The widget only sends the request, and the window here just
    // counts it, so the editor is still there for this second one.
    QTest::keyClick(win(w), Qt::Key_Escape);
    EXPECT_EQ(w->property("closes").toInt(), 2);
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join('\n').toStdString();
}

TEST_F(WidgetViewsTest, ColorDialogReportsTheLastPickOnlyOnConfirm)
{
    WarningCollector warnings;
    // The picks are stored as text, which gives an opaque colour in the form "#2196f3" that the
    // expectations use.
    auto w = window(R"(
        property var picks: []
        ColorDialog { objectName: "dialog"; color: "#123456"; onColorPicked: c => w.picks.push(c.toString()) }
    )");
    auto *dialog = findDeep(w.get(), "dialog");
    auto *picker = item(w, "dialogPicker");
    EXPECT_EQ(picker->implicitWidth(), 300);
    QMetaObject::invokeMethod(dialog, "open");
    // Waits for the opening to finish before looking at the swatches or clicking them.
    ASSERT_TRUE(testsupport::waitUntil([&] { return dialog->property("opened").toBool(); }));
    // A colour that is no preset shows no check mark.
    for (int i = 0; i < 20; ++i) {
        auto *swatch = findDeep(w.get(), QStringLiteral("swatch%1").arg(i));
        ASSERT_TRUE(swatch);
        EXPECT_EQ(findDeep(swatch, "check")->property("opacity").toDouble(), 0) << i;
    }
    // Two picks before one confirm: the first must leave no trace, so the list ends up with the
    // colour of swatch5 alone.
    click(w, item(w, "swatch0"));
    click(w, item(w, "swatch5"));
    click(w, item(w, "colorPick"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !dialog->property("visible").toBool(); }));
    EXPECT_EQ(w->property("picks").toStringList(), QStringList({ "#2196f3" }));

    QMetaObject::invokeMethod(dialog, "open");
    ASSERT_TRUE(testsupport::waitUntil([&] { return dialog->property("opened").toBool(); }));
    click(w, item(w, "swatch0"));
    click(w, item(w, "colorCancel"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !dialog->property("visible").toBool(); }));
    // Still one entry after the cancel, so the pick of swatch0 was dropped.
    EXPECT_EQ(w->property("picks").toStringList().size(), 1);
    // Confirming without a pick reports the starting colour.
    QMetaObject::invokeMethod(dialog, "open");
    ASSERT_TRUE(testsupport::waitUntil([&] { return dialog->property("opened").toBool(); }));
    click(w, item(w, "colorPick"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !dialog->property("visible").toBool(); }));
    // The result is the colour given to the dialog, not the confirmed "#2196f3" nor the cancelled
    // pick. Opening therefore starts again from the color property.
    EXPECT_EQ(w->property("picks").toStringList().last(), QStringLiteral("#123456"));
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join('\n').toStdString();
}

TEST_F(WidgetViewsTest, FilterPanelAndSiteFormAnswerClicks)
{
    WarningCollector warnings;
    // The titles and chip labels are existing translation keys. The values "a", "b" and "c" are
    // what confirm reports, and they also form the object names, such as chip_b.
    auto groups = std::make_shared<QList<FilterGroup>>(QList<FilterGroup> {
        { "common_reset", "", { { "common_confirm", "a" }, { "common_cancel", "b" } } },
        { "common_reset", "", { { "common_pin", "c" } } },
    });
    FilterModel filters(groups);
    auto site = std::make_shared<Site>();
    SiteFormLogic form(site);
    // The model and the form are stack objects, so the engine must not delete them.
    QQmlEngine::setObjectOwnership(&filters, QQmlEngine::CppOwnership);
    QQmlEngine::setObjectOwnership(&form, QQmlEngine::CppOwnership);
    auto w = window(R"(
        required property FilterModel filters
        required property SiteFormLogic form
        Column {
            width: parent.width
            FilterPanel { objectName: "panel"; width: parent.width; model: w.filters }
            SiteEditForm { width: parent.width; height: 400; form: w.form; showPin: true }
        }
    )",
        { { "filters", QVariant::fromValue(&filters) }, { "form", QVariant::fromValue(&form) } });
    QSignalSpy confirmed(&filters, &FilterModel::confirmed);
    // Groups and chips take room and show.
    auto *chip = item(w, "chip_b");
    ASSERT_TRUE(chip);
    EXPECT_GT(item(w, "filterGroups")->height(), chip->height());
    EXPECT_TRUE(chip->isVisible());
    click(w, item(w, "chip_b"));
    click(w, item(w, "filterConfirm"));
    ASSERT_EQ(confirmed.size(), 1);
    // One entry per group: "b" from the first, and an empty one for the second, where nothing was
    // chosen.
    EXPECT_EQ(confirmed.at(0).at(0).toStringList(), QStringList({ "b", "" }));
    // Reset reports by itself, without a further click on confirm.
    click(w, item(w, "filterReset"));
    EXPECT_EQ(confirmed.at(1).at(0).toStringList(), QStringList({ "", "" }));

    // The form is still empty, so this commit fails. That also switches on checking after each
    // edit, which the typing below relies on.
    click(w, item(w, "formCommit"));
    auto *message = findDeep(w.get(), "nameMessage");
    EXPECT_TRUE(message->property("visible").toBool());
    EXPECT_EQ(message->property("text").toString(), t("form_nameIsRequired"));
    click(w, item(w, "nameField"));
    typeText(win(w), "Engine");
    // The message disappears while typing, without a new commit.
    EXPECT_FALSE(message->property("visible").toBool());
    click(w, item(w, "urlField"));
    typeText(win(w), "https://e.example.com/?q={key}");
    QSignalSpy committed(&form, &FormLogic::committed);
    // Return in the URL field commits the form, just as the button does. The spy was created after
    // the failed attempt, so it counts this commit alone.
    QTest::keyClick(win(w), Qt::Key_Return);
    EXPECT_EQ(committed.size(), 1);
    EXPECT_EQ(site->name, QStringLiteral("Engine"));
    // The pin is switched after the commit and still reaches the site, since it is written at
    // once.
    click(w, item(w, "pinSwitch"));
    EXPECT_TRUE(site->top);
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join('\n').toStdString();
}

TEST_F(WidgetViewsTest, NoticeDialogCountsDownBlocksItsIdAndFetchesItsText)
{
    WarningCollector warnings;
    // Shortens the time an id stays blocked after its dialog closes. It must be long enough for
    // the checks right after the click and short enough to wait for.
    AppDialogs::blockAfterClose = std::chrono::milliseconds(300);
    LoopbackHttpServer server;
    server.route("/notice.md",
        HttpResponse { .status = 200, .headers = { { "Content-Type", "text/plain" } }, .body = "# Hello\n\nnews" });
    // The host has to exist before the first show, as it builds the dialog's view.
    auto w = window(R"(AppDialogHost {})");
    AppDialogLogic *logic = nullptr;
    // Keeps the logic object of the latest request, so the test can tick its count-down and read
    // its content.
    QObject::connect(AppDialogs::instance(), &AppDialogs::requested, [&](AppDialogLogic *l) { logic = l; });

    DialogOptions options;
    options.id = QStringLiteral("n1");
    options.messageType = 1;
    options.messageUrl = server.url("/notice.md");
    options.confirmButtonSkip = 3;
    // Starts the call without waiting for it. The result stays empty until the dialog has
    // answered, which lets the test check when that happens.
    auto first = launch(AppDialogs::instance()->show(options));
    ASSERT_TRUE(testsupport::waitUntil([&] { return findDeep(w.get(), "dialogConfirm") != nullptr; }));
    ASSERT_TRUE(logic);
    logic->cancelTimers(); // the ticks are driven by hand below
    // The same id is already on screen, so this call answers at once with false and opens no
    // second dialog.
    auto second = launch(AppDialogs::instance()->show(options));
    ASSERT_TRUE(second->has_value());
    EXPECT_FALSE(**second);

    auto *confirm = findDeep(w.get(), "dialogConfirm");
    auto *cancel = findDeep(w.get(), "dialogCancel");
    EXPECT_EQ(findDeep(w.get(), "dialogTitle")->property("text").toString(), t("common_prompt"));
    // No skip count was set for cancel, so it can be used from the start while confirm is still
    // counting.
    EXPECT_TRUE(cancel->property("enabled").toBool());
    // Each round checks the text and the locked button first and ticks afterwards: 3 becomes 2, 2
    // becomes 1, and the third tick removes the suffix and unlocks the button.
    for (const char *suffix : { "(3S)", "(2S)", "(1S)" }) {
        EXPECT_EQ(confirm->property("text").toString(), t("common_confirm") + suffix);
        EXPECT_FALSE(confirm->property("enabled").toBool());
        logic->tickConfirm();
    }
    EXPECT_EQ(confirm->property("text").toString(), t("common_confirm"));
    EXPECT_TRUE(confirm->property("enabled").toBool());
    // The text comes from the server and may arrive after the dialog is already shown.
    ASSERT_TRUE(testsupport::waitUntil([&] { return logic->content().contains("news"); }))
        << logic->content().toStdString();

    click(w, qobject_cast<QQuickItem *>(confirm));
    // Blocked for a moment after the close; the first call answers after it.
    auto again = launch(AppDialogs::instance()->show(options));
    ASSERT_TRUE(again->has_value());
    EXPECT_FALSE(**again);
    // The first call has been confirmed but is still held back by the block. Its answer and the
    // freeing of the id belong together, so a caller that gets its answer can use the id again.
    EXPECT_FALSE(first->has_value());
    ASSERT_TRUE(testsupport::waitUntil([&] { return first->has_value(); }));
    EXPECT_TRUE(**first);
    EXPECT_FALSE(AppDialogs::instance()->isShowing("n1"));

    // A failed fetch shows the load failure; Escape closes with false.
    options.messageUrl = server.url("/missing.md");
    options.confirmButtonSkip = 0;
    // Cleared so that the wait below cannot be satisfied by the logic object of the first dialog.
    logic = nullptr;
    auto third = launch(AppDialogs::instance()->show(options));
    ASSERT_TRUE(testsupport::waitUntil([&] { return logic && logic->content() == t("common_loadFailure"); }));
    QTest::keyClick(win(w), Qt::Key_Escape);
    ASSERT_TRUE(testsupport::waitUntil([&] { return third->has_value(); }));
    EXPECT_FALSE(**third);
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join('\n').toStdString();
}

TEST_F(WidgetViewsTest, ForcedUpdateHasNoCancelAndEndsTheAppAfterOpeningTheStore)
{
    // The list and the counter are shared by all dialogs of this test, so their expected contents
    // include what earlier ones did unless they are cleared.
    QList<QUrl> opened;
    int exits = 0;
    // What each notice asks of the desktop.
    const auto watch = [&](AppDialogLogic &logic) {
        QObject::connect(&logic, &AppDialogLogic::linkOpened, &logic, [&](const QUrl &u) { opened << u; });
        QObject::connect(&logic, &AppDialogLogic::exitAsked, &logic, [&] { ++exits; });
    };
    DialogOptions options;
    options.id = QStringLiteral("u1");
    // These two values together give the forced form: no cancel button, and a confirm that opens
    // the store link and then asks for the exit.
    options.type = 2;
    options.updateType = 3;
    options.appVersion = QStringLiteral("1.0.0");
    AppDialogLogic forced(options);
    watch(forced);
    forced.reload();
    EXPECT_FALSE(forced.showCancel());
    EXPECT_EQ(forced.title(), t("update_title"));
    forced.confirm();
    EXPECT_EQ(opened, QList<QUrl>({ QUrl(NetLink::storeURL().url) }));
    EXPECT_EQ(exits, 1);

    // Only the update type differs from the forced dialog. There is still no cancel button, but
    // the confirm text changes.
    options.updateType = 0;
    AppDialogLogic none(options);
    watch(none);
    none.reload();
    EXPECT_FALSE(none.showCancel());
    EXPECT_EQ(none.confirmText(), t("common_iSee"));
    EXPECT_TRUE(none.content().contains("1.0.0"));
    // Links of the content open only when they are web links.
    none.openLink("javascript:alert(1)");
    none.openLink("file:///etc/passwd");
    none.openLink("https://news.example.com/");
    // The two entries are the store link opened earlier and the web link just now; the script and
    // file links were dropped.
    EXPECT_EQ(opened.size(), 2);
    EXPECT_EQ(opened.last(), QUrl("https://news.example.com/"));

    // Confirming opens the jump link in place of the store, and only a web link.
    options.updateType = 1;
    // An empty expected URL means that nothing may open. A refused jump link does not fall back to
    // the store; only a missing one does.
    for (const auto &[jump, expected] :
        { std::pair { QStringLiteral("https://news.example.com/v2"), QUrl("https://news.example.com/v2") },
            { QStringLiteral("javascript:alert(1)"), QUrl() }, { QString(), QUrl(NetLink::storeURL().url) } }) {
        options.jumpUrl = jump;
        // Emptied for each row, since the list is compared as a whole.
        opened.clear();
        AppDialogLogic update(options);
        watch(update);
        // Confirm works without an earlier reload, because the link comes from the options.
        update.confirm();
        EXPECT_EQ(opened, expected.isEmpty() ? QList<QUrl>() : QList<QUrl> { expected }) << jump.toStdString();
    }
    // An ordinary notice follows its jump link in the same way as an update.
    options.type = 0;
    options.updateType = 0;
    options.jumpUrl = QStringLiteral("https://news.example.com/event");
    opened.clear();
    AppDialogLogic notice(options);
    watch(notice);
    notice.confirm();
    EXPECT_EQ(opened, QList<QUrl>({ QUrl("https://news.example.com/event") }));
    // Still the single exit from the forced dialog, so none of the later confirms asked the
    // application to end.
    EXPECT_EQ(exits, 1);
    options.jumpUrl.clear();

    // HTML is shown as text of the dialog, nothing is fetched or run.
    options.type = 0;
    options.messageType = 2;
    options.message = QStringLiteral("<p>Hi<script>x()</script></p>");
    AppDialogLogic html(options);
    html.reload();
    // The content equals the message character for character, with the script tag left in as plain
    // content.
    EXPECT_EQ(html.content(), options.message);
}

TEST_F(WidgetViewsTest, HtmlNoticeComesFromItsUrlAsText)
{
    // An HTML notice with a URL is fetched and shown as rich text; nothing runs.
    LoopbackHttpServer server;
    server.route("/page.html",
        HttpResponse { .status = 200,
            .headers = { { "Content-Type", "text/html" } },
            .body = "<h1>News</h1><script>x()</script>" });
    DialogOptions options;
    options.id = QStringLiteral("h");
    options.messageType = 2;
    options.messageUrl = server.url("/page.html");
    AppDialogLogic html(options);
    // The fetch runs in the background, so the content has to be waited for.
    html.reload();
    ASSERT_TRUE(testsupport::waitUntil([&] { return html.content().contains("News"); }));
    // No route exists for this path, so the request fails and the dialog shows the load failure
    // text in place of the page.
    options.messageUrl = server.url("/gone.html");
    AppDialogLogic failed(options);
    failed.reload();
    ASSERT_TRUE(testsupport::waitUntil([&] { return failed.content() == t("common_loadFailure"); }));
}

// Broken image servers: each image ends in its placeholder, a good one still loads, and only
// the good one is kept in the image cache.
TEST_F(WidgetViewsTest, NetImageFallsBackOnEveryBrokenAnswer)
{
    // The limit lies between the two delays used below: the answer after 200 ms arrives in time,
    // the one after 5000 ms does not.
    DioHttpFileService::timeout = std::chrono::milliseconds(600);
    QImage good(6, 9, QImage::Format_RGB32);
    good.fill(Qt::green);
    const QByteArray png = testsupport::pngBytes(good);
    // Declared before the window, so it is destroyed after it and can answer for as long as images
    // may still load.
    LoopbackHttpServer server;
    const QByteArray pngType = "image/png";
    server.route("/slow.png",
        HttpResponse { .status = 200, .headers = { { "Content-Type", pngType } }, .body = png, .delayMs = 200 });
    server.route("/stalled.png",
        HttpResponse { .status = 200, .headers = { { "Content-Type", pngType } }, .body = png, .delayMs = 5000 });
    // Announces four times the bytes it sends, so the download ends before it is complete although
    // the bytes sent are a valid image.
    server.route("/short.png",
        HttpResponse { .status = 200,
            .headers = { { "Content-Type", pngType }, { "Content-Length", QByteArray::number(png.size() * 4) } },
            .body = png });
    server.route("/text.png", HttpResponse::text("<html>not an image</html>", "text/html"));
    // Half of the image with no false length: the download itself succeeds, and only decoding it
    // can fail.
    server.route("/garbage.png",
        HttpResponse { .status = 200, .headers = { { "Content-Type", pngType } }, .body = png.left(png.size() / 2) });
    // "/gone.png" answers 404.
    auto w = window(R"(
        property list<string> names: ["slow", "stalled", "short", "text", "garbage", "gone"]
        property string base
        Row {
            Repeater {
                model: w.names.length
                delegate: NetImage {
                    required property int index
                    objectName: "img_" + w.names[index]
                    width: 60; height: 80
                    placeholderText: w.names[index]
                    url: w.base + "/" + w.names[index] + ".png"
                }
            }
        }
    )",
        { { "base", server.url() } });
    ASSERT_TRUE(w);
    constexpr int ready = 1, error = 3; // Image.Ready, Image.Error
    // Gives -1 while the inner image does not exist, which matches neither status and keeps the
    // wait below going.
    auto statusOf = [&](const char *name) {
        QObject *image = findDeep(item(w, name), QStringLiteral("image"));
        return image ? image->property("status").toInt() : -1;
    };
    const char *broken[] = { "img_stalled", "img_short", "img_text", "img_garbage", "img_gone" };
    // All six images have to settle before anything is checked, since they finish at different
    // times: some fail at once, the stalled one only after the timeout.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        bool settled = statusOf("img_slow") == ready;
        for (const char *name : broken)
            settled = settled && statusOf(name) == error;
        return settled;
    }));
    // The slow image is the counter-check: a delay within the limit must not lead to the
    // placeholder.
    EXPECT_FALSE(item(w, "img_slow")->property("showsPlaceholder").toBool());
    for (const char *name : broken) {
        EXPECT_TRUE(item(w, name)->property("showsPlaceholder").toBool()) << name;
        EXPECT_TRUE(findDeep(item(w, name), QStringLiteral("defaultPlaceholder"))->property("visible").toBool())
            << name;
    }
    // The cache is asked after loading has ended. The truncated image matters most here: it
    // arrived with status 200 and an image type, so those two alone must not be enough to keep a
    // file.
    DioCacheManager &cache = DioCacheManager::instance();
    EXPECT_FALSE(cache.cachedFile(server.url("/slow.png")).isEmpty());
    for (const char *path : { "/stalled.png", "/short.png", "/text.png", "/garbage.png", "/gone.png" })
        EXPECT_TRUE(cache.cachedFile(server.url(path)).isEmpty()) << path;
}
