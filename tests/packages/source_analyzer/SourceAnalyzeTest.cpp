/*
 * Runs search, book details, table of contents, chapter text, speed test, discovery and debug
 * steps against local test servers and checks results, log lines, request counts and the weight
 * left on the source. Site serves a small set of pages, and SourceRun equips a source with a
 * script engine, recording callbacks and a manual clock. The site comes first because the run
 * needs its address; each step's result then feeds the next, from a book to its page text, its
 * chapters and their text. The weight stays on the source between steps, so tests set it again
 * where a known start matters. Page, size and time limits are shared variables, set before the
 * step they bound.
 */
#include "SourceAnalyze.h"

#include "JsEngine.h"
#include "SourceJsEngine.h"
#include "context/AppContext.h"
#include "context/ClockTimer.h"
#include "tests/support/FakeBookSite.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestUtil.h"

#include <QTimer>

#include <gtest/gtest.h>

// Readable texts in failure messages.
static void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

using namespace SourceAnalyze;
using testsupport::await;
using testsupport::FakeBookSite;
using testsupport::HttpRequest;

using testsupport::LoopbackHttpServer;

namespace {

// Makes a whole page of a body fragment. The bytes are UTF-8 and the page declares it, so the
// Chinese labels in it can be decoded the same way on the other side.
QByteArray html(const QString &body)
{
    return (QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>") + body
        + QStringLiteral("</body></html>"))
        .toUtf8();
}

QString item(int n)
{
    // QString::arg fills every %1 at once, so all fields of a result carry the same number. Author
    // and word count have a label in front that a search has to strip: 作者：Author 1 must arrive as
    // "Author 1" and 字数：1万 as "1万".
    return QStringLiteral("<div class=\"item\"><a class=\"name\" href=\"/book/%1\">Book %1</a>"
                          "<span class=\"author\">作者：Author %1</span><span class=\"words\">字数：%1万</span>"
                          "<img src=\"/cover/%1.jpg\"></div>")
        .arg(n);
}

QString li(const QString &href, const QString &title)
{
    // A null href gives an anchor with no href attribute at all, which is how a list entry without
    // a link is made. An empty but non-null string would still write the attribute.
    return href.isNull() ? QStringLiteral("<li><a>%1</a></li>").arg(title)
                         : QStringLiteral("<li><a href=\"%1\">%2</a></li>").arg(href, title);
}

QString content(const QString &text, const QString &next = QString())
{
    // Without a next page no element with the id "next" is written, so the first half of the
    // next-page rule finds nothing and its second half, the option values, gets its turn.
    return QStringLiteral("<div id=\"content\">%1</div>").arg(text)
        + (next.isEmpty() ? QString() : QStringLiteral("<a id=\"next\" href=\"%1\">next</a>").arg(next));
}

QString options(const QStringList &pages)
{
    // The listed form of next pages: one page names all the others at once, where the chained form
    // has each page name the one after it.
    QString out = QStringLiteral("<select>");
    for (const QString &p : pages)
        out += QStringLiteral("<option value=\"%1\">p</option>").arg(p);
    return out + QStringLiteral("</select>");
}

// A small book site: a search of ten results; book 1 with a table of contents over two chained
// pages (the second links back to the first) and a chapter over two pages; book 2 with its
// table of contents and a chapter over listed pages; pages that fail.
struct Site {
    Site()
    {
        QString results;
        for (int n = 1; n <= 10; ++n)
            results += item(n);
        page("/search", results);
        // Routed directly and not through page(), so no length is kept for it. The same goes for
        // /gone and /moved below.
        server.route(
            "/empty-search", testsupport::HttpResponse::text(html(QStringLiteral("<p>none</p>")), "text/html"));
        page("/book/1",
            QStringLiteral("<h1>Book One</h1><p class=\"author\">作 者: Writer</p><p class=\"intro\">An intro</p>"
                           "<a id=\"toc\" href=\"/toc/1\">toc</a>"));
        // Two of the four entries are no chapters: one links back to the book page and one has no
        // link. Both must be missing from the chapter list, so this page yields Ch 1 and Ch 2.
        page("/toc/1",
            QStringLiteral("<ul>") + li(QStringLiteral("/c/1"), QStringLiteral("Ch 1"))
                + li(QStringLiteral("/book/1"), QStringLiteral("Back to the book"))
                + li(QString(), QStringLiteral("no link")) + li(QStringLiteral("/c/2"), QStringLiteral("Ch 2"))
                + QStringLiteral("</ul><a id=\"next\" href=\"/toc/2\">next</a>"));
        page("/toc/2",
            QStringLiteral("<ul>") + li(QStringLiteral("/c/3"), QStringLiteral("Ch 3"))
                + li(QStringLiteral("/c/4"), QStringLiteral("Ch 4"))
                + QStringLiteral("</ul><a id=\"next\" href=\"/toc/1\">back to the first page</a>"));
        page("/c/1", content(QStringLiteral("Part A of one."), QStringLiteral("/c/1b")));
        // The next link of this last page leads into the following chapter. The text run can tell
        // that from a next page only by the chapter addresses it is given.
        page("/c/1b", content(QStringLiteral("Part B."), QStringLiteral("/c/2")));
        page("/c/2", content(QStringLiteral("Two.")));
        page("/c/3", content(QStringLiteral("Three.")));
        // Has a second page so that a debug run, which opens this chapter, can be seen to leave it
        // unread.
        page("/c/4", content(QStringLiteral("Four."), QStringLiteral("/c/4b")));
        page("/c/4b", content(QStringLiteral("Four, second page.")));

        page("/book/2", QStringLiteral("<h1>Book Two</h1><a id=\"toc\" href=\"/toc2/1\">toc</a>"));
        page("/toc2/1",
            QStringLiteral("<ul>") + li(QStringLiteral("/c2/1"), QStringLiteral("One")) + QStringLiteral("</ul>")
                + options({ QStringLiteral("/toc2/2"), QStringLiteral("/toc2/3") }));
        page("/toc2/2",
            QStringLiteral("<ul>") + li(QStringLiteral("/c2/2"), QStringLiteral("Two")) + QStringLiteral("</ul>"));
        page("/toc2/3",
            QStringLiteral("<ul>") + li(QStringLiteral("/c2/3"), QStringLiteral("Three")) + QStringLiteral("</ul>"));
        page("/c2/1",
            content(QStringLiteral("First.")) + options({ QStringLiteral("/c2/1b"), QStringLiteral("/c2/1c") }));
        page("/c2/1b", content(QStringLiteral("Second.")));
        page("/c2/1c", content(QStringLiteral("Third.")));

        // A book without a table-of-contents link: its chapters are on the book page itself.
        page("/book/3",
            QStringLiteral("<h1>Book Three</h1><ul>") + li(QStringLiteral("/c/1"), QStringLiteral("Only"))
                + QStringLiteral("</ul>"));
        // A table-of-contents page without chapters: the book page is read instead.
        page("/book/4",
            QStringLiteral("<h1>Book Four</h1><a id=\"toc\" href=\"/toc4\">toc</a><ul>")
                + li(QStringLiteral("/c/3"), QStringLiteral("From the book page")) + QStringLiteral("</ul>"));
        page("/toc4", QStringLiteral("<p>nothing here</p>"));
        // A book with no chapter at all.
        page("/book/5", QStringLiteral("<h1>Book Five</h1>"));

        server.route("/gone", testsupport::HttpResponse { 404, {}, "not here" });
        server.route("/moved", testsupport::HttpResponse { 304, {}, {} });
    }

    void page(const QByteArray &path, const QString &body)
    {
        const QByteArray bytes = html(body);
        // Counted in UTF-16 units of the decoded text, not in bytes, because the log line of a
        // finished request reports the length of the text. For pages with Chinese labels the byte
        // count would be larger. length() answers -1 for a path not added here, which no real page
        // can match.
        lengths[QString::fromLatin1(path)] = QString::fromUtf8(bytes).size();
        server.route(path, testsupport::HttpResponse::text(bytes, "text/html; charset=utf-8"));
    }
    // The length of a page's text as the runs read it.
    qsizetype length(const QString &path) const { return lengths.value(path, -1); }

