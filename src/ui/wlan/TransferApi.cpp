/*
 * Answers the JSON requests of the Wi-Fi transfer server by testing method and path against one
 * route after another and passing the work to the database managers, the file import or the source
 * tester. `install` hangs `handle` on the server, which calls it once a request has passed the
 * server's own checks. A route reads its body as a JSON object; a body of the wrong shape ends in
 * a plain 500, while a record that is not found or a name left empty ends in a count of 0.
 * Uploaded JSON files and source tests wait for the user's consent on the device. A source test
 * goes on after its response was sent and reports over the web socket.
 */
#include "ui/wlan/TransferApi.h"

#include "business/book/LoggerExt.h"
#include "business/book/SourceHttp.h"
#include "business/dbm/BookDbm.h"
#include "business/dbm/BookGroupDbm.h"
#include "business/dbm/BookRemovalDbm.h"
#include "business/dbm/BookSourceDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/dbm/SiteDbm.h"
#include "business/model/Site.h"
#include "common/Async.h"
#include "core/BoundedJson.h"
#include "fs/Folder.h"
#include "ui/exportops/FileServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <stdexcept>

namespace {

// The text goes into the "data" member of the envelope exactly as returned here, so it must stay a
// complete JSON value.
QByteArray dump(const ojson &value)
{
    return QByteArray::fromStdString(value.dump());
}

TransferResponse ok(const ojson &data)
{
    return TransferResponse::okJson(dump(data));
}

// A count of 3 reaches the client as {"code":0,"message":"ok","data":{"count":3}}. Routes also use
// a count of 0 to say that nothing was changed.
TransferResponse countAnswer(qint64 count)
{
    return ok(ojson { { "count", count } });
}

// Serves malformed bodies as well as caught exceptions. It is plain text with status 500, not the
// JSON envelope, so a client has to look at the status before parsing.
TransferResponse serverError()
{
    return TransferResponse::text(500, "Internal Server Error");
}

// The body as a JSON object; none for anything else.
std::optional<ojson> bodyObject(const TransferRequest &request)
{
    QString error;
    // The view only points into the request's bytes, so `request` has to outlive the parse.
    std::optional<ojson> value
        = BoundedJson::parse(std::string_view(request.body.constData(), size_t(request.body.size())), &error);
    // A bare array or number is valid JSON but is turned down here, so that callers can look up
    // keys without checking the type again.
    if (!value || !value->is_object())
        return std::nullopt;
    return value;
}

// A list of texts under `key` (absent: empty); none when an element is no text.
std::optional<QStringList> texts(const ojson &body, const char *key)
{
    QStringList out;
    const auto it = body.find(key);
    // An explicit null counts as a missing key and gives an empty list, not an error.
    if (it == body.end() || it->is_null())
        return out;
    if (!it->is_array())
        return std::nullopt;
    for (const ojson &v : *it) {
        // One wrong element rejects the whole list, so a delete or move does not act on just a
        // part of what was sent.
        if (!v.is_string())
            return std::nullopt;
        out << QString::fromStdString(v.get<std::string>());
    }
    return out;
}

// Has three outcomes: a missing or null key gives `fallback`, an integer gives its value, and
// anything else gives none. So {"current":"2"} gives none and `bookPage` answers 500, while {}
// gives page 1.
std::optional<qint64> integerAt(const ojson &body, const char *key, qint64 fallback)
{
    const auto it = body.find(key);
    if (it == body.end() || it->is_null())
        return fallback;
    if (!it->is_number_integer())
        return std::nullopt;
    return it->get<qint64>();
}

// Takes the id as a number or as text, because both 3 and "3" end up as the digits that are
// parsed. Other values go through their JSON text and fail there: 3.5 and true give none. None
// means that no group was chosen, which `bookPage` hands on as an unset filter and the move route
// turns into id 0.
std::optional<qint64> groupOf(const ojson &body)
{
    const auto it = body.find("group");
    if (it == body.end() || it->is_null())
        return std::nullopt;
    bool parsed = false;
    const qint64 id
        = (it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump()))
              .toLongLong(&parsed);
    return parsed ? std::optional<qint64>(id) : std::nullopt;
}

