#include "AppContext.h"
#include "DeviceInfoExt.h"
#include "FsEntities.h"
#include "KeyValueBox.h"

#include "TestUtil.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {
QString storeFile()
{
    return FsEntities::support + QLatin1Char('/') + DeviceInfoExt::kStoreName + QStringLiteral(".gs");
}
} // namespace

TEST(DeviceInfoExt, MadeOnceAndKept)
{
    FsEntities::initDirsSync();
    std::unique_ptr<AppContext> run;
    // As if the app started again: a fresh context, the files stay.
    auto restart = [&run] {
        auto system = DeviceInfoExt::systemDeviceId.get();
        run.reset();
        run = std::make_unique<AppContext>();
        DeviceInfoExt::systemDeviceId = system;
    };
    DeviceInfoExt::systemDeviceId = [] { return QString(); };
    testsupport::await(DeviceInfoExt::initDeviceId());
    const QString first = DeviceInfoExt::deviceId();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(first).hasMatch()) << first.toStdString();
    EXPECT_THROW(testsupport::await(DeviceInfoExt::initDeviceId()), std::logic_error);

    // A restart reads the stored raw id.
    restart();
    testsupport::await(DeviceInfoExt::initDeviceId());
    EXPECT_EQ(DeviceInfoExt::deviceId(), first);
    EXPECT_TRUE(QFile::exists(storeFile()));

    // Without the store and without a system id, a new id is made.
    restart();
    QFile::remove(storeFile());
    QFile::remove(FsEntities::support + QLatin1Char('/') + DeviceInfoExt::kStoreName + QStringLiteral(".bak"));
    testsupport::await(DeviceInfoExt::initDeviceId());
    EXPECT_NE(DeviceInfoExt::deviceId(), first);

    // With a system id the id follows it, store or not.
    KeyValueBox::closeAll();
    QDir(FsEntities::support).removeRecursively();
    QDir().mkpath(FsEntities::support);
    DeviceInfoExt::systemDeviceId = [] { return QStringLiteral("machine-42"); };
    const QString a = DeviceInfoExt::getDeviceIdSync();
    KeyValueBox::closeAll();
    QDir(FsEntities::support).removeRecursively();
    QDir().mkpath(FsEntities::support);
    EXPECT_EQ(DeviceInfoExt::getDeviceIdSync(), a);
}
