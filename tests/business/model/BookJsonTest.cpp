/*
 * Exercises the book, chapter, search-result and source records: each test fills a record from
 * JSON text or by setting fields, then checks what its methods return. Reading is tolerant, since
 * a value of the wrong kind can end it early, with earlier fields kept and later ones left at
 * their defaults. Writing is checked by reading the result back and comparing the dumped text. The
 * tests near the end cover state that exists only at run time, such as change listeners, awaited
 * loads and script engines, and show that copyWith() leaves it behind.
 */
#include "AnalyzeRule.h"
#include "JsEngine.h"
#include "models/Book.h"
#include "models/Discovery.h"
#include "models/StrResponse.h"
#include "tests/support/TestUtil.h"

#include <QCoroTask>

#include <gtest/gtest.h>

namespace {

TEST(RuleData, VariablesMoveBetweenTheShortAndBigMaps)
{
    Book b;
    // The limit lies at 10000 characters: a value of 9999 stays in variableMap, and one character
    // more takes it out of there. getVariable() finds the value in either place, so callers need
    // not know which map holds it.
    b.putVariable(QStringLiteral("k"), QString(9999, QLatin1Char('a')));
    EXPECT_TRUE(b.variableMap.contains(QStringLiteral("k")));
    b.putVariable(QStringLiteral("k"), QString(10000, QLatin1Char('a')));
    EXPECT_FALSE(b.variableMap.contains(QStringLiteral("k")));
    EXPECT_EQ(b.getVariable(QStringLiteral("k"))->size(), 10000);
    // Going back under the limit must also erase the big entry. Otherwise the key would sit in
    // both maps, with the old long text still stored.
    b.putVariable(QStringLiteral("k"), QStringLiteral("short"));
    EXPECT_FALSE(b.bigVariableMap.contains(QStringLiteral("k")));
    EXPECT_EQ(*b.getVariable(QStringLiteral("k")), QStringLiteral("short"));
    // An unknown key gives an empty optional, which a caller can tell apart from a stored text.
    EXPECT_FALSE(b.getVariable(QStringLiteral("none")).has_value());
}

TEST(BookJson, FromJsonCases)
{
    struct Case {
        const char *name;
        const char *json;
        std::function<void(const Book &)> check;
    };
    // Integers may arrive as text, also in hexadecimal: "2" gives 2 and "0x1f" gives 1 * 16 + 15 =
    // 31. A fraction or a boolean leaves type at 0 instead of being rounded or converted. Input
    // that is not an object gives a default book and does not throw.
    const Case cases[] = {
        { "typeAsText", R"({"type":"2"})", [](const Book &b) { EXPECT_EQ(b.type, 2); } },
        { "typeFraction", R"({"type":2.5})", [](const Book &b) { EXPECT_EQ(b.type, 0); } },
        { "typeBoolean", R"({"type":true})", [](const Book &b) { EXPECT_EQ(b.type, 0); } },
        { "hexInteger", R"({"order":"0x1f"})", [](const Book &b) { EXPECT_EQ(b.order, 31); } },
        { "defaults", R"({})",
            [](const Book &b) {
                // These two defaults are not zero, so a book read from an empty object differs
                // from one whose fields were zeroed.
                EXPECT_EQ(b.respondTime, -1);
                EXPECT_EQ(b.canUpdate, 1);
            } },
        { "numericWordCountStops",
            R"({"name":"n","wordCount":12,"canUpdate":0,"customIntro":"{\"bookSourceUrl\":\"s\"}"})",
            [](const Book &b) {
                // The number 12 for wordCount ends the reading. The name was taken before that
                // point, but canUpdate keeps its default 1 although the input says 0, and
                // customIntro no longer creates a source.
                EXPECT_EQ(b.name, QStringLiteral("n"));
                EXPECT_EQ(b.canUpdate, 1);
                EXPECT_EQ(b.source, nullptr);
            } },
        { "sourceFromCustomIntro", R"({"customIntro":"{\"bookSourceUrl\":\"https://s\"}"})",
            [](const Book &b) {
                // ASSERT leaves the check here, so a missing source is reported and not
                // dereferenced on the next line.
                ASSERT_NE(b.source, nullptr);
                EXPECT_EQ(b.source->bookSourceUrl, QStringLiteral("https://s"));
            } },
        { "notAnObject", R"([1])", [](const Book &b) { EXPECT_TRUE(b.bookUrl.isEmpty()); } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.check(Book::fromJson(ojson::parse(c.json)));
    }
}

