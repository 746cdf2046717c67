/*
 * Tests how web pages become books: one page is analysed into a Story, a walk along paging links
 * gathers the stories of a table of contents, these are flattened into chapters, and chapter text
 * or a Book is made from the result. The WebBookTest cases load pages from loopback servers and
 * count requests to prove what was or was not fetched. The WebBookPure cases serve no page and
 * check the rules on values made by hand. The request filter and the load time-out are shared
 * settings, so the fixture sets them before each test.
 */
#include "JsEngine.h"
#include "business/webbook/BookOnWeb.h"
#include "business/webbook/Readability.h"
#include "business/webbook/StoryExt.h"

#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestUtil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QUrl>

#include <gtest/gtest.h>

using testsupport::await;
using testsupport::errorOf;
using testsupport::HttpResponse;
using testsupport::LoopbackHttpServer;

// The way by which the tests below reach readResult(). It stands outside the anonymous namespace,
// so that its name is visible to other translation units.
class ReadabilityTest
{
public:
    static Story readResult(const QVariant &v) { return Readability::readResult(v); }
};

namespace {

// A chapter paragraph long enough for the article extractor, as text and as markup.
QString sentence(const QString &mark)
{
    // The mark comes first and a full stop follows it, so a test can find one paragraph by a short
    // search: the mark "1999" gives text that begins "1999。夜色".
    return mark
        + QStringLiteral("。夜色渐深，城外的风吹过长街，灯火一盏一盏地熄灭，只有远处的钟楼还亮着。"
                         "他站在桥头，望着河面上漂过的落叶，想起了多年前离开家乡的那个清晨，心中五味杂陈。"
                         "街角的茶馆里传来说书人的声音，讲的正是当年那场大战的故事。");
}

QString paragraph(const QString &mark)
{
    // The mark goes in unescaped, so references such as &lt; in it are left for the page's parser
    // to decode.
    return QStringLiteral("<p>") + sentence(mark) + QStringLiteral("</p>");
}

// Title, head and body are inserted as raw markup, which lets a test add scripts or leave tags
// open. The declared charset has to match toUtf8() and the header that html() sends.
QByteArray page(const QString &title, const QString &body, const QString &head = {})
{
    return (QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>") + title
        + QStringLiteral("</title>") + head + QStringLiteral("</head><body>") + body + QStringLiteral("</body></html>"))
        .toUtf8();
}

HttpResponse html(const QByteArray &body)
{
    return HttpResponse::text(body, "text/html; charset=utf-8");
}

// Both ends are included: 5 to 8 gives four links, c5.html to c8.html. One arg() fills all three
// places of %1. The addresses have no host, so they resolve against whichever site serves the
// page.
QString chapterLinks(int from, int to)
{
    QString out = QStringLiteral("<ul id=\"list\">");
    for (int i = from; i <= to; ++i)
        out += QStringLiteral("<li><a href=\"/book/c%1.html\">第%1章 风起%1</a></li>").arg(i);
    return out + QStringLiteral("</ul>");
}

QStringList titles(const QList<std::shared_ptr<Chapter>> &chapters)
{
    QStringList out;
    for (const auto &c : chapters)
        out << c->title;
    return out;
}

// Has to build the titles by the same pattern as chapterLinks(), as the tests compare the two.
QStringList expectedTitles(int from, int to)
{
    QStringList out;
    for (int i = from; i <= to; ++i)
        out << QStringLiteral("第%1章 风起%1").arg(i);
    return out;
}

class WebBookTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The preset scripts bring parseStory, the page analysis, so they are loaded before a test
        // opens a page.
        JsEngine::loadPresetJsSync();
        // Nothing but loopback is ever requested by these tests.
        Readability::requestFilter = [](const QUrl &url) {
            // True lets a request through and false refuses it.
            const QString scheme = url.scheme();
            if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
                return true; // about:blank, data: and the like
            return url.host() == QLatin1String("127.0.0.1") || url.host() == QLatin1String("localhost");
        };
        // Set anew for each test, because some shorten it to provoke a time-out and one raises it.
        Readability::loadTimeout = std::chrono::seconds(20);
    }

    QString url(const QString &path) const { return site.url(path); }

    // The book: a table of contents over three pages, the last one pointing back to the first.
    void serveThreePageToc()
    {
        // Facts about the book that only the contents pages carry. The cover's address has no host
        // and must be made absolute by whoever reads it.
        const QString head = QStringLiteral("<meta property=\"og:novel:book_name\" content=\"长夜行\">"
                                            "<meta property=\"og:novel:author\" content=\"佚名\">"
                                            "<meta property=\"og:image\" content=\"/img/cover.jpg\">");
        const QStringList paths { "/book/index.html", "/book/index_2.html", "/book/index_3.html" };
        // The pages hold chapters 1 to 4, 5 to 8 and 9 to 12. The first has no previous link, and
        // (n + 1) % 3 makes the next links lead to pages 2, 3 and 1, a loop that the walk has to
        // break by itself.
        for (int n = 0; n < 3; ++n) {
            QString pager = QStringLiteral("<div class=\"pages\">");
            if (n > 0)
                pager += QStringLiteral("<a href=\"%1\">上一页</a>").arg(paths.at(n - 1));
            // The last page's next link leads back to the first.
            pager += QStringLiteral("<a href=\"%1\">下一页</a></div>").arg(paths.at((n + 1) % 3));
            site.route(paths.at(n).toUtf8(),
                html(page(QStringLiteral("长夜行 目录 第%1页").arg(n + 1),
                    QStringLiteral("<h1>长夜行</h1>") + chapterLinks(n * 4 + 1, n * 4 + 4) + pager, head)));
        }
    }

    // GoogleTest makes a new fixture object for each test, so routes and request counts start
    // empty.
    LoopbackHttpServer site;
};

