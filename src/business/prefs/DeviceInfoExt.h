#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <string>

#include "context/ContextSetting.h"

// A stable id of this installation, kept in its own container in the support folder.
class DeviceInfoExt
{
public:
    // Computes the id and sets deviceId(); a second call throws.
    static QCoro::Task<void> initDeviceId();
    // The MD5 text of the raw id, storing the raw id first when it was not stored yet.
    static QCoro::Task<QString> getDeviceId();
    static QString getDeviceIdSync();
    // Throws before initDeviceId() (of the current application context).
    static const QString &deviceId();

    // The raw id store: its container name and key (fixed).
    static inline const QString kStoreName = QStringLiteral("8c1e5b2f0d4a4e6f9b3a7c2d1e0f5a6b");
    static inline const std::string kRawIdKey = "3f2a9d7c6b5e4a1f8e0d2c4b6a8f1e3d";
    // Stand-in for the system's device id (tests set it).
    static inline ContextSetting<std::function<QString()>> systemDeviceId { nullptr };
};
