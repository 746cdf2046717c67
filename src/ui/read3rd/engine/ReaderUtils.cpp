// Chapter layout on QTextLayout.
//
// Placeholders: the sized inline placeholders of the span list (paragraph spacing and the
// lead of indented or aligned lines) are not put into the laid-out text as U+FFFC objects.
// Each becomes line geometry instead: a paragraph-spacing placeholder is extra height above
// the first line of its paragraph (the line is as tall as the placeholder, with the text at
// its foot), and a lead placeholder is a left offset of the paragraph's first line, whose
// width shrinks by the same amount. The laid-out text is therefore the chapter's line text
// itself, with every "\n" as U+2028 so that QTextLayout breaks there (and a U+2028 of the text
// as a space): layout positions are
// chapter offsets (plus the first line's start), no placeholder is ever counted, and a
// U+FFFC written in the chapter stays an ordinary character.
//
// A line is as tall as its text style's line height (font size x line-height factor), plus
// the paragraph spacing on a paragraph's first line. The visual lines keep the chapter's
// layout, and painting draws its glyphs at these heights, so what is measured is what is shown.
#include "ui/read3rd/engine/ReaderUtils.h"

#include "business/prefs/PrefsRead.h"
#include "common/ColorExt.h"
#include "core/RegExps.h"
#include "ui/read3rd/engine/ChapterTextLayout.h"

#include <QDebug>
#include <QTextOption>

#include <algorithm>

