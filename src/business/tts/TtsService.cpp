/*
 * Runs read-aloud sessions: it opens a book, hands its chapters to the TtsHandler as a queue and
 * turns the handler's state changes into progress events, stored listening places and the changed
 * signal. setup loads the providers and builds the handler, and startBook awaits it before it
 * touches the handler. Starts are numbered by m_startGeneration, so an older start gives up once a
 * newer one or closeFloat has raised the number. User controls go down to the handler, and its
 * state comes back through handlePlaybackState. The floating control follows the page routes and
 * the playing state.
 */
#include "business/tts/TtsService.h"

#include "business/book/BookOnRead.h"
#include "business/dbm/DbmRegistry.h"
#include "business/dbm/RoleRuleDbm.h"
#include "business/dbm/SpeechRecordDbm.h"
#include "business/dbm/TtsProviderDbm.h"
#include "business/prefs/PrefsOther.h"
#include "business/prefs/PrefsRead.h"
#include "business/tts/MprisSession.h"
#include "business/tts/TtsProviders.h"
#include "business/tts/TtsVoices.h"
#include "common/Async.h"
#include "context/AppContext.h"
#include "event/AppEvents.h"
#include "models/RunTime.h"

#include "business/bookprops/ReadRecordFile.h"

#include <QJsonDocument>
#include <QLoggingCategory>
#include <QScopeGuard>

namespace {
Q_LOGGING_CATEGORY(lcService, "com.brevan.reader.tts")

const QString kSpeechRoute = QStringLiteral("/speech");

// The book a route argument carries as its JSON map; throws for anything else.
Book bookOfArgument(const QVariant &argument)
{
    const QVariantMap map = argument.toMap();
    // toMap also converts other map-like types, so the type is checked as well as the content.
    if (argument.typeId() != QMetaType::QVariantMap || map.isEmpty())
        throw std::runtime_error("the read-aloud page was opened without a book");
    const QByteArray json = QJsonDocument::fromVariant(map).toJson(QJsonDocument::Compact);
    // With exceptions off, bad JSON gives a value that is not an object; it becomes an empty Book,
    // which the bookUrl check below refuses.
    const ojson parsed = ojson::parse(json.toStdString(), nullptr, false);
    Book book = parsed.is_object() ? Book::fromJson(parsed) : Book();
    if (book.bookUrl.isEmpty())
        throw std::runtime_error("the read-aloud page was opened without a book");
    return book;
}
} // namespace

TtsService::TtsService()
{
    m_voice = TtsVoices::empty();
    m_offTimer.setSingleShot(true);
    // The sleep timer: when it runs out, the session ends as if end() had been called.
    connect(&m_offTimer, &QTimer::timeout, this, [this] { Async::detach(end()); });
}

TtsService::~TtsService() = default;

TtsService &TtsService::current()
{
    return AppContext::current().get<TtsService>();
}

