/*
 * Drives the player screen from the shared read-aloud service. The constructor reads preferences
 * and a first state; onReady() subscribes to the service and hands it the route's arguments, and
 * onClose() ends the subscription. Between the two, a change of the service runs refresh(), which
 * derives titles, times, progress and button states and also feeds the chapter list and the roles
 * part. User actions go back to the service, its tasks detached. The service is held by a
 * QPointer, which turns null if the service is destroyed.
 */
#include "ui/speech/TtsLogic.h"

#include "business/prefs/PrefsRead.h"
#include "business/tts/TtsService.h"
#include "business/tts/TtsVoices.h"
#include "common/Async.h"
#include "common/Tr.h"
#include "router/NavigationExt.h"
#include "router/Router.h"
#include "ui/components-shared/Toast.h"
#include "ui/components-shared/TocLogic.h"

#include <QJsonDocument>

#include <cmath>

namespace {

// Sets a field and tells its signal when the value changed.
template <typename T, typename Signal> void assign(TtsLogic *self, T &field, T value, Signal signal)
{
    if (field == value)
        return;
    field = std::move(value);
    Q_EMIT(self->*signal)();
}

// Goes through the book's JSON text, so the reader's navigation receives plain variant data
// instead of a Book.
QVariantMap bookMap(const Book &book)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(book.toJson().dump())).toVariant().toMap();
}

} // namespace

TtsLogic::TtsLogic(int route, QObject *parent)
    : ScreenController(parent)
    , m_route(route)
    , m_toc(std::make_unique<TocLogic>())
    , m_roles(new TtsRoleLogic(this))
    , m_service(&TtsService::current())
{
    m_expanded = PrefsReadControl::speechExpansion();
    m_syncFlip = PrefsReadControl::speechSyncFlip();
    m_floatStyle = int(PrefsReadControl::speechFloat());
    m_speed = sliderValue(PrefsReadControl::speechSpeed());
    m_pitch = sliderValue(PrefsReadControl::speechPitch());
    // The timer is running state of the service, not a preference, so a screen opened again picks
    // up the minutes already set.
    m_timerMinutes = m_service->timerMinutes();
    // Choosing a chapter in the list moves the service there and returns to the player tab.
    m_toc->onChapter = [this](std::shared_ptr<Chapter> chapter) {
        if (!chapter || !m_service)
            return;
        m_service->toChapter(chapter->url);
        setTab(0);
    };
    refresh();
}

TtsLogic::~TtsLogic() = default;

double TtsLogic::sliderValue(double value)
{
    // NaN would pass through rounding and clamping unchanged, so input that is not finite becomes
    // 1.0. Otherwise 1.26 gives round(12.6) / 10 = 1.3, and 3.0 is cut to 2.0.
    if (!std::isfinite(value))
        return 1.0;
    return std::clamp(std::round(value * 10.0) / 10.0, 0.5, 2.0);
}

void TtsLogic::onReady()
{
    if (!m_service)
        return;
    // Connected before getArguments() starts, so changes it causes already reach refresh(). The
    // connection is kept for onClose() to drop.
    m_subscription = connect(m_service, &TtsService::changed, this, &TtsLogic::refresh);
    const Router &router = Router::instance();
    // Here -1 means no route, so 0 is looked up like other ids.
    const QVariant argument = m_route >= 0 ? router.arguments(m_route) : QVariant();
    const QVariantMap parameters = m_route >= 0 ? router.parameters(m_route) : QVariantMap();
    Async::detach(m_service->getArguments(argument, parameters));
    m_roles->ready();
    refresh();
}

void TtsLogic::onClose()
{
    // Dropped first, so changes made by the closing below no longer refresh this screen.
    disconnect(m_subscription);
    m_roles->close();
    // The book is forgotten unless it goes on playing (the floating control then shows it).
    if (m_service && !m_service->isPlaying() && !m_service->isStarting())
        Async::detach(m_service->closeFloat());
}

QString TtsLogic::bookName() const
{
    return m_service ? m_service->book().name : QString();
}

QString TtsLogic::coverUrl() const
{
    if (!m_service)
        return {};
    const Book &b = m_service->book();
    return !b.customCoverUrl.isEmpty() ? b.customCoverUrl : b.coverUrl;
}

