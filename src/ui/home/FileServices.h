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
// cannot be read are left out. Answers the book URLs added.
QCoro::Task<QStringList> dealFiles(QStringList paths, bool toast = true);

// Deletes the files of the cache folder last changed `age` or longer ago (whole days above 7).
QCoro::Task<int> cleanUpExpiredCache(std::chrono::hours age = std::chrono::hours(24 * 7));

} // namespace FileServices