// The first call does the work; calls during or after it wait on the same pending load, so the
// handler and the event subscriptions are not set up again after a success.
QCoro::Task<void> TtsService::setup()
{
    if (m_setupDone) {
        const auto pending = m_setupDone;
        co_await *pending; // rethrows the error of a failed run
        co_return;
    }
    const auto pending = std::make_shared<PendingLoad>();
    m_setupDone = pending;
    // The service can be destroyed during the waits below, so `self` is checked before members are
    // used again.
    QPointer<TtsService> self(this);
    try {
        const std::vector<TtsProvider> rows = co_await Dbm::ttsProvider()->gets();
        co_await Dbm::roleRule()->addDefaults();
        if (!self)
            co_return;
        TtsProviders::current().updateProviders(rows);
        if (!m_handler) {
            m_handler = std::make_unique<TtsHandler>();
            connect(m_handler.get(), &TtsHandler::playbackStateChanged, this, [this] { handlePlaybackState(); });
            if (desktopMediaSession.get())
                m_mpris = std::make_unique<MprisSession>(*m_handler, QDBusConnection::sessionBus());
        }
        m_subscriptions.push_back(
            Event::bus().on<RouteEvent>([this](const RouteEvent &e) { onRouteEvent(e.routing, e.previous); }));
        m_subscriptions.push_back(
            Event::bus().on<ReplaceRuleEvent>([this](const ReplaceRuleEvent &) { onRuleEvent(); }));
        // Changed role rules stop playback outright, unlike replace rules, which only drop the
        // texts of items not playing.
        m_subscriptions.push_back(Event::bus().on<RoleRuleEvent>([this](const RoleRuleEvent &) {
            if (m_handler)
                Async::detach(m_handler->stop());
        }));
        // Copies read and gain flags into the loaded chapters of the open book, matched by url. An
        // event without a `read` value leaves isRead as it was.
        m_subscriptions.push_back(Event::bus().on<ReadEvent>([this](const ReadEvent &e) {
            if (e.bookUrl != m_book.bookUrl)
                return;
            for (auto &c : m_chapters)
                if (e.chapterUrls.contains(c->url)) {
                    if (e.read)
                        c->isRead = *e.read;
                    c->isGain = e.gain;
                }
        }));
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        qCWarning(lcService) << "--> read-aloud set-up failed";
        if (self && m_setupDone == pending)
            m_setupDone.reset(); // the next call tries again
        // Comes after m_setupDone is cleared, so a waiter that resumes here and calls setup again
        // starts a new run instead of waiting on the failed one.
        pending->finish(error);
        std::rethrow_exception(error);
    }
    pending->finish();
}

// Reads book data from m_book, so that must already be the book the chapter belongs to. The item's
// id is the chapter url, and a custom cover wins over the book's own.
MediaItem TtsService::mediaItemOf(const Chapter &chapter) const
{
    MediaItem item;
    item.id = chapter.url;
    item.title = chapter.showTitle();
    item.album = m_book.name;
    item.artist = m_book.author;
    item.artUri = !m_book.customCoverUrl.isEmpty() ? m_book.customCoverUrl : m_book.coverUrl;
    item.bookUrl = m_book.bookUrl;
    item.content = chapter.showContent();
    return item;
}

// The bootListenLast preference is off while the start runs and gets its earlier value back once
// startBook has returned.
QCoro::Task<void> TtsService::playBook(Book book)
{
    const bool bootListen = PrefsOther::bootListenLast();
    PrefsOther::bootListenLast(false);
    book.chapters.clear();
    co_await startBook(std::move(book));
    PrefsOther::bootListenLast(bootListen);
}

QCoro::Task<void> TtsService::getArguments(QVariant argument, QVariantMap parameters)
{
    // The floating control opens the page of the book being read aloud, with no argument.
    if (!argument.isValid() && !m_book.bookUrl.isEmpty())
        co_return;
    try {
        Book book = bookOfArgument(argument);
        // Reopening the page of the book now playing leaves playback alone; the same book when
        // paused is started again.
        if (book.bookUrl == m_book.bookUrl && isPlaying())
            co_return;
        book.chapters.clear();
        // Left unset, these make startBook go on from the stored listening place; opened from the
        // reading page, they carry the reader's place instead.
        std::optional<qint64> index;
        std::optional<double> progress;
        if (parameters.value(QStringLiteral("from")).toString() == QLatin1String("read")) {
            index = book.durChapterIndex;
            const QString percent = parameters.value(QStringLiteral("percent"), QStringLiteral("0")).toString();
            bool ok = false;
            const double p = percent.toDouble(&ok);
            if (!ok || !std::isfinite(p))
                throw std::runtime_error("percent is not a number: " + percent.toStdString());
            progress = p;
        }
        co_await startBook(std::move(book), index, progress);
    } catch (const std::exception &e) {
        // Bad arguments and failed starts both end as a log line, so the caller sees a normal
        // return.
        qCWarning(lcService).noquote() << "--> read-aloud route:" << e.what();
    }
}

