// Every writer that replaces a file, run against a disk that takes no more bytes: the file
// it replaces must stay as it was, no short or temporary file may be left, the error must be
// logged and, where the writer has a caller to tell, reported.

#include "CookieStore.h"
#include "business/bookprops/ReadRecordFile.h"
#include "business/dbm/BookDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/export/BookExport.h"
#include "business/network/DioCacheManager.h"
#include "business/network/NM.h"
#include "business/prefs/KeyValueBox.h"
#include "fs/Folder.h"
#include "fs/Utils.h"
#include "global/Startup.h"
#include "platform/SecretStore.h"
#include "ui/components-shared/Toast.h"
#include "ui/exportops/FileServices.h"
#include "ui/exportops/ShareFile.h"

#include "tests/support/CappedChild.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestUtil.h"
#include "tests/support/ZipEntries.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QNetworkCookie>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The ASSERT macros need a void function and return only from put() itself, so a failure here
// fails the test but lets the caller go on. The folders above the file are made first, because
// QFile::open() creates no folders.
void put(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Every file under `folder`, relative name to content.
std::map<QString, QByteArray> snapshot(const QString &folder)
{
    std::map<QString, QByteArray> out;
    // QDir::Hidden brings in dot files, so a left-over temporary file with such a name is seen
    // too.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        // The result of open() is not looked at: a file that cannot be read is still listed, with
        // empty content.
        f.open(QIODevice::ReadOnly);
        out[QDir(folder).relativeFilePath(path)] = f.readAll();
    }
    return out;
}

// Names alone, in the map's key order, so that a failed comparison prints a short list instead of
// the content of the files.
std::vector<std::string> names(const std::map<QString, QByteArray> &files)
{
    std::vector<std::string> out;
    for (const auto &[name, bytes] : files)
        out.push_back(name.toStdString());
    return out;
}

// Each call builds a new object with the same bookUrl, so a case can shelve one and later pass
// another that stands for the same book.
std::shared_ptr<Book> bookWithOneChapter()
{
    auto book = std::make_shared<Book>();
    book->name = QStringLiteral("Capped");
    book->bookUrl = QStringLiteral("local://capped");
    book->origin = QStringLiteral("local");
    auto chapter = std::make_shared<Chapter>();
    chapter->title = QStringLiteral("One");
    chapter->content = QStringLiteral("a chapter text");
    book->chapters << chapter;
    return book;
}

// The fetch step handed to the export: it ends at once and leaves the chapter alone, since
// bookWithOneChapter() has already set its content. The co_return is what makes this a coroutine.
QCoro::Task<void> keepText(std::shared_ptr<Book>, std::shared_ptr<Chapter>)
{
    co_return;
}

// One row of the table below. setUp and write share no state but the folder they are given, so
// write has to open its store again from there.
struct WriterCase {
    const char *name;
    // Puts the old state into `folder` (before the cap).
    std::function<void(const QString &folder)> setUp;
    // Writes under the cap; the error the caller was told, empty when it was told of success.
    std::function<QString(const QString &folder)> write;
    // False for writers without a caller to tell (they log only).
    bool reports = true;
    // The folder whose files must stay as they were; empty: the case's own folder.
    std::function<QString()> watched = nullptr;
};

// Passed as a function, not as a ready path, so that ReadRecordFile::path() is asked while the
// test runs and not while the static table is built.
QString readRecordFolder()
{
    return QFileInfo(ReadRecordFile::path()).path();
}

// The expiry date lies ahead, so this is no session cookie and has not expired when it is
// inserted.
QNetworkCookie cookie(const char *name, const char *value)
{
    QNetworkCookie c(name, value);
    c.setDomain(QStringLiteral("example.org"));
    c.setPath(QStringLiteral("/"));
    c.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(30));
    return c;
}