TEST(BookJson, ToJsonEmbedsTheSourceAndReadsItBack)
{
    Book b;
    b.bookUrl = QStringLiteral("https://b");
    // Without a source the key is still written, with an empty text as its value.
    EXPECT_EQ(b.toJson()["customIntro"], "");
    b.source = std::make_shared<BookSource>(BookSource::empty());
    b.source->bookSourceUrl = QStringLiteral("https://s");
    // The source travels as JSON text inside customIntro, and fromJson() builds a new BookSource
    // from it. Comparing both dumps afterwards covers every key that toJson() writes, including
    // their order.
    const Book back = Book::fromJson(b.toJson());
    ASSERT_NE(back.source, nullptr);
    EXPECT_EQ(back.source->bookSourceUrl, QStringLiteral("https://s"));
    EXPECT_EQ(back.toJson().dump(), b.toJson().dump());
    EXPECT_EQ(b.toShortString(),
        QStringLiteral(R"({"bookUrl":"https://b","tocUrl":"","name":"","author":"","kind":"","type":0})"));
}

TEST(BookJson, IlkTagAndRenewStatus)
{
    Book b;
    b.kind = QStringLiteral("Fantasy\r\nSci");
    // ilk() gives the part after the line break, and a "\r\n" break leaves no "\r" behind.
    EXPECT_EQ(b.ilk(), QStringLiteral("Sci"));
    b.kind = QStringLiteral("abc\ndef");
    EXPECT_EQ(b.ilk(), QStringLiteral("def"));
    // A break at the very start gives an empty text and not "abc", so the position of the break
    // matters.
    b.kind = QStringLiteral("\nabc");
    EXPECT_EQ(b.ilk(), QString());
    b.customTag = QStringLiteral("tag");
    EXPECT_EQ(b.tag(), QStringLiteral("tag"));
    // The renamed flag is held in the JSON text of readConfig. Text that cannot be parsed counts
    // as not renamed and raises no error.
    b.readConfig = QStringLiteral(R"({"renamed":true})");
    EXPECT_TRUE(b.isRenamed());
    b.readConfig = QStringLiteral("broken");
    EXPECT_FALSE(b.isRenamed());

    Book other;
    other.order = 3;
    other.durChapterIndex = 9;
    other.group = 2;
    other.totalChapterNum = 100;
    Book mine;
    mine.totalChapterNum = 5;
    mine.name = QStringLiteral("keep");
    // Reading position, order and group come from the other book, while mine keeps its own name
    // and its total of 5 chapters, not 100.
    mine.renewStatusFrom(other);
    EXPECT_EQ(mine.order, 3);
    EXPECT_EQ(mine.durChapterIndex, 9);
    EXPECT_EQ(mine.group, 2);
    EXPECT_EQ(mine.totalChapterNum, 5);
    EXPECT_EQ(mine.name, QStringLiteral("keep"));
}

TEST(ChapterTree, FoldAndExpand)
{
    // A chapter's tag holds the url of its parent, and an empty tag marks a root.
    auto make = [](const char *url, const char *tag) {
        auto c = std::make_shared<Chapter>();
        c->url = QString::fromUtf8(url);
        c->tag = QString::fromUtf8(tag);
        return c;
    };
    // C hangs under B and B under A, which gives levels 2, 1 and 0. D names a parent that is not
    // in the list, so it becomes a root at level 0 and is not dropped.
    auto a = make("A", ""), b = make("B", "A"), c = make("C", "B"), d = make("D", "nowhere");
    const auto roots = Chapter::fold({ a, b, c, d });
    ASSERT_EQ(roots.size(), 2);
    // The comparison is by pointer: fold() returns the chapters it was given, not copies, and
    // writes level into those same objects.
    EXPECT_EQ(roots[0], a);
    EXPECT_EQ(roots[1], d);
    EXPECT_EQ(a->level, 0);
    EXPECT_EQ(b->level, 1);
    EXPECT_EQ(c->level, 2);
    EXPECT_EQ(d->level, 0);
    // expand() finishes the whole subtree of A before it moves on to D, which restores the input
    // order.
    const auto flat = Chapter::expand(roots);
    EXPECT_EQ(flat, (QList<std::shared_ptr<Chapter>> { a, b, c, d }));

    // A cycle hangs under no root and does not loop.
    auto x = make("X", "Y"), y = make("Y", "X");
    EXPECT_TRUE(Chapter::fold({ x, y }).isEmpty());
}

} // namespace

#include "business/model/Records.h"

namespace {

TEST(SearchBookJson, FromBookTakesTheBooksOwnFields)
{
    Book b;
    b.bookUrl = QStringLiteral("https://b");
    b.origin = QStringLiteral("https://s");
    b.coverUrl = QStringLiteral("cover");
    b.customCoverUrl = QStringLiteral("custom cover");
    b.type = 2;
    b.originOrder = 7;
    b.group = 4;
    const SearchBook s = searchBookOf(b);
    EXPECT_EQ(s.bookUrl, b.bookUrl);
    // The search result takes coverUrl even though the book also has a custom cover.
    EXPECT_EQ(s.coverUrl, QStringLiteral("cover"));
    EXPECT_EQ(s.type, 2);
    EXPECT_EQ(s.originOrder, 7);
    // What a book does not supply stays at the defaults of SearchBook; for chapterWordCount and
    // respondTime that is -1, not 0.
    EXPECT_TRUE(s.keyword.isEmpty());
    EXPECT_EQ(s.time, 0);
    EXPECT_EQ(s.chapterWordCount, -1);
    EXPECT_EQ(s.respondTime, -1);
    EXPECT_EQ(s.sourceWeight, 0);
}

TEST(SearchBookJson, ReadingStopsAtANonTextValue)
{
    const SearchBook s
        = SearchBook::fromJson(ojson::parse(R"({"bookUrl":"u","type":"2","name":5,"author":"a","time":"x"})"));
    EXPECT_EQ(s.bookUrl, QStringLiteral("u"));
    EXPECT_EQ(s.type, 2);
    EXPECT_TRUE(s.name.isEmpty());
    EXPECT_TRUE(s.author.isEmpty()); // after the failing key
    // Text must be a number as a whole: "12x" gives 0, not 12. The next check shows that
    // sourceWeight is not taken from JSON, since 9 is the only value given and the field stays 0.
    EXPECT_EQ(SearchBook::fromJson(ojson::parse(R"({"time":"12x","sourceWeight":9})")).time, 0);
    EXPECT_EQ(SearchBook::fromJson(ojson::parse(R"({"sourceWeight":9})")).sourceWeight, 0);
}

// Stored JSON texts nested far too deep are refused by the readers rather than copied (which
// recursed once per level).
TEST(BookJson, DeepStoredTextsAreRefused)
{
    // Builds well-formed JSON with 200000 nested objects around a single 1, so depth is the only
    // reason to refuse it.
    const QString deep = QStringLiteral("{\"a\":").repeated(200000) + u'1' + QString(200000, u'}');
    Book b;
    b.readConfig = deep;
    EXPECT_FALSE(b.isRenamed());
    // The refusal takes a different form in each reader: isRenamed() answers false, fromString()
    // returns null, and discoveryChildrenFromSql() throws, so callers of the last one must be
    // ready to catch.
    EXPECT_EQ(BookSource::fromString(QStringLiteral("{\"bookSourceUrl\":\"u\",\"x\":") + deep + u'}'), nullptr);
    EXPECT_THROW(discoveryChildrenFromSql(u'[' + deep + u']'), std::exception);
}

} // namespace

TEST(RecordRunTime, FullUrlsAndRunTimeFields)
{
    Book b;
    b.origin = QStringLiteral("https://www.example.test/source/");
    // A leading "/" replaces the whole path of the origin, so "/source/" disappears from the
    // result. An address that is already absolute is returned unchanged.
    b.bookUrl = QStringLiteral("/book/1?x=1");
    EXPECT_EQ(b.fullUrl(), QStringLiteral("https://www.example.test/book/1?x=1"));
    b.bookUrl = QStringLiteral("https://other.example.test/b");
    EXPECT_EQ(b.fullUrl(), QStringLiteral("https://other.example.test/b"));
    Chapter c;
    // A chapter resolves against its book's address. That base ends in "/", so "2.html" is added
    // below it.
    c.bookUrl = QStringLiteral("https://www.example.test/book/1/");
    c.url = QStringLiteral("2.html");
    EXPECT_EQ(c.fullUrl(), QStringLiteral("https://www.example.test/book/1/2.html"));

    EXPECT_FALSE(b.chapterLoad);
    EXPECT_TRUE(b.bookmarks.isEmpty());
    EXPECT_FALSE(b.enabledRules.has_value());
    EXPECT_FALSE(b.changedUrls);
    EXPECT_FALSE(c.contentLoad);
    QList<bool> seen;
    // The listener hears changes only. Registering does not report the current value, the second
    // true is silent, and nothing arrives after unlisten(), which leaves true and false out of
    // four assignments.
    const int id = b.updating.listen([&](bool v) { seen << v; });
    b.updating = true;
    b.updating = true;
    b.updating = false;
    b.updating.unlisten(id);
    b.updating = true;
    EXPECT_EQ(seen, (QList<bool> { true, false }));
    c.loading.listen([&](bool v) { seen << v; });
    c.loading = true;
    EXPECT_EQ(seen.size(), 3);
    // A copy starts with fresh run-time fields.
    const Book copy = b.copyWith();
    // b.updating is true at this point, so false here proves that the value was not carried over.
    EXPECT_FALSE(copy.updating.value());
}

TEST(RecordRunTime, PendingLoadWakesEveryCaller)
{
    auto load = std::make_shared<PendingLoad>();
    int woken = 0;
    // The load is passed by value, so each waiting coroutine holds its own reference to it. The
    // captures live in the lambda object, which therefore has to outlive the coroutines started
    // from it.
    auto waiter = [&](std::shared_ptr<PendingLoad> l) -> QCoro::Task<void> {
        co_await *l;
        ++woken;
    };
    auto t1 = waiter(load);
    auto t2 = waiter(load);
    // Both tasks have already started and are suspended at co_await, so the counter has not moved
    // yet.
    EXPECT_EQ(woken, 0);
    load->finish();
    // Polls for the result, so the test does not depend on the waiters resuming inside finish()
    // itself.
    EXPECT_TRUE(testsupport::waitUntil([&] { return woken == 2; }));
    auto t3 = waiter(load); // a finished load does not suspend
    EXPECT_TRUE(testsupport::waitUntil([&] { return woken == 3; }));
}

TEST(RecordRunTime, StrResponseAndSourceRunTimeFields)
{
    // A response built from a body and an address counts as a successful one, with status 200 and
    // no error body.
    const StrResponse r = StrResponse::fromUrl(QStringLiteral("正文"), QStringLiteral("https://a.example.test/p"));
    EXPECT_EQ(r.response.statusCode, 200);
    EXPECT_EQ(r.response.statusMessage, QStringLiteral("OK"));
    EXPECT_EQ(r.response.requestPath, QStringLiteral("https://a.example.test/p"));
    EXPECT_EQ(r.body, QStringLiteral("正文"));
    EXPECT_FALSE(r.errorBody);
    EXPECT_EQ(r.toString(), QStringLiteral("正文"));

    BookSource s = BookSource::empty();
    EXPECT_FALSE(s.jsEngine);
    EXPECT_FALSE(s.onLog);
    EXPECT_FALSE(s.onUpdate);
    // The engine and log handler are set before copying; otherwise finding them empty in the copy
    // would prove nothing.
    s.jsEngine = std::make_shared<JsEngine>();
    s.onLog = [](AnaLogLevel, const QString &, const std::optional<QString> &) {};
    AnalyzeRule &rule = s.analyzeRule();
    // Repeated calls return the same rule object, and it points back at the source that owns it.
    EXPECT_EQ(&s.analyzeRule(), &rule);
    EXPECT_EQ(rule.source(), &s);
    const BookSource copy = s.copyWith();
    EXPECT_FALSE(copy.jsEngine);
    EXPECT_FALSE(copy.onLog);
    // analyzeRule() is not const, hence the cast. The copy's rule must refer to the copy: one
    // carried over would still point at s.
    EXPECT_EQ(const_cast<BookSource &>(copy).analyzeRule().source(), &copy);
    EXPECT_EQ(toString(AnaLogLevel::WARNING), QStringLiteral("AnaLogLevel.WARNING"));
}
