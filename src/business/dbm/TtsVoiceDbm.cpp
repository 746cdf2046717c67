/*
 * Stores speech voices and serves them by engine kind or by id. New voices get their id from
 * fillId and a customOrder of 0. getsByApi and get first seal rows still stored in the clear, then
 * pass what they read through normalised. As the URL is sealed at rest, matches on it are made in
 * memory after the read, not in SQL.
 */
#include "business/dbm/TtsVoiceDbm.h"

#include <QCoroTimer>

#include <QSet>

namespace {
const db::Table<TtsVoice> &table()
{
    return tables::ttsVoice();
}
db::ColumnRef col(const char *handle)
{
    return table().col(QString::fromLatin1(handle));
}
db::Query inStoredOrder()
{
    db::Query q;
    q.orderBy = QStringList { QStringLiteral("rowid") };
    return q;
}
// Voices an older version stored with their request rule and headers (URL keys, Authorization)
// in the clear are sealed when the table is next read.
void sealClearRows(db::Connection &c)
{
    // Picks stored text that is neither empty nor marked with the "enc1:" prefix, so a row already
    // sealed is not selected again and empty fields stay as they are.
    auto clear
        = [](const char *handle) { return col(handle).ne(QString()) && !col(handle).like(QStringLiteral("enc1:%")); };
    for (const TtsVoice &v : table().select(c, { clear("url") || clear("header") })) {
        // Starts from an empty companion so that only these two columns are written. Both are set
        // even if just one was in the clear.
        db::Companion sealed = table().empty();
        sealed.set(QStringLiteral("url"), v.url);
        sealed.set(QStringLiteral("header"), v.header);
        db::updateRows(c, sealed, col("id").eq(v.id));
    }
}
TtsVoice normalised(TtsVoice v)
{
    // Orders up to 100 count as unset: 100 reads as 0, 101 stays 101. Only the returned value
    // changes, not the row.
    if (v.customOrder <= 100)
        v.customOrder = 0;
    return v;
}
} // namespace

// Fills ids and orders in the caller's own vector, which must outlive the task; resetIds reads the
// new ids from it afterwards.
QCoro::Task<void> TtsVoiceDbm::addAll(std::vector<TtsVoice> &voices)
{
    if (voices.empty())
        co_return;
    bool anyNotSystem = false;
    for (TtsVoice &v : voices) {
        v.fillId();
        v.customOrder = 0;
        anyNotSystem = anyNotSystem || v.api != TtsApi::system;
    }
    // Copies the voices only after their ids are filled in. A voice whose id is already stored
    // replaces that row instead of failing the batch.
    std::function<void(db::Connection &)> unit = [rows = voices](db::Connection &c) {
        for (const TtsVoice &v : rows)
            db::insertRow(c, tables::companion(v), db::InsertMode::insertOrReplace);
    };
    co_await db().transaction<void>(std::move(unit));
    // A batch made up of system voices alone is stored without an event.
    if (anyNotSystem)
        fire<VoiceEvent>();
}

QCoro::Task<qint64> TtsVoiceDbm::add(TtsVoice &voice)
{
    voice.fillId();
    voice.customOrder = 0;
    const bool http = voice.api == TtsApi::http;
    const qint64 rowId = co_await db().insert(tables::companion(voice));
    // Narrower than addAll: a single voice is announced only when its kind is http.
    if (http)
        fire<VoiceEvent>();
    co_return rowId;
}

QCoro::Task<std::vector<TtsVoice>> TtsVoiceDbm::getsByApi(QString api, std::optional<QString> url)
{
    std::function<std::vector<TtsVoice>(db::Connection &)> unit = [api](db::Connection &c) {
        sealClearRows(c);
        db::Query q = inStoredOrder();
        q.where = col("api").eq(api);
        return table().select(c, q);
    };
    std::vector<TtsVoice> rows = co_await db().run<std::vector<TtsVoice>>(std::move(unit));
    // The request rule is sealed at rest: it is matched here, not in SQL.
    if (url)
        std::erase_if(rows, [&url](const TtsVoice &v) { return v.url != *url; });
    for (TtsVoice &v : rows)
        v = normalised(std::move(v));
    co_return rows;
}

QCoro::Task<std::optional<TtsVoice>> TtsVoiceDbm::get(QString id)
{
    std::function<std::optional<TtsVoice>(db::Connection &)> unit = [id](db::Connection &c) {
        sealClearRows(c);
        return table().selectOne(c, col("id").eq(id));
    };
    auto row = co_await db().run<std::optional<TtsVoice>>(std::move(unit));
    if (row)
        row = normalised(std::move(*row));
    co_return row;
}

QCoro::Task<qint64> TtsVoiceDbm::remove(QString id)
{
    return db().remove(table().def(), col("id").eq(id));
}

QCoro::Task<qint64> TtsVoiceDbm::deleteApi(QString api)
{
    return db().remove(table().def(), col("api").eq(api));
}

QCoro::Task<qint64> TtsVoiceDbm::deleteOnnx(QString folder)
{
    // Reads the onnx voices, compares their readable url with the folder and deletes by the
    // collected ids. Read and delete share a transaction, and with no match the answer is 0
    // without a delete.
    std::function<qint64(db::Connection &)> unit = [folder](db::Connection &c) {
        std::vector<db::SqlValue> ids;
        for (const TtsVoice &v : table().select(c, { col("api").eq(nameOf(TtsApi::onnx)) }))
            if (v.url == folder)
                ids.emplace_back(v.id);
        return ids.empty() ? qint64(0) : db::deleteRows(c, table().def(), col("id").in(ids));
    };
    return db().transaction<qint64>(std::move(unit));
}

QCoro::Task<qint64> TtsVoiceDbm::deleteAll(QStringList ids)
{
    return db().remove(table().def(), col("id").in(values(ids)));
}

QCoro::Task<void> TtsVoiceDbm::resetIds()
{
    std::vector<TtsVoice> voices = co_await db().select(table(), inStoredOrder());
    QSet<QString> before;
    for (const TtsVoice &v : voices)
        before.insert(v.id);
    co_await addAll(voices);
    // What is left are the old ids no voice uses any more: with a and b before and a and c after,
    // only b is deleted. The new rows are stored first, so if addAll throws, the old ones are
    // still there.
    for (const TtsVoice &v : voices)
        before.remove(v.id);
    if (before.isEmpty())
        co_return;
    co_await QCoro::sleepFor(std::chrono::microseconds(300));
    co_await deleteAll(QStringList(before.begin(), before.end()));
}

QCoro::Task<qint64> TtsVoiceDbm::updateCustomOrder(TtsVoice voice)
{
    // Only the order column is written, and no event is fired. The value is stored as given, but
    // one of 100 or less comes back as 0 from get and getsByApi.
    db::Companion c = table().empty();
    c.set(QStringLiteral("customOrder"), voice.customOrder);
    return db().update(std::move(c), col("id").eq(voice.id));
}
