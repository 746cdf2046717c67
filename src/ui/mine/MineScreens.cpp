#include "ui/mine/MineScreens.h"

#include "router/ControllerRegistry.h"
#include "router/RouteTable.h"
#include "ui/mine/FeedLogics.h"
#include "ui/mine/MineLogic.h"
#include "ui/mine/ServiceScreens.h"
#include "ui/mine/SettingsLogics.h"
#include "ui/mine/SiteLogics.h"

namespace {

QString page(const char *name)
{
    return QStringLiteral("qrc:/qt/qml/Reader/Mine/") + QString::fromLatin1(name) + QStringLiteral(".qml");
}

template <typename C> void bind(const char *route, const char *pageName)
{
    R::setPage<C>(QString::fromLatin1(route), page(pageName),
        [] { ControllerRegistry::instance().lazyPut<C>([] { return new C(); }); });
}

} // namespace

namespace MineScreens {

void install()
{
    bind<MineLogic>("/mine", "MineRoutePage");
    bind<SystemSettingLogic>("/mine/system_setting", "SystemSettingPage");
    bind<NetworkSettingLogic>("/mine/search_setting", "NetworkSettingPage");
    bind<LanguageLogic>("/mine/language", "LanguagePage");
    bind<StorageLogic>("/mine/storage", "StoragePage");
    bind<AboutLogic>("/mine/about", "AboutPage");
    bind<HistoryLogic>("/mine/history", "HistoryPage");
    bind<FavoriteLogic>("/mine/favorite", "FavoritePage");
    bind<EngineLogic>("/mine/engine", "EnginePage");
    bind<InterceptorLogic>("/mine/interceptor", "InterceptorPage");
    bind<CachedBooksScreen>("/mine/cacheBook", "CacheBookPage");
    bind<DownloadsScreen>("/mine/download", "DownloadPage");
    bind<NoticeLogic>("/mine/notice", "FeedPage");
    bind<ChangeLogLogic>("/mine/changeLog", "FeedPage");
    bind<FeedbackLogic>("/mine/feedback", "FeedPage");
}

} // namespace MineScreens