// Serves both the shelf and the reading history, since the two differ only in the flags `onShelf`
// and `hasRead`, which are set to opposite values. Without "current" and "size" the client gets
// page 1 with a size of 10. A "name" that is no text is ignored instead of refused.
QCoro::Task<TransferResponse> bookPage(TransferRequest request, bool history)
{
    const std::optional<ojson> body = bodyObject(request);
    if (!body)
        co_return serverError();
    const std::optional<qint64> current = integerAt(*body, "current", 1);
    const std::optional<qint64> size = integerAt(*body, "size", 10);
    if (!current || !size)
        co_return serverError();
    BookFetch fetch(*current, *size);
    fetch.onShelf = !history;
    fetch.hasRead = history;
    if (const auto name = body->find("name"); name != body->end() && name->is_string())
        fetch.name = QString::fromStdString(name->get<std::string>());
    fetch.group = groupOf(*body);
    const std::vector<Book> books = co_await Dbm::book()->gets(fetch);
    // The copy keeps the name, group and shelf filters but opens the paging to its full width, so
    // the total is asked for the whole filtered set and not for the page the client wanted.
    BookFetch all = fetch;
    all.current = 1;
    all.size = std::numeric_limits<qint64>::max();
    const qint64 total = co_await Dbm::book()->total(all);
    ojson list = ojson::array();
    for (const Book &b : books)
        list.push_back(b.toJson());
    co_return ok(ojson { { "list", list }, { "total", total }, { "caching", ojson::array() } });
}

// These lists are sent without paging, so the total is just the number of records in the same
// answer. `T` needs a `toJson()`.
template <typename T> ojson listOf(const std::vector<T> &records)
{
    ojson list = ojson::array();
    for (const T &r : records)
        list.push_back(r.toJson());
    return ojson { { "list", list }, { "total", records.size() } };
}

// Backslashes become slashes first, so that the part after the last separator is taken for both
// path styles: "C:\books\a.txt" and "books/a.txt" both give "a.txt". A name that ends in a
// separator gives an empty text, and `upload` skips such a part.
QString fileNameOnly(QString name)
{
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.section(QLatin1Char('/'), -1);
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return {};
    return name.trimmed();
}

// Looks only at what follows the last dot and ignores case, so "a.b.JSON" counts. It works on a
// bare name and on a full path alike; `upload` uses it for both.
bool isListFile(const QString &name)
{
    return QFileInfo(name).suffix().compare(QLatin1String("json"), Qt::CaseInsensitive) == 0;
}

// The texts are taken by value because the coroutine stays suspended until the user has answered,
// long after the caller's temporaries could be gone.
QCoro::Task<bool> ask(QString title, QString text)
{
    co_return co_await TransferServer::shared().askUser(std::move(title), std::move(text));
}