void TtsService::showFloat()
{
    if (m_floatShown || PrefsReadControl::speechFloat() == SpeechFloat::disabled)
        return;
    m_floatShown = true;
    Q_EMIT changed();
}

void TtsService::hideFloat()
{
    if (!m_floatShown)
        return;
    m_floatShown = false;
    Q_EMIT changed();
}

void TtsService::onRouteEvent(const QString &routing, const QString &previous)
{
    if (routing.isEmpty())
        return;
    if (routing.startsWith(kSpeechRoute))
        hideFloat();
    else if (previous.startsWith(kSpeechRoute)) {
        // A start still loading counts as activity; without that check, leaving the page early
        // would close the session before its first sound.
        if (isPlaying() || isStarting())
            showFloat();
        else
            Async::detach(closeFloat());
    }
}

// Texts prepared from now on use the changed rules, while the item playing keeps the text it has.
void TtsService::onRuleEvent()
{
    m_book.enabledRules.reset();
    if (m_handler)
        m_handler->dropTexts();
}

// The latest call wins. The old playback is stopped and voice, speed and pitch are sent before the
// new queue goes in, and playByIndex comes last because it needs that queue.
QCoro::Task<void> TtsService::startBook(Book book, std::optional<qint64> chapterIndex, std::optional<double> progress)
{
    QPointer<TtsService> self(this);
    const quint64 generation = ++m_startGeneration;
    // `self` is tested first, since reading m_startGeneration needs a living service.
    auto stale = [&] { return !self || generation != m_startGeneration; };
    m_starting = true;
    // Only the current start clears the flag; an overtaken one leaves it to its successor.
    const auto started = qScopeGuard([&] {
        if (!stale())
            m_starting = false;
    });
    m_book = book;
    // Emptied here so that writeRecord fills in this book once a place is stored.
    PrefsOther::lastListen(QString());
    co_await setup();
    if (stale())
        co_return;
    auto shared = std::make_shared<Book>(book);
    const auto chapters = co_await BookOnRead::api_getChapters(shared);
    if (stale())
        co_return;
    m_chapters = QList<std::shared_ptr<Chapter>>(chapters.begin(), chapters.end());
    co_await m_handler->stop();
    co_await setTtsVoice(true);
    const std::optional<SpeechRecord> record = co_await Dbm::speechRecord()->get(book.bookUrl);
    if (stale())
        co_return;
    if (m_chapters.isEmpty()) {
        m_handler->updateQueue({});
        fireStopped();
        co_return;
    }
    // An explicit index comes first, then the stored record, then the reader's chapter. The clamp
    // covers a book that has shrunk: a record at index 12 with 10 chapters left starts at index 9.
    qint64 index = chapterIndex ? *chapterIndex : record ? record->chapterIdx : book.durChapterIndex;
    index = std::clamp<qint64>(index, 0, m_chapters.size() - 1);
    const double from = std::clamp(progress ? *progress : record ? record->progress : 0.0, 0.0, 1.0);
    QList<MediaItem> items;
    for (const auto &c : m_chapters)
        items << mediaItemOf(*c);
    m_handler->updateQueue(items);
    m_lastProgress = 0;
    QVariantMap extras;
    extras.insert(QStringLiteral("index"), int(index));
    extras.insert(QStringLiteral("progress"), from);
    co_await m_handler->customAction(QStringLiteral("playByIndex"), extras);
}

QCoro::Task<void> TtsService::closeFloat()
{
    QPointer<TtsService> self(this);
    ++m_startGeneration; // a start still running ends where it is
    m_starting = false;
    if (m_handler)
        co_await m_handler->stop();
    // With m_book emptied, a route without an argument no longer counts as returning to the book
    // being read.
    if (self) {
        m_book = Book();
        hideFloat();
    }
}

