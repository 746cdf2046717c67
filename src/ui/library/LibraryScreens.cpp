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

#include <QQmlEngine>

namespace {

const QString kPages = QStringLiteral("qrc:/qt/qml/Reader/Library/");

// The registry owns the controller; QML only points at it.
QObject *shared(QObject *controller)
{
    if (controller)
        QQmlEngine::setObjectOwnership(controller, QQmlEngine::CppOwnership);
    return controller;
}

// Registers a page-made controller with its route, so it goes when the route goes.
template <typename T> QObject *owned(T *controller, int routeId, const QString &tag = {})
{
    auto &registry = ControllerRegistry::instance();
    const int owner = registry.currentOwner;
    registry.currentOwner = routeId;
    registry.put(controller, tag);
    registry.currentOwner = owner;
    return shared(controller);
}

} // namespace

void LibraryScreens::install()
{
    R::setPage<SearchLogic>(QStringLiteral("/search"), kPages + QStringLiteral("SearchPage.qml"),
        [] { ControllerRegistry::instance().lazyPut<SearchLogic>([] { return new SearchLogic; }); });
    R::setPage(QStringLiteral("/result"), kPages + QStringLiteral("ResultPage.qml"));
    R::setPage(QStringLiteral("/resultMore"), kPages + QStringLiteral("MoreResultPage.qml"));
    R::setPage(QStringLiteral("/book"), kPages + QStringLiteral("BookInfoPage.qml"));
    // The change of source shows its results on the results page.
    R::setPage<ChangeSourceLogic>(QStringLiteral("/change"), kPages + QStringLiteral("ResultPage.qml"),
        [] { ControllerRegistry::instance().lazyPut<ChangeSourceLogic>([] { return new ChangeSourceLogic; }); });
    R::setPage(QStringLiteral("/changeMore"), kPages + QStringLiteral("MoreBookPage.qml"));
    R::setPage<ChangeCoverLogic>(QStringLiteral("/changeCover"), kPages + QStringLiteral("ChangeCoverPage.qml"),
        [] { ControllerRegistry::instance().lazyPut<ChangeCoverLogic>([] { return new ChangeCoverLogic; }); });
}

QObject *LibraryScreens::search(int routeId)
{
    Q_UNUSED(routeId);
    return shared(ControllerRegistry::instance().find<SearchLogic>());
}

QObject *LibraryScreens::result(int routeId)
{
    ResultLogic *logic = ResultLogic::fromRoute(routeId);
    return owned(logic, routeId, logic->tag());
}

QObject *LibraryScreens::moreResult(int routeId)
{
    return owned(MoreResultLogic::fromRoute(routeId), routeId);
}

QObject *LibraryScreens::moreBook(int routeId)
{
    return owned(MoreBookLogic::fromRoute(routeId), routeId);
}

QObject *LibraryScreens::bookInfo(int routeId)
{
    BookInfoLogic *logic = BookInfoLogic::fromRoute(routeId);
    return owned(logic, routeId, logic->tag());
}
