/*
 * Runs the portal backend of GlobalHotKeys against a small portal service on a private D-Bus
 * daemon. The test starts the daemon, points the session bus address at it, registers
 * PortalService under the portal's name and path, and only then creates the hot keys. Registration
 * goes through CreateSession and BindShortcuts, each answered by a request path and a later
 * Response signal; a press comes back as an Activated signal. Teardown runs the other way: hot
 * keys first, then the service, its connection and the daemon.
 */
#include "context/AppContext.h"
#include "platform/hotkeys/GlobalHotKeys.h"

#include "tests/business/network/CatchingAwait.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

using catching::await;

namespace {

// The well-known name, path and interface of the desktop portal; the service has to appear under
// these for a portal client to find it.
const QString kService = "org.freedesktop.portal.Desktop";
const QString kPath = "/org/freedesktop/portal/desktop";
const QString kInterface = "org.freedesktop.portal.GlobalShortcuts";

// A desktop portal on a private session bus: answers CreateSession and BindShortcuts with
// a Response on the request object, and sends Activated when told.
class PortalService : public QDBusVirtualObject
{
public:
    explicit PortalService(QDBusConnection bus)
        : m_bus(bus)
    {
    }
    QString introspect(const QString &) const override { return {}; }

    // Returning true tells Qt D-Bus that the message was dealt with; false leaves it unhandled.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        // The counter rises for each incoming message, including those that need no request path,
        // so paths are unique but may have gaps.
        const QString request = kPath + "/request/" + QString::number(++m_requests);
        if (message.member() == "CreateSession") {
            session = kPath + "/session/1";
            respond(message, connection, request, { { "session_handle", session } });
            return true;
        }
        if (message.member() == "BindShortcuts") {
            bound.clear();
            // Argument 0 is the session handle, argument 1 the list of shortcuts. The variable is
            // const so that beginStructure, endStructure and endArray pick their reading
            // overloads; on a non-const argument they would be the writing ones.
            const QDBusArgument list = message.arguments().at(1).value<QDBusArgument>();
            list.beginArray();
            while (!list.atEnd()) {
                QString id;
                QVariantMap properties;
                // Each entry is a structure of an id and a property map, and its begin and end
                // calls must pair up or the next entry is read from the wrong place.
                list.beginStructure();
                list >> id >> properties;
                list.endStructure();
                bound.append({ id, properties.value("preferred_trigger").toString() });
            }
            list.endArray();
            respond(message, connection, request, {});
            return true;
        }
        if (message.member() == "Close") {
            ++closes;
            connection.send(message.createReply());
            return true;
        }
        return false;
    }

    // Call it after CreateSession has been answered: before that the session is empty, which is no
    // valid object path.
    void activate(const QString &id)
    {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, "Activated");
        signal << QVariant::fromValue(QDBusObjectPath(session)) << id << qulonglong(1) << QVariantMap();
        m_bus.send(signal);
    }

    QString session;
    // Holds the shortcuts of the latest BindShortcuts call, since the list is cleared at each one.
    QList<QPair<QString, QString>> bound; // id, preferred trigger
    int closes = 0;

private:
    // Answers in the two steps of a portal request: the reply carries the request path at once,
    // and the Response signal follows on that path 20 ms later with code 0, meaning success, and
    // the results. The timer captures copies and not this object, so it may fire after the service
    // is gone.
    void respond(const QDBusMessage &message, const QDBusConnection &connection, const QString &request,
        const QVariantMap &results)
    {
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        QDBusConnection bus = m_bus;
        QTimer::singleShot(20, [bus, request, results] {
            QDBusMessage response = QDBusMessage::createSignal(request, "org.freedesktop.portal.Request", "Response");
            response << uint(0) << results;
            QDBusConnection(bus).send(response);
        });
    }
    QDBusConnection m_bus;
    int m_requests = 0;
};

TEST(PortalHotKeyTest, BossKeyIsBoundAndDeliveredThroughThePortal)
{
    QProcess daemon;
    // Without forking the daemon stays the child of this QProcess, so kill reaches it; the address
    // is printed to descriptor 1, the standard output read below.
    daemon.start("dbus-daemon", { "--session", "--nofork", "--print-address=1" });
    if (!daemon.waitForStarted(5000) || !daemon.waitForReadyRead(5000))
        GTEST_SKIP() << "no dbus-daemon";
    const QByteArray address = daemon.readLine().trimmed();
    // Has to be set before the hot keys are created, so that a session bus connection opened by
    // them leads to the private daemon.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    {
        QDBusConnection portalBus = QDBusConnection::connectToBus(QString::fromUtf8(address), "portal-side");
        ASSERT_TRUE(portalBus.isConnected());
        PortalService portal(portalBus);
        // SubPath sends calls on paths below the portal path here as well, such as Close on
        // /session/1.
        ASSERT_TRUE(portalBus.registerVirtualObject(kPath, &portal, QDBusConnection::SubPath));
        ASSERT_TRUE(portalBus.registerService(kService));

        auto &keys = AppContext::current().put(std::make_unique<GlobalHotKeys>(QStringLiteral("portal")));
        ASSERT_EQ(keys.backendName(), "portal");

        int presses = 0;
        HotKey boss;
        boss.identifier = QStringLiteral("2f1c8e4a-7d3b-4c59-9e21-5a6b7c8d9e0f");
        boss.keyId = 'q';
        boss.modifiers = { QStringLiteral("control") };
        ASSERT_TRUE(await(keys.registerHotKey(boss, [&presses] { ++presses; })));
        // An assertion that ends the test, because the next lines read element 0.
        ASSERT_EQ(portal.bound.size(), 1);
        EXPECT_EQ(portal.bound.at(0).first, boss.identifier);
        // The modifier "control" and the key id 'q' are joined into the trigger text "CTRL+q".
        EXPECT_EQ(portal.bound.at(0).second, "CTRL+q");

        // The signal travels through the daemon and back, so the press is waited for and not read
        // at once.
        portal.activate(boss.identifier);
        EXPECT_TRUE(testsupport::waitUntil([&] { return presses == 1; }, std::chrono::seconds(3)));
        // Same session but an id that was not registered: it must not reach the callback.
        portal.activate("someone-else");
        testsupport::drainEvents();
        EXPECT_EQ(presses, 1);

        await(keys.unregisterAll()); // closes the session
        EXPECT_TRUE(testsupport::waitUntil([&] { return portal.closes == 1; }, std::chrono::seconds(3)));
        AppContext::current().take<GlobalHotKeys>(); // closes its bus connection before the bus goes
        portalBus.unregisterService(kService);
        portalBus.unregisterObject(kPath, QDBusConnection::UnregisterTree);
    }
    // Comes after the block because a named connection closes only when its last QDBusConnection
    // copy is gone, and portalBus and the service each held one.
    QDBusConnection::disconnectFromBus("portal-side");
    daemon.kill();
    daemon.waitForFinished();
}

} // namespace
