#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <functional>

// The one exit of exported files: asks for the storage permission, offers `file` under its
// own name in the save-as dialog and copies it to the place chosen there. True when the copy
// exists there; false when the user cancels or permission is refused. A failed copy is
// logged ("--> share error: ") and toasted, and answers false. `file` is a temporary export
// file and is deleted in every case.
QCoro::Task<bool> shareFile(QString file);

// Writes an export of `count` records to "<kind>(<count>)-yyyyMMddHHmmss.json" (local time) in
// the temporary folder and hands it to shareFile; then the toast "common_export", `title` and
// "common_success" (or "common_failure") joined. Whether it was saved.
QCoro::Task<bool> shareRecords(QString kind, qsizetype count, QByteArray bytes, QString title);

// What an export writes: the JSON text of `count` records.
struct ExportBody {
    qsizetype count = 0;
    QByteArray bytes;
};
// shareRecords of what `read` gives, read behind the progress overlay; a failed read is logged
// and gives the failure toast.
QCoro::Task<bool> exportRecords(QString kind, QString title, std::function<QCoro::Task<ExportBody>()> read);

namespace ShareFile {

// Copies `from` over `to` through a temporary file beside `to`, so a failed copy leaves
// whatever was there. The error text, empty when the copy is complete.
QString copyTo(const QString &from, const QString &to);

// The folder the save-as dialog opens in: the user's documents, else the home folder.
QString startFolder();

} // namespace ShareFile
