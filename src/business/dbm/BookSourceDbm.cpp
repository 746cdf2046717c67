/*
 * Stores book sources and answers the filtered, sorted lists of them. Reads combine small
 * conditions (active, keyword, type, group) into one query, mostly in a shared default order. Most
 * writes build a lambda and pass it to write(), which runs it and then fires SourceEvent with a
 * flag telling whether the explore side is affected; upsert() fires the event itself and
 * updateWeight() fires none. The lambdas hold copies, because the methods that build them return
 * before the work need be finished.
 */
#include "business/dbm/BookSourceDbm.h"

#include "business/table/Tables.h"
#include "event/AppEvents.h"
#include "event/Event.h"

#include <stdexcept>

namespace {

const db::Table<BookSource> &table()
{
    return tables::bookSource();
}
db::ColumnRef col(const char *handle)
{
    return table().col(QString::fromUtf8(handle));
}
db::ColumnRef urlCol()
{
    return col("bookSourceUrl");
}

// Takes any container of strings that a range-for can walk; here both QStringList and
// QSet<QString>.
template <typename C> std::vector<db::SqlValue> valuesOf(const C &items)
{
    std::vector<db::SqlValue> out;
    for (const auto &v : items)
        out.emplace_back(v);
    return out;
}

std::vector<db::SqlValue> typeValues(const QSet<qint64> &types)
{
    std::vector<db::SqlValue> out;
    for (qint64 t : types)
        out.emplace_back(t);
    return out;
}

// A source counts as active when it is enabled and has a search URL. An empty set of types means
// no limit on the type, not "no type".
db::Cond activeCond(const QSet<qint64> &types)
{
    db::Cond c = col("enabled").eq(qint64(1)) && col("searchUrl").ne(QString());
    if (!types.isEmpty())
        c = c && col("bookSourceType").in(typeValues(types));
    return c;
}

// Ors the columns together: keyword "abc" becomes the pattern "%abc%", and a hit in one column is
// enough. The first column is assigned rather than or-ed because there is no left side yet.
db::Cond likeAny(const QString &keyword, std::initializer_list<const char *> handles)
{
    const QString p = QLatin1Char('%') + keyword + QLatin1Char('%');
    db::Cond c;
    for (const char *h : handles)
        c = c.empty() ? col(h).like(p) : (c || col(h).like(p));
    return c;
}

// kSort is a prefix of both kinds of sort text, "sort:" and "sort desc:", so gets() tests it first
// to spot a sort and then kSortDesc to find the direction.
constexpr const char *kSort = "sort";
constexpr const char *kSortDesc = "sort desc:";

} // namespace

// The last text of each entry is either an SQL condition or a sort marker followed by a quoted
// column. gets() puts it into the statement as it stands, so it must use the database's column
// names ("enabled_explore"), not the handles given to col() ("enabledExplore"). A condition must
// not begin with "sort", or it would be read as an order. Conditions may overlap: a weight of -6
// meets both "weight == -6" and "weight < 0".
const std::vector<SourceFilterItem> &sourceFilterItems()
{
    static const std::vector<SourceFilterItem> items {
        { SourceFilter::enabled, "source_status", "source_enabled", "enabled == 1" },
        { SourceFilter::disabled, "source_status", "source_disabled", "enabled == 0" },
        { SourceFilter::unresponsive, "source_status", "source_unresponsive", "weight == -6" },
        { SourceFilter::undetected, "source_status", "source_undetected", "weight == 0" },
        { SourceFilter::debuggingInvalid, "source_status", "source_debugging_invalid", "weight < 0" },
        { SourceFilter::debuggingSlow, "source_status", "source_debugging_slow", "weight == 2" },
        { SourceFilter::statisticNormal, "source_status", "source_debugging_statistic_normal", "weight == 1" },
        { SourceFilter::explore, "source_status", "source_explore", "enabled_explore == 1" },
        { SourceFilter::noExplore, "source_status", "source_noExplore", "enabled_explore == 0" },
        { SourceFilter::type0, "source_type_title", "book_types_type_0", "book_source_type == 0" },
        { SourceFilter::type1, "source_type_title", "book_types_type_1", "book_source_type == 1" },
        { SourceFilter::type2, "source_type_title", "book_types_type_2", "book_source_type == 2" },
        { SourceFilter::type3, "source_type_title", "book_types_type_3", "book_source_type == 3" },
        { SourceFilter::sortName, "source_sort", "source_sortName", "sort:\"book_source_name\"" },
        { SourceFilter::sortUrl, "source_sort", "source_sortUrl", "sort:\"book_source_url\"" },
        { SourceFilter::sortSpeed, "source_sort", "source_sortSpeed", "sort:\"respond_time\"" },
        { SourceFilter::sortEnabled, "source_sort", "source_sortEnabled", "sort desc:\"enabled\"" },
    };
    return items;
}

