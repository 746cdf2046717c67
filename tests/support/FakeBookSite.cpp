/*
 * Serves a small made-up book site over loopback HTTP for tests of book sources: search, book
 * details, tables of contents, chapters and discovery, as HTML and as JSON. The pages are built on
 * request from one fixed list of books, so both forms agree and a test can work out the expected
 * text with the same static functions. Further routes imitate awkward servers: GBK text, failures
 * that pass after some tries, chosen status codes, cookies and long chains of next pages. The
 * constructor opens two extra sockets, one that never answers and one that refuses, and then
 * registers the routes; the only state that requests change is the failure counts, kept under a
 * mutex.
 */
#include "tests/support/FakeBookSite.h"
#include "tests/support/Fixtures.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QStringEncoder>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace testsupport {

namespace {

// Stands for the site's address in the source fixtures; sourceJson() puts the server's real URL in
// its place.
constexpr auto kSitePlaceholder = "http://fake.site";

QString sourcesDir()
{
    return fixturesDir() + QStringLiteral("/sources");
}

// A TCP socket on 127.0.0.1 with a system-chosen port: listening (the kernel completes the
// handshake, nobody ever reads or answers) or only bound (connections are refused).
int openLoopbackSocket(bool listening, quint16 &port)
{
    // Close-on-exec keeps the descriptor out of processes a test starts, which would otherwise
    // hold the port after the site is gone.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket() failed");
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    // The order matters: bind() picks the port, listen() is skipped for the refusing socket, and
    // getsockname() then overwrites `addr` with the port picked.
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || (listening && ::listen(fd, 128) != 0)
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        ::close(fd);
        throw std::runtime_error("cannot open a loopback socket");
    }
    port = ntohs(addr.sin_port);
    return fd;
}

QString decodeQueryValue(QByteArray raw, const char *charset = nullptr)
{
    // Plus signs go first: "a%2Bb+c" becomes "a+b c", while the other order would turn the encoded
    // plus into a space too.
    raw.replace('+', ' ');
    const QByteArray bytes = QByteArray::fromPercentEncoding(raw);
    if (!charset)
        return QString::fromUtf8(bytes);
    QStringDecoder decoder(charset);
    // A charset name Qt has no decoder for falls back to UTF-8.
    return decoder.isValid() ? decoder.decode(bytes) : QString::fromUtf8(bytes);
}

// The value of a field of a query or form text ("a=1&b=2"), decoded.
QString field(const QByteArray &text, const QByteArray &name, const char *charset = nullptr)
{
    // The first match wins: "q=a&q=b" gives "a". A name without "=" gives a null string, the same
    // as a missing field, and names are compared as sent, without decoding.
    for (const QByteArray &piece : text.split('&')) {
        const int eq = piece.indexOf('=');
        if ((eq < 0 ? piece : piece.left(eq)) == name)
            return eq < 0 ? QString() : decodeQueryValue(piece.mid(eq + 1), charset);
    }
    return {};
}

// The text after the first "?", still percent-encoded: field() has to split it before decoding, or
// an encoded "&" in a value would cut it short.
QByteArray queryOf(const HttpRequest &req)
{
    const int q = req.target.indexOf('?');
    return q < 0 ? QByteArray() : req.target.mid(q + 1);
}

QString queryField(const HttpRequest &req, const QByteArray &name, const char *charset = nullptr)
{
    return field(queryOf(req), name, charset);
}

// The "page" field of the query; missing, not a number, zero or negative all count as page 1, so
// callers need only check the upper end.
int pageOf(const HttpRequest &req)
{
    bool ok = false;
    const int page = queryField(req, "page").toInt(&ok);
    return ok && page > 0 ? page : 1;
}

QString esc(const QString &text)
{
    return text.toHtmlEscaped();
}

// Escapes the title only. The body goes in as markup, so callers must escape the texts they put
// into it.
HttpResponse html(const QString &title, const QString &body)
{
    return HttpResponse::text(("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + esc(title)
                                  + "</title></head>\n<body>\n" + body + "</body></html>\n")
                                  .toUtf8(),
        "text/html; charset=utf-8");
}

// Wraps the data as {"code":0,"data":...}; rules that read the JSON pages have to start below
// "data".
HttpResponse json(const QJsonObject &data)
{
    const QJsonObject root { { "code", 0 }, { "data", data } };
    return HttpResponse::text(QJsonDocument(root).toJson(QJsonDocument::Compact), "application/json; charset=utf-8");
}

