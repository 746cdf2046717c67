#include "ui/library/LibraryScreens.h"

#include "router/ControllerRegistry.h"
#include "router/RouteTable.h"
#include "ui/library/BookInfoLogic.h"
#include "ui/library/ChangeCoverLogic.h"
#include "ui/library/ChangeSourceLogic.h"
#include "ui/library/MoreBookLogic.h"
#include "ui/library/MoreResultLogic.h"
#include "ui/library/ResultLogic.h"
#include "ui/library/SearchLogic.h"

namespace {

const QString kPages = QStringLiteral("qrc:/qt/qml/Reader/Library/");

// A controller made from its route's argument and parameters (`C::fromRoute`), registered with
// the route under its tag (a search's keyword, a book's URL) for the screens that look it up.
template <typename C> void bindFromRoute(const QString &route, const QString &page)
{
    R::setPage(
        route, kPages + page,
        [] {
            auto &registry = ControllerRegistry::instance();
            C *controller = C::fromRoute(registry.currentOwner);
            if constexpr (requires { controller->tag(); })
                registry.put(controller, controller->tag());
            else
                registry.put(controller);
        },
        [] {
            auto &registry = ControllerRegistry::instance();
            return registry.findObjectOwnedBy<C>(registry.currentOwner);
        });
}

template <typename C> void bind(const QString &route, const QString &page)
{
    R::setPage<C>(route, kPages + page, [] { ControllerRegistry::instance().lazyPut<C>([] { return new C; }); });
}

} // namespace

void LibraryScreens::install()
{
    bind<SearchLogic>(QStringLiteral("/search"), QStringLiteral("SearchPage.qml"));
    bindFromRoute<ResultLogic>(QStringLiteral("/result"), QStringLiteral("ResultPage.qml"));
    bindFromRoute<MoreResultLogic>(QStringLiteral("/resultMore"), QStringLiteral("MoreResultPage.qml"));
    bindFromRoute<BookInfoLogic>(QStringLiteral("/book"), QStringLiteral("BookInfoPage.qml"));
    // The change of source shows its results on the results page.
    bind<ChangeSourceLogic>(QStringLiteral("/change"), QStringLiteral("ResultPage.qml"));
    bindFromRoute<MoreBookLogic>(QStringLiteral("/changeMore"), QStringLiteral("MoreBookPage.qml"));
    bind<ChangeCoverLogic>(QStringLiteral("/changeCover"), QStringLiteral("ChangeCoverPage.qml"));
}
