/*
 * Talks WebDAV to one account over HTTP. The constructor reduces the account to a folder address
 * and a Basic header, and urlOf() and requestOptions() build each request from these. Paths go in
 * and come out relative to that folder. An unusable address does not throw, so callers should look
 * at addressError() before sending. Missing folders are created on upload: put() does so only
 * after a failed try, putFile() up front. Listings are parsed from the server's multistatus XML,
 * and listAll() walks them folder by folder.
 */
#include "business/sync/WebDavClient.h"

#include "business/network/NM.h"
#include "context/CheckedSaveFile.h"

#include <QFile>
#include <QXmlStreamReader>

#include <stdexcept>

namespace {

// Gives 0 when no response arrived. That equals none of the codes tested by the callers, so a
// connection failure is passed on and not mistaken for "not found".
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
    // A query left in the root would be carried along whenever urlOf() resolves an empty path.
    url.setQuery(QString());
    url.setFragment(QString());
    // Resolving replaces whatever follows the last slash: "a.json" against "/dav" gives "/a.json",
    // but against "/dav/" gives "/dav/a.json".
    if (!url.path().endsWith(QLatin1Char('/')))
        url.setPath(url.path() + QLatin1Char('/'));
    m_root = url;
    // Without a name and a password no header is sent at all; either one alone is enough to send
    // it.
    if (!account.username.isEmpty() || !account.password.isEmpty())
        m_authorization = "Basic " + (account.username + QLatin1Char(':') + account.password).toUtf8().toBase64();
    // Built after the user info was removed, so the label can go into logs and notices. An
    // unusable address is not shown, as its text might still contain credentials.
    const QString shown = m_error.isEmpty() ? m_root.toString() : QStringLiteral("(unusable address)");
    m_label = (account.name.isEmpty() ? QString() : account.name + QLatin1Char(' ')) + shown;
}

QUrl WebDavClient::urlOf(const QString &path) const
{
    // Set as a path and not parsed as an address, so that "?" or "#" in a file name is encoded and
    // does not begin a query or fragment. An empty path yields the root.
    QUrl relative;
    relative.setPath(path);
    return m_root.resolved(relative);
}

NMOptions WebDavClient::requestOptions() const
{
    NMOptions options;
    options.responseType = NMResponseType::bytes;
    // With no redirects followed, the Authorization header is not carried on to another address.
    options.maxRedirects = 0;
    if (!m_authorization.isEmpty())
        options.headers.append({ QByteArray("Authorization"), m_authorization });
    return options;
}

// Empty only for a 404; an existing file of zero length comes back as an empty array. Other
// failures are thrown, which lets the caller tell "no file" from "no answer".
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
    // The retry needs co_await, which C++ forbids inside a catch block, so the handler only notes
    // the case.
    bool folderMissing = false;
    try {
        NM nm;
        co_await nm.fetch(QStringLiteral("PUT"), url, bytes, options);
    } catch (const NMError &e) {
        const int status = statusOf(e);
        // 409 is the standard answer when a parent folder is missing, and 404 is treated alike.
        // Other errors would not be cured by creating folders.
        if (status != 409 && status != 404)
            throw;
        folderMissing = true;
    }
    if (!folderMissing)
        co_return;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // The path has no folder part to create, so it is the account's own folder that is missing.
    if (slash <= 0)
        throw NMError(NMErrorKind::badResponse, QStringLiteral("PUT"), url, std::nullopt,
            QStringLiteral("the account's folder is missing"));
    co_await mkdirs(path.left(slash));
    NM nm;
    // Tried once more only; a second failure goes to the caller.
    co_await nm.fetch(QStringLiteral("PUT"), url, bytes, options);
}

