/*
 * Checks what DatabaseNotice::run() gives when a database file cannot be opened and when both can.
 * The parameterised test plants a file that is no database at one of two paths, awaits the notice
 * and compares its text with the path, then reads the file again to see that no byte changed. The
 * other tests expect a null result when nothing is damaged and look for the key phrases in the
 * English message. FsEntities::initDirsSync() comes first wherever paths are used.
 */
#include "business/dbm/ChapterContentDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "fs/Folder.h"
#include "fs/FsEntities.h"
#include "global/DatabaseNotice.h"
#include "ui/components-shared/AppTranslation.h"

#include "tests/support/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>

#include <gtest/gtest.h>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

struct DamagedCase {
    const char *name;
    // A function, so that the path is worked out inside the test, after initDirsSync(), and not
    // when the parameters are registered.
    QString (*path)();
};

class DamagedDatabase : public ::testing::TestWithParam<DamagedCase>
{
};

// A damaged database was refused untouched, but the user saw only an empty start page.
TEST_P(DamagedDatabase, IsNamedInANoticeAndLeftAsItIs)
{
    FsEntities::initDirsSync();
    const QString path = GetParam().path();
    QDir().mkpath(QFileInfo(path).path());
    // 47 bytes repeated 200 times make 9400, more than the 100 bytes of an SQLite header, and they
    // do not begin with the header's fixed text.
    const QByteArray damaged = QByteArray("not a database, but a user's file all the same\n").repeated(200);
    {
        // The inner block closes the file, so all bytes are written out before the notice code
        // opens it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(damaged);
    }
    // The test owns the returned box; a null pointer means there was nothing to tell.
    std::unique_ptr<QMessageBox> box(testsupport::await(DatabaseNotice::run()));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->objectName(), QStringLiteral("databaseKept"));
    EXPECT_EQ(box->text(), DatabaseNotice::text(path));
    EXPECT_TRUE(box->text().contains(QDir::toNativeSeparators(path))) << box->text().toStdString();
    EXPECT_FALSE(box->detailedText().isEmpty()) << "the reason is there for who asks";
    EXPECT_EQ(readAll(path), damaged) << "the file is left as it is";
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedDatabase,
    ::testing::Values(DamagedCase { "Main", [] { return Folder::data().filePath(QStringLiteral("reader.sqlite")); } },
        DamagedCase { "Content", [] { return Folder::content().filePath(QStringLiteral("content.sqlite")); } }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(DatabaseNotice, NoNoticeWhenBothFilesOpen)
{
    FsEntities::initDirsSync();
    QDir().mkpath(Folder::content().directory());
    EXPECT_EQ(testsupport::await(DatabaseNotice::run()), nullptr);
}

TEST(DatabaseNotice, TextSaysWhichFileThatItWasKeptAndWhatToDo)
{
    // This is the raw template: @name is still in it because no file name has been filled in.
    const QString text = AppTranslation::translate(
        LocaleId { QStringLiteral("en"), QStringLiteral("US") }, QStringLiteral("error_databaseKept"));
    EXPECT_TRUE(text.contains(QStringLiteral("@name")));
    EXPECT_TRUE(text.contains(QStringLiteral("left as it is")));
    EXPECT_TRUE(text.contains(QStringLiteral("backup")));
    EXPECT_TRUE(text.contains(QStringLiteral("move the file")));
}

} // namespace
