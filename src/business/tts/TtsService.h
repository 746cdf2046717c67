#pragma once

#include "business/tts/TtsHandler.h"
#include "context/ContextSetting.h"
#include "event/Event.h"
#include "models/Book.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class MprisSession;
class PendingLoad;

// Read-aloud of one book, chapter after chapter: owns the handler and its queue, reports the
// spoken position as TtsEvent (at most one per 300 ms, -1 when playback stops) and keeps the
// listening statistics. One per application context.
class TtsService : public QObject
{
    Q_OBJECT
public:
    TtsService();
    ~TtsService() override;
    static TtsService &current();

    // Once per context; callers during a run wait for it; a failed run releases them with its
    // error and the next call tries again.
    QCoro::Task<void> setup();
    // Starts listening from the given chapter and fraction, else from the speech record, else
    // from the book's reading position. A second start cancels one still starting; a chapter
    // index outside the list is clamped.
    QCoro::Task<void> startBook(
        Book book, std::optional<qint64> chapterIndex = std::nullopt, std::optional<double> progress = std::nullopt);
    // Starts a book from outside the read-aloud page, from its speech record.
    QCoro::Task<void> playBook(Book book);
    // The entry of the read-aloud route: a book argument starts it (from the reader's chapter and
    // "percent" when "from" is "read") unless that book is playing already. Errors are logged.
    QCoro::Task<void> getArguments(QVariant argument, QVariantMap parameters);
    // Stops playback and forgets the book.
    QCoro::Task<void> closeFloat();
    // The floating control over the other pages: shown unless its style is disabled.
    void showFloat();
    void hideFloat();
    bool floatShown() const { return m_floatShown; }

    QCoro::Task<void> play();
    QCoro::Task<void> pause();
    QCoro::Task<void> toggle();
    QCoro::Task<void> rewind();
    QCoro::Task<void> fastForward();
    QCoro::Task<void> toNextChapter();
    QCoro::Task<void> toPrevChapter();
    void toChapter(const QString &chapterUrl);
    QCoro::Task<void> seekToProgress(double fraction);
    void setSpeed(double speed);
    QCoro::Task<void> setPitch(double pitch);
    QCoro::Task<void> setTtsVoice(bool init = false);
    // Minutes until playback stops; 0 cancels.
    void setTimer(int minutes);

    bool isPlaying() const;
    // A start, or the opening of a chapter, is under way: playback is about to begin.
    bool isStarting() const;
    // The spoken fraction of the current chapter, 0..1.
    double progress() const;
    std::optional<int> currentIdx() const;
    const Book &book() const { return m_book; }
    const QList<std::shared_ptr<Chapter>> &chapters() const { return m_chapters; }
    TtsHandler *handler() const { return m_handler.get(); }
    int timerMinutes() const { return m_timerMinutes; }
    static QString secondsString(double seconds);
    MediaItem mediaItemOf(const Chapter &chapter) const;

    // The length of one off-timer minute (tests shorten it).
    static inline ContextSetting<std::chrono::milliseconds> timerMinute { std::chrono::minutes(1) };
    // Starts one read-record sync, not awaited; the off-timer's end calls it after exporting the
    // record. Set by whoever owns the sync service.
    std::function<void()> syncReadRecord;

    // Whether set-up offers the media session on the desktop's session bus.
    static inline ContextSetting<bool> desktopMediaSession { true };

Q_SIGNALS:
    void changed();

private:
    void handlePlaybackState();
    void onRouteEvent(const QString &routing, const QString &previous);
    void onRuleEvent();
    void recordSpeech();
    // Stores the place last heard and the time listened since the last write.
    void writeRecord(qint64 now);
    void fireStopped();
    QCoro::Task<void> end();

    std::unique_ptr<TtsHandler> m_handler;
    std::unique_ptr<MprisSession> m_mpris; // goes before the handler it drives
    std::shared_ptr<PendingLoad> m_setupDone;
    Book m_book;
    QList<std::shared_ptr<Chapter>> m_chapters;
    TtsVoice m_voice;
    QTimer m_offTimer;
    int m_timerMinutes = 0;
    bool m_wasPlaying = false;
    bool m_floatShown = false;
    bool m_stoppedFired = true;
    bool m_starting = false;
    double m_lastProgress = 0;
    // Where listening is: the chapter and share last heard while playing.
    struct Place {
        QString bookUrl, bookName;
        int chapterIdx = 0;
        double progress = 0;
    };
    std::optional<Place> m_place;
    qint64 m_playStartTime = 0, m_lastRecordTime = 0, m_lastEventTime = -1000000;
    quint64 m_startGeneration = 0;
    std::vector<Subscription> m_subscriptions;
};
