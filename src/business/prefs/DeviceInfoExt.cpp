/*
 * Derives the installation's id by hashing a raw id with MD5. The raw id comes from its own
 * container when stored there, else from the system, else from a random UUID, and a new one is
 * saved before use. initDeviceId() must run once per application context before deviceId() is
 * read, and it needs the support folder set up first.
 */
#include "business/prefs/DeviceInfoExt.h"

#include "context/AppContext.h"

#include "business/prefs/KeyValueBox.h"
#include "fs/FsEntities.h"

#include <QCryptographicHash>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUuid>

#include <optional>
#include <stdexcept>

namespace {
// The id of one application context, once start-up computed it.
struct DeviceIdSlot {
    std::optional<QString> id;
};
std::optional<QString> &deviceIdSlot()
{
    return AppContext::current().get<DeviceIdSlot>().id;
}

QString osDeviceId()
{
    // A set override replaces the system's id even when it returns nothing; the caller then falls
    // back to a UUID.
    if (DeviceInfoExt::systemDeviceId)
        return DeviceInfoExt::systemDeviceId();
    return QString::fromLatin1(QSysInfo::machineUniqueId());
}
} // namespace

QString DeviceInfoExt::getDeviceIdSync()
{
    const QString support = FsEntities::support();
    if (support.isEmpty())
        throw std::runtime_error("the support folder is not set up");
    KeyValueBox &store = KeyValueBox::open(kStoreName, support);
    QString raw;
    if (const auto v = store.read(kRawIdKey); v && v->is_string())
        raw = QString::fromStdString(v->get<std::string>());
    if (raw.isEmpty()) {
        raw = osDeviceId();
        if (raw.isEmpty())
            raw = QUuid::createUuid().toString(QUuid::Id128);
        store.write(kRawIdKey, raw.toStdString());
        // write() only schedules the file write; flushing makes a failure show here, before an id
        // is returned that the next start could not find again.
        store.flush();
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
    if (deviceIdSlot())
        throw std::logic_error("the device id is already set");
    deviceIdSlot() = getDeviceIdSync();
    co_return;
}

const QString &DeviceInfoExt::deviceId()
{
    const std::optional<QString> &id = deviceIdSlot();
    if (!id)
        throw std::logic_error("the device id is read before start-up set it");
    return *id;
}
