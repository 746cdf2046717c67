#include "global/ShaderCache.h"

#include "tests/support/TempHome.h"

#include <QByteArray>
#include <QFileInfo>
#include <QStorageInfo>

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <optional>
#include <string>

namespace {

const char *const kMesaVariables[] = { "MESA_SHADER_CACHE_DIR", "MESA_SHADER_CACHE_MAX_SIZE",
    "MESA_SHADER_CACHE_DISABLE", "MESA_GLSL_CACHE_DIR", "MESA_GLSL_CACHE_MAX_SIZE", "MESA_GLSL_CACHE_DISABLE" };

// Mesa's variables as they are; unset while it lives, given back after.
class MesaEnvironment
{
public:
    MesaEnvironment()
    {
        for (const char *name : kMesaVariables) {
            if (qEnvironmentVariableIsSet(name))
                m_before[name] = qgetenv(name);
            qunsetenv(name);
        }
    }
    ~MesaEnvironment()
    {
        for (const char *name : kMesaVariables) {
            qunsetenv(name);
            if (const auto it = m_before.find(name); it != m_before.end())
                qputenv(name, it->second);
        }
    }
    static std::optional<QByteArray> get(const char *name)
    {
        return qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    }

private:
    std::map<std::string, QByteArray> m_before;
};

} // namespace

// Mesa's shader cache lived in the user's cache root with up to 1 GB, and mapped its files: a
// full disk killed the app with SIGBUS when the search page compiled its shaders.
TEST(ShaderCache, IsBoundedInTheAppsCacheFolderOrOffWhenTheDiskIsNearlyFull)
{
    const QString cache = testsupport::homeDir() + QStringLiteral("/cache/com.brevan.reader");
    {
        MesaEnvironment env;
        // The disk the test runs on has room.
        ASSERT_EQ(ShaderCache::configure(cache, 0), ShaderCache::Choice::bounded);
        EXPECT_EQ(MesaEnvironment::get("MESA_SHADER_CACHE_DIR"), QFile::encodeName(cache + QStringLiteral("/shaders")));
        EXPECT_TRUE(QFileInfo(cache + QStringLiteral("/shaders")).isDir());
        EXPECT_EQ(MesaEnvironment::get("MESA_SHADER_CACHE_MAX_SIZE"), QByteArray("64M"));
        EXPECT_EQ(MesaEnvironment::get("MESA_SHADER_CACHE_DISABLE"), std::nullopt);
    }
    {
        MesaEnvironment env;
        // More free space wanted than the disk has: the disk counts as nearly full.
        const qint64 free = QStorageInfo(testsupport::homeDir()).bytesAvailable();
        ASSERT_GT(free, 0);
        EXPECT_EQ(ShaderCache::configure(cache, free + (qint64(1) << 40)), ShaderCache::Choice::off);
        EXPECT_EQ(MesaEnvironment::get("MESA_SHADER_CACHE_DISABLE"), QByteArray("true"));
        EXPECT_EQ(MesaEnvironment::get("MESA_SHADER_CACHE_DIR"), std::nullopt);
    }
    for (const char *name : kMesaVariables) {
        MesaEnvironment env;
        qputenv(name, "user");
        EXPECT_EQ(ShaderCache::configure(cache, 0), ShaderCache::Choice::userSet) << name;
        for (const char *other : kMesaVariables)
            EXPECT_EQ(MesaEnvironment::get(other), other == name ? std::optional<QByteArray>("user") : std::nullopt)
                << name << " " << other;
    }
    {
        MesaEnvironment env;
        // A cache folder that cannot be made (a file in its way) measures the disk above it.
        const QString blocked = testsupport::homeDir() + QStringLiteral("/blocked");
        QFile file(blocked);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        EXPECT_EQ(ShaderCache::configure(blocked + QStringLiteral("/inside"), 0), ShaderCache::Choice::bounded);
    }
}