// The reference points into the static table and stays valid for the life of the program.
const SourceFilterItem &sourceFilterItem(SourceFilter filter)
{
    for (const SourceFilterItem &item : sourceFilterItems())
        if (item.filter == filter)
            return item;
    // Reached when an enum value has no entry in the table, so a new filter needs its entry there
    // before gets() can take it.
    throw std::invalid_argument("unknown source filter");
}

// The comparison is exact, letter case included; an unknown key gives nullopt instead of the
// exception thrown by sourceFilterItem().
std::optional<SourceFilter> sourceFilterOfKey(const QString &key)
{
    for (const SourceFilterItem &item : sourceFilterItems())
        if (key == QLatin1String(item.key))
            return item.filter;
    return std::nullopt;
}

// Higher weight first, then the faster response, then the newer update. With weights 1, 1 and -6
// and response times 500, 200 and 100, the second source leads, then the first, and the fast one
// with -6 comes last.
BookSourceDbm::BookSourceDbm(std::shared_ptr<ReaderDatabase> db)
    : DbmManager(std::move(db))
    , m_defaultOrder { col("weight").desc(), col("respondTime").asc(), col("lastUpdateTime").desc() }
{
}

// The keyword, the groups and every condition filter are and-ed, so each one narrows the result.
// Sort filters add no condition; they build the ORDER BY in the order they are passed.
QCoro::Task<std::vector<BookSource>> BookSourceDbm::gets(
    std::vector<SourceFilter> filters, QStringList groups, QString keyword)
{
    db::Query q;
    if (!keyword.isEmpty())
        q.where = likeAny(keyword, { "bookSourceName", "bookSourceUrl", "bookSourceGroup" });
    QStringList order;
    bool sorted = false;
    for (SourceFilter f : filters) {
        // Only the texts of the fixed table reach the statement unbound.
        const QString value = QString::fromUtf8(sourceFilterItem(f).value);
        if (value.startsWith(QLatin1String(kSort))) {
            sorted = true;
            // The numbers 10 and 5 are the lengths of "sort desc:" and "sort:" and must follow
            // those texts. The entry with "sort desc:" before the quoted enabled column thus
            // becomes that column followed by " DESC".
            if (value.startsWith(QLatin1String(kSortDesc)))
                order << value.mid(10) + QStringLiteral(" DESC");
            else
                order << value.mid(5) + QStringLiteral(" ASC");
        } else {
            // The condition carries no bound values, as its numbers are written in the text
            // itself.
            q.where = q.where && db::Cond { value, {} };
        }
    }
    if (!groups.isEmpty())
        q.where = q.where && col("bookSourceGroup").in(valuesOf(groups));
    // One sort filter is enough to drop the default order entirely; it is not kept as a
    // tie-breaker.
    q.orderBy = sorted ? order : m_defaultOrder;
    co_return co_await db().select(table(), std::move(q));
}

