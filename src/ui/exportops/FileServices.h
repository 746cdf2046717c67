#pragma once

#include "context/ContextSetting.h"
#include "event/AppEvents.h"

#include <QCoroTask>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// The one entry of files into the app (dropped on the window, picked, unpacked from an archive,
// uploaded over Wi-Fi) and the housekeeping of the start.
namespace FileServices {

// What one file gave: its kind and the number of records, books or files taken from it.
struct ImportResult {
    ImportType importType;
    int count = 0;
};

// One file of a batch and what became of it.
struct FileOutcome {
    QString path; // as given
    QString name; // as shown: the file name, or "archive › entry" for a file of a bundle
    std::optional<ImportType> type; // none: not recognised
    int count = 0;
    QString reason; // why nothing was imported; empty when it was
    QStringList bookUrls;
};

struct ImportBatch {
    std::vector<FileOutcome> files; // the given files in order, each bundle followed by its files
    // The results whose count is at least 1, in order.
    std::vector<ImportResult> results() const;
    QStringList bookUrls() const;
};

// Unpacks a reader theme archive into the theme, font and image folders, throwing with a message
// when it cannot; the reader's theme files are set here at start-up. Unset: a theme is refused.
inline ContextSetting<std::function<void(const QString &path)>> unpackTheme { {} };

// The kinds the shelf's import lists, in order.
const std::vector<ImportType> &supportedTypes();
// "import_type_" and the kind's name.
QString typeKey(ImportType type);
// The kind an extension decides (".json" files are decided by their content): none otherwise.
std::optional<ImportType> typeOfExtension(const QString &path);
// The extensions (without the dot) of a kind.
QStringList extensionsOf(ImportType type);
// A local path from a path or a "file://" link; percent escapes are decoded when the path as it
// is names no file. Empty when no file exists there.
QString localPathOf(const QString &given);

// "shelf_importSuccess", then one line "[kind]: sum" per kind in the order of the kinds.
QString messageOfResults(const std::vector<ImportResult> &results);

// Imports the files one after another, each by `importType` when given, else by its extension
// and content. A file that fails does not stop the others. With `toast`: a loading toast, then
// the summary (or "error_import"), and for several files or any failure a results dialog that
// names each file with its outcome; imported replace rules add a tip that they are disabled.
QCoro::Task<ImportBatch> dealFiles(
    QStringList paths, std::optional<ImportType> importType = std::nullopt, bool toast = true);

// Whether the names of a ZIP's files make it a backup of the data folder: one has the base name
// "GetStorage.gs" and one "reader.sqlite", at any depth.
bool isBackup(const QStringList &names);
// Restores a backup ZIP of the data folder (the preferences file at its top and the main
// database) after the user confirms, through the sync service's restore; then asks for the
// restart. Answers 0 when nothing was changed (no such backup, the archive was bad, or a restore
// or file sync was running), 1 otherwise.
QCoro::Task<int> restoreFromImport(QString path);

// Data fixes tied to the app's version, run once per change of version or build (the last
// ones seen are stored): below 2.2.1 the chosen voice is forgotten; below 2.2.9 build 6 the
// source weights and cached search results are reset; after any update the unpacked web app
// goes. A build number that is no integer counts as 0 (and so as a change of build).
QCoro::Task<void> versionCheck(QString version, QString buildNumber);
// The running app's version and build.
QCoro::Task<void> versionCheck();

// Imports files the user picked: with none picked (a cancel, a failed picker) and `toast`, the
// "error_import" toast and no results; otherwise dealFiles with the kind and `toast`.
QCoro::Task<std::vector<ImportResult>> localImportFiles(
    QStringList picked, std::optional<ImportType> importType = std::nullopt, bool toast = true);
// Picked fonts ("otf", "ttf", "woff", "woff2", "eot": extensionsOf(font)) into the font folder.
QCoro::Task<void> localImportFonts(QStringList picked);
// Picked images into the image folder; an empty pick imports and shows nothing.
QCoro::Task<void> localImportImages(QStringList picked);

// A font file of the font folder made usable by its file name: once loaded, a font family named
// like the file (extension included) draws with it.
class FontLoader
{
public:
    explicit FontLoader(QString fileName);
    // The family text styles use: the file name.
    const QString &family() const { return m_family; }
    // Registers the file's bytes with the font database (once; later calls answer the first
    // result). False when the name leaves the font folder, the file is missing or is no font.
    bool load();
    bool loaded() const { return m_id >= 0; }

private:
    QString m_family;
    std::optional<bool> m_result;
    int m_id = -1;
};

// The loader of a font file, kept for the life of the process: the same name gives the same
// loader, so a file replaced on disk keeps the font first loaded until the next start.
FontLoader &fontLoaderFor(const QString &fileName);

// Deletes the files of the cache folder, at any depth, whose age in whole days is above `days`
// (folders stay); answers how many went.
QCoro::Task<int> cleanUpExpiredCache(int days = 7);

} // namespace FileServices
