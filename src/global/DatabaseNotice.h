#pragma once

#include <QCoroTask>
#include <QString>

class QMessageBox;

// A database file refused at opening (a damaged file, one of an unknown version) is left as it
// is and the app runs without its data: the user is told at start which file it is and what
// they can do, besides the log line.
namespace DatabaseNotice {

// The notice text for the refused file at `path`.
QString text(const QString &path);

// Waits for the opening of the main and the content database and shows one notice dialog
// (object name "databaseKept") for those refused; returns it, or null when both opened.
QCoro::Task<QMessageBox *> run();

} // namespace DatabaseNotice
