/*
 * Drives PortalColorScheme against fake settings portals on a private bus, so the desktop's real
 * setting plays no part. A test registers a fake under the portal's name, builds a source on a
 * second connection, waits for ready() and compares scheme() with the number the fake holds. The
 * last test needs no bus and checks the fake source and the number mapping directly. Where a bus
 * is used it is declared first, so it outlives the portals and sources that talk through it.
 */
#include "platform/ColorSchemeSource.h"

#include "tests/platform/PrivateBus.h"
#include "tests/support/TestUtil.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

// The settings portal as a desktop serves it (version 2: ReadOne and the older Read).
class PortalV2 : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    uint value = 0;
    QVariant raw; // when set, answered instead of value
    int reads = 0;

    // Sets value before the signal goes out, so a read prompted by the signal gets the new number.
    // Assigning value directly tells nobody, which is how the tests choose a starting state.
    void change(uint v)
    {
        value = v;
        Q_EMIT SettingChanged(
            QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), QDBusVariant(v));
    }

public Q_SLOTS:
    QDBusVariant ReadOne(const QString &ns, const QString &key)
    {
        ++reads;
        if (ns == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme"))
            return QDBusVariant(raw.isValid() ? raw : QVariant(value));
        return QDBusVariant(QVariant(QString()));
    }

Q_SIGNALS:
    void SettingChanged(const QString &ns, const QString &key, const QDBusVariant &value);
};

// An older portal: Read only, the value wrapped in one more variant.
class PortalV1 : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    uint value = 0;

public Q_SLOTS:
    QDBusVariant Read(const QString &, const QString &)
    {
        // A stored 1 goes out as a variant holding a variant holding 1, so the client must unwrap
        // once more than for ReadOne.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant(value))));
    }
};

// Claims the name, then exports the object; false if either step fails, for instance when another
// connection still holds the name. The bus takes no ownership of portal.
bool serve(QDBusConnection &bus, QObject *portal)
{
    return bus.registerService(PortalColorScheme::kService)
        && bus.registerObject(
            PortalColorScheme::kPath, portal, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
}

} // namespace

TEST(ColorSchemePortal, ReadsTheSchemeAndFollowsChanges)
{
    testsupport::PrivateBus bus;
    if (!bus.ok())
        GTEST_SKIP() << "no dbus-daemon";
    QDBusConnection serviceBus = bus.connect(QStringLiteral("portal-service"));
    PortalV2 portal;
    portal.value = 1;
    ASSERT_TRUE(serve(serviceBus, &portal)) << serviceBus.lastError().message().toStdString();

    PortalColorScheme source(bus.connect(QStringLiteral("portal-client")));
    int changes = 0;
    // Connected before the first wait, so the move from no preference to dark made by the first
    // answer counts as change 1.
    QObject::connect(&source, &ColorSchemeSource::schemeChanged, [&] { ++changes; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return source.ready(); }));
    EXPECT_EQ(source.scheme(), ColorSchemeSource::Scheme::preferDark);
    EXPECT_EQ(portal.reads, 1);
    EXPECT_EQ(changes, 1);

    portal.change(2);
    ASSERT_TRUE(testsupport::waitUntil([&] { return changes == 2; }));
    EXPECT_EQ(source.scheme(), ColorSchemeSource::Scheme::preferLight);
    // Unknown values mean no preference; the same value again is no change.
    portal.change(7);
    ASSERT_TRUE(testsupport::waitUntil([&] { return changes == 3; }));
    EXPECT_EQ(source.scheme(), ColorSchemeSource::Scheme::noPreference);
    // 0 maps to no preference, as 7 did, so it must not count; 1 then takes the count from 3 to 4.
    // Messages from one sender arrive in order, so the 0 has been handled by then.
    portal.change(0);
    portal.change(1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return changes == 4; }));
    EXPECT_TRUE(source.prefersDark());
}

