/*
 * Checks the controllers behind the source screens (groups, merging, chooser, crash dialog, QR,
 * list) and the two item models under the lists. The controller tests mostly put sources in the
 * store through Dbm, let a controller load them, wait for the event loop to bring the result, then
 * compare the controller's values, its signals and what the store or the prefs hold afterwards.
 * Others load the real QML page or dialog in a window and drive it by keys, clicks and invoked
 * methods. The fixture shares one engine and one window between its helpers and its teardown. The
 * model tests need neither store nor window, so they run without the fixture.
 */
#include "ui/sources/SourceScreens.h"
#include "ui/sources/ChooseSourceLogic.h"
#include "ui/sources/MergeSourceLogic.h"
#include "ui/sources/QrLogic.h"
#include "ui/sources/QrScanner.h"
#include "ui/sources/SourceCrashLogic.h"
#include "ui/sources/SourceGridModel.h"
#include "ui/sources/SourceGroupLogic.h"
#include "ui/sources/SourceListModel.h"
#include "ui/sources/SourceLogic.h"

#include "business/dbm/BookSourceDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/dbm/RecordDbm.h"
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsOther.h"
#include "business/prefs/PrefsSystem.h"
#include "business/source/SourceService.h"
#include "common/Tr.h"
#include "fs/FsEntities.h"
#include "router/ControllerRegistry.h"
#include "router/Router.h"
#include "tests/support/NotifyWatch.h"
#include "tests/support/TestUtil.h"
#include "tests/ui/components-shared/ScreenTest.h"
#include "ui/components-shared/AppDialogLogic.h"
#include "ui/components-shared/AppTheme.h"
#include "ui/components-shared/AppTranslation.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <algorithm>
#include <ostream>

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the global namespace,
// where QString lives, and not in the unnamed one below. With it a failed comparison prints the
// text itself.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

using namespace std::chrono_literals;
using testsupport::await;
using testsupport::checkSteps;
using testsupport::drainEvents;
using testsupport::waitUntil;

namespace {

// Common ground of the tests that need a store or a page: sources go in through store(), pages
// come up through showPage(), and both the window and the engine stay alive until TearDown().
class SourceScreensTest : public ScreenTest
{
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        // A static of the service, so it holds for whichever test uses the service next; without a
        // delay the first load can start at once and the bounded waits are not spent on it.
        SourceService::firstLoadDelay = 0ms;
        SourceScreens::installDialogs();
    }
    void TearDown() override
    {
        // The order matters: the window's objects were made by the engine, so they go first, and
        // the controllers go last because the page's bindings read them until then. The events are
        // drained before the base teardown, so work queued by these deletions still finds the
        // base's set-up in place.
        window.reset();
        engine.reset();
        ControllerRegistry::instance().clear();
        drainEvents();
        ScreenTest::TearDown();
    }

    // Starts from BookSource::empty(), so a field not passed here keeps its default there. The URL
    // is the key by which the tests look a source up again; name, group, weight and respond time
    // matter where a test sorts, filters or groups.
    static BookSource source(const QString &url, const QString &name, const QString &group = {}, qint64 weight = 0,
        qint64 respondTime = 0, bool enabled = true)
    {
        BookSource s = BookSource::empty();
        s.bookSourceUrl = url;
        s.bookSourceName = name;
        s.bookSourceGroup = group;
        s.weight = weight;
        s.respondTime = respondTime;
        s.enabled = enabled;
        return s;
    }
    // Blocks until the upsert is done, so a controller made on the next line loads a store that
    // already holds the rows.
    static void store(std::vector<BookSource> list) { await(Dbm::source()->upsert(std::move(list))); }
    // Keeps the order of the list, which lets the tests compare order as well as content.
    static QStringList urls(const std::vector<BookSource> &list)
    {
        QStringList out;
        for (const BookSource &s : list)
            out << s.bookSourceUrl;
        return out;
    }
    // The rows come in the order the store gives them, so a caller that cares about content alone
    // sorts the result first.
    static QStringList stored() { return urls(await(Dbm::source()->gets())); }

    // Loads a page with its controller; fails on any QML warning.
    QQuickWindow *showPage(const char *page, QObject *controller, QSize size = { 1000, 700 })
    {
        engine = makeEngine();
        // The controller belongs to C++: the callers put it into ControllerRegistry, which
        // TearDown() clears. Saying so explicitly keeps the QML engine's garbage collector from
        // deleting it as well.
        QQmlEngine::setObjectOwnership(controller, QQmlEngine::CppOwnership);
        // The page and, over it, the app's dialog host.
        const QByteArray qml
            = QByteArray("import QtQuick\nimport QtQuick.Controls\nimport Reader.Shared\nimport Reader.Sources\n"
                         "ApplicationWindow { id: host; width: ")
            + QByteArray::number(size.width()) + " ; height: " + QByteArray::number(size.height())
            + "; visible: true\n required property QtObject controller\n " + page
            + " { anchors.fill: parent; controller: host.controller }\n AppDialogHost {} }";
        QQmlComponent component(engine.get());
        // Nothing is read from this URL; it names the inline document in error messages and is the
        // base for relative paths in it.
        component.setData(qml, QUrl(QStringLiteral("qrc:/test/Host.qml")));
        // The host declares `controller` as a required property, so it must be given at creation.
        // Set afterwards, it would be too late: the component would fail to create.
        window.reset(component.createWithInitialProperties({ { "controller", QVariant::fromValue(controller) } }));
        EXPECT_TRUE(window) << component.errorString().toStdString();
        // The checks here are EXPECT and not ASSERT because ASSERT returns without a value and
        // this function returns one. On failure the result is null, so each caller asserts on it
        // before going on.
        auto *win = qobject_cast<QQuickWindow *>(window.get());
        if (win) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(win));
        }
        return win;
    }
    // Saves pictures of the window for a person to look at. Without READER_GRAB_DIR it returns at
    // once, so an ordinary run neither changes the theme or language nor writes a file.
    void grab(QQuickWindow *win, const QString &name)
    {
        const QString dir = qEnvironmentVariable("READER_GRAB_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        struct Shot {
            const char *suffix;
            ThemeMode mode;
            LocaleId locale;
        };
        // Four pictures per name: Simplified Chinese in light and dark, then US English and Hong
        // Kong Chinese in light. The suffix ends the file name, so `source-list` gives
        // `source-list-dark-zh_CN.png` for the second one.
        for (const Shot &s : std::vector<Shot> { { "light-zh_CN", ThemeMode::light, { "zh", "CN" } },
                 { "dark-zh_CN", ThemeMode::dark, { "zh", "CN" } }, { "light-en_US", ThemeMode::light, { "en", "US" } },
                 { "light-zh_HK", ThemeMode::light, { "zh", "HK" } } }) {
            PrefsSystem::themeMode(s.mode);
            PrefsSystem::locale(s.locale);
            // The bindings need a turn of the event loop to follow the new theme and language, and
            // the window has to settle, before the picture is taken.
            drainEvents(20);
            EXPECT_TRUE(waitSettled(win));
            EXPECT_TRUE(win->grabWindow().save(
                dir + QLatin1Char('/') + name + QLatin1Char('-') + QLatin1String(s.suffix) + QStringLiteral(".png")));
        }
        // The loop ends in zh_HK; putting light and US English back keeps the rest of the test
        // independent of which variant came last.
        PrefsSystem::themeMode(ThemeMode::light);
        PrefsSystem::locale(LocaleId { "en", "US" });
    }
};

// --- groups ---

