/*
 * Tests the controllers behind the rule lists and rule editors, from database rows through
 * selection, import and export up to the QML pages. The usual path is to store rules through
 * `Dbm`, push a route, take the controller that the push registered, call it as the page would,
 * and then compare the stored rows, the toast or the exported file. Writes and loads run in
 * coroutines, so a test either awaits a task or polls with `waitUntil` before it looks. A page's
 * return value arrives in the static `result` when the page is left, and the path of an exported
 * file arrives in `saved`. The last tests bring up the real QML pages to check warnings, keys,
 * mouse clicks and screenshots.
 */
#include "ui/rules/RuleLists.h"
#include "ui/rules/RuleEditors.h"
#include "ui/rules/RuleScreens.h"

#include "business/dbm/DbmRegistry.h"
#include "business/dbm/ReplaceRuleDbm.h"
#include "business/dbm/RssSourceDbm.h"
#include "business/dbm/TxtTocRuleDbm.h"
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsSystem.h"
#include "business/prefs/PrefsTypes.h"
#include "common/Async.h"
#include "context/AppContext.h"
#include "context/Clock.h"
#include "fs/FsEntities.h"
#include "router/ControllerRegistry.h"
#include "router/RouteTable.h"
#include "router/Router.h"
#include "tests/support/FakeBookSite.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/NotifyWatch.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestUtil.h"
#include "tests/ui/components-shared/ScreenTest.h"
#include "tests/ui/sourceedit/PageWindow.h"
#include "ui/components-shared/AppTheme.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/components-shared/Toast.h"
#include "ui/shelfops/ShelfAsks.h"
#include "ui/shelfops/ShelfDialogs.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::await;
using testsupport::checkSteps;
using testsupport::drainEvents;
using testsupport::HttpResponse;
using testsupport::LoopbackHttpServer;
using testsupport::waitUntil;

namespace {

// Looks the key up in the current locale, so an expected toast text matches whatever language the
// test runs in.
QString tr(const char *key)
{
    return AppTranslation::text(QString::fromLatin1(key));
}

// The pattern equals the name, so a test that only cares about order or selection gets a filled-in
// rule from one word. Fields not set here keep the defaults of `ReplaceRule`.
ReplaceRule rule(const QString &name, const QString &scope = {}, bool enabled = true, qint64 sortOrder = 0)
{
    ReplaceRule r;
    r.name = name;
    r.pattern = name;
    r.scope = scope;
    r.isEnabled = enabled;
    r.sortOrder = sortOrder;
    return r;
}

class RuleListsTest : public ScreenTest
{
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        // A page below, so that the pages under test can be left.
        Router::instance().pushNamed(QStringLiteral("/mine"));
        RuleScreens::install();
    }
    void TearDown() override
    {
        // The router is emptied before the base class takes its surroundings down, the reverse of
        // the order in `SetUp`.
        Router::instance().reset();
        ScreenTest::TearDown();
    }

    // Pushes a route and returns its controller once it is ready and has finished loading.
    // Failures are recorded with EXPECT, because ASSERT cannot be used in a function that returns
    // a value; the result may therefore be null and callers check it with ASSERT_TRUE. `C` must
    // offer `isReady()` and `loading()`.
    template <typename C> C *open(const char *route, QVariant arg = {}, QVariantMap params = {})
    {
        // The push is detached and not awaited, since its coroutine resumes only when the page is
        // left; waiting for it here would block the test before it could use the page.
        Async::detach(pushed(QString::fromLatin1(route), arg, params));
        drainEvents();
        C *c = ControllerRegistry::instance().find<C>();
        EXPECT_TRUE(c && c->isReady());
        if (c) {
            EXPECT_TRUE(waitUntil([c] { return !c->loading(); }));
        }
        return c;
    }
    // The arguments are taken by value because the coroutine is suspended long after the caller
    // has returned, when references to the caller's temporaries would dangle. It is static, so it
    // holds no pointer to a fixture that may be gone when it resumes.
    static QCoro::Task<void> pushed(QString route, QVariant arg, QVariantMap params)
    {
        result = co_await Router::instance().push(route, arg, params);
    }
    static qint64 addRule(ReplaceRule r) { return await(Dbm::replaceRule()->add(r)); }
    static std::vector<ReplaceRule> storedRules() { return await(Dbm::replaceRule()->gets()); }
    static QStringList names(const std::vector<ReplaceRule> &rules)
    {
        QStringList out;
        for (const auto &r : rules)
            out << r.name;
        return out;
    }
    // `displayed()` holds indices into `records()`, so this gives the names in the order on
    // screen, which differs from the record order once a book or the order toggle rearranges them.
    static QStringList rowNames(ReplaceRuleLogic &c)
    {
        QStringList out;
        for (int i : c.displayed())
            out << c.records()[size_t(i)].name;
        return out;
    }

    // Answers the save-as dialog of the export with a file in `dir`; the path of the saved copy.
    QString answerSaves(const QString &dir)
    {
        // Serves as the receiver of the connection, so that the next line can remove exactly the
        // handler left by an earlier call. With two handlers connected, an old one would answer
        // the dialog with a directory of an earlier test.
        static QObject host;
        // The file name is known only when the export asks, after this function has returned.
        // Handler and fixture therefore share one string, which stays empty until the dialog has
        // been asked.
        auto target = std::make_shared<QString>();
        QObject::disconnect(ShelfDialogs::instance(), &ShelfDialogs::asked, &host, nullptr);
        QObject::connect(ShelfDialogs::instance(), &ShelfDialogs::asked, &host, [dir, target](DialogRequest *request) {
            auto *ask = qobject_cast<SaveFileAsk *>(request);
            ASSERT_TRUE(ask);
            *target = QDir(dir).filePath(ask->fileName());
            // The answer is queued so that it comes after the `asked` signal has returned, as a
            // user's answer would. With `ask` as the context object, Qt drops the call if the
            // request is destroyed first.
            QMetaObject::invokeMethod(
                ask, [ask, t = *target] { ask->save(QUrl::fromLocalFile(t).toString()); }, Qt::QueuedConnection);
        });
        saved = target;
        return {};
    }

    // Static because the detached `pushed` coroutine writes it without a fixture. It keeps the
    // value of the last page left, so read it only after leaving the page in question and draining
    // the events.
    static inline QVariant result;
    std::shared_ptr<QString> saved;
    LoopbackHttpServer server;
};

