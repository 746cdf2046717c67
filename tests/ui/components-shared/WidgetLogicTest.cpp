/*
 * Exercises the logic objects behind the shared widgets directly, without a QML engine or a
 * window. A test builds an object, calls what a view would call, and compares the resulting
 * values, messages, stored preferences and emitted signals. Signals are gathered by spies or a
 * notify watch attached before the calls under test, and a spy keeps what it has seen, so later
 * expectations build on earlier steps. Timed behaviour such as a held button or a count-down is
 * stepped by calling its tick method. Toast and preferences are reached through shared state, so
 * their expectations must directly follow the call that sets them.
 */
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsRead.h"
#include "tests/support/NotifyWatch.h"
#include "tests/support/TestUtil.h"
#include "ui/components-shared/AppDialogLogic.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/components-shared/ColorTools.h"
#include "ui/components-shared/FilterModel.h"
#include "ui/components-shared/FormLogic.h"
#include "ui/components-shared/HotKeyRecorder.h"
#include "ui/components-shared/ImageExt.h"
#include "ui/components-shared/ImportPreview.h"
#include "ui/components-shared/StepperLogic.h"
#include "ui/components-shared/TapAreaLogic.h"
#include "ui/components-shared/TextMarks.h"
#include "ui/components-shared/Toast.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Expectations go through the same translation lookup as the logic, so they compare with the text
// in use rather than a fixed wording.
QString t(const char *key)
{
    return AppTranslation::text(QLatin1String(key));
}

// Takes the first argument of every emission so far. The spy is not emptied, so a later expected
// list repeats the earlier reports and adds the new ones at the end.
QList<double> reports(const QSignalSpy &spy)
{
    QList<double> out;
    for (const auto &args : spy)
        out << args.at(0).toDouble();
    return out;
}

} // namespace

TEST(StepperLogicTest, TapsStepWithinBoundsAndReportAtOnce)
{
    StepperLogic s;
    QSignalSpy spy(&s, &StepperLogic::reported);
    // Without bounds: 0 to 1000.
    s.minus();
    EXPECT_EQ(s.value(), 0);
    s.setValue(1000);
    s.add();
    EXPECT_EQ(s.value(), 1000);
    // Neither setValue nor a tap stopped at a bound counts as a report: so far the value was set
    // once and two taps were refused.
    EXPECT_TRUE(spy.isEmpty());
    s.minus();
    EXPECT_EQ(reports(spy), QList<double>({ 999 }));
    // A real value keeps its fraction; the bound is tested on the unrounded value.
    s.setMaximum(3);
    s.setValue(1.5);
    // From 1.5 the first tap gives 2.5. That is still below 3, so the second tap is allowed and
    // lands on 3.5, past the maximum. The third finds 3.5 not below 3 and changes and reports
    // nothing.
    s.add();
    s.add();
    EXPECT_EQ(s.value(), 3.5);
    s.add();
    EXPECT_EQ(s.value(), 3.5);
    EXPECT_EQ(reports(spy), QList<double>({ 999, 2.5, 3.5 }));
}

TEST(StepperLogicTest, HoldRepeatsSilentlyAndReportsOnceOnRelease)
{
    StepperLogic s;
    s.setMaximum(20);
    s.setValue(10);
    QSignalSpy spy(&s, &StepperLogic::reported);
    // The argument is the direction of the repeat, -1 down and 1 up. No event loop runs in this
    // test, so only the explicit tick calls move the value.
    s.startRepeat(-1);
    EXPECT_TRUE(s.repeating());
    // Five ticks take 10 down to 5. The spy must stay empty until stop, so a listener gets the
    // final value and not the steps between.
    for (int i = 0; i < 5; ++i)
        s.tick();
    EXPECT_EQ(s.value(), 5);
    EXPECT_TRUE(spy.isEmpty());
    s.stop();
    EXPECT_FALSE(s.repeating());
    EXPECT_EQ(reports(spy), QList<double>({ 5 }));

    s.setValue(19);
    s.startRepeat(1);
    // The first of the four ticks reaches the maximum of 20 and the other three leave it there, so
    // the release reports 20.
    for (int i = 0; i < 4; ++i)
        s.tick();
    s.stop();
    EXPECT_EQ(reports(spy), QList<double>({ 5, 20 }));
    // A hold that changed nothing still reports once.
    s.startRepeat(1);
    s.tick();
    s.stop();
    EXPECT_EQ(reports(spy), QList<double>({ 5, 20, 20 }));
    // With no repeat running, stop has nothing to finish and must not report a second time.
    s.stop();
    EXPECT_EQ(spy.size(), 3);
}

