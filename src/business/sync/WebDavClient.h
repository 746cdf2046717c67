#pragma once

#include "business/model/PlainRecords.h"
#include "business/network/NM.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

// One entry of a folder listing; `path` is relative to the account's address, without a
// leading or trailing "/".
struct WebDavEntry {
    QString path;
    bool isDir = false;
    qint64 size = 0;
    QString eTag; // as the server gave it, quotes included; empty when none
    QDateTime modified; // invalid when none
};

// One WebDAV account over the app's HTTP client: Basic authentication when the account has a
// user name or password, http and https only, no redirects (they would carry the credentials
// elsewhere). Paths are relative to the account's address and use "/" between folders.
// Failed requests throw NMError; the password is never logged.
class WebDavClient
{
public:
    explicit WebDavClient(const WebDavItem &account);

    // Why the account cannot be used (not an http or https address); empty when it can.
    QString addressError() const { return m_error; }
    // The account as logged: its name and its address without credentials.
    QString label() const { return m_label; }
    QUrl urlOf(const QString &path) const;

    // The file's bytes; none when the server has no such file (404). An answer larger than
    // `maxBytes` fails with tooLarge.
    QCoro::Task<std::optional<QByteArray>> get(QString path, qint64 maxBytes);
    // Writes the file; when its folder is missing (409 or 404), makes the folders and tries once more.
    QCoro::Task<void> put(QString path, QByteArray bytes);
    // Makes one folder; one that exists already (405) counts as made.
    QCoro::Task<void> mkcol(QString path);
    // Makes the folder and its parents.
    QCoro::Task<void> mkdirs(QString path);

    // The entries of one folder (PROPFIND, depth 1), the folder itself left out. An answer that
    // is not a WebDAV multistatus (a login page, a 200 without XML) fails with badResponse.
    QCoro::Task<std::vector<WebDavEntry>> list(QString path);
    // Every file under the folder, sub-folders listed in turn; a sub-folder's files where it stood.
    QCoro::Task<std::vector<WebDavEntry>> listAll(QString path);
    // Deletes a file or a folder with its content; a missing one (404) counts as deleted.
    QCoro::Task<void> remove(QString path);
    // OPTIONS on the account's address: fails unless the answer is 200 from a WebDAV server.
    QCoro::Task<void> ping();

    using Progress = std::function<void(double)>;
    // Sends a local file, making its remote folders first (a failed folder fails the upload).
    QCoro::Task<void> putFile(QString path, QString localPath, Progress onProgress = {});
    // Fetches a file into `target`, which is replaced only once every byte arrived.
    QCoro::Task<void> getFile(QString path, QString target, qint64 maxBytes, Progress onProgress = {});

    // Parses a PROPFIND answer; throws std::runtime_error when it is not a multistatus.
    std::vector<WebDavEntry> parseMultistatus(const QByteArray &xml) const;

private:
    NMOptions requestOptions() const;
    QString relativeOf(const QString &href) const;

    QUrl m_root;
    QByteArray m_authorization;
    QString m_error;
    QString m_label;
};