    QString url(const QString &path = QString()) const { return server.url(path); }

    LoopbackHttpServer server;
    QHash<QString, qsizetype> lengths;
};

struct LogLine {
    AnaLogLevel level;
    QString text;
    // Absent and empty are different answers: a long content page is expected to pass an empty
    // text, not none.
    std::optional<QString> detail;
};

// A source of the site prepared as the content pipeline prepares a run: its own script engine,
// a log callback and a weight updater that count.
// The source of the small site: default-mode rules throughout.
SourcePtr siteSource(const QString &siteUrl)
{
    auto source = std::make_shared<BookSource>(BookSource::empty());
    BookSource &s = *source;
    s.bookSourceUrl = siteUrl;
    s.bookSourceName = QStringLiteral("Src");
    // At weight 1 a search skips the speed test, so the tests that look at requests see the search
    // first. Tests of the speed test set the weight to 0 or below themselves.
    s.weight = 1;
    s.searchUrl = QStringLiteral("/search?q={{key}}&page={{page}}");
    s.ruleSearch.bookList = QStringLiteral("class.item");
    s.ruleSearch.name = QStringLiteral("class.name@text");
    s.ruleSearch.author = QStringLiteral("class.author@text");
    s.ruleSearch.bookUrl = QStringLiteral("class.name@href");
    s.ruleSearch.coverUrl = QStringLiteral("tag.img@src");
    s.ruleSearch.wordCount = QStringLiteral("class.words@text");
    // Has to stay below the search rules, since it copies them as they are at this point. It lets
    // discovery read the same result pages as a search.
    s.ruleExplore = s.ruleSearch;
    s.ruleBookInfo.name = QStringLiteral("tag.h1@text");
    s.ruleBookInfo.author = QStringLiteral("class.author@text");
    s.ruleBookInfo.intro = QStringLiteral("class.intro@text");
    s.ruleBookInfo.tocUrl = QStringLiteral("id.toc@href");
    s.ruleToc.chapterList = QStringLiteral("tag.li");
    s.ruleToc.chapterName = QStringLiteral("tag.a@text");
    s.ruleToc.chapterUrl = QStringLiteral("tag.a@href");
    // The left side reads the link of a chain, the right side the options of a list; the right
    // side is used when the left finds nothing. The pages of Site carry one form or the other, so
    // one source serves both. The rule for content pages works the same way.
    s.ruleToc.nextTocUrl = QStringLiteral("id.next@href||tag.option@value");
    s.ruleContent.content = QStringLiteral("id.content@text");
    s.ruleContent.nextContentUrl = QStringLiteral("id.next@href||tag.option@value");
    return source;
}

// A source prepared as the content pipeline prepares a run: its own script engine, a log
// callback and a weight updater that record, and a clock that stands still.
struct SourceRun {
    explicit SourceRun(const QString &siteUrl)
        : SourceRun(siteSource(siteUrl))
    {
    }
    explicit SourceRun(SourcePtr prepared)
        : source(std::move(prepared))
    {
        // The preset scripts are shared by all engines, so the first run loads them and later runs
        // find them in place. They must be there before setup() is called on the engine below.
        if (JsEngine::utilsJs().isEmpty())
            JsEngine::loadPresetJsSync();
        // Every new run puts a stopped clock into the shared context. Measured response times are
        // therefore exactly 0, and a run that needs moving time has to call timePasses() after
        // construction.
        AppContext::current().setClock(std::make_unique<ManualClock>());
        BookSource &s = *source;
        s.jsEngine = std::make_shared<JsEngine>();
        s.jsEngine->setup();
        SourceJsEngine::setupChannels(s);
        // Both callbacks hold this, so the run must stay where it was built and must outlive every
        // step that can still log or update through the source.
        s.onLog = [this](AnaLogLevel level, const QString &text, const std::optional<QString> &detail) {
            log.push_back({ level, text, detail });
        };
        // Notes the weight at each call of the updater, which tells a persisted change from one
        // that only touched the field.
        s.onUpdate = [this](BookSource &updated) { updates << updated.weight; };
    }

    // Points into the source, so it is valid no longer than the source is. The steps take it next
    // to that same source.
    AnalyzeRule *rule() { return &source->analyzeRule(); }

    // From now on the context's clock moves 10 ms at each turn of the event loop, so a time-out
    // passes without waiting for it.
    void timePasses()
    {
        // The context owns the clock, and this raw pointer only serves the timer below. The timer
        // must be gone before another clock is set, which the next SourceRun does in its
        // constructor; the loops keep to this by building each run inside the loop body.
        auto *clock = new ManualTimerClock;
        AppContext::current().setClock(std::unique_ptr<Clock>(clock));
        // With 10 ms added per tick, a limit of 200 ms is passed after about 20 ticks of the 1 ms
        // timer.
        QObject::connect(&ticks, &QTimer::timeout, [clock] { clock->advance(10); });
        ticks.start(1);
    }
    QTimer ticks;

    BookPtr book(const QString &path)
    {
        // Only the address and the origin are set, as for a book known by its link alone. Name,
        // author and table-of-contents address stay empty until the details step fills them in.
        auto b = std::make_shared<Book>(Book::empty());
        b->bookUrl = source->bookSourceUrl + path;
        b->origin = source->bookSourceUrl;
        return b;
    }

    QStringList lines() const
    {
        QStringList out;
        // Puts the level in front of the text so that one list comparison checks both. Any level
        // other than WARNING is written as "I".
        for (const LogLine &l : log)
            out << (l.level == AnaLogLevel::WARNING ? QStringLiteral("W ") : QStringLiteral("I ")) + l.text;
        return out;
    }
    bool logged(const QString &prefix) const
    {
        // Compares the beginning only, so a test can leave out an ending that varies, such as the
        // error text of a failed connection.
        return std::any_of(log.begin(), log.end(), [&](const LogLine &l) { return l.text.startsWith(prefix); });
    }
    bool mentioned(const QString &text) const
    {
        return std::any_of(log.begin(), log.end(), [&](const LogLine &l) { return l.text.contains(text); });
    }

    SourcePtr source;
    std::vector<LogLine> log;
    QList<qint64> updates;
};

QStringList titles(const QList<ChapterPtr> &chapters)
{
    QStringList out;
    for (const ChapterPtr &c : chapters)
        out << c->title;
    return out;
}

} // namespace

TEST(SourceAnalyze, UpdateWeightKeepsPinnedAndSkipsUnchanged)
{
    struct Case {
        const char *name;
        qint64 before;
        qint64 code;
        qint64 after;
        int persisted;
    };
    // Weight 9 is pinned: a code does not replace it and the updater stays silent. A code equal to
    // the present weight is not persisted either. Any other code is stored and persisted once,
    // whether it lowers the weight, as from 0 to -5, or raises it, as from -2 to 1.
    const Case cases[] = {
        { "changed", 0, -5, -5, 1 },
        { "same code", -3, -3, -3, 0 },
        { "pinned", 9, -6, 9, 0 },
        { "raised", -2, 1, 1, 1 },
    };
    for (const Case &c : cases) {
        BookSource source = BookSource::empty();
        source.weight = c.before;
        int persisted = 0;
        source.onUpdate = [&](BookSource &) { ++persisted; };
        ana_updateWeight(source, c.code);
        EXPECT_EQ(source.weight, c.after) << c.name;
        EXPECT_EQ(persisted, c.persisted) << c.name;
    }
    BookSource silent = BookSource::empty();
    ana_updateWeight(silent, -4); // no updater: only the field changes
    EXPECT_EQ(silent.weight, -4);
}

