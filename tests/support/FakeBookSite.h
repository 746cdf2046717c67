#pragma once

#include "tests/support/LoopbackHttpServer.h"

#include <QByteArray>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <memory>

namespace testsupport {

// A small book site on 127.0.0.1 for the rule engine's tests, with its pages in HTML and JSON.
// Routes (paths; "N" is a book id 1..3, "C" a chapter number from 1):
//   /search?q=&page=          HTML search results (GET, or POST with a form); q "many": 100 books
//   /api/search?q=&page=      the same as JSON: {"code":0,"data":{"list":[{...}]}}
//   /multi/ID/search?q=&delay=MS   the JSON of /api/search with each book's url "/multi/ID/book/N",
//                             so sources on one ID find the same URLs, answered after MS ms (a timer)
//   /multi/ID/book/N          the book of /api/book/N (its chapter list and texts are those of /api/)
//   /book/N                   book page (name, author, kind, intro, cover, latest chapter, word count,
//                             links to /book/N/toc and /book/N/chain/1, the first chapters as a preview)
//   /book/N/toc[/P]           table of contents in the list form: page 1 links all further pages
//   /book/N/chain/P           the chained form: each page links the next, the last links page 1 again
//   /book/N/chapter/C[/P]     chapter text; book 1's chapter 1 has three pages, page 3 links chapter 2
//   /api/book/N, /api/book/N/toc?page=P, /api/book/N/chapter/C   the same in JSON
//   /explore/xuanhuan?page=P, /explore/dushi?page=P                 discovery pages (HTML)
//   /api/explore/xuanhuan?page=P                                    discovery page (JSON)
//   /gbk/search?q=            GBK page, charset in the header; q is read as GBK percent-encoding
//   /gbk/page                 GBK page, charset only in a meta tag
//   /flaky/KEY                503 for the first `flakyFailures` requests of each KEY, then 200
//   /status/CODE              that status with a short body (304 with none)
//   /echo                     any method: JSON of method, target, query, content type and body
//   /cookie/set?name=value    sets a cookie for a day; /cookie/show answers the Cookie header
//   /bytes                    the bytes 00 01 7f 80 ff as application/octet-stream
//   /chain/toc?p=N, /chain/text?p=N   a chapter-list page (one chapter, "li a") and a chapter-text
//                             page ("#content"), each linking "?p=N+1" as "#next": a site that never
//                             ends its chain (it stops at kChainEnd so that an unbounded run ends too)
//   /results?n=N              a search page of N books in the form of /search
// Besides: silentUrl() accepts connections and never answers; closedUrl() refuses them.
// Add or replace pages with route()/routePrefix() of server().
class FakeBookSite
{
public:
    FakeBookSite();
    ~FakeBookSite();
    FakeBookSite(const FakeBookSite &) = delete;
    FakeBookSite &operator=(const FakeBookSite &) = delete;

    LoopbackHttpServer &server() { return m_server; }
    quint16 port() const { return m_server.port(); }
    // "http://127.0.0.1:PORT" + path.
    QString url(const QString &pathAndQuery = QString()) const { return m_server.url(pathAndQuery); }
    QString silentUrl(const QString &pathAndQuery = QStringLiteral("/")) const;
    QString closedUrl(const QString &pathAndQuery = QStringLiteral("/")) const;

    // How many times /flaky/KEY fails with 503 before it answers 200 (default 1).
    void setFlakyFailures(int count);

    // A source fixture of tests/fixtures/sources/ with every "http://fake.site" replaced by url().
    QString sourceJson(const QString &fixtureName) const;
    // The file names of the fixtures in tests/fixtures/sources/.
    static QStringList sourceFixtures();

    // Site data, for the expectations of tests.
    struct BookData {
        int id;
        QString name, author, kind, intro, wordCount;
        int chapters;
    };
    static const QList<BookData> &books();
    static QString chapterTitle(int book, int chapter);
    // The text of one page of a chapter (chapter 1 of book 1 has three pages, others one).
    static QString chapterText(int book, int chapter, int page);
    static int chapterPages(int book, int chapter);
    static constexpr int kTocPageSize = 4;
    static constexpr int kChainEnd = 300;

private:
    void addRoutes();
    LoopbackHttpServer m_server;
    int m_silentFd = -1;
    int m_closedFd = -1;
    quint16 m_silentPort = 0;
    quint16 m_closedPort = 0;
    QMutex m_mutex;
    int m_flakyFailures = 1;
    QMap<QByteArray, int> m_flakyCounts;
};

} // namespace testsupport
