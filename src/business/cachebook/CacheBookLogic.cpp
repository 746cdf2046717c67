/*
 * Shows the service's cache records as a flat list and passes row actions back to the service.
 * onReady() subscribes to the service's updated signal and fills the model at once; after that, a
 * tick leads through rebuild() to a complete model reset until onClose() drops the subscription.
 * Rows are addressed by position, which holds until the next reset.
 */
#include "business/cachebook/CacheBookLogic.h"

#include "common/Async.h"

#include <algorithm>

int CacheBookListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant CacheBookListModel::data(const QModelIndex &index, int role) const
{
    Q_ASSERT(checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid));
    const CacheBook &r = *m_rows[size_t(index.row())];
    switch (role) {
    case BookUrlRole:
        return r.bookUrl;
    case Qt::DisplayRole:
    case BookNameRole:
        return r.bookName;
    case AuthorRole:
        return r.author;
    case SourceNameRole:
        return r.sourceName;
    case RunRole:
        // Handed out as a plain pointer; the record in m_rows keeps the run object alive.
        return QVariant::fromValue(static_cast<QObject *>(r.run.get()));
    case DayRole:
        return CacheBookService::formatMS(r.createAt);
    default:
        return {};
    }
}

QHash<int, QByteArray> CacheBookListModel::roleNames() const
{
    return { { BookUrlRole, "bookUrl" }, { BookNameRole, "bookName" }, { AuthorRole, "author" },
        { SourceNameRole, "sourceName" }, { RunRole, "run" }, { DayRole, "day" } };
}

void CacheBookListModel::reset(std::vector<CacheBookPtr> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    // Sorts the model's own copy of the list, so the service's order stays as it is; records with
    // equal createAt keep their order.
    std::stable_sort(
        m_rows.begin(), m_rows.end(), [](const auto &a, const auto &b) { return a->createAt > b->createAt; });
    endResetModel();
}

CacheBookPtr CacheBookListModel::at(int row) const
{
    if (row < 0 || row >= int(m_rows.size()))
        return nullptr;
    return m_rows[size_t(row)];
}

CacheBookLogic::CacheBookLogic(QObject *parent)
    : QObject(parent)
{
}

CacheBookLogic::~CacheBookLogic()
{
    onClose();
}

void CacheBookLogic::onReady()
{
    CacheBookService &service = CacheBookService::shared();
    // Dropping the old connection first keeps a repeated onReady() from rebuilding twice per tick.
    QObject::disconnect(m_sub);
    m_sub = connect(&service, &CacheBookService::updated, this, [this] { rebuild(); });
    rebuild();
}

void CacheBookLogic::onClose()
{
    QObject::disconnect(m_sub);
}

void CacheBookLogic::rebuild()
{
    m_model.reset(CacheBookService::shared().records());
}

void CacheBookLogic::toggle(int row)
{
    if (auto r = m_model.at(row))
        Async::detach(CacheBookService::shared().toggleCache(r));
}

void CacheBookLogic::remove(int row)
{
    if (auto r = m_model.at(row))
        Async::detach(CacheBookService::shared().remove(r));
}
