#pragma once

#include "core/models/JsonRead.h"
#include "core/models/RecordFields.h"

#include <QDateTime>
#include <QString>

// A web site of the favourites, the browsing history or the search engines.
struct Site {
    QString id, name, url, icon;
    bool top = false;
    QString reserved;
    QDateTime createAt = QDateTime::currentDateTime();
    QDateTime updateAt = createAt;

    static Site whole(QString id, QString name, QString url, QString icon, bool top, QString reserved,
        QDateTime createAt, QDateTime updateAt);
    // id = MD5 of the URL's stored form, for favourites and engines.
    static Site unique(const QString &name, const QString &url, const QString &icon = {});
    // A random id, for history rows.
    static Site repeatable(const QString &name, const QString &url);
    static Site copyWith(const Site &source) { return source; }
    Site copy() const { return *this; }

    ojson toJson() const;
    QString toString() const { return jsonread::dumpCompact(toJson()); }
};

// The stored form of a site or download URL: as given, with one trailing "/" removed.
QString persistUrl(const QString &url);

// Times are written to JSON in milliseconds, stored in seconds.
template <> struct rec::Fields<Site> {
    using R = Site;
    static constexpr auto list = List { field("id", &R::id), field("name", &R::name), field("url", &R::url),
        field("icon", &R::icon), field("top", &R::top), field("reserved", &R::reserved),
        field("createAt", &R::createAt), field("updateAt", &R::updateAt) };
};
