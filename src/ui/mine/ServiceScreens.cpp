/*
 * Connects two QML list pages, cached books and downloads, to the services behind them. Opening
 * and exporting look the row up in the logic's model and do nothing when it is gone. Deletions and
 * exports are tasks handed to runCleared, which awaits them and answers with the cleared signal,
 * so the page learns the outcome there and not from a return value. A download must first pass
 * bookOf, which turns a finished file into a book or names the reason it cannot.
 */
#include "ui/mine/ServiceScreens.h"

#include "business/cachebook/CacheBookService.h"
#include "business/download/DownloadService.h"
#include "business/localbook/BookOnEpub.h"
#include "business/localbook/BookOnTxt.h"
#include "business/model/ClearRange.h"
#include "fs/Folder.h"
#include "router/BookExtra.h"
#include "router/NavigationExt.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/components-shared/Toast.h"
#include "ui/exportops/ExportOps.h"

#include <QFileInfo>

CachedBooksScreen::CachedBooksScreen(QObject *parent)
    : ScreenController(parent)
{
}

// Callers discard the returned ScreenTask, so exceptions have to end here: a failure is logged and
// becomes cleared(false).
ScreenTask CachedBooksScreen::runCleared(QCoro::Task<void> task)
{
    bool ok = true;
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        qWarning().noquote() << "--> cached books:" << e.what();
        ok = false;
    }
    Q_EMIT cleared(ok);
}

void CachedBooksScreen::tap(int row)
{
    if (auto r = m_logic.model()->at(row))
        openBook(std::move(r));
}

// The record is taken by value so that the coroutine owns it while it waits, even if the model
// drops the row. A null book opens nothing.
ScreenTask CachedBooksScreen::openBook(CacheBookPtr record)
{
    const std::shared_ptr<Book> book = co_await CacheBookService::shared().bookOf(std::move(record));
    if (book)
        co_await BookExtra::toReadOrAction(*book, {});
}

void CachedBooksScreen::exportRow(int row)
{
    if (auto r = m_logic.model()->at(row))
        runCleared(ExportOps::exportCached(r));
}

void CachedBooksScreen::removeDay(const QString &day)
{
    runCleared(CacheBookService::shared().clearDay(day));
}

void CachedBooksScreen::clearRange(int range)
{
    // The page passes a plain int, so it is checked before the cast. For a value outside the enum,
    // such as -1, nothing is cleared and no cleared signal follows.
    if (range >= 0 && range <= int(ClearRange::all))
        runCleared(CacheBookService::shared().clear(ClearRange(range)));
}

DownloadsScreen::DownloadsScreen(QObject *parent)
    : ScreenController(parent)
{
}

ScreenTask DownloadsScreen::runCleared(QCoro::Task<void> task)
{
    bool ok = true;
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        qWarning().noquote() << "--> downloads:" << e.what();
        ok = false;
    }
    Q_EMIT cleared(ok);
}

std::optional<Book> DownloadsScreen::bookOf(const DownTask &task, QString *refusal)
{
    // Lets each check fail in one line. The key is written only if the caller passed a place for
    // it.
    auto refuse = [refusal](const char *key) {
        if (refusal)
            *refusal = QString::fromLatin1(key);
        return std::nullopt;
    };
    if (task.status != DownStatus::finished)
        return refuse("mine_download_notFinished");
    QString path;
    try {
        path = task.filePath();
    } catch (const std::exception &) {
        return refuse("mine_download_missing");
    }
    if (!QFileInfo(path).isFile())
        return refuse("mine_download_missing");
    // Books of the book folder are named by their file name there.
    const QString name = QFileInfo(path).absolutePath() == QFileInfo(Folder::book().directory()).absoluteFilePath()
        ? task.fileName
        : path;
    // Lower-casing makes "Novel.EPUB" open as "epub"; only the last suffix counts, so
    // "novel.txt.zip" is refused as "zip".
    const QString suffix = QFileInfo(task.fileName).suffix().toLower();
    if (suffix == QLatin1String("epub"))
        return bookFromEpub(name);
    if (suffix == QLatin1String("txt"))
        return bookFromTxt(name);
    return refuse("mine_download_notBook");
}

ScreenTask DownloadsScreen::runOpen(Book book)
{
    co_await NavigationExt::gotoRead(BookExtra::routeArgument(book));
}

void DownloadsScreen::openRow(int row)
{
    auto t = m_logic.model()->at(row);
    if (!t)
        return;
    QString refusal;
    if (std::optional<Book> book = bookOf(*t, &refusal))
        runOpen(std::move(*book));
    else
        Toast::instance()->error(AppTranslation::text(refusal));
}

void DownloadsScreen::actRow(int row)
{
    m_logic.tap(row);
}

void DownloadsScreen::removeDay(const QString &day)
{
    runCleared(DownloadService::shared().clearDay(day));
}

void DownloadsScreen::clearRange(int range)
{
    if (range >= 0 && range <= int(ClearRange::all))
        runCleared(DownloadService::shared().clear(ClearRange(range)));
}
