/*
 * Downloads JSON lists, turns their elements into rows and reacts to taps on those rows. A refresh
 * runs refreshTask, which awaits the subclass's load; load calls loadData, which gets the list
 * from fetchList and reads it element by element, and the resulting rows replace those in m_rows.
 * The base class keeps the refreshing and failed flags, while the subclasses decide what counts as
 * a failure and what a tap does. Loads suspend at each co_await, so the object is held by a
 * QPointer and tested before its members are touched again.
 */
#include "ui/mine/FeedLogics.h"

#include "business/network/NM.h"
#include "router/Router.h"
#include "ui/components-shared/AppDialogLogic.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/components-shared/Toast.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <chrono>

int FeedRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant FeedRowsModel::data(const QModelIndex &index, int role) const
{
    // An invalid index has row -1, for which at() gives null, so looking the row up before the
    // validity test does no harm.
    const FeedRow *r = at(index.row());
    if (!index.isValid() || !r)
        return {};
    switch (role) {
    case SectionRole:
        return r->section;
    case TitleRole:
        return r->title;
    case SubtitleRole:
        return r->subtitle;
    case UrlRole:
        return r->url;
    case IconRole:
        return r->icon;
    case ImageRole:
        return r->image;
    case ClickRole:
        return r->click;
    default:
        return {};
    }
}

QHash<int, QByteArray> FeedRowsModel::roleNames() const
{
    // QML sees the title as "heading" and the subtitle as "line". Delegates bind to these strings,
    // so a name changed here must change there too.
    return { { SectionRole, "section" }, { TitleRole, "heading" }, { SubtitleRole, "line" }, { UrlRole, "url" },
        { IconRole, "iconUrl" }, { ImageRole, "image" }, { ClickRole, "click" } };
}

void FeedRowsModel::reset(std::vector<FeedRow> rows)
{
    // The rows must be swapped between the begin and end calls, since views drop what they know of
    // the old rows there. countChanged comes last so that a binding on count reads the new size;
    // it is sent even when the size stays the same.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    Q_EMIT countChanged();
}

FeedLogic::FeedLogic(QObject *parent)
    : ScreenController(parent)
{
}

QString FeedLogic::urlOf(const NetLink &link)
{
    const QString site = feedSite.get();
    if (site.isEmpty())
        return link.url;
    // Takes just the path from the link: one ending in /a/b.json?x=1 becomes the site followed by
    // /a/b.json, without the query. The path brings its own leading slash, so a site set with a
    // trailing slash would give two.
    const QUrl url(link.url);
    return site + url.path();
}

void FeedLogic::onReady()
{
    QPointer<FeedLogic> self(this);
    // With this as the context object, the timer's call is dropped once the object is destroyed.
    // The isClosed test covers a screen that closes within the 300 ms but still exists.
    QTimer::singleShot(std::chrono::milliseconds(300), this, [self] {
        if (self && !self->isClosed())
            self->refresh();
    });
}

