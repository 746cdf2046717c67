/*
 * Builds Site records and settles their id: given by the caller, derived from the URL, or random.
 */
#include "business/model/Site.h"

#include "core/StringExt.h"

#include <QUuid>

QString persistUrl(const QString &url)
{
    return StringExt::uriRemoveTrailingSlash(url);
}

Site Site::whole(QString id, QString name, QString url, QString icon, bool top, QString reserved, QDateTime createAt,
    QDateTime updateAt)
{
    Site s;
    s.id = std::move(id);
    s.name = std::move(name);
    s.url = std::move(url);
    s.icon = std::move(icon);
    s.top = top;
    s.reserved = std::move(reserved);
    s.createAt = std::move(createAt);
    s.updateAt = std::move(updateAt);
    return s;
}

Site Site::unique(const QString &name, const QString &url, const QString &icon)
{
    Site s;
    s.name = name;
    s.url = url;
    s.icon = icon;
    // Hashing the stored form gives a URL with and without its trailing slash the same id, though
    // url itself is kept as passed.
    s.id = StringExt::md5Code(persistUrl(url));
    return s;
}

Site Site::repeatable(const QString &name, const QString &url)
{
    Site s;
    s.name = name;
    s.url = url;
    // Each call makes a new id, so repeated visits to one URL stay separate rows.
    s.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return s;
}

ojson Site::toJson() const
{
    return rec::toJson(*this);
}
