/*
 * Stores favourites, browsing history and search engines as Site rows in three tables, using
 * shared helpers for the row values and for the id and URL conditions. URLs pass through
 * persistUrl before they are compared or hashed into an id, so both sides use the same form.
 * Writes that announce themselves await the database first and fire their SiteEvent afterwards, so
 * a listener that reads again finds the change. The engine table is also filled in the background,
 * started by the EngineDbm constructor.
 */
#include "business/dbm/SiteDbm.h"

#include "common/Async.h"
#include "core/StringExt.h"

#include <QUrl>

namespace {

db::Companion valueSet(const Site &s, const db::Table<Site> &table)
{
    return tables::companion(s, table);
}

db::Cond idIs(const db::Table<Site> &t, const QString &id)
{
    return t.col(QStringLiteral("id")).eq(id);
}

db::Cond urlIs(const db::Table<Site> &t, const QString &url)
{
    return t.col(QStringLiteral("url")).eq(persistUrl(url));
}

// A favourite matches its URL as given, percent-decoded or percent-encoded: older rows hold
// whichever form the caller stored.
db::Cond urlInAnyForm(const db::Table<Site> &t, const QString &url)
{
    // For a path such as "/a%20b" the given and encoded forms agree and the decoded one is "/a b",
    // so two values remain after the duplicates are dropped.
    QStringList forms { persistUrl(url), persistUrl(StringExt::urlDecoded(url)),
        persistUrl(QString::fromLatin1(QUrl(url).toEncoded())) };
    forms.removeDuplicates();
    std::vector<db::SqlValue> values;
    for (const QString &form : forms)
        values.emplace_back(form);
    return t.col(QStringLiteral("url")).in(values);
}

// Start of the current day in the local time zone, in epoch seconds because the updateAt column of
// the history is compared in seconds, not milliseconds.
qint64 localMidnightSeconds()
{
    return QDateTime(QDate::currentDate(), QTime(0, 0)).toSecsSinceEpoch();
}

Site engine(const char *name, const char *url, const char *icon)
{
    return Site::unique(QString::fromUtf8(name), QString::fromUtf8(url), QString::fromUtf8(icon));
}

// Deletes every engine, then stores the built-in ones in one batch.
void refill(db::Connection &c)
{
    const db::Table<Site> &t = tables::engine();
    db::deleteRows(c, t.def());
    const QList<Site> builtIns = EngineExt::all();
    c.transaction([&] {
        for (const Site &s : builtIns)
            db::insertRow(c, valueSet(s, t));
    });
}

// Takes the shared pointer by value: the coroutine frame then keeps the database alive while the
// detached task runs, even if the manager that started it is gone.
QCoro::Task<void> seedIfEmpty(std::shared_ptr<ReaderDatabase> db)
{
    std::function<bool(db::Connection &)> unit = [](db::Connection &c) {
        // A single stored engine is enough to prevent the refill, so engines the user added or
        // kept are not replaced at start-up.
        if (db::countRows(c, tables::engine().def()) >= 1)
            return false;
        refill(c);
        return true;
    };
    const bool filled = co_await db->run<bool>(std::move(unit));
    // Goes to the bus directly, since TableDbm::fire is protected and out of reach for a free
    // function. Nothing is announced when the table already had rows.
    if (filled)
        Event::bus().fire(SiteEvent(SiteType::engine));
}

} // namespace

namespace EngineExt {
Site baidu()
{
    return engine("百度", "https://m.baidu.com/s?word={query}", "https://m.baidu.com/favicon.ico");
}
Site shenma()
{
    return engine("神马", "https://m.sm.cn/s?q={query}", "https://m.sm.cn/favicon.ico");
}
Site s360()
{
    return engine("360", "https://m.so.com/s?q={query}", "https://m.so.com/favicon.ico");
}
Site sogou()
{
    return engine("搜狗", "https://m.sogou.com/web/searchList.jsp?keyword={query}", "https://m.sogou.com/favicon.ico");
}
Site bing()
{
    return engine("微软", "https://www.bing.com/search?q={query}", "https://www.bing.com/favicon.ico");
}
Site google()
{
    return engine("谷歌", "https://www.google.com/search?q={query}", "https://www.google.com/favicon.ico");
}
QList<Site> all()
{
    return { baidu(), shenma(), s360(), sogou(), bing(), google() };
}
} // namespace EngineExt

// ---- favourites

QCoro::Task<bool> FavoriteDbm::has(QString url)
{
    return db().exists(tables::site().def(), urlInAnyForm(tables::site(), url));
}

