/*
 * Converts a Story, with its nodes, article and book, to and from JSON. Writing goes through the
 * field lists, and so does reading of the parts, but Story::fromJson goes key by key so that a
 * damaged part does not lose the whole story. The part readers throw on bad input; Story::fromJson
 * catches that and keeps what was read up to then.
 */
#include "business/model/Story.h"

#include "business/model/RecordJson.h"

#include <cmath>

using jsonread::TypeError;

namespace {

const ojson &emptyObject()
{
    // Static, so the reference handed on by objectOrEmpty stays valid after the call.
    static const ojson empty = ojson::object();
    return empty;
}

// The object under `key`, an empty object when missing or null.
const ojson &objectOrEmpty(const ojson &obj, const char *key)
{
    const ojson *v = jsonread::present(obj, key);
    // The type is not checked here; a value that is no object is refused by requireObject in the
    // reader it goes to.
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
        // Null entries are dropped, so the result may be shorter than the JSON list; an entry that
        // fails to read throws, and the whole list is lost.
        if (!item.is_null())
            out.push_back(StoryNode::fromJson(item));
    }
    return out;
}

} // namespace

// Reads a whole number that may be written with a fraction; a missing or null key leaves value
// untouched.
void readTruncatedNumber(qint64 &value, const ojson &obj, const char *key, rec::Form)
{
    const ojson *len = jsonread::present(obj, key);
    if (!len)
        return;
    if (len->is_number_integer()) {
        value = len->get<qint64>();
    } else if (len->is_number_float()) {
        const double d = len->get<double>();
        // qint64 ends near 9.22e18, and converting a double beyond that, or a NaN, is undefined.
        // The cast below drops the fraction: 12.9 gives 12 and -3.7 gives -3.
        if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18)
            throw TypeError("article length out of range");
        value = qint64(d);
    } else {
        throw TypeError(
            std::string("type '") + len->type_name() + "' is not a subtype of type 'num?' (key " + key + ")");
    }
}

StoryNode StoryNode::fromJson(const ojson &v)
{
    recordjson::requireObject(v);
    StoryNode n;
    rec::readJson(v, n);
    return n;
}

ojson StoryNode::toJson() const
{
    return rec::toJson(*this);
}

Chapter StoryNode::chapter() const
{
    return Chapter::empty().copyWith(index, title, href);
}

Article Article::fromJson(const ojson &v)
{
    recordjson::requireObject(v);
    Article a;
    rec::readJson(v, a);
    return a;
}

ojson Article::toJson() const
{
    return rec::toJson(*this);
}

StoryBook StoryBook::fromJson(const ojson &v)
{
    recordjson::requireObject(v);
    StoryBook b;
    rec::readJson(v, b);
    return b;
}

ojson StoryBook::toJson() const
{
    return rec::toJson(*this);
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
        // Both types are checked before either list is parsed, so a maybePages that is no list
        // leaves chapters empty as well.
        const ojson *chapters = listOf(v, "chapters");
        const ojson *pages = listOf(v, "maybePages");
        s.chapters = nodeList(chapters);
        s.maybePages = nodeList(pages);
        // Each part is assigned only once it is read in full: a bad moreToc keeps toc and leaves
        // prevChapter and the parts after it at their defaults.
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
    // Outside the try: these are read even after a damaged part, and an error thrown here reaches
    // the caller.
    s.isToc = boolean(v, "isToc", s.isToc);
    s.isBook = boolean(v, "isBook", s.isBook);
    s.isReaderable = boolean(v, "isReaderable", s.isReaderable);
    s.textContent = text(v, "textContent", s.textContent);
    return s;
}

ojson Story::toJson() const
{
    return rec::toJson(*this);
}