TEST(StepperLogicTest, SlideTakesTheIntegerPartAndReportsAtTheEnd)
{
    StepperLogic s;
    QSignalSpy spy(&s, &StepperLogic::reported);
    s.slide(12.4);
    s.slide(17.8);
    // The fraction is cut off, not rounded: 17.8 gives 17, where rounding would give 18.
    EXPECT_EQ(s.value(), 17);
    EXPECT_TRUE(spy.isEmpty());
    s.slideEnd(17.8);
    EXPECT_EQ(reports(spy), QList<double>({ 17 }));
}

TEST(StepperLogicTest, FollowsItsPreferenceKeyUntilGone)
{
    auto s = std::make_unique<StepperLogic>();
    // The logic follows a preference by its key. A write through the preference's own setter then
    // changes the value without a call on the stepper.
    s->setListenKey(QString::fromLatin1(PrefsReadLayoutOld::Key::marginTop));
    PrefsReadLayoutOld::marginTop(40);
    EXPECT_EQ(s->value(), 40);
    // A stepper without a listen key stays at its initial 0 while the preference changes.
    StepperLogic other;
    PrefsReadLayoutOld::marginTop(41);
    EXPECT_EQ(other.value(), 0);
    s->startRepeat(1);
    QSignalSpy spy(s.get(), &StepperLogic::reported);
    s.reset(); // a running repeat ends without a report
    EXPECT_TRUE(spy.isEmpty());
    // Written after the stepper is destroyed while it listened to this key. The step passes by not
    // reaching the deleted object, so the listener has to end with its owner.
    PrefsReadLayoutOld::marginTop(42);
}

TEST(TextMarksTest, WordsAreMarkedLiterallyInAnyCase)
{
    TextMarks marks;
    const QColor mark(255, 0, 0, 128);
    // The mark's alpha appears as the integer 128, in the same 0 to 255 range as the colour parts.
    const QString open = QStringLiteral("<span style=\"background-color:rgba(255,0,0,128)\">");
    // The field inner holds the expected text without the outer pre-wrap span, which the loop adds
    // to all rows. A match keeps the spelling of the text, not of the search word: searching
    // "road" marks "Road" as "Road". In the pattern row "axb" must stay unmarked, which it would
    // not if the dot of "a.b" matched any character.
    struct Row {
        const char *name;
        QString text;
        QStringList words;
        QString inner;
    } rows[] = {
        { "no words", "a <b> & c", {}, "a &lt;b&gt; &amp; c" },
        { "both cases", "Road and road", { "road" }, open + "Road</span> and " + open + "road</span>" },
        { "pattern characters", "a.b axb (x)", { "a.b", "(x)" }, open + "a.b</span> axb " + open + "(x)</span>" },
        { "markup in the text stays text", "<i>x</i>", { "x" }, "&lt;i&gt;" + open + "x</span>&lt;/i&gt;" },
        { "empty word ignored", "abc", { "" }, "abc" },
    };
    for (const Row &r : rows) {
        EXPECT_EQ(marks.highlighted(r.text, r.words, mark),
            QStringLiteral("<span style=\"white-space:pre-wrap\">") + r.inner + QStringLiteral("</span>"))
            << r.name;
    }
}

