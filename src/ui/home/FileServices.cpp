/*
 * Brings local files into the app and does the start-up housekeeping. An import handles one path
 * at a time: a theme archive is unpacked, while a TXT or EPUB file is checked, copied into the
 * book folder, turned into a Book and added to the database; a failed check, copy or add skips
 * that file and goes on to the next. The copy, the unpacking and the cache clean-up run on pool
 * threads, and the coroutines resume with their results. The version check compares the stored
 * version and build with the given ones and stores the new pair last.
 */
#include "ui/home/FileServices.h"

#include "business/dbm/Dbm.h"
#include "business/localbook/BookOnEpub.h"
#include "business/localbook/BookOnTxt.h"
#include "business/localbook/LocalBookCheck.h"
#include "business/prefs/PrefsRead.h"
#include "business/prefs/PrefsSystem.h"
#include "common/Version.h"
#include "common/WriteNotice.h"
#include "context/AppContext.h"
#include "context/CheckedSaveFile.h"
#include "fs/Folder.h"
#include "fs/FsEntities.h"
#include "fs/PathGuard.h"
#include "fs/Utils.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/components-shared/Toast.h"
#include "ui/read3rd/ReaderThemeArchive.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

namespace {

// A local path from a path or a file URL; empty for anything else.
QString localPath(const QString &pathOrUrl)
{
    // toLocalFile() also undoes percent-encoding, so a%20b.txt in the URL becomes "a b.txt" on
    // disk.
    if (pathOrUrl.startsWith(QLatin1String("file:")))
        return QUrl(pathOrUrl).toLocalFile();
    return pathOrUrl.contains(QLatin1String("://")) ? QString() : pathOrUrl;
}

// What a copy into the book folder kept: the name, or why nothing was written.
struct Copied {
    QString name;
    QString writeError; // set when the file was readable but could not be written
};

// Copies `source` into `folder` under its own name; a failed copy leaves no half book.
Copied copyInto(const QString &source, const QString &folder)
{
    const QString name = QFileInfo(source).fileName();
    const std::optional<QString> target = PathGuard::inside(folder, name);
    if (!target || !QFileInfo(source).isFile())
        return {};
    // A book picked from the book folder itself is its own target, so its name is returned without
    // a copy. The canonical path of a missing target is empty and so never equals that of an
    // existing source.
    if (QFileInfo(source).canonicalFilePath() == QFileInfo(*target).canonicalFilePath())
        return { name, {} };
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    CheckedSaveFile out(*target);
    bool written = out.open();
    // Reads at most 1 MiB a turn, so memory stays bounded: a file of 2.5 MiB takes three writes,
    // and the fourth read is empty and ends the loop.
    for (QByteArray chunk; written && !(chunk = in.read(1 << 20)).isEmpty();)
        written = out.write(chunk);
    // read() gives an empty chunk both at the end and on an error, so the error state tells them
    // apart; without this a truncated book would be committed.
    if (written && in.error() != QFileDevice::NoError) {
        out.cancel(); // the source failed, not the disk
        return {};
    }
    if (!written || !out.commit())
        return { {}, out.errorString() };
    return { name, {} };
}

// Unpacks a reader theme archive into the theme, font and image folders (off the UI thread);
// answers whether it was read.
QCoro::Task<bool> importTheme(QString path)
{
    // Exceptions become text on the pool thread, so a bad archive makes the import answer false
    // instead of ending the whole loop in dealFiles().
    const auto unpack = [path]() -> QString {
        try {
            ReaderThemeArchive::read(path);
            return {};
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
    };
    const QString error = co_await QtConcurrent::run(unpack);
    if (!error.isEmpty())
        qWarning().noquote() << "dealThemeFile error: " + error;
    co_return error.isEmpty();
}

} // namespace

namespace FileServices {

QCoro::Task<QStringList> dealFiles(QStringList paths, bool toast)
{
    Toast *toasts = Toast::instance();
    // Only the loading and summary toasts depend on `toast`; WriteNotice is called either way.
    if (toast)
        toasts->progress(AppTranslation::text(QStringLiteral("common_loading")));
    const QString folder = Folder::book().directory();
    QStringList added;
    QStringList names;
    QStringList refused; // why each book file that is no book was left out
    bool told = false; // of a failed write, by its own notice
    for (const QString &given : paths) {
        const QString path = localPath(given);
        const QString suffix = QFileInfo(path).suffix().toLower();
        if (!path.isEmpty() && suffix == QLatin1String("theme")) {
            if (co_await importTheme(path))
                names << QFileInfo(path).fileName();
            continue;
        }
        if (path.isEmpty() || (suffix != QLatin1String("txt") && suffix != QLatin1String("epub"))) {
            qInfo().noquote() << "--> not imported (not a TXT, EPUB or theme file):" << given;
            continue;
        }
        if (const std::optional<LocalBookError> fault = co_await LocalBookCheck::check(path)) {
            qWarning().noquote() << "--> not imported:" << QString::fromUtf8(fault->what());
            refused << LocalFaults::message(fault->fault, QFileInfo(path).fileName());
            continue;
        }
        const auto copy = [path, folder] { return copyInto(path, folder); };
        const Copied copied = co_await QtConcurrent::run(copy);
        if (!copied.writeError.isEmpty()) {
            // failed() stands left of || so that it is called for each failure; the other way
            // round, an earlier true would skip the later calls.
            told = WriteNotice::failed(WriteNotice::Kind::import, copied.writeError) || told;
            continue;
        }
        if (copied.name.isEmpty()) {
            qWarning().noquote() << "--> cannot import" << path;
            continue;
        }
        Book book = suffix == QLatin1String("txt") ? bookFromTxt(copied.name) : bookFromEpub(copied.name);
        book.durChapterTime = 0;
        try {
            co_await Dbm::book()->add(book);
        } catch (const std::exception &e) {
            told = WriteNotice::failed(WriteNotice::Kind::import, QString::fromUtf8(e.what())) || told;
            continue;
        }
        WriteNotice::succeeded(WriteNotice::Kind::import);
        added << book.bookUrl;
        names << book.name;
    }
    if (toast) {
        toasts->dismissProgress();
        const QString success = AppTranslation::text(QStringLiteral("common_success")) + QStringLiteral(": ")
            + names.join(QStringLiteral(", "));
        // One book added and one refused give an error toast of two lines, the success line first.
        // With nothing refused, a failed write stays without a summary only if no name was
        // collected.
        if (!refused.isEmpty())
            toasts->error((names.isEmpty() ? refused : QStringList { success } + refused).join(u'\n'));
        else if (names.isEmpty() && told)
            ; // the failed write's notice says why
        else if (names.isEmpty())
            toasts->error(AppTranslation::text(QStringLiteral("error_import")));
        else
            toasts->success(success);
    }
    co_return added;
}

QCoro::Task<void> versionCheck(QString version, QString buildNumber)
{
    const QString lastVersion = PrefsSystem::lastVersion();
    bool ok = false, lastOk = false;
    const int build = buildNumber.toInt(&ok);
    const int lastBuild = PrefsSystem::lastBuildNumber().toInt(&lastOk);
    if (!ok || !lastOk)
        throw std::invalid_argument("versionCheck: a build number is no integer");
    const Version last(lastVersion);
    if (last < Version(QStringLiteral("2.2.1")))
        PrefsReadControl::speechVoice(QString());
    const Version fixed(QStringLiteral("2.2.9"));
    // A stored 2.2.9 build 5 still gets the reset, build 6 does not, and 2.2.8 gets it whatever
    // its build.
    if (last < fixed || (last == fixed && lastBuild < 6)) {
        co_await Dbm::source()->resetAllWeight();
        co_await Dbm::searchBook()->deleteAll();
    }
    if (last < Version(version) || lastBuild != build) {
        for (const char *folder : { "web", "own", "reader" })
            co_await Utils::removeDocumentSubDir(QString::fromLatin1(folder));
        co_await Utils::removeReaderH5();
    }
    // Stored after the steps: when one of them throws, the old pair stays and the next call
    // repeats the work.
    PrefsSystem::lastVersion(version);
    PrefsSystem::lastBuildNumber(buildNumber);
}

QCoro::Task<void> versionCheck()
{
    // Hands on the other overload's task without being a coroutine itself; the arguments are taken
    // by value and so live in that task's frame.
    return versionCheck(QCoreApplication::applicationVersion(), QStringLiteral("1"));
}

QCoro::Task<int> cleanUpExpiredCache(std::chrono::hours age)
{
    const QString folder = FsEntities::cache();
    if (folder.isEmpty())
        co_return 0;
    // The default 168 hours make 604800 seconds. The cutoff is taken once, before the worker
    // starts, so every file is measured against the same moment.
    const QDateTime before = AppContext::current().clock().now().addSecs(-qint64(age.count()) * 3600);
    const auto work = [folder, before] {
        int removed = 0;
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            // A file changed exactly at the cutoff goes too; one that cannot be removed is passed
            // over and not counted, and emptied folders stay.
            if (info.lastModified() <= before && QFile::remove(info.filePath()))
                ++removed;
        }
        return removed;
    };
    co_return co_await QtConcurrent::run(work);
}

} // namespace FileServices
