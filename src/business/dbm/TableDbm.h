#pragma once

#include "business/db/ReaderDatabase.h"
#include "business/dbm/DbmManager.h"
#include "event/AppEvents.h"
#include "event/Event.h"

#include <QString>
#include <QStringList>

#include <vector>

// Base of the table managers: the registry's database, and the app-wide bus their writes announce on.
class TableDbm : public DbmManager
{
public:
    using DbmManager::DbmManager;

protected:
    template <typename E> static void fire(E event = E {}) { Event::bus().fire(std::move(event)); }

    template <typename T> static std::vector<db::SqlValue> values(const QList<T> &list)
    {
        std::vector<db::SqlValue> out;
        out.reserve(size_t(list.size()));
        for (const T &v : list)
            out.emplace_back(v);
        return out;
    }
    static db::Query query(db::Cond where, QStringList orderBy = {})
    {
        db::Query q;
        q.where = std::move(where);
        q.orderBy = std::move(orderBy);
        return q;
    }
    // A LIKE pattern that contains `text` anywhere ("%" and "_" in it stay wildcards).
    static QString containing(const QString &text) { return QLatin1Char('%') + text + QLatin1Char('%'); }
};