// The selection is a set of rule keys and not of visible rows. The search narrows what is exported
// but neither the count nor what is deleted.
TEST_F(RuleListsTest, SelectionSurvivesTheSearchAndDeletesEveryKey)
{
    addRule(rule(QStringLiteral("alpha")));
    addRule(rule(QStringLiteral("beta")));
    addRule(rule(QStringLiteral("gamma")));
    auto *c = open<ReplaceRuleLogic>("/mine/replaceRule");
    ASSERT_TRUE(c);
    // Watches the row model from here on and checks that its change signals stay consistent
    // through the ticks, the search and the deletion.
    QAbstractItemModelTester tester(c->rows());
    ASSERT_EQ(c->total(), 3);
    c->toggleEdit();
    // The sort orders are equal, so the rows stand in insertion order: rows 0 and 1 are alpha and
    // beta.
    c->checkRow(0, true);
    c->checkRow(1, true);
    EXPECT_EQ(c->selectedCount(), 2);

    // The search hides one selected rule; the export writes only the visible one but counts keys.
    c->setSearchText(QStringLiteral("alp"));
    EXPECT_TRUE(waitUntil([c] { return c->total() == 1; }));
    QTemporaryDir out;
    // Must be in place before the export starts, because the export waits for an answer to its
    // save dialog.
    answerSaves(out.path());
    EXPECT_TRUE(await(c->exportTask()));
    ASSERT_TRUE(saved && !saved->isEmpty());
    // The 2 in the name counts the selected keys, alpha and the hidden beta, while the array read
    // below holds alpha alone.
    EXPECT_TRUE(QFileInfo(*saved).fileName().startsWith(QStringLiteral("JingHuaGuiZe(2)-"))) << saved->toStdString();
    QFile file(*saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray exported = QJsonDocument::fromJson(file.readAll()).array();
    ASSERT_EQ(exported.size(), 1);
    EXPECT_EQ(exported[0].toObject().value(QStringLiteral("name")).toString(), "alpha");

    // Deletion goes by key, so beta goes too although the search still hides it; gamma was not
    // ticked and stays.
    await(c->removeSelectionTask());
    EXPECT_EQ(names(storedRules()), QStringList { QStringLiteral("gamma") });
    EXPECT_EQ(c->selectedCount(), 0);
}

// Select-all compares the number of ticks with the number of rows: 2 of 3 fills up to 3, and 3 of
// 3 clears to 0.
TEST_F(RuleListsTest, SelectAllTogglesByCount)
{
    for (const char *n : { "a", "b", "c" })
        addRule(rule(QString::fromLatin1(n)));
    auto *c = open<ReplaceRuleLogic>("/mine/replaceRule");
    ASSERT_TRUE(c);
    // Ticks can be set without entering edit mode, because the selection is kept apart from the
    // mode.
    c->checkRow(0, true);
    c->checkRow(1, true);
    c->toggleSelectAll();
    EXPECT_EQ(c->selectedCount(), 3) << "one missing: all keys";
    c->toggleSelectAll();
    EXPECT_EQ(c->selectedCount(), 0) << "all selected: none";
    // Leaving edit mode keeps the ticks.
    c->checkRow(2, true);
    // Enters edit mode, leaves it and enters it again; the one tick must outlast all three
    // changes.
    c->toggleEdit();
    c->changeEdit();
    c->toggleEdit();
    EXPECT_EQ(c->selectedCount(), 1);
}

// An import has two steps. `fetchImport` reads and parses into `pendingImport`, which the page
// shows to the user; `storeImport` writes it and `cancelImport` drops it. The database must stay
// untouched until the second step.
TEST_F(RuleListsTest, UrlImportShowsWhatItHoldsBeforeStoring)
{
    const QByteArray one = R"({"name":"one","pattern":"a","isEnabled":true})";
    // The `@js:` replacement of r2 is what has to raise the `scripts` flag. The missing fields of
    // r2 and r3 do not keep them from being counted, so the count is 3.
    const QByteArray three = R"([{"name":"r1","pattern":"x"},{"name":"r2","replacement":"@js:result"},{"name":"r3"}])";
    server.route("/one", HttpResponse::text(one, "application/json"));
    server.route("/three", HttpResponse::text(three, "application/json"));
    server.route("/text", HttpResponse::text("not json at all"));
    server.route("/empty", HttpResponse::text("[]", "application/json"));
    server.route("/gone", HttpResponse { 404, {}, "gone", 0, false });
    server.route("/down", HttpResponse { 500, {}, "down", 0, false });
    server.route("/damaged", HttpResponse::text("[{\"name\":\"a\",\n \"pattern\": ]", "application/json"));
    const testsupport::FakeBookSite site;
    const QString refused = site.closedUrl(QStringLiteral("/one"));
    auto *c = open<ReplaceRuleLogic>("/mine/replaceRule");
    ASSERT_TRUE(c);

    // A failed read says why: the network's reason or the place of the fault.
    struct Case {
        const char *name;
        QString url;
        bool read;
        int count;
        bool scripts;
        QString says;
    };
    const Case cases[] = {
        { "single object", server.url(QStringLiteral("/one")), true, 1, false, {} },
        { "array with a script", server.url(QStringLiteral("/three")), true, 3, true, {} },
        { "not JSON", server.url(QStringLiteral("/text")), false, 0, false, QStringLiteral("line 1, column") },
        { "damaged", server.url(QStringLiteral("/damaged")), false, 0, false, QStringLiteral("line 2, column") },
        { "nothing in it", server.url(QStringLiteral("/empty")), false, 0, false, {} },
        { "404", server.url(QStringLiteral("/gone")), false, 0, false, QStringLiteral("404") },
        { "500", server.url(QStringLiteral("/down")), false, 0, false, QStringLiteral("500") },
        { "refused", refused, false, 0, false, QStringLiteral("refused") },
        { "not http", QStringLiteral("file:///etc/passwd"), false, 0, false, {} },
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(await(c->fetchImport(k.url)), k.read);
        if (!k.read) {
            EXPECT_EQ(Toast::instance()->kind(), "error");
            // A case with an empty `says` checks no wording, since every string contains the empty
            // one; such a case rests on the error kind and the empty pending import.
            EXPECT_TRUE(Toast::instance()->message().contains(k.says, Qt::CaseInsensitive))
                << Toast::instance()->message().toStdString();
            EXPECT_TRUE(c->pendingImport().isEmpty());
            continue;
        }
        EXPECT_EQ(c->pendingImport().value(QStringLiteral("count")).toInt(), k.count);
        EXPECT_EQ(c->pendingImport().value(QStringLiteral("scripts")).toBool(), k.scripts);
        EXPECT_TRUE(storedRules().empty()) << "nothing is stored before the confirm";
        // Drops the rules just read, so that the next failing case can expect `pendingImport` to
        // be empty.
        c->cancelImport();
    }
    // The file URL must not end up as a request for that path on the server either.
    EXPECT_EQ(server.count("/etc/passwd"), 0);

    // Confirmed twice: two copies of each rule, all disabled.
    for (int i = 0; i < 2; ++i) {
        // The JSON sets `isEnabled` to true, yet the stored rule must be off: imported replace
        // rules wait for the user to switch them on. Nothing is merged by name or pattern, so two
        // rounds leave two rows.
        ASSERT_TRUE(await(c->fetchImport(server.url(QStringLiteral("/one")))));
        EXPECT_TRUE(await(c->storeImport()));
    }
    EXPECT_EQ(Toast::instance()->message(), tr("shelf_importSuccess"));
    const auto rules = storedRules();
    ASSERT_EQ(rules.size(), 2u);
    for (const auto &r : rules)
        EXPECT_FALSE(r.isEnabled);
    // Read without waiting, so `storeImport` must have refreshed the list by the time it finishes.
    EXPECT_EQ(c->total(), 2);
}

// A file that does not read is named with the place of its fault; the good ones are offered.
TEST_F(RuleListsTest, FileImportNamesEachDamagedFileAndItsFault)
{
    const QDir home(testsupport::homeDir());
    // The file is closed when `f` goes out of scope at the end of the lambda, so its bytes are on
    // disk before the controller reads them.
    auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile f(home.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return QUrl::fromLocalFile(f.fileName());
    };
    auto *c = open<ReplaceRuleLogic>("/mine/replaceRule");
    ASSERT_TRUE(c);
    c->localImport({ write(QStringLiteral("good.json"), R"([{"name":"a","pattern":"x"}])"),
        write(QStringLiteral("bad.json"), "[{\"name\":\"b\",\n\n \"pattern\": }]") });
    EXPECT_EQ(Toast::instance()->kind(), "error");
    const QString said = Toast::instance()->message();
    EXPECT_TRUE(said.contains(QStringLiteral("bad.json")) && said.contains(QStringLiteral("line 3, column")))
        << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("good.json"))) << said.toStdString();
    // One damaged file does not spoil the batch: the rule of the good file is still waiting for
    // the confirm.
    EXPECT_EQ(c->pendingImport().value(QStringLiteral("count")).toInt(), 1);
    c->cancelImport();
}

