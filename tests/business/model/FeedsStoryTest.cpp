/*
 * Checks how feed entries and stories are read from JSON, filtered and written back. Feed tests
 * load fixture files through fixtureJson and readFeed and run the resulting DialogOptions through
 * the display, filter and update rules; story tests parse literals instead. The filter changes the
 * list it is given as well as returning the entries to show. A wrong type either throws
 * jsonread::TypeError or, inside a guarded block, ends the reading quietly and keeps what came
 * before.
 */
#include "business/model/Records.h"
#include "business/model/Story.h"
#include "tests/support/Fixtures.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Uses EXPECT_TRUE because ASSERT_TRUE cannot stand in a function that returns a value. If the
// file does not open, parse gets empty bytes and throws, so the test still ends there.
ojson fixtureJson(const char *name)
{
    QFile f(testsupport::fixturesDir() + QStringLiteral("/feeds/") + QString::fromLatin1(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    return ojson::parse(bytes.constBegin(), bytes.constEnd());
}

QList<DialogOptions> readFeed(const char *name)
{
    QList<DialogOptions> out;
    for (const ojson &o : fixtureJson(name))
        out << DialogOptions::fromJson(o);
    return out;
}

DialogRecord recordOf(const QString &id, qint64 displayTimes, qint64 lastDisplayTime = 0)
{
    DialogRecord r;
    r.id = id;
    r.displayTimes = displayTimes;
    r.lastDisplayTime = lastDisplayTime;
    r.firstDisplayTime = lastDisplayTime;
    return r;
}

QStringList idsOf(const QList<DialogOptions> &list)
{
    QStringList out;
    for (const auto &o : list)
        out << o.id;
    return out;
}

TEST(Feeds, FixturesReadAndWriteBackInOrder)
{
    const auto dialogs = readFeed("dialogs.json");
    ASSERT_EQ(dialogs.size(), 4);
    EXPECT_EQ(dialogs[0].condition, 0);
    EXPECT_FALSE(dialogs[0].showCancelButton);
    EXPECT_TRUE(dialogs[0].showConfirmButton);
    EXPECT_EQ(dialogs[2].condition, -1);
    EXPECT_EQ(dialogs[1].toJson().begin().key(), "id");
    EXPECT_EQ(dialogs[1].toJson().size(), 19u);
    EXPECT_EQ(readFeed("notices.json")[1].messageType, 3);

    // One wrongly typed entry fails the feed's reading.
    bool failed = false;
    try {
        readFeed("notices_wrong_type.json");
    } catch (const jsonread::TypeError &) {
        failed = true;
    }
    EXPECT_TRUE(failed);

    const ojson logs = fixtureJson("version_log.json");
    EXPECT_EQ(VersionLog::fromJson(logs[1]).date, QString());
    EXPECT_EQ(VersionLog::fromJson(logs[0]).toJson().dump(), logs[0].dump());
    const ojson channels = fixtureJson("feedback.json");
    EXPECT_EQ(FeedbackChannel::fromJson(channels[0]).toJson().dump(), channels[0].dump());
    EXPECT_EQ(FeedbackChannel::fromJson(channels[1]).click, 1);
    EXPECT_THROW(FeedbackChannel::fromJson(ojson::parse(R"({"id":"1"})")), jsonread::TypeError);
}

// condition picks the rule and quantity is its limit: 0 counts displays, 1 compares with the
// clock, 2 the total time, 3 the gap since the last display, 4 the longest display. A record
// exactly on the limit is not shown. -1 and an unknown condition such as 5 show the entry
// regardless.
TEST(Feeds, DisplayRulesAreStrict)
{
    const qint64 now = 10'000'000'000;
    struct Case {
        const char *name;
        qint64 condition, quantity;
        DialogRecord record;
        bool shown;
    };
    DialogRecord r;
    r.displayTimes = 1;
    r.totalDisplayTime = 500;
    r.maxDisplayDuration = 300;
    // 30 days are 30 * 86'400'000 = 2'592'000'000 ms, so this record sits exactly on the limit of
    // rule 3 and its copy one millisecond older is just past it.
    r.lastDisplayTime = now - 2'592'000'000;
    DialogRecord older = r;
    older.lastDisplayTime -= 1;
    const Case cases[] = {
        { "always", -1, 0, r, true },
        { "once, shown once", 0, 1, r, false },
        { "twice, shown once", 0, 2, r, true },
        { "until an instant past", 1, now, r, false },
        { "until an instant ahead", 1, now + 1, r, true },
        { "total time reached", 2, 500, r, false },
        { "exactly 30 days since the last", 3, 2'592'000'000, r, false },
        { "more than 30 days since the last", 3, 2'592'000'000, older, true },
        { "longest display below", 4, 301, r, true },
        { "unknown rule", 5, 0, r, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DialogOptions o;
        o.condition = c.condition;
        o.quantity = c.quantity;
        EXPECT_EQ(o.isShow(c.record, now), c.shown);
    }

    DialogRecord fresh;
    fresh.recordClose(1000, 6000);
    EXPECT_EQ(fresh.firstDisplayTime, 1000);
    EXPECT_EQ(fresh.lastDisplayTime, 1000);
    EXPECT_EQ(fresh.totalDisplayTime, 5000);
    EXPECT_EQ(fresh.maxDisplayDuration, 5000);
    EXPECT_EQ(fresh.displayTimes, 1);
}

TEST(Feeds, FilterByRecordsVersionsPlatformsAndTypes)
{
    // The filter takes no time argument, so records are dated relative to the real clock. Time
    // spent in the test only widens the gaps, so a record 86'400'001 ms old stays over a day old.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    struct Case {
        const char *name;
        QString platform, version;
        QList<DialogRecord> records;
        QStringList shown;
    };
    const QString welcome = QStringLiteral("welcome-2024"), update = QStringLiteral("update-3.2.0"),
                  newest = QStringLiteral("newest-only"), android = QStringLiteral("android-only");
    // welcome shows once only. update returns after a day, unless the app is already at 3.2.0.
    // newest, once recorded, is held back on 3.1.0 but shown on 3.2.0. The android platform keeps
    // only its own entry, while windows and linux let that same entry through.
    const Case cases[] = {
        { "first start: all pass", "windows", "3.0.0", {}, { welcome, update, newest, android } },
        { "shown once before", "windows", "3.0.0", { recordOf(welcome, 1) }, { update, newest, android } },
        { "update seen lately", "windows", "3.0.0", { recordOf(update, 1, now - 1000) }, { welcome, newest, android } },
        { "update seen a day ago", "windows", "3.0.0", { recordOf(update, 1, now - 86'400'001) },
            { welcome, update, newest, android } },
        { "up to date", "windows", "3.2.0", { recordOf(update, 1, 0) }, { welcome, newest, android } },
        { "newest notice on an old version", "windows", "3.1.0", { recordOf(newest, 1) },
            { welcome, update, android } },
        { "newest notice on the newest", "windows", "3.2.0", { recordOf(newest, 1) },
            { welcome, update, newest, android } },
        { "phone platforms test the platform", "android", "3.0.0", {}, { android } },
        { "other platforms do not", "linux", "3.0.0", {}, { welcome, update, newest, android } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Read again for each case because the filter attaches records to these options; a shared
        // list would carry one case's records into the next.
        QList<DialogOptions> options = readFeed("dialogs.json");
        const auto shown = filterDialogOptionsByRecords(options, c.records, { c.platform, c.version });
        EXPECT_EQ(idsOf(shown), c.shown);
    }

    // Forced the first time it shows, and every considered entry gets a record.
    QList<DialogOptions> options = readFeed("dialogs.json");
    const auto shown = filterDialogOptionsByRecords(options, {}, { QStringLiteral("windows"), QStringLiteral("2.8") });
    EXPECT_EQ(shown[1].updateType, 3);
    EXPECT_EQ(shown[1].updateText(), QStringLiteral("update_force"));
    for (const auto &o : options) {
        ASSERT_TRUE(o.record.has_value());
        EXPECT_EQ(o.record->id, o.id);
    }

    // A version that cannot be compared drops that entry only.
    QList<DialogOptions> broken = readFeed("dialogs.json");
    broken[1].recommendedVersion = QStringLiteral("3.x");
    EXPECT_EQ(idsOf(filterDialogOptionsByRecords(broken, {}, { QStringLiteral("windows"), QStringLiteral("3.0.0") })),
        (QStringList { welcome, newest, android }));
}

TEST(Feeds, UpdateTypesAndTexts)
{
    struct Case {
        const char *app, *latest, *recommended, *force;
        int type;
        const char *text;
    };
    const Case cases[] = {
        { "3.0.0", "3.2.0", "", "", 1, "update_latest" },
        { "3.0.0", "3.2.0", "3.1", "", 2, "update_recommended" },
        { "3.0.0", "3.2.0", "3.1", "3.0.1", 3, "update_force" },
        { "3.2.0", "3.2.0", "", "", 0, "update_noNeed" },
        { "", "", "", "", 0, "update_noNeed" },
        { "2.2.9", "2.2.10", "", "", 1, "update_latest" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.app);
        DialogOptions o;
        // Needed before generateUpdateType: with the default type updateType stays 0, as the
        // notice at the end shows with versions 1 and 9.
        o.type = 2;
        o.appVersion = QString::fromLatin1(c.app);
        o.latestVersion = QString::fromLatin1(c.latest);
        o.recommendedVersion = QString::fromLatin1(c.recommended);
        o.forceUpdateVersion = QString::fromLatin1(c.force);
        o.generateUpdateType();
        EXPECT_EQ(o.updateType, c.type);
        EXPECT_EQ(o.updateText(), QString::fromLatin1(c.text));
    }
    DialogOptions notice;
    notice.latestVersion = QStringLiteral("9");
    notice.appVersion = QStringLiteral("1");
    notice.generateUpdateType();
    EXPECT_EQ(notice.updateType, 0);
}

TEST(Story, ReadsLinksArticleAndBookWithItsGuardedBlock)
{
    const Story onlyHref = Story::fromJson(ojson::parse(R"({"href":"https://p.example/1"})"));
    EXPECT_EQ(onlyHref.href, QStringLiteral("https://p.example/1"));
    EXPECT_TRUE(onlyHref.chapters.isEmpty());
    // An absent key still yields a present node with default values, whereas Story::empty() leaves
    // these members without one. A present toc is therefore no sign that the JSON had one.
    ASSERT_TRUE(onlyHref.toc && onlyHref.nextPage && onlyHref.book);
    EXPECT_EQ(onlyHref.toc->ref, -1);
    EXPECT_EQ(onlyHref.toc->href, QString());
    EXPECT_FALSE(Story::empty().toc.has_value());
    EXPECT_FALSE(Story::empty().book.has_value());

    const Story nulls = Story::fromJson(ojson::parse(
        R"({"chapters":[{"title":"One","href":"/1","ref":1},null,{"title":"Two","href":"/2"}],"isToc":true})"));
    ASSERT_EQ(nulls.chapters.size(), 2);
    EXPECT_EQ(nulls.chapters[1].ref, -1);
    EXPECT_TRUE(nulls.isToc);

    // The ref 2.5 is not an integer, which ends the guarded block: the chapter list stays empty,
    // and toc and article, which come later, keep their initial state.
    const Story badChapter = Story::fromJson(
        ojson::parse(R"({"chapters":[{"href":"/1","ref":2.5}],"toc":{"href":"/toc"},"article":{"length":3}})"));
    EXPECT_TRUE(badChapter.chapters.isEmpty());
    EXPECT_FALSE(badChapter.toc.has_value());
    EXPECT_EQ(badChapter.article.length, 0);

    // Here the failure comes later, in maybePages, so the chapter already read is kept while toc
    // is again not reached.
    const Story badPage = Story::fromJson(
        ojson::parse(R"({"chapters":[{"href":"/1"}],"maybePages":[{"href":5}],"toc":{"href":"/toc"}})"));
    EXPECT_EQ(badPage.chapters.size(), 1);
    EXPECT_TRUE(badPage.maybePages.isEmpty());
    EXPECT_FALSE(badPage.toc.has_value());

    EXPECT_THROW(Story::fromJson(ojson::parse(R"({"title":5})")), jsonread::TypeError);
    EXPECT_THROW(Story::fromJson(ojson::parse(R"({"isBook":"yes"})")), jsonread::TypeError);

    const Story full = Story::fromJson(ojson::parse(
        R"({"href":"h","article":{"title":"A","length":1234.9},"book":{"name":"B","lastChapter":"L"},"isBook":true})"));
    EXPECT_EQ(full.article.length, 1234);
    EXPECT_EQ(full.book->name, QStringLiteral("B"));
    const ojson written = full.toJson();
    EXPECT_EQ(written.size(), 16u);
    EXPECT_EQ(Story::fromJson(written).toJson().dump(), written.dump());
}

TEST(Story, NodesAreEqualByHrefAndBecomeChapters)
{
    // Only href counts for equality, so a and b match despite different titles and refs. qHash
    // must follow the same rule, or equal nodes would be missed in hashed containers.
    StoryNode a = StoryNode::fromJson(ojson::parse(R"({"title":"One","href":"/c/1","ref":3})"));
    StoryNode b = StoryNode::fromJson(ojson::parse(R"({"title":"Other","href":"/c/1"})"));
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    // index lives in memory only: the JSON leaves it out and reading gives 0, but chapter()
    // carries it over.
    a.index = 7;
    EXPECT_EQ(a.toJson().dump(), R"({"title":"One","href":"/c/1","ref":3})");
    EXPECT_EQ(StoryNode::fromJson(a.toJson()).index, 0);
    const Chapter c = a.chapter();
    EXPECT_EQ(c.index, 7);
    EXPECT_EQ(c.title, QStringLiteral("One"));
    EXPECT_EQ(c.url, QStringLiteral("/c/1"));
    EXPECT_EQ(c.bookUrl, QString());
}

} // namespace
