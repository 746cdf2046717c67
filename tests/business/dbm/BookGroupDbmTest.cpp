/*
 * Checks how book groups are serialised and how the group manager stores them in a test database.
 * The JSON tests need no database and compare whole strings, so key order counts as well. The
 * database test runs as one sequence: the ids a and b taken at the start are used by later steps,
 * and each take() hands over only the events since the previous one.
 */
#include "business/dbm/BookGroupDbm.h"
#include "tests/business/dbm/DbmTestUtil.h"

using namespace dbmtest;

namespace {

class BookGroupDbmTest : public DbmFixture
{
};

TEST(BookGroupJson, EmptyGroupAndCopies)
{
    EXPECT_EQ(BookGroup::empty().toString(),
        QStringLiteral(
            R"({"groupId":-1,"groupName":"","cover":"","order":0,"enableRefresh":true,"show":true,"bookSort":-1})"));
    BookGroup hidden = BookGroup::empty();
    hidden.show = false;
    hidden.cover = QStringLiteral("c.png");
    hidden.books.push_back(Book());
    hidden.editing = true;
    // The copy takes the new id and name and carries over cover and show, but books and editing
    // fall back to their defaults.
    const BookGroup copy = hidden.copyWith(0, QStringLiteral("未分组"));
    EXPECT_EQ(copy.toJson().dump(),
        R"({"groupId":0,"groupName":"未分组","cover":"c.png","order":0,"enableRefresh":true,"show":false,"bookSort":-1})");
    EXPECT_TRUE(copy.books.empty());
    EXPECT_FALSE(copy.editing);
}

TEST_F(BookGroupDbmTest, WritesFireGroupEventAfterTheirStatement)
{
    Recorder events;
    auto groups = Dbm::group();
    const qint64 a = await(groups->add(QStringLiteral("A")));
    const qint64 b = await(groups->add(QStringLiteral("B"), false));
    EXPECT_GT(b, a);
    EXPECT_EQ(events.take(), (QStringList { "GroupEvent", "GroupEvent" }));

    // A name already taken fails on its constraint and fires nothing.
    EXPECT_TRUE(errorOf(groups->add(QStringLiteral("A"))).contains(QStringLiteral("UNIQUE constraint failed")));
    EXPECT_TRUE(events.take().isEmpty());

    EXPECT_EQ(await(groups->gets()).size(), 2u);
    // The flag selects by visibility: B was added with false, so it alone comes back, while the
    // call without an argument counted both groups.
    const auto hidden = await(groups->gets(false));
    ASSERT_EQ(hidden.size(), 1u);
    EXPECT_EQ(hidden.front().groupName, QStringLiteral("B"));
    EXPECT_EQ(hidden.front().bookSort, -1);
    EXPECT_TRUE(hidden.front().enableRefresh);

    BookGroup renamed = *await(groups->getById(a));
    renamed.groupName = QStringLiteral("A2");
    renamed.order = 4;
    EXPECT_EQ(await(groups->update(renamed)), 1);
    EXPECT_EQ(await(groups->changeCover(renamed, QStringLiteral("cover.jpg"))), 1);
    EXPECT_EQ(renamed.cover, QStringLiteral("cover.jpg"));
    const auto stored = *await(groups->getById(a));
    EXPECT_EQ(stored.groupName, QStringLiteral("A2"));
    EXPECT_EQ(stored.order, 4);
    EXPECT_EQ(stored.cover, QStringLiteral("cover.jpg"));
    EXPECT_FALSE(await(groups->getById(999)).has_value());
    EXPECT_EQ(await(groups->removeById(999)), 0);
    // Three writes, three events: the removal of id 999 announces itself although it matched no
    // row.
    EXPECT_EQ(events.take(), (QStringList { "GroupEvent", "GroupEvent", "GroupEvent" }));

    // Ids keep growing after the highest one is deleted.
    EXPECT_EQ(await(groups->removeGroups({ b })), 1);
    const qint64 c = await(groups->add(QStringLiteral("C")));
    EXPECT_GT(c, b);
    EXPECT_EQ(await(groups->removeGroups({})), 0);
}

} // namespace