TEST(SourceAnalyze, SearchDetailsChaptersAndTextOverPages)
{
    Site site;
    SourceRun run(site.url());

    const QList<BookPtr> books = await(ana_searchBooks(run.source, QStringLiteral("k w"), 1, run.rule()));
    ASSERT_EQ(books.size(), 10);
    const HttpRequest search = site.server.requests().constFirst();
    // The key is form-encoded when it is put into the address, so the space in "k w" arrives as a
    // plus sign. This can be the very first request because weight 1 sends no speed test ahead of
    // it.
    EXPECT_EQ(search.target, QByteArray("/search?q=k+w&page=1"));
    const BookPtr first = books.first();
    EXPECT_EQ(first->name, QStringLiteral("Book 1"));
    EXPECT_EQ(first->author, QStringLiteral("Author 1"));
    EXPECT_EQ(first->wordCount, QStringLiteral("1万"));
    EXPECT_EQ(first->bookUrl, site.url(QStringLiteral("/book/1")));
    EXPECT_EQ(first->coverUrl, site.url(QStringLiteral("/cover/1.jpg")));
    EXPECT_EQ(first->origin, site.url());
    EXPECT_EQ(first->originName, QStringLiteral("Src"));
    // The search ties each book to the source object it came from, not to a copy.
    EXPECT_EQ(first->source, run.source);
    EXPECT_EQ(books.last()->name, QStringLiteral("Book 10"));
    EXPECT_EQ(run.source->weight, 1) << "a search never raises the weight";
    EXPECT_EQ(site.server.count("/"), 0) << "weight 1 runs no speed test";

    // The details step changes the book in place and returns the text of its page. That text goes
    // on to ana_getChapters, which reads it when the chapters stand on the book page.
    const std::optional<QString> page = await(ana_getBookInfo(run.source, first, run.rule()));
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->contains(QStringLiteral("Book One")));
    EXPECT_EQ(first->name, QStringLiteral("Book One"));
    // The page writes the label with a space inside, 作 者:, and it has to be stripped all the same.
    EXPECT_EQ(first->author, QStringLiteral("Writer"));
    EXPECT_EQ(first->intro, QStringLiteral("An intro"));
    EXPECT_EQ(first->tocUrl, site.url(QStringLiteral("/toc/1")));
    EXPECT_EQ(first->wordCount, QStringLiteral("1万")) << "a field without a rule keeps its value";

    QList<int> published;
    // Called after each page with the whole list so far, not with the new chapters alone: 2 after
    // /toc/1, then 4 after /toc/2.
    const ChaptersCallback onChapters = [&](const QList<ChapterPtr> &list) { published << int(list.size()); };
    const QList<ChapterPtr> chapters
        = await(ana_getChapters(run.source, first, page, run.rule(), nullptr, false, onChapters));
    EXPECT_EQ(titles(chapters),
        QStringList(
            { QStringLiteral("Ch 1"), QStringLiteral("Ch 2"), QStringLiteral("Ch 3"), QStringLiteral("Ch 4") }));
    EXPECT_EQ(published, QList<int>({ 2, 4 }));
    EXPECT_EQ(site.server.count("/toc/1"), 1) << "the chain back to the first page stops";
    EXPECT_EQ(site.server.count("/toc/2"), 1);
    const ChapterPtr ch1 = chapters.first();
    // The link is kept as the page wrote it, and the address to resolve it against is stored
    // beside it in baseUrl.
    EXPECT_EQ(ch1->url, QStringLiteral("/c/1"));
    EXPECT_EQ(ch1->bookUrl, first->bookUrl);
    EXPECT_EQ(ch1->bookName, QStringLiteral("Book One"));
    EXPECT_EQ(ch1->baseUrl, site.url());
    EXPECT_EQ(ch1->index, 0);

    QStringList urls;
    for (const ChapterPtr &c : chapters)
        urls << c->url;
    // A text that was read sets the weight from the last response time: 1500 gives 2 and 300 gives
    // 1. The weight goes back to 0 before each case, so neither can pass on the value the other
    // left.
    for (const auto &[respondTime, weight] : { std::pair { 1500, 2 }, std::pair { 300, 1 } }) {
        run.source->weight = 0;
        run.source->respondTime = respondTime;
        // urls holds /c/2, the target of the next link on /c/1b, and that is where the run must
        // stop. Without the list, that link would look like one more page of chapter 1.
        const QString text = await(ana_getChapterContent(run.source, ch1, urls, run.rule()));
        EXPECT_EQ(text, QStringLiteral("Part A of one.Part B.")) << "pages joined without a separator";
        EXPECT_EQ(run.source->weight, weight) << respondTime;
    }
    EXPECT_EQ(site.server.count("/c/2"), 0) << "the next chapter is never read as a page";
}

