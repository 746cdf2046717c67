/*
 * Converts books and chapters to and from JSON and turns a flat chapter list into a tree and back.
 * The rec helpers handle the plain fields, and the code here adds what they don't cover, such as
 * an intro that can carry the source's JSON. fold and expand pass on the same shared chapters
 * instead of copies, so fold's changes to children and level show wherever those chapters are
 * held.
 */
#include "models/Book.h"

#include "NetworkUtils.h"
#include "core/JsonValue.h"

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
        rec::readJson(v, b);
        // Must follow readJson, since the source is built from the intro just read.
        b.source = BookSource::fromString(b.customIntro);
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("Book.fromJson: ") + QString::fromUtf8(e.what());
    }
    return b;
}

Book Book::copyWith() const
{
    Book b;
    rec::copyFields(*this, b);
    return b;
}

ojson Book::toJson() const
{
    ojson o = rec::toJson(*this);
    // An empty intro stands for the JSON text of the held source.
    o["customIntro"] = fromQString(custom_intro());
    return o;
}

ojson Book::toShareJson() const
{
    return rec::toJson(*this, rec::share);
}

ojson Book::toShortJson() const
{
    return rec::toJson(*this, rec::brief);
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
    // Undecodable text or a value that is no object gives an empty object, so callers can look up
    // keys without checking.
    return v && v->is_object() ? std::move(*v) : ojson::object();
}

bool Book::isRenamed() const
{
    const ojson c = config();
    auto it = c.find("renamed");
    if (it == c.end() || it->is_null())
        return false;
    // A missing or null entry means false, but another type, such as the number 1, throws.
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

// Takes over the order, group, reading position and update state only. Fields such as bookUrl,
// origin and the source stay as they are.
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
    rec::copyFields(*this, c);
    // Set after the copy, which would otherwise overwrite them with the old values.
    c.url = newUrl;
    c.title = newTitle;
    c.index = newIndex;
    return c;
}

ojson Chapter::toJson() const
{
    return rec::toJson(*this);
}

QString Chapter::showContent() const
{
    // An empty pureContent counts as missing, so the raw content is shown instead.
    if (pureContent && !pureContent->isEmpty())
        return *pureContent;
    return content.value_or(QString());
}

static void setLevels(const std::shared_ptr<Chapter> &c, qint64 level, QSet<const Chapter *> &seen)
{
    // A chapter already reached keeps its first level and is not entered again.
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
        // When two chapters share a url, the later one is the parent that tags find. Clearing the
        // children lets the same list be folded again without doubling them.
        byUrl.insert(c->url, c);
        c->children.clear();
    }
    QList<std::shared_ptr<Chapter>> roots;
    // Needs the finished map, as a parent may stand after its children in the list. A chapter with
    // an empty tag, or one that matches no url, becomes a root.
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
    // Bounds the recursion; chapters nested deeper than this are left out.
    if (depth > 10000)
        return;
    for (const auto &c : list) {
        // A parent comes before its children: root A with child B, then root C, gives A, B, C.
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
