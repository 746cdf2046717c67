#pragma once

#include <QAbstractListModel>
#include <QQmlEngine>

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

// The base of the list models a view shows as rows. A derived model keeps its rows as a vector of
// a plain row type with ==, names its roles and answers rowCount/data through rowOf; it changes
// its rows only through replaceRows, which announces the narrowest change (see there).
class RowListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)
public:
    using QAbstractListModel::QAbstractListModel;

    int count() const { return rowCount(); }

Q_SIGNALS:
    void countChanged();

protected:
    // The row of a valid index of a list of `size` rows, else -1.
    static int rowOf(const QModelIndex &index, std::size_t size)
    {
        if (!index.isValid() || index.parent().isValid() || index.column() != 0 || index.row() < 0
            || std::size_t(index.row()) >= size)
            return -1;
        return index.row();
    }

    // Makes `rows` equal to `next`. The rows both lists begin and end with stay untouched; of the
    // rows between, those at the same place that differ are announced as changed, and the rest
    // are removed or inserted. A list replaced from first to last row by one of another length
    // is a reset.
    template <class Row> void replaceRows(std::vector<Row> &rows, std::vector<Row> next)
    {
        const std::size_t common = std::min(rows.size(), next.size());
        std::size_t head = 0;
        while (head < common && rows[head] == next[head])
            ++head;
        std::size_t tail = 0;
        while (tail < common - head && rows[rows.size() - 1 - tail] == next[next.size() - 1 - tail])
            ++tail;
        const std::size_t oldMiddle = rows.size() - head - tail;
        const std::size_t newMiddle = next.size() - head - tail;
        if (oldMiddle == 0 && newMiddle == 0)
            return;
        const int before = int(rows.size());
        if (head == 0 && tail == 0 && oldMiddle != newMiddle && oldMiddle > 0 && newMiddle > 0) {
            beginResetModel();
            rows = std::move(next);
            endResetModel();
        } else {
            const std::size_t kept = std::min(oldMiddle, newMiddle);
            for (std::size_t i = head; i < head + kept; ++i) {
                if (rows[i] == next[i])
                    continue;
                rows[i] = std::move(next[i]);
                const QModelIndex at = index(int(i));
                Q_EMIT dataChanged(at, at);
            }
            if (oldMiddle > kept) {
                const int first = int(head + kept);
                const int last = int(head + oldMiddle - 1);
                beginRemoveRows({}, first, last);
                rows.erase(rows.begin() + first, rows.begin() + last + 1);
                endRemoveRows();
            } else if (newMiddle > kept) {
                const int first = int(head + kept);
                const int last = int(head + newMiddle - 1);
                beginInsertRows({}, first, last);
                rows.insert(rows.begin() + first, std::make_move_iterator(next.begin() + first),
                    std::make_move_iterator(next.begin() + last + 1));
                endInsertRows();
            }
        }
        if (int(rows.size()) != before)
            Q_EMIT countChanged();
    }
};
