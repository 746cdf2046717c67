/*
 * Runs the stores for bookmarks, dialog and notice records, crash marks, interceptors, WebDAV
 * accounts and discoveries against the real main database. A test writes through a store and reads
 * back through the same store, a sibling store or raw SQL on mainDb(), so both the returned values
 * and the stored form are checked. events.take() empties the log as it reads it, so an event check
 * covers just the calls since the previous take; moving a call across one changes the expected
 * count.
 */
#include "business/dbm/RecordDbm.h"
#include "business/dbm/BookmarkDbm.h"
#include "platform/SecretStore.h"
#include "tests/business/dbm/DbmTestSupport.h"

namespace {

using namespace dbmtest;

class RecordDbmTest : public DbmEventFixture
{
};

TEST_F(RecordDbmTest, BookmarksAreKeyedByPositionAndFireAfterWrites)
{
    BookmarkDbm &dbm = *Dbm::bookmark();
    Bookmark b = Bookmark::empty();
    b.bookUrl = QStringLiteral("u");
    b.chapterIndex = 3;
    b.chapterPos = 120;
    b.content = QStringLiteral("first line");
    EXPECT_FALSE(await(dbm.has(b)));
    await(dbm.add(b));
    EXPECT_TRUE(await(dbm.has(b)));
    EXPECT_TRUE(await(dbm.has2(QStringLiteral("u"), 3, 120)));
    EXPECT_FALSE(await(dbm.has2(QStringLiteral("u"), 3, 121)));
    // The refused add must stay silent: two adds were tried, yet the log below holds one event.
    EXPECT_TRUE(errorOf(dbm.add(b)).contains(QStringLiteral("UNIQUE constraint failed")));
    EXPECT_EQ(events.take(), QStringList { "BookmarkEvent" });

    // Its URL is empty, so it must not turn up in the list for "u", and removeAll with an empty
    // string finds it.
    Bookmark empty = Bookmark::empty();
    await(dbm.add(empty));
    const auto list = await(dbm.gets(QStringLiteral("u")));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].content, QStringLiteral("first line"));
    EXPECT_EQ(list[0].createAt, b.createAt);

    EXPECT_EQ(await(dbm.removeAll(QString())), 1); // only the row with the empty URL
    EXPECT_EQ(await(dbm.remove(b)), 1);
    EXPECT_EQ(await(dbm.remove(b)), 0);
    // The four are the add of the empty bookmark, removeAll and both removes; the remove that
    // matched no row fires too.
    EXPECT_EQ(events.take(), QStringList(4, QStringLiteral("BookmarkEvent")));
}

TEST_F(RecordDbmTest, DialogAndNoticeRecordsShareOneTable)
{
    DialogRecord r;
    r.id = QStringLiteral("notice-1");
    r.recordClose(1000, 6000);
    // The table holds no such row yet, so update has to insert it and still answer 1.
    EXPECT_EQ(await(Dbm::dialogRecord()->update(r)), 1);
    r.recordClose(10000, 11000);
    await(Dbm::dialogRecord()->update(r));
    const auto viaNotices = await(Dbm::noticeRecord()->getByIds({ QStringLiteral("notice-1"), QStringLiteral("x") }));
    ASSERT_EQ(viaNotices.size(), 1u);
    // Closings add up: 1000 to 6000 lasts 5000 and 10000 to 11000 lasts 1000, so the total is 6000
    // and the longest 5000. First and last display times are the opening times, not the closing
    // ones.
    EXPECT_EQ(viaNotices[0].displayTimes, 2);
    EXPECT_EQ(viaNotices[0].totalDisplayTime, 6000);
    EXPECT_EQ(viaNotices[0].maxDisplayDuration, 5000);
    EXPECT_EQ(viaNotices[0].firstDisplayTime, 1000);
    EXPECT_EQ(viaNotices[0].lastDisplayTime, 10000);
    // The notice store found the row, yet the table defined for notices is empty: both stores use
    // the dialog table.
    EXPECT_EQ(await(mainDb().countX(tables::noticeRecord().def())), 0);
    EXPECT_TRUE(await(Dbm::dialogRecord()->getByIds({})).empty());

    // verify attaches the stored record and answers for the one entry.
    DialogOptions once;
    once.id = QStringLiteral("notice-1");
    once.condition = 0;
    // Two displays are stored, so a quantity of 2 is used up and the answer is false; raising it
    // to 3 below leaves one more.
    once.quantity = 2;
    EXPECT_FALSE(
        await(verifyDialogOptions(once, *Dbm::dialogRecord(), { QStringLiteral("windows"), QStringLiteral("1.0") })));
    ASSERT_TRUE(once.record.has_value());
    EXPECT_EQ(once.record->displayTimes, 2);
    once.quantity = 3;
    EXPECT_TRUE(
        await(verifyDialogOptions(once, *Dbm::dialogRecord(), { QStringLiteral("windows"), QStringLiteral("1.0") })));
    EXPECT_EQ(events.take(), QStringList());
}