TEST_F(SourceScreensTest, GroupsListUngroupedFirstAndGiveItBackAsTheEmptyName)
{
    store({ source("http://a.test", "a", "news"), source("http://b.test", "b", ""),
        source("http://c.test", "c", "comics") });
    SourceGroupLogic choose(GroupPageType::Choose);
    await(choose.reload());
    // The ungrouped entry must be first, so it is taken off on its own. The order of the others is
    // not part of this check, which is why they are sorted before the comparison.
    QStringList names = choose.groups();
    EXPECT_EQ(names.takeFirst(), SourceGroupLogic::kUngrouped);
    names.sort();
    EXPECT_EQ(names, (QStringList { "comics", "news" }));

    // The empty name goes in and becomes the kUngrouped entry inside the controller;
    // commitSelection() turns it back into the empty name. Callers therefore deal in stored group
    // names and the marker stays within the sheet.
    choose.selectMulti({ QString(), QStringLiteral("news") });
    EXPECT_TRUE(choose.isSelected(SourceGroupLogic::kUngrouped));
    QSignalSpy finished(&choose, &SourceGroupLogic::finished);
    choose.commitSelection();
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.at(0).at(0).toStringList(), (QStringList { "", "news" }));

    // Two of the three entries are selected here, so the first toggle completes the selection and
    // the second one, finding it complete, clears it.
    choose.toggleSelectAll();
    EXPECT_EQ(choose.selectionList().size(), 3);
    choose.toggleSelectAll();
    EXPECT_TRUE(choose.selectionList().isEmpty()) << "select all with everything selected empties it";

    // Deleting groups leaves their sources, ungrouped.
    choose.onTapGroup(QStringLiteral("news"));
    // The selection was just emptied, so `news` is the one group removed. Its source a.test joins
    // b.test under the empty name: three sources remain, in the groups "" and `comics`.
    await(choose.removeSelectionTask());
    EXPECT_EQ(choose.groups(), (QStringList { SourceGroupLogic::kUngrouped, "comics" }));
    EXPECT_EQ(await(Dbm::source()->count()), 3);
    QStringList left = await(Dbm::source()->getGroups());
    left.sort();
    EXPECT_EQ(left, (QStringList { "", "comics" }));

    // Renaming to an existing name merges the two in storage.
    await(choose.renameTask(QStringLiteral("comics"), QStringLiteral("news2")));
    EXPECT_EQ(choose.groups().last(), QStringLiteral("news2"));
    // kNotEditing is a value of its own, because an empty editing name already has a meaning: the
    // sheet is entering a new group.
    EXPECT_EQ(choose.editing(), SourceGroupLogic::kNotEditing);
}

TEST_F(SourceScreensTest, MovingTakesOneTappedGroupAndNewGroupsAreNotStored)
{
    store({ source("http://a.test", "a", "news") });
    SourceGroupLogic move(GroupPageType::Move);
    await(move.reload());
    QSignalSpy finished(&move, &SourceGroupLogic::finished);

    move.onTapGroup(QString()); // the add entry: edit a new name
    EXPECT_EQ(move.editing(), QString());
    // Renaming from the empty name adds `fresh` to the sheet's list. No source carries that name
    // yet, so the store still knows `news` alone, and adding a name does not finish the sheet.
    await(move.renameTask(QString(), QStringLiteral("fresh")));
    EXPECT_TRUE(move.groups().contains(QStringLiteral("fresh")));
    EXPECT_EQ(await(Dbm::source()->getGroups()), QStringList { "news" });
    EXPECT_TRUE(finished.isEmpty());

    // In Move mode a tap is the whole choice, so each of these three calls finishes by itself with
    // one group. Tapping the ungrouped entry and moveOut() give the same answer, the empty name.
    move.onTapGroup(QStringLiteral("fresh"));
    move.onTapGroup(SourceGroupLogic::kUngrouped);
    move.moveOut();
    ASSERT_EQ(finished.size(), 3);
    EXPECT_EQ(finished.at(0).at(0).toStringList(), QStringList { "fresh" });
    EXPECT_EQ(finished.at(1).at(0).toStringList(), QStringList { "" });
    EXPECT_EQ(finished.at(2).at(0).toStringList(), QStringList { "" });
}

// Each change fires the signals of the values it changed and no other: a tap on a chip leaves
// the bindings on the group names alone.
TEST_F(SourceScreensTest, GroupSheetNotifiesOnlyTheValuesAChangeChanged)
{
    store({ source("http://a.test", "a", "news"), source("http://b.test", "b", "comics") });
    SourceGroupLogic groups(GroupPageType::Choose);
    // Makes the condition a step waits for. The inner lambda copies `count`, since the parameter
    // is gone by the time the condition is polled, and refers to `groups`, which outlives the
    // steps.
    const auto loaded = [&](int count) { return [&groups, count] { return groups.groups().size() == count; }; };
    // A step holds a label, an action, a condition to wait for (or none), the properties that must
    // notify and those that must stay silent; `loading`, where it appears, is kept apart from both
    // lists. The load waits for three entries though no source is ungrouped, so that entry is
    // listed regardless. The rename also notifies `selection`, because the renamed `news` was
    // ticked. The keyword `com` fits `comics` and not `news2`; the second entry left is the
    // ungrouped one.
    checkSteps(&groups,
        {
            { "load", [&] { groups.ready(); }, loaded(3), { "groups" }, { "selection", "editing", "editText" },
                { "loading" } },
            { "tap", [&] { groups.onTapGroup(QStringLiteral("news")); }, {}, { "selection" },
                { "groups", "editing", "editText" } },
            { "edit", [&] { groups.edit(QStringLiteral("news")); }, {}, { "editing", "editText" },
                { "groups", "selection" } },
            { "type", [&] { groups.setEditText(QStringLiteral("news2")); }, {}, { "editText" },
                { "groups", "selection", "editing" } },
            { "rename", [&] { await(groups.renameTask(QStringLiteral("news"), QStringLiteral("news2"))); }, {},
                { "groups", "selection", "editing", "editText" } },
            { "select all", [&] { groups.toggleSelectAll(); }, {}, { "selection" },
                { "groups", "editing", "editText" } },
            { "keyword", [&] { groups.setKeyword(QStringLiteral("com")); }, loaded(2), { "groups" },
                { "selection", "editing", "editText" }, { "loading" } },
        });
}

// --- merging ---

TEST_F(SourceScreensTest, MergeGroupsByHostAndNeverGroupsHostlessUrls)
{
    // The host is compared in lower case and without port, path, query or fragment, so the first
    // two rows land in the same group. Text without a host, including a file URL, gives the empty
    // string.
    const struct {
        const char *url;
        const char *host;
    } hosts[] = {
        { "https://Example.COM:8080/path?q#f", "example.com" },
        { "http://example.com", "example.com" },
        { "no host at all", "" },
        { "file:///tmp/x", "" },
        { "", "" },
    };
    for (const auto &h : hosts)
        EXPECT_EQ(MergeSourceLogic::hostOf(QString::fromLatin1(h.url)), QLatin1String(h.host)) << h.url;

    // Three spellings of one host, two URLs without a host and one site on its own. The three rows
    // of the site differ in weight, respond time, length and enabled state, so that the keep rules
    // below can give different answers.
    store({ source("http://site.test/a", "a1", "", 1, 500), source("https://SITE.test:81/longer-url", "a2", "", 2, 0),
        source("http://site.test/b?x#y", "a3", "", 0, 90, false), source("no-host-1", "n1"), source("no-host-2", "n2"),
        source("http://alone.test", "solo") });
    MergeSourceLogic merge;
    await(merge.reloadElements());
    // One group out of six sources: a host with a single source is not a group, and the two
    // hostless ones do not form a group although hostOf() gives both the same empty string.
    ASSERT_EQ(merge.groupCount(), 1);
    EXPECT_EQ(merge.groups().front().first, QStringLiteral("site.test"));
    EXPECT_EQ(merge.groupedCount(), 3);
    // Watches every later change of the model and stops the run at the first breach of the item
    // model contract, which the value comparisons below would not notice.
    QAbstractItemModelTester tester(merge.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);

    struct Rule {
        const char *name;
        void (MergeSourceLogic::*apply)();
        QStringList kept;
    };
    // Rows stand in descending weight here, so a2 (weight 2) is first and `enabled` lists a2
    // before a1, leaving out the disabled a3. `fastest` keeps a2, whose respond time is 0, over
    // 500 and 90. `shortest` goes by the URL's length: 18 characters against 22 and 31.
    const Rule rules[] = {
        { "first", &MergeSourceLogic::keepFirst, { "https://SITE.test:81/longer-url" } },
        { "enabled", &MergeSourceLogic::keepEnabled, { "https://SITE.test:81/longer-url", "http://site.test/a" } },
        { "fastest", &MergeSourceLogic::keepFastest, { "https://SITE.test:81/longer-url" } },
        { "shortest", &MergeSourceLogic::keepShortest, { "http://site.test/a" } },
    };
    // The rules run one after another on the same controller, so this also shows that each
    // replaces the choice before it: `fastest` ends with one row although `enabled` had just kept
    // two.
    for (const Rule &r : rules) {
        (merge.*r.apply)();
        EXPECT_EQ(merge.kept(), r.kept) << r.name;
    }
    merge.check(QStringLiteral("http://site.test/b?x#y"), true);
    EXPECT_EQ(merge.keptCount(), 2);
    await(merge.confirm());
    QStringList left = stored();
    left.sort();
    EXPECT_EQ(left,
        (QStringList {
            "http://alone.test", "http://site.test/a", "http://site.test/b?x#y", "no-host-1", "no-host-2" }));
    EXPECT_EQ(merge.groupCount(), 1) << "two of the site are still there";
    // Keeping no row at all is a valid choice: of the five sources left, the two of the site are
    // deleted and the two hostless ones and the lone site remain.
    merge.check(QStringLiteral("http://site.test/a"), false);
    merge.check(QStringLiteral("http://site.test/b?x#y"), false);
    await(merge.confirm());
    EXPECT_EQ(merge.groupCount(), 0);
    EXPECT_EQ(await(Dbm::source()->count()), 3) << "unchecking every row deletes every grouped source";
}

