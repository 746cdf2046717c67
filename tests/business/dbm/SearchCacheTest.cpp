/*
 * Drives the cached search results and the search-word history through the Dbm accessors. Times
 * are passed in rather than read from the clock, except where the default expiry is tried, so
 * expiry and ordering come out the same on each run. The steps of a test build on each other: the
 * expected counts follow from the rows the earlier calls left, so adding or moving a step changes
 * later numbers.
 */
#include "business/dbm/SearchBookDbm.h"
#include "business/dbm/SearchKeywordDbm.h"
#include "tests/business/dbm/DbmTestUtil.h"

using namespace dbmtest;

namespace {

class SearchCacheTest : public DbmFixture
{
};

SearchBook result(const QString &origin, const QString &keyword, const QString &url, qint64 time)
{
    SearchBook b;
    b.origin = origin;
    b.keyword = keyword;
    b.bookUrl = url;
    b.name = QStringLiteral("Name ") + url;
    b.time = time;
    b.sourceWeight = 9;
    return b;
}

TEST_F(SearchCacheTest, ResultsByWordAndSourceAndTheirExpiry)
{
    Recorder events;
    auto cache = Dbm::searchBook();
    constexpr qint64 day = 86'400'000;
    const qint64 now = 100 * day;
    await(cache->addAll({ result("s1", "w", "a", now - 5 * day + 1), result("s1", "w", "b", now - 5 * day - 1),
        result("s2", "w", "a", now), result("s1", "x", "a", now) }));
    EXPECT_EQ(await(cache->getsByKeyword(QStringLiteral("w"))).size(), 3u);
    const auto one = await(cache->gets(QStringLiteral("s2"), QStringLiteral("w")));
    ASSERT_EQ(one.size(), 1u);
    // result() sets a weight of 9, but the cache does not keep it, so the row reads back with 0.
    EXPECT_EQ(one.front().sourceWeight, 0);
    EXPECT_EQ(one.front().name, QStringLiteral("Name a"));

    // A batch holding a result already cached writes nothing.
    EXPECT_TRUE(errorOf(cache->addAll({ result("s3", "w", "new", now), result("s1", "w", "a", now) }))
                    .contains(QStringLiteral("UNIQUE constraint failed")));
    EXPECT_TRUE(await(cache->gets(QStringLiteral("s3"), QStringLiteral("w"))).empty());

    // The cutoff is now - 5 days: "b" is a millisecond older and goes, "a" is a millisecond
    // younger and stays.
    EXPECT_EQ(await(cache->deleteExpiredAt(now, 5)), 1);
    // Exactly the window old stays; one millisecond more goes.
    EXPECT_EQ(await(cache->deleteExpiredAt(now + day, 1)), 1);
    EXPECT_EQ(await(cache->deleteExpiredAt(now + day + 1, 1)), 2);
    await(cache->addAll({ result("s1", "w", "a", now) }));
    EXPECT_EQ(await(cache->deleteKeyword(QStringLiteral("w"))), 1);
    await(cache->addAll({ result("s1", "w", "a", 1) }));
    EXPECT_EQ(await(cache->deleteExpired()), 1); // default: five days
    await(cache->addAll({ result("s1", "w", "a", 1) }));
    EXPECT_EQ(await(cache->deleteAll()), 1);
    EXPECT_TRUE(events.take().isEmpty());
}

TEST_F(SearchCacheTest, KeywordsCountAndSkipLinks)
{
    auto words = Dbm::searchKeyword();
    // Leading spaces and upper case do not hide a link: it is refused with 0.
    EXPECT_EQ(await(words->addAt(QStringLiteral("  HTTPS://x.example"), 1)), 0);
    EXPECT_GT(await(words->addAt(QStringLiteral("  rain  "), 10)), 0);
    for (int i = 0; i < 25; ++i)
        await(words->addAt(QStringLiteral("w%1").arg(i), 20 + i));
    // The word was stored trimmed, so this finds its row and raises the usage to 2.
    EXPECT_EQ(await(words->addAt(QStringLiteral("rain"), 100)), 1);
    const auto recents = await(words->getRecents());
    ASSERT_EQ(recents.size(), 20u);
    EXPECT_EQ(recents.front().word, QStringLiteral("rain"));
    EXPECT_EQ(recents.front().usage, 2);
    EXPECT_EQ(recents.front().toString(), QStringLiteral(R"({"word":"rain","usage":2,"lastUseTime":100})"));
    const auto hots = await(words->getHots());
    ASSERT_EQ(hots.size(), 5u);
    EXPECT_EQ(hots.front().word, QStringLiteral("rain"));
    // Removal matches the exact text, without trimming.
    EXPECT_EQ(await(words->remove(QStringLiteral(" rain"))), 0);
    EXPECT_EQ(await(words->remove(QStringLiteral("rain"))), 1);
    EXPECT_EQ(await(words->removeAll()), 25);
}

} // namespace
