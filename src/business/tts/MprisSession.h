/*
 * Declares the D-Bus side of read-aloud: a session object that owns the registration, and two
 * adaptors that give it the MPRIS interfaces. Qt exports the adaptors' properties and public slots
 * under their C++ names, so these spellings are the protocol and cannot be renamed freely. The
 * adaptors keep no playback state; they ask the session or, through it, the handler.
 */
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

class TtsHandler;

// The desktop's media session: org.mpris.MediaPlayer2 and its Player interface over D-Bus,
// driving the read-aloud handler (media keys, desktop media widgets).
class MprisSession : public QObject
{
    Q_OBJECT
public:
    // The path MPRIS prescribes, where clients look for the player.
    static inline const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");

    // Registers on `bus` as org.mpris.MediaPlayer2.<name>; registered() tells whether it worked.
    MprisSession(TtsHandler &handler, QDBusConnection bus, const QString &name = QStringLiteral("brevanreader"));
    ~MprisSession() override;
    // True only when both the object and the service name were accepted; without it nothing is
    // announced.
    bool registered() const { return m_registered; }
    QString serviceName() const { return m_service; }

    TtsHandler &handler() const { return m_handler; }
    QString playbackStatus() const;
    QVariantMap metadata() const;
    // In microseconds, as MPRIS counts; the handler's state holds milliseconds.
    qlonglong positionUs() const;

private:
    // Runs on each playback or item change of the handler and sends the properties that differ
    // from m_lastAnnounced.
    void announce();

    // Held by reference, so the handler must outlive the session's use of it.
    TtsHandler &m_handler;
    QDBusConnection m_bus;
    QString m_service;
    bool m_registered = false;
    // The full set of values as of the last signal sent, the base of the next comparison.
    QVariantMap m_lastAnnounced;
};

// The root interface, with fixed answers. Quit and Raise are reported as unsupported and their
// slots do nothing, and the empty scheme and type lists go with OpenUri ignoring its argument.
class MprisRootAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)
public:
    explicit MprisRootAdaptor(MprisSession *session)
        : QDBusAbstractAdaptor(session)
    {
    }
    bool canQuit() const { return false; }
    bool canRaise() const { return false; }
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("Brevan Reader"); }
    QString desktopEntry() const { return QStringLiteral("brevan-reader"); }
    QStringList supportedUriSchemes() const { return {}; }
    QStringList supportedMimeTypes() const { return {}; }
public Q_SLOTS:
    void Raise() { }
    void Quit() { }
};

// The Player interface. Properties without WRITE, such as Rate and Volume, are read-only on the
// bus.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate)
    Q_PROPERTY(double MinimumRate READ minimumRate)
    Q_PROPERTY(double MaximumRate READ maximumRate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canControl)
    Q_PROPERTY(bool CanPause READ canControl)
    Q_PROPERTY(bool CanSeek READ canControl)
    Q_PROPERTY(bool CanControl READ canControl)
public:
    explicit MprisPlayerAdaptor(MprisSession *session)
        : QDBusAbstractAdaptor(session)
        , m_session(session)
    {
    }
    QString playbackStatus() const { return m_session->playbackStatus(); }
    double rate() const;
    // Together with maximumRate, the range told to clients; nothing here enforces it.
    double minimumRate() const { return 0.5; }
    double maximumRate() const { return 3.0; }
    QVariantMap metadata() const { return m_session->metadata(); }
    double volume() const;
    qlonglong position() const { return m_session->positionUs(); }
    bool canGoNext() const;
    bool canGoPrevious() const;
    bool canControl() const { return true; }
public Q_SLOTS:
    void Next();
    void Previous();
    void Pause();
    void PlayPause();
    void Stop();
    void Play();
    // Relative to the current position and possibly negative, while SetPosition takes an absolute
    // position and the track it is meant for.
    void Seek(qlonglong offsetUs);
    void SetPosition(const QDBusObjectPath &trackId, qlonglong positionUs);
    void OpenUri(const QString &) { }
Q_SIGNALS:
    // Tells clients of a jump, since announce() does not include Position.
    void Seeked(qlonglong positionUs);

private:
    // Also the adaptor's parent, so it outlives the adaptor.
    MprisSession *m_session;
};