TEST_F(SourceScreensTest, MergeNotifiesOnlyTheValuesAChangeChanged)
{
    // The first row of the group is disabled, so keepEnabled() has something to leave out, and the
    // later switch has something to turn on.
    store({ source("http://site.test/a", "a1", "", 0, 0, false), source("http://site.test/bb", "a2"),
        source("http://site.test/ccc", "a3"), source("http://alone.test", "solo") });
    MergeSourceLogic merge;
    const QStringList counts { "groupCount", "groupedCount" };
    // keepEnabled() keeps `bb` and `ccc`; repeating it changes nothing and must be silent.
    // Unchecking `bb` leaves `ccc` alone. Switching `a` on alters the stored source and not the
    // choice, so no count may notify; that step waits on the store because toggle() is not
    // awaited. Confirming then leaves one source of the site, the group disappears, and all the
    // counts change together.
    checkSteps(&merge,
        {
            { "load", [&] { merge.ready(); }, [&] { return merge.groupCount() == 1; },
                counts + QStringList { "keptCount", "statistic" }, {}, { "loading" } },
            { "keep enabled", [&] { merge.keepEnabled(); }, {}, { "keptCount", "statistic" }, counts },
            { "same choice again", [&] { merge.keepEnabled(); }, {}, {},
                counts + QStringList { "keptCount", "statistic" } },
            { "uncheck", [&] { merge.check(QStringLiteral("http://site.test/bb"), false); }, {},
                { "keptCount", "statistic" }, counts },
            { "switch", [&] { merge.toggle(QStringLiteral("http://site.test/a"), true); },
                [&] { return await(Dbm::source()->get(QStringLiteral("http://site.test/a")))->enabled; }, {},
                counts + QStringList { "keptCount", "statistic" } },
            { "confirm", [&] { await(merge.confirm()); }, {}, counts + QStringList { "keptCount", "statistic" }, {},
                { "loading" } },
        });
}

// --- chooser ---

TEST_F(SourceScreensTest, ChooserStoresTheWholeSelectionAndReturnsOnlyWhatItShows)
{
    // The weights give the store's order a, b, c. With c.test preselected below, its place at the
    // top can come from the selection alone.
    store({ source("http://a.test", "alpha", "g1", 9), source("http://b.test", "beta", "g2", 5),
        source("http://c.test", "gamma", "", 1) });
    // gone.test is selected in the prefs but is not in the store. It does not show in the list and
    // must still survive a confirm.
    PrefsOther::selectedSources({ "http://c.test", "http://gone.test" });
    PrefsOther::selectedSourceGroups({ "g1" });
    ChooseSourceLogic chooser;
    QAbstractItemModelTester tester(chooser.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    chooser.ready();
    ASSERT_TRUE(waitUntil([&] { return chooser.sources().size() == 3; }));
    EXPECT_EQ(urls(chooser.sources()), (QStringList { "http://c.test", "http://a.test", "http://b.test" }))
        << "selected first, then the store's order";
    EXPECT_TRUE(chooser.model()->data(chooser.model()->index(0), SourceListModel::CheckedRole).toBool());

    chooser.toggleSelect(QStringLiteral("http://a.test"));
    // `alp` fits the name `alpha`, so b and c drop out of the list while c stays selected. The
    // filter for selected rows then still shows a.test, which was ticked one step earlier.
    chooser.setKeyword(QStringLiteral("alp"));
    ASSERT_TRUE(waitUntil([&] { return chooser.sources().size() == 1; }));
    chooser.toggleOnlySelected();
    EXPECT_EQ(chooser.model()->rowCount(), 1);

    // Without the group tab the stored groups stay.
    const std::vector<BookSource> result = chooser.confirm();
    // The result is the selection cut down to the rows in view, so the selected c.test is not
    // returned while the keyword hides it.
    EXPECT_EQ(urls(result), QStringList { "http://a.test" });
    // The whole selection is stored, in the order it came about: the two earlier entries, hidden
    // or gone, then the new one.
    EXPECT_EQ(PrefsOther::selectedSources(), (QStringList { "http://c.test", "http://gone.test", "http://a.test" }));
    EXPECT_EQ(PrefsOther::selectedSourceGroups(), QStringList { "g1" });

    // The group tab's choice is stored on confirm; the ungrouped marker is stored as no group.
    auto *groups = qobject_cast<SourceGroupLogic *>(chooser.groupLogic());
    ASSERT_TRUE(groups);
    EXPECT_TRUE(groups->isSelected(QStringLiteral("g1")));
    // `g1` was ticked from the prefs, so tapping it clears it. The selection becomes the ungrouped
    // entry and `g2`, of which `g2` alone reaches the prefs.
    groups->onTapGroup(SourceGroupLogic::kUngrouped);
    groups->onTapGroup(QStringLiteral("g1"));
    groups->onTapGroup(QStringLiteral("g2"));
    chooser.confirm();
    EXPECT_EQ(PrefsOther::selectedSourceGroups(), QStringList { "g2" });

    // The group tab's own commit stores its choice too; its exit stores nothing.
    groups->onTapGroup(QStringLiteral("g1"));
    // Leaving keeps the stored groups as they were but does not undo the tick on `g1`, which is
    // why the commit two lines on stores both groups. They come out as `g1`, `g2` although `g2`
    // was tapped first.
    groups->exit();
    EXPECT_EQ(PrefsOther::selectedSourceGroups(), QStringList { "g2" });
    groups->commitSelection();
    EXPECT_EQ(PrefsOther::selectedSourceGroups(), (QStringList { "g1", "g2" }));
}

TEST_F(SourceScreensTest, ChooserNotifiesOnlyTheValuesAChangeChanged)
{
    store({ source("http://a.test", "alpha"), source("http://b.test", "beta") });
    PrefsOther::selectedSources({ "http://a.test" });
    ChooseSourceLogic chooser;
    // The stored selection of a.test moves `selectedCount` during the load. Checking a row that is
    // already checked must notify nothing, and neither may the keyword: a selected row hidden by
    // the filter still counts.
    checkSteps(&chooser,
        {
            { "load", [&] { chooser.ready(); }, [&] { return chooser.sources().size() == 2; }, { "selectedCount" },
                { "onlySelected" }, { "loading" } },
            { "select", [&] { chooser.toggleSelect(QStringLiteral("http://b.test")); }, {}, { "selectedCount" },
                { "onlySelected" } },
            { "check a checked one", [&] { chooser.check(QStringLiteral("http://b.test"), true); }, {}, {},
                { "selectedCount", "onlySelected" } },
            { "only selected", [&] { chooser.toggleOnlySelected(); }, {}, { "onlySelected" }, { "selectedCount" } },
            { "keyword", [&] { chooser.setKeyword(QStringLiteral("alp")); },
                [&] { return chooser.sources().size() == 1; }, {}, { "selectedCount", "onlySelected" }, { "loading" } },
        });
}

// --- crashed sources ---

TEST_F(SourceScreensTest, CrashDialogActsOnItsListAndExportsWhatIsLeft)
{
    store({ source("http://a.test", "a"), source("http://b.test", "b"), source("http://c.test", "c") });
    // One crash record, for a.test, while the dialog is given all three sources. The controller
    // works on the list passed to setSources() and does not derive it from the records.
    await(Dbm::crashSource()->add(QStringLiteral("http://a.test")));
    SourceCrashLogic crash;
    crash.setSources(await(Dbm::source()->gets()));
    // toggleTask() flips the stored state, so the second call brings back what the first one
    // changed.
    await(crash.toggleTask(QStringLiteral("http://a.test")));
    EXPECT_FALSE(await(Dbm::source()->get(QStringLiteral("http://a.test")))->enabled);
    await(crash.toggleTask(QStringLiteral("http://a.test")));
    EXPECT_TRUE(await(Dbm::source()->get(QStringLiteral("http://a.test")))->enabled);

    await(crash.removeTask(QStringLiteral("http://b.test")));
    EXPECT_EQ(crash.count(), 2);
    EXPECT_EQ(await(Dbm::crashSource()->gets()).size(), 1u) << "its crash record stays";

    QString exported;
    QByteArray content;
    // Takes the place of handing the file on. It reads the content while the export still awaits
    // the answer, so the checks below do not depend on how long the file exists. Path and content
    // land in the locals, and the second export overwrites them.
    SourceService::shareFile = [&](QString path) -> QCoro::Task<bool> {
        exported = path;
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            content = f.readAll();
        co_return true;
    };
    EXPECT_TRUE(await(crash.exportTask()));
    // The number in brackets is the count of exported sources: three were listed and b.test has
    // been removed.
    EXPECT_TRUE(QFileInfo(exported).fileName().startsWith(QStringLiteral("ShuYuan(2)-ShanTui-")));
    EXPECT_EQ(ordered_json::parse(content.toStdString()).size(), 2u);

    // The loop reads the whole store, so it covers both sources that are left, not just the one
    // with a crash record.
    await(crash.disableAllTask());
    for (const BookSource &s : await(Dbm::source()->gets()))
        EXPECT_FALSE(s.enabled) << s.bookSourceUrl.toStdString();

    SourceCrashLogic empty;
    EXPECT_TRUE(await(empty.exportTask())) << "an empty list still exports an empty array";
    EXPECT_TRUE(QFileInfo(exported).fileName().startsWith(QStringLiteral("ShuYuan(0)-ShanTui-")));
    EXPECT_EQ(content, QByteArray("[]"));
}

// The dialog of the home shell's crash note: it lists the note's sources over the window, and
// deleting the crash records closes it and ends the note.
TEST_F(SourceScreensTest, CrashDialogListsTheNoteAndDeletingTheRecordsClosesIt)
{
    store({ source("http://a.test", "a"), source("http://b.test", "b") });
    await(Dbm::crashSource()->add(QStringLiteral("http://a.test")));
    SourceScreens::installDialogs();
    // Built by hand and not with showPage(), because the dialog needs neither a page nor a
    // controller: the host alone shows the request over an empty window.
    engine = makeEngine();
    QQmlComponent component(engine.get());
    // As the app's window: the controls follow the theme.
    component.setData("import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Controls.Material\n"
                      "import Reader.Shared\nApplicationWindow { width: 1280; height: 800; visible: true\n"
                      " Material.theme: AppTheme.dark ? Material.Dark : Material.Light\n"
                      " Material.background: AppTheme.background\n Material.foreground: AppTheme.onBackground\n"
                      " AppDialogHost {} }",
        QUrl(QStringLiteral("qrc:/test/Host.qml")));
    window.reset(component.create());
    auto *win = qobject_cast<QQuickWindow *>(window.get());
    ASSERT_TRUE(win) << component.errorString().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(win));
    // The test owns the note and the dialog host gets a plain pointer, so the note has to outlive
    // the dialog; it is also what tells below that the dialog has dismissed it.
    std::unique_ptr<SourceCrashNote> note(new SourceCrashNote(await(Dbm::source()->gets())));
    AppDialogs::instance()->showRequest(note.get());
    QObject *dialog = nullptr;
    // The dialog is made on request, so it may not exist on the first polls. `opened` turns true
    // once the opening transition is over, and its contents are looked up after that.
    ASSERT_TRUE(waitUntil([&] {
        dialog = findDeep(win, QStringLiteral("sourceCrashDialog"));
        return dialog && dialog->property("opened").toBool();
    }));
    QObject *grid = findDeep(dialog, QStringLiteral("crashGrid"));
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->property("count").toInt(), 2);
    grab(win, QStringLiteral("source-crash"));
    // The same dialog once more in a narrow window, for the picture of its smallest layout.
    win->resize(375, 667);
    grab(win, QStringLiteral("source-crash-min"));

    // Emits the button's own signal, which runs its handler without depending on where the button
    // lies after the resize.
    QMetaObject::invokeMethod(findDeep(dialog, QStringLiteral("crashDeleteRecords")), "clicked");
    ASSERT_TRUE(waitUntil([&] { return note->isFinished(); })) << "closed, the note is dismissed";
    EXPECT_TRUE(await(Dbm::crashSource()->gets()).empty());
    EXPECT_TRUE(waitUntil([&] { return !findDeep(win, QStringLiteral("sourceCrashDialog")); }));
    EXPECT_EQ(await(Dbm::source()->gets()).size(), 2u) << "the sources stay";
}

