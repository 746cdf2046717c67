#pragma once

#include "business/model/Bookmark.h"
#include "business/model/Feeds.h"
#include "business/model/PlainRecords.h"
#include "business/model/RoleRule.h"
#include "business/model/RssRecords.h"
#include "business/model/RuleRecords.h"
#include "business/model/Site.h"
#include "business/model/SpeechRecords.h"
#include "business/model/TaskRecords.h"
#include "core/models/JsonRead.h"
#include "core/models/RecordFields.h"
#include "models/Book.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

// The records of the app's tables (the rule engine's records live in source_models).

struct ChapterContent {
    QString url, bookUrl, title, content, pureTitle, pureContent;

    // The stored text of a chapter. The title is removed from the start of the text when the
    // text begins with it (literally, in any letter case); the chapter's own text changes too.
    static ChapterContent formChapter(Chapter &chapter);
    ojson toJson() const;
    QString toString() const { return jsonread::dumpCompact(toJson()); }
};

struct BookGroup {
    qint64 groupId = -1; // below 1: not stored
    QString groupName, cover;
    qint64 order = 0;
    bool enableRefresh = true;
    bool show = true;
    qint64 bookSort = -1;

    // Run-time parts.
    std::vector<Book> books;
    bool editing = false;

    static BookGroup empty() { return {}; }
    // The stored fields but the id and the name; no books, not editing.
    BookGroup copyWith(qint64 groupId, const QString &groupName) const;
    ojson toJson() const;
    QString toString() const { return jsonread::dumpCompact(toJson()); }
};

struct SearchBook {
    QString bookUrl, origin, originName, keyword;
    qint64 type = 0;
    QString name, author, kind, coverUrl, intro, wordCount, latestChapterTitle, tocUrl;
    qint64 time = 0;
    QString variable;
    qint64 originOrder = 0;
    QString chapterWordCountText;
    qint64 chapterWordCount = -1;
    qint64 respondTime = -1;
    QString reserved;
    qint64 sourceWeight = 0; // never stored

    // Never throws: a non-text value under a text key ends the reading (printed).
    static SearchBook fromJson(const ojson &v);
    ojson toJson() const;
    QString toString() const { return jsonread::dumpCompact(toJson()); }
};

// A search result from a book found by the rule engine: the book's own fields, nothing of the
// user's (custom cover and intro, group, shelf order, reading position).
SearchBook searchBookOf(const Book &book);

struct SearchKeyword {
    QString word;
    qint64 usage = 0, lastUseTime = 0;

    ojson toJson() const;
    QString toString() const { return jsonread::dumpCompact(toJson()); }
};

template <> struct rec::Fields<ChapterContent> {
    using R = ChapterContent;
    static constexpr auto list = List { field("url", &R::url), field("bookUrl", &R::bookUrl), field("title", &R::title),
        field("content", &R::content), field("pureTitle", &R::pureTitle), field("pureContent", &R::pureContent) };
};

template <> struct rec::Fields<BookGroup> {
    using R = BookGroup;
    static constexpr auto list = List { field("groupId", &R::groupId), field("groupName", &R::groupName),
        field("cover", &R::cover), field("order", &R::order), field("enableRefresh", &R::enableRefresh),
        field("show", &R::show), field("bookSort", &R::bookSort) };
};

template <> struct rec::Fields<SearchBook> {
    using R = SearchBook;
    static constexpr auto list = List { field("bookUrl", &R::bookUrl), field("origin", &R::origin),
        field("originName", &R::originName), field("keyword", &R::keyword), field("type", &R::type),
        field("name", &R::name), field("author", &R::author), field("kind", &R::kind), field("coverUrl", &R::coverUrl),
        field("intro", &R::intro), field("wordCount", &R::wordCount),
        field("latestChapterTitle", &R::latestChapterTitle), field("tocUrl", &R::tocUrl), field("time", &R::time),
        field("variable", &R::variable), field("originOrder", &R::originOrder),
        field("chapterWordCountText", &R::chapterWordCountText), field("chapterWordCount", &R::chapterWordCount),
        field("respondTime", &R::respondTime), field("reserved", &R::reserved) };
};

template <> struct rec::Fields<SearchKeyword> {
    using R = SearchKeyword;
    static constexpr auto list
        = List { field("word", &R::word), field("usage", &R::usage), field("lastUseTime", &R::lastUseTime) };
};