// Tries the URL as given, then with its final slash taken off or added: "x/" falls back to "x",
// and "x" to "x/". An exact match wins when both are stored. The writes below match the URL
// exactly, so use the bookSourceUrl of the source found here as their key.
QCoro::Task<std::optional<BookSource>> BookSourceDbm::get(QString url)
{
    const QString other = url.endsWith(QLatin1Char('/')) ? url.chopped(1) : url + QLatin1Char('/');
    // Both lookups sit in one unit, so they use the same connection and cost one trip to the
    // database.
    std::function<std::optional<BookSource>(db::Connection &)> unit = [url, other](db::Connection &c) {
        auto row = table().selectOne(c, urlCol().eq(url));
        return row ? row : table().selectOne(c, urlCol().eq(other));
    };
    auto found = co_await db().run<std::optional<BookSource>>(std::move(unit));
    co_return found;
}

QCoro::Task<std::vector<BookSource>> BookSourceDbm::getActives(QSet<qint64> types)
{
    co_return co_await db().select(table(), dbm::query(activeCond(types), m_defaultOrder));
}

// Same condition and order as getActives(), cut to one row, so it answers the source that would
// head that list.
QCoro::Task<std::optional<BookSource>> BookSourceDbm::getFirstActive(QSet<qint64> types)
{
    auto rows = co_await db().select(table(), dbm::query(activeCond(types), m_defaultOrder, 1));
    if (rows.empty())
        co_return std::nullopt;
    co_return std::move(rows.front());
}

QCoro::Task<qint64> BookSourceDbm::activeCount(QSet<qint64> types)
{
    co_return co_await db().countX(table().def(), activeCond(types));
}

// Disabled sources are left out, so the result can be shorter than urls. No order is asked for, so
// it need not follow the order of urls either.
QCoro::Task<std::vector<BookSource>> BookSourceDbm::getByUrls(QStringList urls)
{
    if (urls.isEmpty())
        co_return std::vector<BookSource> {};
    co_return co_await db().select(table(), dbm::query(col("enabled").eq(qint64(1)) && urlCol().in(valuesOf(urls))));
}

QCoro::Task<std::vector<BookSource>> BookSourceDbm::getByGroupsAndUrls(
    QSet<QString> groups, QSet<QString> urls, QSet<qint64> types)
{
    // With neither groups nor urls there is nothing to look for; without this exit, scope would
    // stay empty and no longer limit the result to a selection.
    if (groups.isEmpty() && urls.isEmpty())
        co_return std::vector<BookSource> {};
    // Groups and URLs form a union: a source qualifies by either one, and one that matches both
    // still appears once, as it is a single row of a single select. The empty side is left out of
    // the condition. Enabled state and type then narrow the union.
    db::Cond scope;
    if (groups.isEmpty())
        scope = urlCol().in(valuesOf(urls));
    else if (urls.isEmpty())
        scope = col("bookSourceGroup").in(valuesOf(groups));
    else
        scope = col("bookSourceGroup").in(valuesOf(groups)) || urlCol().in(valuesOf(urls));
    db::Cond where = col("enabled").eq(qint64(1)) && scope;
    if (!types.isEmpty())
        where = where && col("bookSourceType").in(typeValues(types));
    co_return co_await db().select(table(), dbm::query(where));
}

QCoro::Task<qint64> BookSourceDbm::count()
{
    co_return co_await db().countX(table().def());
}

// The keyword is matched against the sources, not just the group names: a group called "A" is
// listed for "news" when one of its sources has "news" in its name or URL.
QCoro::Task<QStringList> BookSourceDbm::getGroups(QString keyword)
{
    QString sql = QStringLiteral("SELECT DISTINCT \"book_source_group\" FROM \"book_sources\"");
    std::vector<db::SqlValue> binds;
    if (!keyword.isEmpty()) {
        const db::Cond c = likeAny(keyword, { "bookSourceName", "bookSourceUrl", "bookSourceGroup" });
        // The text holds placeholders for the patterns, so sql and binds must be taken from the
        // same condition.
        sql += QStringLiteral(" WHERE ") + c.sql;
        binds = c.binds;
    }
    sql += QStringLiteral(" ORDER BY \"book_source_group\" DESC;");
    const auto rows = co_await db().customSelect(sql, std::move(binds));
    QStringList out;
    for (const db::SqlRow &r : rows)
        out << r.text(QStringLiteral("book_source_group"));
    co_return out;
}

