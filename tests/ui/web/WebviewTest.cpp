/*
 * Tests the controller behind the in-app browser page, mostly without a web view: the tests call
 * decide() and the load events themselves and read the outcome from signals, questions and the
 * databases. A link that decide() ignores either becomes an open question or goes straight to the
 * import path, and the answer then leads to a download, an import, an outside program or a
 * navigate signal back to the web view. A loopback server supplies the pages and files, so no
 * outside site is needed. Much of the work ends later in the event loop, which is why checks wait
 * for a signal or a stored row first. The last test puts the real page and dialog host over the
 * same controller.
 */
#include "ui/web/WebviewLogic.h"

#include "CookieStore.h"
#include "JsEngine.h"
#include "business/dbm/BookSourceDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/dbm/SiteDbm.h"
#include "business/download/DownloadService.h"
#include "business/prefs/PrefsOther.h"
#include "fs/FsEntities.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/NotifyWatch.h"
#include "tests/support/TestUtil.h"
#include "tests/ui/components-shared/QmlTestUtil.h"
#include "ui/components-shared/AppDialogLogic.h"
#include "ui/components-shared/AppTheme.h"
#include "ui/components-shared/AppTranslation.h"

#include <QCoreApplication>
#include <QDir>
#include <QNetworkCookieJar>
#include <QPointer>
#include <QQuickWindow>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testsupport::await;
using testsupport::checkSteps;
using testsupport::HttpRequest;
using testsupport::HttpResponse;
using testsupport::LoopbackHttpServer;
using testsupport::waitUntil;

namespace {

// Two sources with different names, so the import test can check both the number at the start of
// the summary and each name in it, and then count two stored rows.
const QByteArray kSources = R"([
  {"bookSourceUrl":"http://a.example","bookSourceName":"甲源","bookSourceType":0},
  {"bookSourceUrl":"http://b.example","bookSourceName":"乙源","bookSourceType":0}
])";

// The user's side of the controller's questions: each one is kept open until answered.
struct Questions {
    // Has to exist before the first decide() of a test, because a question asked before the
    // connection is made is not recorded and answer() could not find it.
    explicit Questions(WebviewLogic &logic)
    {
        QObject::connect(&logic, &WebviewLogic::questionAsked, &logic, [this](WebQuestion *q) {
            kinds << q->kind();
            pending << q;
        });
    }
    // Answers the open question about `subject`.
    void answer(const QUrl &subject, bool yes)
    {
        // Takes the oldest question on the subject that still exists and is unfinished. Passing
        // over finished ones lets a test ask about the same link again: the mailto link is refused
        // first, and the next answer() for it reaches the newer question.
        for (const QPointer<WebQuestion> &q : pending)
            if (q && !q->isFinished() && q->subject() == subject) {
                q->answer(yes);
                return;
            }
        // A wrong subject fails the test here; otherwise it would show only as a later wait
        // running out.
        ADD_FAILURE() << "no open question about " << subject.toString().toStdString();
    }
    // Grows for the whole test and is not cut back by answers, so expected counts are running
    // totals.
    QList<WebQuestion::Kind> kinds;
    // The questions are not owned here. A QPointer turns null when its question is deleted, so old
    // entries can stay in the list and are skipped.
    QList<QPointer<WebQuestion>> pending;
};

class WebviewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FsEntities::initDirsSync();
        CookieStore::setupSync();
        JsEngine::loadPresetJsSync();
        server.route("GET", "/sources.json",
            [](const HttpRequest &) { return HttpResponse::text(kSources, "application/json"); });
        server.route("GET", "/broken.json",
            [](const HttpRequest &) { return HttpResponse::text("[{\"bookSourceUrl\":", "application/json"); });
        // The page's links start with a slash, so they resolve to this server whatever its port.
        // The .txt link is the one the page test clicks.
        server.route("GET", "/page", [](const HttpRequest &) {
            HttpResponse r = HttpResponse::text("<html><head><title>书页</title></head><body>"
                                                "<a id=\"txt\" href=\"/books/a.txt\">txt</a>"
                                                "<a id=\"json\" href=\"/sources.json\">json</a>"
                                                "<p>正文</p></body></html>",
                "text/html; charset=utf-8");
            // Path=/ makes the cookie valid for the whole site, so the page test can look it up
            // under "/" although "/page" set it.
            r.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("session=abc; Path=/; Max-Age=3600")));
            return r;
        });
        server.route("GET", "/books/a.txt", [](const HttpRequest &) { return HttpResponse::text("第一章\n正文"); });
        // The opener is a static hook shared by all controllers, and the lambda points to this
        // fixture, so each test installs its own. It records the link and reports externalOpens as
        // the result of opening.
        WebviewLogic::openExternal = [this](const QUrl &url) {
            opened << url;
            return externalOpens;
        };
    }
    void TearDown() override
    {
        // Events still queued by the test are delivered before the databases are worked on, so
        // late work does not run into that step.
        testsupport::drainEvents();
        await(Dbm::repairAll(std::chrono::milliseconds(1)));
    }
    // Names just the files lying directly in the temporary folder; subfolders are not listed. An
    // empty list is how the import test sees that its download was removed.
    static QStringList tmpFiles() { return QDir(FsEntities::tmp()).entryList(QDir::Files); }

    LoopbackHttpServer server;
    QList<QUrl> opened;
    // Set to false to play a system where no program takes the link; the controller must then hand
    // it back to the web view.
    bool externalOpens = true;
};

