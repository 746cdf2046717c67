/*
 * Connects a lambda to each watched signal of a model and appends one short text per emission, so
 * a test can compare the sequence as a plain string list. A helper reads one role from all rows.
 */
#include "tests/support/ModelSignals.h"

#include <utility>

namespace testsupport {

ModelSignals::ModelSignals(QAbstractItemModel *model)
{
    // Builds the slot for inserts and removals, which differ only in the word. The parent index is
    // ignored, as the rows of a flat list have none.
    const auto range = [this](const char *word) {
        return [this, word](const QModelIndex &, int first, int last) {
            m_seen << QStringLiteral("%1 %2-%3").arg(QLatin1String(word)).arg(first).arg(last);
        };
    };
    m_connections.push_back(QObject::connect(model, &QAbstractItemModel::rowsInserted, range("insert")));
    m_connections.push_back(QObject::connect(model, &QAbstractItemModel::rowsRemoved, range("remove")));
    m_connections.push_back(QObject::connect(
        model, &QAbstractItemModel::dataChanged, [this](const QModelIndex &from, const QModelIndex &to) {
            m_seen << QStringLiteral("change %1-%2").arg(from.row()).arg(to.row());
        }));
    m_connections.push_back(QObject::connect(model, &QAbstractItemModel::rowsMoved,
        [this](const QModelIndex &, int first, int last, const QModelIndex &, int to) {
            // `to` is the row before which the block is placed, counted before the move.
            m_seen << QStringLiteral("move %1-%2>%3").arg(first).arg(last).arg(to);
        }));
    m_connections.push_back(
        QObject::connect(model, &QAbstractItemModel::modelReset, [this] { m_seen << QStringLiteral("reset"); }));
    m_connections.push_back(
        QObject::connect(model, &QAbstractItemModel::layoutChanged, [this] { m_seen << QStringLiteral("layout"); }));
}

// The lambdas have no receiver object to end their connections, so without this a longer-lived
// model would write to a destroyed record.
ModelSignals::~ModelSignals()
{
    for (const QMetaObject::Connection &connection : m_connections)
        QObject::disconnect(connection);
}

QStringList ModelSignals::take()
{
    return std::exchange(m_seen, {});
}

QVariantList column(const QAbstractItemModel &model, const char *role)
{
    // An unknown role gives -1, and then an invalid QVariant for each row, so the result still has
    // rowCount() entries.
    const int key = model.roleNames().key(role, -1);
    QVariantList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out << (key < 0 ? QVariant() : model.data(model.index(row, 0), key));
    return out;
}

} // namespace testsupport
