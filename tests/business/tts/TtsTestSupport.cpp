/*
 * Provides the surroundings the speech tests run in: settings, stored books, voices, audio
 * samples, an HTTP client, and private speech and D-Bus services. Setup functions change
 * process-wide statics, preferences and environment variables, so their effect outlasts the call.
 * SpeechService and PrivateBus start a child process in the constructor and stop it in the
 * destructor, and a failed start shows through running() or an empty address. Waiting is done by
 * running the event loop, which lets players, servers and clients in the test's own thread make
 * progress.
 */
#include "tests/business/tts/TtsTestSupport.h"

#include "business/dbm/BookDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/localbook/BookOnTxt.h"
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsOther.h"
#include "business/prefs/PrefsRead.h"
#include "business/prefs/PrefsSystem.h"
#include "business/tts/CloudTts.h"
#include "business/tts/MprisSession.h"
#include "business/tts/ProxyServer.h"
#include "business/tts/TtsHandler.h"
#include "business/tts/TtsService.h"
#include "business/tts/TtsVoices.h"
#include "fs/Folder.h"
#include "fs/FsEntities.h"
#include "services/audio/MpvTtsPlayer.h"
#include "tests/business/localbook/LocalBookTestUtil.h"
#include "tests/support/TestUtil.h"

#include <QCoreApplication>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>

namespace ttstest {

void setUpServices()
{
    localbooktest::setUpServices();
    TtsService::desktopMediaSession = false; // tests use a private bus
}

void setUpReadAloud()
{
    setUpServices();
    // Port 0 lets the system pick a free port, so test processes running side by side do not
    // compete for a fixed one.
    ProxyServer::preferredPort = 0;
    MpvTtsPlayer::audioOutput = QStringLiteral("null");
    TtsHandler::speechService = false; // the espeak-ng voice through the loopback server and libmpv
    PrefsReadControl::speechVoice(TtsVoices::toJsonString(espeakVoice()));
    PrefsReadControl::speechSpeed(3.0);
}

Book storedTxtBook(const QString &fileName, const QStringList &chapters)
{
    QString text;
    // The number is filled in first. The chapter text goes in last and is not scanned again, so a
    // "%1" inside it stays as it is.
    for (qsizetype i = 0; i < chapters.size(); ++i)
        text += QStringLiteral("第%1章 Part\n%2\n").arg(i + 1).arg(chapters[i]);
    localbooktest::writeBookFile(fileName, text.toUtf8());
    Book book = bookFromTxt(fileName);
    testsupport::await(Dbm::book()->add(book));
    return book;
}

// The condition is tested before the deadline, so one that already holds returns true without
// running events or the step. Otherwise events and the step alternate until it holds or the scaled
// time is up, which gives false.
bool runUntil(const std::function<bool()> &done, const std::function<void()> &step, std::chrono::milliseconds timeout)
{
    QDeadlineTimer deadline(testsupport::scaledTimeout(timeout));
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        step();
    }
    return true;
}