// With a book set, the rules that apply to it come first and the others follow, each group keeping
// its query order. The order toggle reverses within the groups and does not swap them.
TEST_F(RuleListsTest, BookScopeOrdersAndDimsTheRules)
{
    // Query order: A, B, C apply to the book; D, E do not.
    addRule(rule(QStringLiteral("A")));
    // Applies because the book's name, 星河之书, contains the scope 星河. D is stored ahead of C on
    // purpose, so that grouping has to move it behind C.
    addRule(rule(QStringLiteral("B"), QStringLiteral("星河")));
    addRule(rule(QStringLiteral("D"), QStringLiteral("other")));
    addRule(rule(QStringLiteral("C")));
    addRule(rule(QStringLiteral("E"), {}, false));
    // Built without a route, so nothing loads it on its own; the test calls `reload` itself.
    ReplaceRuleLogic c;
    await(c.reload());
    auto book = std::make_shared<Book>();
    book->name = QStringLiteral("星河之书");
    book->bookUrl = QStringLiteral("http://book");
    c.setBook(book);
    EXPECT_EQ(rowNames(c), (QStringList { "A", "B", "C", "D", "E" }));
    // The applying group A, B, C turns into C, B, A and the rest D, E into E, D, so E does not
    // move to the front.
    c.toggleOrder();
    EXPECT_EQ(rowNames(c), (QStringList { "C", "B", "A", "E", "D" }));

    // Exclusion by the source URL; a scope applies when all four texts are empty.
    ReplaceRule excluded = rule(QStringLiteral("X"));
    excluded.excludeScope = QStringLiteral("http://site");
    book->origin = QStringLiteral("http://site/x");
    EXPECT_FALSE(c.applies(excluded));
    c.setBook(std::make_shared<Book>());
    EXPECT_TRUE(c.applies(rule(QStringLiteral("S"), QStringLiteral("scope"))));
    // A disabled rule does not apply even without a scope, so `isEnabled` is decided apart from
    // the texts.
    EXPECT_FALSE(c.applies(rule(QStringLiteral("S"), {}, false)));
}

