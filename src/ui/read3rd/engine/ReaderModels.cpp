/*
 * Turns chapter lines and pages into text and JSON, and compares and hashes them. Each hash reads
 * the same fields as the matching operator==, so a field added to one has to go into the other, or
 * equal values may get different hashes. Shared lists enter both by pointer, which keeps comparing
 * cheap but makes two separately built lists with the same content unequal. The JSON form writes
 * out a line's talk ranges, while the page text gives just the sizes of its lists.
 */
#include "ui/read3rd/engine/ReaderModels.h"

#include <QHashFunctions>

#include <algorithm>

namespace {

// Twelve significant digits hide binary rounding: 0.1 + 0.2 prints as "0.3" and 20.0 as "20".
QString number(double value)
{
    return QString::number(value, 'g', 12);
}

QString rangeText(const TextRange &range)
{
    // Chaining arg() works here because the inserted values are numbers and cannot contain a place
    // marker themselves.
    return QStringLiteral("TextRange(start: %1, end: %2)").arg(range.start).arg(range.end);
}

nlohmann::ordered_json rangeJson(const TextRange &range)
{
    // nlohmann takes a brace list made of pairs that start with a string as an object, not an
    // array; the ordered type then keeps "start" ahead of "end".
    return { { "start", range.start }, { "end", range.end } };
}

} // namespace

QString toString(ReaderPageState state)
{
    switch (state) {
    case ReaderPageState::normal:
        return QStringLiteral("ReaderPageState.normal");
    case ReaderPageState::loading:
        return QStringLiteral("ReaderPageState.loading");
    case ReaderPageState::error:
        return QStringLiteral("ReaderPageState.error");
    }
    // Reached only by a value outside the enumerators. Without a default label, compilers can warn
    // when a new state has no case.
    return {};
}

QString toString(BookFabric fabric)
{
    switch (fabric) {
    case BookFabric::cover:
        return QStringLiteral("BookFabric.cover");
    case BookFabric::content:
        return QStringLiteral("BookFabric.content");
    case BookFabric::backCover:
        return QStringLiteral("BookFabric.backCover");
    }
    return {};
}

// --- ReaderLine

nlohmann::ordered_json ReaderLine::toJson() const
{
    // Made an array up front, so a line without talks gives [] rather than null.
    nlohmann::ordered_json talkList = nlohmann::ordered_json::array();
    for (const TextRange &r : talkRanges())
        talkList.push_back(rangeJson(r));
    return {
        { "text", text.toStdString() },
        { "range", rangeJson(range) },
        { "scope", scope.toStdString() },
        { "indent", indent },
        { "highlight", highlight },
        { "justifyLetter", justifyLetter },
        { "justifyWord", justifyWord },
        { "justifyLine", justifyLine },
        { "height", height },
        { "talks", std::move(talkList) },
    };
}

QString ReaderLine::toString() const
{
    QStringList talkTexts;
    for (const TextRange &r : talkRanges())
        talkTexts.append(rangeText(r));
    return QStringLiteral("ReaderLine{text: ") + text + QStringLiteral(", range: ") + rangeText(range)
        + QStringLiteral(", scope: ") + scope + QStringLiteral(", indent: ") + QLatin1String(indent ? "true" : "false")
        + QStringLiteral(", highlight: ") + QLatin1String(highlight ? "true" : "false")
        + QStringLiteral(", justifyLetter: ") + number(justifyLetter) + QStringLiteral(", justifyWord: ")
        + number(justifyWord) + QStringLiteral(", justifyLine: ") + number(justifyLine) + QStringLiteral(", height: ")
        + number(height) + QStringLiteral(", talks: [") + talkTexts.join(QStringLiteral(", ")) + QStringLiteral("]}");
}

bool ReaderLine::operator==(const ReaderLine &other) const
{
    // highlight takes no part here or in qHash, although toJson and toString write it.
    return text == other.text && range == other.range && scope == other.scope && indent == other.indent
        && justifyLetter == other.justifyLetter && justifyWord == other.justifyWord && justifyLine == other.justifyLine
        && height == other.height && talks == other.talks;
}

size_t qHash(const ReaderLine &line, size_t seed) noexcept
{
    return qHashMulti(seed, line.text, line.range.start, line.range.end, line.scope, line.indent, line.justifyLetter,
        line.justifyWord, line.justifyLine, line.height, line.talks.get());
}

// --- ReaderPageData

ReaderPageData ReaderPageData::copyWith(std::optional<std::shared_ptr<const QStringList>> html,
    std::optional<std::shared_ptr<const QList<ImageRef>>> images) const
{
    // The outer optional tells "keep" from "replace": nullopt keeps the shared list, while a null
    // pointer inside the optional clears it. Lists that are kept stay the same objects, so they
    // still compare equal.
    ReaderPageData copy = *this;
    if (html)
        copy.htmlColumns = *html;
    if (images)
        copy.imageColumns = *images;
    return copy;
}

QString ReaderPageData::progress() const
{
    // The lower bound of 1 avoids dividing by zero while the totals are 0. Being a double, it also
    // keeps chIdx / chapters from being an integer division.
    const double chapters = std::max(chTotal, 1);
    // With start 500 of total 1000 in chapter index 3 of 10, this is (0.5 / 10 + 0.3) * 100, shown
    // as 35.00%.
    const double percent = (double(start) / double(std::max<qsizetype>(total, 1)) / chapters + chIdx / chapters) * 100;
    return QString::number(pageIdx + 1) + QLatin1Char('/') + QString::number(std::max(pageTotal, 1)) + QLatin1Char(' ')
        + QString::number(percent, 'f', 2) + QLatin1Char('%');
}

QString ReaderPageData::toString() const
{
    // Concatenated, not arg()-formatted: titles and URLs may hold "%1"-like text.
    const auto field = [](const char *name, const QString &value) -> QString {
        return QStringLiteral(", ") + QLatin1String(name) + QStringLiteral(": ") + value;
    };
    return QStringLiteral("ReaderPageData{state: ") + ::toString(state) + field("chIdx", QString::number(chIdx))
        + field("pageIdx", QString::number(pageIdx)) + field("chTotal", QString::number(chTotal))
        + field("pageTotal", QString::number(pageTotal)) + field("start", QString::number(start))
        + field("end", QString::number(end)) + field("total", QString::number(total)) + field("chTitle", chTitle)
        + field("chUrl", chUrl) + field("columns", QString::number(columns ? columns->size() : 0))
        + field("htmlColumns", QString::number(htmlColumns ? htmlColumns->size() : 0))
        + field("imageColumns", QString::number(imageColumns ? imageColumns->size() : 0)) + QLatin1Char('}');
}

bool ReaderPageData::operator==(const ReaderPageData &other) const
{
    return chUrl == other.chUrl && chTitle == other.chTitle && chIdx == other.chIdx && pageIdx == other.pageIdx
        && chTotal == other.chTotal && pageTotal == other.pageTotal && start == other.start && end == other.end
        && total == other.total && state == other.state && fabric == other.fabric && columns == other.columns
        && htmlColumns == other.htmlColumns && imageColumns == other.imageColumns;
}

size_t qHash(const ReaderPageData &page, size_t seed) noexcept
{
    seed = qHashMulti(seed, page.chUrl, page.chTitle, page.chIdx, page.pageIdx, page.chTotal, page.pageTotal,
        page.start, page.end, page.total);
    // The first result seeds the second call, so both groups of fields count. The lists go in as
    // addresses, in line with operator==.
    return qHashMulti(
        seed, int(page.state), int(page.fabric), page.columns.get(), page.htmlColumns.get(), page.imageColumns.get());
}
