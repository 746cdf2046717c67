/*
 * Converts the table records to JSON and builds some of them from others: search results from
 * books, stored chapter texts from chapters. The JSON and copy work rests on the rec::Fields
 * lists, so a member left out of its list is not carried over.
 */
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
        rec::readJson(v, b);
    } catch (const std::exception &e) {
        // The failure is only logged; b is returned with whatever was read before it.
        qDebug().noquote() << QStringLiteral("SearchBook.fromJson: ") + QString::fromUtf8(e.what());
    }
    return b;
}

ojson SearchBook::toJson() const
{
    return rec::toJson(*this);
}

SearchBook searchBookOf(const Book &book)
{
    // Goes through JSON, so a value passes only where both records use the same key.
    return SearchBook::fromJson(book.toJson());
}

ChapterContent ChapterContent::formChapter(Chapter &chapter)
{
    const QString title = chapter.title.trimmed();
    if (chapter.content) {
        QString text = chapter.content->trimmed();
        // Title "Chapter 1" and text "CHAPTER 1 It rained" leave "It rained"; an empty title is
        // skipped, since every text starts with it.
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
    return rec::toJson(*this);
}

BookGroup BookGroup::copyWith(qint64 id, const QString &name) const
{
    BookGroup g;
    rec::copyFields(*this, g);
    g.groupId = id;
    g.groupName = name;
    return g;
}

ojson BookGroup::toJson() const
{
    return rec::toJson(*this);
}

ojson SearchKeyword::toJson() const
{
    return rec::toJson(*this);
}