TEST(FilterModelTest, ChoicesConfirmCancelAndReset)
{
    // The list is shared, not handed over, because the test later builds a second model on it to
    // see what the first one left there.
    auto groups = std::make_shared<QList<FilterGroup>>(QList<FilterGroup> {
        { "shelf_filter_update", "", { { "a", "x > 1" }, { "b", "x > 2" } } },
        { "shelf_filter_read", "", { { "c", "y > 1" } } },
        { "shelf_filter_left", "", { { "d", "z > 1" } } },
    });
    FilterModel model(groups);
    // Checks the model's signals and indexes for consistency while the test changes it. In this
    // mode a violation is logged as a warning and does not fail the test by itself.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    QSignalSpy confirmed(&model, &FilterModel::confirmed);
    model.confirm();
    // Without a choice, confirm still sends one entry per group. Taking the entry out of the spy
    // leaves it empty for the next check.
    EXPECT_EQ(confirmed.takeLast().at(0).toStringList(), QStringList({ "", "", "" }));

    model.choose(0, "x > 2");
    model.choose(1, "y > 1");
    EXPECT_EQ(model.values(), QStringList({ "x > 2", "y > 1", "" }));
    // Choosing is a toggle on the group's current value: "x > 1" would replace "x > 2", while "x >
    // 2" again returns the group to empty.
    model.choose(0, "x > 2"); // a second tap clears the group
    EXPECT_EQ(model.values(), QStringList({ "", "y > 1", "" }));
    model.choose(0, "x > 1");
    // Cancel keeps the choices in the caller's groups.
    QSignalSpy cancelled(&model, &FilterModel::cancelled);
    model.cancel();
    EXPECT_EQ(cancelled.size(), 1);
    FilterModel reopened(groups);
    EXPECT_EQ(reopened.values(), QStringList({ "x > 1", "y > 1", "" }));
    // Group 0 was left at "x > 1", its first chip, so exactly that chip reads as selected in the
    // new model.
    const auto chips = reopened.data(reopened.index(0), FilterModel::ChipsRole).toList();
    EXPECT_TRUE(chips.at(0).toMap().value("selected").toBool());
    EXPECT_FALSE(chips.at(1).toMap().value("selected").toBool());

    // Reset reports one empty entry per group, so callers can index it.
    model.reset();
    EXPECT_EQ(confirmed.takeLast().at(0).toStringList(), QStringList({ "", "", "" }));
    EXPECT_EQ(groups->at(1).selected, QString());
    // Group indexes outside 0 to 2 must be ignored. No expectation follows; the calls pass by not
    // touching the list out of range.
    model.choose(7, "x");
    model.choose(-1, "x");
}

TEST(FormLogicTest, Validators)
{
    // One value is tested under both rules: site is the result with the flag true, other with
    // false, and an empty result means valid. The columns hold message keys, so the validators
    // return a key and leave the translation to the form. Only the placeholder row differs:
    // "{key}" is accepted for a site and refused elsewhere.
    struct Row {
        const char *name;
        QString value;
        QString site, other;
    } rows[] = {
        { "empty", "", "form_urlIsRequired", "form_urlIsRequired" },
        { "plain host", "example.com", "", "" },
        { "scheme and path", "https://a.example.com/s?q=1", "", "" },
        { "ftps", "ftps://files.example.com/x", "", "" },
        { "placeholder at the end", "https://s.example.com/search?q={key}", "", "form_invalidUrl" },
        { "no dot", "localhost", "form_invalidUrl", "form_invalidUrl" },
        { "other scheme", "file://a.example.com/x", "form_invalidUrl", "form_invalidUrl" },
        { "capital scheme", "HTTPS://a.example.com", "form_invalidUrl", "form_invalidUrl" },
        { "two lines", "a.example.com\nb.example.com", "form_invalidUrl", "form_invalidUrl" },
        { "trailing line break", "a.example.com\n", "form_invalidUrl", "form_invalidUrl" },
    };
    for (const Row &r : rows) {
        EXPECT_EQ(FormLogic::validateUrl(r.value, true), r.site) << r.name;
        EXPECT_EQ(FormLogic::validateUrl(r.value, false), r.other) << r.name;
    }
    EXPECT_EQ(FormLogic::validateName(""), QStringLiteral("form_nameIsRequired"));
    // Only the empty string counts as missing; a name of blanks is not trimmed first and passes.
    EXPECT_EQ(FormLogic::validateName("   "), QString());
}

