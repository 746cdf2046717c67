/*
 * Mirrors the read-aloud service for a small control. A change signal of the service runs
 * refresh(), which copies the state into cached fields and signals those that differ. The buttons
 * call the service and leave its tasks detached, so the fields follow with a later refresh.
 */
#include "ui/speech/TtsFloatLogic.h"

#include "business/prefs/PrefsRead.h"
#include "business/tts/TtsService.h"
#include "common/Async.h"
#include "router/Router.h"

namespace {

// T is deduced from both field and value, so the two must have the very same type.
template <typename T, typename Signal> void assign(TtsFloatLogic *self, T &field, T value, Signal signal)
{
    if (field == value)
        return;
    field = std::move(value);
    Q_EMIT(self->*signal)();
}

} // namespace

TtsFloatLogic::TtsFloatLogic(QObject *parent)
    : QObject(parent)
{
    connect(&TtsService::current(), &TtsService::changed, this, &TtsFloatLogic::refresh);
    // The service may already be active when the control is made, so its state is read once
    // without waiting for a signal.
    refresh();
}

void TtsFloatLogic::refresh()
{
    const TtsService &s = TtsService::current();
    const Book &b = s.book();
    // The style is read as the control shows, so a style chosen meanwhile applies then.
    if (!m_shown)
        assign(this, m_bar, PrefsReadControl::speechFloat() == SpeechFloat::bar, &TtsFloatLogic::barChanged);
    // Set after the style, so whoever hears shownChanged already finds the right one.
    assign(this, m_shown, s.floatShown() && !b.bookUrl.isEmpty(), &TtsFloatLogic::shownChanged);
    assign(this, m_playing, s.isPlaying(), &TtsFloatLogic::playingChanged);
    assign(this, m_progress, s.progress(), &TtsFloatLogic::progressChanged);
    const QString cover = !b.customCoverUrl.isEmpty() ? b.customCoverUrl : b.coverUrl;
    // Name and cover share one signal, so both are stored before it is sent.
    if (b.name != m_bookName || cover != m_coverUrl) {
        m_bookName = b.name;
        m_coverUrl = cover;
        Q_EMIT bookChanged();
    }
    const TtsHandler *h = s.handler();
    const auto item = h ? h->mediaItem() : std::nullopt;
    assign(this, m_chapterTitle, item ? item->title : QString(), &TtsFloatLogic::chapterTitleChanged);
}

void TtsFloatLogic::fastForward()
{
    if (TtsService::current().handler())
        Async::detach(TtsService::current().fastForward());
}

void TtsFloatLogic::toggle()
{
    if (TtsService::current().handler())
        Async::detach(TtsService::current().toggle());
}

void TtsFloatLogic::close()
{
    TtsService &s = TtsService::current();
    // Hidden first, as the detached closeFloat() may finish later.
    s.hideFloat();
    Async::detach(s.closeFloat());
}

void TtsFloatLogic::openSpeech()
{
    Router &router = Router::instance();
    if (!router.currentRoute().startsWith(QLatin1String("/speech")))
        router.pushNamed(QStringLiteral("/speech"));
}
