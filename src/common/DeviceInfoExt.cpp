/*
 * Derives a device id from a raw id kept in the key-value store, and caches it for the process.
 * initDeviceId must run before deviceId is read; getDeviceIdSync and getDeviceId work from the
 * store each time and leave the cache alone. reset empties the cache so that initDeviceId can run
 * again.
 */
#include "DeviceInfoExt.h"

#include "FsEntities.h"
#include "KeyValueBox.h"

#include <QCryptographicHash>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUuid>

#include <optional>
#include <stdexcept>

namespace {
std::optional<QString> g_deviceId;

QString osDeviceId()
{
    if (DeviceInfoExt::systemDeviceId)
        return DeviceInfoExt::systemDeviceId();
    return QString::fromLatin1(QSysInfo::machineUniqueId());
}
} // namespace

QString DeviceInfoExt::getDeviceIdSync()
{
    const QString support = FsEntities::support;
    if (support.isEmpty())
        throw std::runtime_error("the support folder is not set up");
    KeyValueBox &store = KeyValueBox::open(kStoreName, support);
    QString raw;
    if (const auto v = store.read(kRawIdKey); v && v->is_string())
        raw = QString::fromStdString(v->get<std::string>());
    // Reached only while no usable raw id is stored; afterwards the stored one wins even if the
    // system's id changes.
    if (raw.isEmpty()) {
        raw = osDeviceId();
        if (raw.isEmpty())
            raw = QUuid::createUuid().toString(QUuid::Id128);
        store.write(kRawIdKey, raw.toStdString());
        store.flush();
        // An id that was not saved could differ on the next start, so a failed write ends in an
        // error.
        if (!store.lastWriteError().isEmpty())
            throw std::runtime_error(QString("cannot store the device id: " + store.lastWriteError()).toStdString());
    }
    return QString::fromLatin1(QCryptographicHash::hash(raw.toUtf8(), QCryptographicHash::Md5).toHex());
}

QCoro::Task<QString> DeviceInfoExt::getDeviceId()
{
    co_return getDeviceIdSync();
}

QCoro::Task<void> DeviceInfoExt::initDeviceId()
{
    if (g_deviceId)
        throw std::logic_error("the device id is already set");
    g_deviceId = getDeviceIdSync();
    co_return;
}

const QString &DeviceInfoExt::deviceId()
{
    if (!g_deviceId)
        throw std::logic_error("the device id is read before start-up set it");
    return *g_deviceId;
}

void DeviceInfoExt::reset()
{
    g_deviceId.reset();
}