TEST(FormLogicTest, FailedCommitRechecksEveryEditAfterwards)
{
    auto site = std::make_shared<Site>();
    // The URL is valid from the start, so the missing name is the only reason the first commit
    // fails.
    site->url = QStringLiteral("https://e.example.com/?q={key}");
    SiteFormLogic form(site);
    QSignalSpy committed(&form, &FormLogic::committed);
    EXPECT_FALSE(form.commit());
    // Before a commit fails, edits are not checked. The failure switches checking on, which is why
    // the edits below change the errors without another commit.
    EXPECT_TRUE(form.autoValidate());
    EXPECT_EQ(form.errors().value("name").toString(), t("form_nameIsRequired"));
    EXPECT_EQ(Toast::instance()->message(), t("form_inputError"));
    EXPECT_EQ(Toast::instance()->kind(), QStringLiteral("error"));
    EXPECT_TRUE(committed.isEmpty());
    // A refused commit leaves the site untouched; edits stay in the form until one succeeds.
    EXPECT_EQ(site->name, QString());
    form.edit("name", "Engine");
    EXPECT_TRUE(form.errors().isEmpty());
    form.edit("url", "nope");
    EXPECT_EQ(form.errors().value("url").toString(), t("form_invalidUrl"));
    // The URL has to be valid again here, or the next commit would fail on the edit just above.
    form.edit("url", "https://e.example.com/?q={key}");

    // A valid commit saves the name, moves the focus, saves the URL, then reports once.
    QStringList order;
    // The handlers read the site at the moment of the signal, so the entries prove the order of
    // the writes: the new name is already in the site when the focus moves.
    QObject::connect(&form, &SiteFormLogic::focusUrl, [&] { order << "focus:" + site->name + "|" + site->url; });
    QObject::connect(&form, &FormLogic::committed, [&] { order << "commit:" + site->url; });
    EXPECT_TRUE(form.commit());
    EXPECT_EQ(
        order, QStringList({ "focus:Engine|https://e.example.com/?q={key}", "commit:https://e.example.com/?q={key}" }));
    // The spy also covers the refused commit above, so a size of one shows that only the
    // successful commit reported.
    EXPECT_EQ(committed.size(), 1);

    // The pin is written at once, also when the caller then cancels.
    form.setTop(true);
    form.cancel();
    EXPECT_TRUE(site->top);
}

TEST(FormLogicTest, InterceptorAndImportForms)
{
    auto interceptor = std::make_shared<Interceptor>();
    // The braces make the pattern invalid here, since the placeholder is allowed only by the rule
    // for sites.
    interceptor->regex = QStringLiteral("ads.example.com/{x}");
    InterceptorFormLogic form(interceptor);
    EXPECT_FALSE(form.commit());
    EXPECT_EQ(form.errors().value("regex").toString(), t("form_invalidUrl"));
    // The switch goes straight to the interceptor, as the integer 0, although the last commit was
    // refused. The pattern is different: it is written only by a successful commit.
    form.setEnabled(false);
    EXPECT_EQ(interceptor->enabled, 0);
    form.edit("regex", "ads.example.com");
    EXPECT_TRUE(form.commit());
    EXPECT_EQ(interceptor->regex, QStringLiteral("ads.example.com"));

    // This form has no object to write to, so the caller reads the accepted address from savedUrl.
    SingleUrlLogic url;
    EXPECT_FALSE(url.commit());
    EXPECT_EQ(url.errors().value("url").toString(), t("form_urlIsRequired"));
    url.edit("url", "https://sources.example.com/list.json");
    QSignalSpy committed(&url, &FormLogic::committed);
    EXPECT_TRUE(url.commit());
    EXPECT_EQ(url.savedUrl(), QStringLiteral("https://sources.example.com/list.json"));
    EXPECT_EQ(committed.size(), 1);
}

