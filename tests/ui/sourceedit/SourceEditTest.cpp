/*
 * Tests the source editor and the debug page, from bare controllers up to windows driven by keys.
 * A typical test stores a source, pushes a route with that source as argument, fetches the
 * controller from the registry and then compares the source in memory, the stored row and the
 * toasts or signals. The debug fixture extends the editor's with a fake book site for the runs to
 * read. Later tests load the QML pages, in a PageWindow where keys or pictures need one. Router,
 * registry and toast are reached through shared instances, so the fixture resets the router after
 * each test.
 */
#include "ui/sourceedit/SourceDebugLogic.h"
#include "ui/sourceedit/SourceEditLogic.h"
#include "ui/sourceedit/SourceEditScreens.h"

#include "business/dbm/BookDbm.h"
#include "business/dbm/BookSourceDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsSystem.h"
#include "common/Async.h"
#include "context/AppContext.h"
#include "context/Clock.h"
#include "fs/FsEntities.h"
#include "router/ControllerRegistry.h"
#include "router/RouteTable.h"
#include "router/Router.h"
#include "tests/support/FakeBookSite.h"
#include "tests/support/NotifyWatch.h"
#include "tests/support/TestUtil.h"
#include "tests/ui/components-shared/ScreenTest.h"
#include "tests/ui/sourceedit/PageWindow.h"
#include "ui/components-shared/AppTheme.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/components-shared/Toast.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using testsupport::await;
using testsupport::checkSteps;
using testsupport::drainEvents;
using testsupport::FakeBookSite;
using testsupport::waitUntil;

namespace {

// Expected toasts are built from translation keys, so the checks don't depend on the wording of
// one language.
QString tr(const char *key)
{
    return AppTranslation::text(QString::fromLatin1(key));
}

class SourceEditTest : public ScreenTest
{
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        // A page below, so that the pages under test can be left.
        Router::instance().pushNamed(QStringLiteral("/mine"));
        SourceEditScreens::install();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the router is emptied while the base fixture's set-up still
        // stands.
        Router::instance().reset();
        ScreenTest::TearDown();
    }

    // Opens a route with the source as its argument; its controller, ready.
    template <typename C> C *open(const char *route, const SourceRef &source)
    {
        // The push is detached rather than awaited, and draining the events lets it proceed before
        // the controller is looked up. A null source becomes an invalid QVariant, which opens the
        // route without a source. The result can be null, since EXPECT doesn't stop the test;
        // callers assert it before use.
        Async::detach(pushed(QString::fromLatin1(route), source ? QVariant::fromValue(source) : QVariant()));
        drainEvents();
        C *c = ControllerRegistry::instance().find<C>();
        EXPECT_TRUE(c && c->isReady());
        return c;
    }
    // Takes its arguments by value so that the coroutine frame owns them: the detached push may
    // still be running when the temporaries in open() are gone.
    static QCoro::Task<void> pushed(QString route, QVariant arg) { co_await Router::instance().push(route, arg); }

    // Adds a row and returns the object it was made from. Changes made to that object afterwards
    // are in memory only, until a save writes them.
    static SourceRef stored(const QString &url, const QString &name)
    {
        auto s = std::make_shared<BookSource>(BookSource::empty());
        s->bookSourceUrl = url;
        s->bookSourceName = name;
        await(Dbm::source()->add(*s));
        return s;
    }
    // Reads the row afresh from the database; empty when no source has this URL.
    static std::optional<BookSource> row(const QString &url) { return await(Dbm::source()->get(url)); }
    static qint64 rows() { return await(Dbm::source()->count()); }
    static void addBook(const QString &url, const QString &origin)
    {
        Book b;
        b.bookUrl = url;
        b.name = url;
        b.origin = origin;
        // A marker: as long as it reads "old", no save has renamed the book's source.
        b.originName = QStringLiteral("old");
        await(Dbm::book()->add(b));
    }
    // The book must exist, as the result is dereferenced without a check.
    static Book book(const QString &url) { return *await(Dbm::book()->get(url)); }
    static bool saved(SourceEditLogic &c) { return await(c.save()); }
};

