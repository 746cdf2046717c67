/*
 * Keeps an in-memory list of downloads beside their stored rows and moves each file through a
 * queue to disk. resume queues a job, download runs the transfer and settles its outcome, and
 * onNext takes the ended entry off the queue. pause is the common way to stop one, and remove and
 * the clears go through it. A task's status is held both in the task and in its run object, so
 * changes go through setStatus. Coroutines that use members after a wait hold a QPointer and test
 * it first, because the service may be gone by then.
 */
#include "business/download/DownloadService.h"

#include "business/dbm/DbmRegistry.h"
#include "business/dbm/TaskDbm.h"
#include "business/network/NM.h"
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsSystem.h"
#include "common/Async.h"
#include "context/AppContext.h"
#include "context/CheckedSaveFile.h"
#include "context/Clock.h"

#include "core/net/RequestRunner.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkCookieJar>
#include <QPointer>

Q_LOGGING_CATEGORY(lcDownload, "com.brevan.reader.download")

namespace {

// Takes its own copy, so the detached write stores the task as it was at the call. Exceptions end
// here because nobody awaits the result; a failed write leaves the old row.
QCoro::Task<void> writeQuietly(DownTask task)
{
    try {
        co_await Dbm::downTask()->update(std::move(task));
    } catch (...) {
    }
}

} // namespace

DownloadService &DownloadService::shared()
{
    return AppContext::current().get<DownloadService>(
        [] { return std::unique_ptr<DownloadService>(new DownloadService); });
}

DownloadService::DownloadService()
    : m_queue(taskTimeout.get())
{
    m_prefListener = Prefs::instance().box.listenKey(PrefsNetwork::Key::concurrency,
        [this](const ordered_json &) { m_queue.setConcurrency(PrefsNetwork::concurrency()); });
    m_nextSub = m_queue.on(QueueEventAction::next, [this](const QVariant &key) { onNext(key); });
    // The listener covers later changes of the preference; the present value has to be applied
    // once by hand.
    m_queue.setConcurrency(PrefsNetwork::concurrency());
    Async::detach(reload());
}

DownloadService::~DownloadService()
{
    // The preferences may be torn down before the service, so the listener is removed only while
    // they are set up. An id below 0 means none was registered.
    if (m_prefListener >= 0 && Prefs::isSetUp())
        Prefs::instance().box.removeListener(m_prefListener);
    for (const auto &t : m_tasks) {
        // A transfer holds its own share of the task and can outlive the service, so it is told to
        // stop.
        if (t->run && t->run->cancelToken)
            t->run->cancelToken->cancel();
    }
}

QCoro::Task<void> DownloadService::reload()
{
    QPointer<DownloadService> self(this);
    auto rows = co_await Dbm::downTask()->gets();
    if (!self)
        co_return;
    // Cleared only once the rows have arrived: the old list stays in use during the wait, and a
    // failed read leaves it as it was.
    m_tasks.clear();
    for (auto &row : rows) {
        auto t = std::make_shared<DownTask>(std::move(row));
        if (!t->run)
            t->startRun();
        // The run object starts from the stored status and byte counts, so a row has figures to
        // show before any transfer runs.
        t->run->setStatusIndex(int(t->status));
        refreshProgress(*t);
        m_tasks.push_back(std::move(t));
    }
    m_loaded = true;
    update();
}

std::shared_ptr<DownTask> DownloadService::find(const QString &id) const
{
    for (const auto &t : m_tasks) {
        if (t->id == id)
            return t;
    }
    return nullptr;
}

void DownloadService::update()
{
    Q_EMIT updated(m_counter++);
}

void DownloadService::setStatus(DownTask &task, DownStatus status)
{
    task.status = status;
    if (task.run)
        task.run->setStatusIndex(int(status));
}

void DownloadService::refreshProgress(DownTask &task)
{
    if (!task.run)
        return;
    task.run->setProgress(task.countProgress());
    task.run->setRateText(task.rateDesc());
}