TEST_F(WebBookTest, TocOverThreePagesIsOneListReportedAfterEachPageAndTheLoopEnds)
{
    serveThreePageToc();
    QList<int> reported;
    QList<std::shared_ptr<Chapter>> last;
    BookOnWeb::ChapterListHook hook = [&](const QList<std::shared_ptr<Chapter>> &chapters) {
        reported << int(chapters.size());
        // Each report holds the whole list so far, so the last one is the full result.
        last = chapters;
    };
    await(BookOnWeb::loadFromWeb(url("/book/index.html"), url("/book/index.html"), hook));

    // The counts grow by four with each page; separate reports per page would read 4, 4, 4.
    EXPECT_EQ(reported, (QList<int> { 4, 8, 12 }));
    EXPECT_EQ(titles(last), expectedTitles(1, 12));
    ASSERT_EQ(last.size(), 12);
    EXPECT_EQ(last.first()->url, url("/book/c1.html"));
    EXPECT_EQ(last.last()->bookUrl, url("/book/index.html"));
    // The third page's link back to the first was looked at once and not taken again.
    EXPECT_EQ(site.count("/book/index.html"), 2);
    EXPECT_EQ(site.count("/book/index_3.html"), 1);
    // Network images are never loaded.
    EXPECT_EQ(site.count("/img/cover.jpg"), 0);
}

TEST_F(WebBookTest, TocWalkStartsFromTheMiddlePageAndFromAChapterPage)
{
    serveThreePageToc();
    // A chapter page that links to the middle contents page, so the walk must first move to the
    // contents and then go both back and forward.
    site.route("/book/c6.html",
        html(page(QStringLiteral("第6章 风起6"),
            QStringLiteral("<h1>第6章 风起6</h1>") + paragraph(QStringLiteral("正文"))
                + QStringLiteral("<a href=\"/book/index_2.html\">目录</a><a href=\"/book/c7.html\">下一章</a>"))));

    QList<QStringList> order;
    StoryExt::StoriesHook hook = [&](const QList<Story> &stories) {
        QStringList hrefs;
        // Only the path is kept, as the server's port differs from run to run.
        for (const Story &s : stories)
            hrefs << QUrl(s.href).path();
        order << hrefs;
    };
    const QList<Story> fromMiddle = await(StoryExt::getTocStories(url("/book/index_2.html"), QString(), hook));
    EXPECT_EQ(titles(StoryExt::chaptersFrom(fromMiddle)), expectedTitles(1, 12));
    // Earlier pages go to the front as they are found.
    ASSERT_EQ(order.size(), 3);
    // After the start page the walk went back to the first page; the third page came with the last
    // report.
    EXPECT_EQ(order.at(1), (QStringList { "/book/index.html", "/book/index_2.html" }));

    // The chapter page only leads to the contents: its own address does not add a chapter or
    // disturb the order. An empty hook is allowed.
    const QList<Story> fromChapter = await(StoryExt::getTocStories(url("/book/c6.html"), QString(), {}));
    EXPECT_EQ(titles(StoryExt::chaptersFrom(fromChapter)), expectedTitles(1, 12));
}

