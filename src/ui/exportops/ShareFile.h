#pragma once

#include <QCoroTask>
#include <QString>

// The one exit of exported files: asks for the storage permission, offers `file` under its
// own name in the save-as dialog and copies it to the place chosen there. True when the copy
// exists there; false when the user cancels or permission is refused. A failed copy is
// logged ("--> share error: ") and toasted, and answers false. `file` is a temporary export
// file and is deleted in every case.
QCoro::Task<bool> shareFile(QString file);

namespace ShareFile {

// Copies `from` over `to` through a temporary file beside `to`, so a failed copy leaves
// whatever was there. The error text, empty when the copy is complete.
QString copyTo(const QString &from, const QString &to);

// The folder the save-as dialog opens in: the user's documents, else the home folder.
QString startFolder();

} // namespace ShareFile