TEST(HotKeyRecorderTest, RecordsAKeyWithItsModifiersInOrder)
{
    // The identifier and scope come from the caller and must survive a recording, which replaces
    // only the key and its modifiers.
    HotKey given;
    given.identifier = QStringLiteral("boss");
    given.scope = HotKey::Scope::inapp;
    HotKeyRecorder r;
    r.setHotKey(given);
    QSignalSpy recorded(&r, &HotKeyRecorder::recorded);

    // The return value tells whether a key was recorded. Control counts as a lone modifier even
    // though its own flag is set in the event.
    EXPECT_FALSE(r.keyPressed(Qt::Key_Control, Qt::ControlModifier)); // a modifier alone
    EXPECT_FALSE(r.keyPressed(Qt::Key_Q, Qt::NoModifier)); // a key alone
    EXPECT_TRUE(recorded.isEmpty());
    EXPECT_TRUE(r.keyPressed(Qt::Key_Q, Qt::ControlModifier));
    EXPECT_EQ(r.hotKey().modifiers, QStringList({ "control" }));
    EXPECT_EQ(r.hotKey().qtKey(), Qt::Key_Q);
    EXPECT_EQ(r.hotKey().identifier, QStringLiteral("boss"));
    EXPECT_EQ(r.hotKey().scope, HotKey::Scope::inapp);
    r.keyReleased(Qt::Key_Q);
    r.keyReleased(Qt::Key_Control);

    // The recorded order is fixed: alt, control, shift. It does not follow the order in which the
    // flags are combined in the argument.
    EXPECT_TRUE(r.keyPressed(Qt::Key_A, int(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)));
    EXPECT_EQ(r.hotKey().modifiers, QStringList({ "alt", "control", "shift" }));
    EXPECT_FALSE(r.text().isEmpty());

    // Caps Lock held down counts as a modifier.
    r.keyPressed(Qt::Key_CapsLock, Qt::NoModifier);
    EXPECT_TRUE(r.keyPressed(Qt::Key_B, Qt::NoModifier));
    EXPECT_EQ(r.hotKey().modifiers, QStringList({ "capsLock" }));
    EXPECT_TRUE(r.text().startsWith("CapsLock+"));
    r.keyReleased(Qt::Key_CapsLock);
    // After the release B is a key alone again and is refused, so the remembered state did not
    // stick.
    EXPECT_FALSE(r.keyPressed(Qt::Key_B, Qt::NoModifier));
    // A key a hot key cannot hold is ignored.
    EXPECT_FALSE(r.keyPressed(Qt::Key_Left, Qt::ControlModifier));
    // The three recordings are Control+Q, A with three modifiers, and CapsLock+B. The refused
    // presses emitted nothing.
    EXPECT_EQ(recorded.size(), 3);
}

TEST(TapAreaLogicTest, AtLeastOneZoneOpensTheMenu)
{
    TapAreaLogic logic;
    const int menu = int(TapAreaAction::menu), next = int(TapAreaAction::nextPage), prev = int(TapAreaAction::prevPage);
    // The nine zones are numbered by row from 0 at the top left, so 4 is the centre and, at this
    // point, the only zone with the menu action.
    EXPECT_EQ(logic.actions(), QList<int>({ prev, prev, next, prev, menu, next, prev, next, next }));
    EXPECT_EQ(logic.actionLabels().size(), 8);
    EXPECT_EQ(logic.actionLabels().at(7), t("pref_read_action_toc"));
    QSignalSpy changed(&logic, &TapAreaLogic::labelsChanged);

    // Replacing the centre's action would leave no zone that opens the menu. The choice is refused
    // before anything is stored, and the user gets a message.
    EXPECT_FALSE(logic.choose(4, next));
    EXPECT_EQ(PrefsReadActioin::actionCenter(), TapAreaAction::menu);
    EXPECT_EQ(Toast::instance()->message(), t("pref_tapArea_mustMenu"));

    // Another zone has to take the menu first. Only then may the centre give it up, so these two
    // choices cannot be swapped.
    EXPECT_TRUE(logic.choose(0, menu));
    EXPECT_GT(changed.size(), 0);
    EXPECT_TRUE(logic.choose(4, next));
    EXPECT_EQ(PrefsReadActioin::actionTopLeft(), TapAreaAction::menu);
    EXPECT_EQ(PrefsReadActioin::actionCenter(), TapAreaAction::nextPage);
    // Stored by index.
    EXPECT_EQ(Prefs::instance().box.read(PrefsReadActioin::Key::actionCenter).value(), ordered_json(3));
    EXPECT_EQ(logic.labels().at(4), t("pref_read_action_nextPage"));
    // The same action again is written again.
    EXPECT_TRUE(logic.choose(4, next));
    // Zones run from 0 to 8 and actions from 0 to 7, so 9 and 8 are the first values past each
    // end.
    EXPECT_FALSE(logic.choose(9, next));
    EXPECT_FALSE(logic.choose(0, 8));

    PrefsReadLayoutOld::marginTop(0);
    PrefsReadLayoutOld::marginBottom(200);
    // The editor's bands are 40 higher than the margins they stand for: a margin of 0 gives 40 and
    // one of 200 gives 240.
    EXPECT_EQ(logic.marginTop() + 40, 40);
    EXPECT_EQ(logic.marginBottom() + 40, 240);
}