TEST_F(SourceScreensTest, CrashDialogCountFiresOnlyWhenTheListChanges)
{
    store({ source("http://a.test", "a"), source("http://b.test", "b") });
    SourceCrashLogic crash;
    // `count` follows the number of rows: it changes from 0 to 2 with the list and to 1 with the
    // removal. Switching one source or disabling all of them changes rows in place and must leave
    // it silent.
    checkSteps(&crash,
        {
            { "list", [&] { crash.setSources(await(Dbm::source()->gets())); }, {}, { "count" } },
            { "switch", [&] { await(crash.toggleTask(QStringLiteral("http://a.test"))); }, {}, {}, { "count" } },
            { "remove", [&] { await(crash.removeTask(QStringLiteral("http://b.test"))); }, {}, { "count" } },
            { "disable all", [&] { await(crash.disableAllTask()); }, {}, {}, { "count" } },
        });
}

namespace {

// Opens the QR page and writes its answer to `out` once the page is left. The arguments are taken
// by value because the coroutine's frame must own them across the suspension. QCoro starts a task
// at once and lets it run on when the returned object is dropped, so callers can ignore the
// result; the shared pointer keeps the target alive for as long as the coroutine needs it.
QCoro::Task<void> pushQr(QVariant title, std::shared_ptr<QVariant> out)
{
    *out = co_await Router::instance().push(QStringLiteral("/qr"), std::move(title));
}

} // namespace

