/*
 * Pins the JSON form, defaults, equality and factory functions of the stored records. Most tests
 * parse a short literal, build a record with fromJson and compare its fields, or compare toString
 * and toJson with exact text, so key order matters as much as values. The record types differ in
 * how they treat a wrong type: ReplaceRule keeps what it has read so far, while TxtTocRule and
 * RoleRule throw to the caller.
 */
#include "business/model/Records.h"

#include <QSet>

#include <gtest/gtest.h>

#include <unordered_set>

namespace {

ojson parse(const char *text)
{
    return ojson::parse(text);
}

TEST(ReplaceRuleJson, GuardedReadingStopsAtTheFirstWrongType)
{
    struct Case {
        const char *name;
        const char *json;
        qint64 id;
        bool isRegex;
        qint64 timeout;
        qint64 sortOrder;
        const char *pattern;
    };
    // In the first case the text "7" is accepted as id, name and pattern are read, then the string
    // "false" for isRegex stops the reading, so isRegex stays true and sortOrder stays 0 instead
    // of 5. 1500.0 is a floating-point number in JSON and is passed over, while "1500" is
    // accepted. The huge id does not fit 64 bits, so the parser holds it as a floating-point
    // number too.
    const Case cases[] = {
        { "string stops the reading", R"({"id":"7","name":"n","pattern":"p","isRegex":"false","sortOrder":5})", 7, true,
            3000, 0, "p" },
        { "fractional timeout keeps the default", R"({"timeoutMillisecond":1500.0})", -1, true, 3000, 0, "" },
        { "integer as text", R"({"timeoutMillisecond":"1500"})", -1, true, 1500, 0, "" },
        { "integer", R"({"timeoutMillisecond":1500,"sortOrder":10000})", -1, true, 1500, 10000, "" },
        { "nulls keep defaults", R"({"id":null,"pattern":null,"isRegex":null})", -1, true, 3000, 0, "" },
        { "not a map", R"([1,2])", -1, true, 3000, 0, "" },
        { "huge integer keeps the default", R"({"id":99999999999999999999})", -1, true, 3000, 0, "" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ReplaceRule r = ReplaceRule::fromJson(parse(c.json));
        EXPECT_EQ(r.id, c.id);
        EXPECT_EQ(r.isRegex, c.isRegex);
        EXPECT_EQ(r.timeoutMillisecond, c.timeout);
        EXPECT_EQ(r.sortOrder, c.sortOrder);
        EXPECT_EQ(r.pattern, QString::fromUtf8(c.pattern));
    }
    EXPECT_EQ(ReplaceRule().toString(),
        QStringLiteral(R"({"id":-1,"name":"","group":"","pattern":"","replacement":"","scope":"","scopeTitle":false,)"
                       R"("scopeContent":true,"excludeScope":"","isEnabled":true,"isRegex":true,)"
                       R"("timeoutMillisecond":3000,"sortOrder":0})"));
}

TEST(ReplaceRuleScope, ExclusionWinsAndEmptyKeysNeverMatchAFilter)
{
    struct Case {
        const char *name;
        const char *scope;
        const char *exclude;
        bool enabled;
        QStringList keys;
        bool applies;
    };
    const QStringList empty4 { "", "", "", "" };
    // A scope filters by substring, but only when at least one key is non-empty; with no keys or
    // only empty ones the rule applies. A match in excludeScope turns the rule down even where
    // scope matches as well, as with "abc book".
    const Case cases[] = {
        { "scope with all keys empty", "abc", "", true, empty4, true },
        { "scope in origin name", "abc", "", true, { "n", "u", "o", "xabcx" }, true },
        { "scope nowhere", "abc", "", true, { "n", "u", "o", "on" }, false },
        { "no key list", "abc", "", true, {}, true },
        { "exclusion", "", "abc", true, { "abc book", "u", "", "" }, false },
        { "exclusion elsewhere", "", "abc", true, { "n", "u", "", "" }, true },
        { "exclusion beats scope", "book", "abc", true, { "abc book", "u", "", "" }, false },
        { "case matters", "ABC", "", true, { "abc", "", "", "" }, false },
        { "disabled", "", "", false, { "n", "", "", "" }, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ReplaceRule r;
        r.scope = QString::fromUtf8(c.scope);
        r.excludeScope = QString::fromUtf8(c.exclude);
        r.isEnabled = c.enabled;
        EXPECT_EQ(r.scoped(c.keys), c.applies);
    }
}

TEST(ReplaceRuleMakers, SelectionAndCopy)
{
    auto book = std::make_shared<Book>();
    book->name = QStringLiteral("My Book");
    const ReplaceRule shortOne = ReplaceRule::fromSelection(QStringLiteral("abcd"), book);
    EXPECT_EQ(shortOne.name, QStringLiteral("abcd"));
    const ReplaceRule r = ReplaceRule::fromSelection(QStringLiteral("0123456789abcdefghijklmno"), book);
    // The name is cut to the first ten characters, while the pattern keeps the whole selection
    // and, with isRegex off, is matched literally.
    EXPECT_EQ(r.name, QStringLiteral("0123456789"));
    EXPECT_EQ(r.pattern, QStringLiteral("0123456789abcdefghijklmno"));
    EXPECT_FALSE(r.isRegex);
    EXPECT_TRUE(r.scopeContent);
    EXPECT_FALSE(r.scopeTitle);
    EXPECT_EQ(r.scope, QStringLiteral("My Book"));
    EXPECT_EQ(r.id, -1);
    EXPECT_TRUE(r.selectedText.has_value());
    EXPECT_EQ(r.selectedBook, book);
    EXPECT_FALSE(r.toJson().contains("selectedText"));

    // The changed id and filled excludeScope show what copyWith does: the id comes from its
    // argument, both scopes and the selection are cleared, and other settings such as sortOrder
    // are kept.
    ReplaceRule source = r;
    source.id = 4;
    source.excludeScope = QStringLiteral("x");
    source.sortOrder = 10000;
    const ReplaceRule copy = source.copyWith(-1);
    EXPECT_EQ(copy.id, -1);
    EXPECT_EQ(copy.scope, QString());
    EXPECT_EQ(copy.excludeScope, QString());
    EXPECT_EQ(copy.sortOrder, 10000);
    EXPECT_FALSE(copy.selectedText.has_value());
    EXPECT_FALSE(copy.selectedBook);
}

// Integers may come as numbers or as text, so 1 and "1" both enable the rule. A fraction or a
// boolean is no error but leaves 0, which means that "enable":true does not enable it. A wrong
// type for a text field, or a top level that is no object, throws.
TEST(TxtTocRuleJson, IntegersFromTextAndTypeErrorsReachTheCaller)
{
    const TxtTocRule a
        = TxtTocRule::fromJson(parse(R"({"name":"n","rule":"r","example":null,"serialNumber":2.5,"enable":true})"));
    EXPECT_EQ(a.example, QString());
    EXPECT_EQ(a.serialNumber, 0);
    EXPECT_EQ(a.enable, 0);
    EXPECT_EQ(TxtTocRule::fromJson(parse(R"({"enable":"1"})")).enable, 1);
    EXPECT_EQ(TxtTocRule::fromJson(parse(R"({"enable":1})")).enable, 1);
    EXPECT_THROW(TxtTocRule::fromJson(parse(R"({"name":3})")), jsonread::TypeError);
    EXPECT_THROW(TxtTocRule::fromJson(parse(R"("text")")), jsonread::TypeError);
    EXPECT_EQ(a.copyWith(9).id, 9);
    EXPECT_EQ(a.copyWith(9).rule, QStringLiteral("r"));
}

TEST(RoleRuleJson, DefaultsAndStrictTypes)
{
    const RoleRule r = RoleRule::fromJson(parse(R"({"name":"n","regex":"x","activate":null,"isAbstract":null})"));
    EXPECT_TRUE(r.activate);
    EXPECT_FALSE(r.isAbstract);
    EXPECT_TRUE(r.matchAfter);
    EXPECT_TRUE(r.matchBefore);
    EXPECT_EQ(r.toJson().size(), 15u);
    EXPECT_THROW(RoleRule::fromJson(parse(R"({"activate":"yes"})")), jsonread::TypeError);
    EXPECT_THROW(RoleRule::fromJson(parse(R"({"name":1})")), jsonread::TypeError);
    EXPECT_TRUE(r.toString().startsWith(QStringLiteral("RoleRule {id: , activate: true, group: , isAbstract: false")));

    const auto &defaults = RoleRule::defaults();
    ASSERT_EQ(defaults.size(), 8);
    EXPECT_EQ(defaults[0].id, QStringLiteral("maleTeenager"));
    EXPECT_EQ(defaults[7].name, QStringLiteral("女性"));
    // Pins the length of a built-in pattern in UTF-16 units, so an accidental edit to the long
    // text is noticed.
    EXPECT_EQ(defaults[2].regex.size(), 551);
    // defaults() hands out a shared list; changing a copy must leave the entries in it as they
    // were.
    RoleRule copy = defaults[0].copyWith();
    copy.regex = QStringLiteral("changed");
    EXPECT_EQ(RoleRule::defaults()[0].regex.size(), 87);
}

TEST(Bookmarks, EqualByKeyWithMatchingHashes)
{
    Bookmark a = Bookmark::empty();
    a.bookUrl = QStringLiteral("u");
    a.chapterIndex = 2;
    a.chapterPos = 30;
    Bookmark b = a;
    b.content = QStringLiteral("other");
    b.createAt = 1;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    // QSet and std::unordered_set find their hashes in different ways, so both are checked against
    // the equality by bookUrl, chapterIndex and chapterPos.
    EXPECT_EQ(QSet<Bookmark>({ a, b }).size(), 1);
    EXPECT_EQ(std::unordered_set<Bookmark>({ a, b }).size(), 1u);
    b.chapterPos = 31;
    EXPECT_FALSE(a == b);
    EXPECT_EQ(a.id(), QStringLiteral("u-2-30"));
    EXPECT_GT(a.createAt, 1600000000000);
    Bookmark old;
    // In milliseconds this is 1999-12-31 23:59:59 UTC, one second before the limit.
    old.createAt = 946684799000;
    EXPECT_EQ(old.ago(), QString()); // before 2000
    EXPECT_FALSE(a.ago().isEmpty());
    EXPECT_EQ(a.toJson().begin().key(), "createAt");
}

TEST(TaskRecords, RunStateStartsFromTheCounts)
{
    EXPECT_DOUBLE_EQ(CacheBook::create({}, {}, {}, {}, 0, 0, 0, 0, 0).run->progress(), 0.0);
    // With the other counts at 0, a count of 3 gives a progress of 3.0: no division by zero, and
    // no cap at 1.
    EXPECT_DOUBLE_EQ(CacheBook::create({}, {}, {}, {}, 0, 3, 0, 0, 0).run->progress(), 3.0);
    const CacheBook empty = CacheBook::empty();
    EXPECT_FALSE(empty.run->isRunning());
    EXPECT_EQ(empty.run->progressText(), QString());
    EXPECT_FALSE(empty.book);

    auto book = std::make_shared<Book>();
    book->bookUrl = QStringLiteral("u");
    book->name = QStringLiteral("N");
    book->originName = QStringLiteral("S");
    book->totalChapterNum = 120;
    // Taken before the call so that it is a lower bound for createAt. createAt and updateAt must
    // be equal, which two separate clock readings would not guarantee.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const CacheBook c = toCacheBook(book);
    EXPECT_EQ(c.totalChapterNum, 120);
    EXPECT_EQ(c.cachedChapterNum, 0);
    EXPECT_EQ(c.sourceName, QStringLiteral("S"));
    EXPECT_GE(c.createAt, before);
    EXPECT_EQ(c.createAt, c.updateAt);
    EXPECT_EQ(c.completeAt, 0);
    EXPECT_EQ(c.book, book);
    EXPECT_DOUBLE_EQ(c.run->progress(), 0.0);

    DownTask t = DownTask::empty();
    EXPECT_EQ(t.id.size(), 36);
    EXPECT_NE(t.id, DownTask::empty().id);
    EXPECT_EQ(t.folder, QStringLiteral("book"));
    EXPECT_EQ(t.run->statusIndex(), 0);
    EXPECT_TRUE(t.run->cancelToken);
    EXPECT_EQ(toString(DownStatus::finished), QStringLiteral("DownStatus.finished"));
    t.resumeData = QByteArray("\x01\xff", 2);
    // The units are binary: 1048576 is 1024 * 1024, shown as 1M, and 2147483648 is 2 * 1024^3,
    // shown as 2G. The second value is one more than a signed 32-bit integer holds.
    t.completedUnitCount = 1048576;
    t.totalUnitCount = 2147483648;
    EXPECT_EQ(t.rateDesc(), QStringLiteral("1M/2G"));
    const ojson j = t.toJson();
    EXPECT_EQ(j["resumeData"].dump(), "[1,255]");
    EXPECT_EQ(j["status"], "initialized");
    t.resumeData.reset();
    EXPECT_TRUE(t.toJson()["resumeData"].is_null());
}

TEST(PlainRecords, JsonKeysAndHiddenPasswords)
{
    // These records are filled by position, so reordering their members would silently swap values
    // of the same type; the exact texts below catch that.
    const RoomMasterTable room { 1, QStringLiteral("h") };
    EXPECT_EQ(room.toString(), QStringLiteral(R"({"id":1,"identity_hash":"h"})"));
    const KeyboardAssist assist { 1, QStringLiteral("k"), QStringLiteral("v"), 2 };
    EXPECT_EQ(assist.toString(), QStringLiteral(R"({"type":1,"key":"k","value":"v","serialNo":2})"));
    const ReadRecord read { QStringLiteral("d"), QStringLiteral("b"), 1, 2 };
    EXPECT_EQ(read.toString(), QStringLiteral(R"({"deviceId":"d","bookName":"b","readTime":1,"lastRead":2})"));
    const Server server { 1, QStringLiteral("n"), QStringLiteral("t"), QStringLiteral("c"), 3 };
    EXPECT_EQ(server.toString(), QStringLiteral(R"({"id":1,"name":"n","type":"t","config":"c","sortNumber":3})"));
    const Interceptor interceptor { QStringLiteral("r"), 1 };
    EXPECT_EQ(interceptor.toString(), QStringLiteral(R"({"regex":"r","enabled":1})"));
    WebDavItem w;
    w.password = QStringLiteral("secret");
    // Only toJson carries the password. Building toString from a plain dump of toJson, as the
    // other records here might suggest, would expose it.
    EXPECT_EQ(w.toJson()["password"], "secret");
    EXPECT_FALSE(w.toString().contains(QStringLiteral("secret")));
    EXPECT_EQ(RssSub {}.toString(),
        QStringLiteral(R"({"id":0,"name":"","url":"","type":0,"customOrder":0,"autoUpdate":0,"update":0})"));
    EXPECT_EQ(DictRule {}.toJson().size(), 5u);
    EXPECT_EQ(RssStar {}.toJson().size(), 10u);
    EXPECT_EQ(RssReadRecord {}.toJson().size(), 2u);

    // The id depends on the address, not the name, and a trailing slash makes no difference.
    // Percent-escapes are not decoded, so %2E and a dot give different ids.
    const Site a = Site::unique(QStringLiteral("n"), QStringLiteral("https://x.example/"));
    EXPECT_EQ(a.id, Site::unique(QStringLiteral("m"), QStringLiteral("https://x.example")).id);
    EXPECT_NE(a.id, Site::unique(QStringLiteral("m"), QStringLiteral("https://x%2Eexample")).id); // kept as given
    EXPECT_EQ(Site::repeatable(QStringLiteral("n"), QStringLiteral("u")).id.size(), 36);
    EXPECT_TRUE(a.toJson()["top"].is_boolean());
}

} // namespace