void TtsLogic::refresh()
{
    if (!m_service)
        return;
    refreshBook();
    refreshVoice();
    const TtsHandler *h = m_service->handler();
    // Without a handler the defaults stand in: no title, not playing, zero times and neither
    // chapter button enabled.
    const PlaybackState state = h ? h->state() : PlaybackState();
    const auto item = h ? h->mediaItem() : std::nullopt;
    assign(this, m_mediaTitle, item ? item->title : QString(), &TtsLogic::mediaTitleChanged);
    assign(this, m_playing, state.playing, &TtsLogic::playingChanged);
    assign(this, m_busy, m_service->isStarting(), &TtsLogic::busyChanged);
    const qsizetype queued = h ? h->queue().size() : 0;
    // A missing index becomes -1, which disables both buttons. With 3 items queued, index 0 allows
    // only the next one (1 < 3) and index 2 only the previous one (3 < 3 fails).
    const int index = state.queueIndex.value_or(-1);
    assign(this, m_canPrev, index > 0, &TtsLogic::canPrevChanged);
    assign(this, m_canNext, index >= 0 && index + 1 < queued, &TtsLogic::canNextChanged);
    // An unknown duration counts as 0, and the test of total below avoids dividing by it. With
    // 30000 of 120000 ms buffered the fraction is 0.25.
    const double total = h ? double(h->durationMs().value_or(0)) : 0.0;
    // During a drag the service's progress is held back, or a refresh would pull the thumb away
    // from the pointer.
    if (!m_dragging)
        assign(this, m_progressValue, m_service->progress(), &TtsLogic::progressValueChanged);
    assign(this, m_bufferProgress, total > 0 ? std::clamp(double(state.bufferedMs) / total, 0.0, 1.0) : 0.0,
        &TtsLogic::bufferProgressChanged);
    assign(this, m_elapsedText, TtsService::secondsString(double(state.positionMs) / 1000.0),
        &TtsLogic::elapsedTextChanged);
    assign(this, m_totalText, TtsService::secondsString(total / 1000.0), &TtsLogic::totalTextChanged);
    assign(this, m_errorMessage, state.errorMessage.value_or(QString()), &TtsLogic::errorMessageChanged);
    assign(this, m_timerMinutes, m_service->timerMinutes(), &TtsLogic::timerMinutesChanged);
    // This is the copy made in refreshBook(), so the index is not written into the service's own
    // book.
    if (state.queueIndex && m_toc->book())
        m_toc->book()->durChapterIndex = *state.queueIndex;
    // The id of the media item is compared as a chapter url; an empty one leaves no chapter marked
    // by the item.
    m_toc->model()->setCurrentUrl(item ? item->id : QString());
}

void TtsLogic::refreshBook()
{
    const Book &book = m_service->book();
    const auto &chapters = m_service->chapters();
    const bool newBook = book.bookUrl != m_bookUrl;
    if (newBook) {
        m_bookUrl = book.bookUrl;
        Q_EMIT bookChanged();
        m_roles->updateBook(book.name);
    }
    // The chapters are compared by the address and length of their storage rather than one by one,
    // which keeps frequent refreshes cheap. The count starts at -1, so the first call passes as a
    // change even with an empty list.
    const void *shown = chapters.isEmpty() ? nullptr : chapters.constData();
    if (!newBook && shown == m_chaptersShown && chapters.size() == m_chapterCount)
        return;
    m_chaptersShown = shown;
    m_chapterCount = chapters.size();
    auto copy = std::make_shared<Book>(book);
    copy->chapters = QList<std::shared_ptr<Chapter>>(chapters.begin(), chapters.end());
    if (const auto i = m_service->currentIdx())
        copy->durChapterIndex = *i;
    m_toc->setBook(copy);
}

void TtsLogic::refreshVoice()
{
    const TtsHandler *h = m_service->handler();
    // The handler's voice wins when it has an id; otherwise the preferred voice is shown.
    const TtsVoice voice
        = h && !h->voice().id.isEmpty() ? h->voice() : TtsVoices::fromJsonText(PrefsReadControl::speechVoice());
    assign(this, m_voiceName, TtsVoices::showName(voice), &TtsLogic::voiceChanged);
    const QString tip = voice.api == TtsApi::azure ? QStringLiteral("tts_azureTips")
        : voice.api == TtsApi::onnx                ? QStringLiteral("tts_onnxWarning")
                                                   : QString();
    assign(this, m_voiceTipKey, tip, &TtsLogic::voiceChanged);
}

void TtsLogic::setTab(int tab)
{
    // Keeps the tab within 0 to 2, so 5 selects 2.
    assign(this, m_tab, std::clamp(tab, 0, 2), &TtsLogic::tabChanged);
}