QCoro::Task<std::optional<ojson>> FeedLogic::fetchList(QString url)
{
    NMOptions options;
    options.responseType = NMResponseType::bytes;
    // 4 << 20 is 4,194,304 bytes, so the limit handed to the request is 4 MiB.
    options.maxBytes = qint64(4) << 20;
    QByteArray body;
    try {
        NM nm;
        const NMResponse response = co_await nm.fetch(QStringLiteral("GET"), QUrl(url), {}, options);
        // Just 200 to 299 count as success. A bad status, an exception and an unusable body all
        // come back as the same empty result, so callers can't tell them apart.
        if (response.statusCode < 200 || response.statusCode >= 300)
            co_return std::nullopt;
        body = response.raw;
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
    std::optional<ojson> list = BoundedJson::parse(body);
    // loadData walks the elements of an array, so a well-formed JSON object at the top level is
    // refused just like text that does not parse.
    if (!list || !list->is_array())
        co_return std::nullopt;
    co_return list;
}

// All or nothing: if the tenth of ten elements makes read throw, the nine already read are dropped
// too. An empty JSON list is a success and gives an empty vector, which differs from no result.
// The url and the reader are taken by value because the coroutine still needs them after it has
// been suspended.
template <typename T>
QCoro::Task<std::optional<std::vector<T>>> FeedLogic::loadData(QString url, std::function<T(const ojson &)> read)
{
    const std::optional<ojson> list = co_await fetchList(url);
    if (!list)
        co_return std::nullopt;
    std::vector<T> out;
    try {
        for (const ojson &item : *list)
            out.push_back(read(item));
    } catch (const std::exception &e) {
        qInfo().noquote() << QStringLiteral("loadData error: ") + url + QLatin1Char(' ') + QString::fromUtf8(e.what());
        co_return std::nullopt;
    }
    co_return out;
}

QCoro::Task<void> FeedLogic::refreshTask()
{
    QPointer<FeedLogic> self(this);
    m_refreshing = true;
    Q_EMIT refreshingChanged();
    const bool ok = co_await load();
    // The page may have been destroyed while load was waiting; the flags below would then belong
    // to a dead object.
    if (!self)
        co_return;
    m_refreshing = false;
    Q_EMIT refreshingChanged();
    // Signals just a change of state: a second failure in a row finds m_failed already true and
    // sends nothing, while a success after it clears the flag and signals.
    if (m_failed != !ok) {
        m_failed = !ok;
        Q_EMIT failedChanged();
    }
}

ScreenTask FeedLogic::runRefresh()
{
    co_await refreshTask();
}

void FeedLogic::refresh()
{
    // A request made while a load is running is dropped, not queued.
    if (!m_refreshing)
        runRefresh();
}

void FeedLogic::tap(int row)
{
    const FeedRow *r = m_rows.at(row);
    if (!r || r->url.isEmpty())
        return;
    const QString scheme = QUrl(r->url).scheme().toLower();
    // Web links open inside the app on the "/web" route. Other schemes go to openUrl, which
    // launches mailto and answers the rest with an error toast.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        openUrl(r->url);
        return;
    }
    Router::instance().pushNamed(
        QStringLiteral("/web"), { { QStringLiteral("url"), r->url }, { QStringLiteral("title"), r->title } });
}

bool FeedLogic::openUrl(const QString &url)
{
    const QUrl u(url);
    const QString scheme = u.scheme().toLower();
    const bool allowed = u.isValid()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"));
    // The scheme is tested first, so a link such as a file: address from a feed does not reach the
    // desktop. A refused link and a failed launch end in the same toast.
    if (!allowed || !QDesktopServices::openUrl(u)) {
        Toast::instance()->error(
            AppTranslation::text(QStringLiteral("common_couldNotLaunch")) + QStringLiteral(": ") + url);
        return false;
    }
    return true;
}

// ---- notices ----

QCoro::Task<bool> NoticeLogic::load()
{
    QPointer<NoticeLogic> self(this);
    auto read = [](const ojson &v) { return DialogOptions::fromJson(v); };
    const auto notices = co_await loadData<DialogOptions>(urlOf(NetLink::notices()), read);
    const auto announcements = co_await loadData<DialogOptions>(urlOf(NetLink::dialogs()), read);
    // One test after both waits is enough, because loadData is static and no member is used
    // between them.
    if (!self)
        co_return false;
    std::vector<FeedRow> rows;
    // A feed that failed counts as empty, so the other one still shows: no notices and three
    // announcements give three rows and success. If both are empty the load reports failure, even
    // when both requests succeeded, and the old rows are gone by then.
    for (const DialogOptions &o : notices.value_or(std::vector<DialogOptions> {}))
        rows.push_back(
            FeedRow { QStringLiteral("mine_service_notice"), o.title, o.message, o.messageUrl, {}, {}, 0, {} });
    // Only announcements carry their options in the last field; tap tells the two kinds of row
    // apart by it.
    for (const DialogOptions &o : announcements.value_or(std::vector<DialogOptions> {}))
        rows.push_back(FeedRow { QStringLiteral("mine_service_announcement"), o.title, o.message, {}, {}, {}, 0, o });
    m_rows.reset(std::move(rows));
    co_return m_rows.count() > 0;
}

