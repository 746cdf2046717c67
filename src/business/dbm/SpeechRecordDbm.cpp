#include "business/dbm/SpeechRecordDbm.h"

#include <QDateTime>

namespace {
const db::Table<SpeechRecord> &table()
{
    return tables::speechRecord();
}
db::ColumnRef urlCol()
{
    return table().col(QStringLiteral("bookUrl"));
}
} // namespace

QCoro::Task<qint64> SpeechRecordDbm::record(
    QString bookUrl, QString bookName, qint64 chapterIdx, qint64 listenedMs, double progress)
{
    std::optional<SpeechRecord> row = co_await get(bookUrl);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (!row) {
        SpeechRecord r { bookUrl, bookName, chapterIdx, progress, now - listenedMs, now, listenedMs };
        co_return co_await db().insert(tables::companion(r));
    }
    row->chapterIdx = chapterIdx;
    row->progress = progress;
    row->duration += listenedMs;
    row->lastRead = now;
    co_return co_await db().update(tables::companion(*row), urlCol().eq(bookUrl));
}

QCoro::Task<std::optional<SpeechRecord>> SpeechRecordDbm::get(QString bookUrl)
{
    return db().run<std::optional<SpeechRecord>>(
        [bookUrl](db::Connection &c) { return table().selectOne(c, urlCol().eq(bookUrl)); });
}

QCoro::Task<qint64> SpeechRecordDbm::remove(QString bookUrl)
{
    return db().remove(table().def(), urlCol().eq(bookUrl));
}
