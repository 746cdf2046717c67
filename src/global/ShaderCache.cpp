/*
 * Steers Mesa purely through this process's environment: a variable already present wins, then
 * free disk space decides between a bounded cache and none. The variables configure() sets count
 * too, so a second call in the same process returns userSet.
 */
#include "global/ShaderCache.h"

#include "fs/FsEntities.h"

#include <QByteArray>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>

namespace ShaderCache {

namespace {
// Mesa's own names and the older ones it still reads.
constexpr const char *kVariables[] = { "MESA_SHADER_CACHE_DIR", "MESA_SHADER_CACHE_MAX_SIZE",
    "MESA_SHADER_CACHE_DISABLE", "MESA_GLSL_CACHE_DIR", "MESA_GLSL_CACHE_MAX_SIZE", "MESA_GLSL_CACHE_DISABLE" };
} // namespace

QString appCacheFolder()
{
    // The generic location has no organisation or application name in it, so it does not depend on
    // the application object.
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QLatin1Char('/')
        + FsEntities::kDataFolderName;
}

Choice configure(const QString &cacheFolder, qint64 minFreeBytes)
{
    for (const char *name : kVariables) {
        // Presence is enough: a variable set to an empty value counts too.
        if (qEnvironmentVariableIsSet(name))
            return Choice::userSet;
    }
    const QString folder = cacheFolder + QStringLiteral("/shaders");
    QDir().mkpath(folder);
    // The folder, or the nearest one above it that exists, tells the disk.
    QString existing = folder;
    // Matters when mkpath failed: with only /a present, /a/b/shaders ends at /a. The root is its
    // own absolutePath, which stops the climb.
    while (!QFileInfo::exists(existing) && QFileInfo(existing).absolutePath() != existing)
        existing = QFileInfo(existing).absolutePath();
    const QStorageInfo disk(existing);
    // An unknown disk counts as -1, below the default limit, so the cache goes off.
    const qint64 free = disk.isValid() ? disk.bytesAvailable() : -1;
    if (free < minFreeBytes) {
        qputenv("MESA_SHADER_CACHE_DISABLE", "true");
        qInfo().noquote() << "--> shader cache off:"
                          << (free < 0 ? QStringLiteral("unknown") : QString::number(free >> 20)) << "MB free on"
                          << existing;
        return Choice::off;
    }
    qputenv("MESA_SHADER_CACHE_DIR", QFile::encodeName(folder));
    // Whole mebibytes with Mesa's suffix: 64 << 20 bytes becomes "64M".
    qputenv("MESA_SHADER_CACHE_MAX_SIZE", QByteArray::number(kMaxBytes >> 20) + 'M');
    return Choice::bounded;
}

} // namespace ShaderCache