QCoro::Task<std::vector<Site>> FavoriteDbm::gets()
{
    const auto &t = tables::site();
    return db().select(t, query({}, { t.col(QStringLiteral("top")).desc(), t.col(QStringLiteral("updateAt")).desc() }));
}

QCoro::Task<std::optional<Site>> FavoriteDbm::getById(QString id)
{
    // This is a plain function that hands on the database's task, so the lambda must own a copy of
    // id: the parameter is gone once the function has returned.
    return db().run<std::optional<Site>>(
        [id](db::Connection &c) { return tables::site().selectOne(c, idIs(tables::site(), id)); });
}

QCoro::Task<qint64> FavoriteDbm::add(Site site)
{
    // Replaces whatever id the caller set. The same persisted URL gives the same id each time.
    site.id = StringExt::md5Code(persistUrl(site.url));
    const qint64 rowId = co_await db().insert(valueSet(site, tables::site()));
    fire(SiteEvent(SiteType::favorite));
    co_return rowId;
}

QCoro::Task<qint64> FavoriteDbm::update(Site site)
{
    // The row is found by site.id, and the id is not derived again here, so a favourite whose URL
    // is edited keeps the id it got in add.
    site.updateAt = QDateTime::currentDateTime();
    return db().update(valueSet(site, tables::site()), idIs(tables::site(), site.id));
}

QCoro::Task<qint64> FavoriteDbm::remove(QString id)
{
    const qint64 n = co_await db().remove(tables::site().def(), idIs(tables::site(), id));
    fire(SiteEvent(SiteType::favorite));
    co_return n;
}

QCoro::Task<qint64> FavoriteDbm::removeUrl(QString url)
{
    // May delete several rows when the same address was stored in more than one form. The event is
    // fired even if the count is 0.
    const qint64 n = co_await db().remove(tables::site().def(), urlInAnyForm(tables::site(), url));
    fire(SiteEvent(SiteType::favorite));
    co_return n;
}

QCoro::Task<qint64> FavoriteDbm::removeIds(QStringList ids)
{
    const qint64 n
        = co_await db().remove(tables::site().def(), tables::site().col(QStringLiteral("id")).in(values(ids)));
    fire(SiteEvent(SiteType::favorite));
    co_return n;
}

QCoro::Task<qint64> FavoriteDbm::count()
{
    return db().countX(tables::site().def());
}

// ---- history

QCoro::Task<std::optional<Site>> HistoryDbm::todayOf(QString url)
{
    // Taken when the call is made, before the query runs, so a call just before midnight still
    // asks about the day it was made on.
    const qint64 midnight = localMidnightSeconds();
    return db().run<std::optional<Site>>([url, midnight](db::Connection &c) {
        const auto &t = tables::history();
        db::Query q;
        // The bound is inclusive: a visit at 00:00:00 today matches, one at 23:59:59 yesterday
        // does not.
        q.where = urlIs(t, url) && t.col(QStringLiteral("updateAt")).ge(midnight);
        q.orderBy = QStringList { t.col(QStringLiteral("updateAt")).desc() };
        q.limit = 1;
        auto rows = t.select(c, q);
        return rows.empty() ? std::nullopt : std::optional<Site>(std::move(rows.front()));
    });
}

QCoro::Task<qint64> HistoryDbm::add(Site site)
{
    // The stored row is written back with only its time moved, so a new name or icon in `site` is
    // not taken over. The answer is then the number of rows updated, not a row id. update fires
    // the event itself, so either path announces the visit once.
    if (std::optional<Site> today = co_await todayOf(site.url))
        co_return co_await update(std::move(*today));
    const qint64 rowId = co_await db().insert(valueSet(site, tables::history()));
    fire(SiteEvent(SiteType::history));
    co_return rowId;
}

QCoro::Task<qint64> HistoryDbm::update(Site site)
{
    site.updateAt = QDateTime::currentDateTime();
    const qint64 n = co_await db().update(valueSet(site, tables::history()), idIs(tables::history(), site.id));
    fire(SiteEvent(SiteType::history));
    co_return n;
}

QCoro::Task<std::vector<Site>> HistoryDbm::gets(Fetch fetch)
{
    const auto &t = tables::history();
    db::Query q;
    // An absent or empty name sets no condition, and the page is cut from the whole history.
    if (fetch.name && !fetch.name->isEmpty()) {
        const QString p = containing(*fetch.name);
        q.where = t.col(QStringLiteral("name")).like(p) || t.col(QStringLiteral("url")).like(p);
    }
    q.orderBy = QStringList { t.col(QStringLiteral("updateAt")).desc() };
    q.limit = fetch.size;
    // Pages count from 1: with size 20, page 3 skips 40 rows. Page 0 or a negative page is treated
    // as page 1, so the offset does not go below 0 for a positive size.
    q.offset = fetch.size * std::max<qint64>(fetch.current - 1, 0);
    return db().select(t, std::move(q));
}