TEST_F(RecordDbmTest, CrashMarksNeverFailInterceptorsFlipAndAccountsSealPasswords)
{
    CrashSourceDbm &crash = *Dbm::crashSource();
    EXPECT_GT(await(crash.add(QStringLiteral("https://s.example"))), 0);
    // A repeated mark answers 0 and does not throw, unlike the interceptors below, whose duplicate
    // add fails.
    EXPECT_EQ(await(crash.add(QStringLiteral("https://s.example"))), 0);
    EXPECT_EQ(await(crash.gets()).size(), 1u);
    EXPECT_EQ(await(crash.remove(QStringLiteral("https://other.example"))), 0);
    EXPECT_EQ(await(crash.deleteAll()), 1);
    EXPECT_TRUE(await(crash.gets()).empty());

    InterceptorDbm &interceptors = *Dbm::interceptor();
    Interceptor ads { QStringLiteral("ads\\.example"), 0 };
    await(interceptors.add(ads));
    EXPECT_TRUE(errorOf(interceptors.add(ads)).contains(QStringLiteral("UNIQUE")));
    Interceptor flipped = ads.copyWith();
    flipped.enabled = 1 - flipped.enabled;
    EXPECT_EQ(await(interceptors.update(flipped)), 1);
    EXPECT_EQ(await(interceptors.gets()).front().enabled, 1);
    Interceptor renamed { QStringLiteral("other"), 0 };
    EXPECT_EQ(await(interceptors.update(renamed)), 0); // a regex is changed by remove and add
    EXPECT_EQ(await(interceptors.remove(ads.regex)), 1);

    WebDavItemDbm &accounts = *Dbm::webdavItem();
    WebDavItem item;
    // The id set here is ignored; the table hands out its own, starting at 1.
    item.id = -2;
    item.url = QStringLiteral("https://dav.example/");
    item.username = QStringLiteral("me");
    item.password = QStringLiteral("hunter2-secret");
    const qint64 id = await(accounts.add(item));
    EXPECT_EQ(id, 1);
    // Raw SQL goes around the store, which would hand back the readable password, and shows what
    // the column really holds.
    const auto raw = await(mainDb().customSelect(QStringLiteral("SELECT password FROM webdavItems;")));
    EXPECT_TRUE(SecretStore::isProtected(raw.front().text(QStringLiteral("password"))));
    EXPECT_FALSE(raw.front().text(QStringLiteral("password")).contains(QStringLiteral("hunter2")));
    WebDavItem back = await(accounts.gets()).front();
    EXPECT_EQ(back.id, 1);
    EXPECT_EQ(back.password, QStringLiteral("hunter2-secret"));
    EXPECT_FALSE(back.toString().contains(QStringLiteral("hunter2")));
    EXPECT_FALSE(back.toString().contains(QStringLiteral("password")));
    back.password = QStringLiteral("changed");
    EXPECT_EQ(await(accounts.update(back)), 1);
    EXPECT_EQ(await(accounts.gets()).front().password, QStringLiteral("changed"));
    // Rows written in the clear by an older version stay readable.
    await(mainDb().customStatement(QStringLiteral("UPDATE webdavItems SET password = 'clear';")));
    EXPECT_EQ(await(accounts.gets()).front().password, QStringLiteral("clear"));
    EXPECT_EQ(await(accounts.remove(1)), 1);

    EXPECT_TRUE(await(Dbm::discovery()->gets()).empty());
    // The row is written with SQL directly. The column name group needs its quotes because it is
    // an SQL keyword.
    await(mainDb().customStatement(QStringLiteral(
        "INSERT INTO discoveries (url, name, icon, \"group\", enabled, children) VALUES ('d', 'D', '', '', 1, '');")));
    const auto found = await(Dbm::discovery()->gets());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, QStringLiteral("D"));
    // None of the stores used in this test announces its writes, so the log is still empty after
    // all the adds, updates and removes.
    EXPECT_EQ(events.take(), QStringList());
}

} // namespace