// The scope sign, the "all" scope and the empty replacement are texts of the locale shown.
TEST_F(RuleListsTest, RowTextsFollowTheLocale)
{
    ReplaceRule both = rule(QStringLiteral("both"));
    both.scopeTitle = true;
    both.scopeContent = true;
    both.replacement = QStringLiteral("x");
    ReplaceRule title = rule(QStringLiteral("title"), QStringLiteral("星河"));
    title.scopeTitle = true;
    title.scopeContent = false;
    // With neither flag set the row still shows the content sign, as the third scope of each case
    // below expects.
    ReplaceRule neither = rule(QStringLiteral("neither"));
    neither.scopeTitle = false;
    neither.scopeContent = false;
    for (const ReplaceRule &r : { both, title, neither })
        addRule(r);
    struct Case {
        LocaleId locale;
        QStringList scopes;
        QStringList replacements;
    };
    const Case cases[] = {
        { { "zh", "CN" }, { "[标题+内容]: <所有>", "[标题]: 星河", "[内容]: <所有>" },
            { "替换为: x", "替换为: <空>", "替换为: <空>" } },
        { { "zh", "HK" }, { "[標題+內容]: <所有>", "[標題]: 星河", "[內容]: <所有>" },
            { "替換為: x", "替換為: <空>", "替換為: <空>" } },
        { { "en", "US" }, { "[Title+Content]: <All>", "[Title]: 星河", "[Content]: <All>" },
            { "Replace with: x", "Replace with: <Empty>", "Replace with: <Empty>" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        // Set before the list loads, and each case has a controller of its own. What is checked is
        // therefore the text made at loading, not a change of language under a loaded list.
        PrefsSystem::locale(c.locale);
        ReplaceRuleLogic list;
        await(list.reload());
        QStringList scopes;
        QStringList replacements;
        for (int row = 0; row < list.rows()->count(); ++row) {
            scopes << list.rows()->get(row).value(QStringLiteral("scopeLine")).toString();
            replacements << list.rows()->get(row).value(QStringLiteral("replacement")).toString();
        }
        EXPECT_EQ(scopes, c.scopes);
        EXPECT_EQ(replacements, c.replacements);
    }
}

// Covers the row actions against a list sorted by falling `sortOrder`, with ties in insertion
// order.
TEST_F(RuleListsTest, TapsSwitchesPinsAndSelectionToggles)
{
    addRule(rule(QStringLiteral("on")));
    addRule(rule(QStringLiteral("off"), {}, false));
    // The order 5000 puts this rule first although it is stored last, and it lies below the 10000
    // that counts as pinned.
    addRule(rule(QStringLiteral("half"), {}, true, 5000));
    auto *c = open<ReplaceRuleLogic>("/mine/replaceRule");
    ASSERT_TRUE(c);
    ASSERT_EQ(rowNames(*c), (QStringList { "half", "on", "off" }));

    // A disabled rule's row ignores taps; its switch enables it, then a tap disables it again.
    c->tapRow(2);
    // Gives a wrongly started write the time to land; otherwise the next check would pass simply
    // by being early.
    drainEvents();
    EXPECT_FALSE(c->records()[2].isEnabled);
    c->setRowEnabled(2, true);
    EXPECT_TRUE(waitUntil([c] { return c->records()[2].isEnabled; }));
    c->tapRow(2);
    EXPECT_TRUE(waitUntil([c] { return !c->records()[2].isEnabled; }));

    // Pinning 5000 makes it 10000; unpinning makes it 0, not 5000.
    c->rowAction(0, QStringLiteral("pin"));
    EXPECT_TRUE(waitUntil([c] { return c->records()[0].sortOrder == 10000; }));
    c->rowAction(0, QStringLiteral("pin"));
    EXPECT_TRUE(waitUntil([c] { return rowNames(*c) == QStringList { "on", "off", "half" }; }));
    EXPECT_EQ(storedRules()[2].sortOrder, 0);
    // Row 1 is now "off"; pinning lifts it over "on" and shows that disabled rules can be pinned
    // as well.
    c->rowAction(1, QStringLiteral("pin"));
    EXPECT_TRUE(waitUntil([c] { return rowNames(*c) == QStringList { "off", "on", "half" }; }));

    // A mixed selection is enabled; an all-enabled one disabled.
    c->toggleEdit();
    c->toggleSelectAll();
    // At this point "on" and "half" are enabled and "off" is not, so the first call enables all
    // three. The second then finds them all enabled and disables them.
    await(c->toggleEnabledForSelectionTask());
    for (const auto &r : storedRules())
        EXPECT_TRUE(r.isEnabled) << r.name.toStdString();
    await(c->toggleEnabledForSelectionTask());
    for (const auto &r : storedRules())
        EXPECT_FALSE(r.isEnabled) << r.name.toStdString();
}

// A table-of-contents list has two separate notions: one chosen rule, which the page returns, and
// the ticks of edit mode. Neither may disturb the other.
TEST_F(RuleListsTest, TocRulesChooseExportAndImportAsRead)
{
    TxtTocRule a;
    a.name = QStringLiteral("章");
    a.rule = QStringLiteral("^第.+章");
    TxtTocRule b = a;
    b.name = QStringLiteral("节");
    const qint64 idA = await(Dbm::txtTocRule()->add(a));
    await(Dbm::txtTocRule()->add(b));
    // The current rule arrives as a string in the route's parameters and is chosen from the start.
    auto *c = open<TocRuleLogic>("/mine/txtTocRule", {}, { { QStringLiteral("ruleId"), QString::number(idA) } });
    ASSERT_TRUE(c);
    EXPECT_EQ(c->chosenId(), idA);
    c->tapRow(0);
    EXPECT_EQ(c->chosenId(), -1) << "a second tap on the chosen rule clears it";
    c->tapRow(1);
    const qint64 chosen = c->chosenId();
    EXPECT_NE(chosen, -1);

    c->toggleEdit();
    // Rows 0 and 1 get ticked here, hence the 2 in the export's file name, while the chosen rule
    // stays the one from before edit mode.
    c->tapRow(0);
    EXPECT_EQ(c->chosenId(), chosen) << "edit-mode taps select";
    c->tapRow(1);
    QTemporaryDir out;
    answerSaves(out.path());
    EXPECT_TRUE(await(c->exportTask()));
    ASSERT_TRUE(saved);
    EXPECT_TRUE(QFileInfo(*saved).fileName().startsWith(QStringLiteral("MuLuGuiZe(2)-")));
    QFile file(*saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray rules = QJsonDocument::fromJson(file.readAll()).array();
    ASSERT_EQ(rules.size(), 2);
    // `QJsonObject::keys()` is sorted, so this compares the set of exported fields and says
    // nothing of their order in the file.
    EXPECT_EQ(rules[0].toObject().keys(), (QStringList { "enable", "example", "id", "name", "rule", "serialNumber" }));

    server.route("/toc", HttpResponse::text(R"([{"name":"x","rule":"y","enable":1}])", "application/json"));
    ASSERT_TRUE(await(c->fetchImport(server.url(QStringLiteral("/toc")))));
    EXPECT_TRUE(await(c->storeImport()));
    const auto stored = await(Dbm::txtTocRule()->gets());
    ASSERT_EQ(stored.size(), 3u);
    // Unlike an imported replace rule, which is stored switched off, this one keeps the value 1 it
    // was fetched with.
    EXPECT_EQ(stored.back().enable, 1) << "a fetched rule keeps its flag";

    // Edit mode is ended before the page is left. The suspended push resumes while the events are
    // drained and puts the chosen id into `result`.
    c->changeEdit();
    c->leave();
    drainEvents();
    EXPECT_EQ(result.toLongLong(), chosen);
}

TEST_F(RuleListsTest, RssSourcesToggleInPlaceAndImportAllOrNothing)
{
    RssSource s;
    s.sourceUrl = QStringLiteral("http://feed/1");
    s.sourceName = QStringLiteral("one");
    // `enabled` is an integer in this table, and a value other than 0 or 1 must still show as on.
    // The tap below writes 0.
    s.enabled = 2;
    await(Dbm::rssSource()->addAll({ s }));
    auto *c = open<RssSourceLogic>("/mine/rssSource");
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->rows()->get(0).value(QStringLiteral("enabled")).toBool());
    // Created after `open`, so the signals of the first load are not counted and the expected
    // number is 0.
    QSignalSpy reloads(c, &ScreenController::loadingChanged);
    c->tapRow(0);
    EXPECT_TRUE(waitUntil([c] { return c->records()[0].enabled == 0; }));
    EXPECT_EQ(await(Dbm::rssSource()->gets())[0].enabled, 0);
    EXPECT_EQ(reloads.size(), 0) << "a toggle changes the row in place";

    // Three entries for three outcomes: a whole number is kept, a JSON `true` is stored as 0, and
    // an entry without a URL is skipped, which gives a count of 2 and 1 skipped.
    server.route("/rss",
        HttpResponse::text(
            R"([{"sourceUrl":"http://feed/2","enabled":1},{"sourceUrl":"http://feed/3","enabled":true},{"sourceName":"no url"}])",
            "application/json"));
    ASSERT_TRUE(await(c->fetchImport(server.url(QStringLiteral("/rss")))));
    EXPECT_EQ(c->pendingImport().value(QStringLiteral("count")).toInt(), 2);
    EXPECT_EQ(c->pendingImport().value(QStringLiteral("skipped")).toInt(), 1);
    EXPECT_TRUE(await(c->storeImport()));
    auto stored = await(Dbm::rssSource()->gets());
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[1].enabled, 1);
    EXPECT_EQ(stored[2].enabled, 0) << "true is no integer: off";

    // The same URLs again: the batch fails as a whole.
    ASSERT_TRUE(await(c->fetchImport(server.url(QStringLiteral("/rss")))));
    EXPECT_FALSE(await(c->storeImport()));
    EXPECT_EQ(Toast::instance()->message(), tr("source_parseError"));
    EXPECT_EQ(await(Dbm::rssSource()->gets()).size(), 3u);

    c->rowAction(0, QStringLiteral("edit"));
    EXPECT_EQ(Toast::instance()->message(), tr("common_unsupported"));
}

// A selection of more than ten characters keeps its first and last five around a gap, and the
// gap's upper limit is the length of the whole selection: 11 characters give `{0,11}`. Shorter
// ones stay whole. White space at either end becomes `\s+`, and special characters are escaped.
TEST_F(RuleListsTest, FuzzyPatternsFromASelection)
{
    struct Case {
        const char *name;
        QString selection, fuzzy;
    };
    // In the last case the selection is 17 characters long and is cut before it is escaped.
    // Escaping first would make the first five characters `\[ad\`, ending in a lone backslash, and
    // would also raise the limit above 17.
    const Case cases[] = {
        { "eleven letters", QStringLiteral("abcdefghijk"), QStringLiteral("abcde[\\s\\S]{0,11}ghijk") },
        { "spaces around", QStringLiteral(" hello "), QStringLiteral("\\s+hello\\s+") },
        { "short", QStringLiteral("abc"), QStringLiteral("abc") },
        { "exactly ten", QStringLiteral("0123456789"), QStringLiteral("0123456789") },
        { "leading line break", QStringLiteral("\nabc"), QStringLiteral("\\s+abc") },
        { "characters escaped", QStringLiteral("a.b*(c)"), QStringLiteral("a\\.b\\*\\(c\\)") },
        { "escaped at both ends", QStringLiteral("[ad]…middle…(end)"),
            QStringLiteral("\\[ad\\]…[\\s\\S]{0,17}\\(end\\)") },
    };
    for (const Case &k : cases)
        EXPECT_EQ(RuleEditLogic::fuzzyPattern(k.selection), k.fuzzy) << k.name;
}

// The editor works on the rule passed in and writes only on submit. A copy must become a second
// row and leave the original as it was.
TEST_F(RuleListsTest, RuleEditorEditsACopyAndChecksTheTimeout)
{
    const qint64 id = addRule(rule(QStringLiteral("orig")));
    ReplaceRule stored = storedRules()[0];
    // The id -1 marks the rule as not yet stored, so `isNew` is true and submitting adds a row.
    auto *c = open<RuleEditLogic>("/mine/ruleEdit", QVariant::fromValue(stored.copyWith(-1)));
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->isNew());
    c->setIsEnabled(false);
    // The timeout must read as a whole number. Letters, an empty field and a fraction are refused,
    // and the page stays open with its other edits, such as the switch set above.
    for (const char *bad : { "abc", "", "1.5" }) {
        c->setText(QStringLiteral("timeout"), QString::fromLatin1(bad));
        EXPECT_FALSE(await(c->handleSubmitted())) << bad;
        EXPECT_EQ(Toast::instance()->message(), tr("form_inputError"));
    }
    EXPECT_EQ(storedRules().size(), 1u);
    // The sign is not checked: -5 is a whole number and is stored as it stands.
    c->setText(QStringLiteral("timeout"), QStringLiteral("-5"));
    c->setText(QStringLiteral("name"), QStringLiteral("copy"));
    EXPECT_TRUE(await(c->handleSubmitted()));
    const auto rules = storedRules();
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0].id, id);
    EXPECT_EQ(rules[0].name, "orig");
    EXPECT_TRUE(rules[0].isEnabled);
    EXPECT_EQ(rules[1].timeoutMillisecond, -5);
    EXPECT_FALSE(rules[1].isEnabled);
}

