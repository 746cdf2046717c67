/*
 * Drives the transfer server's pages in a real headless Chromium and checks each result in the
 * page, the database or both. A helper starts the browser, finds its DevTools address in its error
 * output, connects by web socket and turns each command into a call that waits for the answer with
 * the same id. The test stores one book and one source, starts the shared server in this process,
 * then goes through refusal, entry by token, upload, source editing and the log. Server and
 * DevTools client both live on this process's event loop, so waits must keep it spinning.
 */
#include "ui/wlan/TransferApi.h"
#include "ui/wlan/TransferServer.h"

#include "business/dbm/BookDbm.h"
#include "business/dbm/BookSourceDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsSystem.h"
#include "fs/FsEntities.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestUtil.h"
#include "ui/components-shared/AppTranslation.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QWebSocket>

#include <gtest/gtest.h>

using testsupport::await;
using testsupport::waitUntil;
using namespace std::chrono_literals;

namespace {

// Headless Chromium driven over its DevTools protocol.
class Browser
{
public:
    // Must succeed before the other methods are of use. It gives false when no chromium is on the
    // path, when the process ends or stays silent for 30 seconds, when the socket does not connect
    // within 10, or when no session id comes back.
    bool start(const QString &profile)
    {
        const QString binary = QStandardPaths::findExecutable(QStringLiteral("chromium"));
        if (binary.isEmpty())
            return false;
        m_process.setProgram(binary);
        // Debugging port 0 lets Chromium pick a free port, which is why the address has to be read
        // from its output. A separate user data directory keeps the run apart from any profile
        // already on the machine.
        m_process.setArguments({ QStringLiteral("--headless=new"), QStringLiteral("--no-sandbox"),
            QStringLiteral("--disable-gpu"), QStringLiteral("--no-first-run"), QStringLiteral("--disable-extensions"),
            QStringLiteral("--disable-background-networking"), QStringLiteral("--remote-debugging-address=127.0.0.1"),
            QStringLiteral("--remote-debugging-port=0"), QStringLiteral("--user-data-dir=") + profile,
            QStringLiteral("about:blank") });
        m_process.start();
        // Output is gathered over all reads, since the text before the address may come in an
        // earlier read than the address itself.
        QByteArray err;
        static const QRegularExpression listening(QStringLiteral("DevTools listening on (ws://\\S+)"));
        QString browserWs;
        waitUntil(
            [&] {
                err += m_process.readAllStandardError();
                const auto m = listening.match(QString::fromUtf8(err));
                if (m.hasMatch())
                    browserWs = m.captured(1);
                // A browser that exits at once ends the wait here instead of using up the 30
                // seconds.
                return !browserWs.isEmpty() || m_process.state() == QProcess::NotRunning;
            },
            30s);
        if (browserWs.isEmpty())
            return false;
        // The page target: the browser's endpoint, then a target attached with a flat session.
        m_socket.open(QUrl(browserWs));
        // Connected before the first command goes out, so no answer can be missed. Answers carry
        // the id of their command and are filed under it; messages without an id are protocol
        // events and are dropped.
        QObject::connect(&m_socket, &QWebSocket::textMessageReceived, [this](const QString &text) {
            const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
            if (o.contains(QStringLiteral("id")))
                m_answers.insert(o.value(QStringLiteral("id")).toInt(), o);
        });
        if (!waitUntil([&] { return m_socket.state() == QAbstractSocket::ConnectedState; }, 10s))
            return false;
        const QJsonObject target
            = call(QStringLiteral("Target.createTarget"), { { QStringLiteral("url"), QStringLiteral("about:blank") } });
        const QString targetId = target.value(QStringLiteral("targetId")).toString();
        // With a flat session the page's messages travel over this same socket, told apart by
        // their session id, so one connection serves both browser and page.
        const QJsonObject attached = call(QStringLiteral("Target.attachToTarget"),
            { { QStringLiteral("targetId"), targetId }, { QStringLiteral("flatten"), true } });
        m_session = attached.value(QStringLiteral("sessionId")).toString();
        // These two already go to the page, because m_session was filled just above.
        call(QStringLiteral("Page.enable"), {});
        call(QStringLiteral("DOM.enable"), {});
        return !m_session.isEmpty();
    }
    // Asks the process to end and kills it if it is still there after five seconds. The last wait
    // lets it be gone before m_process is destroyed. After a failed start with no process running,
    // only the socket is closed.
    ~Browser()
    {
        m_socket.close();
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // Sends one command and spins the event loop until its answer is in, for at most 30 seconds. A
    // protocol error is recorded as a test failure, and the caller then gets an empty object, as
    // it does after a timeout.
    QJsonObject call(const QString &method, const QJsonObject &params)
    {
        const int id = ++m_next;
        QJsonObject message { { QStringLiteral("id"), id }, { QStringLiteral("method"), method },
            { QStringLiteral("params"), params } };
        // Target commands are meant for the browser itself; the others need the page's session id
        // to reach the page.
        if (!m_session.isEmpty() && !method.startsWith(QLatin1String("Target.")))
            message.insert(QStringLiteral("sessionId"), m_session);
        m_socket.sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
        waitUntil([&] { return m_answers.contains(id); }, 30s);
        // Taking the answer out keeps m_answers from growing with each poll of waitFor.
        const QJsonObject answer = m_answers.take(id);
        if (answer.contains(QStringLiteral("error")))
            ADD_FAILURE() << method.toStdString() << ": "
                          << QJsonDocument(answer.value(QStringLiteral("error")).toObject()).toJson().toStdString();
        return answer.value(QStringLiteral("result")).toObject();
    }
    // The value of a script expression (promises awaited).
    QJsonValue eval(const QString &expression)
    {
        // By-value return sends the result as plain JSON instead of a handle to an object in the
        // page, so an expression should end in something JSON can hold.
        const QJsonObject r = call(QStringLiteral("Runtime.evaluate"),
            { { QStringLiteral("expression"), expression }, { QStringLiteral("awaitPromise"), true },
                { QStringLiteral("returnByValue"), true } });
        return r.value(QStringLiteral("result")).toObject().value(QStringLiteral("value"));
    }
    // The answer may come before the page has loaded, so callers follow this with waitFor.
    void navigate(const QString &url) { call(QStringLiteral("Page.navigate"), { { QStringLiteral("url"), url } }); }
    // Evaluates the expression again and again until it gives a real boolean true. Null, text and
    // numbers count as not yet, because toBool gives false for them.
    bool waitFor(const QString &expression, std::chrono::milliseconds timeout = 20s)
    {
        return waitUntil([&] { return eval(expression).toBool(); }, timeout);
    }
    // A page script may not put paths into a file input, so the files are set through the DOM
    // commands. The node id is looked up on each call because ids belong to the document loaded at
    // that moment.
    void setFiles(const QString &selector, const QStringList &files)
    {
        const QJsonObject doc = call(QStringLiteral("DOM.getDocument"), {});
        const int root = doc.value(QStringLiteral("root")).toObject().value(QStringLiteral("nodeId")).toInt();
        const QJsonObject node = call(QStringLiteral("DOM.querySelector"),
            { { QStringLiteral("nodeId"), root }, { QStringLiteral("selector"), selector } });
        call(QStringLiteral("DOM.setFileInputFiles"),
            { { QStringLiteral("nodeId"), node.value(QStringLiteral("nodeId")).toInt() },
                { QStringLiteral("files"), QJsonArray::fromStringList(files) } });
    }

private:
    QProcess m_process;
    QWebSocket m_socket;
    // Empty until the page target is attached, which is how call knows whether there is a session
    // to name.
    QString m_session;
    int m_next = 0;
    QHash<int, QJsonObject> m_answers;
};

} // namespace

// The web app in a real browser: refused without the token; with it, a TXT is uploaded onto the
// shelf, the books are listed, a book source is edited and saved, and the log stream shows a
// test run's lines.
TEST(WebApp, InHeadlessChromium)
{
    Dbm::closeAll();
    FsEntities::initDirsSync();
    Prefs::setupSync();
    PrefsSystem::locale(LocaleId { "en", "US" });
    AppTranslation::install();
    Book listed = Book::empty();
    listed.bookUrl = QStringLiteral("http://127.0.0.1:9/book/listed");
    listed.name = QStringLiteral("Already Listed");
    listed.order = 1;
    await(Dbm::book()->add(listed, false));
    BookSource source = BookSource::empty();
    source.bookSourceUrl = QStringLiteral("http://127.0.0.1:9/source");
    source.bookSourceName = QStringLiteral("Loopback Source");
    source.searchUrl = QStringLiteral("/search?q={{key}}");
    await(Dbm::source()->upsert({ source }));

    // Port 0 asks the system for a free port, so the real number can be read only after start.
    TransferServer::listenPort = 0;
    // Stands in for the user at the device and says yes to each question. The server is shared, so
    // the connection is taken off again at the end of the test.
    const QMetaObject::Connection allowAll = QObject::connect(
        &TransferServer::shared(), &TransferServer::confirmAsked, [](ConfirmAsk *request) { request->confirm(true); });
    TransferApi::install(TransferServer::shared());
    TransferServer &server = TransferServer::shared();
    server.start();
    const QString base = QStringLiteral("http://127.0.0.1:") + server.port();

    Browser browser;
    if (!browser.start(QDir(testsupport::homeDir()).filePath(QStringLiteral("chromium"))))
        GTEST_FAIL() << "headless Chromium did not start (Debian's chromium is installed by scripts/setup)";

    // Without the token: the refusal and how to reconnect.
    browser.navigate(base + QStringLiteral("/"));
    // The check of document.body covers the moment in a load when there is no body yet.
    EXPECT_TRUE(browser.waitFor(QStringLiteral("document.body && document.body.innerText.includes('no valid token')")));
    EXPECT_TRUE(
        browser.eval(QStringLiteral("document.body.innerText")).toString().contains(QStringLiteral("Wi-Fi transfer")));

    // With the link's token.
    browser.navigate(base + QStringLiteral("/?token=") + server.token());
    ASSERT_TRUE(browser.waitFor(QStringLiteral("document.body && document.body.dataset.ready === 'yes'")))
        << browser.eval(QStringLiteral("document.body ? document.body.innerText : ''")).toString().toStdString();
    EXPECT_TRUE(browser.eval(QStringLiteral("document.getElementById('bookRows').innerText"))
                    .toString()
                    .contains(QStringLiteral("Already Listed")));

    // Upload a TXT: it lands on the shelf and the list shows it.
    const QString txt = QDir(testsupport::homeDir()).filePath(QStringLiteral("Sent Book.txt"));
    {
        // The inner block closes the file, and so writes it out, before the browser is told to
        // read it.
        QFile f(txt);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Chapter 1\nSent from the browser.\n");
    }
    browser.setFiles(QStringLiteral("#files"), { txt });
    // A click gives undefined, so the comma expression makes the result a plain true.
    browser.eval(QStringLiteral("document.getElementById('send').click(), true"));
    EXPECT_TRUE(
        browser.waitFor(QStringLiteral("document.getElementById('bookRows').innerText.includes('Sent Book')"), 30s));
    // The uploaded book is looked up by its file name with the extension, where the book stored
    // above has a web address as its key.
    EXPECT_TRUE(await(Dbm::book()->inShelf(QStringLiteral("Sent Book.txt"))));

    // Edit and save a book source.
    browser.eval(QStringLiteral("document.querySelector('nav button[data-tab=sources]').click(), true"));
    ASSERT_TRUE(browser.waitFor(QStringLiteral("document.querySelectorAll('#sourceRows li').length === 1")));
    browser.eval(QStringLiteral("document.querySelector('#sourceRows li').click(), true"));
    // Only the name is changed and the rest of the JSON goes back as it was, so the source keeps
    // its address and the lookup below finds the same record.
    browser.eval(
        QStringLiteral("(() => { const t = document.getElementById('sourceJson'); const v = JSON.parse(t.value);"
                       " v.bookSourceName = 'Edited In Browser'; t.value = JSON.stringify(v); "
                       "document.getElementById('saveSource').click(); return true; })()"));
    EXPECT_TRUE(browser.waitFor(QStringLiteral("document.getElementById('sourceResult').innerText === 'Saved.'")));
    EXPECT_EQ(await(Dbm::source()->get(source.bookSourceUrl))->bookSourceName, QStringLiteral("Edited In Browser"));

    // A test run's step log arrives over the web socket.
    ASSERT_TRUE(browser.waitFor(QStringLiteral("document.body.dataset.log === 'open'")));
    // Clicked only once the page reports its log as open, so that the run's first lines have a
    // listener.
    browser.eval(QStringLiteral("document.getElementById('testSource').click(), true"));
    EXPECT_TRUE(browser.waitFor(QStringLiteral("document.querySelectorAll('#logLines .line').length > 0"), 30s));
    const QString lines = browser.eval(QStringLiteral("document.getElementById('logLines').innerText")).toString();
    // Either level will do: the source points at a loopback address, and the test is about lines
    // arriving, not about the run succeeding.
    EXPECT_TRUE(lines.contains(QStringLiteral("INFO: ")) || lines.contains(QStringLiteral("SEVERE: ")))
        << lines.toStdString();
    QObject::disconnect(allowAll);
    server.stop();
    await(Dbm::repairAll(std::chrono::milliseconds(1)));
}