void TtsLogic::onTapTab(int index)
{
    setTab(index);
    if (index != 2)
        return;
    // Rebuilt before scrolling, so the index is applied to the current list.
    m_toc->rebuild();
    if (const auto i = m_service ? m_service->currentIdx() : std::nullopt)
        m_toc->scrollToIndex(*i);
}

bool TtsLogic::back()
{
    if (m_tab == 0)
        return false;
    setTab(0);
    return true;
}

void TtsLogic::setExpanded(bool on)
{
    PrefsReadControl::speechExpansion(on);
    assign(this, m_expanded, on, &TtsLogic::expandedChanged);
}

void TtsLogic::setSyncFlip(bool on)
{
    PrefsReadControl::speechSyncFlip(on);
    Toast::instance()->toast(
        Tr::text(on ? QStringLiteral("tts_enableSyncFlip") : QStringLiteral("tts_disableSyncFlip")));
    assign(this, m_syncFlip, on, &TtsLogic::syncFlipChanged);
}

void TtsLogic::setFloatStyle(int style)
{
    // A number that is neither square nor bar counts as disabled, so only known styles reach the
    // preferences.
    const SpeechFloat chosen = style == int(SpeechFloat::square) ? SpeechFloat::square
        : style == int(SpeechFloat::bar)                         ? SpeechFloat::bar
                                                                 : SpeechFloat::disabled;
    PrefsReadControl::speechFloat(chosen);
    assign(this, m_floatStyle, int(chosen), &TtsLogic::floatStyleChanged);
}

void TtsLogic::setTimerMinutes(int minutes)
{
    // Negative minutes become 0, both for the service and for the field shown.
    if (m_service)
        m_service->setTimer(std::max(0, minutes));
    assign(this, m_timerMinutes, std::max(0, minutes), &TtsLogic::timerMinutesChanged);
}

void TtsLogic::toggle()
{
    if (m_service && m_service->handler())
        Async::detach(m_service->toggle());
}

void TtsLogic::rewind()
{
    if (m_service && m_service->handler())
        Async::detach(m_service->rewind());
}

void TtsLogic::fastForward()
{
    if (m_service && m_service->handler())
        Async::detach(m_service->fastForward());
}

void TtsLogic::prevChapter()
{
    // m_canPrev comes from the last refresh(), so a call on the first chapter does nothing.
    if (m_canPrev && m_service && m_service->handler())
        Async::detach(m_service->toPrevChapter());
}

void TtsLogic::nextChapter()
{
    if (m_canNext && m_service && m_service->handler())
        Async::detach(m_service->toNextChapter());
}

void TtsLogic::dragProgress(double fraction)
{
    // Keeps refresh() off the progress value until seekTo() clears the flag. The drag itself seeks
    // nothing.
    m_dragging = true;
    assign(this, m_progressValue, std::clamp(fraction, 0.0, 1.0), &TtsLogic::progressValueChanged);
}

void TtsLogic::seekTo(double fraction)
{
    m_dragging = false;
    // Shows the place of release at once instead of waiting for the service to report it.
    assign(this, m_progressValue, std::clamp(fraction, 0.0, 1.0), &TtsLogic::progressValueChanged);
    if (m_service && m_service->handler())
        Async::detach(m_service->seekToProgress(fraction));
}

void TtsLogic::setSpeed(double speed)
{
    // Snapped once, so the service and the slider get the same value.
    const double value = sliderValue(speed);
    if (m_service)
        m_service->setSpeed(value);
    assign(this, m_speed, value, &TtsLogic::speedChanged);
}

void TtsLogic::setPitch(double pitch)
{
    const double value = sliderValue(pitch);
    if (m_service)
        Async::detach(m_service->setPitch(value));
    assign(this, m_pitch, value, &TtsLogic::pitchChanged);
}

void TtsLogic::openReader()
{
    if (!m_service || m_service->book().bookUrl.isEmpty())
        return;
    const std::optional<int> index = m_service->currentIdx();
    const double progress = m_service->progress();
    // Index, progress and book are passed as parameters because a coroutine copies those into its
    // frame. Captures would belong to this temporary lambda and be gone when the statement ends,
    // while the task may still be waiting.
    Async::detach([](QVariant book, std::optional<int> index, double progress) -> QCoro::Task<void> {
        co_await NavigationExt::gotoRead(book, index, progress);
    }(bookMap(m_service->book()), index, progress));
}

void TtsLogic::openVoices()
{
    Router::instance().pushNamed(QStringLiteral("/speech/voice"));
}