// The type is always applied here, whereas an empty set elsewhere lifts the limit. The keyword is
// not looked up in the group name. With includeHidden, sources whose explore switch is off are
// listed too.
QCoro::Task<std::vector<BookSource>> BookSourceDbm::getDiscoveries(bool includeHidden, QString keyword, qint64 type)
{
    db::Cond where = col("enabled").eq(qint64(1)) && col("bookSourceType").eq(type);
    if (!keyword.isEmpty())
        where = where && likeAny(keyword, { "bookSourceName", "bookSourceUrl" });
    if (!includeHidden)
        where = where && col("enabledExplore").eq(qint64(1));
    co_return co_await db().select(table(), dbm::query(where, m_defaultOrder));
}

QCoro::Task<std::vector<BookSource>> BookSourceDbm::getTopTenDiscovery()
{
    co_return co_await db().select(
        table(), dbm::query(col("enabled").eq(qint64(1)) && col("enabledExplore").eq(qint64(1)), m_defaultOrder, 10));
}

// Counts under the condition of getTopTenDiscovery() but without its limit of ten, and over all
// types.
QCoro::Task<qint64> BookSourceDbm::discoveriesCount()
{
    co_return co_await db().countX(table().def(), col("enabled").eq(qint64(1)) && col("enabledExplore").eq(qint64(1)));
}

// The event comes after the unit has finished, so listeners that read again see the new rows; if
// the unit throws, it is not fired. It does fire when no row changed.
QCoro::Task<qint64> BookSourceDbm::write(std::function<qint64(db::Connection &)> unit, bool updateExplore)
{
    const qint64 n = co_await db().run<qint64>(std::move(unit));
    Event::bus().fire(SourceEvent(updateExplore));
    co_return n;
}

QCoro::Task<qint64> BookSourceDbm::add(BookSource source)
{
    return write([values = tables::companion(source)](db::Connection &c) { return db::insertRow(c, values); }, true);
}

// Sources that clash with a stored row replace it, whereas add() does a plain insert. The whole
// batch fires one event, which is why it does not go through write() source by source.
QCoro::Task<void> BookSourceDbm::upsert(std::vector<BookSource> sources)
{
    std::vector<db::Companion> rows;
    rows.reserve(sources.size());
    for (const BookSource &s : sources)
        rows.push_back(tables::companion(s));
    co_await insertAll(std::move(rows), db::InsertMode::insertOrReplace);
    Event::bus().fire(SourceEvent(true));
}

QCoro::Task<qint64> BookSourceDbm::update(BookSource source, std::optional<QString> originUrl)
{
    // When the URL itself has been edited, source already holds the new one, so the row has to be
    // found by the old one passed as originUrl. Without it the source's own URL is the key.
    const QString key = originUrl.value_or(source.bookSourceUrl);
    return write([values = tables::companion(source), key](
                     db::Connection &c) { return db::updateRows(c, values, urlCol().eq(key)); },
        true);
}

// Writes the measured speed and weight without firing SourceEvent; setWeight() is the variant that
// tells listeners.
QCoro::Task<qint64> BookSourceDbm::updateWeight(BookSource source)
{
    db::Companion set = table().empty();
    set.set(QStringLiteral("respondTime"), source.respondTime);
    set.set(QStringLiteral("weight"), source.weight);
    co_return co_await db().update(std::move(set), urlCol().eq(source.bookSourceUrl));
}

namespace {
// Starts from an empty set, so only the columns named here are written and the rest of the row
// keeps its values.
db::Companion columns(std::initializer_list<std::pair<const char *, db::SqlValue>> values)
{
    db::Companion set = table().empty();
    for (const auto &[handle, value] : values)
        set.set(QString::fromUtf8(handle), value);
    return set;
}
} // namespace

