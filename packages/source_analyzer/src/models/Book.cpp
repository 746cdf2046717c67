#include "models/Book.h"

#include "JsonValue.h"
#include "NetworkUtils.h"

#include <QDebug>
#include <QHash>
#include <QRegularExpression>

using namespace jsonread;

Book Book::fromJson(const ojson &v)
{
    Book b;
    try {
        if (!v.is_object())
            throw TypeError(
                std::string("type '") + v.type_name() + "' is not a subtype of type 'Map<String, dynamic>'");
        b.bookUrl = text(v, "bookUrl", b.bookUrl);
        b.tocUrl = text(v, "tocUrl", b.tocUrl);
        b.origin = text(v, "origin", b.origin);
        b.originName = text(v, "originName", b.originName);
        b.name = text(v, "name", b.name);
        b.author = text(v, "author", b.author);
        b.kind = text(v, "kind", b.kind);
        b.customTag = text(v, "customTag", b.customTag);
        b.coverUrl = text(v, "coverUrl", b.coverUrl);
        b.customCoverUrl = text(v, "customCoverUrl", b.customCoverUrl);
        b.intro = text(v, "intro", b.intro);
        b.customIntro = text(v, "customIntro", b.customIntro);
        b.charset = text(v, "charset", b.charset);
        b.type = integer(v, "type", b.type);
        b.group = integer(v, "group", b.group);
        b.latestChapterTitle = text(v, "latestChapterTitle", b.latestChapterTitle);
        b.latestChapterTime = integer(v, "latestChapterTime", b.latestChapterTime);
        b.lastCheckTime = integer(v, "lastCheckTime", b.lastCheckTime);
        b.lastCheckCount = integer(v, "lastCheckCount", b.lastCheckCount);
        b.totalChapterNum = integer(v, "totalChapterNum", b.totalChapterNum);
        b.durChapterTitle = text(v, "durChapterTitle", b.durChapterTitle);
        b.durChapterIndex = integer(v, "durChapterIndex", b.durChapterIndex);
        b.durChapterPos = integer(v, "durChapterPos", b.durChapterPos);
        b.durChapterTime = integer(v, "durChapterTime", b.durChapterTime);
        b.wordCount = text(v, "wordCount", b.wordCount);
        b.canUpdate = integer(v, "canUpdate", b.canUpdate);
        b.order = integer(v, "order", b.order);
        b.originOrder = integer(v, "originOrder", b.originOrder);
        b.variable = text(v, "variable", b.variable);
        b.readConfig = text(v, "readConfig", b.readConfig);
        b.respondTime = integer(v, "respondTime", b.respondTime);
        b.sourceWeight = integer(v, "sourceWeight", b.sourceWeight);
        b.source = BookSource::fromString(b.customIntro);
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("Book.fromJson: ") + QString::fromUtf8(e.what());
    }
    return b;
}

Book Book::copyWith() const
{
    Book b;
    b.bookUrl = bookUrl;
    b.tocUrl = tocUrl;
    b.origin = origin;
    b.originName = originName;
    b.name = name;
    b.author = author;
    b.kind = kind;
    b.customTag = customTag;
    b.coverUrl = coverUrl;
    b.customCoverUrl = customCoverUrl;
    b.intro = intro;
    b.customIntro = customIntro;
    b.charset = charset;
    b.type = type;
    b.group = group;
    b.latestChapterTitle = latestChapterTitle;
    b.latestChapterTime = latestChapterTime;
    b.lastCheckTime = lastCheckTime;
    b.lastCheckCount = lastCheckCount;
    b.totalChapterNum = totalChapterNum;
    b.durChapterTitle = durChapterTitle;
    b.durChapterIndex = durChapterIndex;
    b.durChapterPos = durChapterPos;
    b.durChapterTime = durChapterTime;
    b.wordCount = wordCount;
    b.canUpdate = canUpdate;
    b.order = order;
    b.originOrder = originOrder;
    b.variable = variable;
    b.readConfig = readConfig;
    return b;
}

ojson Book::toJson() const
{
    ojson o = ojson::object();
    o["bookUrl"] = fromQString(bookUrl);
    o["tocUrl"] = fromQString(tocUrl);
    o["origin"] = fromQString(origin);
    o["originName"] = fromQString(originName);
    o["name"] = fromQString(name);
    o["author"] = fromQString(author);
    o["kind"] = fromQString(kind);
    o["customTag"] = fromQString(customTag);
    o["coverUrl"] = fromQString(coverUrl);
    o["customCoverUrl"] = fromQString(customCoverUrl);
    o["intro"] = fromQString(intro);
    o["customIntro"] = fromQString(custom_intro());
    o["charset"] = fromQString(charset);
    o["type"] = type;
    o["group"] = group;
    o["latestChapterTitle"] = fromQString(latestChapterTitle);
    o["latestChapterTime"] = latestChapterTime;
    o["lastCheckTime"] = lastCheckTime;
    o["lastCheckCount"] = lastCheckCount;
    o["totalChapterNum"] = totalChapterNum;
    o["durChapterTitle"] = fromQString(durChapterTitle);
    o["durChapterIndex"] = durChapterIndex;
    o["durChapterPos"] = durChapterPos;
    o["durChapterTime"] = durChapterTime;
    o["wordCount"] = fromQString(wordCount);
    o["canUpdate"] = canUpdate;
    o["order"] = order;
    o["originOrder"] = originOrder;
    o["variable"] = fromQString(variable);
    o["readConfig"] = fromQString(readConfig);
    return o;
}

