/*
 * Connects the route paths of the personalisation screens to their QML pages and controllers.
 */
#include "ui/personalise/PersonaliseScreens.h"

#include "router/RouteTable.h"
#include "router/ScreenBindings.h"
#include "ui/personalise/AppIconLogic.h"
#include "ui/personalise/ImageSlotsLogic.h"
#include "ui/personalise/MarkdownLogic.h"
#include "ui/personalise/ReadSettingLogic.h"
#include "ui/personalise/ReaderFontLogic.h"

namespace {

constexpr char kModule[] = "Reader/Personalise";

} // namespace

namespace PersonaliseScreens {

void install()
{
    // Controllers whose constructor takes a route id are bound with bindWithRoute, since they read
    // arguments or parameters from the router in onReady. The others use plain bind. A path here
    // must match the one used when pushing, such as "/mine/read_setting/font" in ReadSettingLogic.
    ScreenBindings::bind<ReadSettingLogic>("/mine/read_setting", kModule, "ReadSettingPage");
    ScreenBindings::bindWithRoute<ReaderFontLogic>("/mine/read_setting/font", kModule, "ReaderFontPage");
    ScreenBindings::bindWithRoute<ReaderImageLogic>("/mine/image", kModule, "ReaderImagePage");
    ScreenBindings::bind<CoverLogic>("/defaultCover", kModule, "CoverPage");
    ScreenBindings::bindWithRoute<SelectImageLogic>("/selectImage", kModule, "SelectImagePage");
    ScreenBindings::bind<AppIconLogic>("/mine/app_icon", kModule, "AppIconPage");
    // This page is registered without a controller, so only the page itself is set for the route.
    R::setPage(QStringLiteral("/mine/read_setting/tap_area"), ScreenBindings::page(kModule, "TapAreaPage"));
    ScreenBindings::bindWithRoute<MarkdownLogic>("/markdown", kModule, "MarkdownPage");
}

} // namespace PersonaliseScreens
