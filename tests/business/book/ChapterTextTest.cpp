/*
 * Checks how BookOnRead::api_getChapterContent obtains a chapter's text: from the stored row, or
 * from the family's loader when there is none, followed by replace rules and Chinese conversion. A
 * test fills a TextScript and installs it with useText before the first request, and the script
 * notes which chapter URLs were asked for. The assertions then compare three places that have to
 * agree: the Chapter object in memory, the content row in the database, and the list of loads. Raw
 * and cleaned text are kept side by side, so a change of rules or conversion can be served from
 * the raw text without another load.
 */
#include "business/dbm/BookDbm.h"
#include "business/dbm/ChapterContentDbm.h"
#include "business/dbm/ChapterDbm.h"
#include "business/dbm/ReplaceRuleDbm.h"
#include "tests/business/book/BookTestSupport.h"

#include "business/bookprops/BookProps.h"
#include "business/model/Records.h"
#include "business/prefs/PrefsRead.h"

#include <QStringList>

#include <stdexcept>

using namespace booktest;

namespace {

// A chapter-text loader driven by the test: the text of each chapter URL, the order of the
// loads, optional failure and gate.
struct TextScript {
    // Keyed by chapter URL. A URL that is absent makes value() return an empty string, which is
    // how a test scripts a chapter without text.
    QMap<QString, QString> texts;
    // Counts attempts, not successes: a URL is added before the gate and before the failure.
    QStringList loaded;
    // Read after the gate, so it can be switched between two loads of the same script.
    bool fail = false;
    // Null lets a load run straight through; otherwise the load stays suspended here until the
    // test calls finish().
    std::shared_ptr<PendingLoad> gate;
};

// Both pointers are taken by value, so the coroutine's own frame keeps script and chapter alive
// while it is suspended at the gate.
QCoro::Task<void> runText(std::shared_ptr<TextScript> s, std::shared_ptr<Chapter> chapter)
{
    // Noted before the first suspension, so a test can wait for a non-empty list to know that a
    // load has begun.
    s->loaded.append(chapter->url);
    if (s->gate)
        co_await *s->gate;
    // The exception travels through the task to the code in BookOnRead that awaits the loader.
    if (s->fail)
        throw std::runtime_error("site down");
    // Only the raw text is set. What appears in pureContent is therefore the work of BookOnRead,
    // not of the script.
    chapter->content = s->texts.value(chapter->url);
}

// Replaces the loader of this one family. Only its content part is filled in, which suits tests
// that build their chapter lists by hand.
void useText(BookFamily family, std::shared_ptr<TextScript> s)
{
    FamilyLoader loader;
    // The lambda is no coroutine itself; it passes copies on to runText, so a running load does
    // not depend on the captured pointer.
    loader.content = [s](std::shared_ptr<Book>, std::shared_ptr<Chapter> chapter) { return runText(s, chapter); };
    BookLoaders::current().set(family, loader);
}

std::shared_ptr<Book> txtBook(const QString &url, const QString &name)
{
    auto b = std::make_shared<Book>();
    b->bookUrl = url;
    // "a.txt" becomes "/books/a.txt", which BookOnRead::family classes as txt. Tests for another
    // family overwrite the origin afterwards.
    b->origin = QStringLiteral("/books/") + url;
    b->name = name;
    b->order = 1;
    return b;
}

// The flag is set only on a normal return; if the call threw, it would stay false and the wait on
// it would fail. The bool has to outlive the task.
QCoro::Task<void> fetchInto(std::shared_ptr<Book> book, std::shared_ptr<Chapter> chapter, bool *done)
{
    co_await BookOnRead::api_getChapterContent(book, chapter);
    *done = true;
}

// Builds a plain-text rule for titles and contents alike. With the default empty scope it reaches
// both books of the rule test; a book's name as scope limits it to that book.
ReplaceRule literalRule(const QString &pattern, const QString &replacement, const QString &scope = {})
{
    ReplaceRule r;
    r.name = pattern;
    r.pattern = pattern;
    r.replacement = replacement;
    r.isRegex = false;
    r.scope = scope;
    r.scopeTitle = true;
    r.scopeContent = true;
    return r;
}

class ChapterTextTest : public BookFixture
{
protected:
    std::shared_ptr<ChapterContentDbm> contents() { return Dbm::_getContentDbm().content(); }
};

// Three chapters of one book stand for the three states of the store: a cleaned row, a raw row,
// and no row.
TEST_F(ChapterTextTest, StoredTextsAnswerWithoutLoading)
{
    auto book = txtBook(QStringLiteral("a.txt"), QStringLiteral("A"));
    // The texts were cleaned under the rules and mode in force now.
    PrefsReadControl::openCC(QStringLiteral("none"));
    // The two properties record what the cleaned texts were made with. They have to match the
    // present state, no rules and no conversion, or "pure 0" would count as outdated and be
    // dropped.
    BookProps::setReplaceRuleIds(*book, QStringLiteral("[]"));
    BookProps::setOpencc(*book, QStringLiteral("none"));
    // Left without texts on purpose: its job is to show at the end that none of the three calls
    // reached a loader.
    auto script = std::make_shared<TextScript>();
    useText(BookFamily::txt, script);
    // Raw and cleaned values differ, so the checks can tell which column was used: "pure 0" is
    // expected, not "raw 0".
    await(contents()->upsert(ChapterContent { "c0", "a.txt", "Title 0", "raw 0", "pure title 0", "pure 0" }));
    await(contents()->upsert(ChapterContent { "c1", "a.txt", "Title 1", "raw 1", "", "" }));

    // The object's title differs from the stored one, so a title coming from the row can be
    // recognised.
    auto c0 = chapter(book->bookUrl, QStringLiteral("c0"), QStringLiteral("old title"));
    await(BookOnRead::api_getChapterContent(book, c0));
    EXPECT_EQ(c0->pureContent, "pure 0");
    EXPECT_EQ(c0->pureTitle, "pure title 0");

    // A raw row without cleaned text, no rules and no conversion: the raw text is shown, in memory only.
    auto c1 = chapter(book->bookUrl, QStringLiteral("c1"), QStringLiteral("old title"));
    await(BookOnRead::api_getChapterContent(book, c1));
    EXPECT_EQ(c1->title, "Title 1");
    EXPECT_EQ(c1->pureContent, "raw 1");
    EXPECT_EQ(c1->pureTitle, "Title 1");
    EXPECT_EQ(await(contents()->get("c1", "a.txt"))->pureContent, QString());

    // onlyDb never loads.
    auto c2 = chapter(book->bookUrl, QStringLiteral("c2"), QStringLiteral("Title 2"));
    await(BookOnRead::api_getChapterContent(book, c2, true));
    // Both stay unset, which is distinct from being set to an empty text.
    EXPECT_FALSE(c2->content);
    EXPECT_FALSE(c2->pureContent);
    EXPECT_TRUE(script->loaded.isEmpty());
}

// Two requests for the same Chapter object overlap because the first load is held at the gate.
TEST_F(ChapterTextTest, ConcurrentRequestsLoadOnceAndStoreTheText)
{
    auto book = txtBook(QStringLiteral("a.txt"), QStringLiteral("A"));
    book->origin = QStringLiteral("http://127.0.0.1/source"); // a book source's text is markup
    auto c = chapter(book->bookUrl, QStringLiteral("c0"), QStringLiteral("Chapter 1"));
    // Starts as read, so the 0 found in the row at the end shows that storing a new text resets
    // the flag.
    c->isRead = 1;
    await(Dbm::chapter()->upsertAll({ *c }));
    auto script = std::make_shared<TextScript>();
    // Contains what cleaning has to remove: a first line equal to the chapter's title, paragraph
    // tags, the indent before "First" and a run of empty lines. Two lines joined by one line break
    // remain.
    script->texts[c->url] = QStringLiteral("Chapter 1\n<p>  First line.</p>\n\n\n<p>Second line.</p>");
    script->gate = std::make_shared<PendingLoad>();
    useText(BookFamily::source, script);

    bool first = false, second = false;
    // A QCoro task starts running when it is called, so both requests are under way before the
    // wait below.
    auto a = fetchInto(book, c, &first);
    auto b = fetchInto(book, c, &second);
    // The gate may be opened only once the load has been seen to start; until then the loading
    // flag could not be checked reliably either.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !script->loaded.isEmpty(); }));
    EXPECT_TRUE(c->loading.value());
    script->gate->finish();
    ASSERT_TRUE(testsupport::waitUntil([&] { return first && second; }));

    // One entry for two requests: the second one joined the load in progress instead of starting
    // its own.
    EXPECT_EQ(script->loaded, QStringList { "c0" });
    EXPECT_FALSE(c->loading.value());
    EXPECT_FALSE(c->contentLoad);
    // Markup and the leading title are gone; the stored row holds the same text.
    EXPECT_EQ(c->content, "First line.\nSecond line.");
    EXPECT_EQ(c->pureContent, c->content);
    const std::optional<ChapterContent> row = await(contents()->get("c0", "a.txt"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->content, "First line.\nSecond line.");
    const std::optional<Chapter> stored = await(Dbm::chapter()->get(book->bookUrl, "c0"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->isGain, 1);
    EXPECT_EQ(stored->isRead, 0);
}

// Only a book source's text is read as markup; the other loaders hand over plain text, whose
// angle brackets and ampersands are what the author wrote.
TEST_F(ChapterTextTest, OnlyASourceTextIsReadAsMarkup)
{
    // Full of things a markup reader would swallow or decode: names in angle brackets, a
    // comparison that looks like a tag, an entity and a bare ampersand. The plain families have to
    // return it unchanged.
    const QString plain = QStringLiteral("#include <stdio.h>\n写信到 <list@example.org>\na<b 且 c>d &amp; AT&T");
    const struct {
        const char *name;
        BookFamily family;
        QString bookUrl, origin;
        QString raw, expected;
    } cases[] = {
        { "txt", BookFamily::txt, "a.txt", "/books/a.txt", plain, plain },
        { "epub", BookFamily::epub, "a.epub", "/books/a.epub", plain, plain },
        { "web page", BookFamily::web, "http://127.0.0.1/page", "", plain, plain },
        { "book source", BookFamily::source, "http://127.0.0.1/book", "http://127.0.0.1/source",
            "<p>写信到 &lt;list@example.org&gt;</p><p>a&lt;b &amp; c</p>", "写信到 <list@example.org>a<b & c" },
    };
    // The chapter URL is "c0" in each case; the differing book URLs keep the content rows apart,
    // so no case is answered from the row of an earlier one.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto book = txtBook(c.bookUrl, QStringLiteral("B"));
        book->origin = c.origin;
        // Has to hold before going on: the script is installed for c.family, and a book of another
        // family would go to a different loader.
        ASSERT_EQ(BookOnRead::family(*book), c.family);
        auto ch = chapter(book->bookUrl, QStringLiteral("c0"), QStringLiteral("T"));
        auto script = std::make_shared<TextScript>();
        script->texts[ch->url] = c.raw;
        useText(c.family, script);
        await(BookOnRead::api_getChapterContent(book, ch));
        // In the source case tags go and entities are decoded, yet the decoded angle brackets
        // survive, so the result is not read as markup again. The paragraph tags leave no line
        // break behind, hence the two paragraphs run together.
        EXPECT_EQ(ch->content, c.expected);
        EXPECT_EQ(await(contents()->get("c0", book->bookUrl))->content, c.expected);
    }
}

// The loader's exception does not reach the caller; it shows only in the missing text, the cleared
// loading flag and the absent row.
TEST_F(ChapterTextTest, FailedLoadLeavesNoTextAndTheNextCallTriesAgain)
{
    auto book = txtBook(QStringLiteral("a.txt"), QStringLiteral("A"));
    auto c = chapter(book->bookUrl, QStringLiteral("c0"), QStringLiteral("T"));
    auto script = std::make_shared<TextScript>();
    script->texts[c->url] = QStringLiteral("body");
    script->fail = true;
    useText(BookFamily::txt, script);

    await(BookOnRead::api_getChapterContent(book, c));
    EXPECT_FALSE(c->pureContent);
    EXPECT_FALSE(c->loading.value());
    EXPECT_FALSE(await(contents()->get("c0", "a.txt")));

    script->fail = false;
    // The same Chapter object is used again, so a failure remembered on it would show up here as a
    // missing load.
    await(BookOnRead::api_getChapterContent(book, c));
    EXPECT_EQ(c->pureContent, "body");
    // One attempt per call, the failed one included.
    EXPECT_EQ(script->loaded.size(), 2);

    // An empty text is not stored either.
    auto empty = chapter(book->bookUrl, QStringLiteral("c9"), QStringLiteral("T"));
    // "c9" is not in the script, so the load succeeds with an empty text and is still treated as
    // no text.
    await(BookOnRead::api_getChapterContent(book, empty));
    EXPECT_FALSE(empty->pureContent);
    EXPECT_FALSE(await(contents()->get("c9", "a.txt")));
}

// First both books are cleaned under a common rule, then a rule for Alpha alone is added and the
// rows of both are compared.
TEST_F(ChapterTextTest, ANewRuleForOneBookDropsOnlyThatBooksCleanedTexts)
{
    PrefsReadControl::openCC(QStringLiteral("none"));
    await(Dbm::replaceRule()->add(literalRule(QStringLiteral("foo"), QStringLiteral("bar"))));
    auto script = std::make_shared<TextScript>();
    // One script text serves both books, since both use the chapter URL "c0"; their rows differ by
    // book URL.
    script->texts[QStringLiteral("c0")] = QStringLiteral("foo and foo");
    useText(BookFamily::txt, script);

    auto bookA = txtBook(QStringLiteral("a.txt"), QStringLiteral("Alpha"));
    auto bookB = txtBook(QStringLiteral("b.txt"), QStringLiteral("Beta"));
    // The books are stored because the second half reads them back as new objects.
    await(Dbm::book()->add(*bookA));
    await(Dbm::book()->add(*bookB));
    for (const auto &book : { bookA, bookB }) {
        auto c = chapter(book->bookUrl, QStringLiteral("c0"), QStringLiteral("foo title"));
        await(BookOnRead::api_getChapterContent(book, c));
        EXPECT_EQ(c->pureContent, "bar and bar");
        EXPECT_EQ(c->pureTitle, "bar title");
        EXPECT_EQ(await(contents()->get("c0", book->bookUrl))->pureContent, "bar and bar");
    }

    // A rule scoped to Alpha: a new object of Alpha drops its cleaned texts; Beta keeps its own.
    await(Dbm::replaceRule()->add(literalRule(QStringLiteral("and"), QStringLiteral("&"), QStringLiteral("Alpha"))));
    // Built from the database row, the new objects have not looked up their rules yet, whereas
    // bookA and bookB did so before the second rule existed.
    auto freshA = std::make_shared<Book>(*await(Dbm::book()->get(bookA->bookUrl)));
    auto freshB = std::make_shared<Book>(*await(Dbm::book()->get(bookB->bookUrl)));
    // Called for its side effect: looking up the rules also drops cleaned texts made under a
    // different set. Beta's set is still the one "foo" rule, so its row stays.
    await(BookOnRead::getEnabledRules(freshA));
    await(BookOnRead::getEnabledRules(freshB));
    const std::optional<ChapterContent> rowA = await(contents()->get("c0", "a.txt"));
    // Only the cleaned column is emptied. The raw column has to survive, as it is what the next
    // request is cleaned from.
    EXPECT_EQ(rowA->pureContent, QString());
    EXPECT_EQ(rowA->content, "foo and foo");
    EXPECT_EQ(await(contents()->get("c0", "b.txt"))->pureContent, "bar and bar");

    auto c = chapter(freshA->bookUrl, QStringLiteral("c0"), QStringLiteral("foo title"));
    await(BookOnRead::api_getChapterContent(freshA, c));
    // Both rules apply to the raw text: "foo and foo" becomes "bar and bar", then "bar & bar".
    EXPECT_EQ(c->pureContent, "bar & bar");
    EXPECT_EQ(script->loaded.size(), 2); // the raw text was kept
}

// The order is the chapter itself, then those after it, then up to two before it, nearest first.
// With 5 chapters and index 2 that gives c2, c3, c4, c1, c0; index 4 has nothing ahead and gives
// c4, c3, c2. An index past the end loads nothing.
TEST_F(ChapterTextTest, PreloadOrderStaysInsideTheList)
{
    auto script = std::make_shared<TextScript>();
    useText(BookFamily::txt, script);
    const struct {
        int count;
        qint64 index;
        QStringList order;
    } cases[] = {
        { 2, 0, { "c0", "c1" } },
        { 5, 2, { "c2", "c3", "c4", "c1", "c0" } },
        { 5, 4, { "c4", "c3", "c2" } },
        { 3, 7, {} },
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.index);
        // A new book URL per case (p1.txt, p2.txt and so on) keeps texts stored by an earlier case
        // from answering in place of a load.
        auto book = txtBook(QStringLiteral("p%1.txt").arg(++n), QStringLiteral("P"));
        book->chapters = chapters(book->bookUrl, c.count);
        for (const auto &ch : std::as_const(book->chapters))
            script->texts[ch->url] = QStringLiteral("text");
        // The script is shared by the cases, while the expected order describes a single preloadAt
        // call.
        script->loaded.clear();
        await(BookOnRead::preloadAt(book, c.index));
        EXPECT_EQ(script->loaded, c.order);
    }
}

} // namespace