// A zone's action and the margins notify their own properties, and only those.
TEST(TapAreaLogicTest, EachPreferenceNotifiesOnlyItsProperties)
{
    TapAreaLogic logic;
    const int menu = int(TapAreaAction::menu), prev = int(TapAreaAction::prevPage);
    // The list changed names the properties a step must notify, and quiet those it must leave
    // silent.
    struct Step {
        const char *name;
        std::function<void()> change;
        QStringList changed, quiet;
    };
    // The steps build on each other. The second repeats the first one's choice, so nothing differs
    // and nothing may notify. The margin step adds 7 to the stored value, so it is a change
    // whatever was stored. The last step can take the menu from zone 0 only because the centre
    // still has it.
    const std::vector<Step> steps {
        { "zone action", [&] { logic.choose(0, menu); }, { "actions", "labels" },
            { "actionLabels", "marginTop", "marginBottom" } },
        { "same action", [&] { logic.choose(0, menu); }, {}, { "actions", "labels", "actionLabels" } },
        { "top margin", [] { PrefsReadLayoutOld::marginTop(PrefsReadLayoutOld::marginTop() + 7); }, { "marginTop" },
            { "actions", "labels", "actionLabels", "marginBottom" } },
        { "zone action back", [&] { logic.choose(0, prev); }, { "actions", "labels" },
            { "actionLabels", "marginTop" } },
    };
    testsupport::NotifyWatch watch(&logic);
    for (const Step &step : steps) {
        step.change();
        EXPECT_TRUE(watch.check(step.changed, step.quiet)) << step.name;
    }
}

// A dialog's count-down ticks notify only their own button's text and count.
TEST(AppDialogLogicTest, EachStepNotifiesOnlyWhatItChanged)
{
    DialogOptions options;
    options.title = QStringLiteral("Title");
    options.message = QStringLiteral("Body");
    // Different counts keep the buttons apart: after one tick each, confirm stands at 1 and cancel
    // at 0.
    options.confirmButtonSkip = 2;
    options.cancelButtonSkip = 1;
    AppDialogLogic logic(options);
    struct Step {
        const char *name;
        std::function<void()> change;
        QStringList changed, quiet;
    };
    // Order matters here. The second step loads the counts 2 and 1 and stops the timers, so only
    // the manual ticks count. The cancel tick then goes from 1 to 0, and the one after it finds 0
    // and must change nothing.
    const std::vector<Step> steps {
        { "texts", [&] { logic.reload(); }, { "title", "content" },
            { "loading", "confirmText", "cancelText", "confirmCountdown", "showCancel" } },
        { "count-downs start",
            [&] {
                // setupTimer both sets the counts and starts the timers. Cancelling at once keeps
                // the counts and stops a real tick from slipping into a later step.
                logic.setupTimer();
                logic.cancelTimers();
            },
            { "confirmCountdown", "confirmText", "cancelCountdown", "cancelText" }, { "title", "content" } },
        { "confirm tick", [&] { logic.tickConfirm(); }, { "confirmCountdown", "confirmText" },
            { "cancelCountdown", "cancelText", "title", "content" } },
        { "cancel tick", [&] { logic.tickCancel(); }, { "cancelCountdown", "cancelText" },
            { "confirmCountdown", "confirmText", "title" } },
        { "cancel tick at zero", [&] { logic.tickCancel(); }, {}, { "cancelCountdown", "cancelText" } },
    };
    testsupport::NotifyWatch watch(&logic);
    for (const Step &step : steps) {
        step.change();
        EXPECT_TRUE(watch.check(step.changed, step.quiet)) << step.name;
    }
}