const WriterCase kWriters[] = {
    { "Preferences",
        [](const QString &folder) {
            KeyValueBox &box = KeyValueBox::open(QStringLiteral("GetStorage"), folder);
            box.write("fontSize", 21);
            box.flush();
        },
        [](const QString &folder) {
            // The value differs from the 21 that setUp flushed, so a write that got through would
            // show in the snapshot as changed content.
            KeyValueBox &box = KeyValueBox::open(QStringLiteral("GetStorage"), folder);
            box.write("fontSize", 30);
            box.flush();
            return box.lastWriteError();
        } },
    { "PreferencesOnFirstStart", [](const QString &) {},
        [](const QString &folder) {
            // setUp wrote nothing, so the snapshot before is empty and a file of any length left
            // by open() fails the comparison of names.
            return KeyValueBox::open(QStringLiteral("GetStorage"), folder).lastWriteError();
        } },
    { "SecretKeyOnFirstStart", [](const QString &) {},
        [](const QString &folder) {
            SecretStore store(folder + QStringLiteral("/secret.key"), false);
            // protect() reports by throwing. The text of the exception becomes the reported error;
            // without an exception the empty string below fails the test, as this case has
            // `reports` at its default of true.
            try {
                store.protect(QStringLiteral("password"));
            } catch (const std::exception &e) {
                return QString::fromUtf8(e.what());
            }
            return QString();
        } },
    { "CookieJar", [](const QString &folder) { PersistentCookieJar(folder).insertCookie(cookie("old", "1")); },
        [](const QString &folder) {
            // A new jar on the folder that already holds the cookie "old". The empty string
            // returned next is not judged, because this case sets `reports` to false and is
            // checked by its files and the log alone.
            PersistentCookieJar(folder).insertCookie(cookie("new", "2"));
            return QString();
        },
        false },
    { "ReadRecord", [](const QString &) { testsupport::await(ReadRecordFile::exportReadRecord(true)); },
        [](const QString &) { return testsupport::errorOf(ReadRecordFile::exportReadRecord(true)); }, true,
        &readRecordFolder },
    { "ImageCacheRecord",
        [](const QString &folder) {
            // Only the record is put here, not the x.png it names, so the record is the one file
            // the snapshot compares.
            put(folder + QStringLiteral("/dio_file_cache.json"),
                R"({"https://a.example/x.png":{"relativePath":"x.png","validTill":0,"eTag":"","touched":0,"length":3}})");
        },
        [](const QString &folder) {
            DioCacheManager cache(folder);
            cache.emptyCache();
            // Waiting for flush() keeps the cap in force until that task has ended, as the cap is
            // lifted once this function returns.
            testsupport::await(cache.flush());
            return QString();
        },
        false },
    { "Download", [](const QString &folder) { put(folder + QStringLiteral("/file.json"), R"({"old":1})"); },
        [](const QString &folder) {
            testsupport::LoopbackHttpServer server;
            // The body served differs from the {"old":1} already stored under the target name, so
            // a replaced file cannot pass for the old one.
            server.route("/file.json", testsupport::HttpResponse::text(R"({"new":2})", "application/json"));
            try {
                NM nm;
                testsupport::await(
                    nm.download(server.url(QStringLiteral("/file.json")), folder + QStringLiteral("/file.json")));
            } catch (const std::exception &e) {
                return QString::fromUtf8(e.what());
            }
            return QString();
        } },
    { "BookExport", [](const QString &folder) { put(folder + QStringLiteral("/Capped.txt"), "old export"); },
        [](const QString &folder) {
            const bool ok = testsupport::await(
                BookExport::saveTo(bookWithOneChapter(), folder + QStringLiteral("/Capped.txt"), &keepText));
            // saveTo() answers with a bool, not a reason. Any text that is not empty will do here,
            // since the test only asks whether something was reported.
            return ok ? QString() : QStringLiteral("failed");
        } },
    { "BookList", [](const QString &) {},
        [](const QString &folder) {
            const auto path = testsupport::await(
                BookExport::shareList({ bookWithOneChapter() }, folder, QDateTime(QDate(2024, 5, 1), QTime(8, 0))));
            return path ? QString() : QStringLiteral("failed");
        } },
    { "SaveAsCopy",
        [](const QString &folder) {
            // Source and target both lie in the watched folder, so the comparison also covers the
            // source, which copying must not change.
            put(folder + QStringLiteral("/from/book.txt"), "the new text");
            put(folder + QStringLiteral("/to/book.txt"), "the old text");
        },
        [](const QString &folder) {
            return ShareFile::copyTo(
                folder + QStringLiteral("/from/book.txt"), folder + QStringLiteral("/to/book.txt"));
        } },
    { "ZipIntoFolder", [](const QString &folder) { put(folder + QStringLiteral("/index.html"), "<p>old</p>"); },
        [](const QString &folder) {
            // The archive's single entry has the name of the page already there, so unpacking has
            // to replace a file and not just add one. The returned text is taken as the error as
            // it is.
            return Utils::extractZip(testsupport::zipOf({ { QStringLiteral("index.html"), "<p>new</p>" } }), folder);
        } },
};

// GoogleTest finds this overload through the namespace of WriterCase and prints the name;
// otherwise it would fall back to dumping the bytes of the struct.
void PrintTo(const WriterCase &c, std::ostream *os)
{
    *os << c.name;
}

class CappedWrite : public ::testing::TestWithParam<WriterCase>
{
};

// A full disk emptied the preferences file (and cut its copy short) without a log line:
// `QSaveFile::commit()` took a failed last flush for success.
TEST_P(CappedWrite, KeepsTheOldFileLogsAndReports)
{
    // Where runsInChild() gives true, nothing below is run, so the set-up, the cap and the checks
    // all take place in one and the same process.
    if (testsupport::runsInChild())
        return;
    const WriterCase &c = GetParam();
    const QString own = testsupport::homeDir() + QStringLiteral("/writer");
    QDir().mkpath(own);
    c.setUp(own);
    // Asked after setUp, and the snapshot is taken after it too: what setUp wrote is the old state
    // that must survive. For "ReadRecord" this is the folder of the record, not the case's own.
    const QString folder = c.watched ? c.watched() : own;
    const auto before = snapshot(folder);

    QString reported;
    // The capture starts before the cap and outlives it, so messages logged while the write fails
    // can still be read below.
    testsupport::LogCapture log(true);
    {
        // The cap covers the write and nothing else. It is lifted at the closing brace, before the
        // second snapshot and before the checks may have failures to print.
        testsupport::FileSizeCap cap(0);
        reported = c.write(own);
    }
    const auto after = snapshot(folder);
    EXPECT_EQ(names(after), names(before)) << "no file appears or goes";
    EXPECT_TRUE(after == before) << "every file keeps its content";
    EXPECT_TRUE(log.text().contains(QStringLiteral("cannot write"))) << log.text().toStdString();
    if (c.reports) {
        EXPECT_FALSE(reported.isEmpty()) << "the caller is told";
    }
}

// The last argument makes the test names, as in
// Writers/CappedWrite.KeepsTheOldFileLogsAndReports/CookieJar. GoogleTest wants these unique and
// made of letters, digits and underscores, which binds the names in the table.
INSTANTIATE_TEST_SUITE_P(
    Writers, CappedWrite, ::testing::ValuesIn(kWriters), [](const auto &info) { return std::string(info.param.name); });

// One kind of write the user is told of, failed and then done again.
struct NoticeCase {
    const char *name;
    WriteNotice::Kind kind;
    std::function<void()> setUp; // before the cap
    std::function<void()> write; // may throw
};

// Must run before the cap, as it stores the book through Dbm::book(); the cases use it for that
// effect and drop the returned pointer.
std::shared_ptr<Book> shelvedBook()
{
    auto book = bookWithOneChapter();
    testsupport::await(Dbm::book()->add(*book));
    return book;
}

QString bookFile()
{
    const QString path = testsupport::homeDir() + QStringLiteral("/Dropped.txt");
    // The 28 bytes of text repeated 100 times give a file of 2800 bytes.
    put(path, QByteArray("Chapter 1\nOnce upon a time.\n").repeated(100));
    return path;
}

const NoticeCase kNotices[] = {
    { "Import", WriteNotice::Kind::import, [] { bookFile(); },
        [] {
            // Takes away the copy an earlier attempt may have left, so that every attempt has the
            // file to import again. It is no error when there is none.
            QFile::remove(Folder::book().directory() + QStringLiteral("/Dropped.txt"));
            testsupport::await(FileServices::dealFiles({ testsupport::homeDir() + QStringLiteral("/Dropped.txt") }));
        } },
    { "Position", WriteNotice::Kind::position, [] { shelvedBook(); },
        [] {
            // The counter is static so that it lives on between calls: the four attempts pass
            // pages 1, 2, 3 and 4, never the same position twice.
            static int page = 0;
            testsupport::await(Dbm::book()->read(bookWithOneChapter(), 0, ++page));
        } },
    { "Preferences", WriteNotice::Kind::preferences, [] {},
        [] {
            // Counts up for the same reason: the attempts write 11, 12, 13 and 14.
            static int size = 10;
            KeyValueBox &box = KeyValueBox::open(QStringLiteral("GetStorage"), testsupport::homeDir());
            box.write("fontSize", ++size);
            box.flush();
        } },
    { "ReadRecord", WriteNotice::Kind::readRecord, [] { shelvedBook(); },
        [] { testsupport::await(ReadRecordFile::exportReadRecord(true)); } },
};

void PrintTo(const NoticeCase &c, std::ostream *os)
{
    *os << c.name;
}

class WriteNotices : public ::testing::TestWithParam<NoticeCase>
{
};

// On a full disk an import failed with a log line only and a failed position save was not
// shown at all: each kind of failed write is told in the toast, once until one succeeds again.
TEST_P(WriteNotices, AreToldOnceUntilAWriteSucceeds)
{
    if (testsupport::runsInChild())
        return;
    const NoticeCase &c = GetParam();
    Startup::tellWriteFailures();
    c.setUp();
    QStringList told;
    // The notice text with an empty reason serves as the prefix by which the slot below tells this
    // kind's notice from other error toasts.
    const QString prefix = Startup::writeNoticeText(c.kind, QString());
    QObject::connect(Toast::instance(), &Toast::messageChanged, [&told, &prefix] {
        const Toast *toast = Toast::instance();
        if (toast->showing() && toast->kind() == QLatin1String("error") && toast->message().startsWith(prefix))
            told << toast->message();
    });
    // The optional creates the cap only for a full disk. It lives inside the try block, so it is
    // gone again whether write() returns or throws.
    auto attempt = [&c](bool full) {
        try {
            std::optional<testsupport::FileSizeCap> cap;
            if (full)
                cap.emplace(0);
            c.write();
        } catch (const std::exception &) {
            // the notice is the point here
        }
    };
    // The count over the four attempts: the first failure gives 1, the second leaves it at 1, the
    // success leaves it at 1 and arms the notice again, and the last failure gives 2.
    attempt(true);
    attempt(true);
    ASSERT_EQ(told.size(), 1) << told.join(QLatin1Char('\n')).toStdString();
    EXPECT_GT(told.front().size(), prefix.size()) << "with the reason: " << told.front().toStdString();
    attempt(false);
    EXPECT_EQ(told.size(), 1) << "a write that succeeds tells nothing";
    attempt(true);
    EXPECT_EQ(told.size(), 2) << "told again after a write succeeded";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, WriteNotices, ::testing::ValuesIn(kNotices), [](const auto &info) { return std::string(info.param.name); });

} // namespace