HttpResponse notFound()
{
    HttpResponse r = HttpResponse::text("no such page");
    r.status = 404;
    return r;
}

// A filler book for long result lists. Its id lies outside books() (the 7th has 1007), so
// findBook() does not know it and the links to it answer 404.
FakeBookSite::BookData generatedBook(int i)
{
    return { 1000 + i, QStringLiteral("书名%1").arg(i), QStringLiteral("作者%1").arg(i), QStringLiteral("玄幻"),
        QStringLiteral("第%1本书的简介。").arg(i), QStringLiteral("%1万字").arg(i), 1 };
}

// Points into the static list of books(), so the result stays valid; null for an unknown id,
// including the -1 that number() gives for bad text.
const FakeBookSite::BookData *findBook(int id)
{
    for (const auto &b : FakeBookSite::books())
        if (b.id == id)
            return &b;
    return nullptr;
}

QList<FakeBookSite::BookData> searchBooks(const QString &keyword, int page)
{
    QList<FakeBookSite::BookData> out;
    // Results fit on one page, so page 2 is empty and ends a client's paging. The empty keyword
    // needs its own check because contains() is true for an empty string and would match every
    // book.
    if (page != 1 || keyword.isEmpty())
        return out;
    if (keyword == QLatin1String("many")) {
        for (int i = 1; i <= 100; ++i)
            out << generatedBook(i);
        return out;
    }
    // Matches a part of the name or of the author: "林远" finds books 1 and 3, in list order.
    for (const auto &b : FakeBookSite::books())
        if (b.name.contains(keyword) || b.author.contains(keyword))
            out << b;
    return out;
}

// Chapters are numbered from 1, so the chapter count is also the number of the newest one.
QString latestOf(const FakeBookSite::BookData &b)
{
    return FakeBookSite::chapterTitle(b.id, b.chapters);
}

// One book of a result list, on one line (the regex sources read it line by line).
QString bookItemHtml(const FakeBookSite::BookData &b)
{
    return QStringLiteral("<div class=\"book\" data-id=\"%1\"><h3 class=\"name\"><a href=\"/book/%1\">%2</a></h3>"
                          "<span class=\"author\">%3</span><span class=\"kind\">%4</span>"
                          "<img class=\"cover\" src=\"/cover/%1.jpg\"><p class=\"intro\">%5</p>"
                          "<span class=\"latest\">%6</span><span class=\"words\">%7</span></div>\n")
        .arg(b.id)
        .arg(esc(b.name), esc(b.author), esc(b.kind), esc(b.intro), esc(latestOf(b)), esc(b.wordCount));
}

QString bookListHtml(const QList<FakeBookSite::BookData> &list)
{
    QString body = QStringLiteral("<div id=\"results\">\n");
    for (const auto &b : list)
        body += bookItemHtml(b);
    return body + QStringLiteral("</div>\n");
}

// The same facts as bookItemHtml(), unescaped since JSON does its own quoting. The addresses are
// relative to the site and stay within the JSON routes, except for the cover.
QJsonObject bookJson(const FakeBookSite::BookData &b)
{
    return { { "id", b.id }, { "name", b.name }, { "author", b.author }, { "kind", b.kind }, { "intro", b.intro },
        { "cover", QStringLiteral("/cover/%1.jpg").arg(b.id) }, { "latest", latestOf(b) }, { "words", b.wordCount },
        { "url", QStringLiteral("/api/book/%1").arg(b.id) },
        { "tocUrl", QStringLiteral("/api/book/%1/toc?page=1").arg(b.id) } };
}

QJsonObject bookListJson(const QList<FakeBookSite::BookData> &list)
{
    QJsonArray items;
    for (const auto &b : list)
        items.append(bookJson(b));
    return { { "list", items } };
}

// Rounds up: one chapter more than kTocPageSize already needs a second page, and exactly
// kTocPageSize still fits on one.
int tocPages(const FakeBookSite::BookData &b)
{
    return (b.chapters + FakeBookSite::kTocPageSize - 1) / FakeBookSite::kTocPageSize;
}

// The prefix chooses the form of the site: none gives "/book/1/chapter/2" for HTML, "/api" gives
// "/api/book/1/chapter/2" for JSON.
QString chapterPath(int book, int chapter, const char *prefix = "")
{
    return QStringLiteral("%1/book/%2/chapter/%3").arg(QLatin1String(prefix)).arg(book).arg(chapter);
}

