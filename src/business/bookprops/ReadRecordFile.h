#pragma once

#include <QCoroTask>
#include <QString>

// The read-record file "read_record.json" in the data folder: the reading position of every book,
// {"list":[{"book_url","dur_chapter_title","dur_chapter_index","dur_chapter_pos","dur_chapter_time"}...],
// "update_time":ms}.
class ReadRecordFile
{
public:
    static inline const QString kFileName = QStringLiteral("read_record.json");
    static constexpr qint64 kMinIntervalSecs = 60;
    // A record file larger than this is refused by the import.
    static constexpr qint64 kMaxFileBytes = qint64(64) << 20;

    // The file's path in the data folder.
    static QString path();

    // Writes the positions of all books, unless `force` is false and the last write by this
    // context was less than 60 s ago (by the context's clock). The file is replaced whole.
    static QCoro::Task<void> exportReadRecord(bool force = false);

    // Applies the file to the books table in one transaction: for each entry, the book with its
    // `book_url` takes the entry's position columns only when the entry's `dur_chapter_time` is
    // newer than the stored one. Nothing when the file is missing. A damaged file (not JSON, a
    // `list` that is not an array of objects, a value of the wrong type) throws and changes no row.
    // Fires one ShelfEvent with no URL afterwards.
    static QCoro::Task<void> importReadRecord();
};