// Takes its own copy of the options, because the row they come from can be replaced by a refresh
// while the dialog is awaited.
ScreenTask NoticeLogic::runShow(DialogOptions options)
{
    co_await AppDialogs::instance()->show(std::move(options));
}

void NoticeLogic::tap(int row)
{
    const FeedRow *r = m_rows.at(row);
    if (!r)
        return;
    if (r->dialog) {
        // One dialog per id: a second tap while it shows does nothing.
        if (!AppDialogs::instance()->isShowing(r->dialog->id))
            runShow(*r->dialog);
        return;
    }
    FeedLogic::tap(row);
}

// ---- version log ----

QString ChangeLogLogic::lineOf(const VersionLog &log)
{
    if (!log.intro.isEmpty())
        return log.intro;
    return log.date.isEmpty() ? log.version : log.date;
}

QCoro::Task<bool> ChangeLogLogic::load()
{
    QPointer<ChangeLogLogic> self(this);
    const auto logs = co_await loadData<VersionLog>(
        urlOf(NetLink::versionLogs()), [](const ojson &v) { return VersionLog::fromJson(v); });
    if (!self)
        co_return false;
    std::vector<FeedRow> rows;
    // As with the notices, a failed request and an empty log both leave zero rows and report
    // failure.
    for (const VersionLog &l : logs.value_or(std::vector<VersionLog> {}))
        rows.push_back(FeedRow { QStringLiteral("mine_about_changelog"), l.version, lineOf(l), l.url, {}, {}, 0, {} });
    m_rows.reset(std::move(rows));
    co_return m_rows.count() > 0;
}

// ---- feedback ----

QString FeedbackLogic::subtitleOf(const FeedbackChannel &channel)
{
    if (channel.link.isEmpty())
        return channel.desc;
    // The prefix tells what a tap will do: 1 copies and 0 joins. Other values, such as 2 for an
    // image, show the bare link.
    if (channel.click == 1)
        return AppTranslation::text(QStringLiteral("common_clickToCopy")) + QStringLiteral(": ") + channel.link;
    if (channel.click == 0)
        return AppTranslation::text(QStringLiteral("mine_clickToJoin")) + QStringLiteral(": ") + channel.link;
    return channel.link;
}

QCoro::Task<bool> FeedbackLogic::load()
{
    QPointer<FeedbackLogic> self(this);
    const auto channels = co_await loadData<FeedbackChannel>(
        urlOf(NetLink::feedback()), [](const ojson &v) { return FeedbackChannel::fromJson(v); });
    // Returns before the reset, which is what keeps the old channels on a failure. An empty list
    // that did load goes on, clears the rows and counts as success, unlike in the other two feeds.
    if (!self || !channels)
        co_return false;
    std::vector<FeedRow> rows;
    for (const FeedbackChannel &c : *channels)
        rows.push_back(FeedRow { QString(), c.name, subtitleOf(c), c.link, c.icon, c.image, int(c.click), {} });
    m_rows.reset(std::move(rows));
    co_return true;
}

void FeedbackLogic::tap(int row)
{
    const FeedRow *r = m_rows.at(row);
    if (!r)
        return;
    if (r->click == 1) {
        QGuiApplication::clipboard()->setText(r->url);
        Toast::instance()->success(AppTranslation::text(QStringLiteral("common_copyLinkSuccess")));
    } else if (r->click == 2) {
        Q_EMIT showImage(r->image);
    } else {
        // Values other than 1 and 2 land here. Web links leave the app too, since this does not go
        // through FeedLogic::tap and its "/web" page.
        openUrl(r->url);
    }
}