// The name is taken after percent-decoding, from what follows the last separator:
// "%2E%2E%2F%2E%2E%2Fetc%2Fpasswd" decodes to "../../etc/passwd" and gives "passwd". A backslash
// (%5C) separates as well, a run of dots shrinks to one, and a path with nothing usable left, such
// as ".." or "/", gives the fallback.
TEST_F(WebviewTest, CleanFileNamesStayInTheirFolder)
{
    struct Case {
        const char *url;
        const char *name;
    };
    const Case cases[] = {
        { "http://h/a/b.json", "b.json" },
        { "http://h/x/%2E%2E%2F%2E%2E%2Fetc%2Fpasswd", "passwd" },
        { "http://h/x/..%5C..%5Cevil.txt", "evil.txt" },
        { "http://h/x/..", "fallback" },
        { "http://h/", "fallback" },
        { "http://h/a....b.txt", "a.b.txt" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(WebviewLogic::cleanFileName(QString::fromLatin1(c.url), QStringLiteral("fallback")),
            QString::fromLatin1(c.name))
            << c.url;

    // A web address comes back exactly as written, upper-case scheme included. For another scheme
    // the decoded "src" parameter is the result, and without that parameter the result is empty.
    EXPECT_EQ(WebviewLogic::importSource(QStringLiteral("HTTPS://h/s.json")), QStringLiteral("HTTPS://h/s.json"));
    EXPECT_EQ(WebviewLogic::importSource(QStringLiteral("app://import?src=http%3A%2F%2Fh%2Fs.json")),
        QStringLiteral("http://h/s.json"));
    EXPECT_EQ(WebviewLogic::importSource(QStringLiteral("app://import")), QString());
}

TEST_F(WebviewTest, LinksThatNeedAnAnswerAreIgnoredAndAsked)
{
    WebviewLogic logic;
    Questions questions(logic);
    QSignalSpy navigate(&logic, &WebviewLogic::navigate);
    struct Case {
        const char *url;
        bool mainFrame;
        int decision;
        // Running totals after the row, not questions per row. The mailto row brings the external
        // count to 1, and the .TXT and .epub rows bring the downloads to 1 and then 2; the later
        // rows repeat 1 and 2 because they must ask nothing new.
        int externalAsks, downloadAsks;
    };
    const Case cases[] = {
        { "http://h/page.html", true, WebviewLogic::Accept, 0, 0 },
        { "mailto:someone@h", true, WebviewLogic::Ignore, 1, 0 },
        { "http://h/Book.TXT", true, WebviewLogic::Ignore, 1, 1 },
        { "https://h/b.epub", true, WebviewLogic::Ignore, 1, 2 },
        // The extension is taken from the whole text: a query after it is no download.
        { "http://h/a.txt?x=1", true, WebviewLogic::Accept, 1, 2 },
        { "http://h/a.txt", false, WebviewLogic::Accept, 1, 2 },
        { "about:blank", true, WebviewLogic::Accept, 1, 2 },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(logic.decide(QUrl(QString::fromLatin1(c.url)), c.mainFrame), c.decision) << c.url;
        EXPECT_EQ(questions.kinds.count(WebQuestion::External), c.externalAsks) << c.url;
        EXPECT_EQ(questions.kinds.count(WebQuestion::Download), c.downloadAsks) << c.url;
    }
    // Checked while all three questions are still open, so a link followed too early would show
    // here.
    EXPECT_TRUE(navigate.isEmpty()) << "nothing is followed before an answer";

    // Declined: the web view follows the link itself, once.
    const QUrl txt(QStringLiteral("http://h/Book.TXT"));
    questions.answer(txt, false);
    ASSERT_TRUE(waitUntil([&] { return navigate.count() == 1; }));
    // takeFirst() also empties the spy, so the navigation counts further down start again from
    // zero.
    EXPECT_EQ(navigate.takeFirst().at(0).toUrl(), txt);
    // The refusal lets the link through once. Without that pass, the navigation the controller has
    // just requested would be stopped and asked about again. The first decide() uses the pass up,
    // so the second is Ignore.
    EXPECT_EQ(logic.decide(txt, true), WebviewLogic::Accept);
    EXPECT_EQ(logic.decide(txt, true), WebviewLogic::Ignore);

    // An external link opens only on agreement; when nothing opens it, the web view tries.
    const QUrl mail(QStringLiteral("mailto:someone@h"));
    questions.answer(mail, false);
    // Nothing is expected to happen, so there is no signal to wait for; running the queued events
    // gives an unwanted opening the chance to show before the check.
    testsupport::drainEvents();
    EXPECT_TRUE(opened.isEmpty());
    // The refused question is finished, so the link must be decided again to have an open question
    // for the next answer.
    EXPECT_EQ(logic.decide(mail, true), WebviewLogic::Ignore);
    questions.answer(mail, true);
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened, QList<QUrl> { mail });
    EXPECT_EQ(navigate.count(), 0);
    externalOpens = false;
    EXPECT_EQ(logic.decide(mail, true), WebviewLogic::Ignore);
    questions.answer(mail, true);
    EXPECT_TRUE(waitUntil([&] { return navigate.count() == 1; }));
}

TEST_F(WebviewTest, AgreedDownloadsFetchOnlyWebFilesUnderACleanName)
{
    WebviewLogic logic;
    logic.ready();
    QSignalSpy started(&logic, &WebviewLogic::downloadStarted);
    QSignalSpy navigate(&logic, &WebviewLogic::navigate);
    // The slashes are encoded, so "..%2F..%2Fa.txt" is one path segment in the URL and turns into
    // a climbing path only when decoded. The task's file name must hold neither a slash nor "..".
    logic.answerDownload(QUrl(server.url("/books/..%2F..%2Fa.txt")), true);
    // The download service is shared by the whole process, so this relies on an empty task list at
    // the start: a leftover task would end the wait at once and be the one examined below.
    ASSERT_TRUE(waitUntil([] { return !DownloadService::shared().tasks().empty(); }));
    EXPECT_EQ(started.count(), 1);
    const auto task = DownloadService::shared().tasks().front();
    EXPECT_FALSE(task->fileName.contains(QLatin1Char('/')));
    EXPECT_FALSE(task->fileName.contains(QLatin1String("..")));

    // Any other scheme is not fetched: the web view gets the link back.
    logic.answerDownload(QUrl(QStringLiteral("file:///etc/passwd.txt")), true);
    // No wait is needed before these checks: the link must be handed back within the call itself,
    // with no second start and no second task.
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(navigate.count(), 1);
    EXPECT_EQ(DownloadService::shared().tasks().size(), 1u);
}

TEST_F(WebviewTest, JsonFilesAreImportedAfterAConfirmNamingTheirSources)
{
    WebviewLogic logic;
    logic.ready();
    Questions questions(logic);
    QSignalSpy navigate(&logic, &WebviewLogic::navigate);
    QSignalSpy toasts(&logic, &WebviewLogic::toast);

    // Declined: nothing stored, the temporary file gone, the web view follows the link.
    const QString link = server.url("/sources.json");
    EXPECT_EQ(logic.decide(QUrl(link), true), WebviewLogic::Ignore);
    // The question comes only after the file has been fetched and read, hence the longer limit.
    ASSERT_TRUE(waitUntil([&] { return questions.kinds.count(WebQuestion::Import) == 1; }, 10s));
    ASSERT_TRUE(questions.pending.last());
    // Skips everything up to the first blank line of the question, so the names must come from the
    // summary itself, which begins with the number of sources.
    const QString summary = questions.pending.last()->text().section(QStringLiteral("\n\n"), 1);
    EXPECT_TRUE(summary.contains(QStringLiteral("甲源")) && summary.contains(QStringLiteral("乙源")))
        << summary.toStdString();
    EXPECT_TRUE(summary.startsWith(QStringLiteral("2"))) << summary.toStdString();
    EXPECT_EQ(await(Dbm::source()->count()), 0);
    questions.answer(QUrl(link), false);
    ASSERT_TRUE(waitUntil([&] { return navigate.count() == 1; }));
    EXPECT_TRUE(tmpFiles().isEmpty()) << tmpFiles().join(',').toStdString();
    EXPECT_EQ(await(Dbm::source()->count()), 0);

    // Through the "src" parameter of another scheme, confirmed: both sources stored.
    const QString viaApp = QStringLiteral("app://import?src=") + QString::fromUtf8(QUrl::toPercentEncoding(link));
    EXPECT_EQ(logic.decide(QUrl(viaApp), true), WebviewLogic::Ignore);
    ASSERT_TRUE(waitUntil([&] { return questions.kinds.count(WebQuestion::Import) == 2; }, 10s));
    questions.answer(QUrl(viaApp), true);
    ASSERT_TRUE(waitUntil([&] { return toasts.count() == 1; }));
    EXPECT_EQ(await(Dbm::source()->count()), 2);
    EXPECT_TRUE(tmpFiles().isEmpty());

    // A damaged file is never offered: an error toast, nothing left behind.
    EXPECT_EQ(logic.decide(QUrl(server.url("/broken.json")), true), WebviewLogic::Ignore);
    // The toasts add up over the test: the first was the finished import, this is the second, at
    // index 1.
    ASSERT_TRUE(waitUntil([&] { return toasts.count() == 2; }));
    EXPECT_TRUE(toasts.at(1).at(0).toString().contains(QStringLiteral("line 1, column")))
        << toasts.at(1).at(0).toString().toStdString();
    EXPECT_EQ(questions.kinds.size(), 2);
    EXPECT_TRUE(tmpFiles().isEmpty());
    // A missing file: the network's reason, not a reading error.
    EXPECT_EQ(logic.decide(QUrl(server.url("/missing.json")), true), WebviewLogic::Ignore);
    ASSERT_TRUE(waitUntil([&] { return toasts.count() == 3; }));
    EXPECT_TRUE(toasts.at(2).at(0).toString().contains(QStringLiteral("404")))
        << toasts.at(2).at(0).toString().toStdString();
    EXPECT_EQ(questions.kinds.size(), 2);
    // A "src" that is no web address is not fetched.
    EXPECT_EQ(logic.decide(QUrl(QStringLiteral("app://import?src=file%3A%2F%2F%2Fetc%2Fsources.json")), true),
        WebviewLogic::Ignore);
    // The spy still holds the link declined at the start, so 2 means exactly one further
    // navigation since then.
    EXPECT_EQ(navigate.count(), 2);
    EXPECT_EQ(questions.kinds.size(), 2);
}

TEST_F(WebviewTest, RouteParametersAddressAndSearch)
{
    WebviewLogic logic;
    logic.init({ { "url", "http://h/p" }, { "title", "T" }, { "readonly", "true" }, { "compact", "yes" },
                   { "transcode", "true" } },
        QStringLiteral("<p>x</p>"));
    EXPECT_EQ(logic.pageUrl(), QStringLiteral("http://h/p"));
    EXPECT_EQ(logic.addressText(), QStringLiteral("http://h/p"));
    EXPECT_TRUE(logic.readonly());
    EXPECT_FALSE(logic.compact()) << "only \"true\" turns a flag on";
    EXPECT_TRUE(logic.transcode());
    EXPECT_EQ(logic.initialHtml(), QStringLiteral("<p>x</p>"));
    EXPECT_TRUE(logic.parserScript().contains(QStringLiteral("parseStory")));

    // A text without a scheme is searched with the default engine, as typed.
    const Site engine = Site::unique(QStringLiteral("E"), server.url("/s?q={query}&again={query}"));
    await(Dbm::engine()->add(engine));
    PrefsOther::defaultEngine(engine.id);
    logic.ready();
    QSignalSpy navigate(&logic, &WebviewLogic::navigate);
    logic.submit(QStringLiteral("星河 旅人"));
    ASSERT_TRUE(waitUntil([&] { return navigate.count() == 1; }));
    // Both sides pass through QUrl::toString(), so the comparison does not depend on how the
    // spaces and Chinese characters are encoded.
    EXPECT_EQ(navigate.at(0).at(0).toUrl().toString(), QUrl(server.url("/s?q=星河 旅人&again=星河 旅人")).toString());
    logic.submit(QStringLiteral("http://h/direct"));
    ASSERT_TRUE(waitUntil([&] { return navigate.count() == 2; }));
    EXPECT_EQ(navigate.at(1).at(0).toUrl(), QUrl(QStringLiteral("http://h/direct")));

    // Untitled pages show their URL; each address is recorded in the history.
    logic.onLoadEnd(QUrl(QStringLiteral("http://h/blank")), QStringLiteral("about:blank"), false);
    ASSERT_TRUE(waitUntil([&] { return await(Dbm::history()->count()) == 1; }));
    EXPECT_EQ(logic.title(), QStringLiteral("http://h/blank"));

    // The page parser's answer decides the read button; damaged answers leave it off.
    logic.onStory(QStringLiteral(R"({"isBook":true,"book":{"name":"书"}})"));
    EXPECT_TRUE(logic.canRead());
    logic.onLoadStart(QUrl(QStringLiteral("http://h/next")));
    EXPECT_FALSE(logic.canRead()) << "a new load turns it off";
    // The flag is already off here, so these calls show that broken text and an empty value, as
    // from a script that returned nothing, do not turn it on.
    logic.onStory(QStringLiteral("{not json"));
    EXPECT_FALSE(logic.canRead());
    logic.onStory(QVariant());
    EXPECT_FALSE(logic.canRead());
}

TEST_F(WebviewTest, FavouriteStarTogglesTheShownPage)
{
    WebviewLogic logic;
    logic.ready();
    logic.onLoadEnd(QUrl(QStringLiteral("http://h/fav")), QStringLiteral("收藏页"), false);
    // The shown page is taken over asynchronously. Waiting for both its title and the cleared
    // new-address mark makes sure the star is toggled for this page.
    ASSERT_TRUE(waitUntil([&] { return !logic.newAddress() && logic.title() == QStringLiteral("收藏页"); }));
    EXPECT_FALSE(logic.favourite());
    logic.toggleFav();
    ASSERT_TRUE(waitUntil([&] { return logic.favourite(); }));
    EXPECT_TRUE(await(Dbm::favorite()->has(QStringLiteral("http://h/fav"))));
    logic.toggleFav();
    ASSERT_TRUE(waitUntil([&] { return !logic.favourite(); }));
    EXPECT_FALSE(await(Dbm::favorite()->has(QStringLiteral("http://h/fav"))));
    // Typing another address marks it new until it is shown.
    logic.onChanged(QStringLiteral("http://h/other"));
    ASSERT_TRUE(waitUntil([&] { return logic.newAddress(); }));
}

// Each event of the web view fires the signals of the values it changed and no other: the
// progress bar re-runs no binding on the address, the title or the buttons.
TEST_F(WebviewTest, EventsNotifyOnlyTheValuesTheyChanged)
{
    WebviewLogic logic;
    logic.ready();
    // The loaded step is compared with this starting count, so it needs one more visit and not an
    // empty history.
    const qint64 visited = await(Dbm::history()->count());
    const QStringList page { "pageUrl", "title", "addressText" };
    const QStringList buttons { "canRead", "canGoForward", "favourite", "newAddress" };
    const QStringList flags { "compact", "transcode", "readonly" };
    // Each step gives a label, an action, an optional condition to wait for, the values that must
    // notify and those that must stay silent. The order matters, since each step starts from the
    // state the last one left: "same progress" is silent only because 40 was set just before, and
    // "favourite" stars the address typed in the step above it.
    checkSteps(&logic,
        {
            { "route",
                [&] {
                    logic.init({ { "url", "http://h/p" }, { "title", "T" }, { "readonly", "true" } },
                        QStringLiteral("<p>x</p>"));
                },
                {}, page + QStringList { "readonly", "initialHtml" },
                buttons + QStringList { "progress", "compact", "transcode" } },
            { "progress", [&] { logic.onProgressChanged(40); }, {}, { "progress" }, page + buttons + flags },
            { "same progress", [&] { logic.onProgressChanged(40); }, {}, {},
                page + buttons + flags + QStringList { "progress" } },
            { "loaded", [&] { logic.onLoadEnd(QUrl(QStringLiteral("http://h/a")), QStringLiteral("A"), true); },
                [&] { return await(Dbm::history()->count()) == visited + 1; }, page + QStringList { "canGoForward" },
                flags + QStringList { "progress", "canRead", "favourite" } },
            { "address focused", [&] { logic.setAddressFocused(true); }, {}, { "addressText" },
                buttons + flags + QStringList { "pageUrl", "title" } },
            { "a book page", [&] { logic.onStory(QStringLiteral(R"({"isBook":true,"book":{"name":"书"}})")); }, {},
                { "canRead" }, page + flags + QStringList { "canGoForward", "favourite", "newAddress" } },
            { "typing", [&] { logic.onChanged(QStringLiteral("http://h/other")); }, [&] { return logic.newAddress(); },
                { "pageUrl", "addressText", "newAddress" },
                flags + QStringList { "title", "canRead", "canGoForward" } },
            { "favourite", [&] { logic.toggleFav(); }, [&] { return logic.favourite(); }, { "favourite" },
                page + flags + QStringList { "canRead", "newAddress" } },
        });
}

// The page with a real web view over a loopback site: its cookies reach the app's jar, a
// .txt link is asked about and the page stays. Grabbed under a display.
TEST_F(WebviewTest, PageBrowsesALoopbackSite)
{
    // Created before the engine so that warnings from loading the page are collected too.
    WarningCollector warnings;
    auto engine = makeEngine();
    AppTranslation::install();
    AppTheme::install();
    AppTranslation::instance()->attachEngine(engine.get());
    auto *logic = new WebviewLogic;
    logic->init({ { "url", server.url("/page") }, { "transcode", "true" } }, {});
    QQmlComponent component(engine.get(), QUrl(QStringLiteral("qrc:/qt/qml/Reader/Web/WebviewPage.qml")));
    std::unique_ptr<QObject> root(
        component.createWithInitialProperties({ { "controller", QVariant::fromValue(logic) } }));
    ASSERT_TRUE(root) << component.errorString().toStdString();
    QQuickWindow window;
    window.resize(1000, 700);
    auto *item = qobject_cast<QQuickItem *>(root.get());
    // This sets only the visual parent; the unique_ptr still owns the page, which is why it is
    // reset by hand at the end.
    item->setParentItem(window.contentItem());
    item->setSize(window.size());
    window.show();
    // The app's dialog host over the page shows the controller's questions.
    AppDialogs::instance()->setDialogFile<WebQuestion>(
        QUrl(QStringLiteral("qrc:/qt/qml/Reader/Web/WebQuestionDialog.qml")));
    // The dialog file is registered and this connection made before the link is clicked, or the
    // question would have nothing to show it.
    QObject::connect(logic, &WebviewLogic::questionAsked, AppDialogs::instance(), &AppDialogs::showRequest);
    QQmlComponent hostComponent(engine.get());
    hostComponent.setData("import Reader.Shared\nAppDialogHost {}", QUrl(QStringLiteral("qrc:/test/Host.qml")));
    std::unique_ptr<QObject> host(hostComponent.create());
    ASSERT_TRUE(host) << hostComponent.errorString().toStdString();
    qobject_cast<QQuickItem *>(host.get())->setParentItem(window.contentItem());
    QSignalSpy download(logic, &WebviewLogic::questionAsked);
    ASSERT_TRUE(waitUntil([&] { return logic->title() == QStringLiteral("书页"); }, std::chrono::seconds(30)));
    // Waited for separately from the title, because the cookie reaches the app's jar on its own
    // path and may arrive later.
    ASSERT_TRUE(waitUntil([&] { return !CookieStore::cookieJar()->cookiesForUrl(QUrl(server.url("/"))).isEmpty(); },
        std::chrono::seconds(10)));
    EXPECT_EQ(CookieStore::cookieJar()->cookiesForUrl(QUrl(server.url("/"))).at(0).name(), QByteArray("session"));

    auto *view = findDeep(item, QStringLiteral("webView"));
    ASSERT_TRUE(view);
    // Clicking through script makes the web view start a real navigation, so the page's own wiring
    // to the controller is tested and not just decide().
    QMetaObject::invokeMethod(
        view, "runJavaScript", Q_ARG(QString, QStringLiteral("document.getElementById('txt').click()")));
    ASSERT_TRUE(waitUntil([&] { return download.count() == 1; }, std::chrono::seconds(10)));
    auto *question = download.at(0).at(0).value<WebQuestion *>();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->kind(), WebQuestion::Download);
    EXPECT_EQ(question->subject(), QUrl(server.url("/books/a.txt")));
    QObject *dialog = findDeep(&window, QStringLiteral("questionDialog"));
    ASSERT_TRUE(dialog) << "the host shows the question";
    EXPECT_TRUE(waitUntil([&] { return dialog->property("opened").toBool(); }));
    // Gives a wrongly followed link time to change the view's address before it is compared.
    testsupport::drainEvents(10);
    EXPECT_EQ(view->property("url").toUrl(), QUrl(server.url("/page"))) << "the page stays";

    const QString dir = qEnvironmentVariable("READER_GRAB_DIR");
    // Pictures are taken only when a folder is named and the platform is xcb; elsewhere the test
    // goes on without them.
    if (!dir.isEmpty() && QGuiApplication::platformName() == QStringLiteral("xcb")) {
        QDir().mkpath(dir);
        for (const auto &[locale, dark, file] : { std::tuple { "zh_CN", false, "web-zh-light" },
                 std::tuple { "en_US", true, "web-en-dark" }, std::tuple { "zh_HK", false, "web-hk-light" } }) {
            AppTranslation::instance()->choose(QString::fromLatin1(locale));
            AppTheme::instance()->setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
            EXPECT_TRUE(waitSettled(&window));
            window.grabWindow().save(dir + QLatin1Char('/') + QString::fromLatin1(file) + QStringLiteral(".png"));
        }
        // The language stays at zh_HK, the last one chosen in the loop; only the theme changes for
        // this picture.
        AppTheme::instance()->setThemeMode(ThemeMode::dark);
        EXPECT_TRUE(waitSettled(&window));
        window.grabWindow().save(dir + QStringLiteral("/web-question.png"));
    }
    // Only warnings that name a qrc:/ file count, so messages from elsewhere, such as the web
    // engine, do not fail the test.
    QStringList qmlWarnings;
    for (const QString &w : warnings.warnings())
        if (w.contains(QLatin1String("qrc:/")))
            qmlWarnings << w;
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join('\n').toStdString();
    // The host and the page go before the controller, because the page's bindings still use it
    // until the page is destroyed.
    host.reset();
    root.reset();
    delete logic;
}

} // namespace
