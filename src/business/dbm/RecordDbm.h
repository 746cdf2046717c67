#pragma once

#include "business/dbm/TableDbm.h"

#include <QCoroTask>

// Display counters of remote dialogs and notices (table "dialogRecords"). No events.
class DialogRecordDbm : public TableDbm
{
public:
    using TableDbm::TableDbm;

    QCoro::Task<std::vector<DialogRecord>> getByIds(QStringList ids);
    // Insert or replace of the whole row.
    QCoro::Task<qint64> update(DialogRecord record);
};

// Notices share the dialogs' records: the same query on "dialogRecords".
class NoticeRecordDbm : public TableDbm
{
public:
    using TableDbm::TableDbm;

    QCoro::Task<std::vector<DialogRecord>> getByIds(QStringList ids);
};

// Whether one entry may show now, by its stored record (attached to it).
QCoro::Task<bool> verifyDialogOptions(
    DialogOptions &options, DialogRecordDbm &records, FeedEnvironment env = FeedEnvironment::current());

// Sources whose network run was under way (table "crash_source"). Writes never fail: errors answer 0.
class CrashSourceDbm : public TableDbm
{
public:
    using TableDbm::TableDbm;

    QCoro::Task<qint64> add(QString url);
    QCoro::Task<qint64> remove(QString url); // the "delete" of one record
    QCoro::Task<qint64> deleteAll();
    QCoro::Task<std::vector<CrashSource>> gets();
};

// Request interceptors of the web view (table "interceptors").
class InterceptorDbm : public TableDbm
{
public:
    using TableDbm::TableDbm;

    QCoro::Task<qint64> add(Interceptor record);
    // Rewrites the row of the record's own regex: in effect only `enabled` changes.
    QCoro::Task<qint64> update(Interceptor record);
    // Rewrites the row of `regex` in place with the record (its pattern may differ); a pattern
    // another row holds fails.
    QCoro::Task<qint64> replace(QString regex, Interceptor record);
    QCoro::Task<qint64> remove(QString regex);
    QCoro::Task<std::vector<Interceptor>> gets();
};

// WebDAV accounts (table "webdavItems"); passwords are sealed at rest.
class WebDavItemDbm : public TableDbm
{
public:
    using TableDbm::TableDbm;

    QCoro::Task<qint64> add(WebDavItem item);
    QCoro::Task<qint64> update(WebDavItem item);
    QCoro::Task<qint64> remove(qint64 id);
    QCoro::Task<std::vector<WebDavItem>> gets();
    // Seals the passwords that rows of an older version hold in the clear; answers how many rows
    // were sealed. Throws when the secret store is locked: those rows stay as they were.
    QCoro::Task<qint64> sealPlainPasswords();
};

// Stored discovery entries (table "discoveries"), read only.
class DiscoveryDbm : public TableDbm
{
public:
    using TableDbm::TableDbm;

    QCoro::Task<std::vector<Discovery>> gets();
};
