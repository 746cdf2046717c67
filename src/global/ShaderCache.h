#pragma once

#include <QString>
#include <QtGlobal>

// Where Mesa keeps the GL shaders it compiled. By default it maps files of up to 1 GB under the
// user's cache root, and a write into that mapping on a full disk kills the app with SIGBUS on
// the render thread. Before the GUI starts, unless the user set any of Mesa's cache variables,
// the cache goes into a folder of the app's cache folder with a bounded size, or is turned off
// when that disk is nearly full.
namespace ShaderCache {

inline constexpr qint64 kMaxBytes = qint64(64) << 20;
// Below this much free space at start the cache is off.
inline constexpr qint64 kMinFreeBytes = 4 * kMaxBytes;

enum class Choice {
    userSet, // the environment already names one of Mesa's cache variables
    bounded, // MESA_SHADER_CACHE_DIR and MESA_SHADER_CACHE_MAX_SIZE set
    off, // MESA_SHADER_CACHE_DISABLE set
};

// Sets Mesa's variables for `cacheFolder` (made when missing) and logs the choice.
Choice configure(const QString &cacheFolder, qint64 minFreeBytes = kMinFreeBytes);
// The app's cache folder, before the application object exists.
QString appCacheFolder();

} // namespace ShaderCache
