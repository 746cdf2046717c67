/*
 * Delivers hot keys through the desktop portal over D-Bus, with the desktop itself watching the
 * keyboard. registerKey() opens a session when there is none and then binds the whole key list in
 * it. Both steps go through request(), which sends the call, awaits the reply naming a request
 * object and then awaits that object's Response signal, whose code and results land in the shared
 * m_receiver. Presses come the other way: an Activated signal carries a shortcut id, and the key
 * with that identifier is handed to onKeyDown.
 */
#include "platform/hotkeys/GlobalHotKeys.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingReply>
#include <QDebug>
#include <QTimer>
#include <QUuid>

#include <QCoroDBusPendingReply>
#include <QCoroSignal>

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

struct PortalShortcut {
    QString id;
    QVariantMap properties;
};
using PortalShortcuts = QList<PortalShortcut>;

// Writes the shortcut as a D-Bus structure of a string and a string-to-variant map, the element
// type BindShortcuts expects in its list. Fields must be written and read in the same order, as
// the signature follows from it.
QDBusArgument &operator<<(QDBusArgument &arg, const PortalShortcut &s)
{
    arg.beginStructure();
    arg << s.id << s.properties;
    arg.endStructure();
    return arg;
}
const QDBusArgument &operator>>(const QDBusArgument &arg, PortalShortcut &s)
{
    arg.beginStructure();
    arg >> s.id >> s.properties;
    arg.endStructure();
    return arg;
}

} // namespace

// The macro specialises a Qt template, so it has to stand outside the unnamed namespace, which is
// closed above and reopened below for this reason.
Q_DECLARE_METATYPE(PortalShortcut)
Q_DECLARE_METATYPE(PortalShortcuts)

namespace {

// Receives the portal's Response and Activated signals.
class PortalReceiver : public QObject
{
    Q_OBJECT
public:
    QVariantMap lastResults;
    // request() accepts only 0 as success, so starting from 2 means that no answer counts as a
    // refusal.
    uint lastResponse = 2;
Q_SIGNALS:
    void responded();
    void activated(const QString &id);
public Q_SLOTS:
    void onResponse(uint response, const QVariantMap &results)
    {
        lastResponse = response;
        lastResults = results;
        Q_EMIT responded();
    }
    // Activated(o session_handle, s shortcut_id, t timestamp, a{sv} options)
    void onActivated(const QDBusMessage &message)
    {
        const QVariantList args = message.arguments();
        // Index 1 is the shortcut id. A message with fewer than two arguments is dropped instead
        // of being read past its end.
        if (args.size() >= 2)
            Q_EMIT activated(args.at(1).toString());
    }
};

// Builds the trigger text the portal takes, modifiers in a fixed order and then the key in lower
// case: "shift" and "control" with Q give CTRL+SHIFT+q, whatever their order in the list.
QString triggerOf(const HotKey &key)
{
    QStringList parts;
    if (key.modifiers.contains(QLatin1String("control")))
        parts << QStringLiteral("CTRL");
    if (key.modifiers.contains(QLatin1String("alt")))
        parts << QStringLiteral("ALT");
    if (key.modifiers.contains(QLatin1String("shift")))
        parts << QStringLiteral("SHIFT");
    if (key.modifiers.contains(QLatin1String("meta")))
        parts << QStringLiteral("LOGO");
    parts << QKeySequence(key.qtKey()).toString(QKeySequence::PortableText).toLower();
    return parts.join(QLatin1Char('+'));
}

// The desktop portal's global shortcuts (Wayland sessions).
class PortalHotKeyBackend : public HotKeyBackend
{
public:
    PortalHotKeyBackend()
    {
        // Both types must be registered with QtDBus before a list of shortcuts can be marshalled
        // into a call, so this comes ahead of any registerKey().
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<PortalShortcuts>();
        QDBusConnection::sessionBus().connect(
            kService, kPath, kInterface, QStringLiteral("Activated"), &m_receiver, SLOT(onActivated(QDBusMessage)));
        QObject::connect(&m_receiver, &PortalReceiver::activated, &m_receiver, [this](const QString &id) {
            // Matched by identifier and not by key, because the trigger sent is only a preference
            // and the desktop may have bound another one.
            for (const HotKey &k : std::as_const(m_keys))
                if (k.identifier == id && onKeyDown)
                    onKeyDown(k);
        });
    }
    QString name() const override { return QStringLiteral("portal"); }

