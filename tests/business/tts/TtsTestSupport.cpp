#include "tests/business/tts/TtsTestSupport.h"

#include "business/tts/TtsService.h"
#include "business/tts/TtsVoices.h"
#include "tests/business/localbook/LocalBookTestUtil.h"
#include "tests/support/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ttstest {

void setUpServices()
{
    localbooktest::setUpServices();
    TtsService::desktopMediaSession = false; // tests use a private bus
}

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
    v.fillId();
    return v;
}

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
    if (!body.isEmpty())
        r.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    QNetworkReply *reply = method == "HEAD" ? nam.head(r) : nam.sendCustomRequest(r, method, body);
    EXPECT_TRUE(testsupport::waitUntil([&] { return reply->isFinished(); }, std::chrono::seconds(20)));
    Answer a;
    a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    a.headers = reply->rawHeaderPairs();
    a.body = reply->readAll();
    reply->deleteLater();
    return a;
}

} // namespace ttstest