TEST_F(WebBookTest, NextLinkToAnotherSiteIsNotFollowed)
{
    // A second server on its own port, reached by another host name.
    LoopbackHttpServer foreign;
    const QString foreignUrl
        = QStringLiteral("http://localhost:%1/promo/landing-page-of-something-else.html").arg(foreign.port());
    // Neither title nor address resembles the contents page. Chapters 50 to 60 would show in the
    // result if the page were taken into the list.
    foreign.route("/promo/landing-page-of-something-else.html",
        html(page(QStringLiteral("Totally unrelated shopping portal"),
            chapterLinks(50, 60) + QStringLiteral("<a href=\"/promo/more.html\">下一页</a>"))));
    site.route("/book/index.html",
        html(page(QStringLiteral("长夜行 目录"),
            chapterLinks(1, 5) + QStringLiteral("<a href=\"") + foreignUrl + QStringLiteral("\">下一页</a>"))));

    const QList<Story> stories = await(StoryExt::getTocStories(url("/book/index.html"), QString(), {}));
    ASSERT_EQ(stories.size(), 1);
    EXPECT_EQ(titles(StoryExt::chaptersFrom(stories)), expectedTitles(1, 5));
    // The foreign page's own links lead nowhere.
    EXPECT_EQ(foreign.count("/promo/more.html"), 0);
}

TEST_F(WebBookTest, EndlessChainOfPagesStopsAtTheWalkBound)
{
    // Low enough to end the test quickly; each page links to a new address, so the check for pages
    // already seen cannot stop the walk.
    StoryExt::maxPages = 5;
    site.route("GET", "/endless.html", [](const testsupport::HttpRequest &request) {
        // For the query "p=2" the part after the equals sign gives 2, and that page lists chapters
        // 7 to 9 and links to p=3.
        const int n = QUrl(QString::fromUtf8(request.target)).query().section(QLatin1Char('='), 1).toInt();
        return html(page(QStringLiteral("无尽 目录 %1").arg(n),
            chapterLinks(n * 3 + 1, n * 3 + 3)
                + QStringLiteral("<a href=\"/endless.html?p=%1\">下一页</a>").arg(n + 1)));
    });
    const QList<Story> stories = await(StoryExt::getTocStories(url("/endless.html?p=0"), QString(), {}));
    EXPECT_EQ(stories.size(), 5);
    // Pages p=0 to p=4 were requested, and the sixth was not even looked at.
    EXPECT_EQ(site.count("/endless.html"), 5);
}

TEST_F(WebBookTest, PageThatIsNoTocAndLinksToNoneFails)
{
    site.route("/plain.html", html(page(QStringLiteral("Plain"), paragraph(QStringLiteral("正文")))));
    // The page has text, but no chapter links and no link to a contents page, so the walk has
    // nothing to start from.
    EXPECT_EQ(errorOf(StoryExt::getTocStories(url("/plain.html"), QString(), {})), QStringLiteral("无效的页面"));
}

TEST_F(WebBookTest, SinglePageTocReadsItsCandidatePages)
{
    // The selection names the page itself and a second one; the third is named only by an ordinary
    // link. Both kinds give candidates.
    const QString pager = QStringLiteral("<select><option value=\"/book/list.html\">1</option>"
                                         "<option value=\"/book/list_2.html\">2</option></select>");
    site.route("/book/list.html",
        html(page(QStringLiteral("长夜行 目录"),
            chapterLinks(1, 4) + pager + QStringLiteral("<a href=\"/book/list_3.html\">3</a>"))));
    // A candidate named only by a candidate page joins the list but is not read.
    site.route("/book/list_2.html",
        html(page(QStringLiteral("长夜行 目录 2"),
            chapterLinks(5, 8) + pager + QStringLiteral("<a href=\"/book/list_4.html\">4</a>"))));
    // Its chapters 20 to 24 would stand out among the titles if this page were read.
    site.route("/book/list_4.html", html(page(QStringLiteral("长夜行 目录 4"), chapterLinks(20, 24))));
    site.route("/book/list_3.html", html(page(QStringLiteral("长夜行 目录 3"), chapterLinks(9, 11))));

    const QList<Story> stories = await(StoryExt::getTocStories(url("/book/list.html"), QString(), {}));
    EXPECT_EQ(titles(StoryExt::chaptersFrom(stories)), expectedTitles(1, 11));
    // The page names itself in its selection, yet it is not fetched a second time.
    EXPECT_EQ(site.count("/book/list.html"), 1);
    EXPECT_EQ(site.count("/book/list_4.html"), 0);
    ASSERT_FALSE(stories.isEmpty());
    // The candidate is kept with the first story, although only list_2.html links to it.
    EXPECT_TRUE(stories.first().maybePages.contains(StoryNode { {}, url("/book/list_4.html") }));
}