TEST_F(SourceEditTest, BlankSourceReportsTheMissingNameThenTheUrl)
{
    // Built without a route, the controller starts from a blank source: enabled, explore off, type
    // 0.
    SourceEditLogic c;
    EXPECT_TRUE(c.value(QStringLiteral("enabled")).toBool());
    EXPECT_FALSE(c.value(QStringLiteral("enabledExplore")).toBool());
    EXPECT_EQ(c.value(QStringLiteral("bookSourceType")).toLongLong(), 0);

    // Name and URL are both empty here, yet only the name is reported, because it is checked
    // first. The message is the "fill" text with the field's label appended.
    EXPECT_FALSE(saved(c));
    EXPECT_EQ(Toast::instance()->kind(), "error");
    EXPECT_EQ(Toast::instance()->message(), tr("source_editor_other_fill") + tr("source_editor_base_name"));
    c.setValue(QStringLiteral("bookSourceName"), QStringLiteral(" "));
    EXPECT_FALSE(saved(c));
    EXPECT_EQ(Toast::instance()->message(), tr("source_editor_other_fill") + tr("source_editor_base_url"));
    // Only emptiness is refused: spaces pass.
    c.setValue(QStringLiteral("bookSourceUrl"), QStringLiteral(" "));
    EXPECT_TRUE(saved(c));
    EXPECT_EQ(rows(), 1);
}

TEST_F(SourceEditTest, FieldsReadAndWriteTheirKeysAndKeepTheOthers)
{
    auto source = stored(QStringLiteral("http://a.example"), QStringLiteral("A"));
    // These three are set after the row was stored, so the row doesn't have them yet. Finding them
    // there at the end shows that a save writes the whole source and not just the fields that were
    // edited.
    source->weight = 7;
    source->ruleToc.isVip = QStringLiteral("vip");
    source->ruleContent.webJs = QStringLiteral("js");
    auto *c = open<SourceEditLogic>("/source/edit", source);
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->dirty());
    EXPECT_EQ(c->title(), "A");

    // Every field of every tab writes the key it names and reads it back.
    int n = 0;
    for (const QVariant &tab : SourceEditLogic::tabs()) {
        for (const QVariant &f : tab.toMap().value(QStringLiteral("fields")).toList()) {
            const QVariantMap field = f.toMap();
            const QString name = field.value(QStringLiteral("name")).toString();
            const QString kind = field.value(QStringLiteral("kind")).toString();
            // Switches and types don't hold free text, so the round trip below doesn't suit them.
            // The URL is left alone because the row is looked up by it after the save.
            if (kind == QLatin1String("switch") || kind == QLatin1String("type") || name == "bookSourceUrl")
                continue;
            // Each field gets a text of its own, "v1", "v2" and so on. With equal texts, the later
            // check that the search and explore book lists differ could not tell two separate keys
            // from one shared key.
            const QString text = QStringLiteral("v%1").arg(++n);
            c->setValue(name, text);
            EXPECT_EQ(c->value(name).toString(), text) << name.toStdString();
        }
    }
    // The controller edits the very object that was passed to the route, so a value set through it
    // can be read from the source directly, before any save.
    EXPECT_EQ(source->ruleSearch.bookList, c->value(QStringLiteral("search.bookList")).toString());
    EXPECT_EQ(source->ruleExplore.wordCount, c->value(QStringLiteral("discovery.wordCount")).toString());
    EXPECT_NE(source->ruleSearch.bookList, source->ruleExplore.bookList);
    c->setValue(QStringLiteral("bookSourceType"), 2);
    c->setValue(QStringLiteral("enabledExplore"), true);
    c->setValue(QStringLiteral("weight"), QVariant()); // no value: ignored
    EXPECT_EQ(source->bookSourceType, 2);
    EXPECT_TRUE(source->enabledExplore);
    EXPECT_TRUE(c->dirty());

    EXPECT_TRUE(saved(*c));
    EXPECT_FALSE(c->dirty());
    const BookSource back = *row(QStringLiteral("http://a.example"));
    EXPECT_EQ(back.bookSourceName, source->bookSourceName);
    EXPECT_EQ(back.ruleToc.isVip, "vip");
    EXPECT_EQ(back.ruleContent.webJs, "js");
    EXPECT_EQ(back.weight, 7);
    EXPECT_EQ(back.ruleBookInfo.init, source->ruleBookInfo.init);
}

