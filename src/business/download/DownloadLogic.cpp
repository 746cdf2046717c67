/*
 * Shows the download service's tasks as list rows and hands taps and removals back to it. Between
 * onReady and onClose, each updated signal replaces the whole row list, so a row number holds only
 * until the next rebuild. The model shares its DownTask objects with the service, so data reads
 * their current values.
 */
#include "business/download/DownloadLogic.h"

#include "business/download/DownloadService.h"
#include "common/Async.h"

int DownTaskListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant DownTaskListModel::data(const QModelIndex &index, int role) const
{
    Q_ASSERT(checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid));
    const DownTask &t = *m_rows[size_t(index.row())];
    switch (role) {
    case IdRole:
        return t.id;
    case Qt::DisplayRole:
    case FileNameRole:
        return t.fileName;
    case UrlRole:
        return t.url;
    case StatusRole:
        // A task's run object holds the live figures; without one, the values come from the task's
        // own fields.
        return t.run ? t.run->statusIndex() : int(t.status);
    case ProgressRole:
        return t.run ? t.run->progress() : t.countProgress();
    case RateRole:
        return t.run ? t.run->rateText() : t.rateDesc();
    case DayRole:
        return DownloadService::formatMS(t.createAt);
    default:
        return {};
    }
}

QHash<int, QByteArray> DownTaskListModel::roleNames() const
{
    return { { IdRole, "taskId" }, { FileNameRole, "fileName" }, { UrlRole, "url" }, { StatusRole, "statusIndex" },
        { ProgressRole, "progress" }, { RateRole, "rateText" }, { DayRole, "day" } };
}

void DownTaskListModel::reset(std::vector<std::shared_ptr<DownTask>> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    // Sorted inside the reset, so a view never sees the raw order. Tasks with an equal createAt
    // keep the service's order.
    std::stable_sort(
        m_rows.begin(), m_rows.end(), [](const auto &a, const auto &b) { return a->createAt > b->createAt; });
    endResetModel();
}

std::shared_ptr<DownTask> DownTaskListModel::at(int row) const
{
    if (row < 0 || row >= int(m_rows.size()))
        return nullptr;
    return m_rows[size_t(row)];
}

DownloadLogic::DownloadLogic(QObject *parent)
    : QObject(parent)
{
}

DownloadLogic::~DownloadLogic()
{
    onClose();
}

void DownloadLogic::onReady()
{
    DownloadService &service = DownloadService::shared();
    // Dropping the earlier connection first keeps a second onReady from rebuilding twice per
    // update.
    QObject::disconnect(m_sub);
    m_sub = connect(&service, &DownloadService::updated, this, [this] { rebuild(); });
    rebuild();
}

void DownloadLogic::onClose()
{
    QObject::disconnect(m_sub);
}

void DownloadLogic::rebuild()
{
    m_model.reset(DownloadService::shared().tasks());
}

void DownloadLogic::tap(int row)
{
    if (auto t = m_model.at(row)) {
        // The task is copied into the coroutine's parameter, so a rebuild during the wait cannot
        // take it away.
        auto run = [](DownTask task) -> QCoro::Task<void> { co_await DownloadService::shared().sceneAction(task); };
        Async::detach(run(*t));
    }
}

void DownloadLogic::remove(int row)
{
    if (auto t = m_model.at(row))
        Async::detach(DownloadService::shared().remove(*t));
}
