/*
 * Checks how the device id is made, stored and found again, working on store files under the
 * support directory. The tests that replace the system's id put a function into systemDeviceId;
 * start() then initialises the id and reads it back. Between two starts a test calls restart(),
 * because a second initialisation within one run throws, and may call deleteStore() to decide
 * whether the next start finds a stored id.
 */
#include "business/prefs/DeviceInfoExt.h"
#include "context/AppContext.h"

#include "business/prefs/KeyValueBox.h"
#include "fs/FsEntities.h"
#include "tests/support/TestUtil.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

class DeviceIdTest : public ::testing::Test
{
protected:
    void SetUp() override { FsEntities::initDirsSync(); }
    void TearDown() override { m_run.reset(); }
    // As if the app started again: a fresh context, the files stay; the system's id is the
    // machine's and so survives.
    void restart()
    {
        auto system = DeviceInfoExt::systemDeviceId.get();
        // The old context is destroyed before the new one is built; assigning directly would
        // construct the second while the first still lives.
        m_run.reset();
        m_run = std::make_unique<AppContext>();
        DeviceInfoExt::systemDeviceId = system;
    }
    // Null until the first restart(), so a test's first start() runs without a context from this
    // fixture.
    std::unique_ptr<AppContext> m_run;
    static QString start()
    {
        testsupport::await(DeviceInfoExt::initDeviceId());
        return DeviceInfoExt::deviceId();
    }
    static void deleteStore()
    {
        const QString base = FsEntities::support() + QLatin1Char('/') + DeviceInfoExt::kStoreName;
        QFile::remove(base + QStringLiteral(".gs"));
        QFile::remove(base + QStringLiteral(".bak"));
    }
};

} // namespace

TEST_F(DeviceIdTest, MadeOnceAndKeptAcrossStarts)
{
    DeviceInfoExt::systemDeviceId = [] { return QString(); };
    const QString first = start();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(first).hasMatch()) << first.toStdString();
    restart();
    EXPECT_EQ(start(), first);
    // Served unchanged while the app runs.
    EXPECT_EQ(testsupport::await(DeviceInfoExt::getDeviceId()), first);
    EXPECT_EQ(DeviceInfoExt::deviceId(), first);
}

TEST_F(DeviceIdTest, LostStoreGivesANewIdUnlessTheSystemHasOne)
{
    DeviceInfoExt::systemDeviceId = [] { return QString(); };
    const QString random = start();
    restart();
    // Comes after restart(), so that whatever the old context writes while closing is removed as
    // well.
    deleteStore();
    EXPECT_NE(start(), random);

    DeviceInfoExt::systemDeviceId = [] { return QStringLiteral("machine-1234"); };
    restart();
    deleteStore();
    const QString fromSystem = start();
    // The MD5 of the raw id.
    EXPECT_EQ(
        fromSystem, QString::fromLatin1(QCryptographicHash::hash("machine-1234", QCryptographicHash::Md5).toHex()));
    restart();
    deleteStore();
    // With both store files gone, an equal id can only come from hashing machine-1234 again.
    EXPECT_EQ(start(), fromSystem);
}

TEST_F(DeviceIdTest, StoredRawIdWinsOverTheSystemOne)
{
    DeviceInfoExt::systemDeviceId = [] { return QStringLiteral("first"); };
    const QString first = start();
    restart();
    DeviceInfoExt::systemDeviceId = [] { return QStringLiteral("second"); };
    // Hashing "second" would give another id, so equality shows that the stored one was used.
    EXPECT_EQ(start(), first);
}

TEST_F(DeviceIdTest, ReadingEarlyOrSettingTwiceIsAnError)
{
    EXPECT_THROW(DeviceInfoExt::deviceId(), std::logic_error);
    start();
    // No restart() lies between this call and start(), so it is a second initialisation in the
    // same run.
    EXPECT_THROW(testsupport::await(DeviceInfoExt::initDeviceId()), std::logic_error);
}
