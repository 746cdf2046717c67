#pragma once

#include <QCoroTask>
#include <QStringList>

#include <chrono>

// The file entry of the home screen: files dropped on the window or picked in the import
// dialog, and the cache clean-up of the start-up housekeeping.
namespace FileServices {

// Copies each TXT or EPUB file into the book folder and puts it on the shelf, one after
// another, in the given order, and unpacks each reader theme archive (".theme") into the theme,
// font and image folders, with a loading toast and a summary toast. Other files and files that
// cannot be read are left out; a TXT or EPUB file that cannot be a book (empty, binary, a damaged
// or oversized archive) is left out with a line of the toast saying why. Answers the book URLs
// added.
QCoro::Task<QStringList> dealFiles(QStringList paths, bool toast = true);

// Data fixes tied to the app's version, run once per change of version or build (the last
// ones seen are stored): below 2.2.1 the chosen voice is forgotten; below 2.2.9 build 6 the
// source weights and cached search results are reset; after any update the unpacked web app
// goes. Throws std::invalid_argument, before any step, when a build number is no integer.
QCoro::Task<void> versionCheck(QString version, QString buildNumber);
// The running app's version and build.
QCoro::Task<void> versionCheck();

// Deletes the files of the cache folder last changed `age` or longer ago (whole days above 7).
QCoro::Task<int> cleanUpExpiredCache(std::chrono::hours age = std::chrono::hours(24 * 7));

} // namespace FileServices