TEST_F(SourceScreensTest, QrPageReturnsTheTextOfAPickedPictureAndStaysWithoutACode)
{
    SourceScreens::install();
    // The text has a query and percent-encoded bytes, so an answer that was decoded or re-encoded
    // on the way would not compare equal.
    const QString text = QStringLiteral("http://127.0.0.1:1/sources.json?a=1&b=%E4%BA%8C");
    const ZXing::BitMatrix bits
        = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode).encode(text.toStdString(), 200, 200);
    QImage image(bits.width(), bits.height(), QImage::Format_Grayscale8);
    // A set bit is a dark module of the code, hence black.
    for (int y = 0; y < bits.height(); ++y)
        for (int x = 0; x < bits.width(); ++x)
            image.setPixel(x, y, bits.get(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    const QString qr = QDir(FsEntities::tmp()).filePath(QStringLiteral("qr.png"));
    ASSERT_TRUE(image.save(qr));
    // A file with a picture's name and no picture in it. Together with the path that does not
    // exist it covers both ways a picture can fail to load.
    const QString damaged = QDir(FsEntities::tmp()).filePath(QStringLiteral("damaged.png"));
    QFile f(damaged);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    f.close();

    // Gives the router a page underneath, so that leaving the QR page has somewhere to return to
    // and the route can be checked afterwards.
    Router::instance().pushNamed(QStringLiteral("/"));
    struct Case {
        const char *name;
        QVariant title;
        QString shown;
    } cases[]
        = { { "a title", Tr::text(QStringLiteral("common_qrImport")), Tr::text(QStringLiteral("common_qrImport")) },
              { "no title", QVariant(), Tr::text(QStringLiteral("common_qr")) } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A marker the page would not return, so that an answer, even an empty one, can be told
        // from no answer yet.
        auto result = std::make_shared<QVariant>(QStringLiteral("pending"));
        pushQr(c.title, result);
        // pushQr() runs up to its first suspension before it returns, and by then the controller
        // is expected in the registry; no wait is needed in between.
        QrLogic *logic = ControllerRegistry::instance().find<QrLogic>();
        ASSERT_TRUE(logic);
        logic->ready();
        EXPECT_EQ(logic->title(), c.shown);
        // No code in the picture (or no picture at all): the page stays for another try.
        EXPECT_FALSE(logic->pickImage(QUrl::fromLocalFile(damaged)));
        EXPECT_FALSE(logic->pickImage(QUrl::fromLocalFile(QDir(FsEntities::tmp()).filePath("absent.png"))));
        EXPECT_EQ(Router::instance().currentRoute(), QStringLiteral("/qr"));
        // After two failed tries the same page still takes a good picture. It returns true at
        // once, but the answer travels back through the suspended push, so the result has to be
        // waited for.
        EXPECT_TRUE(logic->pickImage(QUrl::fromLocalFile(qr)));
        ASSERT_TRUE(waitUntil([&] { return *result != QVariant(QStringLiteral("pending")); }));
        EXPECT_EQ(result->toString(), text);
        EXPECT_EQ(Router::instance().currentRoute(), QStringLiteral("/"));
    }
}

namespace {

// A camera frame of the picture, in the pixel format cameras commonly hand over.
QVideoFrame frameOf(const QImage &picture)
{
    // On a little-endian machine an ARGB32 pixel lies in memory as blue, green, red, alpha, which
    // is the layout of the BGRA8888 frame, so rows can be copied without converting each pixel.
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    QVideoFrame frame(QVideoFrameFormat(image.size(), QVideoFrameFormat::Format_BGRA8888));
    // A frame that cannot be mapped gives an invalid one; the caller checks isValid() on the frame
    // that matters.
    if (!frame.map(QVideoFrame::WriteOnly))
        return {};
    // Copied row by row, because the frame may pad its lines: bytesPerLine() can be larger than
    // four bytes times the width, and one large copy would then shear the picture.
    for (int y = 0; y < image.height(); ++y)
        memcpy(frame.bits(0) + y * frame.bytesPerLine(0), image.constScanLine(y), size_t(image.width()) * 4);
    // The frame has to be unmapped before it is handed on, since the reader maps it again for
    // itself.
    frame.unmap();
    return frame;
}

// Draws the code off the frame's edge on a coloured ground, as a camera would see it. `margin` is
// the light border around the code that a reader needs to tell it from its surroundings.
QImage qrPicture(const QString &text, int margin)
{
    const ZXing::BitMatrix bits
        = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode).setMargin(margin).encode(text.toStdString(), 240, 240);
    // The extra 80 by 60 pixels are split evenly by the offsets 40 and 30 below, so a code of 240
    // by 240 sits in the middle of a 320 by 300 picture.
    QImage image(bits.width() + 80, bits.height() + 60, QImage::Format_RGB32);
    image.fill(QColor(200, 190, 180)); // the code lies on a desk in the frame
    for (int y = 0; y < bits.height(); ++y)
        for (int x = 0; x < bits.width(); ++x)
            image.setPixel(x + 40, y + 30, bits.get(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    return image;
}

} // namespace

// Camera frames go through the scanner's decoding step: frames without a code are passed over,
// and the first code ends the page with its text, the scanner going with the page. No camera
// on the desktop: nothing is started and the page says so.
TEST_F(SourceScreensTest, QrPageDecodesCameraFramesAndSaysWhenThereIsNoCamera)
{
    SourceScreens::install();
    Router::instance().pushNamed(QStringLiteral("/"));
    const QString text = QStringLiteral("https://127.0.0.1:8/rules.json?x=%E4%BA%8C&y=2");
    auto result = std::make_shared<QVariant>(QStringLiteral("pending"));
    pushQr(QVariant(), result);
    QrLogic *logic = ControllerRegistry::instance().find<QrLogic>();
    ASSERT_TRUE(logic);
    logic->ready();
    // A guarded pointer, because the scanner goes with the page and the test checks for that at
    // the end.
    QPointer<QrScanner> scanner = logic->scanner();
    EXPECT_EQ(scanner->hasCamera(), QrScanner::cameraPresent());
    // The test runs on machines with and without a camera, so it compares with what the system
    // reports and expects an idle scanner just where there is none.
    if (!scanner->hasCamera())
        EXPECT_FALSE(scanner->active());
    QSignalSpy detected(scanner, &QrScanner::detected);

    QImage blank(320, 240, QImage::Format_RGB32);
    blank.fill(Qt::white);
    scanner->feed(frameOf(blank));
    scanner->feed(QVideoFrame()); // an empty frame is skipped
    // Decoding runs on the global thread pool. The first drain lets fed frames reach it, the wait
    // lets the work end, and the second drain delivers what it sent back. Without all three, the
    // zero below could merely mean that nothing had been decoded yet.
    testsupport::drainEvents();
    QThreadPool::globalInstance()->waitForDone();
    testsupport::drainEvents();
    EXPECT_EQ(detected.size(), 0);
    EXPECT_EQ(*result, QVariant(QStringLiteral("pending")));

    const QVideoFrame frame = frameOf(qrPicture(text, 4));
    ASSERT_TRUE(frame.isValid());
    // The same code arrives several times, as it would from a live camera. The last check of the
    // test expects one detection from all three frames.
    for (int i = 0; i < 3; ++i)
        scanner->feed(frame);
    ASSERT_TRUE(waitUntil([&] { return *result != QVariant(QStringLiteral("pending")); }));
    EXPECT_EQ(result->toString(), text);
    EXPECT_EQ(Router::instance().currentRoute(), QStringLiteral("/"));
    // Lets decoding still under way end before the scanner is expected to be gone. The spy keeps
    // its count after the scanner is deleted, so it can still be read below.
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(waitUntil([&] { return scanner.isNull(); }));
    EXPECT_EQ(detected.size(), 1);
}

// --- the list page ---

TEST_F(SourceScreensTest, ListPageLoadsWithoutWarningsAndSelectsAndDeletesByKeys)
{
    std::vector<BookSource> list;
    // Twelve sources spread over no group and two groups, with weights from -2 to 2. Number 7, for
    // example, is in `group 1` with weight 0 and respond time 2100.
    for (int i = 0; i < 12; ++i)
        list.push_back(source(QStringLiteral("http://s%1.test").arg(i), QStringLiteral("Source %1").arg(i),
            i % 3 ? QStringLiteral("group %1").arg(i % 3) : QString(), i % 5 - 2, i * 300));
    store(list);
    // Made before the page, so that warnings given while it loads are collected too; they are
    // checked at the very end, after the dialog has been used.
    WarningCollector warnings;
    auto *logic = new SourceLogic;
    ControllerRegistry::instance().put(logic);
    QAbstractItemModelTester tester(logic->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QQuickWindow *win = showPage("SourcePage", logic);
    ASSERT_TRUE(win);
    // Called once the page is up, so the rows arrive in a view that is already bound to the model.
    logic->ready();
    // The count alone is not enough: the loading flag has to be down as well, or the next steps
    // could run into a load still in progress.
    ASSERT_TRUE(waitUntil([&] { return logic->sourceCount() == 12 && !logic->listLoading(); }));
    drainEvents(10);
    grab(win, QStringLiteral("source-list"));

    // A keyword narrows the list: the cells on screen show the sources left, not the ones they
    // showed before.
    auto *grid = qobject_cast<QQuickItem *>(findDeep(win, QStringLiteral("sourceGrid")));
    ASSERT_TRUE(grid);
    // The URLs of the cells the view has loaded (all of them fit on screen).
    const auto shownUrls = [&] {
        QStringList urls;
        auto *cells = grid->property("model").value<QAbstractItemModel *>();
        for (int r = 0; cells && r < cells->rowCount(); ++r)
            for (int c = 0; c < cells->columnCount(); ++c) {
                QQuickItem *cell = nullptr;
                QMetaObject::invokeMethod(
                    grid, "itemAtCell", Q_RETURN_ARG(QQuickItem *, cell), Q_ARG(QPoint, QPoint(c, r)));
                // The cell is null where the view has not made one, and its URL is empty in the
                // places after the last source; neither counts as shown.
                if (cell && !cell->property("url").toString().isEmpty())
                    urls << cell->property("url").toString();
            }
        urls.sort();
        return urls;
    };
    // The same list as the controller's model has it. Both sides are sorted, so the comparison is
    // about which sources are shown and not about where.
    const auto listedUrls = [&] {
        QStringList urls;
        for (int r = 0; r < logic->model()->rowCount(); ++r)
            urls << logic->model()->index(r, 0).data(SourceListModel::UrlRole).toString();
        urls.sort();
        return urls;
    };
    // `Source 1` fits the names Source 1, 10 and 11; the empty keyword then brings all twelve
    // back, so cells are checked both when the list shrinks and when it grows.
    for (const QString &keyword : { QStringLiteral("Source 1"), QString() }) {
        logic->setKeyword(keyword);
        // The comparison is part of the wait, because the view makes and refills its cells some
        // time after the model has changed.
        ASSERT_TRUE(waitUntil([&] { return !logic->listLoading() && shownUrls() == listedUrls(); }))
            << keyword.toStdString() << ": " << shownUrls().join(' ').toStdString() << " | "
            << listedUrls().join(' ').toStdString();
    }
    EXPECT_EQ(logic->sourceCount(), 12);

    // Key events reach the page's shortcuts in an active window, so the keys below depend on this
    // wait.
    win->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(win));
    // Selecting all by key from the plain list also switches the page to edit mode, which the next
    // check relies on.
    QTest::keyClick(win, Qt::Key_A, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return logic->selectedCount() == 12; }));
    EXPECT_TRUE(logic->editMode());
    drainEvents(10);
    grab(win, QStringLiteral("source-list-edit"));
    QTest::keyClick(win, Qt::Key_Delete);
    QObject *dialog = findDeep(win, QStringLiteral("deleteDialog"));
    ASSERT_TRUE(dialog);
    // The key merely opens the dialog. It is accepted after it is fully open, and the store is
    // checked in between to show that the deletion waits for the answer.
    ASSERT_TRUE(waitUntil([&] { return dialog->property("opened").toBool(); }));
    EXPECT_EQ(await(Dbm::source()->count()), 12) << "nothing goes before the confirm";
    QMetaObject::invokeMethod(dialog, "accept");
    // Two waits, because the list follows the store: first the rows go from the store, then the
    // controller hears of it and its count drops.
    ASSERT_TRUE(waitUntil([&] { return await(Dbm::source()->count()) == 0; }));
    ASSERT_TRUE(waitUntil([&] { return logic->sourceCount() == 0; }));
    grab(win, QStringLiteral("source-list-empty"));
    // Narrowed to messages that mention qml, so a warning from elsewhere in the run does not fail
    // the page.
    EXPECT_TRUE(warnings.warnings().filter(QStringLiteral("qml")).isEmpty())
        << warnings.warnings().join('\n').toStdString();
}

