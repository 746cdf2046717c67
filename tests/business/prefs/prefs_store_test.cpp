/*
 * Checks the preferences container against the real files on disk: the main file and its backup
 * copy. Tests write through the typed setters or put raw bytes in place, then compare file
 * contents, values read back and listener calls. Writes are deferred, so a test must flush or
 * drain events before it looks at a file. To make the container take in bytes put there by hand,
 * it has to be closed and opened again, which is what the reopen helper does.
 */
#include "business/prefs/KeyValueBox.h"
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsDefines.h"
#include "fs/FsEntities.h"

#include "tests/support/TestUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// The order matters: a stored number is read as a position in the table below, so 4 means scroll.
enum class Flip { simulation, erase, cover, pan, scroll, fade, direct };
// Rows must stay in the order of the enumeration. The strings are what is written to the file, and
// they match by exact case.
const std::vector<EnumMember<Flip>> kFlips { { Flip::simulation, "simulation" }, { Flip::erase, "erase" },
    { Flip::cover, "cover" }, { Flip::pan, "pan" }, { Flip::scroll, "scroll" }, { Flip::fade, "fade" },
    { Flip::direct, "direct" } };

class PrefsStore : public ::testing::Test
{
protected:
    void SetUp() override { FsEntities::initDirsSync(); }

    static QString gs() { return FsEntities::doc() + QStringLiteral("/GetStorage.gs"); }
    static QString bak() { return FsEntities::doc() + QStringLiteral("/GetStorage.bak"); }
    // A file that is missing or cannot be opened gives an empty array, so comparing with "{}" also
    // proves that the file exists.
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A failed ASSERT leaves only this helper, not the calling test. The macro also requires the
    // function to return void.
    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // Closes the container and opens the file again, as a restart does.
    static Prefs &reopen()
    {
        // The container must be closed first; setup is then awaited so that the file has been read
        // before any test asks for a value.
        Prefs::reset();
        testsupport::await(Prefs::setup());
        return Prefs::instance();
    }
};

} // namespace

TEST_F(PrefsStore, FreshFileHoldsAnEmptyObject)
{
    // No value is written here: opening alone must create both files.
    testsupport::await(Prefs::setup());
    EXPECT_EQ(read(gs()), QByteArray("{}"));
    EXPECT_EQ(read(bak()), QByteArray("{}"));
}

TEST_F(PrefsStore, EveryKindRoundTripsExactlyAndKeepsOrder)
{
    Prefs &p = Prefs::instance();
    p.writeBool("zSwitch", true);
    p.writeInt("fontSize", 16);
    // A whole real number has to reach the file as 1.0, not 1, because the typed read refuses an
    // integer where a real is expected.
    p.writeReal("brightness", 1.0);
    p.writeReal("lineSpacing", 0.8);
    p.writeString("fontName", QStringLiteral("霞鹜文楷"));
    p.writeEnum("flip", Flip::scroll, kFlips);
    p.writeColor("lightBackgroundColor", 0xFF2C2C2Cu);
    p.writeInt("lastRead", 1718000000123LL);
    p.writeString("set", QStringLiteral("a%2Cb,c"));
    p.box.flush();
    // Keys appear in the order they were first written, not sorted, so zSwitch comes first. The
    // colour is stored as an unsigned decimal: 0xFF2C2C2C is 4281084972.
    EXPECT_EQ(read(gs()),
        QByteArray(R"({"zSwitch":true,"fontSize":16,"brightness":1.0,"lineSpacing":0.8,"fontName":"霞鹜文楷",)"
                   R"("flip":"scroll","lightBackgroundColor":4281084972,"lastRead":1718000000123,"set":"a%2Cb,c"})"));
    EXPECT_EQ(read(bak()), read(gs()));

    Prefs &q = reopen();
    EXPECT_EQ(q.box_read<bool>("zSwitch"), true);
    EXPECT_EQ(q.box_read<int>("fontSize"), 16);
    EXPECT_EQ(q.box_read<double>("brightness"), 1.0);
    EXPECT_EQ(q.box_read<double>("lineSpacing"), 0.8);
    EXPECT_EQ(q.box_read<QString>("fontName"), QStringLiteral("霞鹜文楷"));
    EXPECT_EQ(q.getEnumValue("flip", kFlips, Flip::simulation), Flip::scroll);
    EXPECT_EQ(q.readColor("lightBackgroundColor"), 0xFF2C2C2Cu);
    EXPECT_EQ(q.box_read<long long>("lastRead"), 1718000000123LL);
    // Writing back what was read gives the same file.
    q.box.save();
    q.box.flush();
    EXPECT_EQ(QString::fromUtf8(read(gs())).left(30), QStringLiteral(R"({"zSwitch":true,"fontSize":16,)"));
}