QCoro::Task<qint64> BookSourceDbm::setWeight(QString url, qint64 weight)
{
    return write([set = columns({ { "weight", weight } }), url](
                     db::Connection &c) { return db::updateRows(c, set, urlCol().eq(url)); },
        false);
}

// The empty condition makes the update cover the whole table. Weight 0 is the value the
// "source_undetected" filter looks for.
QCoro::Task<qint64> BookSourceDbm::resetAllWeight()
{
    return write([set = columns({ { "weight", qint64(0) }, { "respondTime", qint64(0) } })](
                     db::Connection &c) { return db::updateRows(c, set, {}); },
        false);
}

QCoro::Task<qint64> BookSourceDbm::toggle(QString url, bool enabled)
{
    return write([set = columns({ { "enabled", qint64(enabled ? 1 : 0) } }), url](
                     db::Connection &c) { return db::updateRows(c, set, urlCol().eq(url)); },
        false);
}

QCoro::Task<qint64> BookSourceDbm::toggleMulti(QStringList urls, bool enabled)
{
    // An empty list answers 0 without an UPDATE. The check sits inside the unit, so SourceEvent
    // fires in that case too; the other methods that take a list or set do the same.
    return write([set = columns({ { "enabled", qint64(enabled ? 1 : 0) } }), urls = valuesOf(urls)](
                     db::Connection &c) { return urls.empty() ? 0 : db::updateRows(c, set, urlCol().in(urls)); },
        false);
}

QCoro::Task<qint64> BookSourceDbm::toggleExplore(QString url, bool on)
{
    return write([set = columns({ { "enabledExplore", qint64(on ? 1 : 0) } }), url](
                     db::Connection &c) { return db::updateRows(c, set, urlCol().eq(url)); },
        true);
}

QCoro::Task<qint64> BookSourceDbm::toggleMultiExplore(QStringList urls, bool on)
{
    return write([set = columns({ { "enabledExplore", qint64(on ? 1 : 0) } }), urls = valuesOf(urls)](
                     db::Connection &c) { return urls.empty() ? 0 : db::updateRows(c, set, urlCol().in(urls)); },
        false);
}

QCoro::Task<qint64> BookSourceDbm::moveTo(QStringList urls, QString group)
{
    return write([set = columns({ { "bookSourceGroup", group } }), urls = valuesOf(urls)](
                     db::Connection &c) { return urls.empty() ? 0 : db::updateRows(c, set, urlCol().in(urls)); },
        false);
}

// Matches the whole group text. Renaming to a group already in use merges the two, since a group
// exists only as the text in its sources.
QCoro::Task<qint64> BookSourceDbm::renameGroup(QString oldGroup, QString newGroup)
{
    return write([set = columns({ { "bookSourceGroup", newGroup } }), oldGroup](
                     db::Connection &c) { return db::updateRows(c, set, col("bookSourceGroup").eq(oldGroup)); },
        false);
}

// Clears the group of the sources concerned and keeps the sources; removeIds() is the one that
// deletes rows.
QCoro::Task<qint64> BookSourceDbm::removeGroups(QSet<QString> groups)
{
    return write(
        [set = columns({ { "bookSourceGroup", QString() } }), groups = valuesOf(groups)](db::Connection &c) {
            return groups.empty() ? 0 : db::updateRows(c, set, col("bookSourceGroup").in(groups));
        },
        false);
}

QCoro::Task<qint64> BookSourceDbm::remove(QString url)
{
    return write([url](db::Connection &c) { return db::deleteRows(c, table().def(), urlCol().eq(url)); }, true);
}

QCoro::Task<qint64> BookSourceDbm::removeIds(QStringList urls)
{
    return write(
        [urls = valuesOf(urls)](
            db::Connection &c) { return urls.empty() ? 0 : db::deleteRows(c, table().def(), urlCol().in(urls)); },
        true);
}