// The editor keeps the raw selection beside the pattern made from it, so it can switch between the
// two.
TEST_F(RuleListsTest, RuleFromASelectionOpensFuzzy)
{
    auto book = std::make_shared<Book>();
    book->name = QStringLiteral("书名");
    book->originName = QStringLiteral("源");
    auto *c = open<RuleEditLogic>(
        "/mine/ruleEdit", QVariant::fromValue(ReplaceRule::fromSelection(QStringLiteral("abcdefghijkl"), book)));
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->fromSelection());
    // The selection has 12 letters, so the first and last five stay around a gap of up to 12.
    EXPECT_EQ(c->texts().value(QStringLiteral("pattern")).toString(), "abcde[\\s\\S]{0,12}hijkl");
    EXPECT_TRUE(c->isRegex());
    EXPECT_EQ(c->texts().value(QStringLiteral("scope")).toString(), "书名");
    // Brings back the raw selection and turns the regex switch off with it; one call changes both.
    c->setPattern(false);
    EXPECT_EQ(c->texts().value(QStringLiteral("pattern")).toString(), "abcdefghijkl");
    EXPECT_FALSE(c->isRegex());
    c->setScopeTo(QStringLiteral("source"));
    EXPECT_EQ(c->texts().value(QStringLiteral("scope")).toString(), "源");
    // `texts()` holds what is typed in the fields, while `rule()` still holds the rule the editor
    // was opened with.
    EXPECT_EQ(c->rule().scope, "书名") << "the chips change only the field";
}

