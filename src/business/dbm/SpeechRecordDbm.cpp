/*
 * Keeps a running listening total per book, with bookUrl as the key for writing, reading and
 * deleting. record reads the stored row, adds to it and writes it back in one unit on the
 * connection.
 */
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
    // The look-up and the write are one unit, so records made at once add up rather than
    // overwrite each other (a stop's record and the next start's).
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    std::function<qint64(db::Connection &)> unit = [=](db::Connection &c) {
        std::optional<SpeechRecord> row = table().selectOne(c, urlCol().eq(bookUrl));
        // The first record is dated back to when the listening began: at now = 100000 with 30000
        // ms heard, that is 70000. The answer is a row id here, a count of updated rows below.
        if (!row)
            return db::insertRow(c,
                tables::companion(
                    SpeechRecord { bookUrl, bookName, chapterIdx, progress, now - listenedMs, now, listenedMs }));
        // Position is replaced while time adds up: 30000 stored plus 5000 heard gives 35000. The
        // book name stays as first stored.
        row->chapterIdx = chapterIdx;
        row->progress = progress;
        row->duration += listenedMs;
        row->lastRead = now;
        return db::updateRows(c, tables::companion(*row), urlCol().eq(bookUrl));
    };
    co_return co_await db().run<qint64>(std::move(unit));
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
