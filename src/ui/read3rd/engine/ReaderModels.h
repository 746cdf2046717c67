#pragma once

#include "core/StringExt.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

class ChapterTextLayout;

// Whether a page can be shown, is waiting for its chapter, or stands for a failed chapter.
enum class ReaderPageState { normal, loading, error };
// The kind of book page: before the first chapter, a chapter's page, after the last chapter.
enum class BookFabric { cover, content, backCover };

QString toString(ReaderPageState state);
QString toString(BookFabric fabric);

// Dialogue ranges of a paragraph; the visual lines of one paragraph share the list object.
using ReaderTalks = std::shared_ptr<const QList<TextRange>>;

// One line of a chapter: a source line (a paragraph, the title or the subtitle) or a visual
// line (one line as laid out at the column width). Offsets are UTF-16 indexes into the
// chapter's line text.
struct ReaderLine {
    QString text {};
    TextRange range {};
    QString scope {}; // "title", "subTitle" or "content"
    bool indent = false;
    bool highlight = false;
    double justifyLetter = 0; // extra width of each gap beside a CJK character when shown
    double justifyWord = 0; // extra width of each word space when shown
    double height = 0;
    ReaderTalks talks {};
    double justifyLine = 0;

    // Visual lines: the chapter layout they were cut from and their line in it. Not part of
    // the line's value (equality, JSON); painting draws the glyphs measured there.
    std::shared_ptr<const ChapterTextLayout> layout {};
    int layoutLine = -1;

    QList<TextRange> talkRanges() const { return talks ? *talks : QList<TextRange>(); }
    nlohmann::ordered_json toJson() const;
    QString toString() const;
    // Talks compare by list identity.
    bool operator==(const ReaderLine &other) const;
};
size_t qHash(const ReaderLine &line, size_t seed = 0) noexcept;

using ReaderColumns = QList<QList<ReaderLine>>;

// One page of a page slot. Lists compare by identity: a null list is the empty one.
struct ReaderPageData {
    QString chUrl {};
    QString chTitle {};
    int chIdx = 0;
    int pageIdx = 0;
    int chTotal = 0;
    int pageTotal = 0;
    qsizetype start = 0;
    qsizetype end = 0;
    qsizetype total = 0;
    std::shared_ptr<const ReaderColumns> columns {};
    std::shared_ptr<const QStringList> htmlColumns {};
    std::shared_ptr<const QList<ImageRef>> imageColumns {};
    ReaderPageState state = ReaderPageState::normal;
    BookFabric fabric = BookFabric::content;

    ReaderColumns columnList() const { return columns ? *columns : ReaderColumns(); }
    QStringList htmlList() const { return htmlColumns ? *htmlColumns : QStringList(); }
    QList<ImageRef> imageList() const { return imageColumns ? *imageColumns : QList<ImageRef>(); }

    // A page equal to this one but for the given lists.
    ReaderPageData copyWith(std::optional<std::shared_ptr<const QStringList>> html = std::nullopt,
        std::optional<std::shared_ptr<const QList<ImageRef>>> images = std::nullopt) const;
    // "3/12 4.25%": page number, page count and the book's share read before this page.
    QString progress() const;
    QString toString() const;
    bool operator==(const ReaderPageData &other) const;
};
size_t qHash(const ReaderPageData &page, size_t seed = 0) noexcept;

// The theme attribute that the colour, font and image panels edit.
struct ReaderPanelParam {
    QString scope {};
    QString attribute {};
    bool operator==(const ReaderPanelParam &) const = default;
};