TEST_F(PrefsStore, GuardedReadsNeverFail)
{
    // Each key holds a kind of value that its typed read below does not accept. Such a read gives
    // no value, with no conversion: 2.5 is not cut to 2, and "yes" is not taken as true.
    write(gs(), R"({"fontSize":"big","brightness":1,"flag":"yes","name":3,"n":2.5})");
    Prefs &p = reopen();
    EXPECT_EQ(p.box_read<int>("fontSize"), std::nullopt);
    EXPECT_EQ(p.box_read<double>("brightness"), std::nullopt) << "an integer is not a real number";
    EXPECT_EQ(p.box_read<bool>("flag"), std::nullopt);
    EXPECT_EQ(p.box_read<QString>("name"), std::nullopt);
    EXPECT_EQ(p.box_read<int>("n"), std::nullopt);
    EXPECT_EQ(p.box_read<int>("missing"), std::nullopt);
    // The stored value stays until the key is written.
    EXPECT_TRUE(read(gs()).contains("\"big\""));
    // A write replaces the value whatever kind it had, so the key becomes readable again.
    p.writeInt("fontSize", 18);
    p.box.flush();
    EXPECT_EQ(p.box_read<int>("fontSize"), 18);
}

TEST_F(PrefsStore, EnumerationReads)
{
    // Each row passes simulation as the fallback. A number from 0 to 6 picks the member at that
    // place; anything outside, such as -1 or 99, gives the fallback.
    const struct {
        const char *name;
        const char *json;
        Flip expected;
    } cases[] = {
        { "exact name", R"("fade")", Flip::fade },
        { "wrong case", R"("Scroll")", Flip::simulation },
        { "index", "4", Flip::scroll },
        { "negative index", "-1", Flip::simulation },
        { "index out of range", "99", Flip::simulation },
        { "other kind", "true", Flip::simulation },
        { "unknown name", R"("curl")", Flip::simulation },
    };
    for (const auto &c : cases)
        EXPECT_EQ(getEnumerationValue<Flip>(ordered_json::parse(c.json), kFlips, Flip::simulation), c.expected)
            << c.name;
    // A missing value also gives the fallback. Using cover here shows that the argument is
    // returned and not simply the first member.
    EXPECT_EQ(getEnumerationValue<Flip>(std::nullopt, kFlips, Flip::cover), Flip::cover);
}

TEST_F(PrefsStore, WritesInOneRunCoalesce)
{
    Prefs &p = Prefs::instance();
    // Lets any write still pending finish first, so that the count taken next covers only the ten
    // writes of this test.
    testsupport::drainEvents();
    const int before = p.box.fileWrites();
    const auto keyOf = [](int i) { return std::string("k").append(std::to_string(i)); };
    for (int i = 0; i < 10; ++i)
        p.writeInt(keyOf(i), i);
    EXPECT_EQ(p.box.fileWrites(), before) << "the file is written after the run of code";
    testsupport::drainEvents();
    // Ten changed keys cost a single file write, made once control returns to the event loop.
    EXPECT_EQ(p.box.fileWrites(), before + 1);
    const auto j = ordered_json::parse(read(gs()).toStdString());
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(j.at(keyOf(i)), i);
}