// The title and the unsaved mark each fire on their own, and only when they changed.
TEST_F(SourceEditTest, TitleAndDirtyNotifyOnlyWhenTheyChange)
{
    ASSERT_TRUE(open<SourceEditLogic>("/source/edit", stored(QStringLiteral("http://a.example"), QStringLiteral("A"))));
    // The controller made by the route is ready by now and has already fired its signals. A second
    // one on the same route id is not, so its ready() can be watched as the first step.
    SourceEditLogic c(Router::instance().top()->id);
    // In each step the list after the empty braces names what must notify, and the next one what
    // must stay silent. Order matters: setting the group turns dirty on, so setting the name
    // afterwards fires the title alone, and the save is what fires dirty again by clearing it.
    checkSteps(&c,
        {
            { "opened", [&] { c.ready(); }, {}, { "title" }, { "dirty" } },
            { "a field", [&] { c.setValue(QStringLiteral("bookSourceGroup"), QStringLiteral("g")); }, {}, { "dirty" },
                { "title" } },
            { "the name", [&] { c.setValue(QStringLiteral("bookSourceName"), QStringLiteral("B")); }, {}, { "title" },
                { "dirty" } },
            { "no value", [&] { c.setValue(QStringLiteral("weight"), QVariant()); }, {}, {}, { "title", "dirty" } },
            { "save", [&] { EXPECT_TRUE(saved(c)); }, {}, { "dirty" }, { "title" } },
        });
}

TEST_F(SourceEditTest, SavesUpdateTheRowAndTheBooksOnlyWhenNameOrUrlChanged)
{
    auto source = stored(QStringLiteral("http://b.example"), QStringLiteral("B"));
    addBook(QStringLiteral("book1"), QStringLiteral("http://b.example"));
    auto *c = open<SourceEditLogic>("/source/edit", source);
    ASSERT_TRUE(c);

    // A rule is neither name nor URL, so the row changes while the book keeps its marker.
    c->setValue(QStringLiteral("search.bookList"), QStringLiteral(".list"));
    EXPECT_TRUE(saved(*c));
    EXPECT_EQ(row(QStringLiteral("http://b.example"))->ruleSearch.bookList, ".list");
    EXPECT_EQ(book(QStringLiteral("book1")).originName, "old") << "rule changes leave the books alone";

    c->setValue(QStringLiteral("bookSourceName"), QStringLiteral("B2"));
    EXPECT_TRUE(saved(*c));
    EXPECT_EQ(book(QStringLiteral("book1")).originName, "B2");

    // A new URL moves the existing row instead of adding one: the old key is gone and the count at
    // the end is still 1. The book's origin takes the URL as typed, with its slash, though the row
    // is found without it.
    c->setValue(QStringLiteral("bookSourceUrl"), QStringLiteral("http://c.example/"));
    EXPECT_TRUE(saved(*c));
    EXPECT_FALSE(row(QStringLiteral("http://b.example")));
    EXPECT_EQ(book(QStringLiteral("book1")).origin, "http://c.example/");
    // The typed URL ends in "/": the next save still finds the row stored without it.
    c->setValue(QStringLiteral("bookSourceComment"), QStringLiteral("again"));
    EXPECT_TRUE(saved(*c));
    EXPECT_EQ(row(QStringLiteral("http://c.example"))->bookSourceComment, "again");
    EXPECT_TRUE(saved(*c)) << "a save without changes updates all the same";
    EXPECT_EQ(rows(), 1);
}

