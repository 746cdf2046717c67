#pragma once

#include "core/models/JsonRead.h"
#include "core/models/RecordFields.h"
#include "models/BookSource.h"
#include "models/RuleData.h"

#include <QList>
#include <QString>

#include <memory>

// One discovery category of a source.
struct DiscoveryChild {
    QString title, url, parent, baseUrl;

    static DiscoveryChild fromJson(const ojson &v); // throws jsonread::TypeError on a non-text field
    ojson toJson() const;
    QString toString() const { return jsonread::dumpCompact(toJson()); }
    bool operator==(const DiscoveryChild &) const = default;
};

// The discovery entry of a source.
class Discovery
{
public:
    QString name;
    QString url;
    QString icon;
    QString group;
    bool enabled = true;
    std::shared_ptr<BookSource> source = std::make_shared<BookSource>(BookSource::empty());
    QList<DiscoveryChild> children;

    // Defaults; `url` is the current time in milliseconds as text.
    static Discovery empty();
    ojson toJson() const;
};

// Reads the JSON text of a children list (empty text gives an empty list); throws on bad JSON.
QList<DiscoveryChild> discoveryChildrenFromSql(const QString &text);

// The categories of a source's exploreUrl, parsed once per process for each pair of
// bookSourceUrl and exploreUrl. Never throws.
QList<DiscoveryChild> getDiscoveryChildren(const BookSource &source);

// A row of "rssArticles".
class RssArticle : public RuleDataInterface
{
public:
    QString origin, sort, title;
    qint64 order = 0;
    QString link, pubDate, description, content, image;
    qint64 read = 0;
    QString variable;

    ojson toJson() const;
};

// A row of "httpTTS".
struct HttpTts {
    qint64 id = 0;
    QString name, url, contentType, concurrentRate, loginUrl, loginUi, header, jsLib;
    qint64 enabledCookieJar = 0;
    QString loginCheckJs;
    qint64 lastUpdateTime = 0;

    ojson toJson() const;
};

// A row of "cookies".
struct Cookie {
    QString url, cookie;
};

template <> struct rec::Fields<DiscoveryChild> {
    using R = DiscoveryChild;
    static constexpr auto list = List { field("title", &R::title), field("url", &R::url), field("parent", &R::parent),
        field("baseUrl", &R::baseUrl) };
};

template <> struct rec::Fields<Discovery> {
    using R = Discovery;
    static constexpr auto list = List { field("name", &R::name), field("url", &R::url), field("icon", &R::icon),
        field("group", &R::group), field("enabled", &R::enabled), field("children", &R::children) };
};

template <> struct rec::Fields<RssArticle> {
    using R = RssArticle;
    static constexpr auto list = List { field("origin", &R::origin), field("sort", &R::sort), field("title", &R::title),
        field("order", &R::order), field("link", &R::link), field("pubDate", &R::pubDate),
        field("description", &R::description), field("content", &R::content), field("image", &R::image),
        field("read", &R::read), field("variable", &R::variable) };
};

template <> struct rec::Fields<HttpTts> {
    using R = HttpTts;
    static constexpr auto list = List { field("id", &R::id), field("name", &R::name), field("url", &R::url),
        field("contentType", &R::contentType), field("concurrentRate", &R::concurrentRate),
        field("loginUrl", &R::loginUrl), field("loginUi", &R::loginUi), field("header", &R::header),
        field("jsLib", &R::jsLib), field("enabledCookieJar", &R::enabledCookieJar),
        field("loginCheckJs", &R::loginCheckJs), field("lastUpdateTime", &R::lastUpdateTime) };
};

// Cookies have no JSON form: the list gives the table columns.
template <> struct rec::Fields<Cookie> {
    using R = Cookie;
    static constexpr auto list = List { field("url", &R::url), field("cookie", &R::cookie) };
};