TEST_F(WebBookTest, ChapterOverTwoPagesIsJoined)
{
    site.route("/book/c1.html",
        html(page(QStringLiteral("第1章 风起1"),
            QStringLiteral("<h1>第1章 风起1</h1><div id=\"content\">") + paragraph(QStringLiteral("甲段"))
                + QStringLiteral("</div><a href=\"/book/index.html\">目录</a>"
                                 "<a href=\"/book/c1_2.html\">下一页</a><a href=\"/book/c2.html\">下一章</a>"))));
    // Here the link named as the next page has the same address as the next chapter, so it must
    // not count as a further page of this chapter.
    site.route("/book/c1_2.html",
        html(page(QStringLiteral("第1章 风起1 (2)"),
            QStringLiteral("<h1>第1章 风起1</h1><div id=\"content\">") + paragraph(QStringLiteral("乙段"))
                + QStringLiteral("</div><a href=\"/book/c1.html\">上一页</a>"
                                 "<a href=\"/book/index.html\">目录</a><a href=\"/book/c2.html\">下一页</a>"
                                 "<a href=\"/book/c2.html\">下一章</a>"))));
    site.route("/book/c2.html", html(page(QStringLiteral("第2章"), paragraph(QStringLiteral("丙段")))));

    auto chapter = std::make_shared<Chapter>();
    // Loading starts at the second page, so the first has to be found through the previous link
    // and put in front.
    chapter->url = url("/book/c1_2.html");
    chapter->bookUrl = url("/book/index.html");
    await(ChapterOnWeb::loadContentFromWeb(chapter));
    ASSERT_TRUE(chapter->content.has_value());
    // Both pages in reading order, joined by a line break, without the paging links.
    EXPECT_EQ(
        *chapter->content, sentence(QStringLiteral("甲段")) + QLatin1Char('\n') + sentence(QStringLiteral("乙段")));
    // The next chapter was not fetched, so its text cannot have slipped in.
    EXPECT_EQ(site.count("/book/c2.html"), 0);
}

// The page's markup is parsed once: references it decoded are the author's text.
TEST_F(WebBookTest, DecodedReferencesStayText)
{
    site.route("/book/mail.html",
        html(page(QStringLiteral("邮件"),
            paragraph(QStringLiteral("写信到 &lt;list@example.org&gt;，a&lt;b 且 c&gt;d &amp;amp;")))));
    const QString text = await(ChapterOnWeb::contentFromWeb(url("/book/mail.html"), QString()));
    EXPECT_TRUE(text.startsWith(QStringLiteral("写信到 <list@example.org>，a<b 且 c>d &amp;。"))) << text.toStdString();
}

TEST_F(WebBookTest, PageWithoutTextGivesThePlaceholder)
{
    site.route("/book/empty.html", html(page(QStringLiteral("空"), QString())));
    // A page that loads but holds no text is not an error; the caller gets a fixed text to show.
    EXPECT_EQ(await(ChapterOnWeb::contentFromWeb(url("/book/empty.html"), QString())), ChapterOnWeb::kEmptyText);
}

