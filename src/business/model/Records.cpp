#include "business/model/Records.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QUuid>

SearchBook SearchBook::fromJson(const ojson &v)
{
    using namespace jsonread;
    SearchBook b;
    try {
        if (!v.is_object())
            throw TypeError(
                std::string("type '") + v.type_name() + "' is not a subtype of type 'Map<String, dynamic>'");
        b.bookUrl = text(v, "bookUrl", b.bookUrl);
        b.origin = text(v, "origin", b.origin);
        b.originName = text(v, "originName", b.originName);
        b.keyword = text(v, "keyword", b.keyword);
        b.type = integer(v, "type", b.type);
        b.name = text(v, "name", b.name);
        b.author = text(v, "author", b.author);
        b.kind = text(v, "kind", b.kind);
        b.coverUrl = text(v, "coverUrl", b.coverUrl);
        b.intro = text(v, "intro", b.intro);
        b.wordCount = text(v, "wordCount", b.wordCount);
        b.latestChapterTitle = text(v, "latestChapterTitle", b.latestChapterTitle);
        b.tocUrl = text(v, "tocUrl", b.tocUrl);
        b.time = integer(v, "time", b.time);
        b.variable = text(v, "variable", b.variable);
        b.originOrder = integer(v, "originOrder", b.originOrder);
        b.chapterWordCountText = text(v, "chapterWordCountText", b.chapterWordCountText);
        b.chapterWordCount = integer(v, "chapterWordCount", b.chapterWordCount);
        b.respondTime = integer(v, "respondTime", b.respondTime);
        b.reserved = text(v, "reserved", b.reserved);
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("SearchBook.fromJson: ") + QString::fromUtf8(e.what());
    }
    return b;
}

ojson SearchBook::toJson() const
{
    using jsonread::fromQString;
    ojson o = ojson::object();
    o["bookUrl"] = fromQString(bookUrl);
    o["origin"] = fromQString(origin);
    o["originName"] = fromQString(originName);
    o["keyword"] = fromQString(keyword);
    o["type"] = type;
    o["name"] = fromQString(name);
    o["author"] = fromQString(author);
    o["kind"] = fromQString(kind);
    o["coverUrl"] = fromQString(coverUrl);
    o["intro"] = fromQString(intro);
    o["wordCount"] = fromQString(wordCount);
    o["latestChapterTitle"] = fromQString(latestChapterTitle);
    o["tocUrl"] = fromQString(tocUrl);
    o["time"] = time;
    o["variable"] = fromQString(variable);
    o["originOrder"] = originOrder;
    o["chapterWordCountText"] = fromQString(chapterWordCountText);
    o["chapterWordCount"] = chapterWordCount;
    o["respondTime"] = respondTime;
    o["reserved"] = fromQString(reserved);
    return o;
}

SearchBook searchBookOf(const Book &book)
{
    return SearchBook::fromJson(book.toJson());
}

ChapterContent ChapterContent::formChapter(Chapter &chapter)
{
    const QString title = chapter.title.trimmed();
    if (chapter.content) {
        QString text = chapter.content->trimmed();
        if (!title.isEmpty() && text.startsWith(title, Qt::CaseInsensitive))
            text = text.mid(title.size()).trimmed();
        chapter.content = text;
    }
    ChapterContent c;
    c.url = chapter.url;
    c.bookUrl = chapter.bookUrl;
    c.title = chapter.title;
    c.content = chapter.content.value_or(QString());
    c.pureTitle = chapter.pureTitle.value_or(QString());
    c.pureContent = chapter.pureContent.value_or(QString());
    return c;
}

ojson ChapterContent::toJson() const
{
    using jsonread::fromQString;
    ojson o = ojson::object();
    o["url"] = fromQString(url);
    o["bookUrl"] = fromQString(bookUrl);
    o["title"] = fromQString(title);
    o["content"] = fromQString(content);
    o["pureTitle"] = fromQString(pureTitle);
    o["pureContent"] = fromQString(pureContent);
    return o;
}

BookGroup BookGroup::copyWith(qint64 id, const QString &name) const
{
    BookGroup g;
    g.groupId = id;
    g.groupName = name;
    g.cover = cover;
    g.order = order;
    g.enableRefresh = enableRefresh;
    g.show = show;
    g.bookSort = bookSort;
    return g;
}

ojson BookGroup::toJson() const
{
    using jsonread::fromQString;
    ojson o = ojson::object();
    o["groupId"] = groupId;
    o["groupName"] = fromQString(groupName);
    o["cover"] = fromQString(cover);
    o["order"] = order;
    o["enableRefresh"] = enableRefresh;
    o["show"] = show;
    o["bookSort"] = bookSort;
    return o;
}

ojson SearchKeyword::toJson() const
{
    ojson o = ojson::object();
    o["word"] = jsonread::fromQString(word);
    o["usage"] = usage;
    o["lastUseTime"] = lastUseTime;
    return o;
}
