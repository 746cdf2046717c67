#pragma once

#include "business/model/PlainRecords.h"
#include "business/network/NM.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <optional>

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

private:
    NMOptions requestOptions() const;
    QCoro::Task<void> mkdirs(QString path);

    QUrl m_root;
    QByteArray m_authorization;
    QString m_error;
    QString m_label;
};
