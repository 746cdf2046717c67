#include "business/download/DownloadService.h"

#include "business/dbm/Dbm.h"
#include "business/network/NM.h"
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsSystem.h"
#include "common/Async.h"
#include "context/AppContext.h"
#include "context/CheckedSaveFile.h"
#include "context/Clock.h"

#include <QCoroNetworkReply>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

Q_LOGGING_CATEGORY(lcDownload, "com.brevan.reader.download")

namespace {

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
    m_queue.setConcurrency(PrefsNetwork::concurrency());
    Async::detach(reload());
}

DownloadService::~DownloadService()
{
    if (m_prefListener >= 0 && Prefs::isSetUp())
        Prefs::instance().box.removeListener(m_prefListener);
    for (const auto &t : m_tasks) {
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
    m_tasks.clear();
    for (auto &row : rows) {
        auto t = std::make_shared<DownTask>(std::move(row));
        if (!t->run)
            t->startRun();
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
    const bool known = task != nullptr;
    if (!known) {
        task = std::make_shared<DownTask>(std::move(given));
        if (!task->run)
            task->startRun();
    }
    // A transfer already under way goes on; a second one into the same file would race it.
    if (m_queue.indexOf(task->id) < 0 && !m_transferring.contains(task->id)) {
        std::function<QCoro::Task<bool>()> job = [self, task]() -> QCoro::Task<bool> {
            if (!self)
                return [](bool v) -> QCoro::Task<bool> { co_return v; }(false);
            return self->download(task);
        };
        m_queue.add<bool>(std::move(job), task->id);
    }
    // Marked before the row is written: the transfer may end while the write is under way.
    setStatus(*task, DownStatus::resumed);
    refreshProgress(*task);
    if (!known) {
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
        path = task->filePath();
    } catch (const std::exception &e) {
        qCWarning(lcDownload).noquote() << QStringLiteral("--> error: ") + QString::fromUtf8(e.what());
        setStatus(*task, DownStatus::failure);
        co_return false;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());

    m_transferring.insert(id);
    task->run->cancelToken = std::make_shared<NMCancelToken>();
    auto token = task->run->cancelToken;

    NM nm;
    QNetworkRequest request { QUrl(task->url) };
    std::unique_ptr<QNetworkReply> reply(nm.client()->get(request));
    QNetworkReply *r = reply.get();

    // The body goes to a temporary file beside the target, which replaces the target only
    // when the whole answer of a 200 has arrived.
    CheckedSaveFile file(path);
    const bool opened = file.open();
    bool tooLarge = false;
    bool writeFailed = !opened;
    const qint64 cap = maxBytes;
    auto isOk = [r] { return r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200; };
    QObject::connect(r, &QNetworkReply::readyRead, r, [&] {
        const QByteArray chunk = r->readAll();
        if (!isOk() || writeFailed)
            return; // an error page never reaches the file
        if (!file.write(chunk))
            writeFailed = true;
    });
    QObject::connect(r, &QNetworkReply::downloadProgress, r, [&, task](qint64 received, qint64 total) {
        if (received > cap || total > cap) {
            tooLarge = true;
            r->abort();
            return;
        }
        task->completedUnitCount = received;
        task->totalUnitCount = total;
        refreshProgress(*task);
    });
    bool cancelled = token->isCancelled();
    QObject::connect(token.get(), &NMCancelToken::cancelled, r, [r, &cancelled] {
        cancelled = true;
        r->abort();
    });
    bool deadlinePassed = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, r, [r, &deadlinePassed] {
        deadlinePassed = true;
        r->abort();
    });
    deadline.start(taskTimeout.get());
    if (cancelled)
        r->abort();
    if (!r->isFinished())
        co_await qCoro(r).waitForFinished(std::chrono::milliseconds(-1));
    deadline.stop();
    if (r->isOpen() && isOk() && !writeFailed) {
        const QByteArray rest = r->readAll();
        if (!file.write(rest))
            writeFailed = true;
    }

    const QVariant statusAttr = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int code = statusAttr.toInt();
    const auto error = r->error();
    // Errors of the HTTP answer itself (4xx, 5xx) as opposed to the transfer.
    const bool httpError = (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
        || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
    qCInfo(lcDownload).noquote() << QStringLiteral("--> response: ") + QString::number(code) + QLatin1Char(' ')
            + r->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString() + QLatin1Char(' ')
            + QString::number(task->completedUnitCount);

    bool ok = false;
    if (cancelled) {
        // A pause already set the task suspended; anything else that cancels is a failure.
        if (task->status != DownStatus::suspended)
            setStatus(*task, DownStatus::failure);
        qCInfo(lcDownload).noquote() << QStringLiteral("--> error: cancelled");
    } else if (tooLarge || deadlinePassed || writeFailed || !statusAttr.isValid()
        || (error != QNetworkReply::NoError && !httpError)) {
        const QString why = tooLarge ? QStringLiteral("the file is larger than allowed")
            : deadlinePassed         ? QStringLiteral("time-out")
            : writeFailed            ? file.errorString()
                                     : r->errorString();
        qCWarning(lcDownload).noquote() << QStringLiteral("--> error: ") + why;
        setStatus(*task, DownStatus::failure);
    } else if (code == 200) {
        if (file.commit()) {
            task->completeAt = AppContext::current().clock().now().toMSecsSinceEpoch();
            setStatus(*task, DownStatus::finished);
            ok = true;
        } else {
            qCWarning(lcDownload).noquote() << QStringLiteral("--> error: ") + file.errorString();
            setStatus(*task, DownStatus::failure);
        }
    } else {
        setStatus(*task, DownStatus::suspended);
    }
    if (!ok)
        file.cancel();
    refreshProgress(*task);
    if (self) {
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
    co_await reload();
}

QCoro::Task<void> DownloadService::clearDay(QString day)
{
    QPointer<DownloadService> self(this);
    const QDate date = QDate::fromString(day, QStringLiteral("yyyy-MM-dd"));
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
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
}
