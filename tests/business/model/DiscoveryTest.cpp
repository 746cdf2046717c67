/*
 * Checks how the exploreUrl of a source becomes a list of discovery children, and how that list
 * reaches the source's Discovery entry. The text may be plain title and address pairs, a JSON or
 * object literal list, or a script that returns such a list. Script results are kept per source
 * and exploreUrl, and the entry itself is kept by the source, so several tests ask twice and
 * compare the answers.
 */
#include "models/Discovery.h"
#include "JsEngine.h"

#include <gtest/gtest.h>

namespace {

int counter = 0;

BookSource sourceWith(const QString &exploreUrl)
{
    BookSource s = BookSource::empty();
    // Gives each source an address of its own, so children kept for one source cannot answer for
    // another.
    s.bookSourceUrl = QStringLiteral("https://d%1.example").arg(++counter);
    s.bookSourceName = QStringLiteral("Src");
    s.exploreUrl = exploreUrl;
    return s;
}

// Joins title and address, so a single comparison checks both along with the order.
QStringList titles(const QList<DiscoveryChild> &list)
{
    QStringList out;
    for (const auto &c : list)
        out << c.title + QLatin1Char('=') + c.url;
    return out;
}

TEST(DiscoveryChildren, TextForms)
{
    struct Case {
        const char *name;
        const char *explore;
        QStringList expected;
    };
    // Pairs are split by line breaks or "&&". Pieces without an address are dropped, and anything
    // after a second "::" is ignored. In a JSON list an entry lacking its url is skipped, but a
    // url of the wrong kind empties the whole list, including the good entry before it.
    const Case cases[] = {
        { "lines", "A::/a\nB::/b", { "A=/a", "B=/b" } },
        { "ampersands", "A::/a&&B::/b", { "A=/a", "B=/b" } },
        { "emptyPiecesAndNoUrl", "A::/a&&&&\n\nTitleOnly\nB::/b::ignored", { "A=/a", "B=/b" } },
        { "carriageReturnKept", "A::/a\r\nB::/b", { "A=/a\r", "B=/b" } },
        { "jsonList", R"([{"title":"J1","url":"/j1","parent":"x"},{"title":"J2","url":"/j2"},{"title":"none"}])",
            { "J1=/j1", "J2=/j2" } },
        { "jsonListWithNumericUrl", R"([{"title":"J1","url":"/j1"},{"title":"J2","url":5}])", {} },
        { "objectLiteralList", "[{title:'O1', url:'/o1'}, {'title':\"O2\",url:'/o2',},]", { "O1=/o1", "O2=/o2" } },
        { "brokenJson", "[{", {} },
        { "empty", "", {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const BookSource s = sourceWith(QString::fromUtf8(c.explore));
        const auto kids = getDiscoveryChildren(s);
        EXPECT_EQ(titles(kids), c.expected);
        for (const auto &k : kids) {
            // The parent is the name of the source, even where the JSON entry brings its own, such
            // as "x".
            EXPECT_EQ(k.parent, s.bookSourceName);
            EXPECT_EQ(k.baseUrl, s.bookSourceUrl);
        }
    }
}

TEST(DiscoveryChildren, ScriptsRunOncePerSourceAndExploreUrl)
{
    int runs = 0;
    auto engine = std::make_shared<JsEngine>();
    // The script calls this handler through sendMessage, so the counter shows how often it really
    // ran.
    engine->onMessage(QStringLiteral("count"), [&](const JsEngine::Value &) -> JsEngine::Value {
        ++runs;
        return nullptr;
    });
    const QString script = QStringLiteral("sendMessage('count', '[]'); JSON.stringify([{title: 'S', url: '/s'}])");
    BookSource s = sourceWith(QStringLiteral("@js:") + script);
    s.jsEngine = engine;
    EXPECT_EQ(titles(getDiscoveryChildren(s)), QStringList { QStringLiteral("S=/s") });
    // Renaming changes neither the address nor exploreUrl, so the kept list answers: the script
    // does not run again and the children still carry the old name "Src".
    s.bookSourceName = QStringLiteral("Renamed");
    const auto again = getDiscoveryChildren(s);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(again.front().parent, QStringLiteral("Src"));
    // The same script under another source runs afresh, which brings the count to 2.
    BookSource tagged = sourceWith(QStringLiteral("<js>") + script + QStringLiteral("</js>"));
    tagged.jsEngine = engine;
    EXPECT_EQ(titles(getDiscoveryChildren(tagged)), QStringList { QStringLiteral("S=/s") });
    EXPECT_EQ(runs, 2);
    // A failing script parses nothing.
    EXPECT_TRUE(getDiscoveryChildren(sourceWith(QStringLiteral("@js:list()"))).isEmpty());
}

TEST(DiscoveryChildren, EmptyExploreUrlIsNotCached)
{
    BookSource s = sourceWith(QString());
    EXPECT_TRUE(getDiscoveryChildren(s).isEmpty());
    // The empty answer from before must not stick once the source has something to explore.
    s.exploreUrl = QStringLiteral("A::/a");
    EXPECT_EQ(getDiscoveryChildren(s).size(), 1);
}

TEST(DiscoveryEntry, EmptyAndJson)
{
    const Discovery d = Discovery::empty();
    EXPECT_TRUE(d.enabled);
    bool ok = false;
    // An empty entry gets a number as its url. The flag is needed because toLongLong() also
    // returns 0 on failure.
    d.url.toLongLong(&ok);
    EXPECT_TRUE(ok);
    Discovery e;
    e.name = QStringLiteral("n");
    e.children = { DiscoveryChild { QStringLiteral("t"), QStringLiteral("u"), QString(), QString() } };
    EXPECT_EQ(e.toJson().dump(),
        R"({"name":"n","url":"","icon":"","group":"","enabled":true,"children":[{"title":"t","url":"u","parent":"","baseUrl":""}]})");
    BookSource s = sourceWith(QStringLiteral("A::/a"));
    EXPECT_TRUE(s.discovery()->children.isEmpty()); // no explore list rule: a fresh empty entry
    s.ruleExplore.bookList = QStringLiteral("li");
    const auto entry = s.discovery();
    EXPECT_EQ(entry->url, s.bookSourceUrl);
    EXPECT_EQ(entry->children.size(), 1);
    // Once a list rule exists, the entry is built once and the same object is returned again.
    EXPECT_EQ(s.discovery(), entry);
    // The entry's source is this source: variables set during a discovery run stay with it.
    entry->source->putVariable(QStringLiteral("page"), QStringLiteral("2"));
    EXPECT_EQ(s.getVariable(QStringLiteral("page")), QStringLiteral("2"));
    // s is a local variable, so this shared pointer must not own it, and the entry's source must
    // not be used after s is gone.
    EXPECT_EQ(entry->source.get(), &s);
    // A copy starts without the caches.
    const BookSource copy = s;
    // discovery() is not const, hence the cast; the copy has to build an entry of its own.
    EXPECT_NE(const_cast<BookSource &>(copy).discovery(), entry);
}

} // namespace
