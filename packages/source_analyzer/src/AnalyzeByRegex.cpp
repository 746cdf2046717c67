/*
 * Runs a chain of regular expressions over a text and turns the matches of the last one into rows
 * of strings. Both entry points share the chain, which ends early once a pattern finds nothing;
 * one returns a row per match, the other the first row or null.
 */
#include "AnalyzeByRegex.h"

#include "RegExp.h"
#include "RuleError.h"

namespace {

QList<RegExp::Match> matchesOf(const QString &text, const QStringList &patterns, int index)
{
    if (index < 0 || index >= patterns.size())
        throw RuleError(QStringLiteral("RangeError (index): Invalid value: Not in inclusive range 0..")
            + QString::number(patterns.size() - 1) + QStringLiteral(": ") + QString::number(index));
    const std::optional<RegExp> re = RegExpExt::from(patterns[index]);
    // A pattern that yields no RegExp counts as finding nothing, which ends the chain without an
    // error.
    if (!re)
        return {};
    return re->allMatches(text);
}

QStringList itemOf(const RegExp::Match &m)
{
    QStringList item;
    for (int g = 0; g <= m.groupCount(); ++g)
        item << m.captured(g);
    return item;
}

QString joined(const QList<RegExp::Match> &matches)
{
    // No separator goes between the matches, so the next pattern can match across two of them:
    // "a1b22" searched with "[0-9]+" becomes "122".
    QString out;
    for (const RegExp::Match &m : matches)
        out += QStringView(m.subject).mid(m.start(), m.end() - m.start());
    return out;
}

// The matches of the last pattern, each pattern running over the joined matches of the one before.
QList<RegExp::Match> chainMatches(const QString &text, const QStringList &patterns, int index)
{
    QList<RegExp::Match> matches = matchesOf(text, patterns, index);
    while (!matches.isEmpty() && index < patterns.size() - 1)
        matches = matchesOf(joined(matches), patterns, ++index);
    return matches;
}

} // namespace

QList<QStringList> AnalyzeByRegex::getElements(const QString &text, const QStringList &patterns, int index)
{
    QList<QStringList> out;
    for (const RegExp::Match &m : chainMatches(text, patterns, index))
        out << itemOf(m);
    return out;
}

std::optional<QStringList> AnalyzeByRegex::getElement(const QString &text, const QStringList &patterns, int index)
{
    const QList<RegExp::Match> matches = chainMatches(text, patterns, index);
    if (matches.isEmpty())
        return std::nullopt;
    return itemOf(matches.first());
}