TEST_F(SourceEditTest, NewSourceIsInsertedOnceThenUpdated)
{
    // Without a source the first save has to insert. The second must know that the row now exists:
    // another insert with the same URL would either be refused or leave two rows.
    auto *c = open<SourceEditLogic>("/source/edit", nullptr);
    ASSERT_TRUE(c);
    c->setValue(QStringLiteral("bookSourceName"), QStringLiteral("N"));
    c->setValue(QStringLiteral("bookSourceUrl"), QStringLiteral("http://n.example"));
    EXPECT_TRUE(saved(*c));
    c->setValue(QStringLiteral("bookSourceName"), QStringLiteral("N2"));
    EXPECT_TRUE(saved(*c));
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(row(QStringLiteral("http://n.example"))->bookSourceName, "N2");
}

TEST_F(SourceEditTest, RefusedWritesKeepTheChangesUnsaved)
{
    stored(QStringLiteral("http://taken.example"), QStringLiteral("T"));
    auto source = stored(QStringLiteral("http://mine.example"), QStringLiteral("M"));
    auto *c = open<SourceEditLogic>("/source/edit", source);
    ASSERT_TRUE(c);

    // Another stored source's URL: the unique key refuses it.
    c->setValue(QStringLiteral("bookSourceUrl"), QStringLiteral("http://taken.example"));
    EXPECT_FALSE(saved(*c));
    EXPECT_EQ(Toast::instance()->message(), tr("source_editor_other_urlDuplicated"));
    EXPECT_EQ(Toast::instance()->kind(), "error");
    // A refused save must not clear the unsaved mark, or the user could leave the page without
    // being asked and lose the changes.
    EXPECT_TRUE(c->dirty());
    EXPECT_EQ(row(QStringLiteral("http://taken.example"))->bookSourceName, "T");

    // The row went meanwhile: a write that changed nothing is a failure, not a success.
    c->setValue(QStringLiteral("bookSourceUrl"), QStringLiteral("http://mine.example"));
    await(Dbm::source()->remove(QStringLiteral("http://mine.example")));
    EXPECT_FALSE(saved(*c));
    EXPECT_EQ(Toast::instance()->message(), tr("common_saveFailure"));
    EXPECT_TRUE(c->dirty());
    // Neither failure moves the saved key: it is still the URL last stored, and the refused one
    // never took its place.
    EXPECT_EQ(c->savedKey(), "http://mine.example");
}

TEST_F(SourceEditTest, LeavingWithChangesAsksFirst)
{
    auto source = stored(QStringLiteral("http://l.example"), QStringLiteral("L"));
    auto *c = open<SourceEditLogic>("/source/edit", source);
    ASSERT_TRUE(c);
    QSignalSpy asked(c, &SourceEditLogic::askSave);
    // The empty name does two jobs: it makes the source dirty, so that back() asks, and it makes
    // the later save fail its check.
    c->setValue(QStringLiteral("bookSourceName"), QString());
    // With unsaved changes back() only emits askSave. Leaving is then up to saveAndLeave() or
    // discardAndLeave().
    c->back();
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(Router::instance().currentRoute(), "/source/edit");

    // Save with an empty name: the error shows and the page stays.
    c->saveAndLeave();
    drainEvents();
    EXPECT_EQ(Router::instance().currentRoute(), "/source/edit");
    EXPECT_EQ(Toast::instance()->message(), tr("source_editor_other_fill") + tr("source_editor_base_name"));

    c->discardAndLeave();
    drainEvents();
    EXPECT_NE(Router::instance().currentRoute(), "/source/edit");
    // The stored name is unchanged, so the emptied one was never written.
    EXPECT_EQ(row(QStringLiteral("http://l.example"))->bookSourceName, "L");
}

// ---- debug page ----

