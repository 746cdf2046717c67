#include "ui/home/TtsFloatLogic.h"

#include "business/tts/TtsService.h"
#include "common/Async.h"
#include "router/BookExtra.h"
#include "router/NavigationExt.h"
#include "router/RouteTable.h"
#include "router/Router.h"

#include <QTimer>

TtsFloatLogic::TtsFloatLogic(QObject *parent)
    : QObject(parent)
{
    connect(&TtsService::current(), &TtsService::changed, this, &TtsFloatLogic::changed);
}

void TtsFloatLogic::installSpeechRoute()
{
    R::setPage(QStringLiteral("/speech"), R::kPlaceholderUrl, [] {
        // The route's entry exists once this event is done.
        const int route = ControllerRegistry::instance().currentOwner;
        QTimer::singleShot(0, &TtsService::current(), [route] {
            const Router &router = Router::instance();
            Async::detach(TtsService::current().getArguments(router.arguments(route), router.parameters(route)));
        });
    });
}

bool TtsFloatLogic::shown() const
{
    const TtsService &s = TtsService::current();
    return s.floatShown() && !s.book().bookUrl.isEmpty();
}

bool TtsFloatLogic::playing() const
{
    return TtsService::current().isPlaying();
}

double TtsFloatLogic::progress() const
{
    return TtsService::current().progress();
}

QString TtsFloatLogic::bookName() const
{
    return TtsService::current().book().name;
}

QString TtsFloatLogic::chapterTitle() const
{
    const TtsHandler *h = TtsService::current().handler();
    const auto item = h ? h->mediaItem() : std::nullopt;
    return item ? item->title : QString();
}

QString TtsFloatLogic::coverUrl() const
{
    const Book &b = TtsService::current().book();
    return !b.customCoverUrl.isEmpty() ? b.customCoverUrl : b.coverUrl;
}

void TtsFloatLogic::toggle()
{
    Async::detach(TtsService::current().toggle());
}

void TtsFloatLogic::close()
{
    TtsService &s = TtsService::current();
    s.hideFloat();
    Async::detach(s.closeFloat());
}

void TtsFloatLogic::openBook()
{
    const TtsService &s = TtsService::current();
    if (s.book().bookUrl.isEmpty())
        return;
    const std::optional<int> index = s.currentIdx();
    const double progress = s.progress();
    Async::detach([](QVariant book, std::optional<int> index, double progress) -> QCoro::Task<void> {
        co_await NavigationExt::gotoRead(std::move(book), index, progress);
    }(BookExtra::routeArgument(s.book()), index, progress));
}
