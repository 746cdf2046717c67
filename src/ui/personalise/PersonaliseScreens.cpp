#include "ui/personalise/PersonaliseScreens.h"

#include "router/ControllerRegistry.h"
#include "router/RouteTable.h"
#include "ui/personalise/AppIconLogic.h"
#include "ui/personalise/ImageSlotsLogic.h"
#include "ui/personalise/MarkdownLogic.h"
#include "ui/personalise/ReadSettingLogic.h"
#include "ui/personalise/ReaderFontLogic.h"

namespace {

QString page(const char *name)
{
    return QStringLiteral("qrc:/qt/qml/Reader/Personalise/") + QString::fromLatin1(name) + QStringLiteral(".qml");
}

// A binding that hands the controller its route (for the route's argument and result).
template <typename C> void bindWithRoute(const char *route, const char *pageName)
{
    R::setPage<C>(QString::fromLatin1(route), page(pageName), [] {
        ControllerRegistry &registry = ControllerRegistry::instance();
        const int id = registry.currentOwner;
        registry.lazyPut<C>([id] { return new C(id); });
    });
}

template <typename C> void bind(const char *route, const char *pageName)
{
    R::setPage<C>(QString::fromLatin1(route), page(pageName),
        [] { ControllerRegistry::instance().lazyPut<C>([] { return new C(); }); });
}

} // namespace

namespace PersonaliseScreens {

void install()
{
    bind<ReadSettingLogic>("/mine/read_setting", "ReadSettingPage");
    bindWithRoute<ReaderFontLogic>("/mine/read_setting/font", "ReaderFontPage");
    bindWithRoute<ReaderImageLogic>("/mine/image", "ReaderImagePage");
    bind<CoverLogic>("/defaultCover", "CoverPage");
    bindWithRoute<SelectImageLogic>("/selectImage", "SelectImagePage");
    bind<AppIconLogic>("/mine/app_icon", "AppIconPage");
    R::setPage(QStringLiteral("/mine/read_setting/tap_area"), page("TapAreaPage"));
    bindWithRoute<MarkdownLogic>("/markdown", "MarkdownPage");
}

} // namespace PersonaliseScreens