// The list page's values follow the service each on its own signal: entering edit mode or
// ticking a row re-runs no binding on the list's count or the keyword.
TEST_F(SourceScreensTest, ListControllerNotifiesOnlyTheValuesAChangeChanged)
{
    store({ source("http://a.test", "alpha", "g1"), source("http://b.test", "beta", "", 0, 0, false) });
    auto *logic = new SourceLogic;
    ControllerRegistry::instance().put(logic);
    // A load raises and lowers the loading flags on its way, so the steps that reload keep them
    // out of both lists. Ticking b.test must leave the statistic text alone as well as the list's
    // values. In the keyword step `selectedCount` stands in neither list: the ticked b.test is not
    // among the rows that are left.
    checkSteps(logic,
        {
            { "load", [&] { logic->ready(); }, [&] { return logic->sourceCount() == 2 && !logic->listLoading(); },
                { "sourceCount" }, { "keyword", "editMode", "filterShown", "selectedCount" },
                { "listLoading", "loading" } },
            { "edit", [&] { logic->toggleEdit(); }, {}, { "editMode" },
                { "sourceCount", "keyword", "filterShown", "selectedCount", "listLoading" } },
            { "tick", [&] { logic->check(QStringLiteral("http://b.test"), true); }, {}, { "selectedCount" },
                { "sourceCount", "keyword", "filterShown", "editMode", "statisticText" } },
            { "filter sheet", [&] { logic->toggleFilterShow(); }, {}, { "filterShown" },
                { "sourceCount", "keyword", "editMode", "selectedCount" } },
            { "keyword", [&] { logic->setKeyword(QStringLiteral("alp")); },
                [&] { return logic->sourceCount() == 1 && !logic->listLoading(); }, { "keyword", "sourceCount" },
                { "editMode", "filterShown", "hasGroupFilter" }, { "listLoading", "loading" } },
        });
}

// Rows scrolled out are reused for the rows scrolled in: a reused row shows the check and the
// switch of its new source, also after a click on them broke their bindings.
TEST_F(SourceScreensTest, ReusedRowsShowTheirOwnCheckAndSwitch)
{
    std::vector<BookSource> list;
    // The number is padded to three digits, so row 7 is r007. Every third source, starting with
    // the first, is disabled, which puts both switch states among any few neighbouring rows.
    for (int i = 0; i < 300; ++i)
        list.push_back(source(QStringLiteral("http://r%1.test").arg(i, 3, 10, QLatin1Char('0')),
            QStringLiteral("Row %1").arg(i), {}, 0, 0, i % 3 != 0));
    store(list);
    auto *logic = new SourceLogic;
    ControllerRegistry::instance().put(logic);
    QQuickWindow *win = showPage("SourcePage", logic);
    ASSERT_TRUE(win);
    logic->ready();
    ASSERT_TRUE(waitUntil([&] { return logic->sourceCount() == 300 && !logic->listLoading(); }));
    logic->toggleEdit();
    drainEvents(10);
    auto *grid = qobject_cast<QQuickItem *>(findDeep(win, QStringLiteral("sourceGrid")));
    ASSERT_TRUE(grid);
    QAbstractItemModel *model = logic->model();
    // Asks the model, not the cell, what a source's state is, so a cell can be compared with it.
    // An unknown URL is reported with ADD_FAILURE because ASSERT cannot be used in a function that
    // returns a value.
    const auto state = [&](const QString &url, int role) {
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->index(r, 0).data(SourceListModel::UrlRole).toString() == url)
                return model->index(r, 0).data(role).toBool();
        ADD_FAILURE() << "no row " << url.toStdString();
        return false;
    };
    // The cells shown, each with its check box and switch.
    const auto shownCells = [&] {
        QList<QQuickItem *> cells;
        // Cells are children of the view's content item. Those waiting for reuse can still be
        // among the children, so hidden ones are left out, as are the empty places without a URL.
        // The order is that of the children and need not be that of the list.
        auto *content = grid->property("contentItem").value<QQuickItem *>();
        for (QQuickItem *cell : content->childItems())
            if (cell->isVisible() && !cell->property("url").toString().isEmpty())
                cells << cell;
        return cells;
    };
    // A real click, because the control then sets its own `checked`, which is what breaks the
    // binding this test is about. Changing the model would leave the binding whole.
    const auto clickOn = [&](QQuickItem *cell, const char *name) {
        auto *control = qobject_cast<QQuickItem *>(findDeep(cell, QString::fromLatin1(name)));
        ASSERT_TRUE(control);
        const QPointF centre = control->mapToScene(QPointF(control->width() / 2, control->height() / 2));
        QTest::mouseClick(win, Qt::LeftButton, {}, centre.toPoint());
    };
    // The check boxes come with the edit mode's width animation.
    ASSERT_TRUE(waitUntil([&] {
        // Waits until every shown cell has its check box, since expectRowsMatch() and the clicks
        // look it up by name in each of them.
        const QList<QQuickItem *> shown = shownCells();
        return !shown.isEmpty() && std::all_of(shown.begin(), shown.end(), [](QQuickItem *cell) {
            return findDeep(cell, QStringLiteral("rowCheck")) != nullptr;
        });
    }));
    QList<QQuickItem *> cells = shownCells();
    ASSERT_GE(cells.size(), 4);
    // Check one row, switch an enabled one off and a disabled one on.
    const auto pick = [&](bool enabled) {
        // Starts after the first cell, which is used for the check box, so the three clicks go to
        // three different rows. The two switch rows differ by their state.
        for (QQuickItem *cell : cells.mid(1))
            if (state(cell->property("url").toString(), SourceListModel::EnabledRole) == enabled)
                return cell;
        // The cast gives both returns the same type; a bare nullptr would break the deduction of
        // the lambda's return type.
        return static_cast<QQuickItem *>(nullptr);
    };
    QQuickItem *on = pick(true);
    QQuickItem *off = pick(false);
    ASSERT_TRUE(on && off);
    // The URLs are remembered before anything moves: once the view scrolls, the same cell may
    // stand for another source.
    const QString first = cells[0]->property("url").toString();
    const QString second = on->property("url").toString();
    const QString fourth = off->property("url").toString();
    clickOn(cells[0], "rowCheck");
    clickOn(on, "rowSwitch");
    clickOn(off, "rowSwitch");
    ASSERT_TRUE(waitUntil([&] {
        return state(first, SourceListModel::CheckedRole) && !state(second, SourceListModel::EnabledRole)
            && state(fourth, SourceListModel::EnabledRole);
    }));

    // Down a few screens and back: every row shown matches its source.
    const auto expectRowsMatch = [&](const char *where) {
        // With no cell shown the loop would pass without checking anything, so an empty list fails
        // first.
        const QList<QQuickItem *> shown = shownCells();
        ASSERT_FALSE(shown.isEmpty()) << where;
        for (QQuickItem *cell : shown) {
            const QString url = cell->property("url").toString();
            EXPECT_EQ(findDeep(cell, QStringLiteral("rowCheck"))->property("checked").toBool(),
                state(url, SourceListModel::CheckedRole))
                << where << " " << url.toStdString();
            EXPECT_EQ(findDeep(cell, QStringLiteral("rowSwitch"))->property("checked").toBool(),
                state(url, SourceListModel::EnabledRole))
                << where << " " << url.toStdString();
        }
    };
    // Each jump goes further than the one before, so the clicked cells are handed to other
    // sources. Their own earlier clicks must not show on the new rows.
    for (const qreal y : { 700.0, 2000.0, 4000.0 }) {
        grid->setProperty("contentY", y);
        drainEvents(5);
        expectRowsMatch("scrolled down");
    }
    // Back at the top the clicked sources are in view again, perhaps in other cells, and must show
    // the states the clicks gave them.
    grid->setProperty("contentY", 0.0);
    drainEvents(5);
    expectRowsMatch("back at the top");
    // The switches' animations end before the page goes.
    EXPECT_TRUE(waitSettled(win));
}

