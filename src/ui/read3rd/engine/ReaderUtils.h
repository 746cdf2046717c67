#pragma once

#include "ui/read3rd/engine/ReaderModels.h"
#include "ui/read3rd/engine/ReaderTheme.h"
#include "ui/read3rd/engine/ReaderThemeStyles.h"

#include <QList>
#include <QRegularExpression>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

enum class PlaceholderAlignment { bottom, middle };
// What a placeholder stands for: space above a paragraph, or the lead before a line's text.
enum class PlaceholderRole { paragraphSpacing, lead };

// A piece of the styled text of some lines: a text span or a sized placeholder.
struct ReaderSpan {
    bool isPlaceholder = false;
    QString text {};
    ReaderTextStyle style {};
    PlaceholderRole role = PlaceholderRole::lead;
    QSizeF size {};
    PlaceholderAlignment alignment = PlaceholderAlignment::bottom;
    bool selectable = false; // placeholders take part in text selection when shown
    int line = -1; // index of its line in the lines given
};

struct PlaceholderDimensions {
    QSizeF size {};
    PlaceholderAlignment alignment = PlaceholderAlignment::middle;
};

struct ReaderSpans {
    QList<ReaderSpan> spans {};
    QList<PlaceholderDimensions> dimensions {}; // one per placeholder span, in order
};

struct SpanOptions {
    std::optional<qsizetype> highlight {}; // an offset in the line text
    bool isShow = false;
    QString keyword {};
    std::optional<bool> dark {}; // none: the app's dark mode now
};

struct TalkPiece {
    QString text {};
    bool talk = false;
    bool operator==(const TalkPiece &) const = default;
};

// Chapter text into source lines, styled spans and columns of justified visual lines.
namespace ReaderUtils {

constexpr double kDrawInset = 2; // usable width when drawing: column width minus this
constexpr double kJustifySlack = 1; // a soft-wrapped line is stretched to the width minus this
// A word space of a line that also has CJK gaps grows by at most this many font sizes (shrinks
// by at most kWordShrinkEm); the CJK gaps take the rest.
constexpr double kWordStretchEm = 0.5;
constexpr double kWordShrinkEm = 0.1;
constexpr double kHighlightAlpha = 0.4;
constexpr double kKeywordAlpha = 0.6;

// Quoted dialogue, marks included.
const QRegularExpression &talkExp();
// center, end and right: the alignments that get a computed lead when shown.
bool isJustifyTextAlign(ReaderTextAlign align);

// The title line, the subtitle line and one line per non-empty paragraph, each ending in
// "\n". Reads the preference splitChTitle.
QList<ReaderLine> generateLines(const QString &title, const QString &content, bool highlightTalk);
// The same with splitChTitle given: it reads no preference, so it may run on a worker thread.
QList<ReaderLine> generateLines(const QString &title, const QString &content, bool highlightTalk, bool splitChTitle);

// The styled spans of the lines with their placeholders (paragraph spacing, lead), for laying
// out (isShow false) or for showing one column (isShow: alignment, highlight and keyword).
ReaderSpans lines2SpanAndDimensions(
    const QList<ReaderLine> &lines, const ReaderTheme &theme, double width, const SpanOptions &options = {});

// Lays all source lines out once at the column width and cuts the visual lines into columns
// no taller than the column. No columns for the "empty" theme. The source lines must be
// contiguous, as generateLines makes them. Throws ReaderThemeError for a wrong-typed theme.
// With `dark` given it reads no preference, so it may run on a worker thread. `stopped` is asked
// before each visual line is laid out; once it answers true the layout ends with no columns.
ReaderColumns paginate(const QList<ReaderLine> &lines, const ReaderTheme &theme, const QSizeF &size,
    std::optional<bool> dark = std::nullopt, const std::function<bool()> &stopped = {});

// Where justification may widen a line: after a run of word spaces, or beside a CJK character
// (ideographs, kana, hangul, CJK punctuation). Never inside a word of other scripts.
enum class JustifyGap { none, word, letter };

// The gap between characters k - 1 and k of `text`, for 0 < k < visible; none elsewhere.
// `visible` ends the text at its last visible character (spaces hanging after it take no room).
JustifyGap justifyGapBefore(QStringView text, qsizetype k, qsizetype visible);

// How far each character of a visual line moves right when shown: entry k (0 to the line's
// length) for the start of character k, the last entry for the end of the line.
QList<double> justifyShifts(const ReaderLine &line);

// The line's text cut into plain and dialogue pieces.
QList<TalkPiece> matchesOfTalk(const ReaderLine &line);

} // namespace ReaderUtils