TEST(ColorSchemePortal, OlderPortalsAndOddAnswers)
{
    testsupport::PrivateBus bus;
    if (!bus.ok())
        GTEST_SKIP() << "no dbus-daemon";
    {
        QDBusConnection serviceBus = bus.connect(QStringLiteral("v1-service"));
        PortalV1 portal;
        portal.value = 1;
        ASSERT_TRUE(serve(serviceBus, &portal));
        PortalColorScheme source(bus.connect(QStringLiteral("v1-client")));
        ASSERT_TRUE(testsupport::waitUntil([&] { return source.ready(); }));
        EXPECT_EQ(source.scheme(), ColorSchemeSource::Scheme::preferDark);
        // serviceBus is only a handle: the connection stays open until PrivateBus closes it, so
        // leaving the block would not free the name and the next serve() would fail.
        serviceBus.unregisterObject(PortalColorScheme::kPath);
        serviceBus.unregisterService(PortalColorScheme::kService);
    }
    {
        QDBusConnection serviceBus = bus.connect(QStringLiteral("odd-service"));
        PortalV2 portal;
        portal.raw = QStringLiteral("dark"); // not a number
        ASSERT_TRUE(serve(serviceBus, &portal));
        PortalColorScheme source(bus.connect(QStringLiteral("odd-client")));
        ASSERT_TRUE(testsupport::waitUntil([&] { return source.ready(); }));
        EXPECT_EQ(source.scheme(), ColorSchemeSource::Scheme::noPreference);
    }
}

TEST(ColorSchemePortal, NoPortalMeansNoPreference)
{
    testsupport::PrivateBus bus;
    if (!bus.ok())
        GTEST_SKIP() << "no dbus-daemon";
    // With no owner for the name the read can only fail; ready() must still turn true, meaning
    // settled rather than found.
    PortalColorScheme source(bus.connect(QStringLiteral("lonely-client")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return source.ready(); }));
    EXPECT_EQ(source.scheme(), ColorSchemeSource::Scheme::noPreference);
    // Without any bus at all.
    PortalColorScheme offline(QDBusConnection(QStringLiteral("not-connected")));
    // Checked without waiting: with no connection the source must be settled when its constructor
    // returns.
    EXPECT_TRUE(offline.ready());
    EXPECT_EQ(offline.scheme(), ColorSchemeSource::Scheme::noPreference);
}

TEST(ColorSchemePortal, SetsUpOnThePoolAndSurvivesBeingDropped)
{
    testsupport::PrivateBus bus;
    if (!bus.ok())
        GTEST_SKIP() << "no dbus-daemon";
    QDBusConnection serviceBus = bus.connect(QStringLiteral("pool-service"));
    PortalV2 portal;
    portal.value = 1;
    ASSERT_TRUE(serve(serviceBus, &portal));
    QDBusConnection client = bus.connect(QStringLiteral("pool-client"));

    // A source dropped while its set-up runs waits for it (the set-up names the source to the bus);
    // the answers then find no receiver.
    std::atomic<bool> setUp = false;
    {
        PortalColorScheme dropped([&setUp, client] {
            // Keeps the set-up busy long enough for the destructor at the end of the block to
            // overlap it.
            QThread::msleep(50);
            setUp = true;
            return client;
        });
    }
    // Checked without waiting, since the destructor must not return before the set-up function has
    // run.
    EXPECT_TRUE(setUp);

    // The bus is taken, followed and read off the thread that makes the source.
    QThread *madeOn = nullptr;
    // madeOn is a plain pointer written on another thread, so it is read only once ready() holds.
    PortalColorScheme source([&madeOn, client] {
        madeOn = QThread::currentThread();
        return client;
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return source.ready(); }));
    EXPECT_NE(madeOn, QThread::currentThread());
    EXPECT_EQ(source.scheme(), ColorSchemeSource::Scheme::preferDark);
    portal.change(2);
    ASSERT_TRUE(testsupport::waitUntil([&] { return source.scheme() == ColorSchemeSource::Scheme::preferLight; }));
}

TEST(ColorSchemePortal, FakeSourceNotifiesOnChange)
{
    FakeColorScheme fake;
    int changes = 0;
    QObject::connect(&fake, &ColorSchemeSource::schemeChanged, [&] { ++changes; });
    fake.setScheme(ColorSchemeSource::Scheme::preferDark);
    fake.setScheme(ColorSchemeSource::Scheme::preferDark);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(fake.prefersDark());
    EXPECT_EQ(ColorSchemeSource::fromPortalValue(2), ColorSchemeSource::Scheme::preferLight);
    EXPECT_EQ(ColorSchemeSource::fromPortalValue(3), ColorSchemeSource::Scheme::noPreference);
}

#include "ColorSchemePortalTest.moc"