TEST_F(RuleListsTest, TocRuleEditorSavesNewAndEditedRules)
{
    auto *c = open<TocRuleEditLogic>("/mine/txtTocRuleEdit");
    ASSERT_TRUE(c);
    c->setText(QStringLiteral("name"), QStringLiteral("n"));
    // Not a valid regular expression, yet it must be saved as typed: this editor does not check
    // the pattern.
    c->setText(QStringLiteral("rule"), QStringLiteral("(unclosed"));
    EXPECT_TRUE(await(c->handleSubmitted()));
    drainEvents();
    // A successful submit closes the page by itself and returns true, which reaches `result` once
    // the events are drained.
    EXPECT_EQ(result.toBool(), true);
    auto rules = await(Dbm::txtTocRule()->gets());
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0].rule, "(unclosed");

    auto *e = open<TocRuleEditLogic>("/mine/txtTocRuleEdit", QVariant::fromValue(rules[0]));
    ASSERT_TRUE(e);
    EXPECT_FALSE(e->isNew());
    e->setText(QStringLiteral("example"), QStringLiteral("第一章"));
    EXPECT_TRUE(await(e->handleSubmitted()));
    rules = await(Dbm::txtTocRule()->gets());
    // Still one row, so submitting a rule that has an id updates it and does not add another.
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0].example, "第一章");
}

// Each change fires the signals of the list values it changed and no other: a tick re-runs no
// binding on the count of rows, the order toggle none on the selection.
TEST_F(RuleListsTest, ListsNotifyOnlyTheValuesAChangeChanged)
{
    addRule(rule(QStringLiteral("alpha")));
    addRule(rule(QStringLiteral("beta"), {}, false));
    addRule(rule(QStringLiteral("gamma")));
    // Built directly and left unloaded, so that the "load" step can call `ready()` with its
    // signals already being watched.
    ReplaceRuleLogic c;
    // Looks the row up when a step runs, since the list is still empty while the steps are being
    // built.
    const auto rowOf = [&c](const char *name) { return int(rowNames(c).indexOf(QLatin1String(name))); };
    const QStringList counts { "total", "selectedCount", "allSelected", "selectionIsEnabled" };
    // Each step names an action, an optional condition to wait for, the signals that must fire and
    // those that must not, and it starts from the state the previous step left. Ticking alpha
    // leaves `selectionIsEnabled` alone, as an enabled rule does not change its value; ticking the
    // disabled beta flips it. Ticking beta again changes nothing and must be silent.
    checkSteps(&c,
        {
            { "load", [&] { c.ready(); }, [&] { return c.total() == 3 && !c.loading(); }, { "total", "loading" },
                { "editMode", "selectedCount", "searchText", "ascending" } },
            { "edit mode", [&] { c.toggleEdit(); }, {}, { "editMode" }, counts + QStringList { "ascending" } },
            { "edit mode left twice", [&] { c.changeEdit(), c.changeEdit(); }, {}, { "editMode" },
                counts + QStringList { "ascending" } },
            { "tick", [&] { c.checkRow(rowOf("alpha"), true); }, {}, { "selectedCount" },
                { "editMode", "total", "allSelected", "selectionIsEnabled", "searchText", "ascending" } },
            { "tick a disabled rule", [&] { c.checkRow(rowOf("beta"), true); }, {},
                { "selectedCount", "selectionIsEnabled" }, { "editMode", "total", "allSelected", "ascending" } },
            { "tick it again", [&] { c.checkRow(rowOf("beta"), true); }, {}, {}, counts + QStringList { "editMode" } },
            { "select all", [&] { c.toggleSelectAll(); }, {}, { "selectedCount", "allSelected" },
                { "total", "editMode", "ascending" } },
            { "order", [&] { c.toggleOrder(); }, {}, { "ascending" },
                counts + QStringList { "editMode", "searchText" } },
            { "search", [&] { c.setSearchText(QStringLiteral("alp")); }, [&] { return c.total() == 1 && !c.loading(); },
                { "searchText", "total" }, { "editMode", "selectedCount", "ascending" }, { "loading" } },
        });

    TxtTocRule toc;
    toc.name = QStringLiteral("章");
    await(Dbm::txtTocRule()->add(toc));
    TocRuleLogic tocs;
    // The same row is tapped three times: the first tap chooses it, the second clears the choice,
    // and the third, in edit mode, ticks it without touching `chosenId`.
    checkSteps(&tocs,
        {
            { "load", [&] { tocs.ready(); }, [&] { return tocs.total() == 1 && !tocs.loading(); }, { "total" },
                { "chosenId", "editMode", "selectedCount" } },
            { "choose", [&] { tocs.tapRow(0); }, {}, { "chosenId" }, { "total", "selectedCount", "editMode" } },
            { "unchoose", [&] { tocs.tapRow(0); }, {}, { "chosenId" }, { "total", "selectedCount", "editMode" } },
            { "edit-mode tap", [&] { tocs.toggleEdit(), tocs.tapRow(0); }, {}, { "editMode", "selectedCount" },
                { "chosenId", "total" } },
        });
}