TEST(ColorToolsTest, ContrastColumnsAndConversions)
{
    EXPECT_EQ(ColorTools::presets().size(), 20);
    EXPECT_EQ(ColorTools::presets().last(), QColor(Qt::black));
    // The expected values fit the rounded square root of 0.299 R² + 0.587 G² + 0.114 B². For
    // F44336, that is 244, 67 and 54, the sum is about 20769 and the root 144. The check mark is
    // the contrasting colour: white on 94 and below, black on 144 and above in these rows.
    struct Row {
        QColor color;
        int brightness;
        QColor check;
    } rows[] = { { Qt::black, 0, Qt::white }, { Qt::white, 255, Qt::black }, { QColor(0xF44336), 144, Qt::black },
        { QColor(0x3F51B5), 94, Qt::white }, { QColor(0xFFEB3B), 229, Qt::black } };
    for (const Row &r : rows) {
        EXPECT_EQ(ColorTools::brightness(r.color), r.brightness) << r.color.name().toStdString();
        EXPECT_EQ(ColorTools::checkColor(r.color), r.check) << r.color.name().toStdString();
    }
    EXPECT_EQ(ColorTools::presetColumns(300), 4);
    EXPECT_EQ(ColorTools::presetColumns(200), 2);

    // Every preset goes through HSV and hex and back unchanged.
    for (const QColor &c : ColorTools::presets()) {
        const QColor hsv = c.toHsv();
        // Qt gives greys a hue of -1, which is raised to 0 here. The hue fraction is multiplied by
        // 360 because fromHsv takes degrees, while saturation and value stay between 0 and 1.
        const QColor back
            = ColorTools::fromHsv(std::max(0.0f, hsv.hsvHueF()) * 360, hsv.hsvSaturationF(), hsv.valueF());
        EXPECT_EQ(back.rgb(), c.rgb()) << c.name().toStdString();
        EXPECT_EQ(ColorTools::parseHex(ColorTools::hexOf(c)).rgba(), c.rgba());
    }
    // The text puts alpha first, so 80 leads, whereas the QColor constructor takes it last.
    EXPECT_EQ(ColorTools::hexOf(QColor(0x12, 0x34, 0x56, 0x80)), QStringLiteral("#80123456"));
    EXPECT_EQ(ColorTools::parseHex("#80123456"), QColor(0x12, 0x34, 0x56, 0x80));
    // The hash may be missing and three digits are enough, but five digits are refused. Colour
    // names are refused too, although QColor itself knows "red".
    EXPECT_EQ(ColorTools::parseHex("f00"), QColor(Qt::red));
    EXPECT_FALSE(ColorTools::parseHex("#12345").isValid());
    EXPECT_FALSE(ColorTools::parseHex("red").isValid());
    // A hue of 360 is the same red as 0. Values out of range are limited: -1 becomes a value of 0,
    // which is black at any saturation.
    EXPECT_EQ(ColorTools::fromHsv(360, 1, 1).rgb(), QColor(Qt::red).rgb());
    EXPECT_EQ(ColorTools::fromHsv(120, 2, -1).rgb(), QColor(Qt::black).rgb());
    EXPECT_EQ(
        ColorTools::describe(QColor(255, 0, 0)), QStringList({ "RGB 255 0 0", "HSV 0° 100% 100%", "HSL 0° 100% 50%" }));
    // A grey has no hue and is shown with 0. The value is 128 / 255, about 50.2%, shown as 50%.
    EXPECT_EQ(ColorTools::describe(QColor(128, 128, 128)).at(1), QStringLiteral("HSV 0° 0% 50%"));
    const auto palette = ColorTools::palette();
    // Stops the test on a wrong size, because the next line indexes the list. That line expects an
    // entry to run from light to dark.
    ASSERT_EQ(palette.size(), 19);
    EXPECT_GT(ColorTools::brightness(palette[5].first()), ColorTools::brightness(palette[5].last()));
}

