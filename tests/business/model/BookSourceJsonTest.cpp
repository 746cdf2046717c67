/*
 * Checks how a BookSource is read from JSON, written back and kept in the database. Whole sources
 * come from fixture files, one in the current nested form and one in the older flat form, and a
 * table of small inputs pins down what happens to single odd values. Round trips compare dumped
 * text, so key order and number forms count as well as values. The remaining tests cover partial
 * updates, equality and ordering, and the header text, which may be JSON, an object literal or a
 * script.
 */
#include "JsEngine.h"
#include "business/db/ReaderDatabase.h"
#include "fs/Folder.h"
#include "fs/FsEntities.h"
#include "models/BookSource.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TestUtil.h"

#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Uses EXPECT because the ASSERT macros return without a value and cannot be used in a function
// that returns one. The file name is printed if opening fails.
ojson fixture(const char *name)
{
    QFile f(testsupport::fixturesDir() + QStringLiteral("/db/") + QString::fromUtf8(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return ojson::parse(f.readAll().toStdString());
}

BookSource storeAndLoad(const BookSource &s)
{
    // The folders are set up first, since the database file is placed below Folder::data().
    FsEntities::initDirsSync();
    ReaderDatabase db(Folder::data().filePath(QStringLiteral("sources.sqlite")));
    testsupport::await(db.insert(tables::companion(s)));
    const auto rows = testsupport::await(db.select(db.bookSourceTable()));
    // The table must hold no other source beforehand: exactly one row is expected, and the first
    // one is handed back.
    EXPECT_EQ(rows.size(), 1u);
    return rows.front();
}

TEST(BookSourceJson, CurrentFormRoundTripsThroughJsonAndTheTable)
{
    const ojson in = fixture("book_source_current.json");
    const BookSource s = BookSource::fromJson(in);
    EXPECT_EQ(s.toJson().dump(), in.dump()); // same keys, same order, same number forms
    EXPECT_EQ(s.getHeaderMap().value(QStringLiteral("Referer")), QStringLiteral("https://books.example.test"));

    const BookSource stored = storeAndLoad(s);
    EXPECT_EQ(stored.bookSourceUrl, QStringLiteral("https://books.example.test")); // keyed without the trailing "/"
    // The address is the only value allowed to change in the table, so it alone is replaced in the
    // expected text and everything else has to match exactly.
    ojson expected = in;
    expected["bookSourceUrl"] = "https://books.example.test";
    EXPECT_EQ(stored.toJson().dump(), expected.dump());
}

TEST(BookSourceJson, FlatFormIsReadAndRoundTripsInTheCurrentForm)
{
    const BookSource s = BookSource::fromJson(fixture("book_source_flat.json"));
    EXPECT_EQ(s.bookSourceName, QStringLiteral("Old Flat Source"));
    EXPECT_FALSE(s.enabled);
    EXPECT_EQ(s.customOrder, 4);
    EXPECT_EQ(s.lastUpdateTime, 1600000000000);
    EXPECT_EQ(s.bookUrlPattern, QStringLiteral("http://old\\.example\\.test/info/.*"));
    EXPECT_EQ(s.searchUrl, QStringLiteral("http://old.example.test/s?k=searchKey"));
    EXPECT_EQ(s.ruleSearch.bookList, QStringLiteral("class.result"));
    EXPECT_EQ(s.ruleSearch.bookUrl, QStringLiteral("tag.a@href"));
    // The flat source's list rules end up in both records, so searching and exploring use the same
    // ones.
    EXPECT_EQ(s.ruleExplore, s.ruleSearch);
    // The same catalog rule fills the table-of-contents address here and chapterUrl in ruleToc.
    EXPECT_EQ(s.ruleBookInfo.tocUrl, QStringLiteral("class.catalog@href"));
    EXPECT_EQ(s.ruleToc.chapterUrl, QStringLiteral("class.catalog@href"));
    EXPECT_EQ(s.ruleToc.chapterList, QStringLiteral("id.list@tag.dd"));
    EXPECT_TRUE(s.ruleToc.isVolume.isEmpty());
    EXPECT_TRUE(s.ruleContent.imageStyle.isEmpty());
    EXPECT_EQ(s.ruleContent.replaceRegex, QStringLiteral("##本章完"));
    EXPECT_EQ(s.ruleReview.review, QStringLiteral("class.comments"));

    // toJson() writes the current form, so its text cannot be compared with the flat input.
    // Instead, reading that output and writing it again must change nothing, and neither must a
    // trip through the table.
    const ojson current = s.toJson();
    EXPECT_EQ(BookSource::fromJson(current).toJson().dump(), current.dump());
    EXPECT_EQ(storeAndLoad(s).toJson().dump(), current.dump());
}

// One input and its check; the name also becomes part of the test's name.
struct ReadCase {
    const char *name;
    const char *json;
    std::function<void(const BookSource &)> check;
};

class BookSourceRead : public ::testing::TestWithParam<ReadCase>
{
};

TEST_P(BookSourceRead, FollowsTheReadingRules)
{
    GetParam().check(BookSource::fromJson(ojson::parse(GetParam().json)));
}

// Each case runs as a test of its own. The last argument supplies the test names, so every case
// name must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, BookSourceRead,
    ::testing::Values(ReadCase { "defaults", R"({"bookSourceUrl":"u"})",
                          [](const BookSource &s) {
                              EXPECT_TRUE(s.enabled);
                              // A missing lastUpdateTime is filled with the current time. The
                              // tolerance of 60000 ms allows for the time between reading and
                              // checking.
                              EXPECT_NEAR(
                                  double(s.lastUpdateTime), double(QDateTime::currentMSecsSinceEpoch()), 60000.0);
                              EXPECT_EQ(s.ruleToc, RuleToc {});
                          } },
        ReadCase { "respondTimeFractionStopsReading",
            R"({"bookSourceName":"n","respondTime":12.5,"ruleSearch":{"bookList":"x"},"searchUrl":"s","weight":3})",
            [](const BookSource &s) {
                // The fraction in respondTime ends the reading: the name read before it is kept,
                // while the search rule, the search address and the weight of 3 never arrive.
                EXPECT_EQ(s.bookSourceName, QStringLiteral("n"));
                EXPECT_TRUE(s.ruleSearch.bookList.isEmpty());
                EXPECT_TRUE(s.searchUrl.isEmpty());
                EXPECT_EQ(s.weight, 0);
            } },
        ReadCase { "customOrderFractionKeepsZero", R"({"customOrder":12.5,"searchUrl":"s"})",
            [](const BookSource &s) {
                // Unlike respondTime, a fraction in customOrder only leaves that field at 0, and
                // searchUrl after it is still read.
                EXPECT_EQ(s.customOrder, 0);
                EXPECT_EQ(s.searchUrl, QStringLiteral("s"));
            } },
        ReadCase { "enabledAsNumberStopsThere", R"({"bookSourceName":"n","enabled":1,"exploreUrl":"e"})",
            [](const BookSource &s) {
                // The number 1 is not accepted as a boolean and ends the reading, so exploreUrl
                // stays empty.
                EXPECT_EQ(s.bookSourceName, QStringLiteral("n"));
                EXPECT_TRUE(s.exploreUrl.isEmpty());
            } },
        ReadCase { "concurrentRateNumberIsText", R"({"concurrentRate":3})",
            [](const BookSource &s) { EXPECT_EQ(s.concurrentRate, QStringLiteral("3")); } },
        ReadCase { "loginUiWithoutLoginUrl", R"({"loginUi":"[]"})",
            [](const BookSource &s) {
                EXPECT_EQ(s.loginUi, QStringLiteral("[]"));
                EXPECT_TRUE(s.loginUrl.isEmpty());
            } },
        ReadCase { "ruleNotAnObjectIsEmpty", R"({"ruleSearch":"x","ruleToc":{"chapterList":"l","extra":"y"}})",
            [](const BookSource &s) {
                // A rule given as text becomes an empty record without ending the reading, so
                // ruleToc still arrives. Its unknown key "extra" does no harm.
                EXPECT_EQ(s.ruleSearch, RuleSearch {});
                EXPECT_EQ(s.ruleToc.chapterList, QStringLiteral("l"));
            } },
        ReadCase { "searchListWithoutChapterListIsTheCurrentForm", R"({"ruleSearchList":"a","searchUrl":"s"})",
            [](const BookSource &s) {
                // ruleSearchList alone does not make the input count as flat: the address is taken
                // as written, and the flat key fills no rule.
                EXPECT_EQ(s.searchUrl, QStringLiteral("s"));
                EXPECT_TRUE(s.ruleSearch.bookList.isEmpty());
            } },
        ReadCase { "notAnObject", R"([1,2])", [](const BookSource &s) { EXPECT_TRUE(s.bookSourceUrl.isEmpty()); } }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(BookSourceJson, PartialUpdateKeepsAbsentRuleRecords)
{
    BookSource s = BookSource::fromJson(fixture("book_source_current.json"));
    // Kept aside because updateFromJson() changes the source in place.
    const RuleSearch search = s.ruleSearch;
    // An absent key and a null differ: ruleSearch is not mentioned and survives, as does the order
    // of 12, while the null resets ruleToc.
    s.updateFromJson(ojson::parse(R"({"bookSourceName":"renamed","ruleToc":null})"));
    EXPECT_EQ(s.bookSourceName, QStringLiteral("renamed"));
    EXPECT_EQ(s.customOrder, 12);
    EXPECT_EQ(s.ruleSearch, search);
    EXPECT_EQ(s.ruleToc, RuleToc {}); // an explicit null empties it
    // fromJson() turns the same number into the text "3", but here the stored "3/1000" stays. The
    // group was read before it and is updated.
    s.updateFromJson(ojson::parse(R"({"bookSourceGroup":"g","concurrentRate":3,"bookSourceComment":"c"})"));
    EXPECT_EQ(s.bookSourceGroup, QStringLiteral("g"));
    EXPECT_EQ(s.concurrentRate, QStringLiteral("3/1000")); // a number is refused here; reading stops
}

TEST(BookSourceJson, FromStringNeedsAUrlAndValidJson)
{
    EXPECT_EQ(BookSource::fromString(QStringLiteral("not json")), nullptr);
    EXPECT_EQ(BookSource::fromString(QStringLiteral(R"({"bookSourceUrl":""})")), nullptr);
    // Reading that ends early is no failure for fromString(): enabled is refused, but the address
    // is already there, so a source is returned.
    EXPECT_EQ(BookSource::fromString(QStringLiteral(R"({"bookSourceUrl":"u","enabled":1})"))->bookSourceUrl,
        QStringLiteral("u"));
}

TEST(BookSourceJson, EqualityOrderAndHeaders)
{
    BookSource a = BookSource::empty(), b = BookSource::empty(), c = BookSource::empty();
    a.bookSourceUrl = b.bookSourceUrl = QStringLiteral("same");
    a.bookSourceName = QStringLiteral("A");
    // The names differ, yet the two are equal and share a hash, because the address decides. Code
    // that keeps sources in hashed containers relies on both agreeing.
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.hashCode(), b.hashCode());
    a.weight = 2;
    b.weight = 0;
    c.weight = 9;
    std::vector<BookSource> list { a, b, c };
    // compareTo() sorts by ascending weight, here 0, 2, 9, and does not look at the address.
    // Sources that are equal by == can therefore still be ordered one before the other.
    std::sort(list.begin(), list.end(), [](const BookSource &x, const BookSource &y) { return x.compareTo(y) < 0; });
    EXPECT_EQ(list[0].weight, 0);
    EXPECT_EQ(list[2].weight, 9);

    BookSource h = BookSource::empty();
    h.header = QStringLiteral(R"({"A":"1","B":2})");
    EXPECT_EQ(h.getHeaderMap().size(), 1); // stops at the numeric value
    // Shared sources often write the header as a script object literal.
    h.header = QStringLiteral("{'User-Agent':'ua', Referer: \"https://r.example/\",}");
    // The literal has single quotes, an unquoted key and a trailing comma, none of which strict
    // JSON allows, and both entries must still come through.
    const QMap<QString, QString> literal = h.getHeaderMap();
    EXPECT_EQ(literal.value(QStringLiteral("User-Agent")), QStringLiteral("ua"));
    EXPECT_EQ(literal.value(QStringLiteral("Referer")), QStringLiteral("https://r.example/"));
    h.header = QStringLiteral("@js:JSON.stringify({a:1})");
    EXPECT_TRUE(h.getHeaderMap().isEmpty()); // a numeric value: printed, empty
    // The script's result is parsed like a plain header, so it has to be JSON text with text
    // values.
    h.header = QStringLiteral("@js:JSON.stringify({'X-Js': 'yes'})");
    EXPECT_EQ(h.getHeaderMap().value(QStringLiteral("X-Js")), QStringLiteral("yes"));
    // On the source's own engine, with the bindings source and baseUrl.
    h.bookSourceUrl = QStringLiteral("https://h.example.test");
    // With an engine set, the script runs there. It sees the address of the source as baseUrl and
    // the source itself as source, whose weight is the default 0.
    h.jsEngine = std::make_shared<JsEngine>();
    h.header = QStringLiteral("<js>JSON.stringify({u: baseUrl, n: String(source.weight)})</js>");
    EXPECT_EQ(h.getHeaderMap().value(QStringLiteral("u")), QStringLiteral("https://h.example.test"));
    EXPECT_EQ(h.getHeaderMap().value(QStringLiteral("n")), QStringLiteral("0"));
    // The binding is still defined after the call, which shows that the header script ran on this
    // very engine and not on a separate one.
    EXPECT_TRUE(h.jsEngine->evaluate(QStringLiteral("typeof baseUrl")) == JsEngine::Value("string"));
}

} // namespace
