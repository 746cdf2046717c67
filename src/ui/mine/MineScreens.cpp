/*
 * Ties the routes under "/mine" to their screens, one bind call per route. Each call joins a route
 * name, the controller type as the template argument and the name of a page in the shared QML
 * module. Nothing is kept here: the effect of install lies wholly in ScreenBindings.
 */
#include "ui/mine/MineScreens.h"

#include "router/RouteTable.h"
#include "router/ScreenBindings.h"
#include "ui/mine/FeedLogics.h"
#include "ui/mine/MineLogic.h"
#include "ui/mine/ServiceScreens.h"
#include "ui/mine/SettingsLogics.h"
#include "ui/mine/SiteLogics.h"

namespace {

// The QML module passed with every page name below, so the pages have to be found under it.
constexpr char kModule[] = "Reader/Mine";

} // namespace

namespace MineScreens {

void install()
{
    ScreenBindings::bind<MineLogic>("/mine", kModule, "MineRoutePage");
    ScreenBindings::bind<SystemSettingLogic>("/mine/system_setting", kModule, "SystemSettingPage");
    ScreenBindings::bind<NetworkSettingLogic>("/mine/search_setting", kModule, "NetworkSettingPage");
    ScreenBindings::bind<LanguageLogic>("/mine/language", kModule, "LanguagePage");
    ScreenBindings::bind<StorageLogic>("/mine/storage", kModule, "StoragePage");
    ScreenBindings::bind<AboutLogic>("/mine/about", kModule, "AboutPage");
    ScreenBindings::bind<HistoryLogic>("/mine/history", kModule, "HistoryPage");
    ScreenBindings::bind<FavoriteLogic>("/mine/favorite", kModule, "FavoritePage");
    ScreenBindings::bind<EngineLogic>("/mine/engine", kModule, "EnginePage");
    ScreenBindings::bind<InterceptorLogic>("/mine/interceptor", kModule, "InterceptorPage");
    ScreenBindings::bind<CachedBooksScreen>("/mine/cacheBook", kModule, "CacheBookPage");
    ScreenBindings::bind<DownloadsScreen>("/mine/download", kModule, "DownloadPage");
    // Three routes share one page, which works because their controllers all derive from
    // FeedLogic: the page gets its rows, title key and tips key from whichever it is given.
    ScreenBindings::bind<NoticeLogic>("/mine/notice", kModule, "FeedPage");
    ScreenBindings::bind<ChangeLogLogic>("/mine/changeLog", kModule, "FeedPage");
    ScreenBindings::bind<FeedbackLogic>("/mine/feedback", kModule, "FeedPage");
}

} // namespace MineScreens
