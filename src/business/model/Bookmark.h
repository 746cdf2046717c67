#pragma once

#include "core/models/JsonRead.h"
#include "core/models/RecordFields.h"

#include <QHashFunctions>
#include <QString>

// One marked reading position of a book; keyed by book URL, chapter index and position.
struct Bookmark {
    qint64 createAt = 0;
    QString bookUrl, bookName, bookAuthor;
    qint64 chapterIndex = 0, chapterPos = 0;
    QString chapterName, bookText, content;

    // Empty texts, zero position, created now.
    static Bookmark empty();

    QString id() const
    {
        return bookUrl + QLatin1Char('-') + QString::number(chapterIndex) + QLatin1Char('-')
            + QString::number(chapterPos);
    }
    // Relative time of createAt in the current language; empty before 2000.
    QString ago() const;

    ojson toJson() const;
    QString toString() const { return jsonread::dumpCompact(toJson()); }

    // Bookmarks are the same when their keys are.
    bool operator==(const Bookmark &other) const { return id() == other.id(); }
};

inline size_t qHash(const Bookmark &b, size_t seed = 0)
{
    return qHash(b.id(), seed);
}

template <> struct std::hash<Bookmark> {
    size_t operator()(const Bookmark &b) const { return qHash(b.id()); }
};

template <> struct rec::Fields<Bookmark> {
    using R = Bookmark;
    static constexpr auto list = List { field("createAt", &R::createAt), field("bookUrl", &R::bookUrl),
        field("bookName", &R::bookName), field("bookAuthor", &R::bookAuthor), field("chapterIndex", &R::chapterIndex),
        field("chapterPos", &R::chapterPos), field("chapterName", &R::chapterName), field("bookText", &R::bookText),
        field("content", &R::content) };
};
