/*
 * Stamps new bookmarks with the current time in milliseconds, words their age, and writes them out
 * through the shared field list.
 */
#include "business/model/Bookmark.h"

#include "common/DateTimeExt.h"

#include <QDateTime>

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
    return rec::toJson(*this);
}
