#include "business/model/Bookmark.h"

#include "common/DateTimeExt.h"

#include <QDateTime>

using jsonread::fromQString;

Bookmark Bookmark::empty()
{
    Bookmark b;
    b.createAt = QDateTime::currentMSecsSinceEpoch();
    return b;
}

QString Bookmark::ago() const
{
    return DateTimeExt::ago(QDateTime::fromMSecsSinceEpoch(createAt));
}

ojson Bookmark::toJson() const
{
    ojson o = ojson::object();
    o["createAt"] = createAt;
    o["bookUrl"] = fromQString(bookUrl);
    o["bookName"] = fromQString(bookName);
    o["bookAuthor"] = fromQString(bookAuthor);
    o["chapterIndex"] = chapterIndex;
    o["chapterPos"] = chapterPos;
    o["chapterName"] = fromQString(chapterName);
    o["bookText"] = fromQString(bookText);
    o["content"] = fromQString(content);
    return o;
}
