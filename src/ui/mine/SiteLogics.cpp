/*
 * Backs four lists: browsing history, favourites, search engines and interceptor rules. Edits run
 * as coroutines that write to the database first and touch the model afterwards, so a failed write
 * leaves the shown rows alone. Because rows can move or vanish during a wait, code that resumes
 * checks a QPointer to its controller and finds the row again by its id or pattern, not by its old
 * position. History loads page by page and uses a generation number to discard late answers; the
 * other lists are read whole. Dialog saves report through the saved signal, with the reason in the
 * error property.
 */
#include "ui/mine/SiteLogics.h"

#include "business/dbm/DbmRegistry.h"
#include "business/dbm/RecordDbm.h"
#include "business/dbm/SiteDbm.h"
#include "business/model/ClearRange.h"
#include "business/prefs/PrefsOther.h"
#include "core/StringExt.h"
#include "event/AppEvents.h"
#include "router/NavigationExt.h"
#include "router/Router.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/components-shared/Toast.h"

#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <chrono>

namespace {

// Uses the local date, so an entry made at 23:30 UTC belongs to the next day for a user at UTC+8.
// clearDay parses this same format, so the two must change together.
QString dayOf(const QDateTime &t)
{
    return t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

// ---- rows ----

int SiteRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant SiteRowsModel::data(const QModelIndex &index, int role) const
{
    const Site *s = at(index.row());
    if (!index.isValid() || !s)
        return {};
    switch (role) {
    case IdRole:
        return s->id;
    case NameRole:
        return s->name;
    case UrlRole:
        return s->url;
    case IconRole:
        return s->icon;
    case TopRole:
        return s->top;
    case DayRole:
        return dayOf(s->updateAt);
    case StarredRole:
        // The row's address is converted with persistUrl because favourites are saved in that
        // form; comparing the raw text could miss a match.
        return m_starred.contains(persistUrl(s->url));
    case MarkedRole:
        // An empty mark means that no row is marked, even one whose id is empty.
        return !m_marked.isEmpty() && s->id == m_marked;
    default:
        return {};
    }
}

QHash<int, QByteArray> SiteRowsModel::roleNames() const
{
    return { { IdRole, "siteId" }, { NameRole, "name" }, { UrlRole, "url" }, { IconRole, "icon" },
        { TopRole, "pinned" }, { DayRole, "day" }, { StarredRole, "starred" }, { MarkedRole, "marked" } };
}

void SiteRowsModel::reset(std::vector<Site> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    Q_EMIT countChanged();
}

// Adds only rows whose id is not yet present, in the list or earlier in the batch, and returns how
// many were added. With a and b shown, a batch of b, c, c adds one c and returns 1. Paged reads
// need this: a new entry at the front shifts the rest, so the next page can repeat a row.
int SiteRowsModel::append(std::vector<Site> rows)
{
    QSet<QString> ids;
    for (const Site &s : m_rows)
        ids.insert(s.id);
    std::vector<Site> fresh;
    for (Site &s : rows)
        if (!ids.contains(s.id)) {
            ids.insert(s.id);
            fresh.push_back(std::move(s));
        }
    // Leaves before beginInsertRows, whose last row would otherwise lie before its first.
    if (fresh.empty())
        return 0;
    // Both ends are inclusive: 20 rows held and 5 fresh ones announce rows 20 to 24. The
    // announcement must come before m_rows changes.
    beginInsertRows({}, count(), count() + int(fresh.size()) - 1);
    for (Site &s : fresh)
        m_rows.push_back(std::move(s));
    endInsertRows();
    Q_EMIT countChanged();
    return int(fresh.size());
}

void SiteRowsModel::removeAt(int row)
{
    // Checked before beginRemoveRows, since announcing a row that does not exist would corrupt the
    // views' state.
    if (!at(row))
        return;
    beginRemoveRows({}, row, row);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
    Q_EMIT countChanged();
}

// Replaces the whole set and announces only the star role, so views need not read the other values
// again. An empty list has no first and last index to announce.
void SiteRowsModel::setStarred(QSet<QString> urls)
{
    m_starred = std::move(urls);
    if (count() > 0)
        Q_EMIT dataChanged(index(0), index(count() - 1), { StarredRole });
}

void SiteRowsModel::setMarked(const QString &id)
{
    m_marked = id;
    if (count() > 0)
        Q_EMIT dataChanged(index(0), index(count() - 1), { MarkedRole });
}

// ---- history ----

HistoryLogic::HistoryLogic(QObject *parent)
    : ScreenController(parent)
{
    // Loading is on from the start because the first page is requested only after a delay; an
    // empty list should not look like an empty history meanwhile.
    setLoading(true);
}

bool HistoryLogic::isCurrent() const
{
    return NavigationExt::isRoute(QStringLiteral("/mine/history"));
}

void HistoryLogic::onReady()
{
    // The handlers live on the event bus, so they hold a guarded pointer and not a bare this. They
    // act only while the history page is the current route; changes missed in the meantime are
    // picked up when a route event finds the page current again.
    QPointer<HistoryLogic> self(this);
    m_subs.push_back(Event::bus().on<SiteEvent>([self](const SiteEvent &e) {
        if (!self || !self->isCurrent())
            return;
        // A favourite change affects only the stars, so the loaded pages and the scroll position
        // can stay. A history change reloads the rows.
        if (e.type == SiteType::favorite)
            self->run(self->getFavorites());
        else if (e.type == SiteType::history)
            self->onRefresh();
    }));
    m_subs.push_back(Event::bus().on<RouteEvent>([self](const RouteEvent &) {
        if (self && self->isCurrent())
            self->onRefresh();
    }));
    run(getFavorites());
    // The timer is bound to this object and dies with it. isClosed covers the other case, a page
    // closed within the 300 ms whose controller still exists.
    QTimer::singleShot(std::chrono::milliseconds(300), this, [self] {
        if (self && !self->isClosed())
            self->onRefresh();
    });
}

void HistoryLogic::onClose()
{
    m_subs.clear();
}

// Row actions and loads start here without anyone awaiting them, so this is where their exceptions
// are logged and end.
ScreenTask HistoryLogic::run(QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        qWarning().noquote() << "--> history:" << e.what();
    }
}

// The task reports failure through its bool, which goes to the page unchanged. remove, clearDay
// and clear turn a failed deletion into false for this purpose.
ScreenTask HistoryLogic::runCleared(QCoro::Task<bool> task)
{
    const bool ok = co_await std::move(task);
    Q_EMIT cleared(ok);
}

QCoro::Task<void> HistoryLogic::getFavorites()
{
    QPointer<HistoryLogic> self(this);
    const std::vector<Site> favorites = co_await Dbm::favorite()->gets();
    if (!self)
        co_return;
    QSet<QString> urls;
    for (const Site &s : favorites)
        urls.insert(s.url);
    m_rows.setStarred(std::move(urls));
}

// Page numbers start at 1.
QCoro::Task<std::vector<Site>> HistoryLogic::fetch(qint64 page)
{
    Fetch f;
    f.current = page;
    f.size = kPageSize;
    return Dbm::history()->gets(f);
}

void HistoryLogic::setHasMore(bool more)
{
    if (m_hasMore == more)
        return;
    m_hasMore = more;
    Q_EMIT hasMoreChanged();
}

// Starts again from page one. Raising the generation makes every fetch still under way outdated:
// if one refresh runs as 5 and a second makes it 6, the first finds 5 != 6 when its answer arrives
// and drops its rows.
QCoro::Task<void> HistoryLogic::refresh()
{
    QPointer<HistoryLogic> self(this);
    const quint64 generation = ++m_generation;
    m_page = 1;
    // Set before the wait so that scrolling cannot request another page while the first is on its
    // way.
    m_fetching = true;
    m_rows.reset({});
    setLoading(true);
    std::vector<Site> rows;
    try {
        rows = co_await fetch(1);
    } catch (...) {
        // Only the newest refresh may lower the flags. An older one that fails must not end the
        // loading state of the one that replaced it.
        if (self && generation == m_generation) {
            m_fetching = false;
            setLoading(false);
        }
        throw;
    }
    // A later refresh took over: its rows are the ones shown.
    if (!self || generation != m_generation)
        co_return;
    m_page = 2;
    m_rows.append(rows);
    m_fetching = false;
    // The end is recognised by an empty page, not a short one: after a partly filled page one more
    // fetch is allowed, and its empty answer turns this off.
    setHasMore(!rows.empty());
    setLoading(false);
}

// Fetches the next page within the current generation, which it reads but does not raise. Calls
// during a fetch or after the last page return at once, so the page may call this freely while
// scrolling.
QCoro::Task<void> HistoryLogic::loadMore()
{
    if (m_fetching || !m_hasMore)
        co_return;
    QPointer<HistoryLogic> self(this);
    const quint64 generation = m_generation;
    const qint64 page = m_page;
    m_fetching = true;
    std::vector<Site> rows;
    try {
        rows = co_await fetch(page);
    } catch (...) {
        // m_page has not moved yet, so after a failure the next call asks for the same page again.
        // If a refresh has started since, m_fetching belongs to it and stays untouched.
        if (self && generation == m_generation)
            m_fetching = false;
        throw;
    }
    if (!self || generation != m_generation)
        co_return;
    m_page = page + 1;
    m_rows.append(rows);
    m_fetching = false;
    setHasMore(!rows.empty());
}

void HistoryLogic::onRefresh()
{
    run(refresh());
}

void HistoryLogic::onLoading()
{
    run(loadMore());
}

// Decides by what the database holds now, not by the star on screen, which may be out of date. The
// model is not changed here; the star follows when getFavorites runs again.
QCoro::Task<void> HistoryLogic::toggleFavorite(Site site)
{
    // Percent codes are decoded first, so "a%20b" and "a b" lead to the same stored address. The
    // same text is used for the lookup, the removal and the new record.
    const QString stored = persistUrl(QUrl::fromPercentEncoding(site.url.toUtf8()));
    QSet<QString> starred;
    for (const Site &s : co_await Dbm::favorite()->gets())
        starred.insert(s.url);
    if (starred.contains(stored))
        co_await Dbm::favorite()->removeUrl(stored);
    else
        co_await Dbm::favorite()->add(Site::unique(site.name, stored, site.icon));
}

// Takes a copy of the site, since the row it came from may be replaced during the wait. Only the
// id matters for the deletion.
QCoro::Task<bool> HistoryLogic::remove(Site site)
{
    QPointer<HistoryLogic> self(this);
    try {
        co_await Dbm::history()->remove(site.id);
    } catch (const std::exception &e) {
        qWarning().noquote() << "--> history remove:" << e.what();
        co_return false;
    }
    if (self) {
        // Searches by id because a refresh may have moved the row or removed it; finding none is
        // still a success, as the record is deleted.
        for (int i = 0; i < m_rows.count(); ++i)
            if (m_rows.rows()[size_t(i)].id == site.id) {
                m_rows.removeAt(i);
                break;
            }
    }
    co_return true;
}

QCoro::Task<bool> HistoryLogic::clearDay(QString day)
{
    QPointer<HistoryLogic> self(this);
    // Text that is not a valid day ends here with false, before the database is touched.
    const QDate date = QDate::fromString(day, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        co_return false;
    // Local midnight, to match the local day that dayOf shows.
    const QDateTime start(date, QTime(0, 0));
    try {
        co_await Dbm::history()->removeRange(start, start.addSecs(86400));
    } catch (const std::exception &e) {
        qWarning().noquote() << "--> history clear day:" << e.what();
        co_return false;
    }
    if (self)
        co_await refresh();
    co_return true;
}

QCoro::Task<bool> HistoryLogic::clear(int range)
{
    QPointer<HistoryLogic> self(this);
    // Guards the cast to the enum. Unlike a silent return, the false reaches the page as
    // cleared(false).
    if (range < 0 || range > int(ClearRange::all))
        co_return false;
    const auto [start, end] = clearRangeBounds(ClearRange(range), QDateTime::currentDateTime());
    try {
        // With neither bound set there is no interval to limit the deletion, so the whole history
        // is removed in one call.
        if (!start && !end)
            co_await Dbm::history()->removeAll();
        else
            co_await Dbm::history()->removeRange(start, end);
    } catch (const std::exception &e) {
        qWarning().noquote() << "--> history clear:" << e.what();
        co_return false;
    }
    // Reads the list again from page one, because a range can cover rows on pages that are not
    // loaded.
    if (self)
        co_await refresh();
    co_return true;
}

void HistoryLogic::starRow(int row)
{
    if (const Site *s = m_rows.at(row))
        run(toggleFavorite(*s));
}

void HistoryLogic::removeRow(int row)
{
    // The pointer leads into the model's own storage, so the site is copied into the task before
    // anything can change the rows.
    if (const Site *s = m_rows.at(row))
        runCleared(remove(*s));
}

void HistoryLogic::removeDay(const QString &day)
{
    runCleared(clearDay(day));
}

void HistoryLogic::clearRange(int range)
{
    runCleared(clear(range));
}

void HistoryLogic::openRow(int row)
{
    if (const Site *s = m_rows.at(row))
        Router::instance().pushNamed(QStringLiteral("/web"),
            { { QStringLiteral("url"), s->url }, { QStringLiteral("title"), s->name },
                { QStringLiteral("transcode"), QStringLiteral("true") } });
}

// ---- lists edited in a dialog ----

ScreenTask EditableListLogic::run(QCoro::Task<void> task)
{
    // The list pages share this end point for actions without a dialog. Having no place for a
    // message of their own, they show a general toast, and the details go to the log.
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        qWarning().noquote() << "--> list:" << e.what();
        Toast::instance()->error(AppTranslation::text(QStringLiteral("common_unknownError")));
    }
}

// A save that fails has normally set the error text before it returns false, so the dialog can
// stay open and show it when saved(false) arrives.
ScreenTask EditableListLogic::runSave(QCoro::Task<bool> save)
{
    const bool ok = co_await std::move(save);
    Q_EMIT saved(ok);
}

// Equal text sends no signal. A successful save passes an empty text to clear the last message.
void EditableListLogic::setError(const QString &error)
{
    if (m_error == error)
        return;
    m_error = error;
    Q_EMIT errorChanged();
}

// ---- favourites ----

QCoro::Task<void> FavoriteLogic::reload()
{
    QPointer<FavoriteLogic> self(this);
    std::vector<Site> rows = co_await Dbm::favorite()->gets();
    if (self)
        m_rows.reset(std::move(rows));
}

QCoro::Task<void> FavoriteLogic::removeAt(int row)
{
    const Site *s = m_rows.at(row);
    if (!s)
        co_return;
    // The id is copied because s points into the model, which may be reset before the database
    // answers.
    const QString id = s->id;
    QPointer<FavoriteLogic> self(this);
    co_await Dbm::favorite()->remove(id);
    if (!self)
        co_return;
    for (int i = 0; i < m_rows.count(); ++i)
        if (m_rows.rows()[size_t(i)].id == id) {
            m_rows.removeAt(i);
            break;
        }
}

QCoro::Task<void> FavoriteLogic::toggleTop(int row)
{
    const Site *s = m_rows.at(row);
    if (!s)
        co_return;
    // Works on a copy so that the shown row stays as it is if the update throws. The reload then
    // takes both values and order from the database.
    Site copy = *s;
    copy.top = !copy.top;
    copy.updateAt = QDateTime::currentDateTime();
    co_await Dbm::favorite()->update(copy);
    co_await reload();
}

// One method serves both editing and adding: a row that exists is updated, and a row index with no
// record, as for a new entry, adds one. Returns false if the controller has gone by the time the
// write is done.
QCoro::Task<bool> FavoriteLogic::save(int row, QString name, QString url, bool top)
{
    QPointer<FavoriteLogic> self(this);
    try {
        if (const Site *s = m_rows.at(row)) {
            // Copying the record keeps its id and icon; only the fields from the dialog and the
            // time are replaced.
            Site copy = *s;
            copy.name = name;
            copy.url = persistUrl(url);
            copy.top = top;
            copy.updateAt = QDateTime::currentDateTime();
            co_await Dbm::favorite()->update(copy);
        } else {
            Site site = Site::unique(name, persistUrl(url));
            site.top = top;
            co_await Dbm::favorite()->add(site);
        }
    } catch (const std::exception &e) {
        // The page gets one translated message for a failed write; the exception's own text goes
        // to the log.
        if (self)
            setError(AppTranslation::text(QStringLiteral("mine_fav_exists")));
        qWarning().noquote() << "--> favorite save:" << e.what();
        co_return false;
    }
    if (!self)
        co_return false;
    setError({});
    co_await reload();
    co_return true;
}

void FavoriteLogic::removeRow(int row)
{
    run(removeAt(row));
}

void FavoriteLogic::pinRow(int row)
{
    run(toggleTop(row));
}

void FavoriteLogic::saveRow(int row, const QString &name, const QString &url, bool top)
{
    runSave(save(row, name, url, top));
}

void FavoriteLogic::openRow(int row)
{
    if (const Site *s = m_rows.at(row))
        Router::instance().pushNamed(QStringLiteral("/web"),
            { { QStringLiteral("url"), StringExt::baseUrl(s->url) }, { QStringLiteral("title"), s->name },
                { QStringLiteral("transcode"), QStringLiteral("true") } });
}

// ---- engines ----

QCoro::Task<void> EngineLogic::reload()
{
    QPointer<EngineLogic> self(this);
    std::vector<Site> rows = co_await Dbm::engine()->gets();
    // getDefault receives the stored choice and answers with the engine that is really in effect,
    // which can differ, for instance when the stored one no longer exists.
    const Site effective = co_await Dbm::engine()->getDefault(PrefsOther::defaultEngine());
    if (!self)
        co_return;
    // Writing the effective id back keeps the preference and the mark on the same engine. It comes
    // after the check above, so a page that has gone changes no preference.
    PrefsOther::defaultEngine(effective.id);
    m_rows.reset(std::move(rows));
    m_rows.setMarked(effective.id);
}

QCoro::Task<bool> EngineLogic::save(int row, QString name, QString url)
{
    QPointer<EngineLogic> self(this);
    try {
        if (const Site *s = m_rows.at(row)) {
            // The id is kept, so an edited default engine stays the default.
            Site copy = *s;
            copy.name = name;
            copy.url = persistUrl(url);
            co_await Dbm::engine()->update(copy);
        } else {
            co_await Dbm::engine()->add(Site::unique(name, persistUrl(url)));
        }
    } catch (const std::exception &e) {
        if (self)
            setError(AppTranslation::text(QStringLiteral("mine_engine_exists")));
        qWarning().noquote() << "--> engine save:" << e.what();
        co_return false;
    }
    if (!self)
        co_return false;
    setError({});
    co_await reload();
    co_return true;
}

QCoro::Task<void> EngineLogic::reset()
{
    co_await Dbm::engine()->reset();
    // Besides the rows, the reload settles the default again, since the stored id may not be among
    // the restored engines.
    co_await reload();
}

void EngineLogic::setDefault(int row)
{
    if (const Site *s = m_rows.at(row)) {
        // Preference and mark change together; the rows are the same, so no reload is needed.
        PrefsOther::defaultEngine(s->id);
        m_rows.setMarked(s->id);
    }
}

void EngineLogic::removeRow(int row)
{
    const Site *s = m_rows.at(row);
    if (!s)
        return;
    // The lambda takes its values as parameters because those are stored in the coroutine frame.
    // Captures would live in the temporary lambda object, which is gone after this statement while
    // the coroutine still waits.
    run([](EngineLogic *self, QString id) -> QCoro::Task<void> {
        QPointer<EngineLogic> guard(self);
        co_await Dbm::engine()->remove(id);
        if (!guard)
            co_return;
        for (int i = 0; i < self->m_rows.count(); ++i)
            if (self->m_rows.rows()[size_t(i)].id == id) {
                self->m_rows.removeAt(i);
                break;
            }
    }(this, s->id));
}

void EngineLogic::saveRow(int row, const QString &name, const QString &url)
{
    runSave(save(row, name, url));
}

void EngineLogic::resetAll()
{
    run(reset());
}

// ---- interceptors ----

int InterceptorRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant InterceptorRowsModel::data(const QModelIndex &index, int role) const
{
    const Interceptor *r = at(index.row());
    if (!index.isValid() || !r)
        return {};
    if (role == RegexRole)
        return r->regex;
    // The record stores a number; anything above 0 counts as enabled, and toggle uses the same
    // test.
    if (role == EnabledRole)
        return r->enabled > 0;
    return {};
}

QHash<int, QByteArray> InterceptorRowsModel::roleNames() const
{
    return { { RegexRole, "regex" }, { EnabledRole, "ruleEnabled" } };
}

void InterceptorRowsModel::reset(std::vector<Interceptor> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    Q_EMIT countChanged();
}

void InterceptorRowsModel::setAt(int row, Interceptor record)
{
    if (!at(row))
        return;
    m_rows[size_t(row)] = std::move(record);
    // No roles are given, which tells views that every value of the row may have changed.
    Q_EMIT dataChanged(index(row), index(row));
}

void InterceptorRowsModel::removeAt(int row)
{
    if (!at(row))
        return;
    beginRemoveRows({}, row, row);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
    Q_EMIT countChanged();
}

// Returns the translation key of the problem, or an empty text when the pattern is acceptable.
// "ads.js" passes for its dot; "ads" is refused, having neither a dot nor a scheme; "my ads.js" is
// refused for the blank.
QString InterceptorLogic::checkPattern(const QString &pattern)
{
    // Blanks around the pattern are ignored here, and save trims them before storing, so both work
    // on the same text.
    const QString p = pattern.trimmed();
    if (p.isEmpty())
        return QStringLiteral("form_urlIsRequired");
    // No blanks; a host with a dot or a scheme.
    static const QRegularExpression blank(QStringLiteral("\\s"));
    if (blank.match(p).hasMatch() || (!p.contains(QLatin1Char('.')) && !p.contains(QStringLiteral("://"))))
        return QStringLiteral("form_invalidUrl");
    return {};
}

QCoro::Task<void> InterceptorLogic::reload()
{
    QPointer<InterceptorLogic> self(this);
    std::vector<Interceptor> rows = co_await Dbm::interceptor()->gets();
    if (!self)
        co_return;
    m_rows.reset(std::move(rows));
}

QCoro::Task<void> InterceptorLogic::removeAt(int row)
{
    const Interceptor *r = m_rows.at(row);
    if (!r)
        co_return;
    // Rules have no separate id in use here: the pattern identifies the record in the database and
    // in the list. It is copied because the row may be gone after the wait.
    const QString regex = r->regex;
    QPointer<InterceptorLogic> self(this);
    co_await Dbm::interceptor()->remove(regex);
    if (!self)
        co_return;
    for (int i = 0; i < m_rows.count(); ++i)
        if (m_rows.rows()[size_t(i)].regex == regex) {
            m_rows.removeAt(i);
            break;
        }
}

QCoro::Task<void> InterceptorLogic::toggle(int row)
{
    const Interceptor *r = m_rows.at(row);
    if (!r)
        co_return;
    Interceptor copy = *r;
    // Any positive value turns to 0 and the rest to 1.
    copy.enabled = copy.enabled > 0 ? 0 : 1;
    QPointer<InterceptorLogic> self(this);
    co_await Dbm::interceptor()->update(copy);
    if (!self)
        co_return;
    // Toggling leaves the pattern unchanged, so it still finds the row if the list moved. Only
    // that row is replaced, which keeps the rest of the view untouched.
    for (int i = 0; i < m_rows.count(); ++i)
        if (m_rows.rows()[size_t(i)].regex == copy.regex) {
            m_rows.setAt(i, copy);
            break;
        }
}

QCoro::Task<bool> InterceptorLogic::save(int row, QString regex, bool enabled)
{
    QPointer<InterceptorLogic> self(this);
    // The check runs before any database access, and its message tells the user exactly what is
    // wrong with the pattern.
    const QString refusal = checkPattern(regex);
    if (!refusal.isEmpty()) {
        setError(AppTranslation::text(refusal));
        co_return false;
    }
    Interceptor record { regex.trimmed(), enabled ? 1 : 0 };
    try {
        // An existing row is replaced under its old pattern, since the edit may change the very
        // text that identifies it. A count of 0 means no record had that pattern any more;
        // throwing sends this case down the same path as a failed write.
        if (const Interceptor *opened = m_rows.at(row)) {
            // The row it opened, by the pattern it had then.
            if (co_await Dbm::interceptor()->replace(opened->regex, record) == 0)
                throw std::runtime_error("the rule is gone");
        } else {
            co_await Dbm::interceptor()->add(record);
        }
    } catch (const std::exception &e) {
        if (self)
            setError(AppTranslation::text(QStringLiteral("mine_interceptor_exists")));
        qWarning().noquote() << "--> interceptor save:" << e.what();
        co_return false;
    }
    if (!self)
        co_return false;
    setError({});
    co_await reload();
    co_return true;
}

void InterceptorLogic::removeRow(int row)
{
    run(removeAt(row));
}

void InterceptorLogic::toggleRow(int row)
{
    run(toggle(row));
}

void InterceptorLogic::saveRow(int row, const QString &regex, bool enabled)
{
    runSave(save(row, regex, enabled));
}

void InterceptorLogic::loadDefaults()
{
    Toast::instance()->progress(AppTranslation::text(QStringLiteral("common_loading")));
    Toast::instance()->dismissProgress();
    run(reload());
}
