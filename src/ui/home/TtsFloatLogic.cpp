/*
 * Shows the state of the read-aloud service and passes button presses on to it. The object keeps
 * no copy of that state: each getter asks the service anew, and the service's changed signal,
 * forwarded in the constructor, makes QML read the properties again. The service's coroutines are
 * started detached, so a button returns without waiting for them.
 */
#include "ui/home/TtsFloatLogic.h"

#include "business/prefs/PrefsRead.h"
#include "business/tts/TtsService.h"
#include "common/Async.h"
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
    // A float without a book would have nothing to show, so an empty url hides it.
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
    // No handler, or a handler without a media item, gives an empty title.
    const auto item = h ? h->mediaItem() : std::nullopt;
    return item ? item->title : QString();
}

QString TtsFloatLogic::coverUrl() const
{
    const Book &b = TtsService::current().book();
    return !b.customCoverUrl.isEmpty() ? b.customCoverUrl : b.coverUrl;
}

bool TtsFloatLogic::bar() const
{
    return PrefsReadControl::speechFloat() == SpeechFloat::bar;
}

void TtsFloatLogic::fastForward()
{
    Async::detach(TtsService::current().fastForward());
}

void TtsFloatLogic::toggle()
{
    Async::detach(TtsService::current().toggle());
}

void TtsFloatLogic::close()
{
    TtsService &s = TtsService::current();
    // Hidden first, so the control need not wait for the detached closeFloat to finish.
    s.hideFloat();
    Async::detach(s.closeFloat());
}

void TtsFloatLogic::openSpeech()
{
    Router &router = Router::instance();
    if (!router.currentRoute().startsWith(QLatin1String("/speech")))
        router.pushNamed(QStringLiteral("/speech"));
}