// With `init` the voice is sent even if unchanged, along with speed and pitch; otherwise only a
// different voice goes out.
QCoro::Task<void> TtsService::setTtsVoice(bool init)
{
    QPointer<TtsService> self(this);
    const TtsVoice voice = co_await TtsVoices::fromString(PrefsReadControl::speechVoice());
    if (!self || (!init && TtsVoices::same(voice, m_voice)))
        co_return;
    m_voice = voice;
    // Returns at once after a finished set-up, as when called from startBook; a voice change
    // before any book was opened builds the handler here.
    co_await setup();
    if (!self)
        co_return;
    QVariantMap voiceExtras;
    voiceExtras.insert(QStringLiteral("value"), TtsVoices::toJsonString(voice));
    co_await m_handler->customAction(QStringLiteral("setVoice"), voiceExtras);
    if (init) {
        m_handler->setSpeed(PrefsReadControl::speechSpeed());
        QVariantMap pitchExtras;
        pitchExtras.insert(QStringLiteral("value"), PrefsReadControl::speechPitch());
        co_await m_handler->customAction(QStringLiteral("setPitch"), pitchExtras);
    }
    Q_EMIT changed();
}

// This and the transport controls down to toPrevChapter use m_handler directly, so setup must have
// finished first.
QCoro::Task<void> TtsService::play()
{
    co_await m_handler->play();
}

QCoro::Task<void> TtsService::pause()
{
    co_await m_handler->pause();
}

QCoro::Task<void> TtsService::toggle()
{
    co_await m_handler->click(MediaButton::media);
}

QCoro::Task<void> TtsService::rewind()
{
    co_await m_handler->rewind();
}

QCoro::Task<void> TtsService::fastForward()
{
    co_await m_handler->fastForward();
}

QCoro::Task<void> TtsService::toNextChapter()
{
    co_await m_handler->click(MediaButton::next);
}

QCoro::Task<void> TtsService::toPrevChapter()
{
    co_await m_handler->click(MediaButton::previous);
}

// Chapter and queue indexes match because startBook queues one item per chapter in order. An
// unknown url does nothing.
void TtsService::toChapter(const QString &chapterUrl)
{
    for (int i = 0; i < m_chapters.size(); ++i)
        if (m_chapters[i]->url == chapterUrl) {
            Async::detach(m_handler->skipToQueueItem(i));
            return;
        }
}

// While the duration is unknown or zero nothing happens. With 240000 ms, a fraction of 0.25 seeks
// to 60000 ms.
QCoro::Task<void> TtsService::seekToProgress(double fraction)
{
    const qint64 d = m_handler ? m_handler->durationMs().value_or(0) : 0;
    if (d > 0)
        co_await m_handler->seek(qint64(double(d) * std::clamp(fraction, 0.0, 1.0)));
}

// The preference is stored first, so without a handler the speed still takes effect when startBook
// next sends the stored values. setPitch works the same way.
void TtsService::setSpeed(double speed)
{
    PrefsReadControl::speechSpeed(speed);
    if (m_handler)
        m_handler->setSpeed(speed);
}

QCoro::Task<void> TtsService::setPitch(double pitch)
{
    PrefsReadControl::speechPitch(pitch);
    QVariantMap extras;
    extras.insert(QStringLiteral("value"), pitch);
    if (m_handler)
        co_await m_handler->customAction(QStringLiteral("setPitch"), extras);
}

// A new value replaces the running countdown, and zero or less just cancels it.
void TtsService::setTimer(int minutes)
{
    m_timerMinutes = minutes;
    m_offTimer.stop();
    if (minutes > 0)
        m_offTimer.start(timerMinute.get() * minutes);
    Q_EMIT changed();
}

// Unlike closeFloat, this keeps m_book and the queue. The export runs detached and does not depend
// on the service still existing; the syncReadRecord callback does.
QCoro::Task<void> TtsService::end()
{
    QPointer<TtsService> self(this);
    hideFloat();
    if (m_handler)
        co_await m_handler->stop();
    Async::detach(ReadRecordFile::exportReadRecord(true));
    if (self && syncReadRecord)
        syncReadRecord();
}

bool TtsService::isPlaying() const
{
    return m_handler && m_handler->state().playing;
}