// Speaks the text into a WAV file and resamples it to 16000 Hz. The files vanish with the
// temporary directory on return, so the bytes are handed back. A missing tool fails the test but
// does not stop it, and the result is then empty.
QByteArray speechFixture(const QString &text)
{
    QTemporaryDir dir;
    const QString raw = dir.filePath(QStringLiteral("raw.wav"));
    const QString out = dir.filePath(QStringLiteral("out.wav"));
    EXPECT_EQ(QProcess::execute(QStringLiteral("espeak-ng"), { QStringLiteral("-w"), raw, text }), 0);
    EXPECT_EQ(QProcess::execute(QStringLiteral("sox"), { raw, QStringLiteral("-r"), QStringLiteral("16000"), out }), 0);
    QFile f(out);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// Leaves a book and preferences on disk and returns the book's name, or an empty string if the
// text file cannot be opened. Directories and preferences are set up first, because the later
// steps write into them.
QString prepareJourneyBook(ThemeMode theme, int chapters)
{
    FsEntities::initDirsSync();
    Prefs::setupSync();
    PrefsSystem::locale(LocaleId { "en", "US" });
    PrefsSystem::themeMode(theme);
    PrefsReadControl::setAreaShown();
    const QString file = QStringLiteral("Mill.txt");
    QFile f(QDir(Folder::book().directory()).filePath(file));
    if (!f.open(QIODevice::WriteOnly))
        return {};
    QString text;
    const char *titles[] = { "Chapter 1 Mill\n", "Chapter 2 Town\n", "Chapter 3 Snow\n" };
    // The clamp keeps the index within the three titles: 0 still writes one chapter and 5 writes
    // three. The 120 lines of 72 characters give each chapter a body of 8640.
    for (int c = 0; c < std::clamp(chapters, 1, 3); ++c) {
        text += QString::fromUtf8(titles[c]);
        for (int i = 0; i < 120; ++i)
            text += QStringLiteral("The river ran past the old mill and the miller counted his sacks again.\n");
    }
    f.write(text.toUtf8());
    // Closing writes out the buffered text, which bookFromTxt() would otherwise find missing or
    // cut off.
    f.close();
    Book b = bookFromTxt(file);
    testsupport::await(Dbm::book()->add(b));
    PrefsReadControl::speechVoice(TtsVoices::toJsonString(espeakVoice()));
    // The voices page asks the cloud service for its voices: nothing listens at this address.
    PrefsOther::speechCloudUrl(QStringLiteral("http://127.0.0.1:1"));
    // Must come last: the flush puts the preferences above on disk, and the databases are closed
    // so that the next user opens them anew.
    Prefs::instance().box.flush();
    Dbm::closeAll();
    return b.name;
}

// Makes the cloud service unreachable. Listening for a moment yields a port that was free, and the
// server closes when it goes out of scope, so connections to that port are then refused. Returns
// false, with the address unchanged, if no port could be had.
bool closeCloudService()
{
    QTcpServer closed;
    if (!closed.listen(QHostAddress::LocalHost))
        return false;
    EdgeTts::serviceUrl = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    return true;
}

TtsVoice httpVoice(const QString &id, const QString &url)
{
    TtsVoice v = TtsVoices::ofApi(TtsApi::http);
    v.id = id;
    v.name = id;
    v.url = url;
    return v;
}

TtsVoice espeakVoice()
{
    TtsVoice v = TtsVoices::ofApi(TtsApi::system);
    v.name = QStringLiteral("English");
    v.identifier = QStringLiteral("en");
    v.locale = QStringLiteral("en");
    // Comes after the fields are set, so the id can draw on them.
    v.fillId();
    return v;
}

SpeechService::SpeechService()
{
    // Shared by all instances and removed when the program ends, so the logs outlive the service.
    // The counter gives each instance its own subdirectory, which keeps sockets and configuration
    // apart.
    static QTemporaryDir base;
    static int count = 0;
    m_dir = base.filePath(QString::number(++count));
    QDir(m_dir).mkpath(QStringLiteral("conf/modules"));
    const QString socket = m_dir + QStringLiteral("/socket");
    auto write = [](const QString &path, const QByteArray &text) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write(m_dir + QStringLiteral("/conf/speechd.conf"),
        "CommunicationMethod \"unix_socket\"\nSocketPath \"" + socket.toUtf8()
            + "\"\nAudioOutputMethod \"alsa\"\nAudioALSADevice \"null\"\n"
              "AddModule \"espeak-ng\" \"sd_espeak-ng\" \"espeak-ng.conf\"\nDefaultModule espeak-ng\nLogLevel 2\n");
    write(m_dir + QStringLiteral("/conf/modules/espeak-ng.conf"), "Debug 0\n");
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setStandardOutputFile(m_dir + QStringLiteral("/out.log"));
    // Single mode keeps the server in the foreground as a direct child, so the destructor can stop
    // it. A timeout of 0 turns off its exit when no client is connected.
    m_process.start(QStringLiteral("speech-dispatcher"),
        { QStringLiteral("-s"), QStringLiteral("-t"), QStringLiteral("0"), QStringLiteral("-C"),
            m_dir + QStringLiteral("/conf"), QStringLiteral("-c"), QStringLiteral("unix_socket"), QStringLiteral("-S"),
            socket, QStringLiteral("-P"), m_dir + QStringLiteral("/pid"), QStringLiteral("-L"), m_dir });
    // The socket file is the sign that clients can connect. Giving up is not reported here, so
    // callers have to check running().
    QDeadlineTimer deadline(testsupport::scaledTimeout(std::chrono::seconds(20)));
    while (!QFileInfo::exists(socket) && !deadline.hasExpired() && m_process.state() != QProcess::NotRunning)
        QThread::msleep(20);
    // The variable holds for the whole process and is read by clients when they connect, so a
    // player must be opened after this point. A second instance would replace the address of the
    // first.
    qputenv("SPEECHD_ADDRESS", ("unix_socket:" + socket).toUtf8());
}

SpeechService::~SpeechService()
{
    // The address goes first, so no new client is sent to a server that is shutting down. The
    // server gets five seconds to end by itself before it is killed, and the last wait collects
    // the killed process.
    qunsetenv("SPEECHD_ADDRESS");
    m_process.terminate();
    if (!m_process.waitForFinished(5000))
        m_process.kill();
    m_process.waitForFinished(2000);
}

bool SpeechService::running() const
{
    return m_process.state() != QProcess::NotRunning && QFileInfo::exists(m_dir + QStringLiteral("/socket"));
}

QString SpeechService::log() const
{
    QString out;
    for (const QString &name : { QStringLiteral("/out.log"), QStringLiteral("/speech-dispatcher.log") }) {
        QFile f(m_dir + name);
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray &line : f.readAll().split('\n'))
                if (!line.contains("LINE here"))
                    out += QString::fromUtf8(line) + QLatin1Char('\n');
    }
    // Keeps the end of the text, where the newest lines are. The server's own log is appended
    // second and so survives the cut first.
    return out.right(4000);
}