TEST(ImageExtTest, LetterAvatarColours)
{
    // The colour is the mean character code divided by 40959 (9FFF), times 16777215 (FFFFFF),
    // under a full alpha. For "abc" the mean of 97, 98 and 99 is 98, which gives 40141.8, cut to
    // 40141 or 009CCD. Empty text counts as "X", code 88.
    struct Row {
        const char *name;
        QString text;
        QRgb argb;
        QString letter;
    } rows[] = {
        { "abc", "abc", 0xFF009CCD, "a" },
        { "empty is X", "", 0xFF000000u + quint32(88.0 / 40959 * 16777215), "X" },
        { "one character", "a", 0xFF000000u + quint32(97.0 / 40959 * 16777215), "a" },
        { "surrogate pair is one point", QString::fromUcs4(U"\U0001F600"), 0, QString::fromUcs4(U"\U0001F600") },
    };
    ImageExt ext;
    for (const Row &r : rows) {
        // An argb of 0 marks a row whose colour is not compared here; its alpha is checked after
        // the loop.
        if (r.argb) {
            EXPECT_EQ(ext.textIconColor(r.text).rgba(), r.argb) << r.name;
        }
        EXPECT_EQ(ext.textIconLetter(r.text), r.letter) << r.name;
    }
    // A mean above 9FFF carries into the alpha byte: not opaque.
    EXPECT_NE(ext.textIconColor(QString::fromUcs4(U"\U0001F600")).alpha(), 255);
    // 9FFF itself gives exactly FFFFFF, the largest value that still fits below the alpha byte.
    EXPECT_EQ(ext.textIconColor(QString(QChar(0x9FFF))).alpha(), 255);
}

// The summary announces itself only when what waits for the confirm changed: a damaged file
// read twice, or a store with nothing waiting, re-runs no binding of the dialog.
TEST(ImportPreviewTest, SummaryNotifiesOnlyWhenItChanged)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The file is closed when the lambda returns, so its content is on disk before the preview
    // reads it.
    const auto write = [&](const char *name, const QByteArray &body) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(body);
        return file.fileName();
    };
    const QString good = write("good.json", R"(["a", "b"])");
    const QString other = write("other.json", R"(["c"])");
    const QString damaged = write("damaged.json", "[");
    int stored = 0;
    // The preview gets its parser from the caller: bytes in, waiting records and a store action
    // out. A damaged file is signalled by throwing. "[" is no complete JSON, so the document is
    // not an array and the parser throws.
    ImportPreview preview(QStringLiteral("title"), [&](const QByteArray &bytes) {
        const QJsonDocument doc = QJsonDocument::fromJson(bytes);
        if (!doc.isArray())
            throw std::runtime_error("not a list");
        ImportPreview::Pending pending;
        for (const QJsonValue &v : doc.array())
            pending.items.append({ v.toString(), {}, false });
        pending.store = [&stored]() -> QCoro::Task<void> {
            ++stored;
            co_return;
        };
        return pending;
    });
    // Builds a step to run later. The path is copied into it because the reference ends with this
    // call.
    const auto read = [&](const QString &path) { return [&preview, path] { preview.readFile(path); }; };
    const auto always = [] { return true; };
    // Each step starts from what the previous one left waiting. The first damaged file changes the
    // summary because the records of the other file no longer wait; the second finds the same
    // state and stays silent. The store step reads the good file again first, since nothing is
    // waiting by then.
    testsupport::checkSteps(&preview,
        {
            { "two records", read(good), always, { "summary" } },
            { "the same file again", read(good), always, {}, {}, { "summary" } },
            { "other records", read(other), always, { "summary" } },
            { "damaged file", read(damaged), always, { "summary" } },
            { "damaged again", read(damaged), always, {}, { "summary" } },
            { "stored",
                [&] {
                    read(good)();
                    testsupport::await(preview.store());
                },
                always, {}, {}, { "summary" } },
            { "nothing to store", [&] { testsupport::await(preview.store()); }, always, {}, { "summary" } },
        });
    // Two store calls were awaited but only the first had records waiting, so the store action ran
    // once.
    EXPECT_EQ(stored, 1);
}
