#pragma once

#include "business/dbm/DbmManager.h"
#include "models/BookSource.h"

#include <QCoroTask>
#include <QSet>
#include <QStringList>

#include <optional>
#include <vector>

// The fixed filters of the source list: conditions over "book_sources" and order terms.
enum class SourceFilter {
    enabled,
    disabled,
    unresponsive,
    undetected,
    debuggingInvalid,
    debuggingSlow,
    statisticNormal,
    explore,
    noExplore,
    type0,
    type1,
    type2,
    type3,
    sortName,
    sortUrl,
    sortSpeed,
    sortEnabled,
};

struct SourceFilterItem {
    SourceFilter filter;
    const char *group; // title key of its group
    const char *key; // label key, such as "source_enabled"
    const char *value; // an SQL condition, or "sort:" / "sort desc:" and a quoted column
};
const std::vector<SourceFilterItem> &sourceFilterItems();
const SourceFilterItem &sourceFilterItem(SourceFilter filter);
// The filter of a label key; none for any other text.
std::optional<SourceFilter> sourceFilterOfKey(const QString &key);

// The book sources ("book_sources"). Reads fire nothing; every write but updateWeight fires
// SourceEvent after it has completed.
class BookSourceDbm : public DbmManager
{
public:
    explicit BookSourceDbm(std::shared_ptr<ReaderDatabase> db);

    // Reads.
    QCoro::Task<std::vector<BookSource>> gets(
        std::vector<SourceFilter> filters = {}, QStringList groups = {}, QString keyword = {});
    // Also finds the source under the URL with its trailing "/" toggled.
    QCoro::Task<std::optional<BookSource>> get(QString url);
    QCoro::Task<std::vector<BookSource>> getActives(QSet<qint64> types = {});
    QCoro::Task<std::optional<BookSource>> getFirstActive(QSet<qint64> types = {});
    QCoro::Task<qint64> activeCount(QSet<qint64> types = {});
    QCoro::Task<std::vector<BookSource>> getByUrls(QStringList urls);
    QCoro::Task<std::vector<BookSource>> getByGroupsAndUrls(
        QSet<QString> groups, QSet<QString> urls, QSet<qint64> types);
    QCoro::Task<qint64> count();
    QCoro::Task<QStringList> getGroups(QString keyword = {});
    QCoro::Task<std::vector<BookSource>> getDiscoveries(bool includeHidden, QString keyword, qint64 type);
    QCoro::Task<std::vector<BookSource>> getTopTenDiscovery();
    QCoro::Task<qint64> discoveriesCount();

    // Writes.
    QCoro::Task<qint64> add(BookSource source);
    QCoro::Task<void> upsert(std::vector<BookSource> sources);
    QCoro::Task<qint64> update(BookSource source, std::optional<QString> originUrl = std::nullopt);
    QCoro::Task<qint64> updateWeight(BookSource source);
    // Writes only the health code (fires SourceEvent).
    QCoro::Task<qint64> setWeight(QString url, qint64 weight);
    QCoro::Task<qint64> resetAllWeight();
    QCoro::Task<qint64> toggle(QString url, bool enabled);
    QCoro::Task<qint64> toggleMulti(QStringList urls, bool enabled);
    QCoro::Task<qint64> toggleExplore(QString url, bool on);
    QCoro::Task<qint64> toggleMultiExplore(QStringList urls, bool on);
    QCoro::Task<qint64> moveTo(QStringList urls, QString group);
    QCoro::Task<qint64> renameGroup(QString oldGroup, QString newGroup);
    QCoro::Task<qint64> removeGroups(QSet<QString> groups);
    QCoro::Task<qint64> remove(QString url);
    QCoro::Task<qint64> removeIds(QStringList urls);

    // weight descending, respond_time ascending, last_update_time descending.
    const QStringList &defaultOrder() const { return m_defaultOrder; }

private:
    QCoro::Task<qint64> write(std::function<qint64(db::Connection &)> unit, bool updateExplore);

    QStringList m_defaultOrder;
};
