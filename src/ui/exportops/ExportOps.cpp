#include "ui/exportops/ExportOps.h"

#include "ui/exportops/ShareFile.h"

#include "business/book/BookOnRead.h"
#include "business/dbm/BookDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/export/BookExport.h"
#include "business/permissions/Permissions.h"
#include "common/Tr.h"
#include "context/AppContext.h"
#include "fs/Folder.h"
#include "fs/FsEntities.h"
#include "ui/components-shared/Toast.h"
#include "ui/shelfops/ShelfAsks.h"
#include "ui/shelfops/ShelfDialogs.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QVariantList>
#include <QVariantMap>
#include <QtConcurrent>

#include <chrono>
#include <stdexcept>

namespace {

QString tr(const char *key)
{
    return Tr::text(QString::fromLatin1(key));
}

ChoiceAsk::Button button(const char *key, const char *tone = "")
{
    return { QString::fromLatin1(key), QString::fromLatin1(tone) };
}

// Asks the "common_prompt" dialog with `text` and the buttons; the key of the button pressed,
// empty when dismissed.
QCoro::Task<QString> prompt(QString text, QList<ChoiceAsk::Button> buttons)
{
    co_return co_await ShelfDialogs::instance()->ask(new ChoiceAsk(QStringLiteral("common_prompt"), text, buttons));
}

// The success or error toast of an export: `what` followed by "common_success" or
// "common_failure".
void toastOutcome(bool saved, const QString &what)
{
    if (saved)
        Toast::instance()->success(what + tr("common_success"));
    else
        Toast::instance()->error(what + tr("common_failure"));
}

} // namespace

namespace BookOnRead {

QCoro::Task<void> exportBook(std::shared_ptr<Book> book)
{
    co_await BookExport::ensureChapters(book);
    if (book->chapters.isEmpty()) {
        Toast::instance()->toast(tr("common_exportEmpty"));
        co_return;
    }
    const qsizetype uncached = BookExport::uncachedCount(*book);
    if (uncached > 0) {
        QVariantMap params;
        params.insert(QStringLiteral("m"), uncached);
        // Named before co_await: g++ 12 cannot hold a braced list across it.
        const QString text = Tr::text(QStringLiteral("common_exportUncached"), params);
        const QList<ChoiceAsk::Button> buttons { button("common_cancel", "grey"), button("book_cache"),
            button("common_continue", "red") };
        const QString choice = co_await prompt(text, buttons);
        if (choice == QLatin1String("book_cache")) {
            try {
                co_await CacheBookService::shared().resume(book->bookUrl);
            } catch (const std::exception &) {
                // A book no longer on record: the service has said so in a toast.
            }
            co_return;
        }
        if (choice != QLatin1String("common_continue"))
            co_return;
    }
    co_await _export(book);
}

QCoro::Task<void> _export(std::shared_ptr<Book> book)
{
    bool saved = false;
    if (co_await Permissions::checkAndRequestPermission(PermissionKind::storage)) {
        QSet<QString> taken;
        const QString path = Folder::temp().filePath(BookExport::exportFileName(book->name, taken));
        Toast::instance()->progress(QString());
        const bool written = co_await BookExport::saveTo(book, path);
        Toast::instance()->dismissProgress();
        if (written)
            saved = co_await shareFile(path);
        else
            QFile::remove(path);
    }
    toastOutcome(saved, tr("common_export") + tr("book_title"));
}

QCoro::Task<QStringList> exports(QList<std::shared_ptr<Book>> books)
{
    const QList<ChoiceAsk::Button> buttons { button("common_cancel"), button("common_continue", "red") };
    const QString choice = co_await prompt(tr("shelf_exportWarning"), buttons);
    if (choice != QLatin1String("common_continue"))
        co_return QStringList();
    Toast::instance()->progress(QString());
    co_await BookOnRead::sleeper(std::chrono::seconds(1));
    const QDateTime now = AppContext::current().clock().now();
    // Writes the texts into the app's temporary folder and deletes them again; an archive is
    // answered only when at least one book was packed.
    const BookExport::ArchiveResult archive
        = co_await BookExport::exports(books, Folder::temp().directory(), FsEntities::tmp(), now);
    Toast::instance()->dismissProgress();
    bool saved = false;
    if (!archive.archivePath.isEmpty()) {
        saved = co_await shareFile(archive.archivePath);
        QFile::remove(archive.archivePath);
    }
    if (!saved) {
        toastOutcome(false, tr("shelf_exportFile"));
        co_return QStringList();
    }
    toastOutcome(
        true, tr("shelf_exportFile") + QLatin1Char('"') + archive.names.join(QStringLiteral("、")) + QLatin1Char('"'));
    co_return archive.names;
}

QCoro::Task<void> shareList(QList<std::shared_ptr<Book>> books)
{
    if (books.isEmpty()) {
        Toast::instance()->toast(tr("shelf_exportTips"));
        co_return;
    }
    const QDateTime now = AppContext::current().clock().now();
    Toast::instance()->progress(QString());
    const std::optional<QString> path = co_await BookExport::shareList(books, Folder::temp().directory(), now);
    Toast::instance()->dismissProgress();
    const bool saved = path && co_await shareFile(*path);
    toastOutcome(saved, tr("shelf_export"));
}

} // namespace BookOnRead

namespace ExportOps {

QCoro::Task<bool> exportDownloaded(QString path)
{
    Toast::instance()->progress(QString());
    // The exit deletes the file it is given: it gets a copy under the same name, in a folder
    // of its own so that two exports of one name never meet.
    auto folder = std::make_shared<QTemporaryDir>(Folder::temp().filePath(QStringLiteral("share-XXXXXX")));
    bool saved = false;
    if (folder->isValid()) {
        const QString copy = QDir(folder->path()).filePath(QFileInfo(path).fileName());
        QFuture<QString> copying = QtConcurrent::run([path, copy] { return ShareFile::copyTo(path, copy); });
        const QString error = co_await copying;
        Toast::instance()->dismissProgress();
        if (error.isEmpty())
            saved = co_await shareFile(copy);
        else
            qInfo().noquote() << QStringLiteral("--> share error: ") + error;
    }
    Toast::instance()->dismissProgress(); // also when no folder could be made
    toastOutcome(saved, tr("common_export") + tr("book_title"));
    co_return saved;
}

QCoro::Task<void> exportCached(CacheBookPtr record)
{
    std::optional<Book> book = co_await Dbm::book()->get(record->bookUrl);
    if (book)
        co_await BookOnRead::exportBook(std::make_shared<Book>(std::move(*book)));
}

} // namespace ExportOps