class SourceDebugTest : public SourceEditTest
{
protected:
    // Parses the fake site's source and stores it, so that the editor has a row to update and the
    // debug page a source to run. The caller gets the object itself and may change it before
    // opening a route.
    SourceRef siteSource()
    {
        SourceRef s = BookSource::fromString(site.sourceJson(QStringLiteral("css.json")));
        EXPECT_TRUE(s);
        s->weight = 1;
        await(Dbm::source()->upsert({ *s }));
        return s;
    }
    FakeBookSite site;
};

TEST_F(SourceDebugTest, LogLinesStreamWhileTheRunGoes)
{
    auto *c = open<SourceDebugLogic>("/source/debug", siteSource());
    ASSERT_TRUE(c);
    int linesWhileBusy = 0;
    // Counts only the log changes that arrive while the run is busy. A log handed over in one
    // piece would not get past the limit of 3 checked below.
    QObject::connect(c, &SourceDebugLogic::logChanged, c, [&] {
        if (c->busy())
            ++linesWhileBusy;
    });
    EXPECT_TRUE(await(c->run(QStringLiteral("星河"))));
    EXPECT_FALSE(c->busy());
    EXPECT_GT(linesWhileBusy, 3) << "lines arrive one by one during the run";
    // The log ends with a line break, so without skipping empty parts the last entry would be an
    // empty string and not the closing line.
    const QStringList lines = c->logText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GT(lines.size(), 3);
    EXPECT_TRUE(lines.first().contains(QStringLiteral("调试书源[开始]"))) << lines.first().toStdString();
    EXPECT_TRUE(lines.last().contains(QStringLiteral("成功"))) << lines.last().toStdString();

    // A second run starts with an empty log.
    EXPECT_TRUE(await(c->run(QStringLiteral("星河"))));
    EXPECT_EQ(c->logText().count(QStringLiteral("调试书源[开始]")), 1);
}

TEST_F(SourceDebugTest, LinesCarryMillisecondsAndOnlyThisRunsSteps)
{
    auto *clock = new ManualClock(QDateTime(QDate(2025, 5, 3), QTime(9, 3, 7, 250)));
    // The context takes ownership of the clock, which has to be in place before the run writes its
    // first line. The time 9:03:07 with 250 ms must show up as "09:03:07.250", zeros included.
    AppContext::current().setClock(std::unique_ptr<Clock>(clock));
    SourceRef source = siteSource();
    int otherLines = 0;
    // A callback of the source's own, there before the page opens. The run must neither report to
    // it, so the count stays 0, nor leave the source without it.
    source->onLog = [&](AnaLogLevel, const QString &, const std::optional<QString> &) { ++otherLines; };
    auto *c = open<SourceDebugLogic>("/source/debug", source);
    ASSERT_TRUE(c);
    await(c->run(QStringLiteral("星河")));
    EXPECT_TRUE(c->logText().startsWith(QStringLiteral("09:03:07.250: "))) << c->logText().left(40).toStdString();
    EXPECT_TRUE(c->logText().endsWith(QStringLiteral(" \n")));
    EXPECT_EQ(otherLines, 0);
    EXPECT_TRUE(source->onLog) << "the source keeps the callback it held";
}

TEST_F(SourceDebugTest, SecondRunOfTheSameSourceIsRefusedWhileOneRuns)
{
    SourceRef source = siteSource();
    auto *c = open<SourceDebugLogic>("/source/debug", source);
    ASSERT_TRUE(c);
    // debugSource() returns as soon as the run has started. No events are processed before the
    // next calls, so the run is still busy and both kinds of debugging are refused.
    EXPECT_TRUE(c->debugSource(QStringLiteral("星河")));
    EXPECT_TRUE(c->busy());
    EXPECT_FALSE(c->debugSource(QStringLiteral("星河")));
    EXPECT_FALSE(c->debugDiscovery());
    EXPECT_TRUE(waitUntil([&] { return !c->busy(); }));
    EXPECT_TRUE(c->debugSource(QStringLiteral("星河"))) << "free again once the run ended";
    // Lets the second run finish, so that it isn't still going when the test is torn down.
    EXPECT_TRUE(waitUntil([&] { return !c->busy(); }));
}