namespace {

// Covers both directions of a mode change: converted text is stored next to the raw one, and going
// back to "none" must not need the site or file again.
TEST_F(ChapterTextTest, ConversionIsStoredAndASwitchBackToNoneShowsTheRawText)
{
    PrefsReadControl::openCC(QStringLiteral("s2t"));
    auto script = std::make_shared<TextScript>();
    // The Windows line ends and the empty line are tidied before storing, so raw and cleaned text
    // both have a single line break here.
    script->texts[QStringLiteral("c0")] = QStringLiteral("简体中文\r\n\r\n第二段");
    useText(BookFamily::txt, script);
    auto book = txtBook(QStringLiteral("zh.txt"), QStringLiteral("书"));
    await(Dbm::book()->add(*book));

    auto c = chapter(book->bookUrl, QStringLiteral("c0"), QStringLiteral("第一章"));
    await(BookOnRead::api_getChapterContent(book, c));
    EXPECT_EQ(c->pureContent, QStringLiteral("簡體中文\n第二段"));
    // The characters of this title are the same in both scripts, so conversion leaves it as it
    // was.
    EXPECT_EQ(c->pureTitle, QStringLiteral("第一章"));
    const std::optional<ChapterContent> converted = await(contents()->get("c0", "zh.txt"));
    EXPECT_EQ(converted->pureContent, QStringLiteral("簡體中文\n第二段"));
    // Tidied but not converted: keeping the simplified text here is what makes the switch back
    // possible.
    EXPECT_EQ(converted->content, QStringLiteral("简体中文\n第二段"));

    PrefsReadControl::openCC(QStringLiteral("none"));
    // A new object is needed so that the mode is compared afresh with the one the stored texts
    // were made with.
    auto fresh = std::make_shared<Book>(*await(Dbm::book()->get(book->bookUrl)));
    auto again = chapter(fresh->bookUrl, QStringLiteral("c0"), QStringLiteral("第一章"));
    await(BookOnRead::api_getChapterContent(fresh, again));
    EXPECT_EQ(again->pureContent, QStringLiteral("简体中文\n第二段"));
    // With neither rules nor conversion the cleaned column stays empty and the raw text is shown
    // from memory.
    EXPECT_EQ(await(contents()->get("c0", "zh.txt"))->pureContent, QString());
    EXPECT_EQ(script->loaded.size(), 1);
}

} // namespace