// Two phases count: startBook still at work, then the handler loading the chapter.
bool TtsService::isStarting() const
{
    return m_starting || (m_handler && m_handler->state().processing == ProcessingState::loading);
}

std::optional<int> TtsService::currentIdx() const
{
    return m_handler ? m_handler->state().queueIndex : std::nullopt;
}

double TtsService::progress() const
{
    if (!m_handler)
        return 0;
    const qint64 d = m_handler->durationMs().value_or(0);
    if (d <= 0)
        return 0;
    return std::clamp(double(m_handler->state().positionMs) / double(d), 0.0, 1.0);
}

// Minutes are not carried into hours: 125.9 gives "02:05", 3725 gives "62:05", and negative input
// "00:00".
QString TtsService::secondsString(double seconds)
{
    const qint64 s = std::max<qint64>(0, qint64(seconds));
    return QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

// Fires once per stop; recordSpeech rearms it with the next progress event. The empty url and -1
// mark the stop.
void TtsService::fireStopped()
{
    if (m_stoppedFired)
        return;
    m_stoppedFired = true;
    Event::bus().fire(TtsEvent(QString(), -1));
}

// Compares with the previous playing state to find starts and ends. Not playing while loading is
// no stop, so a chapter change sends no stop event.
void TtsService::handlePlaybackState()
{
    const PlaybackState &s = m_handler->state();
    const qint64 now = AppContext::current().clock().now().toMSecsSinceEpoch();
    const bool ended = m_wasPlaying && !s.playing;
    if (!m_wasPlaying && s.playing)
        m_playStartTime = now;
    m_wasPlaying = s.playing;
    const auto i = s.queueIndex;
    if (i && *i >= 0 && *i < m_chapters.size() && s.playing)
        recordSpeech();
    else if (!s.playing && s.processing != ProcessingState::loading)
        fireStopped();
    if (ended)
        writeRecord(now); // a pause, a stop or the sleep timer keeps the place at once
    Q_EMIT changed();
}

void TtsService::recordSpeech()
{
    const double p = progress();
    const double last = m_lastProgress;
    m_lastProgress = p;
    const auto idx = currentIdx();
    // Updated before the filters below, so the place written at a pause is the latest one seen
    // while playing, even if no event was fired for it.
    if (idx && m_handler->mediaItem())
        m_place = Place { m_book.bookUrl, m_book.name, *idx, p };
    // Skips backward steps and jumps over a tenth, such as 0.30 to 0.29 or 0.45. m_lastProgress
    // has already moved, so the next small step passes again; 0 always passes.
    if (p != 0 && (p < last || p - last > 0.1))
        return;
    if (!idx || !m_handler->mediaItem())
        return;
    const qint64 now = AppContext::current().clock().now().toMSecsSinceEpoch();
    // At most one event per 300 ms, and below at most one periodic record per second.
    if (now - m_lastEventTime < 300)
        return;
    m_lastEventTime = now;
    m_stoppedFired = false;
    Event::bus().fire(TtsEvent(m_chapters[*idx]->url, p));
    if (now - m_lastRecordTime >= 1000)
        writeRecord(now);
}

void TtsService::writeRecord(qint64 now)
{
    if (!m_place)
        return;
    m_lastRecordTime = now;
    // Time listened since the last write or start. Moving the start forward avoids counting it
    // twice: a start at 10000 with writes at 11000 and 12500 gives spans of 1000 and 1500.
    const qint64 span = now - m_playStartTime;
    m_playStartTime = now;
    if (PrefsOther::lastListen().isEmpty())
        PrefsOther::lastListen(m_place->bookUrl);
    // Place and span are passed as parameters because the coroutine keeps its own copies of them;
    // captures would die with the temporary lambda while the write is still waiting.
    Async::detach([](Place place, qint64 span) -> QCoro::Task<void> {
        co_await Dbm::speechRecord()->record(place.bookUrl, place.bookName, place.chapterIdx, span, place.progress);
    }(*m_place, span));
}