// HTTP header names ignore case. With repeated headers the first one wins, and a missing one gives
// an empty value.
QByteArray Answer::header(const QByteArray &name) const
{
    for (const auto &[n, v] : headers)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

Answer request(const QByteArray &method, const QString &url, const QList<QPair<QByteArray, QByteArray>> &headers,
    const QByteArray &body)
{
    QNetworkAccessManager nam;
    QNetworkRequest r { QUrl(url) };
    for (const auto &[n, v] : headers)
        r.setRawHeader(n, v);
    // Set after the caller's headers, so with a body this replaces a Content-Type passed in.
    if (!body.isEmpty())
        r.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    QNetworkReply *reply = method == "HEAD" ? nam.head(r) : nam.sendCustomRequest(r, method, body);
    EXPECT_TRUE(testsupport::waitUntil([&] { return reply->isFinished(); }, std::chrono::seconds(20)));
    Answer a;
    // Without an HTTP answer, such as on a refused connection, the attribute is not set and the
    // status becomes 0.
    a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    a.headers = reply->rawHeaderPairs();
    a.body = reply->readAll();
    reply->deleteLater();
    return a;
}

PrivateBus::PrivateBus()
{
    // The daemon chooses a socket name under /tmp and prints the address to standard output, from
    // where it is read below. Without forking it remains a child that can be terminated.
    m_daemon.start(QStringLiteral("dbus-daemon"),
        { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
            QStringLiteral("--address=unix:tmpdir=/tmp") });
    if (m_daemon.waitForReadyRead(10000))
        address = QString::fromUtf8(m_daemon.readLine()).trimmed();
}

PrivateBus::~PrivateBus()
{
    // Connections are closed while the daemon still runs, so they do not see the bus break away.
    // Only these two names are covered; a connection opened under another name has to be closed by
    // its owner.
    QDBusConnection::disconnectFromBus(QStringLiteral("tts-service"));
    QDBusConnection::disconnectFromBus(QStringLiteral("tts-client"));
    m_daemon.terminate();
    m_daemon.waitForFinished(5000);
}

MprisClient::MprisClient(QDBusConnection client, QString service)
    : m_client(std::move(client))
    , m_service(std::move(service))
{
}

QDBusMessage MprisClient::call(const QString &iface, const QString &method, const QVariantList &args)
{
    QDBusMessage m = QDBusMessage::createMethodCall(m_service, MprisSession::kObjectPath, iface, method);
    m.setArguments(args);
    // Sent asynchronously and awaited through the event loop, because the service may live in this
    // same thread and could not answer during a blocking call.
    QDBusPendingCall pending = m_client.asyncCall(m);
    EXPECT_TRUE(testsupport::waitUntil([&] { return pending.isFinished(); }));
    EXPECT_FALSE(pending.isError()) << pending.error().message().toStdString();
    return pending.reply();
}

QVariant MprisClient::property(const QString &name)
{
    const QDBusMessage r
        = call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"), { kPlayer, name });
    // The reply wraps the value in a D-Bus variant, which is unpacked here. A failed call or an
    // empty reply ends up as an invalid QVariant.
    return r.arguments().value(0).value<QDBusVariant>().variant();
}

} // namespace ttstest