TEST_F(PrefsStore, ListenersRunAtOnceEvenForTheSameValue)
{
    Prefs &p = Prefs::instance();
    std::vector<int> seen;
    int any = 0;
    p.box.listenKey("fontSize", [&](const ordered_json &v) { seen.push_back(v.get<int>()); });
    const int id = p.box.listen([&] { ++any; });
    p.writeInt("fontSize", 20);
    // Puts the first 20 into the file, so that the pending flag checked below can only come from
    // the second, equal write.
    testsupport::drainEvents();
    const int writes = p.box.fileWrites();
    p.writeInt("fontSize", 20);
    EXPECT_FALSE(p.box.hasPendingWrite()) << "the same value again is not written to the file";
    p.writeInt("other", 1);
    // The key listener hears both writes of 20 but not the one to the other key. The general
    // listener counts all three.
    EXPECT_EQ(seen, (std::vector<int> { 20, 20 }));
    EXPECT_EQ(any, 3);
    testsupport::drainEvents();
    // Only the new key caused this write; the repeated 20 added none.
    EXPECT_EQ(p.box.fileWrites(), writes + 1);
    EXPECT_EQ(p.box.lastChange().first, "other");
    p.box.removeListener(id);
    p.writeInt("other", 2);
    EXPECT_EQ(any, 3);
}

// A listener may write other keys while it runs (the map grows under the write that called it);
// a key written again keeps its place in the file.
TEST_F(PrefsStore, ListenersMayWriteAndRewrittenKeysKeepTheirPlace)
{
    Prefs &p = Prefs::instance();
    std::vector<int> seen;
    p.box.listenKey("first", [&](const ordered_json &v) {
        seen.push_back(v.get<int>());
        // Adding 64 keys makes the container grow while the outer write is still on the call
        // stack, so that write must not rely on a reference into the storage taken earlier. The
        // listener watches only "first", so these writes do not call it again.
        for (int i = 0; i < 64; ++i)
            p.writeInt("grown" + std::to_string(i), i);
    });
    p.writeInt("first", 7);
    EXPECT_EQ(seen, (std::vector<int> { 7 }));
    EXPECT_EQ(p.box_read<int>("first"), 7);
    EXPECT_EQ(p.box_read<int>("grown63"), 63);
    p.writeInt("first", 8);
    EXPECT_EQ(seen, (std::vector<int> { 7, 8 }));
    p.box.flush();
    // Although 64 keys were added after it, "first" still leads the file with its new value 8.
    EXPECT_TRUE(read(gs()).startsWith(R"({"first":8,"grown0":0,"grown1":1,)")) << read(gs()).left(60).toStdString();
}

// A removal is announced; a container closed for a restore keeps its listeners, leaves the
// restored file alone and announces what the file changed when it is opened again.
TEST_F(PrefsStore, ListenersOutliveAClosedFileAndHearWhatItChanged)
{
    Prefs &p = Prefs::instance();
    std::vector<ordered_json> seen;
    const int id = p.box.listenKey("fontSize", [&](const ordered_json &v) { seen.push_back(v); });
    p.writeInt("fontSize", 20);
    p.box.remove("fontSize");
    p.box.remove("fontSize"); // nothing there: nothing to announce
    // A removal reaches the key listener as a JSON null. The second removal adds no entry, so two
    // calls are seen.
    EXPECT_EQ(seen, (std::vector<ordered_json> { 20, nullptr }));

    p.writeInt("fontSize", 21);
    // Closing must come before the file is replaced, as a restore does; the 21 written just before
    // must not land on top of the new content.
    Prefs::reset();
    write(gs(), R"({"fontSize":30})");
    p.box.write("lineSpacing", 5); // while closed: kept in memory only, the restored file wins
    // Gives a deferred write the chance to run. The file has to stay as it was restored, even with
    // a value written while closed.
    QCoreApplication::processEvents();
    EXPECT_EQ(read(gs()), QByteArray(R"({"fontSize":30})"));
    // References to the preferences taken before a reset stay valid, since the object itself is
    // kept.
    EXPECT_EQ(&reopen(), &p) << "the same preferences object";
    EXPECT_EQ(seen.back(), ordered_json(30));
    EXPECT_EQ(p.box_read<int>("lineSpacing"), std::nullopt);
    // The listener survives a reset and holds a reference to a local variable, so it has to go
    // before the test ends.
    p.box.removeListener(id);
}