QCoro::Task<void> DownloadService::resume(DownTask given)
{
    QPointer<DownloadService> self(this);
    std::shared_ptr<DownTask> task = find(given.id);
    // Decides how the task is stored further down: an unlisted one is appended and inserted, a
    // listed one updates its row.
    const bool known = task != nullptr;
    if (!known) {
        task = std::make_shared<DownTask>(std::move(given));
        if (!task->run)
            task->startRun();
    }
    // A transfer already under way goes on; a second one into the same file would race it.
    if (m_queue.indexOf(task->id) < 0 && !m_transferring.contains(task->id)) {
        // The job is a plain function that returns another coroutine's task, so no coroutine frame
        // depends on its captures. If the service has gone by the time it runs, it answers false.
        std::function<QCoro::Task<bool>()> job = [self, task]() -> QCoro::Task<bool> {
            if (!self)
                return [](bool v) -> QCoro::Task<bool> { co_return v; }(false);
            return self->download(task);
        };
        // The task id is the queue key: the check above finds a waiting job by it, and pause and
        // onNext remove the job by it.
        m_queue.add<bool>(std::move(job), task->id);
    }
    // Marked before the row is written: the transfer may end while the write is under way.
    setStatus(*task, DownStatus::resumed);
    refreshProgress(*task);
    if (!known) {
        // Listed before the wait, so that a pause during the insert can already find the task.
        m_tasks.push_back(task);
        co_await Dbm::downTask()->add(*task);
    } else {
        co_await Dbm::downTask()->update(*task);
    }
    if (!self)
        co_return;
    m_queue.start();
    update();
}

QCoro::Task<bool> DownloadService::download(std::shared_ptr<DownTask> task)
{
    QPointer<DownloadService> self(this);
    const QString id = task->id;
    qCInfo(lcDownload).noquote() << QStringLiteral("--> start: ") + task->fileName + QLatin1Char(' ') + task->url;
    QString path;
    try {
        // A path that cannot be built fails the task here, before it enters m_transferring, so
        // there is no mark to take back.
        path = task->filePath();
    } catch (const std::exception &e) {
        qCWarning(lcDownload).noquote() << QStringLiteral("--> error: ") + QString::fromUtf8(e.what());
        setStatus(*task, DownStatus::failure);
        co_return false;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());

    m_transferring.insert(id);
    // Each transfer gets a new token, since one cancelled earlier would stop it at once. The local
    // copy keeps this transfer's token even after pause puts another into the run object.
    task->run->cancelToken = std::make_shared<NMCancelToken>();
    auto token = task->run->cancelToken;

    // The body goes to a temporary file beside the target, which replaces the target only
    // when the whole answer of a 200 has arrived; an error page never reaches the file.
    RequestSpec spec;
    spec.url = QUrl(task->url);
    spec.saveTo = path;
    spec.toFile = [](int status) { return status == 200; };
    spec.maxBytes = maxBytes;
    // The same setting bounds the queue's wait and the whole transfer.
    spec.totalDeadline = taskTimeout.get();
    spec.connectTimeout = spec.sendTimeout = spec.receiveTimeout = taskTimeout.get();
    spec.cancelToken = token;
    spec.cookieJar = NM::sessionJar();
    // Holds the task but not the service, so it can still run after the service is gone. It
    // changes the figures without emitting updated.
    spec.onProgress = [task](qint64 received, qint64 total) {
        task->completedUnitCount = received;
        task->totalUnitCount = total;
        refreshProgress(*task);
    };

    std::optional<RequestAnswer> answer;
    std::optional<RequestError> failure;
    try {
        answer = co_await RequestRunner::run(std::move(spec));
    } catch (const RequestError &e) {
        failure = e;
    }
    // Exactly one of answer and failure is set at this point, so failure can be read when answer
    // is empty. A failure may still carry an answer, which is then logged; with none, the log
    // shows 0.
    const std::optional<RequestAnswer> &answered = answer ? answer : failure->answer;
    qCInfo(lcDownload).noquote() << QStringLiteral("--> response: ")
            + (answered ? QString::number(answered->statusCode) + QLatin1Char(' ') + answered->reasonPhrase
                        : QStringLiteral("0 "))
            + QLatin1Char(' ') + QString::number(task->completedUnitCount);

    bool ok = false;
    if (failure && failure->kind == RequestErrorKind::cancel) {
        // A pause already set the task suspended; anything else that cancels is a failure.
        if (task->status != DownStatus::suspended)
            setStatus(*task, DownStatus::failure);
        qCInfo(lcDownload).noquote() << QStringLiteral("--> error: cancelled");
    } else if (failure) {
        // These three kinds have a text of their own; every other kind is logged as a time-out.
        // The text goes to the log only, and the task just becomes a failure.
        const QString why = failure->kind == RequestErrorKind::tooLarge
            ? QStringLiteral("the file is larger than allowed")
            : failure->kind == RequestErrorKind::writeFailed     ? failure->message
            : failure->kind == RequestErrorKind::connectionError ? failure->message
                                                                 : QStringLiteral("time-out");
        qCWarning(lcDownload).noquote() << QStringLiteral("--> error: ") + why;
        setStatus(*task, DownStatus::failure);
    } else if (answer->statusCode == 200) {
        task->completeAt = AppContext::current().clock().now().toMSecsSinceEpoch();
        setStatus(*task, DownStatus::finished);
        ok = true;
    } else {
        // An answer with a status other than 200 suspends the task instead of failing it. The job
        // still returns false, and completeAt is left alone.
        setStatus(*task, DownStatus::suspended);
    }
    refreshProgress(*task);
    if (self) {
        // Taken out before the signal, so that listeners asking isTransferring get false and a new
        // resume can queue the task again.
        m_transferring.remove(id);
        task->updateAt = AppContext::current().clock().now().toMSecsSinceEpoch();
        // Written here too: after a time-out of the queue's wait, its next has come and gone.
        Async::detach(writeQuietly(*task));
        update();
    }
    co_return ok;
}

