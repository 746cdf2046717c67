/*
 * Gives each test a home folder of its own and an AppContext that lives inside it. The listener's
 * start hook makes a temporary folder, pointHomeAt() fills it and aims the environment at it, and
 * the context is built last so that it starts in the new home. The accessors read g_home, which is
 * empty between tests.
 */
#include "tests/support/TempHome.h"

#include "context/AppContext.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace testsupport {

namespace {
QString g_home;
QString g_realTmp;

void setEnv(const char *name, const QString &value)
{
    qputenv(name, value.toLocal8Bit());
}
} // namespace

QString homeDir()
{
    return g_home;
}

QString documentsDir()
{
    return g_home + QStringLiteral("/Documents");
}

void pointHomeAt(const QString &root)
{
    g_home = root;
    QDir().mkpath(root);
    for (const char *sub : { "Documents", ".config", ".local/share", ".cache", "tmp", "runtime" })
        QDir(root).mkpath(QString::fromLatin1(sub));
    // The XDG base directory rules demand a runtime folder that its owner alone can reach (mode
    // 0700), and Qt checks this.
    QFile::setPermissions(
        root + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setEnv("HOME", root);
    setEnv("XDG_CONFIG_HOME", root + QStringLiteral("/.config"));
    setEnv("XDG_DATA_HOME", root + QStringLiteral("/.local/share"));
    setEnv("XDG_CACHE_HOME", root + QStringLiteral("/.cache"));
    setEnv("XDG_RUNTIME_DIR", root + QStringLiteral("/runtime"));
    setEnv("XDG_DOCUMENTS_DIR", root + QStringLiteral("/Documents"));
    setEnv("TMPDIR", root + QStringLiteral("/tmp"));
    // QStandardPaths reads the user-dirs file for the documents folder.
    QFile dirs(root + QStringLiteral("/.config/user-dirs.dirs"));
    if (dirs.open(QIODevice::WriteOnly | QIODevice::Truncate))
        dirs.write("XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n");
}

// Installed by the test main: a fresh home and a fresh application context per test.
class TempHomeListener : public ::testing::EmptyTestEventListener
{
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AppContext> m_context;

    void OnTestStart(const ::testing::TestInfo &) override
    {
        // Read once, at the first start: pointHomeAt() then moves TMPDIR, so a later tempPath()
        // would name a folder inside an earlier, removed home.
        if (g_realTmp.isEmpty())
            g_realTmp = QDir::tempPath();
        m_dir = std::make_unique<QTemporaryDir>(g_realTmp + QStringLiteral("/reader-test-XXXXXX"));
        if (!m_dir->isValid())
            qFatal("cannot create a temporary home in %s", qPrintable(g_realTmp));
        pointHomeAt(m_dir->path());
        m_context = std::make_unique<AppContext>();
    }
    void OnTestEnd(const ::testing::TestInfo &) override
    {
        // The context goes while its folder still exists; removing the folder first would pull
        // files from under it.
        m_context.reset();
        m_dir.reset();
        g_home.clear();
    }
};

::testing::TestEventListener *makeTempHomeListener()
{
    return new TempHomeListener;
}

} // namespace testsupport