TEST_F(SourceDebugTest, EmptyKeywordHintsAndPinnedWeightStays)
{
    SourceRef source = siteSource();
    source->weight = 9;
    // With an empty explore list rule, hasDiscovery() must be false.
    source->ruleExplore.bookList.clear();
    auto *c = open<SourceDebugLogic>("/source/debug", source);
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->hasDiscovery());
    // An empty keyword starts no run; the hint toast is all that happens.
    EXPECT_FALSE(c->debugSource(QString()));
    EXPECT_EQ(Toast::instance()->message(), tr("common_keywordHint"));
    await(c->run(QStringLiteral("星河")));
    // The run must leave the weight at the 9 set above.
    EXPECT_EQ(source->weight, 9);
}

// The source's values fire once it is read, the busy mark around a run; a route without a
// source keeps the blank one and fires nothing.
TEST_F(SourceDebugTest, SourceAndBusyNotifyOnlyWhenTheyChange)
{
    ASSERT_TRUE(open<SourceDebugLogic>("/source/debug", siteSource()));
    // As in the editor's notify test, a second controller on the same route id lets the signals of
    // ready() be watched.
    SourceDebugLogic c(Router::instance().top()->id);
    // Opening fires the name and URL but leaves the log alone, as nothing has run yet. In the run
    // step busy is set and cleared again, so it reads the same before and after even though it
    // notified.
    checkSteps(&c,
        {
            { "opened", [&] { c.ready(); }, {}, { "name", "url" }, { "busy", "logText" } },
            { "run", [&] { await(c.run(QStringLiteral("星河"))); }, {}, { "logText" }, { "name", "url" }, { "busy" } },
        });
    SourceDebugLogic blank;
    checkSteps(&blank, { { "opened without a source", [&] { blank.ready(); }, {}, {}, { "name", "busy" } } });
    EXPECT_TRUE(blank.name().isEmpty());
}

// ---- pages ----