// The editors fire a switch's signal for that switch only, and the rule's for the rule they
// were opened with.
TEST_F(RuleListsTest, EditorsNotifyOnlyTheValuesAChangeChanged)
{
    auto book = std::make_shared<Book>();
    book->name = QStringLiteral("书名");
    book->originName = QStringLiteral("源");
    // Opened only to put the argument on the router's stack. The controller made by this page has
    // already run `ready()`, so its first signals can no longer be watched.
    ASSERT_TRUE(open<RuleEditLogic>(
        "/mine/ruleEdit", QVariant::fromValue(ReplaceRule::fromSelection(QStringLiteral("abcdefghijkl"), book))));
    // A second controller bound to the same page id reads the same argument, and its `ready()`
    // runs under watch in the first step.
    RuleEditLogic c(Router::instance().top()->id);
    const QStringList switches { "isRegex", "isEnabled", "scopeTitle", "scopeContent" };
    // Hides the `rule()` helper for the rest of this test. These values describe what the editor
    // was opened with, so they may fire on opening but on no later edit.
    const QStringList rule { "isNew", "fromSelection", "selectedText", "bookName", "bookSource" };
    // The regex switch is already on before `ready()`: opening from a selection does not fire it,
    // but going to the plain pattern does. Setting it to false once more must then be silent.
    checkSteps(&c,
        {
            { "opened from a selection", [&] { c.ready(); }, {},
                { "fromSelection", "selectedText", "bookName", "bookSource", "texts" }, switches },
            { "plain pattern", [&] { c.setPattern(false); }, {}, { "texts", "isRegex" },
                rule + QStringList { "isEnabled", "scopeTitle", "scopeContent" } },
            { "same switch again", [&] { c.setIsRegex(false); }, {}, {}, rule + switches + QStringList { "texts" } },
            { "enabled", [&] { c.setIsEnabled(!c.isEnabled()); }, {}, { "isEnabled" },
                rule + QStringList { "texts", "isRegex", "scopeTitle", "scopeContent" } },
            { "scope title", [&] { c.setScopeTitle(!c.scopeTitle()); }, {}, { "scopeTitle" },
                rule + QStringList { "texts", "isRegex", "isEnabled", "scopeContent" } },
            { "scope content", [&] { c.setScopeContent(!c.scopeContent()); }, {}, { "scopeContent" },
                rule + QStringList { "texts", "isRegex", "isEnabled", "scopeTitle" } },
            { "a field", [&] { c.setText(QStringLiteral("name"), QStringLiteral("n")); }, {}, { "texts" },
                rule + switches },
            { "scope chip", [&] { c.setScopeTo(QStringLiteral("source")); }, {}, { "texts" }, rule + switches },
            { "fuzzy pattern", [&] { c.setPattern(true); }, {}, { "texts", "isRegex" }, rule },
        });

    TxtTocRule stored;
    stored.name = QStringLiteral("章");
    // The id is put back into the rule so that the editor opens it as a stored one; that is why
    // `isNew` has to fire in the first step.
    stored.id = await(Dbm::txtTocRule()->add(stored));
    ASSERT_TRUE(open<TocRuleEditLogic>("/mine/txtTocRuleEdit", QVariant::fromValue(stored)));
    TocRuleEditLogic toc(Router::instance().top()->id);
    checkSteps(&toc,
        {
            { "opened with a stored rule", [&] { toc.ready(); }, {}, { "isNew", "texts" } },
            { "a field", [&] { toc.setText(QStringLiteral("rule"), QStringLiteral("^第")); }, {}, { "texts" },
                { "isNew" } },
            { "the same text", [&] { toc.setText(QStringLiteral("rule"), QStringLiteral("^第")); }, {}, {},
                { "isNew", "texts" } },
        });
}

TEST_F(RuleListsTest, PagesLoadWithoutWarnings)
{
    // One stored rule makes the replace list build a row, so that warnings from the row's own
    // bindings are caught too.
    addRule(rule(QStringLiteral("shown"), QStringLiteral("scope")));
    // Set up before the engine, so that warnings from its creation are collected as well.
    WarningCollector warnings;
    auto engine = makeEngine();
    struct Page {
        const char *route;
        // `find` needs the controller's type at compile time, so each route brings a function that
        // looks up its own type.
        std::function<QObject *()> controller;
    };
    auto &reg = ControllerRegistry::instance();
    const Page pages[] = {
        { "/mine/replaceRule", [&] { return static_cast<QObject *>(reg.find<ReplaceRuleLogic>()); } },
        { "/mine/txtTocRule", [&] { return static_cast<QObject *>(reg.find<TocRuleLogic>()); } },
        { "/mine/rssSource", [&] { return static_cast<QObject *>(reg.find<RssSourceLogic>()); } },
        { "/mine/ruleEdit", [&] { return static_cast<QObject *>(reg.find<RuleEditLogic>()); } },
        { "/mine/txtTocRuleEdit", [&] { return static_cast<QObject *>(reg.find<TocRuleEditLogic>()); } },
    };
    for (const Page &p : pages) {
        SCOPED_TRACE(p.route);
        Async::detach(pushed(QString::fromLatin1(p.route), {}, {}));
        drainEvents();
        QObject *controller = p.controller();
        ASSERT_TRUE(controller);
        QQmlComponent component(engine.get(), QUrl(R::find(QString::fromLatin1(p.route))->pageUrl));
        // The controller is handed over as an initial property, before the bindings are first
        // evaluated. Set afterwards, they would first run without a controller and could print the
        // very warnings this test counts.
        std::unique_ptr<QObject> page(component.createWithInitialProperties(
            { { QStringLiteral("controller"), QVariant::fromValue(controller) } }));
        ASSERT_TRUE(page) << component.errorString().toStdString();
        drainEvents();
        // The page is destroyed before its route is popped, so no binding is left to read the
        // controller while the route goes away.
        page.reset();
        Router::instance().pop();
        drainEvents();
    }
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST_F(RuleListsTest, DesktopKeysSelectDeleteAndOpenRowMenus)
{
    for (const char *n : { "a", "b", "c" })
        addRule(rule(QString::fromLatin1(n)));
    auto engine = makeEngine();
    auto *c = open<ReplaceRuleLogic>("/mine/replaceRule");
    ASSERT_TRUE(c);
    // Declared after the engine, so it is destroyed first and the page does not outlive the engine
    // that runs it.
    PageWindow shown(*engine, R::find(QStringLiteral("/mine/replaceRule"))->pageUrl, c);
    QQuickWindow *win = shown.quickWindow();
    // Ctrl+A has to do two things from browse mode: enter edit mode and tick every row.
    QTest::keyClick(win, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(c->editMode());
    EXPECT_EQ(c->selectedCount(), 3);

    // Delete asks first; only the confirm deletes.
    QTest::keyClick(win, Qt::Key_Delete);
    QObject *confirm = shown.find("deleteDialog");
    ASSERT_TRUE(confirm);
    // `opened` turns true only when the dialog is fully open, so the check that follows looks at a
    // moment when the question is on screen and unanswered.
    EXPECT_TRUE(waitUntil([&] { return confirm->property("opened").toBool(); }));
    EXPECT_EQ(storedRules().size(), 3u);
    QMetaObject::invokeMethod(confirm, "accept");
    EXPECT_TRUE(waitUntil([] { return storedRules().empty(); }));
}

// A right click on a row opens its menu and nothing else: it neither switches the rule nor, while
// editing, selects it.
TEST_F(RuleListsTest, RightClickOpensOnlyTheRowMenu)
{
    addRule(rule(QStringLiteral("a")));
    auto engine = makeEngine();
    auto *c = open<ReplaceRuleLogic>("/mine/replaceRule");
    ASSERT_TRUE(c);
    PageWindow shown(*engine, R::find(QStringLiteral("/mine/replaceRule"))->pageUrl, c);
    QQuickWindow *win = shown.quickWindow();
    auto *list = qobject_cast<QQuickItem *>(shown.find("ruleList"));
    ASSERT_TRUE(list);
    // Editing comes first, then browsing: a stray selection would show in the first pass and a
    // stray switch in the second.
    for (const bool editing : { true, false }) {
        SCOPED_TRACE(editing ? "editing" : "browsing");
        if (c->editMode() != editing)
            c->toggleEdit();
        drainEvents();
        // The rows are made again when the list reloads.
        EXPECT_TRUE(waitSettled(win));
        // Fetched again in every pass, as the item from the pass before may have been replaced.
        // `itemAtIndex` gives null until the view has built the row, hence the polling.
        QQuickItem *row = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, 0));
            return row != nullptr;
        }));
        // Left of the row's middle: the more button sits at its end.
        const QPoint at = row->mapToScene(QPointF(row->width() / 3, row->height() / 2)).toPoint();
        QTest::mouseClick(win, Qt::RightButton, {}, at);
        QObject *menu = findDeep(row, QStringLiteral("ruleRowMenu"));
        ASSERT_TRUE(menu);
        EXPECT_TRUE(waitUntil([&] { return menu->property("opened").toBool(); }));
        // Lets a wrongly triggered write or selection go through before the two checks that rule
        // it out.
        drainEvents();
        EXPECT_TRUE(storedRules()[0].isEnabled) << "the right click switched the rule";
        EXPECT_EQ(c->selectedCount(), 0) << "the right click selected the rule";
        QMetaObject::invokeMethod(menu, "close");
        // Waits until the menu is gone, since a menu still closing could take the next pass's
        // right click.
        EXPECT_TRUE(waitUntil([&] { return !menu->property("visible").toBool(); }));
    }
}

