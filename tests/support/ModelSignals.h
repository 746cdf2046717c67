#pragma once

#include <QAbstractItemModel>
#include <QMetaObject>
#include <QStringList>
#include <QVariant>

#include <vector>

namespace testsupport {

// Records what a list model announces, as words: "insert 2-3", "remove 0-0", "change 4-4",
// "move 1-2>5", "reset" and "layout". take() hands the record over and starts a new one.
class ModelSignals
{
public:
    explicit ModelSignals(QAbstractItemModel *model);
    ~ModelSignals();

    QStringList take();

private:
    QStringList m_seen;
    std::vector<QMetaObject::Connection> m_connections;
};

// The value of `role` (by its name in roleNames()) of every row of a list model.
QVariantList column(const QAbstractItemModel &model, const char *role);

} // namespace testsupport
