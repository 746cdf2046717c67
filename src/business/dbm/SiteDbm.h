#pragma once

#include "business/dbm/TableDbm.h"
#include "business/table/BookFetch.h"

#include <QCoroTask>

#include <optional>

// The built-in search engines; their URLs are templates with "{query}".
namespace EngineExt {
Site baidu();
Site shenma();
Site s360();
Site sogou();
Site bing();
Site google();
// In their fixed order.
QList<Site> all();
} // namespace EngineExt

// Favourite sites (table "favorites"). Writes but update fire SiteEvent(favorite).
class FavoriteDbm : public TableDbm
{
public:
    using TableDbm::TableDbm;

    // Finds the URL in its stored, percent-decoded or percent-encoded form.
    QCoro::Task<bool> has(QString url);
    // Pinned first, then the most recently changed.
    QCoro::Task<std::vector<Site>> gets();
    QCoro::Task<std::optional<Site>> getById(QString id);
    // The id becomes the MD5 of the stored URL; a URL already present fails.
    QCoro::Task<qint64> add(Site site);
    QCoro::Task<qint64> update(Site site);
    QCoro::Task<qint64> remove(QString id);
    // Deletes the favourites of the URL in any of the forms has() finds.
    QCoro::Task<qint64> removeUrl(QString url);
    QCoro::Task<qint64> removeIds(QStringList ids);
    QCoro::Task<qint64> count();
};

// Browsing history, one row per URL and local day (table "histories"). Writes fire SiteEvent(history).
class HistoryDbm : public TableDbm
{
public:
    using TableDbm::TableDbm;

    // The row of this URL visited since today's local midnight.
    QCoro::Task<std::optional<Site>> todayOf(QString url);
    // Records a visit: today's row of the URL is touched, else the site is inserted.
    QCoro::Task<qint64> add(Site site);
    QCoro::Task<qint64> update(Site site);
    // One page, newest first; Fetch.name matches name or URL.
    QCoro::Task<std::vector<Site>> gets(Fetch fetch);
    QCoro::Task<qint64> remove(QString id);
    // Rows with update_at in [start, end); each bound optional.
    QCoro::Task<qint64> removeRange(
        std::optional<QDateTime> startTime = std::nullopt, std::optional<QDateTime> endTime = std::nullopt);
    QCoro::Task<qint64> removeAll();
    QCoro::Task<qint64> count();
};

// Search engines (table "engines"); an empty table is filled with the built-in engines when
// the manager is made. Writes fire SiteEvent(engine).
class EngineDbm : public TableDbm
{
public:
    explicit EngineDbm(std::shared_ptr<ReaderDatabase> db);

    // Pinned first.
    QCoro::Task<std::vector<Site>> gets();
    // The engine with this id, else any stored engine, else the built-in baidu (not stored).
    QCoro::Task<Site> getDefault(QString id);
    QCoro::Task<qint64> add(Site site);
    QCoro::Task<qint64> update(Site site);
    QCoro::Task<qint64> remove(QString id);
    // Deletes every engine, then stores the built-in ones.
    QCoro::Task<void> reset();
    QCoro::Task<qint64> count();
};