namespace {

const QString kTitle = QStringLiteral("title");
const QString kSubTitle = QStringLiteral("subTitle");
const QString kContent = QStringLiteral("content");
const QString kTalk = QStringLiteral("talk");

const QRegularExpression &chapterMark()
{
    static const QRegularExpression re(QStringLiteral("[卷章回节節]"));
    return re;
}

const QRegularExpression &whiteSpace()
{
    static const QRegularExpression re(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// The title as a pattern that matches it literally, each run of white space matching any run.
std::optional<QRegularExpression> titlePattern(const QString &title)
{
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    QStringList pieces;
    for (const QString &word : trimmed.split(whiteSpace(), Qt::SkipEmptyParts))
        pieces.append(QRegularExpression::escape(word));
    QRegularExpression re(pieces.join(QStringLiteral("\\s+")), QRegularExpression::UseUnicodePropertiesOption);
    if (!re.isValid())
        return std::nullopt;
    return re;
}

bool isCjk(char32_t c)
{
    switch (QChar::script(c)) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Hangul:
    case QChar::Script_Bopomofo:
        return true;
    default:
        break;
    }
    // CJK symbols and punctuation (the ideographic space too), enclosed and compatibility forms,
    // vertical, small and fullwidth forms.
    return (c >= 0x3000 && c <= 0x33FF) || (c >= 0xFE10 && c <= 0xFE1F) || (c >= 0xFE30 && c <= 0xFE6F)
        || (c >= 0xFF00 && c <= 0xFFEF);
}

bool isWordSpace(char32_t c)
{
    return QChar::isSpace(c) && !isCjk(c);
}

bool containsCjk(QStringView text)
{
    for (qsizetype k = 0; k < text.size(); ++k) {
        const QChar c = text.at(k);
        const char32_t point = c.isHighSurrogate() && k + 1 < text.size() && text.at(k + 1).isLowSurrogate()
            ? QChar::surrogateToUcs4(c, text.at(k + 1))
            : c.unicode();
        if (isCjk(point) && !QChar::isSpace(point))
            return true;
    }
    return false;
}

struct SplitTitle {
    QString main;
    QString sub;
};

SplitTitle splitTitle(const QString &title)
{
    QRegularExpressionMatch m = chapterMark().match(title);
    // A title in Latin (or any script without CJK) stays whole: it breaks at a space only where
    // its line is full.
    if (!m.hasMatch() && containsCjk(title))
        m = whiteSpace().match(title);
    if (!m.hasMatch())
        return { title, {} };
    QString sub = title.mid(m.capturedEnd()).trimmed();
    const QRegularExpressionMatch lead = RegExps::noWords().match(sub);
    if (lead.hasMatch() && lead.capturedStart() == 0)
        sub = sub.mid(lead.capturedEnd());
    return { title.left(m.capturedEnd()).trimmed(), sub.trimmed() };
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

// Width of the text laid out alone on one line.
double measure(const QString &text, const ReaderTextStyle &style)
{
    QTextLayout layout(text, style.font());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    double width = 0;
    if (line.isValid()) {
        line.setNumColumns(int(text.size()));
        width = line.horizontalAdvance();
    }
    layout.endLayout();
    return width;
}

// The start of a source line's text in the laid-out text, with its placeholders.
struct ParagraphStart {
    qsizetype at = 0;
    double extraTop = 0;
    double lead = 0;
    double lineHeight = 0;
    double fontSize = 0;
    int line = 0; // index into the lines given
};

// The code point that ends before index k, and the one that starts at k.
char32_t pointBefore(QStringView text, qsizetype k)
{
    const QChar last = text.at(k - 1);
    if (last.isLowSurrogate() && k >= 2 && text.at(k - 2).isHighSurrogate())
        return QChar::surrogateToUcs4(text.at(k - 2), last);
    return last.unicode();
}

char32_t pointAt(QStringView text, qsizetype k)
{
    const QChar first = text.at(k);
    if (first.isHighSurrogate() && k + 1 < text.size() && text.at(k + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(first, text.at(k + 1));
    return first.unicode();
}

// The length of the text without the spaces at its end.
qsizetype visibleLength(QStringView text, qsizetype length)
{
    while (length > 0 && text.at(length - 1).isSpace())
        --length;
    return length;
}

struct JustifyShare {
    double word = 0;
    double letter = 0;
};

// Shares `room` (below 0: a squeeze) among the line's gaps: the word spaces first, within their
// bounds when CJK gaps can take the rest. A line without gaps (one word) is left as it is.
JustifyShare shareRoom(QStringView text, qsizetype visible, double room, double fontSize)
{
    qsizetype words = 0;
    qsizetype letters = 0;
    for (qsizetype k = 1; k < visible; ++k) {
        const ReaderUtils::JustifyGap gap = ReaderUtils::justifyGapBefore(text, k, visible);
        words += gap == ReaderUtils::JustifyGap::word ? 1 : 0;
        letters += gap == ReaderUtils::JustifyGap::letter ? 1 : 0;
    }
    if (letters == 0)
        return { words > 0 ? room / double(words) : 0, 0 };
    if (words == 0)
        return { 0, room / double(letters) };
    const double word = std::clamp(
        room / double(words), -ReaderUtils::kWordShrinkEm * fontSize, ReaderUtils::kWordStretchEm * fontSize);
    return { word, (room - word * double(words)) / double(letters) };
}

} // namespace

namespace ReaderUtils {

const QRegularExpression &talkExp()
{
    static const QRegularExpression re(QStringLiteral(
        "[\\x{201C}\"\\x{300E}\\x{3010}\\x{3016}\\x{FE43}\\x{FE3B}]"
        "[^\\x{201C}\"\\x{300E}\\x{3010}\\x{3016}\\x{FE43}\\x{FE3B}\\x{FE3C}\\x{FE44}\\x{3017}\\x{3011}\\x{300F}"
        "\\x{201D}]+"
        "[\\x{FE3C}\\x{FE44}\\x{3017}\\x{3011}\\x{300F}\"\\x{201D}]"));
    return re;
}

JustifyGap justifyGapBefore(QStringView text, qsizetype k, qsizetype visible)
{
    visible = std::min(visible, text.size());
    if (k <= 0 || k >= visible || (text.at(k).isLowSurrogate() && text.at(k - 1).isHighSurrogate()))
        return JustifyGap::none;
    const char32_t before = pointBefore(text, k);
    const char32_t after = pointAt(text, k);
    const bool spaceBefore = isWordSpace(before);
    const bool spaceAfter = isWordSpace(after);
    if (spaceBefore || spaceAfter)
        return spaceBefore && !spaceAfter ? JustifyGap::word : JustifyGap::none;
    if (QChar::isMark(after))
        return JustifyGap::none;
    return isCjk(before) || isCjk(after) ? JustifyGap::letter : JustifyGap::none;
}

QList<double> justifyShifts(const ReaderLine &line)
{
    const qsizetype length = std::clamp<qsizetype>(line.range.length(), 0, line.text.size());
    QList<double> shifts(length + 1, 0.0);
    if (line.justifyWord == 0 && line.justifyLetter == 0)
        return shifts;
    const qsizetype visible = visibleLength(line.text, length);
    double shift = 0;
    for (qsizetype k = 1; k <= length; ++k) {
        switch (justifyGapBefore(line.text, k, visible)) {
        case JustifyGap::word:
            shift += line.justifyWord;
            break;
        case JustifyGap::letter:
            shift += line.justifyLetter;
            break;
        case JustifyGap::none:
            break;
        }
        shifts[k] = shift;
    }
    return shifts;
}

bool isJustifyTextAlign(ReaderTextAlign align)
{
    return align == ReaderTextAlign::center || align == ReaderTextAlign::end || align == ReaderTextAlign::right;
}

QList<ReaderLine> generateLines(const QString &title, const QString &content, bool highlightTalk)
{
    return generateLines(title, content, highlightTalk, PrefsReadLayout::splitChTitle());
}

QList<ReaderLine> generateLines(const QString &title, const QString &content, bool highlightTalk, bool splitChTitle)
{
    QList<ReaderLine> lines;
    qsizetype offset = 0;
    const auto addLine = [&](const QString &raw, const QString &scope, bool indent) {
        const QString text = raw.trimmed();
        if (text.isEmpty())
            return;
        auto talks = std::make_shared<QList<TextRange>>();
        if (highlightTalk && scope == kContent) {
            qsizetype before = 0;
            for (const HighlightPiece &piece : StringExt::splitTextWithPattern(text, talkExp())) {
                if (piece.matched)
                    talks->append({ offset + before, offset + before + piece.text.size() });
                before += piece.text.size();
            }
        }
        ReaderLine line;
        line.text = text + QLatin1Char('\n');
        line.range = { offset, offset + line.text.size() };
        line.scope = scope;
        line.indent = indent;
        line.talks = std::move(talks);
        offset = line.range.end;
        lines.append(std::move(line));
    };

    const SplitTitle parts = splitChTitle ? splitTitle(title) : SplitTitle { title, {} };
    addLine(parts.main, kTitle, false);
    addLine(parts.sub, kSubTitle, false);

    const std::optional<QRegularExpression> pattern = titlePattern(title);
    const QStringList pieces = content.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        QString piece = pieces.at(i);
        if (i < 5 && pattern)
            piece.remove(*pattern);
        addLine(piece, kContent, true);
    }
    return lines;
}

QList<TalkPiece> matchesOfTalk(const ReaderLine &line)
{
    const QString &text = line.text;
    const qsizetype length = text.size();
    if (!line.talks || line.talks->isEmpty())
        return { { text, false } };
    QList<TalkPiece> pieces;
    qsizetype cursor = 0;
    for (const TextRange &talk : *line.talks) {
        const qsizetype end = std::min(length, talk.end - line.range.start);
        const qsizetype start = std::max<qsizetype>(talk.start - line.range.start, 0);
        if (end <= 0 || start >= length)
            continue;
        if (start > cursor)
            pieces.append({ text.mid(cursor, start - cursor), false });
        cursor = std::min(std::max(cursor, end), length);
        if (cursor > start)
            pieces.append({ text.mid(start, cursor - start), true });
    }
    if (cursor < length)
        pieces.append({ text.mid(cursor), false });
    return pieces;
}

ReaderSpans lines2SpanAndDimensions(
    const QList<ReaderLine> &lines, const ReaderTheme &theme, double width, const SpanOptions &options)
{
    const QHash<QString, ReaderTextStyle> styles = ReaderThemeExt::getAllTextStyle(theme, options.dark);
    const QHash<QString, ReaderTextAlign> aligns = ReaderThemeExt::getAllTextAlign(theme);
    const QHash<QString, double> indents = ReaderThemeExt::getAllIndentWidth(theme);
    const double paragraphSpacing = ReaderThemeExt::getParagraphSpacing(theme);
    const ReaderTextStyle talkStyle = styles.value(kTalk);
    const ReaderTextStyle contentStyle = styles.value(kContent);
    std::optional<QColor> talkColor = talkStyle.color;
    if (!talkColor && contentStyle.color)
        talkColor = ColorExt::stress(Argb::fromQColor(*contentStyle.color)).toQColor();

    ReaderSpans result;
    const auto addPlaceholder = [&](PlaceholderRole role, QSizeF size, int line) {
        ReaderSpan span;
        span.isPlaceholder = true;
        span.role = role;
        span.size = size;
        span.alignment = PlaceholderAlignment::bottom;
        span.selectable = options.isShow;
        span.line = line;
        result.spans.append(span);
        result.dimensions.append({ size, PlaceholderAlignment::middle });
    };

    bool afterParagraph = false;
    for (int i = 0; i < lines.size(); ++i) {
        const ReaderLine &line = lines.at(i);
        if (line.text.isEmpty() || line.text == QLatin1String("\n"))
            continue;
        ReaderTextStyle style = styles.contains(line.scope) ? styles.value(line.scope) : contentStyle;
        if (line.justifyLetter != 0)
            style.letterSpacing = style.letterSpacing.value_or(0) + line.justifyLetter;
        const double lineHeight = style.lineHeight();
        if (paragraphSpacing > 0 && afterParagraph)
            addPlaceholder(PlaceholderRole::paragraphSpacing, { 0, lineHeight + paragraphSpacing }, i);
        if (line.justifyLine != 0 && lineHeight > 0)
            style.height = (lineHeight + line.justifyLine) / style.fontSize.value_or(0);

        double lead = line.indent ? indents.value(line.scope, 0) : 0;
        const ReaderTextAlign align = aligns.value(line.scope, ReaderTextAlign::justify);
        if (options.isShow && isJustifyTextAlign(align)) {
            // A soft-wrapped line's spaces hang past its end and take no room.
            const QString alone = line.text.left(visibleLength(line.text, line.text.size()));
            const double d = (width - kDrawInset - lead) - measure(alone, style);
            lead += align == ReaderTextAlign::center ? d / 2 : d;
        }
        if (lead > 0)
            addPlaceholder(PlaceholderRole::lead, { lead, 0 }, i);

        const bool split = options.isShow || (line.talks && !line.talks->isEmpty());
        if (!split) {
            result.spans.append({ .text = line.text, .style = style, .line = i });
        } else {
            const bool highlighted
                = options.highlight && line.range.start <= *options.highlight && *options.highlight < line.range.end;
            const QColor base = style.color.value_or(QColor(Qt::gray));
            for (const TalkPiece &piece : matchesOfTalk(line)) {
                const QList<HighlightPiece> parts = options.keyword.isEmpty()
                    ? QList<HighlightPiece> { { piece.text, false } }
                    : StringExt::splitTextWithHighlightWords(piece.text, { options.keyword });
                for (const HighlightPiece &part : parts) {
                    ReaderTextStyle partStyle = style;
                    if (part.matched)
                        partStyle.backgroundColor = withAlpha(base, kKeywordAlpha);
                    else if (highlighted)
                        partStyle.backgroundColor = withAlpha(base, kHighlightAlpha);
                    if (piece.talk) {
                        if (talkColor)
                            partStyle.color = talkColor;
                        if (!talkStyle.fontFamily.isEmpty())
                            partStyle.fontFamily = talkStyle.fontFamily;
                    }
                    result.spans.append({ .text = part.text, .style = partStyle, .line = i });
                }
            }
        }
        afterParagraph = line.text.endsWith(QLatin1Char('\n'));
    }
    return result;
}

ReaderColumns paginate(const QList<ReaderLine> &lines, const ReaderTheme &theme, const QSizeF &size,
    std::optional<bool> dark, const std::function<bool()> &stopped)
{
    if (theme.id() == QLatin1String("empty"))
        return {};
    const double width = size.width();
    SpanOptions options;
    options.dark = dark;
    const ReaderSpans spans = lines2SpanAndDimensions(lines, theme, width, options);
    const QHash<QString, ReaderTextAlign> aligns = ReaderThemeExt::getAllTextAlign(theme);

    // The laid-out text, its formats and where each source line's text begins.
    QString plain;
    QList<QTextLayout::FormatRange> formats;
    QList<ParagraphStart> starts;
    QList<std::pair<ReaderTextStyle, QTextCharFormat>> formatOf;
    const QFont baseFont = ReaderThemeExt::getTextStyle(theme, kContent, dark).font();
    const auto charFormat = [&](const ReaderTextStyle &style) {
        for (const auto &[known, format] : formatOf)
            if (known == style)
                return format;
        QTextCharFormat format;
        format.setFont(style.font(), QTextCharFormat::FontPropertiesAll);
        formatOf.append({ style, format });
        return format;
    };
    ParagraphStart pending;
    ReaderTextStyle lastStyle;
    for (const ReaderSpan &span : spans.spans) {
        if (span.isPlaceholder) {
            if (span.role == PlaceholderRole::paragraphSpacing)
                pending.extraTop = span.size.height();
            else
                pending.lead = span.size.width();
            continue;
        }
        if (starts.isEmpty() || starts.constLast().line != span.line) {
            pending.at = plain.size();
            pending.line = span.line;
            pending.lineHeight = span.style.lineHeight();
            pending.fontSize = span.style.fontSize.value_or(0);
            pending.extraTop = std::max(0.0, pending.extraTop - pending.lineHeight);
            starts.append(pending);
            pending = {};
        }
        if (span.text.isEmpty())
            continue;
        if (!formats.isEmpty() && lastStyle == span.style
            && formats.constLast().start + formats.constLast().length == plain.size()) {
            formats.last().length += int(span.text.size());
        } else {
            formats.append({ int(plain.size()), int(span.text.size()), charFormat(span.style) });
            lastStyle = span.style;
        }
        plain += span.text;
    }
    if (starts.isEmpty())
        return {};

    // Only the paragraph ends break: a line separator written in the text lays out as a space.
    QString layoutText = plain;
    layoutText.replace(QChar::LineSeparator, QLatin1Char(' '));
    layoutText.replace(QLatin1Char('\n'), QChar::LineSeparator);
    auto chapter = std::make_shared<ChapterTextLayout>();
    chapter->base = lines.at(starts.constFirst().line).range.start;
    QTextLayout &layout = chapter->layout;
    layout.setText(layoutText);
    layout.setFont(baseFont);
    layout.setFormats(formats);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);

    layout.beginLayout();
    qsizetype next = 0;
    double y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        if (stopped && stopped()) {
            layout.endLayout();
            return {};
        }
        const qsizetype at = line.textStart();
        while (next < starts.size() && starts.at(next).at < at)
            ++next;
        const bool opens = next < starts.size() && starts.at(next).at == at;
        const double lead = opens ? starts.at(next).lead : 0;
        line.setLineWidth(std::max(0.0, width - lead));
        line.setPosition({ lead, y });
        y += line.height();
        chapter->lines.append({ lead, opens ? starts.at(next).extraTop : 0, 0 });
    }
    layout.endLayout();
    // Lines are broken; without wrapping QTextLine::cursorToX no longer clamps positions of an
    // overlong line to its width, so painting finds every character where it is drawn.
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    const int count = layout.lineCount();
    if (count == 0)
        return {};

    // Visual lines.
    QList<ReaderLine> visual;
    visual.reserve(count);
    qsizetype cursor = 0;
    for (int i = 0; i < count; ++i) {
        const QTextLine line = layout.lineAt(i);
        const qsizetype p1 = line.textStart();
        const qsizetype length = line.textLength();
        const bool separated = length > 0 && layoutText.at(p1 + length - 1) == QChar::LineSeparator;
        const bool hardBreak = separated || i == count - 1;
        const ReaderLine &source = lines.at(starts.at(cursor).line);
        const double styleHeight = starts.at(cursor).lineHeight;
        const double fontSize = starts.at(cursor).fontSize;
        if (hardBreak && cursor + 1 < starts.size())
            ++cursor;

        ChapterTextLayout::Line &geometry = chapter->lines[i];
        geometry.textHeight = styleHeight > 0 ? styleHeight : line.height();

        ReaderLine v;
        v.text = plain.mid(p1, separated ? length - 1 : length);
        const qsizetype chars = v.text.size();
        v.range = { chapter->base + p1, chapter->base + p1 + chars };
        v.indent = source.indent && v.range.start == source.range.start;
        // The line's width is its advance: spaces a soft break leaves at its end hang past the
        // edge, so only the gaps up to the last visible character share the room. A soft-wrapped
        // line of justified text is stretched to the width, an overlong line squeezed into it.
        const double remaining = width - (geometry.lead + line.horizontalAdvance());
        const bool justified = aligns.value(source.scope, ReaderTextAlign::justify) == ReaderTextAlign::justify;
        if ((!hardBreak && justified) || remaining < 0) {
            const JustifyShare share
                = shareRoom(v.text, visibleLength(v.text, chars), remaining - kJustifySlack, fontSize);
            v.justifyWord = share.word;
            v.justifyLetter = share.letter;
        }
        if (hardBreak)
            v.text += QLatin1Char('\n');
        v.height = geometry.extraTop + geometry.textHeight;
        v.scope = source.scope;
        v.talks = source.talks;
        v.layout = chapter;
        v.layoutLine = i;
        visual.append(std::move(v));
    }

    // Columns: a line that would overflow starts the next column. A column never stays empty,
    // so a line taller than the column at the chapter's start goes into the first column.
    ReaderColumns columns;
    QList<ReaderLine> current;
    double running = 0;
    for (ReaderLine &line : visual) {
        running += line.height;
        if (running > size.height() && !current.isEmpty()) {
            columns.append(std::move(current));
            current = {};
            running = line.height;
        }
        current.append(std::move(line));
    }
    if (current.size() > 1 || (current.size() == 1 && !current.constFirst().text.trimmed().isEmpty()))
        columns.append(std::move(current));

    for (qsizetype c = 0; c + 1 < columns.size(); ++c) {
        QList<ReaderLine> &column = columns[c];
        double used = 0;
        for (const ReaderLine &line : column)
            used += line.height;
        const double share = (size.height() - used) / double(column.size());
        for (ReaderLine &line : column)
            line.justifyLine = share;
    }
    return columns;
}

} // namespace ReaderUtils