TEST(SourceAnalyze, ListedNextPagesAreAllRead)
{
    Site site;
    SourceRun run(site.url());
    const BookPtr book = run.book(QStringLiteral("/book/2"));
    const std::optional<QString> page = await(ana_getBookInfo(run.source, book, run.rule()));
    const QList<ChapterPtr> chapters = await(ana_getChapters(run.source, book, page, run.rule()));
    // The chapters follow the order of the options on the first page: One from /toc2/1 itself, Two
    // and Three from the pages it lists.
    EXPECT_EQ(titles(chapters), QStringList({ QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three") }));
    EXPECT_TRUE(run.logged(QStringLiteral("目录分页[解析]: [Src|Book Two], /toc2/3, 共1章")));

    // No chapter addresses are given here. The listed pages have no next link of their own, so the
    // run ends after them anyway.
    const QString text = await(ana_getChapterContent(run.source, chapters.first(), {}, run.rule()));
    EXPECT_EQ(text, QStringLiteral("First.Second.Third."));
    EXPECT_TRUE(run.logged(QStringLiteral("章节分页[开始]: [Src|Book Two|One], One, /c2/1c")));
}

TEST(SourceAnalyze, ChapterListFallsBackToTheBookPage)
{
    Site site;
    struct Case {
        const char *path;
        QStringList titles;
    };
    const Case cases[] = {
        { "/book/3", { QStringLiteral("Only") } },
        { "/book/4", { QStringLiteral("From the book page") } },
    };
    for (const Case &c : cases) {
        // A fresh run per book, so the weight of 1 checked below is not left over from the other
        // case: falling back to the book page must not mark the source as failing.
        SourceRun run(site.url());
        const BookPtr book = run.book(QString::fromLatin1(c.path));
        const std::optional<QString> page = await(ana_getBookInfo(run.source, book, run.rule()));
        EXPECT_EQ(titles(await(ana_getChapters(run.source, book, page, run.rule()))), c.titles) << c.path;
        EXPECT_EQ(run.source->weight, 1) << c.path;
    }
}

TEST(SourceAnalyze, FailedRequestsSetTheirWeightCodes)
{
    Site site;
    // One source goes through all the failures and each step writes its own code over the last
    // one: -5 for the search, -4 for the details, -3 for the table of contents and -2 for the
    // chapter text.
    SourceRun run(site.url());
    const QString gone = site.url(QStringLiteral("/gone"));

    run.source->searchUrl = QStringLiteral("/gone");
    EXPECT_TRUE(await(ana_searchBooks(run.source, QStringLiteral("k"), 1, run.rule())).isEmpty());
    EXPECT_EQ(run.source->weight, -5);
    EXPECT_TRUE(run.logged(QStringLiteral("搜索书籍[失败]: [Src|k], ")));

    // An answer outside 200 is a failed request with its error body.
    run.source->searchUrl = QStringLiteral("/moved");
    // This search starts at weight -5 and therefore runs a speed test first. That passes, since
    // the server answers requests for its root, and the fetch of /moved is what fails.
    EXPECT_TRUE(await(ana_searchBooks(run.source, QStringLiteral("k"), 1, run.rule())).isEmpty());
    EXPECT_TRUE(run.logged(
        QStringLiteral("请求数据[失败]: [Src]: url: ") + site.url(QStringLiteral("/moved")) + QStringLiteral(" , ")));

    const BookPtr book = run.book(QStringLiteral("/gone"));
    EXPECT_FALSE(await(ana_getBookInfo(run.source, book, run.rule())));
    EXPECT_EQ(run.source->weight, -4);

    // A failing table-of-contents page: -3, and the book page's chapters are still read.
    const BookPtr withToc = run.book(QStringLiteral("/book/3"));
    // Set by hand because /book/3 has no table-of-contents link. A rule that finds nothing leaves
    // the field as it is, so this address survives the details step and is the one that fails
    // below.
    withToc->tocUrl = gone;
    const std::optional<QString> page = await(ana_getBookInfo(run.source, withToc, run.rule()));
    EXPECT_EQ(
        titles(await(ana_getChapters(run.source, withToc, page, run.rule()))), QStringList { QStringLiteral("Only") });
    EXPECT_EQ(run.source->weight, -3);
    EXPECT_TRUE(run.logged(QStringLiteral("目录首页[失败]: [Src|Book Three], ") + gone + QStringLiteral(", ")));

    const BookPtr empty = run.book(QStringLiteral("/book/5"));
    // Clears the -3 of the step before. Otherwise the check for -3 below would hold even if the
    // empty chapter list set no code.
    run.source->weight = 1;
    const std::optional<QString> emptyPage = await(ana_getBookInfo(run.source, empty, run.rule()));
    EXPECT_TRUE(await(ana_getChapters(run.source, empty, emptyPage, run.rule())).isEmpty());
    EXPECT_EQ(run.source->weight, -3);
    EXPECT_TRUE(run.logged(QStringLiteral("目录获取[失败]: [Src|Book Five], 目录为空")));

    auto chapter = std::make_shared<Chapter>(Chapter::empty());
    chapter->url = QStringLiteral("/gone");
    // Gives the relative chapter link an address to be resolved against. The book name is left
    // unset, which is why the log line shows null in its place.
    chapter->bookUrl = site.url(QStringLiteral("/book/1"));
    chapter->title = QStringLiteral("T");
    EXPECT_EQ(await(ana_getChapterContent(run.source, chapter, {}, run.rule())), QString());
    EXPECT_EQ(run.source->weight, -2);
    EXPECT_TRUE(run.logged(QStringLiteral("章节首页[失败]: [Src|null|T], /gone, ")));

    // An empty URL rule fails its fetch with a clear line.
    run.source->searchUrl.clear();
    run.source->weight = 9;
    EXPECT_TRUE(await(ana_searchBooks(run.source, QStringLiteral("k"), 1, run.rule())).isEmpty());
    EXPECT_EQ(run.source->weight, 9) << "a pinned source keeps 9";
    EXPECT_TRUE(run.logged(QStringLiteral("请求数据[错误]: [Src]: url 为空")));
    EXPECT_TRUE(run.logged(QStringLiteral("搜索书籍[失败]: [Src|k], url is empty")));
}

TEST(SourceAnalyze, DebugModeBoundsEveryRun)
{
    Site site;
    SourceRun run(site.url());
    // The search page holds ten results, of which a debug run keeps one.
    EXPECT_EQ(await(ana_searchBooks(run.source, QStringLiteral("k"), 1, run.rule(), nullptr, true)).size(), 1);

    // Ten chapters on one page, a next page of ten more listed twice: three, then one page more.
    QString list, next;
    for (int i = 0; i < 10; ++i) {
        list += li(QStringLiteral("/x/%1").arg(i), QStringLiteral("X%1").arg(i));
        next += li(QStringLiteral("/y/%1").arg(i), QStringLiteral("Y%1").arg(i));
    }
    site.page("/big", list + options({ QStringLiteral("/big2"), QStringLiteral("/big3") }));
    site.page("/big2", next);
    site.page("/big3", next);
    const BookPtr book = run.book(QStringLiteral("/big"));
    // The page text is handed over directly and the book has no table-of-contents address, so the
    // chapters are read from this text. Three entries are taken from it and three from /big2, the
    // first listed page; /big3 is left alone although it is listed too.
    const QList<ChapterPtr> chapters = await(ana_getChapters(run.source, book,
        QString::fromUtf8(html(list + options({ QStringLiteral("/big2"), QStringLiteral("/big3") }))), run.rule(),
        nullptr, true));
    EXPECT_EQ(titles(chapters),
        QStringList({ QStringLiteral("X0"), QStringLiteral("X1"), QStringLiteral("X2"), QStringLiteral("Y0"),
            QStringLiteral("Y1"), QStringLiteral("Y2") }));
    EXPECT_EQ(site.server.count("/big3"), 0);

    auto chapter = std::make_shared<Chapter>(Chapter::empty());
    chapter->url = QStringLiteral("/c/1");
    chapter->bookUrl = site.url(QStringLiteral("/book/1"));
    // The page links on to /c/1b, but a debug run ends with the first text page.
    EXPECT_EQ(await(ana_getChapterContent(run.source, chapter, {}, run.rule(), nullptr, true)),
        QStringLiteral("Part A of one."));
    EXPECT_EQ(site.server.count("/c/1b"), 0);
}

// A chapter whose text sits a thousand levels deep in the page keeps it, and the run says the
// page was cut; a page within the bound says nothing of it.
TEST(SourceAnalyze, ADeepChapterKeepsItsTextAndTheRunSaysThePageWasCut)
{
    Site site;
    const QString text = QStringLiteral("<p>First line.</p><p>Second line.</p>Last line.");
    site.page(
        "/deep", QStringLiteral("<div>").repeated(1000) + content(text) + QStringLiteral("</div>").repeated(1000));
    site.page(
        "/shallow", QStringLiteral("<div>").repeated(100) + content(text) + QStringLiteral("</div>").repeated(100));
    SourceRun run(site.url());
    for (const auto &[path, cut] :
        { std::pair { QStringLiteral("/deep"), true }, std::pair { QStringLiteral("/shallow"), false } }) {
        SCOPED_TRACE(path.toStdString());
        // The log would otherwise still hold the line about the cut from the deep page, and the
        // check for the shallow one would find it.
        run.log.clear();
        auto chapter = std::make_shared<Chapter>(Chapter::empty());
        chapter->url = path;
        chapter->bookUrl = site.url();
        EXPECT_EQ(await(ana_getChapterContent(run.source, chapter, {}, run.rule())),
            QStringLiteral("First line.Second line.Last line."));
        // The bound in the message is 512 levels. 1000 nested elements are beyond it and must give
        // the line, while 100 are well within it and must not.
        EXPECT_EQ(run.logged(QStringLiteral("内容单页[截断]: [Src]: 页面嵌套超过512层")), cut);
    }
}

TEST(SourceAnalyze, ShortContentPagesPassTheirTextAsDetail)
{
    Site site;
    const QString shortText = QString(20, u'x');
    const QString longText = QString(80, u'y');
    site.page("/short", content(shortText));
    site.page("/long", content(longText));
    SourceRun run(site.url());
    // A page of 20 characters comes with its text as detail, one of 80 with an empty detail. The
    // limit lies somewhere in between; this test does not pin where.
    for (const auto &[path, detail] :
        { std::pair { QStringLiteral("/short"), shortText }, std::pair { QStringLiteral("/long"), QString() } }) {
        run.log.clear();
        auto chapter = std::make_shared<Chapter>(Chapter::empty());
        chapter->url = path;
        chapter->bookUrl = site.url();
        await(ana_getChapterContent(run.source, chapter, {}, run.rule()));
        const auto line = std::find_if(run.log.begin(), run.log.end(),
            [](const LogLine &l) { return l.text.startsWith(QStringLiteral("内容单页[解析]")); });
        ASSERT_NE(line, run.log.end()) << path.toStdString();
        EXPECT_EQ(line->detail, std::optional<QString>(detail)) << path.toStdString();
        EXPECT_EQ(line->text, QStringLiteral("内容单页[解析][0]: [Src]: 共%1字").arg(path == u"/short" ? 20 : 80));
    }
}

TEST(SourceAnalyze, SpeedTest)
{
    Site site;
    // Supplies addresses that fail in two ways: one accepts a connection and stays silent, the
    // other has nothing listening.
    testsupport::FakeBookSite dead;
    speedTestTimeout = std::chrono::milliseconds(200);
    struct Case {
        const char *name;
        QString url;
        bool reachable;
    };
    // Reachable means that an answer came, whatever its status, so a 404 counts as success. An
    // address that cannot be used at all counts as a failed test like a dead server, not as an
    // error of its own.
    const Case cases[] = {
        { "404 answers", site.url(QStringLiteral("/gone")), true },
        { "unscripted root", site.url(), true },
        { "silent socket", dead.silentUrl(QString()), false },
        { "closed port", dead.closedUrl(QString()), false },
        { "no address", QStringLiteral("not a url"), false },
    };
    for (const Case &c : cases) {
        SourceRun run(c.url);
        // Only failing cases may need time to pass. For the others the clock has to stand still,
        // since they expect a response time of exactly 0.
        if (!c.reachable)
            run.timePasses();
        run.source->weight = 0;
        // An arbitrary value that both outcomes must replace: success writes the measured time,
        // failure writes 300000.
        run.source->respondTime = 123;
        EXPECT_EQ(await(ana_testSpeed(run.source)), c.reachable) << c.name;
        if (c.reachable) {
            EXPECT_EQ(run.source->respondTime, 0) << c.name; // the manual clock did not move
            // A passed test leaves the weight at 0; raising it is the business of later steps.
            EXPECT_EQ(run.source->weight, 0) << c.name;
            EXPECT_EQ(run.lines(),
                QStringList({ QStringLiteral("I 测试连接[开始]: [Src]"),
                    QStringLiteral("I 测试连接[成功]: [Src], 响应时间: 0ms") }))
                << c.name;
        } else {
            EXPECT_EQ(run.source->respondTime, 300000) << c.name;
            EXPECT_EQ(run.source->weight, -6) << c.name;
            EXPECT_EQ(run.updates, QList<qint64> { -6 }) << c.name;
            ASSERT_EQ(run.log.size(), 2u) << c.name;
            EXPECT_TRUE(run.log[1].text.startsWith(QStringLiteral("测试连接[失败]: [Src], "))) << c.name;
        }
    }
    SourceRun pinned(dead.closedUrl(QString()));
    pinned.source->weight = 9;
    EXPECT_FALSE(await(ana_testSpeed(pinned.source)));
    EXPECT_EQ(pinned.source->weight, 9);

    // A search runs the test first when the weight is 0 or below, not when it is 1.
    for (const auto &[weight, heads] : { std::pair { 0, 1 }, std::pair { -3, 1 }, std::pair { 1, 0 } }) {
        // The site is shared by all cases, so its record is emptied to make the count below belong
        // to one run.
        site.server.clearRequests();
        SourceRun run(site.url());
        run.source->weight = weight;
        await(ana_searchBooks(run.source, QStringLiteral("k"), 1, run.rule()));
        EXPECT_EQ(site.server.count("/"), heads) << weight;
        if (heads) {
            // The speed test asks for the headers of the root only, and it goes out before the
            // request of the search.
            EXPECT_EQ(site.server.requests().constFirst().method, QByteArray("HEAD"));
        }
    }
}

TEST(SourceAnalyze, Discovery)
{
    Site site;
    testsupport::FakeBookSite dead;
    // The speed test and the page fetch have limits of their own. All of them are cut to 200 ms so
    // that a silent server is given up within a few ticks of the moving clock.
    speedTestTimeout = std::chrono::milliseconds(200);
    AnalyzeUrl::connectTimeout = std::chrono::milliseconds(200);
    AnalyzeUrl::sendTimeout = std::chrono::milliseconds(200);
    AnalyzeUrl::receiveTimeout = std::chrono::milliseconds(200);
    DiscoveryChild entry;
    entry.title = QStringLiteral("Hot");
    entry.url = QStringLiteral("/search?page={{page}}");

    SourceRun found(site.url());
    // The last argument is the page number that fills {{page}} in the entry's address, as the
    // request for page=2 shows.
    const QList<BookPtr> books = await(ana_getDiscoveryBooks(found.source, entry, found.rule(), false, 2));
    ASSERT_EQ(books.size(), 10);
    EXPECT_EQ(site.server.requests().constLast().target, QByteArray("/search?page=2"));
    EXPECT_TRUE(found.logged(QStringLiteral("发现书籍[成功]: [Src|Hot], 共10本")));

    DiscoveryChild gone = entry;
    gone.url = QStringLiteral("/gone");
    struct Case {
        const char *name;
        QString site;
        qint64 before;
        bool speedTest;
        qint64 after;
    };
    // Discovery is more reserved than search. It runs the speed test at 0 but not at -2, where a
    // search at -3 does run it. A failed fetch turns 0 into -5 but leaves -2 and 1 as they are.
    // When the speed test itself fails, -6 is what remains, not -5.
    const Case cases[] = {
        { "weight 0, site answers 404", site.url(), 0, true, -5 },
        { "weight -2 runs no speed test", site.url(), -2, false, -2 },
        { "weight 1 stays", site.url(), 1, false, 1 },
        { "silent socket", dead.silentUrl(QString()), 0, true, -6 },
        { "closed port", dead.closedUrl(QString()), 0, true, -6 },
    };
    for (const Case &c : cases) {
        SourceRun run(c.site);
        // The cases that end at -6 are the ones whose server does not answer, so they alone need
        // moving time.
        if (c.after == -6)
            run.timePasses();
        run.source->weight = c.before;
        EXPECT_TRUE(await(ana_getDiscoveryBooks(run.source, gone, run.rule())).isEmpty()) << c.name;
        EXPECT_EQ(run.logged(QStringLiteral("测试连接[开始]")), c.speedTest) << c.name;
        EXPECT_EQ(run.source->weight, c.after) << c.name;
        EXPECT_TRUE(run.logged(QStringLiteral("发现书籍[失败]: [Src|Hot], "))) << c.name;
    }
}

TEST(SourceAnalyze, DebugSourceWritesItsStepsInOrder)
{
    Site site;
    SourceRun run(site.url());
    // Any weight above 0 would skip the speed test. The debug run sets it back to 0 first, which
    // is why the expected lines below include one.
    run.source->weight = 5;
    EXPECT_TRUE(await(ana_debugSource(run.source, QStringLiteral("k"))));

    const QString u = site.url();
    // The two lines that every answered request writes. The path is logged without its query,
    // which has its own place and reads null when there is none.
    const auto request = [&](const QString &path, const QString &query = QStringLiteral("null")) {
        return QStringList {
            QStringLiteral("I 请求数据[开始]: [Src]: url: %1%2 , query: %3 , body: null").arg(u, path, query),
            QStringLiteral("I 请求数据[成功]: [Src]: url: %1%2 , 数据长度: %3").arg(u, path).arg(site.length(path)),
        };
    };
    // Carries just the fields that the summary line shows, as the details step leaves them, so the
    // expected text comes from toShortString() and its format is not repeated here.
    Book shown = Book::empty();
    shown.bookUrl = u + QStringLiteral("/book/1");
    shown.tocUrl = u + QStringLiteral("/toc/1");
    shown.name = QStringLiteral("Book One");
    shown.author = QStringLiteral("Writer");
    // The counts follow from the debug limits. The search finds 10 books and reads one. Of the 4
    // entries on /toc/1 the first three are read, and only Ch 1 among them is a chapter; /toc/2
    // adds 2, which makes 3. The last of these, Ch 4, is opened, and its first page "Four." has 5
    // characters.
    QStringList expected;
    expected << QStringLiteral("I 调试书源[开始]: [Src|%1]").arg(u) << QStringLiteral("I 测试连接[开始]: [Src]")
             << QStringLiteral("I 测试连接[成功]: [Src], 响应时间: 0ms") << QStringLiteral("I 搜索书籍[开始]: [Src|k]")
             << request(QStringLiteral("/search"), QStringLiteral("q=k&page=1"))
             << QStringLiteral("I 搜索书籍[成功]: [Src|k], 共10本") << QStringLiteral("I 列表书籍[解析][0]: [Src]")
             << QStringLiteral("I 书籍详情[开始]: [Src]") << request(QStringLiteral("/book/1"))
             << QStringLiteral("I 书籍详情[解析][0]: [Src]")
             << QStringLiteral("I 书籍详情[成功]: [Src], ") + shown.toShortString()
             << QStringLiteral("I 目录首页[开始]: [Src|Book One], %1/toc/1").arg(u) << request(QStringLiteral("/toc/1"))
             << QStringLiteral("I 目录单页[解析]: [Src|Book One]")
             << QStringLiteral("I 目录单页[解析][0|0|0]: [Src|Book One] : 4条数据 -> 1章")
             << QStringLiteral("I 目录首页[解析]: [Src|Book One], 共1章")
             << QStringLiteral("I 目录分页[开始]: [Src|Book One], /toc/2") << request(QStringLiteral("/toc/2"))
             << QStringLiteral("I 目录单页[解析]: [Src|Book One]")
             << QStringLiteral("I 目录单页[解析][0|0|0]: [Src|Book One] : 2条数据 -> 2章")
             << QStringLiteral("I 目录分页[解析]: [Src|Book One], /toc/2, 共2章")
             << QStringLiteral("I 目录获取[成功]: [Src|Book One], 共3章")
             << QStringLiteral("I 章节首页[开始]: [Src|Book One|Ch 4], /c/4") << request(QStringLiteral("/c/4"))
             << QStringLiteral("I 内容单页[解析][0]: [Src]: 共5字")
             << QStringLiteral("I 章节内容[成功]: [Src|Book One|Ch 4], 共5字")
             << QStringLiteral("I 调试书源[结束][0]: [Src|%1]: 成功").arg(u);
    EXPECT_EQ(run.lines(), expected);
    EXPECT_EQ(run.source->weight, 1) << "the code of the last step that set one: the chapter text";
    EXPECT_EQ(run.updates, QList<qint64> { 1 }) << "the reset to 0 is not persisted";
    EXPECT_EQ(site.server.count("/c/4b"), 0) << "debug mode reads the first text page only";
}

TEST(SourceAnalyze, DebugRunsWithoutBooks)
{
    Site site;
    {
        // The search finds nothing; of the discovery entries the last with a URL is read.
        SourceRun run(site.url());
        run.source->searchUrl = QStringLiteral("/empty-search");
        // One entry per line, title and address separated by "::". The third has a title only and
        // must be passed over, which leaves Second as the last usable one.
        run.source->exploreUrl = QStringLiteral("First::/empty-search?a\nSecond::/empty-search?b\nNo url::");
        EXPECT_FALSE(await(ana_debugSource(run.source, QStringLiteral("k"))));
        // The bare parameter "b" arrives with an equals sign, because the query is taken apart and
        // written anew before the request is sent.
        EXPECT_EQ(site.server.requests().constLast().target, QByteArray("/empty-search?b="));
        // Both requests were answered, so there is no failed search to report with -5. A run that
        // got its pages but found no book ends at -1.
        EXPECT_EQ(run.source->weight, -1);
        EXPECT_TRUE(run.lines().constLast().endsWith(QStringLiteral("]: 失败")));
    }
    {
        SourceRun run(site.url());
        run.source->weight = 9;
        run.source->searchUrl = QStringLiteral("/gone");
        EXPECT_FALSE(await(ana_debugSource(run.source, QStringLiteral("k"))));
        // Neither the reset at the start of a debug run nor the code of the failed search is left
        // on a pinned source, and nothing is persisted.
        EXPECT_EQ(run.source->weight, 9);
        EXPECT_TRUE(run.updates.isEmpty());
    }
    {
        // A book without chapters: false, and no text is fetched.
        SourceRun run(site.url());
        site.server.clearRequests();
        EXPECT_FALSE(await(ana_debugBook(run.source, run.book(QStringLiteral("/book/5")), run.rule())));
        // The one request is for the book page itself. It has no table-of-contents link and no
        // chapters, so there is nothing further to fetch.
        EXPECT_EQ(site.server.requests().size(), 1);
    }
    {
        SourceRun run(site.url());
        run.source->exploreUrl = QStringLiteral("Hot::/search");
        EXPECT_TRUE(await(ana_debugExplore(run.source)));
        const QStringList lines = run.lines();
        EXPECT_EQ(lines.constFirst(), QStringLiteral("I 调试发现[开始]: [Src|%1]").arg(site.url()));
        EXPECT_EQ(lines.constLast(), QStringLiteral("I 调试发现[结束][0]: [Src|%1]: 成功").arg(site.url()));
    }
}

// Every rule mode, in the current and the older flat JSON form, against the fake book site:
// search, details, the whole table of contents (list or chained form, the chain's loop back to
// its first page stopped) and a chapter over its three pages.
TEST(SourceAnalyze, EveryRuleModeFromSearchToText)
{
    FakeBookSite site;
    const FakeBookSite::BookData &data = FakeBookSite::books().constFirst();
    QStringList expectedTitles;
    for (int c = 1; c <= data.chapters; ++c)
        expectedTitles << FakeBookSite::chapterTitle(data.id, c);

    int chained = 0, listed = 0;
    const QStringList fixtures = FakeBookSite::sourceFixtures();
    // A short or empty list of fixtures would let the loop below pass without testing much, so the
    // test stops here in that case.
    ASSERT_GE(fixtures.size(), 10);
    for (const QString &fixture : fixtures) {
        SCOPED_TRACE(fixture.toStdString());
        const SourcePtr parsed = BookSource::fromString(site.sourceJson(fixture));
        ASSERT_TRUE(parsed);
        SourceRun run(parsed);
        BookSource &s = *run.source;
        // Makes every search start with a speed test, which also stores a fresh response time for
        // the chapter text step to use.
        s.weight = 0;

        const QList<BookPtr> books = await(ana_searchBooks(run.source, QStringLiteral("星河"), 1, run.rule()));
        ASSERT_EQ(books.size(), 1);
        const BookPtr book = books.first();
        EXPECT_EQ(book->name, data.name);
        EXPECT_EQ(book->author, data.author);
        EXPECT_TRUE(book->bookUrl.startsWith(site.url(QStringLiteral("/")))) << book->bookUrl.toStdString();
        EXPECT_EQ(s.weight, 0) << "the speed test passed and the search set nothing";

        const std::optional<QString> page = await(ana_getBookInfo(run.source, book, run.rule()));
        ASSERT_TRUE(page);
        EXPECT_EQ(book->name, data.name);
        EXPECT_EQ(book->kind, data.kind);
        EXPECT_FALSE(book->tocUrl.isEmpty());

        // A source without its own table-of-contents page reads the book page's preview of the first page.
        const QList<ChapterPtr> chapters = await(ana_getChapters(run.source, book, page, run.rule()));
        if (book->tocUrl.isEmpty() || book->tocUrl == book->bookUrl) {
            EXPECT_EQ(titles(chapters), expectedTitles.mid(0, FakeBookSite::kTocPageSize));
        } else {
            EXPECT_EQ(titles(chapters), expectedTitles);
            // Counts which form each fixture used. The two checks after the loop then fail if the
            // fixtures no longer cover both the chained and the listed form.
            ++(book->tocUrl.contains(QLatin1String("/chain/")) ? chained : listed);
        }
        ASSERT_FALSE(chapters.isEmpty());

        QStringList urls;
        for (const ChapterPtr &c : chapters)
            urls << c->url;
        const QString text = await(ana_getChapterContent(run.source, chapters.first(), urls, run.rule()));
        qsizetype at = 0;
        for (int p = 1; p <= FakeBookSite::chapterPages(data.id, 1); ++p) {
            // Searching from the place of the page before makes the order count, not just the
            // presence. A missing page gives -1, which fails the check, and the maximum below
            // keeps that -1 from becoming the next starting place.
            const qsizetype found = text.indexOf(FakeBookSite::chapterText(data.id, 1, p), at);
            EXPECT_GE(found, at) << "page " << p << " in order: " << text.toStdString();
            at = std::max(at, found);
        }
        EXPECT_FALSE(text.contains(FakeBookSite::chapterText(data.id, 2, 1))) << "stops before the next chapter";
        // The clock stands still, so the speed test stored 0 ms, and a text read from such a quick
        // source sets 1.
        EXPECT_EQ(s.weight, 1);
        // A rule mode that reached the right result by way of a failed step would still leave a
        // warning, so none is accepted.
        for (const LogLine &l : run.log)
            EXPECT_NE(l.level, AnaLogLevel::WARNING) << l.text.toStdString();
    }
    EXPECT_GT(chained, 0) << "the chained form was read";
    EXPECT_GT(listed, 0) << "the list form was read";
}

TEST(SourceAnalyze, CancelledRequestSetsNoWeight)
{
    Site site;
    SourceRun run(site.url());
    auto token = std::make_shared<RuleCancelToken>();
    // Cancelled before the search begins. The search is logged as failed and gives no books, yet
    // the weight stays at 1 because the source is not to blame.
    token->cancel();
    EXPECT_TRUE(await(ana_searchBooks(run.source, QStringLiteral("k"), 1, run.rule(), token)).isEmpty());
    EXPECT_TRUE(run.logged(QStringLiteral("搜索书籍[失败]: [Src|k], ")));
    EXPECT_EQ(run.source->weight, 1);
    EXPECT_TRUE(run.updates.isEmpty());
}

// A link read from a page that carries a script part is kept as written and runs its script
// when fetched, in an engine of the source's own even when the run was started without one.
TEST(SourceAnalyze, PageLinkScriptsRunInTheSourcesEngine)
{
    Site site;
    // Inside the link, result is the text before the script part, here "/bo". The script adds
    // "ok/1", which makes /book/1, a page the site has.
    site.page("/script-search",
        QStringLiteral("<div class=\"item\"><a class=\"name\" href=\"/bo<js>result + 'ok/1'</js>\">S</a></div>"));
    SourceRun run(site.url());
    // Takes away the engine that the constructor made. The search has to put a new one into the
    // source, or the script in the link could not run in the next step.
    run.source->jsEngine.reset();
    run.source->searchUrl = QStringLiteral("/script-search");
    const QList<BookPtr> books = await(ana_searchBooks(run.source, QStringLiteral("k"), 1, run.rule()));
    ASSERT_EQ(books.size(), 1);
    EXPECT_EQ(books.first()->bookUrl, QStringLiteral("/bo<js>result + 'ok/1'</js>"));
    ASSERT_TRUE(run.source->jsEngine);
    // The link is resolved only now: the script runs, /book/1 is fetched, and the name changes
    // from "S" to that of the page.
    ASSERT_TRUE(await(ana_getBookInfo(run.source, books.first(), run.rule())));
    EXPECT_EQ(books.first()->name, QStringLiteral("Book One"));
}

// A site whose chapter list and chapter text hand out a new next page each time: each run stops at
// its bound of pages, keeps what it read and says why; the listed form of next pages is bounded too.
TEST(SourceAnalyze, NextPageChainsStopAtTheirBounds)
{
    FakeBookSite site;
    SourceRun run(site.url());
    // Both bounds count the first page too, so 5 allows the first page and four more.
    maxTocPages = 5;
    maxContentPages = 4;

    const BookPtr book = run.book(QStringLiteral("/book/1"));
    book->name = QStringLiteral("B");
    book->tocUrl = site.url(QStringLiteral("/chain/toc?p=1"));
    // No book page is handed over. The table-of-contents address set above is enough to start
    // from.
    const QList<ChapterPtr> chapters = await(ana_getChapters(run.source, book, QString(), run.rule()));
    EXPECT_EQ(titles(chapters),
        QStringList({ QStringLiteral("第1章"), QStringLiteral("第2章"), QStringLiteral("第3章"),
            QStringLiteral("第4章"), QStringLiteral("第5章") }));
    EXPECT_EQ(site.server().count("/chain/toc"), 5);
    EXPECT_TRUE(run.logged(QStringLiteral("目录分页[停止]: [Src|B], 已达页数上限 5")))
        << run.lines().join(u'\n').toStdString();
    EXPECT_EQ(run.source->weight, 1) << "a bounded list is no failure";

    auto chapter = std::make_shared<Chapter>(Chapter::empty());
    chapter->url = QStringLiteral("/chain/text?p=1");
    chapter->bookUrl = book->bookUrl;
    chapter->title = QStringLiteral("T");
    EXPECT_EQ(await(ana_getChapterContent(run.source, chapter, {}, run.rule())),
        QStringLiteral("第1页。第2页。第3页。第4页。"));
    EXPECT_EQ(site.server().count("/chain/text"), 4);
    EXPECT_TRUE(run.logged(QStringLiteral("章节分页[停止]: [Src|null|T], 已达页数上限 4")));
    EXPECT_EQ(run.source->weight, 1);

    // A first page that lists ten next pages at once.
    QStringList listed;
    // The list names nine pages, p=2 to p=10. With a bound of 4 and the first page counted, three
    // of them are read, and the text ends with page 4.
    for (int p = 2; p <= 10; ++p)
        listed << QStringLiteral("/chain/text?p=%1").arg(p);
    site.server().route("/listed",
        testsupport::HttpResponse::text(
            html(content(QStringLiteral("L.")) + options(listed)), "text/html; charset=utf-8"));
    site.server().clearRequests();
    chapter->url = QStringLiteral("/listed");
    EXPECT_EQ(
        await(ana_getChapterContent(run.source, chapter, {}, run.rule())), QStringLiteral("L.第2页。第3页。第4页。"));
    EXPECT_EQ(site.server().count("/chain/text"), 3);
}

TEST(SourceAnalyze, TextRunStopsWhenCancelled)
{
    FakeBookSite site;
    SourceRun run(site.url());
    auto chapter = std::make_shared<Chapter>(Chapter::empty());
    chapter->url = QStringLiteral("/chain/text?p=1");
    chapter->bookUrl = site.url(QStringLiteral("/book/1"));

    // Cancelled while it follows the chain: the pages read so far are kept.
    auto token = std::make_shared<RuleCancelToken>();
    // A copy of the callback set by SourceRun, taken before it is replaced. The new one passes
    // each line on to it, so the run's log stays complete.
    const auto log = run.source->onLog;
    run.source->onLog = [&](AnaLogLevel level, const QString &text, const std::optional<QString> &detail) {
        // The line that announces page 3 is written before its request goes out. Cancelling at
        // that moment leaves two pages read and two requests on the server.
        if (text.endsWith(QLatin1String("/chain/text?p=3")))
            token->cancel();
        log(level, text, detail);
    };
    EXPECT_EQ(
        await(ana_getChapterContent(run.source, chapter, {}, run.rule(), token)), QStringLiteral("第1页。第2页。"));
    EXPECT_EQ(site.server().count("/chain/text"), 2);

    // Cancelled before it starts: nothing is read and the source is not marked as failing.
    run.source->weight = 1;
    site.server().clearRequests();
    EXPECT_EQ(await(ana_getChapterContent(run.source, chapter, {}, run.rule(), token)), QString());
    EXPECT_EQ(site.server().count("/chain/text"), 0);
    EXPECT_EQ(run.source->weight, 1);
}

TEST(SourceAnalyze, ResultsOfOnePageAreCapped)
{
    FakeBookSite site;
    SourceRun run(site.url());
    run.source->searchUrl = QStringLiteral("/results?n=50");
    run.source->ruleSearch.bookList = QStringLiteral("class.book");
    run.source->ruleSearch.name = QStringLiteral("class.name@text");
    // The page offers 50 results. Beyond 20 the run does not say how many there were, so its
    // success line reads "more than 20" and a second line tells that the rest was dropped.
    maxPageResults = 20;
    const QList<BookPtr> books = await(ana_searchBooks(run.source, QStringLiteral("k"), 1, run.rule()));
    ASSERT_EQ(books.size(), 20);
    EXPECT_EQ(books.first()->name, QStringLiteral("书名1"));
    EXPECT_EQ(books.last()->name, QStringLiteral("书名20"));
    EXPECT_TRUE(run.logged(QStringLiteral("搜索书籍[成功]: [Src|k], 共多于20本")));
    EXPECT_TRUE(run.logged(QStringLiteral("搜索书籍[截断]: [Src|k], 多于20本, 只保留前20本")));

    // A page of as many as are kept is whole.
    run.source->searchUrl = QStringLiteral("/results?n=20");
    // Exactly at the bound nothing is cut, and the success line gives the plain count. The log
    // needs no clearing, as the earlier line words its count differently.
    EXPECT_EQ(await(ana_searchBooks(run.source, QStringLiteral("k"), 1, run.rule())).size(), 20);
    EXPECT_TRUE(run.logged(QStringLiteral("搜索书籍[成功]: [Src|k], 共20本")));
}

// A page larger than the bound is not read: neither its bytes (declared or received) nor the
// text a data address holds; the run fails with an error that names the bound.
TEST(SourceAnalyze, APageLargerThanTheBoundIsNotRead)
{
    FakeBookSite site;
    SourceRun run(site.url());
    run.source->ruleSearch.bookList = QStringLiteral("class.book");
    run.source->ruleSearch.name = QStringLiteral("class.name@text");
    maxPageBytes = 2000;
    run.source->searchUrl = QStringLiteral("/results?n=3");
    // A page of three results stays under 2000 bytes and is read as usual, which shows that the
    // bound is what stops the two addresses below.
    EXPECT_EQ(await(ana_searchBooks(run.source, QStringLiteral("k"), 1, run.rule())).size(), 3);
    // Decodes to 3000 bytes, half as much again as the bound. No server is involved, so this
    // checks the bound on the text that the address itself holds.
    const QString large
        = QStringLiteral("data:text/html;base64,") + QString::fromLatin1(QByteArray(3000, 'x').toBase64());
    for (const QString &url : { QStringLiteral("/results?n=50"), large }) {
        SCOPED_TRACE(url.left(40).toStdString());
        run.log.clear();
        run.source->searchUrl = url;
        EXPECT_TRUE(await(ana_searchBooks(run.source, QStringLiteral("k"), 1, run.rule())).isEmpty());
        EXPECT_TRUE(run.mentioned(QStringLiteral("the page is larger than 2000 bytes, the bound of a source page")));
        EXPECT_EQ(run.source->weight, Weight::searchFailed);
        // Takes the failure code off again, so the next address has to set it by itself.
        run.source->weight = 1;
    }
}

namespace {
// The run searches a page of three results.
void searchOfThree(Site &site, SourceRun &run)
{
    QString results;
    // With three results a script in one field runs three times, which gives the budget test a
    // known number of stopped scripts.
    for (int n = 1; n <= 3; ++n)
        results += item(n);
    site.page("/slow-search", results);
    run.source->searchUrl = QStringLiteral("/slow-search");
}
} // namespace

// The scripts of one run share one time budget: a catastrophic pattern in a field of every result
// costs the budget once, not the per-script limit per result, and the engine says why it stopped.
// The run's pending timers go with it.
TEST(SourceAnalyze, ScriptsOfOneRunShareOneBudget)
{
    Site site;
    SourceRun run(site.url());
    searchOfThree(site, run);
    QStringList engineLines;
    run.source->jsEngine->setLogger([&](const QString &line) { engineLines << line; });
    // Nested repeats before a letter that does not fit make the engine try a number of splits that
    // doubles with each further "a", so forty of them do not finish in useful time. The timer set
    // first would be due only after 1e9 ms and must not outlive the run.
    run.source->ruleSearch.name
        = QStringLiteral("class.name@text@js:setTimeout(function(){}, 1e9); /(a+)+$/.test('a'.repeat(40) + 'b')");
    runScriptTime = std::chrono::milliseconds(300);

    // Real time is measured here, since the context's clock stands still during the run.
    const auto start = std::chrono::steady_clock::now();
    const QList<BookPtr> books = await(ana_searchBooks(run.source, QStringLiteral("k"), 1, run.rule()));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(books.size(), 3);
    // Three scripts held only by their own limit of 10 s would take about 30 s; one shared budget
    // of 300 ms ends far below 5 s.
    EXPECT_LT(took, std::chrono::seconds(5)) << "the per-script limit is 10 s";
    const QStringList stopped = engineLines.filter(QStringLiteral("script stopped after 300 ms"));
    // Each of the three scripts reports that it was stopped, also the later ones that find the
    // budget already spent. The books themselves are kept.
    EXPECT_EQ(stopped.size(), 3) << engineLines.join(u'\n').toStdString();
    EXPECT_TRUE(engineLines.filter(QStringLiteral("out of memory")).isEmpty()) << engineLines.join(u'\n').toStdString();
    EXPECT_EQ(run.source->jsEngine->pendingTimers(), 0);

    // A new run has its budget again.
    engineLines.clear();
    // A harmless script in the same engine must give its value again, so neither the spent budget
    // nor the stop carries over to the next run.
    run.source->ruleSearch.name = QStringLiteral("class.name@text@js:result + '!'");
    const QList<BookPtr> again = await(ana_searchBooks(run.source, QStringLiteral("k"), 1, run.rule()));
    ASSERT_EQ(again.size(), 3);
    EXPECT_EQ(again.first()->name, QStringLiteral("Book 1!"));
}

// A script stopped by the run's budget answers nothing: no field takes the value the script was
// given (the element's HTML, or the text before it) in its place.
TEST(SourceAnalyze, AStoppedScriptGivesNoValue)
{
    Site site;
    SourceRun run(site.url());
    searchOfThree(site, run);
    // This rule has no step before its script, so the script is given the element's HTML. The
    // author rule below is given the text "作者：Author 1" instead, which covers the other kind of
    // input that could slip through.
    run.source->ruleSearch.name = QStringLiteral("@js:/(a+)+$/.test('a'.repeat(40) + 'b')");
    run.source->ruleSearch.author = QStringLiteral("class.author@text@js:/(a+)+$/.test('a'.repeat(40) + 'b')");
    run.source->ruleSearch.bookUrl = QStringLiteral("@js:/(a+)+$/.test('a'.repeat(40) + 'b')");
    runScriptTime = std::chrono::milliseconds(200);
    const QList<BookPtr> books = await(ana_searchBooks(run.source, QStringLiteral("k"), 1, run.rule()));
    ASSERT_EQ(books.size(), 3);
    for (const BookPtr &book : books) {
        EXPECT_EQ(book->name, QString());
        EXPECT_EQ(book->author, QString());
        // Checks for markup only, not for an empty address: a "<" would mean that the element's
        // HTML had been taken as the link.
        EXPECT_FALSE(book->bookUrl.contains(u'<')) << book->bookUrl.toStdString();
    }
}