TEST_F(SourceDebugTest, PagesLoadWithoutWarnings)
{
    // Created before the engine, so that warnings raised while the engine is set up count too.
    WarningCollector warnings;
    auto engine = makeEngine();
    SourceRef source = siteSource();
    for (const char *route : { "/source/edit", "/source/debug" }) {
        SCOPED_TRACE(route);
        Async::detach(pushed(QString::fromLatin1(route), QVariant::fromValue(source)));
        drainEvents();
        // The two controllers have different classes; casting both to QObject gives the
        // conditional a single type.
        QObject *controller = QString::fromLatin1(route) == "/source/edit"
            ? static_cast<QObject *>(ControllerRegistry::instance().find<SourceEditLogic>())
            : static_cast<QObject *>(ControllerRegistry::instance().find<SourceDebugLogic>());
        ASSERT_TRUE(controller);
        QQmlComponent component(engine.get(), QUrl(R::find(QString::fromLatin1(route))->pageUrl));
        std::unique_ptr<QObject> page(component.createWithInitialProperties(
            { { QStringLiteral("controller"), QVariant::fromValue(controller) } }));
        ASSERT_TRUE(page) << component.errorString().toStdString();
        drainEvents();
        // The page is destroyed while its controller is still there. If the route were popped
        // first, the page's bindings could be left with a controller that is gone, and the
        // warnings from that would fail the test.
        page.reset();
        Router::instance().pop();
        drainEvents();
    }
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST_F(SourceDebugTest, DesktopKeysSaveAndSwitchTabs)
{
    SourceRef source = siteSource();
    auto engine = makeEngine();
    auto *c = open<SourceEditLogic>("/source/edit", source);
    ASSERT_TRUE(c);
    // Declared after the engine, so the window and page are destroyed before it.
    PageWindow shown(*engine, R::find(QStringLiteral("/source/edit"))->pageUrl, c);
    QObject *tabs = shown.find("tabs");
    ASSERT_TRUE(tabs);
    QTest::keyClick(shown.quickWindow(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(tabs->property("currentIndex").toInt(), 1);
    // Qt reports Shift+Tab as Key_Backtab with the Shift modifier, so the way back is sent in that
    // form.
    QTest::keyClick(shown.quickWindow(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(tabs->property("currentIndex").toInt(), 0);

    // Tab leaves a rule field for the next one instead of typing into it.
    auto *area = qobject_cast<QQuickItem *>(shown.find("area:searchUrl"));
    ASSERT_TRUE(area);
    // Focus is forced so that the key goes to this field, whatever had it before.
    area->forceActiveFocus();
    QTest::keyClick(shown.quickWindow(), Qt::Key_Tab);
    EXPECT_FALSE(area->hasActiveFocus());
    EXPECT_FALSE(area->property("text").toString().contains(QLatin1Char('\t')));

    // Makes the source dirty first; otherwise the wait below would succeed at once without any
    // save.
    c->setValue(QStringLiteral("search.bookList"), QStringLiteral(".typed"));
    QTest::keyClick(shown.quickWindow(), Qt::Key_S, Qt::ControlModifier);
    // The key press only starts the save, so the test waits for the unsaved mark to clear before
    // it reads the row.
    EXPECT_TRUE(waitUntil([&] { return !c->dirty(); }));
    EXPECT_EQ(row(source->bookSourceUrl)->ruleSearch.bookList, ".typed");
}

// The editor and the debug page, light and dark, in three languages.
TEST_F(SourceDebugTest, GrabPages)
{
    // Skipped unless a folder is given. Past this point a false from grab() can only mean that the
    // picture wasn't saved.
    if (qEnvironmentVariable("READER_GRAB_DIR").isEmpty())
        GTEST_SKIP() << "READER_GRAB_DIR not set";
    SourceRef source = siteSource();
    auto engine = makeEngine();
    auto *edit = open<SourceEditLogic>("/source/edit", source);
    ASSERT_TRUE(edit);
    PageWindow editor(*engine, R::find(QStringLiteral("/source/edit"))->pageUrl, edit);
    // The debug route is pushed on top of the editor's, which isn't popped, so both windows stay
    // open with their controllers for the whole test.
    auto *debug = open<SourceDebugLogic>("/source/debug", source);
    ASSERT_TRUE(debug);
    // Runs to the end before any picture is taken, so that the page has a full log to show.
    await(debug->run(QStringLiteral("星河")));
    PageWindow debugger(*engine, R::find(QStringLiteral("/source/debug"))->pageUrl, debug);
    struct Shot {
        const char *name;
        ThemeMode mode;
        LocaleId locale;
    };
    // Five combinations with three pictures each give 15 files, for example
    // "sourceedit-base-light-zh_CN.png". The zh_HK locale is taken in light only.
    for (const Shot &s : std::vector<Shot> { { "light-zh_CN", ThemeMode::light, { "zh", "CN" } },
             { "dark-zh_CN", ThemeMode::dark, { "zh", "CN" } }, { "light-en_US", ThemeMode::light, { "en", "US" } },
             { "dark-en_US", ThemeMode::dark, { "en", "US" } }, { "light-zh_HK", ThemeMode::light, { "zh", "HK" } } }) {
        // Theme and locale are changed while the windows are open, so the same pages are restyled
        // in place; grab() waits for them to settle.
        PrefsSystem::themeMode(s.mode);
        PrefsSystem::locale(s.locale);
        const QString suffix = QString::fromLatin1(s.name);
        // The round before left the second tab selected, so the first is chosen again each time.
        editor.find("tabs")->setProperty("currentIndex", 0);
        EXPECT_TRUE(editor.grab(QStringLiteral("sourceedit-base-") + suffix));
        editor.find("tabs")->setProperty("currentIndex", 1);
        EXPECT_TRUE(editor.grab(QStringLiteral("sourceedit-search-") + suffix));
        EXPECT_TRUE(debugger.grab(QStringLiteral("sourcedebug-") + suffix));
    }
}

} // namespace