// Accepts a full address or a bare path, as servers send either. With the root "/dav/",
// "/dav/a%20b/" gives "a b" and "/dav" gives an empty path. Both sides are decoded first, so
// differing percent-encoding does not matter.
QString WebDavClient::relativeOf(const QString &href) const
{
    QString path = QUrl(href).path(QUrl::FullyDecoded);
    const QString rootPath = m_root.path(QUrl::FullyDecoded);
    if (!path.startsWith(rootPath)) {
        const QString trimmed = rootPath.chopped(1);
        if (path != trimmed)
            return QString(); // outside the account's folder: ignored
        path = rootPath;
    }
    path = path.mid(rootPath.size());
    // Folders lose their closing slash so that list() can compare them with the path it asked for.
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

std::vector<WebDavEntry> WebDavClient::parseMultistatus(const QByteArray &xml) const
{
    QXmlStreamReader reader(xml);
    std::vector<WebDavEntry> entries;
    bool multistatus = false;
    WebDavEntry entry;
    bool inResponse = false;
    bool okPropstat = true;
    QString href;
    while (!reader.atEnd()) {
        reader.readNext();
        // The name comes without its namespace prefix, so any prefix a server picks will match. It
        // is a view into the reader and must not be used after readElementText() has moved on.
        const QStringView name = reader.name();
        if (reader.isStartElement()) {
            if (name == u"multistatus")
                multistatus = true;
            else if (!multistatus)
                break;
            else if (name == u"response") {
                inResponse = true;
                entry = {};
                href.clear();
            } else if (!inResponse)
                continue;
            else if (name == u"href")
                href = reader.readElementText().trimmed();
            else if (name == u"collection")
                entry.isDir = true;
            else if (name == u"getcontentlength")
                entry.size = reader.readElementText().trimmed().toLongLong();
            else if (name == u"getetag")
                entry.eTag = reader.readElementText().trimmed();
            else if (name == u"getlastmodified")
                entry.modified = QDateTime::fromString(reader.readElementText().trimmed(), Qt::RFC2822Date);
            else if (name == u"status")
                okPropstat = reader.readElementText().contains(QLatin1String(" 200"));
        } else if (reader.isEndElement() && name == u"response") {
            inResponse = false;
            // Worked out at the closing tag, when the whole response element has been read.
            entry.path = relativeOf(href);
            if (!href.isEmpty() && okPropstat)
                entries.push_back(entry);
            // Reset for the next response, so that one without a status element counts as good.
            okPropstat = true;
        }
    }
    // XML that is cut off sets the reader's error, so a partial list is thrown away and not passed
    // off as complete.
    if (!multistatus || reader.hasError())
        throw std::runtime_error("the server did not answer as a WebDAV server");
    return entries;
}

QCoro::Task<std::vector<WebDavEntry>> WebDavClient::list(QString path)
{
    NMOptions options = requestOptions();
    // Depth 1 asks for the folder and its direct children, which is why the folder's own entry is
    // removed at the end.
    options.headers.append({ QByteArray("Depth"), QByteArray("1") });
    options.headers.append({ QByteArray("Content-Type"), QByteArray("application/xml; charset=utf-8") });
    options.maxBytes = qint64(64) << 20;
    QString folder = path;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    const QUrl url = urlOf(folder);
    static const QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                                   "<D:propfind xmlns:D=\"DAV:\"><D:allprop/></D:propfind>";
    NM nm;
    const NMResponse response = co_await nm.fetch(QStringLiteral("PROPFIND"), url, body, options);
    const auto notDav = [&](const QString &why) {
        return NMError(NMErrorKind::badResponse, QStringLiteral("PROPFIND"), url, response,
            QStringLiteral("the server did not answer as a WebDAV server (") + why + QLatin1Char(')'));
    };
    // A plain web server may answer with 200 and a page; only 207 announces a multistatus body.
    if (response.statusCode != 207)
        throw notDav(QStringLiteral("status %1").arg(response.statusCode));
    std::vector<WebDavEntry> entries;
    try {
        entries = parseMultistatus(response.raw);
    } catch (const std::runtime_error &) {
        throw notDav(QStringLiteral("no multistatus XML"));
    }
    // Brought to the form relativeOf() produces: "books/" becomes "books", and the root becomes
    // empty.
    QString self = folder;
    while (self.endsWith(QLatin1Char('/')))
        self.chop(1);
    std::erase_if(entries, [&](const WebDavEntry &e) { return e.path == self; });
    co_return entries;
}

// Goes depth first with one request per folder and returns files only, so empty folders leave no
// trace. The recursion ends because list() leaves out the folder it was asked for.
QCoro::Task<std::vector<WebDavEntry>> WebDavClient::listAll(QString path)
{
    std::vector<WebDavEntry> files;
    for (WebDavEntry &entry : co_await list(path)) {
        if (!entry.isDir) {
            files.push_back(std::move(entry));
            continue;
        }
        for (WebDavEntry &inner : co_await listAll(entry.path))
            files.push_back(std::move(inner));
    }
    co_return files;
}

// A file that is already gone counts as removed, so the call can be repeated.
QCoro::Task<void> WebDavClient::remove(QString path)
{
    try {
        NM nm;
        co_await nm.fetch(QStringLiteral("DELETE"), urlOf(path), {}, requestOptions());
    } catch (const NMError &e) {
        if (statusOf(e) != 404)
            throw;
    }
}

QCoro::Task<void> WebDavClient::ping()
{
    const QUrl url = urlOf(QString());
    NM nm;
    const NMResponse response = co_await nm.fetch(QStringLiteral("OPTIONS"), url, {}, requestOptions());
    // Other web servers may answer OPTIONS with 200 as well; the DAV header is what marks WebDAV
    // support.
    if (response.statusCode != 200 || response.header("DAV").isEmpty())
        throw NMError(NMErrorKind::badResponse, QStringLiteral("OPTIONS"), url, response,
            QStringLiteral("the server did not answer as a WebDAV server (status %1)").arg(response.statusCode));
}

QCoro::Task<void> WebDavClient::putFile(QString path, QString localPath, Progress onProgress)
{
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QString("cannot read " + localPath + ": " + file.errorString()).toStdString());
    // The whole file is held in memory for the request.
    const QByteArray bytes = file.readAll();
    file.close();
    try {
        // A path without a folder part skips this step, as there is nothing to create.
        if (const qsizetype slash = path.lastIndexOf(QLatin1Char('/')); slash > 0)
            co_await mkdirs(path.left(slash));
        NMOptions options = requestOptions();
        options.headers.append({ QByteArray("Content-Type"), QByteArray("application/octet-stream") });
        NM nm;
        co_await nm.fetch(QStringLiteral("PUT"), urlOf(path), bytes, options);
    } catch (...) {
        // The callback receives 1 on failure too, so progress reaches its end either way; the
        // exception tells the outcome.
        if (onProgress)
            onProgress(1);
        throw;
    }
    if (onProgress)
        onProgress(1);
}