namespace {

// Sources named `names` in that order; the one named `changed` has another weight.
std::vector<BookSource> sourcesNamed(const QStringList &names, const QString &changed = {})
{
    std::vector<BookSource> out;
    for (const QString &n : names) {
        BookSource s = BookSource::empty();
        s.bookSourceUrl = QStringLiteral("http://") + n + QStringLiteral(".test");
        s.bookSourceName = n;
        // The weight decides the health text the models show: 1 reads as good and -3 does not. The
        // URL comes from the name, so the same name in two lists is the same row, and a different
        // weight makes it a changed row.
        s.weight = n == changed ? -3 : 1;
        out.push_back(std::move(s));
    }
    return out;
}

// One name per letter of `text`.
QStringList letters(const QString &text)
{
    QStringList out;
    for (const QChar c : text)
        out << QString(c);
    return out;
}

} // namespace

// A new list reaches the view as the changes that lead to it, so the rows that stay keep their
// items; only a reshuffle of many ranges resets the model.
TEST(SourceListModelTest, ANewListArrivesAsRangesOfChanges)
{
    // Neighbouring pairs swapped: no long run keeps its order.
    QStringList many;
    QStringList swapped;
    // `i ^ 1` flips the lowest bit, so r0 r1 r2 r3 becomes r1 r0 r3 r2. The size follows
    // kMaxSteps, so the case still exceeds what is done in steps if that limit is changed.
    for (int i = 0; i < SourceListModel::kMaxSteps * 2; ++i) {
        many << QStringLiteral("r%1").arg(i);
        swapped << QStringLiteral("r%1").arg(i ^ 1);
    }
    // The numbers count signals, thus ranges and not rows. From abcdefgh to bdg five rows go in
    // four ranges: a, c, ef and h. From abcde to ebadc the rows b and d stay, so a, c and e are
    // each taken out and put back elsewhere, and the changed b gives one more signal. Emptying
    // three rows is a single range.
    const struct {
        const char *name;
        QStringList from, to;
        QString changed;
        int removed, inserted, changes, resets;
    } cases[] = {
        { "narrowed", letters("abcdefgh"), letters("bdg"), {}, 4, 0, 0, 0 },
        { "widened", letters("bdg"), letters("abcdefgh"), {}, 0, 4, 0, 0 },
        { "narrowed, a staying row changed", letters("abcdefgh"), letters("bdg"), QStringLiteral("d"), 4, 0, 1, 0 },
        { "widened, a staying row changed", letters("bdg"), letters("abcdefgh"), QStringLiteral("g"), 0, 4, 1, 0 },
        { "one left at the start, one came at the end", letters("abcd"), letters("bcde"), {}, 1, 1, 0, 0 },
        { "as many rows, one other", letters("abcd"), letters("abxd"), {}, 1, 1, 0, 0 },
        { "one row changed in place", letters("abc"), letters("abc"), QStringLiteral("b"), 0, 0, 1, 0 },
        { "last row moved first", letters("abcde"), letters("eabcd"), {}, 1, 1, 0, 0 },
        { "moved, one staying row changed", letters("abcde"), letters("ebadc"), QStringLiteral("b"), 3, 3, 1, 0 },
        { "emptied", letters("abc"), {}, {}, 1, 0, 0, 0 },
        { "filled", {}, letters("abc"), {}, 0, 1, 0, 0 },
        { "reshuffled", many, swapped, {}, 0, 0, 0, 1 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SourceListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        // Set before the spies exist, so they count what the second list does and nothing of the
        // first filling.
        model.setSources(sourcesNamed(c.from));
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        model.setSources(sourcesNamed(c.to, c.changed));
        EXPECT_EQ(removed.size(), c.removed);
        EXPECT_EQ(inserted.size(), c.inserted);
        EXPECT_EQ(changes.size(), c.changes);
        EXPECT_EQ(resets.size(), c.resets);
        // The right signals could still leave wrong rows, so the model is read back as well: names
        // in order, and a failing health text on the changed row alone. Where no row is changed,
        // none may fail.
        QStringList shown;
        for (int r = 0; r < model.rowCount(); ++r) {
            shown << model.index(r).data(SourceListModel::NameRole).toString();
            const bool failing = model.index(r).data(SourceListModel::HealthTextRole)
                != Tr::text(QStringLiteral("source_weight_short_good"));
            EXPECT_EQ(failing, shown.back() == c.changed) << shown.back().toStdString();
        }
        EXPECT_EQ(shown, c.to);
    }
}

// The grid shows the list line by line; whatever a new list or a changed row does to the list,
// every cell reads the source at its place afterwards and the cells past the last one are empty.
TEST(SourceGridModelTest, EveryCellShowsTheSourceAtItsPlaceAfterEachChange)
{
    // The grid read cell by cell: names in order, "." for an empty cell, "!" after a failing one.
    const auto cells = [](const SourceGridModel &grid) {
        QString out;
        for (int r = 0; r < grid.rowCount(); ++r)
            for (int c = 0; c < grid.columnCount(); ++c) {
                const QModelIndex at = grid.index(r, c);
                const QString name = at.data(SourceListModel::NameRole).toString();
                out += name.isEmpty() ? QStringLiteral(".") : name;
                // A cell past the last source gives the role's empty value. It is not a good
                // health text either, so without this test each filler would be marked as failing.
                if (at.data(SourceListModel::HealthTextRole).toString()
                    == SourceListModel::emptyValue(SourceListModel::HealthTextRole).toString())
                    continue;
                if (at.data(SourceListModel::HealthTextRole) != Tr::text(QStringLiteral("source_weight_short_good")))
                    out += QLatin1Char('!');
            }
        return out;
    };
    // The last line is filled up to the number of columns: eight sources in three columns take
    // nine cells and end in one dot, and three in four columns end in one as well. An empty list
    // has no lines, so nothing is read.
    const struct {
        const char *name;
        QString from, to, changed;
        int columns;
        QString shown;
    } cases[] = {
        { "narrowed to fewer lines", "abcdefgh", "bdg", {}, 3, "bdg" },
        { "widened to more lines", "bdg", "abcdefgh", {}, 3, "abcdefgh." },
        { "a row changed in place", "abcde", "abcde", "d", 2, "abcd!e." },
        { "last moved first", "abcde", "eabcd", {}, 2, "eabcd." },
        { "emptied", "abc", "", {}, 2, "" },
        { "filled", "", "abc", {}, 4, "abc." },
        { "one column", "abc", "cb", {}, 1, "cb" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The model is declared before the grid that reads it, so it is destroyed after it; the
        // tester goes first of all.
        SourceListModel model;
        SourceGridModel grid;
        QAbstractItemModelTester tester(&grid, QAbstractItemModelTester::FailureReportingMode::Fatal);
        // The columns are set before the source here and after it further down, so both orders are
        // covered.
        grid.setColumns(c.columns);
        grid.setSource(&model);
        model.setSources(sourcesNamed(letters(c.from)));
        model.setSources(sourcesNamed(letters(c.to), c.changed));
        EXPECT_EQ(cells(grid), c.shown);
    }

    // A narrower window: the same sources in more lines; a removed row moves the rest up.
    SourceListModel model;
    SourceGridModel grid;
    QAbstractItemModelTester tester(&grid, QAbstractItemModelTester::FailureReportingMode::Fatal);
    grid.setSource(&model);
    grid.setColumns(3);
    model.setSources(sourcesNamed(letters(QStringLiteral("abcdefg"))));
    EXPECT_EQ(cells(grid), QStringLiteral("abcdefg.."));
    // Seven sources take three lines of three with two fillers, then four lines of two with one.
    // Once b is removed, six sources fill three lines exactly and no filler remains.
    grid.setColumns(2);
    EXPECT_EQ(cells(grid), QStringLiteral("abcdefg."));
    model.removeSource(QStringLiteral("http://b.test"));
    EXPECT_EQ(cells(grid), QStringLiteral("acdefg"));
    // A row changed in place reaches the view as a change of its own cell.
    QSignalSpy changes(&grid, &QAbstractItemModel::dataChanged);
    model.setSources(sourcesNamed(letters(QStringLiteral("acdefg")), QStringLiteral("e")));
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.at(0).at(0).toModelIndex(), grid.index(1, 1));
    EXPECT_EQ(changes.at(0).at(1).toModelIndex(), grid.index(1, 1));
    EXPECT_EQ(cells(grid), QStringLiteral("acde!fg"));
}

TEST_F(SourceScreensTest, TheServiceAsksThroughTheDialogHostAndGetsTheAnswerBack)
{
    store({ source("http://a.test", "a") });
    SourceService &service = SourceService::instance();
    // Links the service's questions to the dialog host. The service itself only emits a request
    // and waits; the page loaded below brings the host that shows it.
    SourceScreens::connectService(service);
    auto *logic = new SourceLogic;
    ControllerRegistry::instance().put(logic);
    QQuickWindow *win = showPage("SourcePage", logic);
    ASSERT_TRUE(win);
    logic->ready();
    ASSERT_TRUE(waitUntil([&] { return logic->sourceCount() == 1; }));

    // The pre-run dialog: the service's request reaches the host, which shows its file; closed
    // without a choice, it answers "cancel" and nothing starts.
    QSignalSpy asked(&service, &SourceService::detectAsked);
    logic->detectAll();
    ASSERT_TRUE(waitUntil([&] { return asked.size() == 1; }));
    // Guarded, because the request is deleted once answered and the test waits for exactly that.
    QPointer<QObject> request = asked.at(0).at(0).value<DetectAsk *>();
    ASSERT_TRUE(request);
    QObject *choice = findDeep(win, QStringLiteral("detectChoice"));
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->property("request").value<QObject *>(), request.data());
    ASSERT_TRUE(waitUntil([&] { return choice->property("opened").toBool(); }));
    grab(win, QStringLiteral("source-detect-dialog"));
    // Closing the dialog has to count as an answer. If it did not, the service would go on waiting
    // and the request would never go.
    QMetaObject::invokeMethod(choice, "reject");
    ASSERT_TRUE(waitUntil([&] { return !request; })) << "answered, the request goes";
    drainEvents(10);
    EXPECT_FALSE(logic->detecting());
    EXPECT_EQ(service.detectQueue().addedCount(), 0);
    EXPECT_TRUE(waitUntil([&] { return !findDeep(win, QStringLiteral("detectChoice")); })) << "the dialog goes too";

    // The import shows what it holds; its confirm stores.
    const QByteArray body = R"([{"bookSourceUrl": "http://new.test", "bookSourceName": "New",
        "ruleContent": {"content": "@js:result"}}, {"x": 1}])";
    const QString path = QDir(FsEntities::tmp()).filePath(QStringLiteral("sources.json"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The array holds one source whose content rule starts with `@js:` and one object without a
    // source URL. The offer should therefore count one source, flag scripts and report one entry
    // skipped.
    f.write(body);
    f.close();
    QSignalSpy importAsked(&service, &SourceService::importAsked);
    logic->importFile(QUrl::fromLocalFile(path));
    ASSERT_TRUE(waitUntil([&] { return importAsked.size() == 1; }));
    auto *offer = importAsked.at(0).at(0).value<ImportAsk *>();
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->count(), 1);
    EXPECT_TRUE(offer->hasScripts()) << "it says the sources carry scripts";
    EXPECT_EQ(offer->skipped(), 1);
    QObject *confirm = findDeep(win, QStringLiteral("importConfirm"));
    ASSERT_TRUE(confirm);
    // The button is clicked by position, so the dialog has to be fully open and at its final place
    // first.
    ASSERT_TRUE(waitUntil([&] { return confirm->property("opened").toBool(); }));
    auto *scripts = findDeep(confirm, QStringLiteral("importScripts"));
    ASSERT_TRUE(scripts);
    EXPECT_TRUE(scripts->property("visible").toBool());
    grab(win, QStringLiteral("source-import-confirm"));
    auto *store = qobject_cast<QQuickItem *>(findDeep(confirm, QStringLiteral("importStore")));
    ASSERT_TRUE(store);
    // The centre is mapped to the scene because the mouse event is sent to the window. The store
    // then holds the source from the start and the imported one, two in all.
    QTest::mouseClick(win, Qt::LeftButton, {}, store->mapToScene(store->boundingRect().center()).toPoint());
    ASSERT_TRUE(waitUntil([&] { return await(Dbm::source()->count()) == 2; }));
    EXPECT_TRUE(QFile::exists(path)) << "an import never removes the file it was given";
    EXPECT_TRUE(waitUntil([&] { return !findDeep(win, QStringLiteral("importConfirm")); }));
}