// Splits the form into files, writes them to a temporary folder, asks about the JSON files among
// them and gives the remaining paths to the import. The answer holds one entry for each outcome
// the import reports, with name, count, type and, where there is one, a reason.
QCoro::Task<TransferResponse> upload(TransferRequest request)
{
    const std::optional<QList<TransferApi::Part>> parts
        = TransferApi::multipartFiles(request.header("content-type"), request.body);
    if (!parts)
        co_return TransferResponse::badJson(QStringLiteral("不是文件上传！"));
    // A private folder of this upload; names as sent never reach a shared folder.
    QTemporaryDir folder(Folder::temp().directory() + QStringLiteral("/upload-XXXXXX"));
    // `folder` is a local of the coroutine, so the files stay on disk across both waits below and
    // are removed when the upload ends.
    if (!folder.isValid())
        co_return TransferResponse::badJson(folder.errorString());
    QStringList paths, lists;
    // Counts the parts that have a usable name and numbers their folders: two parts called "a.txt"
    // go to "1/a.txt" and "2/a.txt".
    int n = 0;
    for (const TransferApi::Part &part : *parts) {
        const QString name = fileNameOnly(part.fileName);
        if (name.isEmpty())
            continue;
        // Each file in a folder of its own, so that two parts of the same name both arrive.
        const QString dir = folder.filePath(QString::number(++n));
        QDir().mkpath(dir);
        const QString path = QDir(dir).filePath(name);
        QFile f(path);
        // A file that cannot be opened, or whose write comes back short, is left out of the
        // import, and the loop goes on with the next part.
        if (!f.open(QIODevice::WriteOnly) || f.write(part.data) != part.data.size())
            continue;
        f.close();
        paths << path;
        if (isListFile(name))
            lists << name;
    }
    // Only JSON files need consent, since they can bring in rules or sources. A single question
    // lists them all, and an upload of books alone is imported without asking.
    if (!lists.isEmpty()) {
        const bool allowed = co_await ask(QStringLiteral("Wi-Fi"),
            QStringLiteral("A device on the network sent these rule or source files:\n%1\n\nImport them?")
                .arg(lists.join(u'\n')));
        // A refusal takes out just the JSON files: from "a.epub" and "rules.json" the book is
        // still imported.
        if (!allowed)
            paths.removeIf([](const QString &p) { return isListFile(p); });
    }
    // The import has to finish before this function returns, because the paths point into the
    // temporary folder.
    const FileServices::ImportBatch batch = co_await FileServices::dealFiles(paths);
    ojson list = ojson::array();
    for (const FileServices::FileOutcome &f : batch.files) {
        ojson item { { "name", f.name.toStdString() }, { "count", f.count } };
        // Cuts the type's text after its first dot, so that "A.b" would be sent as "b". A file
        // without a recognised type gets an empty text.
        item["type"] = f.type ? toString(*f.type).section(QLatin1Char('.'), 1).toStdString() : std::string();
        if (!f.reason.isEmpty())
            item["reason"] = f.reason.toStdString();
        list.push_back(item);
    }
    if (!lists.isEmpty() && paths.size() < n)
        list.push_back(ojson { { "name", lists.join(QStringLiteral(", ")).toStdString() }, { "count", 0 },
            { "type", "" }, { "reason", "refused on the device" } });
    co_return ok(ojson { { "list", list } });
}

// Checks the request, asks the user, starts the run and answers at once. The client learns the
// results from the log lines on the web socket, not from this response.
QCoro::Task<TransferResponse> inspect(TransferRequest request, bool discovery)
{
    const std::optional<ojson> body = bodyObject(request);
    if (!body)
        co_return serverError();
    const auto src = body->find("source");
    // The request body is sent back as "data". It can be embedded as it is because it has already
    // been parsed as JSON above.
    if (src == body->end() || !src->is_object())
        co_return TransferResponse::badJson(QStringLiteral("无效的参数"), request.body);
    // Shared ownership keeps the source alive for the detached run, which goes on after this
    // coroutine has returned.
    auto source = std::make_shared<BookSource>(BookSource::fromJson(*src));
    QString keyword = QStringLiteral("都市");
    // A keyword that is no text is used in its JSON form, so 12 searches for "12". Only the source
    // test uses the keyword; the discovery run gets none.
    if (const auto k = body->find("keyword"); k != body->end() && !k->is_null())
        keyword = k->is_string() ? QString::fromStdString(k->get<std::string>()) : QString::fromStdString(k->dump());
    const bool allowed = co_await ask(QStringLiteral("Wi-Fi"),
        QStringLiteral("A device on the network asks to test the book source \"%1\" (%2). Allow it to run?")
            .arg(source->bookSourceName, source->bookSourceUrl));
    if (!allowed)
        co_return TransferResponse::badJson(QStringLiteral("refused on the device"));
    TransferServer &server = TransferServer::shared();
    // Fetched after the question and not before it: the server may have been stopped while the
    // user was deciding, and `stop()` drops the logger.
    std::shared_ptr<Logger> logger = server.logger();
    if (!logger)
        co_return TransferResponse::badJson(QStringLiteral("无效的参数"), request.body);
    // The lambda captures nothing and gets its values as parameters. A coroutine copies its
    // parameters into its own frame, whereas captures would be destroyed together with this
    // temporary lambda while the run is still suspended.
    Async::detach([](std::shared_ptr<BookSource> s, QString k, std::shared_ptr<Logger> l, bool d) -> QCoro::Task<void> {
        if (d)
            co_await SourceHttp::debugDiscovery(s, l);
        else
            co_await SourceHttp::debugSource(s, k, l);
        // Marks the end of the run for the client. It is sent directly and not through the logger,
        // so it has no level or time in front. If the server has stopped meanwhile, `sendLine`
        // drops it.
        TransferServer::shared().sendLine(QStringLiteral("[END]调试结束!"));
    }(source, keyword, logger, discovery));
    co_return TransferResponse::okJson();
}

