/*
 * Runs ScreenSaverInhibitor against a fake screen saver on a private bus, and once with no screen
 * saver there. release() clears held() at once, while the cookie arrives later with the reply, so
 * the tests wait for the bus side before they check it. The fake forgets an inhibition only when
 * UnInhibit is called, so a map that empties again shows that the cookie was handed back.
 */
#include "platform/ScreenSaverInhibitor.h"

#include "tests/platform/PrivateBus.h"
#include "tests/support/TestUtil.h"

#include <QDBusConnection>

#include <gtest/gtest.h>

namespace {

// The desktop's screen saver: counts the inhibitions that are in force.
class FakeScreenSaver : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    QMap<uint, QString> active;
    QStringList apps;
    uint next = 40;

public Q_SLOTS:
    uint Inhibit(const QString &app, const QString &reason)
    {
        apps << app;
        // The counter is raised first, so the first cookie is 41, and the map key and the returned
        // number agree.
        active.insert(++next, reason);
        return next;
    }
    void UnInhibit(uint cookie) { active.remove(cookie); }
};

} // namespace

TEST(ScreenSaverInhibitor, InhibitsWhileHeldOnTheDesktopBus)
{
    testsupport::PrivateBus bus;
    if (!bus.ok())
        GTEST_SKIP() << "no dbus-daemon";
    QDBusConnection service = bus.connect(QStringLiteral("saver"));
    FakeScreenSaver saver;
    ASSERT_TRUE(service.registerService(ScreenSaverInhibitor::kService));
    ASSERT_TRUE(service.registerObject(ScreenSaverInhibitor::kPath, &saver, QDBusConnection::ExportAllSlots));

    ScreenSaverInhibitor lock(bus.connect(QStringLiteral("reader")));
    lock.acquire(QStringLiteral("reading"));
    lock.acquire(QStringLiteral("reading")); // held already: one inhibition
    ASSERT_TRUE(testsupport::waitUntil([&] { return lock.cookie().has_value(); }));
    EXPECT_EQ(saver.active.size(), 1);
    EXPECT_EQ(saver.active.value(*lock.cookie()), "reading");

    lock.release();
    EXPECT_FALSE(lock.held());
    ASSERT_TRUE(testsupport::waitUntil([&] { return saver.active.isEmpty(); }));

    // Released before the desktop answered: the late cookie is handed back at once.
    lock.acquire(QStringLiteral("again"));
    lock.release();
    // active is also empty before the call arrives, so the wait needs apps too: that list never
    // shrinks, and 2 means this request got through and the doubled acquire above sent just one.
    ASSERT_TRUE(testsupport::waitUntil([&] { return saver.apps.size() == 2 && saver.active.isEmpty(); }));
    EXPECT_FALSE(lock.cookie().has_value());

    // Going away lets go.
    {
        ScreenSaverInhibitor scoped(bus.connect(QStringLiteral("scoped")));
        scoped.acquire(QStringLiteral("scoped"));
        ASSERT_TRUE(testsupport::waitUntil([&] { return scoped.cookie().has_value(); }));
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return saver.active.isEmpty(); }));
}

TEST(ScreenSaverInhibitor, WithoutAScreenSaverNothingFails)
{
    testsupport::PrivateBus bus;
    if (!bus.ok())
        GTEST_SKIP() << "no dbus-daemon";
    ScreenSaverInhibitor lock(bus.connect(QStringLiteral("lonely")));
    bool answered = false;
    QObject::connect(&lock, &ScreenSaverInhibitor::answered, [&] { answered = true; });
    lock.acquire(QStringLiteral("reading"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return answered; }));
    // held() records the wish, not the grant: it stays true after the failed call, and only the
    // cookie is missing.
    EXPECT_TRUE(lock.held());
    EXPECT_FALSE(lock.cookie().has_value());
    lock.release();
    EXPECT_FALSE(lock.held());
}

#include "ScreenSaverInhibitorTest.moc"
