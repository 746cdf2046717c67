// The data folder holds reading history, cookies, account passwords and provider keys: it is
// this user's alone (0700) and so is every file the app writes there (0600), whatever the umask,
// also where an older version left them open to others.

#include "CookieStore.h"
#include "business/bookprops/ReadRecordFile.h"
#include "business/dbm/DbmRegistry.h"
#include "business/dbm/TtsVoiceDbm.h"
#include "business/prefs/KeyValueBox.h"
#include "fs/FsEntities.h"
#include "platform/SecretStore.h"

#include "tests/support/TestUtil.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QNetworkCookie>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Gives only the nine permission bits. A path that cannot be examined gives 0, which equals
// neither 0700 nor 0600, so a missing file fails the checks as well.
mode_t modeOf(const QString &path)
{
    struct stat st {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0;
}

// The mode is set by chmod after the file is closed, so it is exact whatever the umask was at
// creation.
void putOpen(const QString &path, mode_t mode)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{}");
    f.close();
    ::chmod(QFile::encodeName(path).constData(), mode);
}

// Sets the umask for one scope.
struct Umask {
    // umask() sets the new mask and returns the previous one, which the destructor puts back. The
    // mask belongs to the whole process, not to this object.
    explicit Umask(mode_t mask)
        : old(::umask(mask))
    {
    }
    ~Umask() { ::umask(old); }
    mode_t old;
};

TEST(PrivateFiles, TheDataFolderAndEveryFileWrittenThereAreThisUsersAlone)
{
    // A mask of 0 takes no bits away: a file created with 0666 stays 0666. The modes found below
    // therefore cannot be owed to the environment.
    Umask open(0);
    // An older install: folders 0755, preferences and a database 0644.
    const QString doc = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QLatin1Char('/')
        + FsEntities::kDataFolderName;
    QDir().mkpath(doc);
    ::chmod(QFile::encodeName(doc).constData(), 0755);
    putOpen(doc + QStringLiteral("/GetStorage.gs"), 0644);

    FsEntities::initDirsSync();
    ASSERT_EQ(FsEntities::doc(), doc);
    EXPECT_EQ(modeOf(doc), 0700u);
    EXPECT_EQ(modeOf(FsEntities::support()), 0700u);

    KeyValueBox &prefs = KeyValueBox::open(QStringLiteral("GetStorage"), doc);
    prefs.write("fontSize", 21);
    prefs.flush();
    // A second value and a second flush, so that a preferences file already exists when this one
    // is written; the backup GetStorage.bak is among the files expected below.
    prefs.write("fontSize", 22);
    prefs.flush();
    testsupport::await(ReadRecordFile::exportReadRecord(true));
    SecretStore(QString(), false).protect(QStringLiteral("password"));
    QNetworkCookie cookie("sid", "1");
    cookie.setDomain(QStringLiteral("example.org"));
    cookie.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(30));
    PersistentCookieJar jar(doc + QStringLiteral("/.cookies"));
    jar.insertCookie(cookie);
    TtsVoice v;
    v.id = QStringLiteral("v1");
    v.api = TtsApi::http;
    // Storing a voice makes the app write to its database, so data/reader.sqlite is there to be
    // checked.
    testsupport::await(Dbm::ttsVoice()->add(v));

    QStringList files;
    for (const QString &root : { doc, FsEntities::support() }) {
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
    }
    // The files are looked up by name first. Without this, a writer that wrote nothing, or
    // elsewhere, would go unnoticed, since the last loop only judges files it finds.
    for (const char *name : { "GetStorage.gs", "GetStorage.bak", "data/reader.sqlite" })
        EXPECT_TRUE(files.contains(doc + QLatin1Char('/') + QLatin1String(name))) << name << " not written";
    EXPECT_TRUE(files.contains(ReadRecordFile::path()));
    EXPECT_TRUE(files.contains(FsEntities::support() + QStringLiteral("/secret.key")));
    EXPECT_TRUE(files.contains(jar.filePath()));
    for (const QString &file : std::as_const(files))
        EXPECT_EQ(modeOf(file), 0600u) << file.toStdString();
}

} // namespace