void DownloadService::onNext(const QVariant &key)
{
    if (key.typeId() != QMetaType::QString)
        return;
    const QString id = key.toString();
    auto task = find(id);
    if (!task)
        return;
    // Without this the ended entry would stay on the queue, and resume, finding its id there,
    // would add no new job.
    m_queue.remove(id);
    task->updateAt = AppContext::current().clock().now().toMSecsSinceEpoch();
    Async::detach(writeQuietly(*task));
}

void DownloadService::pause(const QString &id)
{
    auto task = find(id);
    if (!task)
        return;
    m_queue.remove(id);
    // Must come before the cancel: download reads a cancelled transfer as a failure unless the
    // status is already suspended.
    setStatus(*task, DownStatus::suspended);
    if (task->run) {
        if (task->run->cancelToken)
            task->run->cancelToken->cancel();
        task->run->cancelToken = std::make_shared<NMCancelToken>();
    }
    update();
}

QCoro::Task<std::shared_ptr<DownTask>> DownloadService::sceneAction(DownTask given)
{
    auto task = find(given.id);
    if (!task)
        task = std::make_shared<DownTask>(given);
    if (task->status == DownStatus::finished) {
        // With no export function set, a tap on a finished download does nothing.
        if (exportFile)
            co_await exportFile(task->filePath());
        co_return task;
    }
    if (task->status == DownStatus::resumed)
        pause(task->id);
    else
        co_await resume(*task);
    co_return task;
}

QCoro::Task<void> DownloadService::remove(DownTask given)
{
    QPointer<DownloadService> self(this);
    const QString id = given.id;
    // The transfer is told to stop before its row is deleted. The list entry goes last, so a
    // delete that throws leaves the task listed.
    pause(id);
    co_await Dbm::downTask()->remove(id);
    if (!self)
        co_return;
    std::erase_if(m_tasks, [&id](const std::shared_ptr<DownTask> &t) { return t->id == id; });
    update();
}

void DownloadService::pauseRemoved(const std::vector<DownTask> &removed)
{
    for (const auto &t : removed)
        pause(t.id);
}

QCoro::Task<void> DownloadService::clear(ClearRange range)
{
    QPointer<DownloadService> self(this);
    if (range == ClearRange::all) {
        // Copied before the wait, as m_tasks can change during it. The ranged delete below gets
        // its removed tasks from the database instead.
        std::vector<DownTask> removed;
        for (const auto &t : m_tasks)
            removed.push_back(*t);
        co_await Dbm::downTask()->removeAll();
        if (!self)
            co_return;
        pauseRemoved(removed);
    } else {
        const auto [start, end] = clearRangeBounds(range, AppContext::current().clock().now());
        auto removed = co_await Dbm::downTask()->removeRange(start, end);
        if (!self)
            co_return;
        pauseRemoved(removed);
    }
    // Comes after the pauses, because pause looks tasks up in m_tasks and the reload drops the
    // deleted ones from it.
    co_await reload();
}

QCoro::Task<void> DownloadService::clearDay(QString day)
{
    QPointer<DownloadService> self(this);
    const QDate date = QDate::fromString(day, QStringLiteral("yyyy-MM-dd"));
    // Text that is no real date, such as one with month 13, deletes nothing.
    if (!date.isValid())
        co_return;
    const QDateTime start(date, QTime(0, 0));
    auto removed = co_await Dbm::downTask()->removeRange(start, start.addSecs(86400));
    if (!self)
        co_return;
    pauseRemoved(removed);
    co_await reload();
}

QString DownloadService::formatMS(qint64 ms)
{
    // clearDay parses this same pattern, so the two have to change together.
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
}
