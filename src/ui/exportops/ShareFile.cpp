/*
 * Takes records from reading to a file the user has saved. exportRecords runs the caller's read
 * under a progress toast, shareRecords writes the bytes to a file in the temporary folder, and
 * shareFile asks for a place and copies the file there. Each step starts only when the one before
 * it succeeded. The temporary file belongs to shareFile once handed over, which deletes it
 * whatever the outcome, except when the user saved it onto itself.
 */
#include "ui/exportops/ShareFile.h"

#include "business/dbm/RuleFiles.h"
#include "business/permissions/Permissions.h"
#include "common/Tr.h"
#include "context/AppContext.h"
#include "context/CheckedSaveFile.h"
#include "fs/FsEntities.h"
#include "ui/components-shared/Toast.h"
#include "ui/shelfops/ShelfAsks.h"
#include "ui/shelfops/ShelfDialogs.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <QVariantMap>
#include <QtConcurrent>

#include <optional>

#include <stdexcept>

namespace ShareFile {

// Answers an empty string on success, otherwise the message of the step that failed. An empty
// source skips the loop and still commits an empty target.
QString copyTo(const QString &from, const QString &to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read %1: %2").arg(from, source.errorString());
    CheckedSaveFile target(to);
    if (!target.open(CheckedSaveFile::kUsual))
        return target.errorString();
    while (!source.atEnd()) {
        // At most 1 MiB is held at a time: a file of 2.5 MiB takes three rounds.
        const QByteArray chunk = source.read(1 << 20);
        // An empty read alone does not tell a failure from the end of the data, so the error state
        // is asked too; cancelling keeps a half-read file from being committed.
        if (chunk.isEmpty() && source.error() != QFileDevice::NoError) {
            target.cancel();
            return QStringLiteral("cannot read %1: %2").arg(from, source.errorString());
        }
        if (!target.write(chunk))
            return target.errorString();
    }
    if (!target.commit())
        return target.errorString();
    return {};
}

QString startFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

} // namespace ShareFile

namespace {

// canonicalFilePath is empty for a file that does not exist. Without the first test two missing
// files would count as the same; with it, a target not yet created always differs from the source.
bool sameFile(const QString &a, const QString &b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

// The chosen place, or none when the user cancelled.
QCoro::Task<std::optional<QString>> askTarget(QString fileName)
{
    const QString answer = co_await ShelfDialogs::instance()->ask(
        new SaveFileAsk(QStringLiteral("common_saveFile"), fileName, QUrl::fromLocalFile(ShareFile::startFolder())));
    if (answer.isEmpty())
        co_return std::nullopt;
    // A file URL; Qt's own fallback dialog answers a typed name as a bare path.
    const QUrl url(answer);
    const QString path = url.isLocalFile() ? url.toLocalFile() : url.scheme().isEmpty() ? url.path() : QString();
    // Thrown rather than answered as none, so that shareFile shows an error toast for it but stays
    // quiet on a cancel.
    if (!QDir::isAbsolutePath(path))
        throw std::runtime_error("not a local file: " + answer.toStdString());
    co_return QDir::cleanPath(path);
}

} // namespace

// Takes ownership of `file`, so pass only one that may be deleted. False covers a denied
// permission, a cancel and a failed copy alike.
QCoro::Task<bool> shareFile(QString file)
{
    bool saved = false;
    bool keep = false;
    try {
        if (co_await Permissions::checkAndRequestPermission(PermissionKind::storage)) {
            const std::optional<QString> target = co_await askTarget(QFileInfo(file).fileName());
            // Tested before any copying, since here source and target are one file and the removal
            // at the end would delete what the user just saved.
            if (target && sameFile(file, *target)) {
                // Saved onto itself: the file is where the user wants it.
                keep = true;
                saved = true;
            } else if (target) {
                const QString from = file;
                const QString to = *target;
                // The copy runs on a pool thread so the interface stays responsive; the lambda
                // holds its own copies of both paths.
                QFuture<QString> copying = QtConcurrent::run([from, to] { return ShareFile::copyTo(from, to); });
                const QString error = co_await copying;
                // Turned into an exception so that a failed copy and a bad target end in the same
                // handler.
                if (!error.isEmpty())
                    throw std::runtime_error(error.toStdString());
                saved = QFileInfo::exists(to);
            }
        }
    } catch (const std::exception &e) {
        qInfo().noquote() << QStringLiteral("--> share error: ") + QString::fromStdString(e.what());
        Toast::instance()->error(
            Tr::text(QStringLiteral("common_export")) + Tr::text(QStringLiteral("common_failure")));
        saved = false;
    }
    // Reached after success, cancel and a caught error alike, so no temporary file stays behind.
    if (!keep)
        QFile::remove(file);
    co_return saved;
}

// `count` goes only into the file name, which shareFile then proposes in its dialog.
QCoro::Task<bool> shareRecords(QString kind, qsizetype count, QByteArray bytes, QString title)
{
    const QDateTime now = AppContext::current().clock().now().toLocalTime();
    const QString path = QDir(FsEntities::tmp()).filePath(RuleFiles::fileName(kind, count, now));
    const QString error = CheckedSaveFile::writeWhole(path, bytes);
    if (!error.isEmpty())
        qWarning().noquote() << "--> share error: " + error;
    // When the write failed, the short circuit skips shareFile, so the user is not asked where to
    // save a file that was never completed.
    const bool saved = error.isEmpty() && co_await shareFile(path);
    const QString export_ = Tr::text(QStringLiteral("common_export")) + title;
    if (saved)
        Toast::instance()->success(export_ + Tr::text(QStringLiteral("common_success")));
    else
        Toast::instance()->error(export_ + Tr::text(QStringLiteral("common_failure")));
    co_return saved;
}

// `read` is taken by value, so the callable and whatever it captured live in this coroutine's
// frame until the awaited read has finished.
QCoro::Task<bool> exportRecords(QString kind, QString title, std::function<QCoro::Task<ExportBody>()> read)
{
    Toast::instance()->progress(Tr::text(QStringLiteral("common_loading")));
    ExportBody body;
    try {
        body = co_await read();
    } catch (const std::exception &e) {
        qWarning().noquote() << "--> e:" << e.what();
        // Both ways out of the read dismiss the progress toast: here before the error is shown,
        // and below before the save dialog opens.
        Toast::instance()->dismissProgress();
        Toast::instance()->error(
            Tr::text(QStringLiteral("common_export")) + title + Tr::text(QStringLiteral("common_failure")));
        co_return false;
    }
    Toast::instance()->dismissProgress();
    co_return co_await shareRecords(std::move(kind), body.count, std::move(body.bytes), std::move(title));
}