TEST_F(SourceScreensTest, ARequestMadeBeforeTheHostViewWaitsForIt)
{
    // The app's host view is made after the first frame: a question asked before waits for it.
    store({ source("http://a.test", "a") });
    SourceService &service = SourceService::instance();
    SourceScreens::connectService(service);
    // There is no page yet whose controller would start the service, so the test does it itself
    // and ends it with onHide() below.
    service.onShow();
    ASSERT_TRUE(waitUntil([&] { return service.sources().size() == 1 && !service.loading(); }));
    QSignalSpy asked(&service, &SourceService::detectAsked);
    // The task is kept and not dropped, so that the test can ask whether the question is still
    // open and later await its end.
    QCoro::Task<void> detecting = service.detectAll();
    ASSERT_TRUE(waitUntil([&] { return asked.size() == 1; }));
    QPointer<QObject> request = asked.at(0).at(0).value<DetectAsk *>();
    // Gives the event loop a chance to drop or answer the request early. After that the request
    // must still exist and the task must still be suspended.
    drainEvents(10);
    ASSERT_TRUE(request);
    EXPECT_FALSE(detecting.isReady()) << "the question waits for a view";

    auto *logic = new SourceLogic;
    ControllerRegistry::instance().put(logic);
    // Brings up the first dialog host of the test, and with it the dialog for the request that was
    // made before it existed.
    QQuickWindow *win = showPage("SourcePage", logic);
    ASSERT_TRUE(win);
    QObject *choice = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        choice = findDeep(win, QStringLiteral("detectChoice"));
        return choice && choice->property("opened").toBool();
    }));
    QMetaObject::invokeMethod(choice, "reject");
    // Returns once the rejected dialog has answered the service, so the checks below see a
    // detection that has ended without queueing anything.
    await(std::move(detecting));
    EXPECT_FALSE(service.detecting());
    EXPECT_EQ(service.detectQueue().addedCount(), 0);
    service.onHide();
}

TEST_F(SourceScreensTest, MergeAndChooserPagesLoadWithoutWarnings)
{
    store({ source("http://site.test/a", "Site A", "news", 1, 200), source("https://site.test/b", "Site B", "", 0, 0),
        source("http://other.test", "Other") });
    // One collector spans both pages, so a warning from either of them fails the check at the end.
    WarningCollector warnings;
    {
        auto *merge = new MergeSourceLogic;
        ControllerRegistry::instance().put(merge);
        QQuickWindow *win = showPage("MergeSourcePage", merge);
        ASSERT_TRUE(win);
        merge->ready();
        // Site A and Site B share a host and form the one group; the third source stands alone and
        // is not offered for merging.
        ASSERT_TRUE(waitUntil([&] { return merge->groupCount() == 1; }));
        grab(win, QStringLiteral("source-merge"));
    }
    {
        auto *chooser = new ChooseSourceLogic;
        ControllerRegistry::instance().put(chooser);
        QQuickWindow *win = showPage("ChooseSourcePage", chooser);
        ASSERT_TRUE(win);
        chooser->ready();
        ASSERT_TRUE(waitUntil([&] { return chooser->sources().size() == 3; }));
        grab(win, QStringLiteral("source-choose"));
        auto *tabs = findDeep(win, QStringLiteral("chooseTabs"));
        ASSERT_TRUE(tabs);
        // Switches to the second tab, so its content is also loaded and shown while warnings are
        // being collected.
        tabs->setProperty("currentIndex", 1);
        drainEvents(10);
        grab(win, QStringLiteral("source-choose-groups"));
    }
    EXPECT_TRUE(warnings.warnings().filter(QStringLiteral("qml")).isEmpty())
        << warnings.warnings().join('\n').toStdString();
}

} // namespace