// One page of chapter links as list items, after `open`.
QString chapterItemsHtml(const FakeBookSite::BookData &b, int page, QString open)
{
    // Page 1 starts at chapter 1 and page 2 at kTocPageSize + 1; the last page may be shorter.
    // `open` must end inside an open <ul>, which the return closes.
    const int first = (page - 1) * FakeBookSite::kTocPageSize + 1;
    for (int c = first; c <= b.chapters && c < first + FakeBookSite::kTocPageSize; ++c)
        open += QStringLiteral("<li><a href=\"%1\">%2</a></li>\n")
                    .arg(chapterPath(b.id, c), esc(FakeBookSite::chapterTitle(b.id, c)));
    return open + QStringLiteral("</ul>\n");
}

QString tocListHtml(const FakeBookSite::BookData &b, int page)
{
    return chapterItemsHtml(b, page, QStringLiteral("<h1>%1</h1>\n<ul id=\"chapters\">\n").arg(esc(b.name)));
}

// Path segments after a prefix: "/book/1/toc/2" with prefix "/book/" gives ["1", "toc", "2"].
QList<QByteArray> segments(const QByteArray &path, const QByteArray &prefix)
{
    // Takes for granted that the path starts with the prefix, as the routes ensure. The list has
    // at least one entry: "/book/" gives one empty segment, and a trailing slash adds another
    // empty one.
    return path.mid(prefix.size()).split('/');
}

// The default -1 is no book id and lies below every page and chapter range, so bad text in a path
// ends as a 404 without a check of its own.
int number(const QByteArray &text, int fallback = -1)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok ? n : fallback;
}

} // namespace

// Built once and never changed, so pointers and references into it last. The discovery routes pick
// books by their place in the list, so the order counts as well as the ids.
const QList<FakeBookSite::BookData> &FakeBookSite::books()
{
    static const QList<BookData> kBooks {
        { 1, QStringLiteral("星河旅人"), QStringLiteral("林远"), QStringLiteral("玄幻"),
            QStringLiteral("少年踏上星河，寻找失落的故乡。"), QStringLiteral("12万字"), 10 },
        { 2, QStringLiteral("山海行记"), QStringLiteral("周青"), QStringLiteral("仙侠"),
            QStringLiteral("一卷山海图，十年江湖路。"), QStringLiteral("8万字"), 3 },
        { 3, QStringLiteral("城南旧事录"), QStringLiteral("林远"), QStringLiteral("都市"),
            QStringLiteral("老城南的街巷里，藏着几代人的故事。"), QStringLiteral("5万字"), 2 },
    };
    return kBooks;
}

// Chapter 3 of book 1 is "第3章 旅程1-3": the chapter, then book and chapter again, so a title names
// its chapter even when seen alone.
QString FakeBookSite::chapterTitle(int book, int chapter)
{
    return QStringLiteral("第%1章 旅程%2-%1").arg(chapter).arg(book);
}

// Only the first chapter of book 1 is split, into three pages; it is the one to use for tests of
// joining pages.
int FakeBookSite::chapterPages(int book, int chapter)
{
    return book == 1 && chapter == 1 ? 3 : 1;
}

// The text names book, chapter and page, so a test can tell a lost, repeated or misplaced page
// from the joined content alone.
QString FakeBookSite::chapterText(int book, int chapter, int page)
{
    return QStringLiteral("第%1本书第%2章第%3页的正文。").arg(book).arg(chapter).arg(page);
}

FakeBookSite::FakeBookSite()
{
    // Both sockets stay open as long as the site: the one without listen() keeps its port taken,
    // so that no other program can start answering where a refusal is expected.
    m_silentFd = openLoopbackSocket(true, m_silentPort);
    m_closedFd = openLoopbackSocket(false, m_closedPort);
    addRoutes();
}

FakeBookSite::~FakeBookSite()
{
    ::close(m_silentFd);
    ::close(m_closedFd);
}

// A request here connects and then waits until the client's own time-out. The path must begin with
// "/", as it follows the port directly; percent escapes in it are kept, since it is filled in
// last.
QString FakeBookSite::silentUrl(const QString &pathAndQuery) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_silentPort).arg(pathAndQuery);
}

QString FakeBookSite::closedUrl(const QString &pathAndQuery) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_closedPort).arg(pathAndQuery);
}