// Every list and editor, light and dark, in three languages.
TEST_F(RuleListsTest, GrabPages)
{
    // Runs only on request, as it makes pictures for a person to look at and compares them with
    // nothing.
    if (qEnvironmentVariable("READER_GRAB_DIR").isEmpty())
        GTEST_SKIP() << "READER_GRAB_DIR not set";
    // The three rules give different rows: one pinned at 10000 with a scope, one with a group and
    // the title flag, and one disabled.
    addRule(rule(QStringLiteral("广告"), QStringLiteral("星河旅人"), true, 10000));
    ReplaceRule titled = rule(QStringLiteral("去空格"));
    titled.scopeTitle = true;
    titled.group = QStringLiteral("净化");
    addRule(titled);
    addRule(rule(QStringLiteral("关闭的规则"), {}, false));
    TxtTocRule toc;
    toc.name = QStringLiteral("第X章");
    toc.rule = QStringLiteral("^第[0-9一二三四五六七八九十百千]+章.*");
    const qint64 tocId = await(Dbm::txtTocRule()->add(toc));
    RssSource rss;
    rss.sourceUrl = QStringLiteral("http://feed.example/rss");
    rss.sourceName = QStringLiteral("每日新闻");
    rss.enabled = 1;
    await(Dbm::rssSource()->addAll({ rss }));
    auto engine = makeEngine();
    auto &reg = ControllerRegistry::instance();

    auto *replace = open<ReplaceRuleLogic>("/mine/replaceRule");
    ASSERT_TRUE(replace);
    // Edit mode with one tick, so that the pictures show the selection controls too.
    replace->toggleEdit();
    replace->checkRow(0, true);
    PageWindow replacePage(*engine, R::find(QStringLiteral("/mine/replaceRule"))->pageUrl, replace);
    auto *tocList
        = open<TocRuleLogic>("/mine/txtTocRule", {}, { { QStringLiteral("ruleId"), QString::number(tocId) } });
    PageWindow tocPage(*engine, R::find(QStringLiteral("/mine/txtTocRule"))->pageUrl, tocList);
    auto *rssList = open<RssSourceLogic>("/mine/rssSource");
    PageWindow rssPage(*engine, R::find(QStringLiteral("/mine/rssSource"))->pageUrl, rssList);
    auto book = std::make_shared<Book>();
    book->name = QStringLiteral("星河旅人");
    book->originName = QStringLiteral("假书站");
    // The selection has 12 characters, more than ten, so the editor appears with a shortened
    // pattern and a gap.
    open<RuleEditLogic>("/mine/ruleEdit",
        QVariant::fromValue(ReplaceRule::fromSelection(QStringLiteral("本章未完，请翻页继续阅读"), book)));
    PageWindow editPage(*engine, R::find(QStringLiteral("/mine/ruleEdit"))->pageUrl, reg.find<RuleEditLogic>());
    open<TocRuleEditLogic>("/mine/txtTocRuleEdit");
    PageWindow tocEditPage(
        *engine, R::find(QStringLiteral("/mine/txtTocRuleEdit"))->pageUrl, reg.find<TocRuleEditLogic>());
    struct Shot {
        const char *name;
        ThemeMode mode;
        LocaleId locale;
    };
    // The five windows stay open while theme and language change beneath them, so the pictures
    // also show whether an open page follows both settings. Five pages in five variants make 25
    // pictures; zh_HK is taken in light only.
    for (const Shot &s : std::vector<Shot> { { "light-zh_CN", ThemeMode::light, { "zh", "CN" } },
             { "dark-zh_CN", ThemeMode::dark, { "zh", "CN" } }, { "light-en_US", ThemeMode::light, { "en", "US" } },
             { "dark-en_US", ThemeMode::dark, { "en", "US" } }, { "light-zh_HK", ThemeMode::light, { "zh", "HK" } } }) {
        PrefsSystem::themeMode(s.mode);
        PrefsSystem::locale(s.locale);
        const QString suffix = QString::fromLatin1(s.name);
        EXPECT_TRUE(replacePage.grab(QStringLiteral("rules-replace-") + suffix));
        EXPECT_TRUE(tocPage.grab(QStringLiteral("rules-toc-") + suffix));
        EXPECT_TRUE(rssPage.grab(QStringLiteral("rules-rss-") + suffix));
        EXPECT_TRUE(editPage.grab(QStringLiteral("rules-edit-") + suffix));
        EXPECT_TRUE(tocEditPage.grab(QStringLiteral("rules-tocedit-") + suffix));
    }
}

} // namespace
