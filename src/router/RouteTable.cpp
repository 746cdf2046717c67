/*
 * Builds the table that ties route names to pages and answers lookups on it. Rows start on a
 * placeholder or error page without any functions, and setPage fills in a screen's page, binding
 * and controller lookup. After building, rows are changed but neither added nor removed. Lookups
 * through find and controllerOf cut the query off the name first, while setPage compares the name
 * as given.
 */
#include "router/RouteTable.h"

#include "context/AppContext.h"

namespace {

// The routes of one application context: tests that bind a route change only their own.
struct RouteList {
    QList<RoutePage> pages = build();
    static QList<RoutePage> build()
    {
        // The controller each route's binding registers is named for reference.
        struct Row {
            const char *name;
            // Not copied into the table: build() reads only name and found.
            const char *controller;
            // When false, the router still runs a binding but doesn't ask for the controller, so
            // the page gets none as a property.
            bool found;
        };
        static const Row rows[] = {
            { "/", "HomeLogic", true },
            { "/shelf", "", false },
            { "/mine", "MineLogic", true },
            { "/source", "SourceLogic", true },
            { "/source/debug", "SourceDebugLogic", true },
            { "/source/choose", "ChooseSourceLogic", true },
            { "/source/merge", "MergeSourceLogic", true },
            { "/source/edit", "SourceEditLogic", true },
            { "/discovery", "DiscoveryLogic", true },
            { "/result", "ResultLogic", true },
            { "/resultMore", "MoreResultLogic", true },
            { "/search", "SearchLogic", true },
            { "/web", "WebviewLogic", true },
            { "/markdown", "MarkdownLogic", true },
            { "/qr", "QrLogic", true },
            { "/selectImage", "SelectImageLogic", true },
            { "/wlan", "WlanLogic", true },
            { "/mine/read_setting", "ReadSettingLogic", true },
            { "/mine/read_setting/font", "ReaderFontLogic", true },
            { "/mine/image", "ReaderImageLogic", true },
            { "/defaultCover", "CoverLogic", true },
            { "/mine/app_icon", "AppIconLogic", true },
            { "/mine/read_setting/tap_area", "", false },
            { "/mine/search_setting", "NetworkSettingLogic", true },
            { "/mine/system_setting", "SystemSettingLogic", true },
            { "/mine/language", "LanguageLogic", true },
            { "/mine/engine", "EngineLogic", true },
            { "/mine/interceptor", "InterceptorLogic", true },
            { "/mine/replaceRule", "ReplaceRuleLogic", true },
            { "/mine/txtTocRule", "TocRuleLogic", true },
            { "/mine/rssSource", "RssSourceLogic", true },
            { "/mine/favorite", "FavoriteLogic", true },
            { "/mine/history", "HistoryLogic", true },
            { "/mine/download", "DownloadsScreen", true },
            { "/mine/cacheBook", "CachedBooksScreen", true },
            { "/mine/ruleEdit", "RuleEditLogic", true },
            { "/mine/txtTocRuleEdit", "TocRuleEditLogic", true },
            { "/mine/backup", "BackupLogic", true },
            { "/mine/notice", "NoticeLogic", true },
            { "/mine/about", "AboutLogic", true },
            { "/mine/changeLog", "ChangeLogLogic", true },
            { "/mine/feedback", "FeedbackLogic", true },
            { "/mine/storage", "StorageLogic", true },
            { "/read3rd", "Reader3rdLogic", true },
            { "/change", "ChangeSourceLogic", true },
            { "/changeMore", "MoreBookLogic", true },
            { "/changeCover", "ChangeCoverLogic", true },
            { "/book", "BookInfoLogic", true },
            { "/speech", "TtsLogic", true },
            { "/speech/role", "RoleEditLogic", true },
            { "/speech/voice", "VoicesLogic", true },
            { "/not_found", "", false },
        };
        // The static rows are shared by all contexts; this list is what each context gets for
        // itself.
        QList<RoutePage> list;
        for (const Row &r : rows) {
            const QString name = QString::fromLatin1(r.name);
            // Only "/not_found" starts on the error page. "/shelf", for example, gets the
            // placeholder, found = false and two empty functions.
            list.append(RoutePage { name, name == R::kNotFound ? R::kErrorUrl : R::kPlaceholderUrl, r.found, {}, {} });
        }
        return list;
    }
};

} // namespace

QList<RoutePage> &R::table()
{
    return AppContext::current().get<RouteList>().pages;
}

const QList<RoutePage> &R::pages()
{
    return table();
}

// In "/read3rd?index=2" the "?" is at position 8, so left(8) gives "/read3rd". A name without "?"
// comes back unchanged.
QString R::baseName(const QString &name)
{
    const int q = name.indexOf(QLatin1Char('?'));
    return q < 0 ? name : name.left(q);
}

// Keys stay readable and an item without "=" or with nothing after it is kept whole:
// "/web?url=x&tab&q=" becomes "/web?url=***&tab&q=". Only the first "=" of an item counts, so
// "a=b=c" becomes "a=***".
QString R::maskedName(const QString &name)
{
    const int q = name.indexOf(QLatin1Char('?'));
    if (q < 0)
        return name;
    QStringList items;
    for (const QString &item : name.mid(q + 1).split(QLatin1Char('&'))) {
        const int eq = item.indexOf(QLatin1Char('='));
        items << (eq < 0 || eq == item.size() - 1 ? item : item.left(eq + 1) + QStringLiteral("***"));
    }
    return name.left(q + 1) + items.join(QLatin1Char('&'));
}

// The pointer aims into the current context's table, so it must not be kept beyond that context.
const RoutePage *R::find(const QString &name)
{
    const QString base = baseName(name);
    for (const RoutePage &p : table())
        if (p.name == base)
            return &p;
    return nullptr;
}

// The binding runs on each call, which suits bindings that use lazyPut, as that ignores a key
// already registered. currentOwner isn't set here, so what the binding registers belongs to the
// route being built at the time, or to none.
QObject *R::controllerOf(const QString &name)
{
    const RoutePage *page = find(name);
    if (!page || !page->controller)
        return nullptr;
    if (page->binding)
        page->binding();
    return page->controller();
}

// Overwrites the row's page and both functions, also with empty ones, and leaves found as built. A
// name without a row is ignored, and a name with a query matches none of the built rows.
void R::setPage(
    const QString &name, const QString &pageUrl, std::function<void()> binding, std::function<QObject *()> controller)
{
    for (RoutePage &p : table()) {
        if (p.name == name) {
            p.pageUrl = pageUrl;
            p.binding = std::move(binding);
            p.controller = std::move(controller);
            return;
        }
    }
}
