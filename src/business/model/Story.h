#pragma once

#include "core/models/JsonRead.h"
#include "core/models/RecordFields.h"
#include "models/Book.h"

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

template <> struct rec::Fields<StoryNode> {
    using R = StoryNode;
    static constexpr auto list
        = List { field("title", &R::title), field("href", &R::href), field("ref", &R::ref, strictInt) };
};

// Reads any JSON number, truncated toward zero; a non-number or one beyond 64 bits is an error.
void readTruncatedNumber(qint64 &value, const ojson &obj, const char *key, rec::Form form);

template <> struct rec::Fields<Article> {
    using R = Article;
    static constexpr auto list = List { field("title", &R::title), field("byline", &R::byline), field("dir", &R::dir),
        field("lang", &R::lang), field("content", &R::content), field("textContent", &R::textContent),
        field("length", &R::length).reads(readTruncatedNumber), field("excerpt", &R::excerpt),
        field("siteName", &R::siteName) };
};

template <> struct rec::Fields<StoryBook> {
    using R = StoryBook;
    static constexpr auto list
        = List { field("name", &R::name), field("cover", &R::cover), field("url", &R::url), field("intro", &R::intro),
              field("author", &R::author), field("kind", &R::kind), field("lastChapter", &R::lastChapter) };
};

// The written form of a page. Its reader stays by hand: the lists, links, article and book are
// read as one block that a damaged part ends without failing the page.
template <> struct rec::Fields<Story> {
    using R = Story;
    static constexpr auto list = List { field("href", &R::href, noRead), field("title", &R::title, noRead),
        field("chapters", &R::chapters, noRead), field("toc", &R::toc, noRead), field("moreToc", &R::moreToc, noRead),
        field("prevChapter", &R::prevChapter, noRead), field("nextChapter", &R::nextChapter, noRead),
        field("prevPage", &R::prevPage, noRead), field("nextPage", &R::nextPage, noRead),
        field("maybePages", &R::maybePages, noRead), field("isToc", &R::isToc, noRead),
        field("isBook", &R::isBook, noRead), field("isReaderable", &R::isReaderable, noRead),
        field("article", &R::article, noRead), field("textContent", &R::textContent, noRead),
        field("book", &R::book, noRead) };
};
