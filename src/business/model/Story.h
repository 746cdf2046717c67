#pragma once

#include "models/Book.h"
#include "models/JsonRead.h"

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

// The page description answered by the page-parser script: one link on a page.
struct StoryNode {
    QString title, href;
    qint64 index = 0; // position in a merged chapter list; not in JSON
    qint64 ref = -1; // ordering number of the page parser

    // Throws jsonread::TypeError for values of the wrong type ("ref" must be an integer).
    static StoryNode fromJson(const ojson &v);
    ojson toJson() const;
    QString toString() const { return jsonread::dumpCompact(toJson()); }
    Chapter chapter() const;

    // Links to the same URL are the same node.
    bool operator==(const StoryNode &other) const { return href == other.href; }
};

inline size_t qHash(const StoryNode &n, size_t seed = 0)
{
    return qHash(n.href, seed);
}

// The readable article found on a page.
struct Article {
    QString title, byline, dir, lang, content, textContent;
    qint64 length = 0;
    QString excerpt, siteName;

    static Article fromJson(const ojson &v); // "length" may be any number, truncated
    ojson toJson() const;
    QString toString() const { return jsonread::dumpCompact(toJson()); }
};

// The book facts found on a page.
struct StoryBook {
    QString name, cover, url, intro, author, kind, lastChapter;

    static StoryBook fromJson(const ojson &v);
    ojson toJson() const;
    QString toString() const { return jsonread::dumpCompact(toJson()); }
};

// One page as described by the page parser.
struct Story {
    QString href, title;
    QList<StoryNode> chapters;
    std::optional<StoryNode> toc, moreToc, prevChapter, nextChapter, prevPage, nextPage;
    QList<StoryNode> maybePages;
    bool isToc = false, isBook = false, isReaderable = false;
    Article article;
    QString textContent;
    std::optional<StoryBook> book;

    static Story empty() { return {}; }
    // A wrong type of "href", "title", the three flags or "textContent" throws; one in the
    // lists, links, article or book ends that block silently.
    static Story fromJson(const ojson &v);
    ojson toJson() const;
    QString toString() const { return jsonread::dumpCompact(toJson()); }
};