TEST_F(WebBookTest, PageThatNeverFinishesIsStoppedByItsTimeOutAndTheNextAnalysisRuns)
{
    Readability::loadTimeout = std::chrono::milliseconds(700);
    HttpResponse stuck = html(page(QStringLiteral("slow"), QString()));
    // Two minutes is far beyond the time-out, so only the time-out can end these loads within the
    // limit checked below.
    stuck.delayMs = 120000;
    site.route("/dir/slow.html", stuck);
    site.route("/slow.html", stuck);
    site.route("/fine.html", html(page(QStringLiteral("Fine"), paragraph(QStringLiteral("好")))));

    QElapsedTimer timer;
    timer.start();
    // Relative to a page in /dir/ first, then once more against the site's origin.
    const Story story = await(Readability::parseStory(QStringLiteral("slow.html"), url("/dir/index.html")));
    // A time-out gives an empty Story and does not throw, unlike an HTTP error or a refused
    // address.
    EXPECT_TRUE(story.href.isEmpty());
    EXPECT_TRUE(story.chapters.isEmpty());
    EXPECT_FALSE(story.nextPage.has_value());
    // Two attempts of 700 ms take about 1.4 s; the limit leaves room for a slow machine and is
    // still far below the server's delay.
    EXPECT_LT(timer.elapsed(), 15000);
    EXPECT_EQ(site.count("/dir/slow.html"), 1);
    EXPECT_EQ(site.count("/slow.html"), 1);

    // The page that should succeed gets the long time-out back, so that a slow machine does not
    // fail it.
    Readability::loadTimeout = std::chrono::seconds(20);
    const Story fine = await(Readability::parseStory(url("/fine.html"), QString()));
    EXPECT_EQ(fine.title, QStringLiteral("Fine"));
}

TEST_F(WebBookTest, PageWhoseScriptNeverEndsDoesNotHoldUpTheNextOne)
{
    Readability::loadTimeout = std::chrono::milliseconds(1500);
    // The script keeps the page busy for good, so the page cannot finish or answer by itself and
    // has to be given up from outside.
    site.route("/spin.html",
        html(page(
            QStringLiteral("spin"), paragraph(QStringLiteral("转")) + QStringLiteral("<script>for (;;) {}</script>"))));
    site.route("/after.html", html(page(QStringLiteral("After"), paragraph(QStringLiteral("后")))));

    const Story stuck = await(Readability::parseStory(url("/spin.html"), QString()));
    EXPECT_TRUE(stuck.href.isEmpty());
    // A loaded machine may need longer than the stuck page was given.
    Readability::loadTimeout = std::chrono::seconds(20);
    // Succeeds only if the stuck page no longer occupies the analysis.
    const Story after = await(Readability::parseStory(url("/after.html"), QString()));
    EXPECT_EQ(after.title, QStringLiteral("After"));
}

TEST_F(WebBookTest, AnalysesQueueOneAfterAnother)
{
    for (int i = 1; i <= 3; ++i)
        site.route(QStringLiteral("/p%1.html").arg(i).toUtf8(),
            html(page(QStringLiteral("Page %1").arg(i), paragraph(QString::number(i)))));
    QStringList done;
    // The address is taken by value: the coroutine keeps its own copy while it waits, whereas the
    // strings passed below are temporaries.
    auto one = [&done](QString u) -> QCoro::Task<void> {
        const Story s = co_await Readability::parseStory(u, QString());
        done << s.title;
    };
    // All three analyses are started before the first is awaited. Each adds its title when it
    // finishes, so the order in the list is the order of the queue and not that of the co_await
    // lines.
    auto all = [&]() -> QCoro::Task<void> {
        auto a = one(url("/p1.html"));
        auto b = one(url("/p2.html"));
        auto c = one(url("/p3.html"));
        co_await a;
        co_await b;
        co_await c;
    };
    await(all());
    EXPECT_EQ(done, (QStringList { "Page 1", "Page 2", "Page 3" }));
}

TEST_F(WebBookTest, LoadErrorsReachTheCaller)
{
    // The error page has a readable body, which must not be taken for a result: the status
    // decides.
    HttpResponse notFound = html(page(QStringLiteral("Not found"), QStringLiteral("<p>404</p>")));
    notFound.status = 404;
    site.route("/404.html", notFound);
    const QString notFoundError = errorOf(Readability::parseStory(url("/404.html"), QString()));
    EXPECT_TRUE(notFoundError.startsWith(QStringLiteral("HTTP 404"))) << notFoundError.toStdString();
    // An empty address is an error as well, not an empty Story.
    EXPECT_FALSE(errorOf(Readability::parseStory(QString(), QString())).isEmpty());
    // A host other than loopback is refused before any traffic leaves the machine.
    EXPECT_FALSE(errorOf(Readability::parseStory(QStringLiteral("http://192.0.2.1/book.html"), QString())).isEmpty());
}

