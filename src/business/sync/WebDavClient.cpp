#include "business/sync/WebDavClient.h"

#include "business/network/NM.h"

namespace {

int statusOf(const NMError &error)
{
    return error.response ? error.response->statusCode : 0;
}

} // namespace

WebDavClient::WebDavClient(const WebDavItem &account)
{
    QUrl url(account.url.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        m_error = QStringLiteral("not an http or https address");
    // Credentials go in the header only, never in the address.
    url.setUserInfo(QString());
    url.setQuery(QString());
    url.setFragment(QString());
    if (!url.path().endsWith(QLatin1Char('/')))
        url.setPath(url.path() + QLatin1Char('/'));
    m_root = url;
    if (!account.username.isEmpty() || !account.password.isEmpty())
        m_authorization = "Basic " + (account.username + QLatin1Char(':') + account.password).toUtf8().toBase64();
    const QString shown = m_error.isEmpty() ? m_root.toString() : QStringLiteral("(unusable address)");
    m_label = (account.name.isEmpty() ? QString() : account.name + QLatin1Char(' ')) + shown;
}

QUrl WebDavClient::urlOf(const QString &path) const
{
    QUrl relative;
    relative.setPath(path);
    return m_root.resolved(relative);
}

NMOptions WebDavClient::requestOptions() const
{
    NMOptions options;
    options.responseType = NMResponseType::bytes;
    options.maxRedirects = 0;
    if (!m_authorization.isEmpty())
        options.headers.append({ QByteArray("Authorization"), m_authorization });
    return options;
}

QCoro::Task<std::optional<QByteArray>> WebDavClient::get(QString path, qint64 maxBytes)
{
    NMOptions options = requestOptions();
    options.maxBytes = maxBytes;
    const QUrl url = urlOf(path);
    std::optional<NMResponse> response;
    try {
        NM nm;
        response = co_await nm.fetch(QStringLiteral("GET"), url, {}, options);
    } catch (const NMError &e) {
        if (statusOf(e) != 404)
            throw;
    }
    if (!response)
        co_return std::nullopt;
    co_return response->raw;
}

QCoro::Task<void> WebDavClient::put(QString path, QByteArray bytes)
{
    NMOptions options = requestOptions();
    options.headers.append({ QByteArray("Content-Type"), QByteArray("application/json") });
    const QUrl url = urlOf(path);
    bool folderMissing = false;
    try {
        NM nm;
        co_await nm.fetch(QStringLiteral("PUT"), url, bytes, options);
    } catch (const NMError &e) {
        const int status = statusOf(e);
        if (status != 409 && status != 404)
            throw;
        folderMissing = true;
    }
    if (!folderMissing)
        co_return;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0)
        throw NMError(NMErrorKind::badResponse, QStringLiteral("PUT"), url, std::nullopt,
            QStringLiteral("the account's folder is missing"));
    co_await mkdirs(path.left(slash));
    NM nm;
    co_await nm.fetch(QStringLiteral("PUT"), url, bytes, options);
}

QCoro::Task<void> WebDavClient::mkdirs(QString path)
{
    QString made;
    for (const QString &part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        made += part + QLatin1Char('/');
        co_await mkcol(made);
    }
}

QCoro::Task<void> WebDavClient::mkcol(QString path)
{
    const NMOptions options = requestOptions();
    try {
        NM nm;
        co_await nm.fetch(QStringLiteral("MKCOL"), urlOf(path), {}, options);
    } catch (const NMError &e) {
        if (statusOf(e) != 405)
            throw;
    }
}