TEST_F(PrefsStore, TruncatedFileIsRestoredFromTheCopy)
{
    Prefs &p = Prefs::instance();
    p.writeInt("fontSize", 22);
    p.writeString("fontName", QStringLiteral("kai"));
    p.box.flush();
    const QByteArray whole = read(gs());
    // The flush left the backup equal to the main file. The two keys make 32 bytes, and the first
    // 16 end at the quote that opens the second key, which is not valid JSON.
    write(gs(), whole.left(whole.size() / 2)); // cut in the middle
    Prefs &q = reopen();
    EXPECT_EQ(q.box_read<int>("fontSize"), 22);
    EXPECT_EQ(q.box_read<QString>("fontName"), QStringLiteral("kai"));
    EXPECT_EQ(read(gs()), whole) << "the damaged file is replaced at once";
}

TEST_F(PrefsStore, BothFilesDamagedStartsEmpty)
{
    testsupport::await(Prefs::setup());
    // Closes the container before its files are overwritten, so that it cannot write over the
    // damaged bytes.
    Prefs::reset();
    write(gs(), "{\"a\":");
    write(bak(), "not json");
    Prefs &p = reopen();
    EXPECT_EQ(p.box_read<int>("a"), std::nullopt);
    EXPECT_EQ(read(gs()), QByteArray("{}"));
    // A JSON value that is not an object counts as damaged too.
    Prefs::reset();
    // This text parses without error, so syntax alone does not decide whether a file is usable:
    // the top level must be an object.
    write(gs(), "[1,2]");
    write(bak(), "");
    reopen();
    EXPECT_EQ(read(gs()), QByteArray("{}"));
}

// Damaged forms of the main file: each is set aside and the good copy restored.
TEST_F(PrefsStore, DamagedFileIsKeptAsideAndTheCopyRestored)
{
    // The last row is well-formed JSON and is refused for its depth alone.
    const struct {
        const char *name;
        QByteArray content; // empty with `directory`
        bool directory;
    } cases[] = { { "empty", "", false }, { "whitespace", " \n\t ", false }, { "truncated", "{\"fontSize\":", false },
        { "directory", "", true }, { "too deep", QByteArray(100000, '[') + QByteArray(100000, ']'), false } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Prefs::reset();
        // Clears the main file, the copy and whatever the previous row set aside, so the count
        // below starts from zero. A folder needs a recursive removal, as QFile::remove does not
        // delete one.
        for (const QString &f : QDir(FsEntities::doc()).entryList({ QStringLiteral("GetStorage*") }, QDir::AllEntries))
            QFileInfo(FsEntities::doc() + QLatin1Char('/') + f).isDir()
                ? (void)QDir(FsEntities::doc() + QLatin1Char('/') + f).removeRecursively()
                : (void)QFile::remove(FsEntities::doc() + QLatin1Char('/') + f);
        write(bak(), R"({"fontSize":22,"fontName":"kai"})");
        // The inner folder makes the one in the file's place non-empty, so it cannot be got rid of
        // with a plain rmdir.
        if (c.directory)
            ASSERT_TRUE(QDir().mkpath(gs() + QStringLiteral("/inner")));
        else
            write(gs(), c.content);
        Prefs &p = reopen();
        EXPECT_EQ(p.box_read<int>("fontSize"), 22);
        EXPECT_EQ(p.box_read<QString>("fontName"), QStringLiteral("kai"));
        EXPECT_EQ(read(bak()), QByteArray(R"({"fontSize":22,"fontName":"kai"})")) << "the copy is never lost";
        EXPECT_EQ(read(gs()), read(bak())) << "the main file is replaced by the copy";
        const QStringList aside
            = QDir(FsEntities::doc()).entryList({ QStringLiteral("GetStorage.gs.damaged-*") }, QDir::AllEntries);
        // The directory row also has empty content, so it is excluded by its flag: a folder is set
        // aside, while an empty or blank file is not.
        if (c.content.trimmed().isEmpty() && !c.directory)
            EXPECT_TRUE(aside.isEmpty()) << "an empty file holds nothing to keep";
        else
            EXPECT_EQ(aside.size(), 1) << aside.join(QLatin1Char(' ')).toStdString();
    }
}

