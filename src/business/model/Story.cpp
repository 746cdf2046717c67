#include "business/model/Story.h"

#include "business/model/RecordJson.h"

#include <cmath>

using jsonread::fromQString;
using jsonread::TypeError;

namespace {

const ojson &emptyObject()
{
    static const ojson empty = ojson::object();
    return empty;
}

// The object under `key`, an empty object when missing or null.
const ojson &objectOrEmpty(const ojson &obj, const char *key)
{
    const ojson *v = jsonread::present(obj, key);
    return v ? *v : emptyObject();
}

// The list under `key` (none when missing or null); a type error when it is not a list.
const ojson *listOf(const ojson &obj, const char *key)
{
    const ojson *v = jsonread::present(obj, key);
    if (v && !v->is_array())
        throw TypeError(std::string("type '") + v->type_name() + "' is not a subtype of type 'List<dynamic>?'");
    return v;
}

QList<StoryNode> nodeList(const ojson *list)
{
    QList<StoryNode> out;
    if (!list)
        return out;
    for (const ojson &item : *list) {
        if (!item.is_null())
            out.push_back(StoryNode::fromJson(item));
    }
    return out;
}

ojson nodeOrNull(const std::optional<StoryNode> &n)
{
    return n ? n->toJson() : ojson(nullptr);
}

ojson nodeArray(const QList<StoryNode> &list)
{
    ojson a = ojson::array();
    for (const StoryNode &n : list)
        a.push_back(n.toJson());
    return a;
}

} // namespace

StoryNode StoryNode::fromJson(const ojson &v)
{
    using jsonread::text;
    recordjson::requireObject(v);
    StoryNode n;
    n.title = text(v, "title", n.title);
    n.href = text(v, "href", n.href);
    n.ref = recordjson::strictInt(v, "ref", n.ref);
    return n;
}

ojson StoryNode::toJson() const
{
    ojson o = ojson::object();
    o["title"] = fromQString(title);
    o["href"] = fromQString(href);
    o["ref"] = ref;
    return o;
}

Chapter StoryNode::chapter() const
{
    return Chapter::empty().copyWith(index, title, href);
}

Article Article::fromJson(const ojson &v)
{
    using jsonread::text;
    recordjson::requireObject(v);
    Article a;
    a.title = text(v, "title", a.title);
    a.byline = text(v, "byline", a.byline);
    a.dir = text(v, "dir", a.dir);
    a.lang = text(v, "lang", a.lang);
    a.content = text(v, "content", a.content);
    a.textContent = text(v, "textContent", a.textContent);
    if (const ojson *len = jsonread::present(v, "length")) {
        if (len->is_number_integer())
            a.length = len->get<qint64>();
        else if (len->is_number_float()) {
            const double d = len->get<double>();
            if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18)
                throw TypeError("article length out of range");
            a.length = qint64(d);
        } else
            throw TypeError(
                std::string("type '") + len->type_name() + "' is not a subtype of type 'num?' (key length)");
    }
    a.excerpt = text(v, "excerpt", a.excerpt);
    a.siteName = text(v, "siteName", a.siteName);
    return a;
}

ojson Article::toJson() const
{
    ojson o = ojson::object();
    o["title"] = fromQString(title);
    o["byline"] = fromQString(byline);
    o["dir"] = fromQString(dir);
    o["lang"] = fromQString(lang);
    o["content"] = fromQString(content);
    o["textContent"] = fromQString(textContent);
    o["length"] = length;
    o["excerpt"] = fromQString(excerpt);
    o["siteName"] = fromQString(siteName);
    return o;
}

StoryBook StoryBook::fromJson(const ojson &v)
{
    using jsonread::text;
    recordjson::requireObject(v);
    StoryBook b;
    b.name = text(v, "name", b.name);
    b.cover = text(v, "cover", b.cover);
    b.url = text(v, "url", b.url);
    b.intro = text(v, "intro", b.intro);
    b.author = text(v, "author", b.author);
    b.kind = text(v, "kind", b.kind);
    b.lastChapter = text(v, "lastChapter", b.lastChapter);
    return b;
}

ojson StoryBook::toJson() const
{
    ojson o = ojson::object();
    o["name"] = fromQString(name);
    o["cover"] = fromQString(cover);
    o["url"] = fromQString(url);
    o["intro"] = fromQString(intro);
    o["author"] = fromQString(author);
    o["kind"] = fromQString(kind);
    o["lastChapter"] = fromQString(lastChapter);
    return o;
}

Story Story::fromJson(const ojson &v)
{
    using jsonread::boolean;
    using jsonread::text;
    recordjson::requireObject(v);
    Story s;
    s.href = text(v, "href", s.href);
    s.title = text(v, "title", s.title);
    try {
        const ojson *chapters = listOf(v, "chapters");
        const ojson *pages = listOf(v, "maybePages");
        s.chapters = nodeList(chapters);
        s.maybePages = nodeList(pages);
        s.toc = StoryNode::fromJson(objectOrEmpty(v, "toc"));
        s.moreToc = StoryNode::fromJson(objectOrEmpty(v, "moreToc"));
        s.prevChapter = StoryNode::fromJson(objectOrEmpty(v, "prevChapter"));
        s.nextChapter = StoryNode::fromJson(objectOrEmpty(v, "nextChapter"));
        s.prevPage = StoryNode::fromJson(objectOrEmpty(v, "prevPage"));
        s.nextPage = StoryNode::fromJson(objectOrEmpty(v, "nextPage"));
        s.article = Article::fromJson(objectOrEmpty(v, "article"));
        s.book = StoryBook::fromJson(objectOrEmpty(v, "book"));
    } catch (const std::exception &) {
        // A damaged part leaves the rest of the block at its defaults.
    }
    s.isToc = boolean(v, "isToc", s.isToc);
    s.isBook = boolean(v, "isBook", s.isBook);
    s.isReaderable = boolean(v, "isReaderable", s.isReaderable);
    s.textContent = text(v, "textContent", s.textContent);
    return s;
}

ojson Story::toJson() const
{
    ojson o = ojson::object();
    o["href"] = fromQString(href);
    o["title"] = fromQString(title);
    o["chapters"] = nodeArray(chapters);
    o["toc"] = nodeOrNull(toc);
    o["moreToc"] = nodeOrNull(moreToc);
    o["prevChapter"] = nodeOrNull(prevChapter);
    o["nextChapter"] = nodeOrNull(nextChapter);
    o["prevPage"] = nodeOrNull(prevPage);
    o["nextPage"] = nodeOrNull(nextPage);
    o["maybePages"] = nodeArray(maybePages);
    o["isToc"] = isToc;
    o["isBook"] = isBook;
    o["isReaderable"] = isReaderable;
    o["article"] = article.toJson();
    o["textContent"] = fromQString(textContent);
    o["book"] = book ? book->toJson() : ojson(nullptr);
    return o;
}