TEST_F(WebBookTest, PageUrlReachesTheScriptAsPlainData)
{
    site.route("/odd.html", html(page(QStringLiteral("Odd"), paragraph(QStringLiteral("奇")))));
    // The query holds a backquote, a ${} placeholder, both kinds of quotes and a comment start.
    // Pasted into script source, these would end or change a string literal; the page must still
    // be analysed as usual.
    const QString odd = url("/odd.html?q=`${alert(1)}`\"');//");
    const Story story = await(Readability::parseStory(odd, QString()));
    EXPECT_EQ(story.title, QStringLiteral("Odd"));
    // Only the beginning is compared, because the odd characters may come back percent-encoded.
    EXPECT_TRUE(story.href.startsWith(url("/odd.html?q="))) << story.href.toStdString();
}

TEST_F(WebBookTest, HostilePagesGiveADescriptionInTime)
{
    // The 30,000-link page takes the hidden page seconds to describe; on a machine loaded by the
    // parallel suite more than the fixture's 20 s. The time-out only guards against a hang here.
    Readability::loadTimeout = std::chrono::seconds(90);
    // The 5000 elements are never closed, so they nest, with the only paragraph at the bottom.
    // This tries code that descends through the tree level by level.
    QString deep;
    for (int i = 0; i < 5000; ++i)
        deep += QStringLiteral("<div>");
    deep += paragraph(QStringLiteral("深"));
    QString many;
    for (int i = 0; i < 30000; ++i)
        many += QStringLiteral("<a href=\"/x/%1.html\">第%1章 </a>").arg(i);
    // One block of 2000 long paragraphs, which tries the amount of text rather than the depth.
    QString huge = QStringLiteral("<div>");
    for (int i = 0; i < 2000; ++i)
        huge += paragraph(QString::number(i));
    huge += QStringLiteral("</div>");
    site.route("/deep.html", html(page(QStringLiteral("Deep"), deep)));
    site.route("/many.html", html(page(QStringLiteral("Many"), many)));
    site.route("/huge.html", html(page(QStringLiteral("Huge"), huge)));

    const Story d = await(Readability::parseStory(url("/deep.html"), QString()));
    EXPECT_EQ(d.title, QStringLiteral("Deep"));
    EXPECT_TRUE(ChapterOnWeb::pageText(d.textContent).contains(QStringLiteral("深。")));

    const Story m = await(Readability::parseStory(url("/many.html"), QString()));
    EXPECT_TRUE(m.isToc);
    // Of the 30,000 links at most 20,000 may be returned, but the list must be shortened and not
    // thrown away, hence the lower bound too.
    EXPECT_LE(m.chapters.size(), 20000);
    EXPECT_GT(m.chapters.size(), 1000);

    const Story h = await(Readability::parseStory(url("/huge.html"), QString()));
    // The paragraphs are numbered from 0, so 1999 is the last one: the text was not cut off before
    // its end.
    EXPECT_TRUE(ChapterOnWeb::pageText(h.textContent).contains(QStringLiteral("1999。夜色")));
}

TEST_F(WebBookTest, BookFromAChapterPageTakesItsTocAndFacts)
{
    serveThreePageToc();
    // Beside its text the chapter page lists other chapters; it stays a chapter page.
    site.route("/book/c6.html",
        html(page(QStringLiteral("第6章 风起6"),
            QStringLiteral("<div id=\"content\">") + paragraph(QStringLiteral("正文"))
                + QStringLiteral("</div><div class=\"related\">") + chapterLinks(1, 5) + QStringLiteral("</div>")
                + QStringLiteral("<a href=\"/book/index.html\">目录</a><a href=\"/book/c7.html\">下一章</a>"))));
    const Story chapterPage = await(Readability::parseStory(url("/book/c6.html"), QString()));
    ASSERT_TRUE(chapterPage.isBook);
    ASSERT_FALSE(chapterPage.isToc);
    EXPECT_TRUE(chapterPage.chapters.isEmpty());
    // The related links are not part of the text. Trimming takes off the line breaks that
    // pageText() puts in place of the paragraph tags.
    EXPECT_EQ(ChapterOnWeb::pageText(chapterPage.textContent).trimmed(), sentence(QStringLiteral("正文")));
    // The chapter page carries no facts about the book, so name, author and cover have to come
    // from the contents page it links to.
    const Book book = await(BookOnWeb::fromStory(chapterPage, url("/book/c6.html")));
    // The contents page's address identifies the book, not the chapter address passed in, so
    // starting from another chapter linked to the same contents gives the same book address.
    EXPECT_EQ(book.bookUrl, url("/book/index.html"));
    EXPECT_EQ(book.tocUrl, url("/book/index.html"));
    EXPECT_EQ(book.name, QStringLiteral("长夜行"));
    EXPECT_EQ(book.author, QStringLiteral("佚名"));
    // The address without a host in the page's head has become a full one.
    EXPECT_EQ(book.coverUrl, url("/img/cover.jpg"));
    EXPECT_EQ(book.originName, QStringLiteral("Web"));
    EXPECT_TRUE(book.origin.isEmpty());
}

