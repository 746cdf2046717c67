/*
 * Holds a list of book sources in m_sources and carries out the user's actions on it. The
 * invokable methods start coroutines and return at once; these write to the database, change the
 * list and call rebuild, which refreshes the model and the count. A task that needs the object
 * after a wait checks a QPointer first, because the dialog may have gone in the meantime.
 */
#include "ui/sources/SourceCrashLogic.h"

#include "business/dbm/BookSourceDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/dbm/RecordDbm.h"
#include "business/source/SourceService.h"
#include "common/Async.h"
#include "common/Tr.h"
#include "ui/components-shared/Toast.h"

#include <QPointer>

SourceCrashLogic::SourceCrashLogic(QObject *parent)
    : QObject(parent)
{
    m_changes.reset();
}

void SourceCrashLogic::load(SourceCrashNote *note)
{
    setSources(note ? note->sources() : std::vector<BookSource> {});
}

void SourceCrashLogic::setSources(std::vector<BookSource> sources)
{
    m_sources = std::move(sources);
    rebuild();
}

void SourceCrashLogic::rebuild()
{
    m_model.setSources(m_sources);
    m_changes.update();
}

void SourceCrashLogic::run(QCoro::Task<void> task)
{
    // The tasks hold this object only up to their first wait: they check it after.
    Async::detach(std::move(task));
}

QCoro::Task<void> SourceCrashLogic::toggleTask(QString url)
{
    QPointer<SourceCrashLogic> self(this);
    const auto it = std::find_if(
        m_sources.begin(), m_sources.end(), [&url](const BookSource &s) { return s.bookSourceUrl == url; });
    // A URL that is not in the list changes nothing, in the database either.
    if (it == m_sources.end())
        co_return;
    it->enabled = !it->enabled;
    // The value is taken out before the wait, since the iterator may no longer be valid once the
    // list has changed during it.
    const bool value = it->enabled;
    co_await Dbm::source()->toggle(url, value);
    if (self)
        self->rebuild();
}

QCoro::Task<void> SourceCrashLogic::removeTask(QString url)
{
    QPointer<SourceCrashLogic> self(this);
    co_await Dbm::source()->remove(url);
    if (!self)
        co_return;
    // The entry leaves the list only after the database call has finished; if that call throws,
    // the list stays as it was.
    std::erase_if(m_sources, [&url](const BookSource &s) { return s.bookSourceUrl == url; });
    rebuild();
}

QCoro::Task<void> SourceCrashLogic::disableAllTask()
{
    QPointer<SourceCrashLogic> self(this);
    // The URLs are collected first so that one database call switches off the whole list.
    QStringList urls;
    for (const BookSource &s : m_sources)
        urls << s.bookSourceUrl;
    co_await Dbm::source()->toggleMulti(urls, false);
    if (!self)
        co_return;
    for (BookSource &s : m_sources)
        s.enabled = false;
    rebuild();
}

QCoro::Task<bool> SourceCrashLogic::exportTask()
{
    const QString path
        = SourceService::writeExportFile(m_sources, qint64(m_sources.size()), QStringLiteral("ShanTui-"));
    bool ok = false;
    // An empty path means that no file was written and counts as a failure. Members are read only
    // before this wait, so no QPointer is needed after it.
    if (!path.isEmpty())
        ok = co_await SourceService::shareFile(path);
    const QString text = Tr::text(QStringLiteral("common_export")) + Tr::text(QStringLiteral("home_source"))
        + Tr::text(ok ? QStringLiteral("common_success") : QStringLiteral("common_failure"));
    if (ok)
        Toast::instance()->success(text);
    else
        Toast::instance()->error(text);
    co_return ok;
}

void SourceCrashLogic::toggle(const QString &url)
{
    run(toggleTask(url));
}

void SourceCrashLogic::remove(const QString &url)
{
    run(removeTask(url));
}

void SourceCrashLogic::disableAll()
{
    run(disableAllTask());
}

void SourceCrashLogic::exportList()
{
    // The pointer is a parameter and not a capture: parameters are copied into the coroutine's
    // frame, while captures would die with the temporary lambda at the first wait.
    Async::detach([](QPointer<SourceCrashLogic> self) -> QCoro::Task<void> {
        if (self)
            co_await self->exportTask();
    }(this));
}

void SourceCrashLogic::deleteRecords()
{
    run(deleteRecordsTask());
}

QCoro::Task<void> SourceCrashLogic::deleteRecordsTask()
{
    QPointer<SourceCrashLogic> self(this);
    co_await Dbm::crashSource()->deleteAll();
    // Emitted after the wait, so the records have been dealt with by the time the dialog is asked
    // to close.
    if (self)
        Q_EMIT self->closeAsked();
}