    QCoro::Task<bool> registerKey(const HotKey &key) override
    {
        if (m_session.path().isEmpty()) {
            const bool created = co_await createSession();
            if (!created)
                co_return false;
        }
        // Added before the call because the list sent is built from m_keys and names the earlier
        // keys as well as the new one. A failed bind takes it out again below.
        m_keys.append(key);
        PortalShortcuts list;
        for (const HotKey &k : std::as_const(m_keys))
            list.append(PortalShortcut { k.identifier,
                { { QStringLiteral("description"), QStringLiteral("Boss key") },
                    { QStringLiteral("preferred_trigger"), triggerOf(k) } } });
        QDBusMessage call
            = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("BindShortcuts"));
        call << QVariant::fromValue(m_session) << QVariant::fromValue(list) << QString()
             << QVariantMap { { QStringLiteral("handle_token"), token() } };
        const bool bound = co_await request(call);
        if (!bound)
            m_keys.removeLast();
        co_return bound;
    }

    QCoro::Task<void> unregisterAll() override
    {
        // The portal has no unbinding: closing the session drops every shortcut.
        m_keys.clear();
        if (!m_session.path().isEmpty()) {
            QDBusConnection::sessionBus().asyncCall(QDBusMessage::createMethodCall(
                kService, m_session.path(), QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Close")));
            // The empty path marks that there is no session, so the next registerKey() creates a
            // new one instead of binding in the closed one.
            m_session = QDBusObjectPath();
        }
        co_return;
    }

private:
    // The token becomes the last element of a D-Bus object path, which allows only letters, digits
    // and underscores. The Id128 form has no braces or hyphens and so fits.
    static QString token() { return QStringLiteral("reader") + QUuid::createUuid().toString(QUuid::Id128); }

    QCoro::Task<bool> createSession()
    {
        QDBusMessage call
            = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CreateSession"));
        call << QVariantMap { { QStringLiteral("handle_token"), token() },
            { QStringLiteral("session_handle_token"), token() } };
        const bool ok = co_await request(call);
        if (!ok)
            co_return false;
        // lastResults still holds the answer to the CreateSession request just awaited; the next
        // Response overwrites it, so the handle is copied out here.
        m_session = QDBusObjectPath(m_receiver.lastResults.value(QStringLiteral("session_handle")).toString());
        co_return !m_session.path().isEmpty();
    }

    // Sends a portal request and waits (at most 10 s) for its Response.
    QCoro::Task<bool> request(QDBusMessage call)
    {
        QDBusPendingReply<QDBusObjectPath> reply = QDBusConnection::sessionBus().asyncCall(call);
        co_await reply;
        if (reply.isError()) {
            qInfo().noquote() << "--> hot keys: portal call failed: " + reply.error().message();
            co_return false;
        }
        // The method reply only names the request object. The outcome comes later as a Response
        // signal on that path, after the user has answered a dialog if the desktop shows one.
        const QString path = reply.value().path();
        QDBusConnection::sessionBus().connect(kService, path, QStringLiteral("org.freedesktop.portal.Request"),
            QStringLiteral("Response"), &m_receiver, SLOT(onResponse(uint, QVariantMap)));
        // Clears the code left by the previous request, so an old 0 cannot pass for the answer to
        // this one.
        m_receiver.lastResponse = 2;
        const auto got = co_await qCoro(&m_receiver, &PortalReceiver::responded, std::chrono::seconds(10));
        QDBusConnection::sessionBus().disconnect(kService, path, QStringLiteral("org.freedesktop.portal.Request"),
            QStringLiteral("Response"), &m_receiver, SLOT(onResponse(uint, QVariantMap)));
        // `got` is empty when the 10 seconds ran out. A Response with another code, such as when
        // the user cancels, also gives false.
        co_return got.has_value() && m_receiver.lastResponse == 0;
    }

    PortalReceiver m_receiver;
    QDBusObjectPath m_session;
    QList<HotKey> m_keys;
};

} // namespace

std::unique_ptr<HotKeyBackend> makePortalHotKeyBackend()
{
    // Null when there is no session bus connection. The name check asks only whether the portal is
    // on the bus at this moment.
    auto *bus = QDBusConnection::sessionBus().interface();
    if (!bus || !bus->isServiceRegistered(kService))
        return nullptr;
    return std::make_unique<PortalHotKeyBackend>();
}

#include "PortalHotKeyBackend.moc"