// Forgets the tries counted so far, so a path that had already recovered fails `count` times
// again.
void FakeBookSite::setFlakyFailures(int count)
{
    QMutexLocker lock(&m_mutex);
    m_flakyFailures = count;
    m_flakyCounts.clear();
}

// Reads the fixture anew on each call and throws if it cannot be opened, so a mistyped name stops
// the test instead of giving an empty source.
QString FakeBookSite::sourceJson(const QString &fixtureName) const
{
    QFile f(sourcesDir() + QLatin1Char('/') + fixtureName);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("no source fixture " + fixtureName.toStdString());
    return QString::fromUtf8(f.readAll()).replace(QLatin1String(kSitePlaceholder), url());
}

// Bare file names, as sourceJson() takes them, sorted by name so that tests over all of them run
// in a fixed order.
QStringList FakeBookSite::sourceFixtures()
{
    return QDir(sourcesDir()).entryList({ QStringLiteral("*.json") }, QDir::Files, QDir::Name);
}

void FakeBookSite::addRoutes()
{
    LoopbackHttpServer &s = m_server;

    // Shows the keyword in "kw" as the server understood it, so a test can check the client's
    // encoding even when nothing is found.
    auto searchHtml = [](const QString &keyword, int page) {
        return html(QStringLiteral("搜索结果"),
            QStringLiteral("<p id=\"kw\">%1</p>\n").arg(esc(keyword)) + bookListHtml(searchBooks(keyword, page)));
    };
    s.route("GET", "/search",
        [searchHtml](const HttpRequest &req) { return searchHtml(queryField(req, "q"), pageOf(req)); });
    s.route("POST", "/search", [searchHtml](const HttpRequest &req) {
        // The form body is read here, not the query. Unlike pageOf(), only a missing or unreadable
        // page becomes 1; page 0 stays 0 and finds nothing.
        const int page = number(field(req.body, "page").toLatin1(), 1);
        return searchHtml(field(req.body, "q"), page);
    });
    s.route("GET", "/api/search",
        [](const HttpRequest &req) { return json(bookListJson(searchBooks(queryField(req, "q"), pageOf(req)))); });

    // /multi/ID/search?q=&delay=MS: the books of /api/search with the URLs "/multi/ID/book/N";
    // /multi/ID/book/N: the book of /api/book/N
    s.routePrefix("GET", "/multi/", [](const HttpRequest &req) {
        // The ID may be any non-empty segment, so a test can make many sources that differ in
        // their URLs but share one set of books: "/multi/7/book/2" gives "7", "book", "2".
        const QList<QByteArray> seg = segments(req.path, "/multi/");
        if (seg.size() == 3 && !seg[0].isEmpty() && seg[1] == "book") {
            const BookData *b = findBook(number(seg[2]));
            return b ? json(bookJson(*b)) : notFound();
        }
        if (seg.size() != 2 || seg[0].isEmpty() || seg[1] != "search")
            return notFound();
        QJsonArray items;
        for (const auto &b : searchBooks(queryField(req, "q"), pageOf(req))) {
            QJsonObject item = bookJson(b);
            // Only the book's own address carries the ID; "tocUrl" still leads to the shared
            // "/api/book/" routes.
            item["url"] = QStringLiteral("/multi/%1/book/%2").arg(QString::fromLatin1(seg[0])).arg(b.id);
            items.append(item);
        }
        HttpResponse r = json({ { "list", items } });
        // Missing or unreadable text counts as 0 and negative values are raised to 0, so an answer
        // is late only when asked to be.
        r.delayMs = std::max(0, queryField(req, "delay").toInt());
        return r;
    });

    // /book/N, /book/N/toc[/P], /book/N/chain/P, /book/N/chapter/C[/P]
    s.routePrefix("GET", "/book/", [](const HttpRequest &req) {
        const QList<QByteArray> seg = segments(req.path, "/book/");
        const BookData *b = findBook(number(seg.value(0)));
        if (!b)
            return notFound();
        const QString kind = QString::fromLatin1(seg.value(1));
        if (seg.size() == 1) {
            // The page also shows the first chapter links in a list of class "preview", while
            // contents pages use the id "chapters": a rule that takes any list would pick up the
            // preview.
            return html(b->name,
                QStringLiteral("<div id=\"info\"><h1 class=\"name\">%1</h1>\n<p class=\"author\">%2</p>\n"
                               "<p class=\"kind\">%3</p>\n<img class=\"cover\" src=\"/cover/%4.jpg\">\n"
                               "<div class=\"intro\">%5</div>\n<p class=\"latest\">%6</p>\n<p class=\"words\">%7</p>\n"
                               "<a id=\"toc\" href=\"/book/%4/toc\">目录</a>\n"
                               "<a id=\"chain\" href=\"/book/%4/chain/1\">分页目录</a></div>\n")
                        .arg(esc(b->name), esc(b->author), esc(b->kind))
                        .arg(b->id)
                        .arg(esc(b->intro), esc(latestOf(*b)), esc(b->wordCount))
                    + chapterItemsHtml(*b, 1, QStringLiteral("<ul class=\"preview\">\n")));
        }
        if (kind == QLatin1String("toc") && seg.size() <= 3) {
            // "/book/1/toc" and "/book/1/toc/1" are the same page; a segment that is no number
            // becomes -1 and fails the range check.
            const int page = seg.size() == 3 ? number(seg[2]) : 1;
            if (page < 1 || page > tocPages(*b))
                return notFound();
            QString body = tocListHtml(*b, page);
            // Only the first page links to the others, all at once, so a reader must gather them
            // there; the chain pages below lead from one to the next instead.
            if (page == 1 && tocPages(*b) > 1) {
                body += QStringLiteral("<div class=\"pages\">");
                for (int p = 2; p <= tocPages(*b); ++p)
                    body += QStringLiteral("<a href=\"/book/%1/toc/%2\">%2</a>").arg(b->id).arg(p);
                body += QStringLiteral("</div>\n");
            }
            return html(b->name, body);
        }
        if (kind == QLatin1String("chain") && seg.size() == 3) {
            const int page = number(seg[2]);
            if (page < 1 || page > tocPages(*b))
                return notFound();
            // The last page links back to the first: a reader must notice the loop.
            const int next = page < tocPages(*b) ? page + 1 : 1;
            return html(b->name,
                tocListHtml(*b, page)
                    + QStringLiteral("<a id=\"next\" href=\"/book/%1/chain/%2\">下一页</a>\n").arg(b->id).arg(next));
        }
        if (kind == QLatin1String("chapter") && (seg.size() == 3 || seg.size() == 4)) {
            const int chapter = number(seg[2]);
            const int page = seg.size() == 4 ? number(seg[3]) : 1;
            if (chapter < 1 || chapter > b->chapters || page < 1 || page > chapterPages(b->id, chapter))
                return notFound();
            // The rest of the chapter comes before the next chapter, under the same link: from
            // "/book/1/chapter/1" to ".../1/2", ".../1/3", then "/book/1/chapter/2". A reader has
            // to notice where the chapter ends; the last page of the last chapter has no link.
            QString next;
            if (page < chapterPages(b->id, chapter))
                next = chapterPath(b->id, chapter) + QStringLiteral("/%1").arg(page + 1);
            else if (chapter < b->chapters)
                next = chapterPath(b->id, chapter + 1);
            QString body = QStringLiteral("<h1 class=\"title\">%1</h1>\n<div id=\"content\"><p>%2</p><p>%3</p></div>\n")
                               .arg(esc(chapterTitle(b->id, chapter)), esc(chapterText(b->id, chapter, page)),
                                   QStringLiteral("（本页完）"));
            if (!next.isEmpty())
                body += QStringLiteral("<a id=\"next\" href=\"%1\">下一页</a>\n").arg(next);
            return html(chapterTitle(b->id, chapter), body);
        }
        return notFound();
    });

    // /api/book/N, /api/book/N/toc?page=P, /api/book/N/chapter/C[/P]
    s.routePrefix("GET", "/api/book/", [](const HttpRequest &req) {
        const QList<QByteArray> seg = segments(req.path, "/api/book/");
        const BookData *b = findBook(number(seg.value(0)));
        if (!b)
            return notFound();
        if (seg.size() == 1)
            return json(bookJson(*b));
        // A second segment surely exists here: split() gives at least one, and a single one was
        // answered above.
        if (seg[1] == "toc" && seg.size() == 2) {
            // The page comes from the query here, not from the path, and pageOf() never gives less
            // than 1, so only the upper end is checked.
            const int page = pageOf(req);
            if (page > tocPages(*b))
                return notFound();
            QJsonArray chapters;
            const int first = (page - 1) * kTocPageSize + 1;
            for (int c = first; c <= b->chapters && c < first + kTocPageSize; ++c)
                chapters.append(
                    QJsonObject { { "title", chapterTitle(b->id, c) }, { "url", chapterPath(b->id, c, "/api") } });
            // The field is sent on the last page too, as an empty string, so a client has to take
            // empty as the end.
            const QString next
                = page < tocPages(*b) ? QStringLiteral("/api/book/%1/toc?page=%2").arg(b->id).arg(page + 1) : QString();
            return json({ { "chapters", chapters }, { "next", next } });
        }
        if (seg[1] == "chapter" && (seg.size() == 3 || seg.size() == 4)) {
            const int chapter = number(seg[2]);
            const int page = seg.size() == 4 ? number(seg[3]) : 1;
            if (chapter < 1 || chapter > b->chapters || page < 1 || page > chapterPages(b->id, chapter))
                return notFound();
            // Unlike the HTML page, this link stays within the chapter: page 3 of book 1's first
            // chapter has an empty "next", not the address of chapter 2.
            const QString next = page < chapterPages(b->id, chapter)
                ? chapterPath(b->id, chapter, "/api") + QStringLiteral("/%1").arg(page + 1)
                : QString();
            return json({ { "title", chapterTitle(b->id, chapter) }, { "content", chapterText(b->id, chapter, page) },
                { "next", next } });
        }
        return notFound();
    });

    // Discovery: two categories, the first over two pages.
    auto exploreBooks = [](const QByteArray &category, int page) {
        // A page past the category's last gives an empty list and so a normal answer without
        // books, while the routes below answer 404 for an unknown category.
        QList<BookData> list;
        const auto &all = books();
        if (category == "xuanhuan" && page == 1)
            list << all[0] << all[1];
        else if (category == "xuanhuan" && page == 2)
            list << all[2];
        else if (category == "dushi" && page == 1)
            list << all[2];
        return list;
    };
    s.routePrefix("GET", "/explore/", [exploreBooks](const HttpRequest &req) {
        const QByteArray category = req.path.mid(int(strlen("/explore/")));
        if (category != "xuanhuan" && category != "dushi")
            return notFound();
        return html(QStringLiteral("发现"), bookListHtml(exploreBooks(category, pageOf(req))));
    });
    s.routePrefix("GET", "/api/explore/", [exploreBooks](const HttpRequest &req) {
        const QByteArray category = req.path.mid(int(strlen("/api/explore/")));
        if (category != "xuanhuan" && category != "dushi")
            return notFound();
        return json(bookListJson(exploreBooks(category, pageOf(req))));
    });

    // The covers the pages name: one grey pixel each.
    s.routePrefix("GET", "/cover/", [](const HttpRequest &) {
        return HttpResponse::text(
            QByteArray::fromBase64(
                "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAAAAAA6fptVAAAACklEQVR4nGNoAAAAggCBd81ytgAAAABJRU5ErkJggg=="),
            "image/png");
    });

    // GBK pages: the keyword arrives as GBK bytes.
    s.route("GET", "/gbk/search", [](const HttpRequest &req) {
        // Decoded as UTF-8, these bytes would not match any book name. Only the header of the
        // answer names the charset; the page has no meta tag for it.
        const QString keyword = queryField(req, "q", "GBK");
        QString body = QStringLiteral("<!DOCTYPE html>\n<html><head><title>搜索</title></head><body>\n"
                                      "<p id=\"kw\">关键字：%1</p>\n")
                           .arg(esc(keyword))
            + bookListHtml(searchBooks(keyword, 1)) + QStringLiteral("</body></html>\n");
        QStringEncoder gbk("GBK");
        return HttpResponse::text(gbk.encode(body), "text/html; charset=gbk");
    });
    // The reverse of the search page: the header gives no charset, so a client finds it only by
    // looking into the page for the meta tag.
    s.route("GET", "/gbk/page", [](const HttpRequest &) {
        const QString body = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"gbk\"><title>中文</title>"
                                            "</head><body><p id=\"text\">中文页面，编码为国标。</p></body></html>\n");
        QStringEncoder gbk("GBK");
        return HttpResponse::text(gbk.encode(body), "text/html");
    });

    s.routePrefix("*", "/flaky/", [this](const HttpRequest &req) {
        QMutexLocker lock(&m_mutex);
        // Counts per path, so tests using different paths do not disturb each other. With
        // setFlakyFailures(2) the first two requests get 503, the third "ok after 2 failures"; the
        // count goes on rising, so the fourth says 3.
        const int seen = m_flakyCounts[req.path]++;
        if (seen < m_flakyFailures) {
            HttpResponse r = HttpResponse::text("busy");
            r.status = 503;
            return r;
        }
        return HttpResponse::text("ok after " + QByteArray::number(seen) + " failures");
    });

    s.routePrefix("*", "/status/", [](const HttpRequest &req) {
        // Text that is no number answers 500. HTTP allows no body with 204 and 304, so those two
        // are sent empty.
        const int code = number(req.path.mid(int(strlen("/status/"))), 500);
        HttpResponse r
            = HttpResponse::text(code == 304 || code == 204 ? QByteArray() : "status " + QByteArray::number(code));
        r.status = code;
        return r;
    });

    // Sends the request back as JSON for tests of what a client really sends. Target and query are
    // left encoded; the body is read as UTF-8, so bytes in another charset do not come back
    // unchanged.
    s.route("*", "/echo", [](const HttpRequest &req) {
        const QJsonObject o { { "method", QString::fromLatin1(req.method) },
            { "target", QString::fromLatin1(req.target) }, { "query", QString::fromLatin1(queryOf(req)) },
            { "contentType", QString::fromLatin1(req.header("Content-Type")) },
            { "cookie", QString::fromLatin1(req.header("Cookie")) }, { "body", QString::fromUtf8(req.body) } };
        return HttpResponse::text(QJsonDocument(o).toJson(QJsonDocument::Compact), "application/json");
    });

    s.route("GET", "/cookie/set", [](const HttpRequest &req) {
        HttpResponse r = HttpResponse::text("cookie set");
        // "?a=1&b=2" names two cookies; pieces without "=" are skipped. Values are passed on as
        // sent, without decoding. Max-Age makes them last a day, so a client that stores cookies
        // has to keep them beyond its session.
        for (const QByteArray &piece : queryOf(req).split('&')) {
            if (piece.contains('='))
                r.header("Set-Cookie", piece + "; Path=/; Max-Age=86400");
        }
        return r;
    });
    // Answers with the Cookie header as received, which shows whether a client kept what
    // "/cookie/set" gave it.
    s.route("GET", "/cookie/show", [](const HttpRequest &req) { return HttpResponse::text(req.header("Cookie")); });

    // Chains that hand out a new next page each time: page p of the chain at `path`, its body
    // made from `pattern` with p, and before kChainEnd the link to page p + 1.
    const auto chain = [&s](const QByteArray &path, const QString &title, const QString &pattern) {
        // The handler runs long after this call has returned, so it holds copies of path, title
        // and pattern; only the registering itself uses the reference to the server.
        s.route("GET", path, [path, title, pattern](const HttpRequest &req) {
            // Without "p" the chain starts at page 1. A page past kChainEnd is still served, only
            // without a link, so the chain ends there as well.
            const int p = number(queryField(req, "p").toLatin1(), 1);
            QString body = pattern.arg(p);
            if (p < kChainEnd)
                body += QStringLiteral("<a id=\"next\" href=\"%1?p=%2\">下一页</a>\n")
                            .arg(QString::fromLatin1(path))
                            .arg(p + 1);
            return html(title, body);
        });
    };
    chain("/chain/toc", QStringLiteral("目录"),
        QStringLiteral("<ul><li><a href=\"/chain/chapter/%1\">第%1章</a></li></ul>\n"));
    chain("/chain/text", QStringLiteral("正文"), QStringLiteral("<div id=\"content\">第%1页。</div>\n"));
    s.route("GET", "/results", [](const HttpRequest &req) {
        QList<BookData> list;
        // As many made-up books as asked for: "?n=3" lists three, while a missing, unreadable or
        // negative number gives an empty list.
        const int n = number(queryField(req, "n").toLatin1(), 0);
        for (int i = 1; i <= n; ++i)
            list << generatedBook(i);
        return html(QStringLiteral("搜索结果"), bookListHtml(list));
    });

    // The length is given because the first byte is zero and would end a C string at once. The
    // last two bytes are not valid UTF-8, so a client that passes the data through text does not
    // get them back.
    s.route("/bytes", HttpResponse::text(QByteArray("\x00\x01\x7f\x80\xff", 5), "application/octet-stream"));
}

} // namespace testsupport