TEST_F(WebBookTest, BookFromPagesThatAreNoBook)
{
    Story notBook;
    notBook.href = QStringLiteral("https://site.test/a.html");
    EXPECT_EQ(
        errorOf(BookOnWeb::fromStory(notBook, notBook.href)), QStringLiteral("无效的网页: https://site.test/a.html"));

    Story noToc = notBook;
    noToc.isBook = true;
    // A contents link is present but has no address. This passes the check for a book and fails at
    // the next one, hence the different message.
    noToc.toc = StoryNode {};
    EXPECT_EQ(errorOf(BookOnWeb::fromStory(noToc, noToc.href)), QStringLiteral("无效的目录"));
}

TEST(WebBookPure, ChaptersKeepOneLinkPerUrlAtItsLastPosition)
{
    auto node = [](const char *title, const char *href) {
        return StoryNode { QString::fromUtf8(title), QString::fromUtf8(href) };
    };
    Story first, second;
    // The joined list is u1, u2, u3, u4, u2, u5. The first u2 gives way to the second, which keeps
    // its own title and place, so five chapters remain.
    first.chapters = { node("1", "u1"), node("2", "u2"), node("3", "u3") };
    second.chapters = { node("4", "u4"), node("2 again", "u2"), node("5", "u5") };
    const auto chapters = StoryExt::chaptersFrom({ first, second });
    EXPECT_EQ(titles(chapters), (QStringList { "1", "3", "4", "2 again", "5" }));
    ASSERT_EQ(chapters.size(), 5);
    EXPECT_EQ(chapters.at(3)->url, QStringLiteral("u2"));
    // The index counts from 1: the chapter at position 3 has index 4.
    EXPECT_EQ(chapters.at(3)->index, 4);
    EXPECT_TRUE(StoryExt::chaptersFrom({}).isEmpty());
}

TEST(WebBookPure, FollowRuleAcceptsNearPagesOnly)
{
    struct Case {
        const char *name, *currentTitle, *currentHref, *nextTitle, *nextHref;
        bool accepted;
    };
    // An equal address is refused even under another title, which keeps a page from following
    // itself. Otherwise one likeness is enough: a near title is accepted on another host, and a
    // near address under an unrelated title. In the long address 1 becomes 22222, a larger change
    // than from toc to toc_2, yet still small for its length.
    const Case cases[] = {
        { "same href", "A", "http://s.test/toc.html", "B", "http://s.test/toc.html", false },
        { "near title", "目录 第1页", "http://s.test/a", "目录 第2页", "http://other.test/zzzzzzzzzzzzz", true },
        { "near href", "Alpha", "http://s.test/toc.html", "Completely different", "http://s.test/toc_2.html", true },
        { "similar long href", "Alpha", "http://s.test/book/12345/index.html?page=1", "Other words",
            "http://s.test/book/12345/index.html?page=22222", true },
        { "foreign", "长夜行 目录", "http://127.0.0.1:4000/book/index.html", "Totally unrelated shopping portal",
            "http://localhost:5000/promo/landing-page-of-something-else.html", false },
    };
    for (const Case &c : cases) {
        Story cur, next;
        cur.title = QString::fromUtf8(c.currentTitle);
        cur.href = QString::fromUtf8(c.currentHref);
        next.title = QString::fromUtf8(c.nextTitle);
        next.href = QString::fromUtf8(c.nextHref);
        EXPECT_EQ(StoryExt::isSimilarPage(cur, next), c.accepted) << c.name;
    }
}