ojson Book::toShareJson() const
{
    ojson o = ojson::object();
    o["bookUrl"] = fromQString(bookUrl);
    o["tocUrl"] = fromQString(tocUrl);
    o["origin"] = fromQString(origin);
    o["originName"] = fromQString(originName);
    o["name"] = fromQString(name);
    o["author"] = fromQString(author);
    o["kind"] = fromQString(kind);
    o["customTag"] = fromQString(customTag);
    o["coverUrl"] = fromQString(coverUrl);
    o["intro"] = fromQString(intro);
    o["charset"] = fromQString(charset);
    o["type"] = type;
    return o;
}

ojson Book::toShortJson() const
{
    ojson o = ojson::object();
    o["bookUrl"] = fromQString(bookUrl);
    o["tocUrl"] = fromQString(tocUrl);
    o["name"] = fromQString(name);
    o["author"] = fromQString(author);
    o["kind"] = fromQString(kind);
    o["type"] = type;
    return o;
}

QString Book::custom_intro() const
{
    if (!customIntro.isEmpty())
        return customIntro;
    if (source)
        return source->toString();
    return {};
}

ojson Book::config() const
{
    std::optional<ojson> v = JsonValue::strictDecode(readConfig);
    return v && v->is_object() ? std::move(*v) : ojson::object();
}

bool Book::isRenamed() const
{
    const ojson c = config();
    auto it = c.find("renamed");
    if (it == c.end() || it->is_null())
        return false;
    if (!it->is_boolean())
        throw TypeError("renamed is not a boolean");
    return it->get<bool>();
}

QString Book::ilk() const
{
    if (kind.isEmpty())
        return {};
    static const QRegularExpression lines(QStringLiteral("[\r\n]+"));
    const QStringList pieces = kind.split(lines);
    QString best = pieces.first();
    for (const QString &p : pieces)
        if (p.size() <= best.size())
            best = p;
    return best;
}

void Book::renewStatusFrom(const Book &o)
{
    order = o.order;
    latestChapterTime = o.latestChapterTime;
    latestChapterTitle = o.latestChapterTitle;
    lastCheckTime = o.lastCheckTime;
    lastCheckCount = o.lastCheckCount;
    durChapterIndex = o.durChapterIndex;
    durChapterPos = o.durChapterPos;
    durChapterTime = o.durChapterTime;
    durChapterTitle = o.durChapterTitle;
    readConfig = o.readConfig;
    group = o.group;
}

Chapter Chapter::copyWith(qint64 newIndex, const QString &newTitle, const QString &newUrl) const
{
    Chapter c;
    c.url = newUrl;
    c.title = newTitle;
    c.isVolume = isVolume;
    c.baseUrl = baseUrl;
    c.bookUrl = bookUrl;
    c.index = newIndex;
    c.isVip = isVip;
    c.isPay = isPay;
    c.isRead = isRead;
    c.isGain = isGain;
    c.resourceUrl = resourceUrl;
    c.tag = tag;
    c.start = start;
    c.end = end;
    c.startFragmentId = startFragmentId;
    c.endFragmentId = endFragmentId;
    c.variable = variable;
    return c;
}

ojson Chapter::toJson() const
{
    ojson o = ojson::object();
    o["url"] = fromQString(url);
    o["title"] = fromQString(title);
    o["isVolume"] = isVolume;
    o["baseUrl"] = fromQString(baseUrl);
    o["bookUrl"] = fromQString(bookUrl);
    o["index"] = index;
    o["isVip"] = isVip;
    o["isPay"] = isPay;
    o["isRead"] = isRead;
    o["isGain"] = isGain;
    o["resourceUrl"] = fromQString(resourceUrl);
    o["tag"] = fromQString(tag);
    o["start"] = start;
    o["end"] = end;
    o["startFragmentId"] = fromQString(startFragmentId);
    o["endFragmentId"] = fromQString(endFragmentId);
    o["variable"] = fromQString(variable);
    return o;
}

QString Chapter::showContent() const
{
    if (pureContent && !pureContent->isEmpty())
        return *pureContent;
    return content.value_or(QString());
}

static void setLevels(const std::shared_ptr<Chapter> &c, qint64 level, QSet<const Chapter *> &seen)
{
    if (seen.contains(c.get()))
        return;
    seen.insert(c.get());
    c->level = level;
    for (const auto &child : std::as_const(c->children))
        setLevels(child, level + 1, seen);
}

QList<std::shared_ptr<Chapter>> Chapter::fold(const QList<std::shared_ptr<Chapter>> &list)
{
    QHash<QString, std::shared_ptr<Chapter>> byUrl;
    for (const auto &c : list) {
        byUrl.insert(c->url, c);
        c->children.clear();
    }
    QList<std::shared_ptr<Chapter>> roots;
    for (const auto &c : list) {
        auto parent = c->tag.isEmpty() ? nullptr : byUrl.value(c->tag);
        if (parent)
            parent->children << c;
        else
            roots << c;
    }
    QSet<const Chapter *> seen;
    for (const auto &r : roots)
        setLevels(r, 0, seen);
    return roots;
}

static void expandInto(const QList<std::shared_ptr<Chapter>> &list, QList<std::shared_ptr<Chapter>> &out, int depth)
{
    if (depth > 10000)
        return;
    for (const auto &c : list) {
        out << c;
        if (!c->children.isEmpty())
            expandInto(c->children, out, depth + 1);
    }
}

QList<std::shared_ptr<Chapter>> Chapter::expand(const QList<std::shared_ptr<Chapter>> &list)
{
    QList<std::shared_ptr<Chapter>> out;
    expandInto(list, out, 0);
    return out;
}

QString Book::fullUrl() const
{
    return NetworkUtils::getAbsoluteURL(origin, bookUrl);
}

QString Chapter::fullUrl() const
{
    return NetworkUtils::getAbsoluteURL(bookUrl, url);
}
