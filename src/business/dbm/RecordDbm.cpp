/*
 * Reads and writes several small record tables: dialog counters, crash sources, web view
 * interceptors, WebDAV accounts and discoveries. Each method turns its record into a companion, or
 * its key into a column condition, and hands that to the reader database. Dialog and notice reads
 * share one query. Crash-source writes go through a wrapper that answers 0 instead of throwing,
 * while errors of the other writes reach the caller.
 */
#include "business/dbm/RecordDbm.h"

#include "platform/SecretStore.h"

#include <QDebug>

#include <set>

namespace {

QCoro::Task<std::vector<DialogRecord>> recordsOf(ReaderDatabase &db, const QStringList &ids)
{
    std::vector<db::SqlValue> keys;
    for (const QString &id : ids)
        keys.emplace_back(id);
    const auto &t = tables::dialogRecord();
    db::Query q;
    q.where = t.col(QStringLiteral("id")).in(keys);
    return db.select(t, std::move(q));
}

// The bookkeeping of a source run must never stop the run.
template <typename F> QCoro::Task<qint64> quietly(const char *what, F statement)
{
    // The statement is both called and awaited inside the try, so an exception from building the
    // query is caught like one from running it. Handing the task back without co_await would let
    // its exception pass by this catch.
    try {
        co_return co_await statement();
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("--> CrashSourceDbm.") + QLatin1String(what) + QStringLiteral(": ")
                + QString::fromUtf8(e.what());
        co_return 0;
    }
}

} // namespace

QCoro::Task<std::vector<DialogRecord>> DialogRecordDbm::getByIds(QStringList ids)
{
    return recordsOf(db(), ids);
}

QCoro::Task<qint64> DialogRecordDbm::update(DialogRecord record)
{
    return db().insert(tables::companion(record), db::InsertMode::insertOrReplace);
}

QCoro::Task<std::vector<DialogRecord>> NoticeRecordDbm::getByIds(QStringList ids)
{
    return recordsOf(db(), ids);
}

// This is a coroutine with reference parameters, so the entry and the record manager must outlive
// the returned task.
QCoro::Task<bool> verifyDialogOptions(DialogOptions &options, DialogRecordDbm &records, FeedEnvironment env)
{
    const std::vector<DialogRecord> stored = co_await records.getByIds(QStringList(options.id));
    // The filter works on lists, so the entry goes in as a list of one. What the filter attaches
    // lands on that copy and is carried back below, also when the entry is rejected. Calling
    // front() relies on the filter leaving the entry in this list.
    QList<DialogOptions> one { options };
    const QList<DialogRecord> list(stored.begin(), stored.end());
    const bool pass = !filterDialogOptionsByRecords(one, list, env).isEmpty();
    options.record = one.front().record;
    options.appVersion = one.front().appVersion;
    options.updateType = one.front().updateType;
    co_return pass;
}

QCoro::Task<qint64> CrashSourceDbm::add(QString url)
{
    ReaderDatabase &db = this->db();
    // The lambda owns a copy of the URL and is itself kept in the wrapper's coroutine frame, so
    // the text is still there if the statement runs after this method has returned.
    return quietly("add", [&db, url]() { return db.insert(tables::companion(CrashSource { url, QString() })); });
}

QCoro::Task<qint64> CrashSourceDbm::remove(QString url)
{
    ReaderDatabase &db = this->db();
    return quietly("delete", [&db, url]() {
        const auto &t = tables::crashSource();
        return db.remove(t.def(), t.col(QStringLiteral("url")).eq(url));
    });
}

QCoro::Task<qint64> CrashSourceDbm::deleteAll()
{
    ReaderDatabase &db = this->db();
    return quietly("deleteAll", [&db]() { return db.remove(tables::crashSource().def()); });
}

QCoro::Task<std::vector<CrashSource>> CrashSourceDbm::gets()
{
    return db().select(tables::crashSource());
}

QCoro::Task<qint64> InterceptorDbm::add(Interceptor record)
{
    return db().insert(tables::companion(record));
}

QCoro::Task<qint64> InterceptorDbm::update(Interceptor record)
{
    return db().update(tables::companion(record), tables::interceptor().col(QStringLiteral("regex")).eq(record.regex));
}

QCoro::Task<qint64> InterceptorDbm::replace(QString regex, Interceptor record)
{
    // The condition holds the old pattern and the companion the new one: with regex "a" and a
    // record of "b", row "a" is found and then holds "b". The update method would look for "b"
    // instead.
    return db().update(tables::companion(record), tables::interceptor().col(QStringLiteral("regex")).eq(regex));
}

QCoro::Task<qint64> InterceptorDbm::remove(QString regex)
{
    const auto &t = tables::interceptor();
    return db().remove(t.def(), t.col(QStringLiteral("regex")).eq(regex));
}

QCoro::Task<std::vector<Interceptor>> InterceptorDbm::gets()
{
    return db().select(tables::interceptor());
}

QCoro::Task<qint64> WebDavItemDbm::add(WebDavItem item)
{
    return db().insert(tables::companion(item));
}

QCoro::Task<qint64> WebDavItemDbm::update(WebDavItem item)
{
    return db().update(tables::companion(item), tables::webDavItem().col(QStringLiteral("id")).eq(item.id));
}

QCoro::Task<qint64> WebDavItemDbm::remove(qint64 id)
{
    const auto &t = tables::webDavItem();
    return db().remove(t.def(), t.col(QStringLiteral("id")).eq(id));
}

QCoro::Task<std::vector<WebDavItem>> WebDavItemDbm::gets()
{
    return db().select(tables::webDavItem());
}

QCoro::Task<qint64> WebDavItemDbm::sealPlainPasswords()
{
    // The column as stored: a plain value reads the same as a sealed one once opened.
    const auto stored = co_await db().customSelect(QStringLiteral("SELECT id, password FROM webdavItems;"));
    std::set<qint64> plain;
    for (const db::SqlRow &row : stored) {
        const QString password = row.text(QStringLiteral("password"));
        // Empty passwords are left out, so they are neither rewritten nor counted.
        if (!password.isEmpty() && !SecretStore::isProtected(password))
            plain.insert(row.integer(QStringLiteral("id")));
    }
    qint64 sealed = 0;
    if (plain.empty())
        co_return sealed;
    // Reading and updating through the normal methods does the sealing. With one sealed, one empty
    // and one plain row, only the plain one is updated and the answer is 1. No transaction spans
    // the loop: after a throw midway, earlier rows stay sealed and a later run picks up the rest.
    for (const WebDavItem &item : co_await gets())
        if (plain.contains(item.id))
            sealed += co_await update(item);
    co_return sealed;
}

QCoro::Task<std::vector<Discovery>> DiscoveryDbm::gets()
{
    return db().select(tables::discovery());
}