QCoro::Task<qint64> HistoryDbm::remove(QString id)
{
    const qint64 n = co_await db().remove(tables::history().def(), idIs(tables::history(), id));
    fire(SiteEvent(SiteType::history));
    co_return n;
}

QCoro::Task<qint64> HistoryDbm::removeRange(std::optional<QDateTime> startTime, std::optional<QDateTime> endTime)
{
    const auto &t = tables::history();
    // A condition that holds for rows with an id gives the optional bounds something to be joined
    // to. With neither bound given it stands alone and the call clears the history.
    db::Cond where = t.col(QStringLiteral("id")).isNotNull();
    if (startTime)
        where = where && t.col(QStringLiteral("updateAt")).ge(db::toStoredSeconds(*startTime));
    if (endTime)
        where = where && t.col(QStringLiteral("updateAt")).lt(db::toStoredSeconds(*endTime));
    const qint64 n = co_await db().remove(t.def(), std::move(where));
    fire(SiteEvent(SiteType::history));
    co_return n;
}

QCoro::Task<qint64> HistoryDbm::removeAll()
{
    const qint64 n = co_await db().remove(tables::history().def());
    fire(SiteEvent(SiteType::history));
    co_return n;
}

QCoro::Task<qint64> HistoryDbm::count()
{
    return db().countX(tables::history().def());
}

// ---- engines

EngineDbm::EngineDbm(std::shared_ptr<ReaderDatabase> db)
    : TableDbm(std::move(db))
{
    // A constructor cannot await, so the seeding runs detached and a read made right after
    // construction may still find the table empty; SiteEvent(engine) tells when the rows are in.
    // The parameter has already been moved into the base, hence database().
    Async::detach(seedIfEmpty(database()));
}

QCoro::Task<std::vector<Site>> EngineDbm::gets()
{
    const auto &t = tables::engine();
    return db().select(t, query({}, { t.col(QStringLiteral("top")).desc() }));
}

QCoro::Task<Site> EngineDbm::getDefault(QString id)
{
    std::function<std::optional<Site>(db::Connection &)> unit = [id](db::Connection &c) {
        const auto &t = tables::engine();
        if (auto s = t.selectOne(c, idIs(t, id)))
            return s;
        // The id is unknown, so one row is taken without an order: which engine that is depends on
        // the database and not on the pinned order of gets().
        db::Query q;
        q.limit = 1;
        auto rows = t.select(c, q);
        return rows.empty() ? std::nullopt : std::optional<Site>(std::move(rows.front()));
    };
    auto found = co_await db().run<std::optional<Site>>(std::move(unit));
    // Reached when the table has no rows, for instance while the seeding has not finished, so the
    // caller gets a usable engine in any case.
    co_return found ? std::move(*found) : EngineExt::baidu();
}

QCoro::Task<qint64> EngineDbm::add(Site site)
{
    // The id is the MD5 of the persisted URL template, so it replaces the caller's id; update
    // later finds the row by it and does not derive it anew.
    site.id = StringExt::md5Code(persistUrl(site.url));
    const qint64 rowId = co_await db().insert(valueSet(site, tables::engine()));
    fire(SiteEvent(SiteType::engine));
    co_return rowId;
}

QCoro::Task<qint64> EngineDbm::update(Site site)
{
    site.updateAt = QDateTime::currentDateTime();
    const qint64 n = co_await db().update(valueSet(site, tables::engine()), idIs(tables::engine(), site.id));
    fire(SiteEvent(SiteType::engine));
    co_return n;
}

QCoro::Task<qint64> EngineDbm::remove(QString id)
{
    const qint64 n = co_await db().remove(tables::engine().def(), idIs(tables::engine(), id));
    fire(SiteEvent(SiteType::engine));
    co_return n;
}

QCoro::Task<void> EngineDbm::reset()
{
    // Unlike seedIfEmpty this does not look at the row count first, so engines the user added are
    // lost. One event follows the whole refill.
    std::function<void(db::Connection &)> unit = [](db::Connection &c) { refill(c); };
    co_await db().run<void>(std::move(unit));
    fire(SiteEvent(SiteType::engine));
}

QCoro::Task<qint64> EngineDbm::count()
{
    return db().countX(tables::engine().def());
}