// Decodes only after the route has matched, so an encoded slash cannot split the segment:
// "/api/book/a%2Fb" captures "a%2Fb" and gives "a/b". The pattern must have the segment as its
// first group.
QString segment(const QRegularExpressionMatch &m)
{
    return QUrl::fromPercentEncoding(m.captured(1).toUtf8());
}

} // namespace

namespace TransferApi {

// Until this has run, the server answers paths under "/api/" with 404.
void install(TransferServer &server)
{
    server.api = handle;
}

// Walks from delimiter to delimiter: the headers of a part reach to the first blank line, its
// bytes to the line break before the next delimiter. A form that breaks off inside a part gives
// none, even if earlier parts were complete, while a finished form without files gives an empty
// list.
std::optional<QList<Part>> multipartFiles(const QByteArray &contentType, const QByteArray &body)
{
    // The back reference asks for a closing quote only if there was an opening one, so
    // boundary=abc and boundary="abc" both capture abc in the second group.
    static const QRegularExpression boundaryOf(QStringLiteral("boundary=(\"?)([^\";]+)\\1"));
    if (!contentType.toLower().startsWith("multipart/form-data"))
        return std::nullopt;
    // Reads the header as sent and not the lower-case copy tested above, because the case of the
    // boundary matters.
    const auto m = boundaryOf.match(QString::fromLatin1(contentType));
    if (!m.hasMatch())
        return std::nullopt;
    // In the body the boundary stands behind two dashes, and the last one is followed by two more:
    // for abc the parts are divided by "--abc" and the form ends with "--abc--".
    const QByteArray delimiter = "--" + m.captured(2).toLatin1();
    QList<Part> parts;
    qsizetype at = body.indexOf(delimiter);
    while (at >= 0) {
        at += delimiter.size();
        if (body.mid(at, 2) == "--")
            break;
        if (body.mid(at, 2) == "\r\n")
            at += 2;
        const qsizetype headEnd = body.indexOf("\r\n\r\n", at);
        if (headEnd < 0)
            return std::nullopt;
        // The line break before a delimiter belongs to the delimiter, not to the file. With
        // `headEnd` at 60 and `next` at 69 the data starts at 64 and is 69 - 60 - 4 = 5 bytes
        // long; an empty file gives 0.
        const qsizetype next = body.indexOf(QByteArray("\r\n" + delimiter), headEnd + 4);
        if (next < 0)
            return std::nullopt;
        const QByteArray head = body.mid(at, headEnd - at);
        static const QRegularExpression fileName(QStringLiteral("filename=\"([^\"]*)\""));
        // Splitting at the line feed leaves a carriage return at the end of each line. It does no
        // harm, since the file name pattern is not tied to the end of the line.
        for (const QByteArray &line : head.split('\n')) {
            if (!line.trimmed().toLower().startsWith("content-disposition:"))
                continue;
            // Matches the line as sent, since the lower-case copy used for the test would change
            // the file name.
            const auto f = fileName.match(QString::fromUtf8(line));
            if (f.hasMatch() && !f.captured(1).isEmpty())
                parts.append({ f.captured(1), body.mid(headEnd + 4, next - headEnd - 4) });
        }
        // `next` points at the line break, so two bytes further on is the delimiter itself, and
        // the loop continues with the part behind it.
        at = body.indexOf(delimiter, next + 2);
    }
    return parts;
}

// The first route that matches answers, and a request that matches none falls through to the 404
// at the end. An exception from a route ends in the outer catch as a 500, except where a route has
// its own try block that turns it into a count of 0.
QCoro::Task<TransferResponse> handle(TransferRequest request)
{
    const QByteArray method = request.method;
    const QString path = request.path;
    // These patterns accept exactly one segment that is not empty. "/api/group/list" fits the
    // group pattern too, which causes no clash because the patterns are only tried for DELETE and
    // PUT, while the fixed paths are matched for GET and POST.
    static const QRegularExpression bookUrl(QStringLiteral("^/api/book/([^/]+)$"));
    static const QRegularExpression readUrl(QStringLiteral("^/api/read/([^/]+)$"));
    static const QRegularExpression groupId(QStringLiteral("^/api/group/([^/]+)$"));
    static const QRegularExpression sourceUrl(QStringLiteral("^/api/source/([^/]+)$"));
    static const QRegularExpression siteId(QStringLiteral("^/api/site/([^/]+)$"));
    // Both helpers refer to `method` and `path`, which are copies in the coroutine's frame and so
    // stay valid after each wait.
    const auto post = [&](const char *p) { return method == "POST" && path == QLatin1String(p); };
    const auto get = [&](const char *p) { return method == "GET" && path == QLatin1String(p); };

    try {
        // Books and reading history.
        if (post("/api/book/list"))
            co_return co_await bookPage(request, false);
        if (post("/api/read/list"))
            co_return co_await bookPage(request, true);
        if (post("/api/book/upload"))
            co_return co_await upload(request);
        if (post("/api/book/cache") || post("/api/book/download") || post("/api/read/cache")
            || post("/api/read/download"))
            co_return TransferResponse::badJson(QStringLiteral("暂不支持！"));
        // The four routes share the body {"ids":[...]}, so it is checked once and the path then
        // picks the table. Sources have no test of their own, being the only case left at the end.
        if (post("/api/book/delete") || post("/api/read/delete") || post("/api/source/delete")
            || post("/api/site/delete")) {
            const std::optional<ojson> body = bodyObject(request);
            const std::optional<QStringList> ids = body ? texts(*body, "ids") : std::nullopt;
            if (!ids)
                co_return serverError();
            if (path.startsWith(QLatin1String("/api/book/")))
                co_return countAnswer(co_await Dbm::bookRemoval()->removeShelves2(*ids));
            if (path.startsWith(QLatin1String("/api/read/")))
                co_return countAnswer(co_await Dbm::bookRemoval()->removeHistories2(*ids));
            if (path.startsWith(QLatin1String("/api/site/")))
                co_return countAnswer(co_await Dbm::favorite()->removeIds(*ids));
            co_return countAnswer(co_await Dbm::source()->removeIds(*ids));
        }
        if (method == "DELETE") {
            if (const auto m = bookUrl.match(path); m.hasMatch())
                co_return countAnswer(co_await Dbm::bookRemoval()->removeShelf2(segment(m)));
            if (const auto m = readUrl.match(path); m.hasMatch())
                co_return countAnswer(co_await Dbm::bookRemoval()->removeHistory2(segment(m)));
            if (const auto m = sourceUrl.match(path); m.hasMatch())
                co_return countAnswer(segment(m).isEmpty() ? 0 : co_await Dbm::source()->remove(segment(m)));
            if (const auto m = siteId.match(path); m.hasMatch())
                co_return countAnswer(co_await Dbm::favorite()->remove(segment(m)));
            if (const auto m = groupId.match(path); m.hasMatch()) {
                bool parsed = false;
                // Group ids are numbers, so a segment such as "abc" cannot name a group and gives
                // a count of 0.
                const qint64 id = m.captured(1).toLongLong(&parsed);
                co_return countAnswer(parsed ? co_await Dbm::group()->removeById(id) : 0);
            }
        }
        // Groups and favourite sites.
        if (get("/api/group/list"))
            co_return ok(listOf(co_await Dbm::group()->gets()));
        if (get("/api/site/list"))
            co_return ok(listOf(co_await Dbm::favorite()->gets()));
        if (post("/api/group")) {
            const std::optional<ojson> body = bodyObject(request);
            if (!body)
                co_return serverError();
            const auto name = body->find("name");
            // A missing or empty name is answered with a count of 0; only a body that is no JSON
            // object gives a 500.
            if (name == body->end() || !name->is_string() || name->get<std::string>().empty())
                co_return countAnswer(0);
            co_return countAnswer(co_await Dbm::group()->add(QString::fromStdString(name->get<std::string>())));
        }
        if (method == "PUT") {
            if (const auto m = groupId.match(path); m.hasMatch()) {
                const std::optional<ojson> body = bodyObject(request);
                if (!body)
                    co_return serverError();
                bool parsed = false;
                const qint64 id = m.captured(1).toLongLong(&parsed);
                const auto name = body->find("name");
                if (!parsed || name == body->end() || !name->is_string() || name->get<std::string>().empty())
                    co_return countAnswer(0);
                // Loads the stored group and changes its name only, so that the update writes the
                // other fields back as they were.
                std::optional<BookGroup> group = co_await Dbm::group()->getById(id);
                if (!group)
                    co_return countAnswer(0);
                group->groupName = QString::fromStdString(name->get<std::string>());
                co_return countAnswer(co_await Dbm::group()->update(*group));
            }
            if (const auto m = sourceUrl.match(path); m.hasMatch()) {
                const std::optional<ojson> body = bodyObject(request);
                if (!body)
                    co_return serverError();
                // Turns whatever is thrown while the source is loaded, changed or stored into a
                // count of 0, where the outer catch would answer 500.
                try {
                    std::optional<BookSource> source = co_await Dbm::source()->get(segment(m));
                    if (!source)
                        co_return countAnswer(0);
                    source->updateFromJson(*body);
                    // The key from the path goes along with the record, so the update still knows
                    // the address the client named if the body has changed the source.
                    co_return countAnswer(co_await Dbm::source()->update(*source, segment(m)));
                } catch (const std::exception &) {
                    co_return countAnswer(0);
                }
            }
        }
        // Favourite sites, group removal and moves.
        if (post("/api/site")) {
            const std::optional<ojson> body = bodyObject(request);
            if (!body)
                co_return serverError();
            // Tells a missing text from a wrong one: an absent or null key gives an empty text, a
            // value of another type gives none. So name and icon may be left out, while the
            // address must be there.
            const auto text = [&](const char *key) -> std::optional<QString> {
                const auto it = body->find(key);
                if (it == body->end() || it->is_null())
                    return QString();
                if (!it->is_string())
                    return std::nullopt;
                return QString::fromStdString(it->get<std::string>());
            };
            const auto url = text("url"), name = text("name"), icon = text("icon");
            if (!url || url->isEmpty() || !name || !icon)
                co_return countAnswer(0);
            try {
                co_return countAnswer(co_await Dbm::favorite()->add(Site::unique(*name, *url, *icon)));
            } catch (const std::exception &) {
                co_return countAnswer(0);
            }
        }
        if (method == "PUT") {
            if (const auto m = siteId.match(path); m.hasMatch()) {
                const std::optional<ojson> body = bodyObject(request);
                if (!body)
                    co_return serverError();
                std::optional<Site> site = co_await Dbm::favorite()->getById(segment(m));
                if (!site)
                    co_return countAnswer(0);
                // Pairs each key with the field it sets, so that {"name":"A"} changes the name and
                // keeps address and icon. `site` is a local copy, so leaving on a wrong type
                // writes nothing, even if an earlier field was already set. Unlike when a site is
                // added, null counts as a wrong type here.
                for (const auto &[key, field] : { std::pair { "name", &Site::name }, std::pair { "url", &Site::url },
                         std::pair { "icon", &Site::icon } }) {
                    const auto it = body->find(key);
                    if (it == body->end())
                        continue;
                    if (!it->is_string())
                        co_return countAnswer(0);
                    (*site).*field = QString::fromStdString(it->get<std::string>());
                }
                if (const auto top = body->find("top"); top != body->end()) {
                    if (!top->is_boolean())
                        co_return countAnswer(0);
                    site->top = top->get<bool>();
                }
                co_return countAnswer(co_await Dbm::favorite()->update(*site));
            }
        }
        if (post("/api/group/delete")) {
            const std::optional<ojson> body = bodyObject(request);
            if (!body)
                co_return serverError();
            std::vector<qint64> ids;
            if (const auto it = body->find("ids"); it != body->end() && !it->is_null()) {
                if (!it->is_array())
                    co_return serverError();
                for (const ojson &v : *it) {
                    // The ids are collected completely before the delete starts, so one wrong
                    // element gives a 500 with no group removed.
                    if (!v.is_number_integer())
                        co_return serverError();
                    ids.push_back(v.get<qint64>());
                }
            }
            co_return countAnswer(co_await Dbm::group()->removeGroups(std::move(ids)));
        }
        if (post("/api/book/move")) {
            const std::optional<ojson> body = bodyObject(request);
            const std::optional<QStringList> urls = body ? texts(*body, "books") : std::nullopt;
            if (!urls)
                co_return serverError();
            std::vector<Book> books = co_await Dbm::book()->getUrls(*urls);
            // Without a usable group the lookup uses id 0, and if no group is stored under the id,
            // `BookGroup::empty()` becomes the target of the move.
            BookGroup group = (co_await Dbm::group()->getById(groupOf(*body).value_or(0))).value_or(BookGroup::empty());
            co_return countAnswer(co_await Dbm::book()->move(books, group));
        }
        // Book sources.
        if (get("/api/source/list"))
            co_return ok(listOf(co_await Dbm::source()->gets()));
        if (get("/api/source/inspecting"))
            co_return TransferResponse::okJson("false");
        if (post("/api/source")) {
            const std::optional<ojson> body = bodyObject(request);
            if (!body)
                co_return serverError();
            try {
                const BookSource source = BookSource::fromJson(*body);
                // The address identifies a source, so one without it is not stored and counts as
                // 0.
                co_return countAnswer(source.bookSourceUrl.isEmpty() ? 0 : co_await Dbm::source()->add(source));
            } catch (const std::exception &) {
                co_return countAnswer(0);
            }
        }
        if (post("/api/source/toggle")) {
            const std::optional<ojson> body = bodyObject(request);
            const std::optional<QStringList> ids = body ? texts(*body, "ids") : std::nullopt;
            if (!ids)
                co_return serverError();
            const auto enable = body->find("enable");
            // Only a JSON true switches on. A missing value or one of another type, such as 1,
            // switches the sources off.
            const bool on = enable != body->end() && enable->is_boolean() && enable->get<bool>();
            co_return countAnswer(co_await Dbm::source()->toggleMulti(*ids, on));
        }
        if (post("/api/source/inspect"))
            co_return co_await inspect(request, false);
        if (post("/api/source/discovery"))
            co_return co_await inspect(request, true);
    } catch (const std::exception &e) {
        // The details go to the log only; the client gets the general 500 text.
        qWarning().noquote() << "--> server:" << QString::fromLatin1(method) << path << e.what();
        co_return serverError();
    }
    // A known path with the wrong method ends here too, as does a PUT or DELETE whose pattern did
    // not match.
    co_return TransferResponse::text(404, "not found");
}

} // namespace TransferApi