// Unlike get(), a 404 is thrown here. The target is written only after the complete response has
// arrived, so a failed download leaves it untouched.
QCoro::Task<void> WebDavClient::getFile(QString path, QString target, qint64 maxBytes, Progress onProgress)
{
    NMOptions options = requestOptions();
    options.maxBytes = maxBytes;
    NMResponse response;
    try {
        NM nm;
        response = co_await nm.fetch(
            QStringLiteral("GET"), urlOf(path), {}, options, [onProgress](qint64 received, qint64 total) {
                // 25 of 100 bytes report 0.25. When the server gives no total, nothing is reported
                // until the final 1.
                if (onProgress && total > 0)
                    onProgress(double(received) / double(total));
            });
    } catch (...) {
        if (onProgress)
            onProgress(1);
        throw;
    }
    // Reports the end of the transfer; writing the target comes after it and can still fail.
    if (onProgress)
        onProgress(1);
    if (const QString error = CheckedSaveFile::writeWhole(target, response.raw); !error.isEmpty())
        throw std::runtime_error(error.toStdString());
}

// Parents come first, because MKCOL does not create them: "a/b" sends "a/" and then "a/b/".
// Doubled slashes are skipped.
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
        // 405 is the standard answer for a folder that already exists, so mkdirs() can run over
        // existing levels.
        if (statusOf(e) != 405)
            throw;
    }
}