TEST_F(PrefsStore, DamagedFileWithoutCopyIsKeptAndReportedTruthfully)
{
    Prefs::reset();
    // Without the copy there is nothing to restore from, so the container starts empty and the
    // damaged bytes must survive under another name.
    QFile::remove(bak());
    write(gs(), "{\"fontSize\": 22, \"fontName\": \"ka");
    // Held in an optional so that capturing can end right after the reopen. The text is taken out
    // first because the reset destroys the capture.
    std::optional<testsupport::LogCapture> capture(std::in_place);
    Prefs &p = reopen();
    const QString log = capture->text();
    capture.reset();
    EXPECT_EQ(p.box_read<int>("fontSize"), std::nullopt);
    EXPECT_EQ(read(gs()), QByteArray("{}"));
    const QStringList aside
        = QDir(FsEntities::doc()).entryList({ QStringLiteral("GetStorage.gs.damaged-*") }, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(read(FsEntities::doc() + QLatin1Char('/') + aside.front()),
        QByteArray("{\"fontSize\": 22, \"fontName\": \"ka"));
    // The log must not claim a restore that did not happen. It has to name the file that was set
    // aside and say that defaults are used.
    EXPECT_FALSE(log.contains(QStringLiteral("restoring from"))) << log.toStdString();
    EXPECT_TRUE(log.contains(aside.front())) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("defaults"))) << log.toStdString();
}

// 300,000 levels used to crash at the first write (recursive copy of the value).
TEST_F(PrefsStore, DeeplyNestedFileIsRefusedNotCopied)
{
    Prefs::reset();
    QFile::remove(bak());
    // The brackets balance, so this is valid JSON inside an object and only its depth can rule it
    // out.
    write(gs(), "{\"deep\":" + QByteArray(300000, '[') + QByteArray(300000, ']') + "}");
    Prefs &p = reopen();
    EXPECT_FALSE(p.box.contains("deep"));
    p.writeInt("fontSize", 23);
    p.box.flush();
    // Nothing of the refused content comes back with the next write; the file holds the new key
    // alone.
    EXPECT_EQ(read(gs()), QByteArray("{\"fontSize\":23}"));
}

TEST_F(PrefsStore, FailedWriteKeepsValuesInMemory)
{
    Prefs &p = Prefs::instance();
    QString reported;
    KeyValueBox::onWriteError = [&](const QString &e) { reported = e; };
    // The file has to go first, since mkpath cannot create a folder where a file of that name
    // exists.
    QFile::remove(gs());
    QDir().mkpath(gs()); // a folder in the file's place: the write fails
    p.writeInt("fontSize", 30);
    // Forces the write now, so the error callback has run before the checks. The value stays
    // readable although it never reached the disk.
    p.box.flush();
    EXPECT_FALSE(reported.isEmpty());
    EXPECT_EQ(p.box_read<int>("fontSize"), 30);
    QDir(gs()).removeRecursively();
}

TEST(PrefsDefines, KeyGroups)
{
    // The sizes are fixed on purpose: a key added to or dropped from a group changes its count and
    // has to be matched here.
    EXPECT_EQ(PkrStatus::keys().size(), 5);
    EXPECT_EQ(PkrLayout::keys().size(), 31);
    EXPECT_EQ(PkrTheme::keys().size(), 8);
    EXPECT_TRUE(PkrLayout::keys().contains(QStringLiteral("pagingAlgorithm")));
    EXPECT_TRUE(PkrTheme::keys().contains(QStringLiteral("darkContentBackdrop")));
}