TEST(WebBookPure, PageTextDropsMarkupAndWideSpaces)
{
    struct Case {
        const char *name, *in, *out;
    };
    // Each tag becomes one line break, so the two breaks between the paragraphs come from </p> and
    // <p>. References are decoded, and a run of wide spaces, here a no-break space and an em
    // space, becomes a single break.
    const Case cases[] = {
        { "paragraphs", "<p>甲</p><p>乙&amp;丙</p>", "\n甲\n\n乙&丙\n" },
        { "wide spaces", "甲\u00a0\u2003乙", "甲\n乙" },
        { "no markup", "plain", "plain" },
        { "empty", "", "" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(ChapterOnWeb::pageText(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.name;
}

TEST(WebBookPure, ScriptResultsThatAreNoDescriptionGiveTheEmptyOne)
{
    QString deep;
    for (int i = 0; i < 5000; ++i)
        deep += QLatin1Char('[');
    // Nothing here may throw or crash. The rows cover a missing value, a number, text that is no
    // JSON, JSON that is no object, 5000 open brackets, a field of the wrong type, and a map,
    // which is refused because the result has to come as text.
    const QVariant cases[] = { QVariant(), QVariant(42), QVariant(QStringLiteral("not json")),
        QVariant(QStringLiteral("[1,2]")), QVariant(deep), QVariant(QStringLiteral("{\"href\": 5}")),
        QVariant(QVariantMap { { QStringLiteral("href"), QStringLiteral("x") } }) };
    for (const QVariant &v : cases) {
        const Story s = ReadabilityTest::readResult(v);
        // The message takes only the first 20 characters, as one case is 5000 long.
        EXPECT_TRUE(s.href.isEmpty() && !s.toc.has_value()) << v.toString().left(20).toStdString();
    }
    const Story good = ReadabilityTest::readResult(QStringLiteral(R"({"href":"h","title":"t","isToc":true,
        "chapters":[{"title":"c","href":"u","ref":3}]})"));
    EXPECT_EQ(good.href, QStringLiteral("h"));
    ASSERT_EQ(good.chapters.size(), 1);
    EXPECT_EQ(good.chapters.first().ref, 3);
    // The text has no toc of its own; it was filled in on reading, for a page marked as a contents
    // page.
    EXPECT_TRUE(good.toc.has_value());
}

TEST(WebBookPure, MeshTakesOnlyNonEmptyFacts)
{
    Book book;
    book.name = QStringLiteral("old");
    book.author = QStringLiteral("keep");
    book.bookUrl = QStringLiteral("http://s.test/old");
    // Author and cover stay unset here: the author must keep its old value, and the cover must
    // stay empty.
    StoryBook facts;
    facts.name = QStringLiteral("new");
    facts.url = QStringLiteral("http://s.test/new");
    facts.kind = QStringLiteral("仙侠");
    BookOnWeb::mesh(book, facts);
    EXPECT_EQ(book.name, QStringLiteral("new"));
    EXPECT_EQ(book.author, QStringLiteral("keep"));
    EXPECT_EQ(book.kind, QStringLiteral("仙侠"));
    EXPECT_EQ(book.bookUrl, QStringLiteral("http://s.test/new"));
    // The one address in the facts sets both the book's and the contents' address.
    EXPECT_EQ(book.tocUrl, QStringLiteral("http://s.test/new"));
    EXPECT_TRUE(book.coverUrl.isEmpty());
}

} // namespace

namespace {

TEST(WebBookPure, AnalysisScriptLoadsInTheSharedScriptEngineToo)
{
    JsEngine::loadPresetJsSync();
    JsEngine &engine = JsEngine::shared();
    engine.setup(false, true);
    // In JavaScript typeof gives "undefined" for an unknown name instead of throwing, so one
    // expression can ask for both names. Only parseStory has to be there; the missing Readability
    // must not have kept the script from loading.
    const auto kind = engine.evaluate(QStringLiteral("typeof parseStory + ',' + typeof Readability"));
    // Checked first, because get<std::string>() throws on a value that is not a string.
    ASSERT_TRUE(kind.is_string()) << engine.lastError().toStdString();
    EXPECT_EQ(QString::fromStdString(kind.get<std::string>()), QStringLiteral("function,undefined"));
}

} // namespace
