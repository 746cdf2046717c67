/*
 * Presents the read-aloud handler to the desktop as an MPRIS player. Properties are computed from
 * the handler's state at the moment they are read, and method calls start one of the handler's
 * coroutines without awaiting it. In the other direction the handler's signals lead to announce(),
 * which sends only what differs from the last announcement. D-Bus counts time in microseconds and
 * the handler in milliseconds, so the conversion happens here.
 */
#include "business/tts/MprisSession.h"

#include "business/tts/TtsHandler.h"
#include "common/Async.h"
#include "services/audio/TtsPlayer.h"

#include <QDBusMessage>

namespace {
// Both metadata() and SetPosition use this, so the id a client sends back can be compared with the
// current one.
QString trackPath(int index)
{
    return QStringLiteral("/com/brevan/reader/chapter/%1").arg(index);
}
} // namespace

MprisSession::MprisSession(TtsHandler &handler, QDBusConnection bus, const QString &name)
    : m_handler(handler)
    , m_bus(std::move(bus))
    , m_service(QStringLiteral("org.mpris.MediaPlayer2.") + name)
{
    // The session is the parent and deletes both adaptors; registerObject exports them along with
    // the object.
    new MprisRootAdaptor(this);
    new MprisPlayerAdaptor(this);
    // The object comes before the name, so whoever sees the name appear finds the object in place.
    if (m_bus.isConnected())
        m_registered = m_bus.registerObject(kObjectPath, this) && m_bus.registerService(m_service);
    connect(&handler, &TtsHandler::playbackStateChanged, this, &MprisSession::announce);
    connect(&handler, &TtsHandler::mediaItemChanged, this, &MprisSession::announce);
}

MprisSession::~MprisSession()
{
    if (m_registered) {
        // In reverse order, so the name never points at a missing object.
        m_bus.unregisterService(m_service);
        m_bus.unregisterObject(kObjectPath);
    }
}

QString MprisSession::playbackStatus() const
{
    if (m_handler.state().playing)
        return QStringLiteral("Playing");
    return m_handler.hasOpenItem() ? QStringLiteral("Paused") : QStringLiteral("Stopped");
}

QVariantMap MprisSession::metadata() const
{
    const auto item = m_handler.mediaItem();
    if (!item)
        return {};
    QVariantMap m;
    m.insert(QStringLiteral("mpris:trackid"),
        QVariant::fromValue(QDBusObjectPath(trackPath(m_handler.state().queueIndex.value_or(0)))));
    // Left out while no estimate exists. The unit is microseconds: 1500 ms become 1500000.
    if (item->durationMs)
        m.insert(QStringLiteral("mpris:length"), qlonglong(*item->durationMs) * 1000);
    m.insert(QStringLiteral("xesam:title"), item->title);
    m.insert(QStringLiteral("xesam:album"), item->album);
    m.insert(QStringLiteral("xesam:artist"), QStringList { item->artist });
    if (!item->artUri.isEmpty())
        m.insert(QStringLiteral("mpris:artUrl"), item->artUri);
    return m;
}

qlonglong MprisSession::positionUs() const
{
    return qlonglong(m_handler.state().positionMs) * 1000;
}

void MprisSession::announce()
{
    if (!m_registered)
        return;
    QVariantMap now { { QStringLiteral("PlaybackStatus"), playbackStatus() },
        { QStringLiteral("Metadata"), metadata() }, { QStringLiteral("CanGoNext"), true },
        { QStringLiteral("CanGoPrevious"), true } };
    QVariantMap changed;
    // After a pause, for example, only PlaybackStatus differs and is sent; the first call finds an
    // empty map and sends everything.
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        if (m_lastAnnounced.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    if (changed.isEmpty())
        return;
    m_lastAnnounced = now;
    QDBusMessage signal = QDBusMessage::createSignal(
        kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
    // The arguments PropertiesChanged prescribes: the interface, the new values, and the names of
    // properties invalidated without a value, here none.
    signal << QStringLiteral("org.mpris.MediaPlayer2.Player") << changed << QStringList();
    m_bus.send(signal);
}

double MprisPlayerAdaptor::rate() const
{
    return m_session->handler().state().speed;
}

double MprisPlayerAdaptor::volume() const
{
    const TtsPlayer *p = m_session->handler().player();
    // The player counts to 100 and MPRIS to 1.0, so 50 becomes 0.5; without a player full volume
    // is reported.
    return p ? p->volume() / 100.0 : 1.0;
}

bool MprisPlayerAdaptor::canGoNext() const
{
    const auto i = m_session->handler().state().queueIndex;
    // In a queue of 3, index 1 has a next item and index 2 has none; without an index the answer
    // is false.
    return i && *i + 1 < m_session->handler().queue().size();
}

bool MprisPlayerAdaptor::canGoPrevious() const
{
    const auto i = m_session->handler().state().queueIndex;
    return i && *i > 0;
}

void MprisPlayerAdaptor::Next()
{
    Async::detach(m_session->handler().click(MediaButton::next));
}

void MprisPlayerAdaptor::Previous()
{
    Async::detach(m_session->handler().click(MediaButton::previous));
}

void MprisPlayerAdaptor::Pause()
{
    Async::detach(m_session->handler().pause());
}

void MprisPlayerAdaptor::PlayPause()
{
    Async::detach(m_session->handler().click(MediaButton::media));
}

void MprisPlayerAdaptor::Stop()
{
    Async::detach(m_session->handler().stop());
}

void MprisPlayerAdaptor::Play()
{
    Async::detach(m_session->handler().play());
}

void MprisPlayerAdaptor::Seek(qlonglong offsetUs)
{
    // Going back 10 s from second 4 stops at 0. The target is cut to whole milliseconds, and
    // Seeked reports that value: 1234567 becomes 1234000.
    const qlonglong to = std::max<qlonglong>(0, m_session->positionUs() + offsetUs) / 1000;
    Async::detach(m_session->handler().seek(to));
    Q_EMIT Seeked(to * 1000);
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath &trackId, qlonglong positionUs)
{
    const auto i = m_session->handler().state().queueIndex;
    // A client may still hold the id of the previous chapter; its request must not move the
    // current one.
    if (!i || trackId.path() != trackPath(*i) || positionUs < 0)
        return;
    Async::detach(m_session->handler().seek(positionUs / 1000));
    Q_EMIT Seeked(positionUs);
}
