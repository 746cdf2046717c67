/*
 * Cuts a chapter's text into fragments for speech and, where role rules are given, looks for the
 * speaker of each quote. Without rules the text goes through TextCutting alone. With rules it is
 * cut into talk and narration, a quote looks for its role in the narration beside it, and
 * neighbours of one role are merged. Both paths end in fillRanges, which derives the offsets from
 * the text lengths alone, so no step before it may drop or add a character.
 */
#include "business/tts/TextSplitting.h"

#include "RegExp.h"
#include "RuleError.h"
#include "core/RegExps.h"
#include "core/StringExt.h"

#include <QLoggingCategory>
#include <QRegularExpression>

namespace {
Q_LOGGING_CATEGORY(lcSplit, "com.brevan.reader.tts")
constexpr qsizetype kMax = 100;
} // namespace

QString TextFragment::toString() const
{
    // The last arg call fills its three markers in one pass, so a percent marker inside the spoken
    // text is printed as it stands.
    return QStringLiteral("TextFragment{isTalk: %1, role: %2, gender: %3, start: %4, end: %5, roleId: %6, "
                          "speakerId: %7, text: %8}")
        .arg(isTalk ? QStringLiteral("true") : QStringLiteral("false"), role, gender)
        .arg(start)
        .arg(end)
        .arg(roleId, speakerId, text);
}

namespace TextCutting {

QStringList splitByRegExp(const QString &text, const QRegularExpression &pattern)
{
    QStringList out;
    qsizetype from = 0;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        // A match ending where the last piece ended, such as an empty one at the very start, would
        // add an empty piece.
        if (m.capturedEnd() <= from)
            continue;
        out << text.mid(from, m.capturedEnd() - from);
        from = m.capturedEnd();
    }
    if (from < text.size())
        out << text.mid(from);
    return out;
}

// The size is one above the quotient, so the remainder needs no extra piece: 250 units give 3
// parts of size 250 / 3 + 1 = 84, cut as 84, 84 and 82. An empty text comes back as one empty
// piece.
QStringList splitByLength(const QString &text)
{
    const qsizetype len = text.size();
    if (len <= kMax)
        return { text };
    const qsizetype parts = (len + kMax - 1) / kMax;
    const qsizetype size = len / parts + 1;
    QStringList out;
    for (qsizetype i = 0; i < len; i += size)
        out << text.mid(i, size);
    return out;
}

// Greedy and in order: pieces of 40, 50 and 30 units become 90 and 30, since 120 would pass the
// limit. The tail of a text that splitByLength cut can still take in the next piece.
QStringList mergeByLength(const QStringList &texts)
{
    QStringList out;
    for (const QString &t : texts) {
        if (!out.isEmpty() && out.last().size() + t.size() <= kMax)
            out.last() += t;
        else
            out << splitByLength(t);
    }
    return out;
}

QStringList splitIntoFragments(const QString &text)
{
    QStringList out;
    for (const QString &piece : mergeByLength(splitByRegExp(text, RegExps::newline()))) {
        if (piece.size() > kMax)
            out << mergeByLength(splitByRegExp(piece, RegExps::noLetters()));
        else
            out << piece;
    }
    return out;
}

} // namespace TextCutting

namespace TextSplitting {

namespace {

struct Compiled {
    // Points into the caller's rule list, which must outlive the compiled one.
    const RoleRule *rule;
    RegExp re;
};

// Rules whose patterns compile; the others are logged once per splitting and left out.
QList<Compiled> compile(const QList<RoleRule> &rules)
{
    QList<Compiled> out;
    for (const RoleRule &r : rules) {
        RegExp::Options o;
        o.timeLimit = kRuleTimeLimit;
        if (auto re = RegExp::create(r.regex, o))
            out.push_back({ &r, *re });
        else
            qCWarning(lcSplit).noquote() << "--> role rule skipped, its pattern does not compile:" << r.id << r.name;
    }
    return out;
}

// The match that starts earliest in the narration wins, wherever its rule stands in the list: with
// starts at 7 and 3 the second rule is taken. On equal starts the earlier rule stays, because the
// comparison is strict.
std::optional<Role> roleOf(const QString &narration, const QList<Compiled> &rules)
{
    const Compiled *best = nullptr;
    qsizetype bestStart = -1;
    QString bestText;
    for (const Compiled &c : rules) {
        std::optional<RegExp::Match> m;
        try {
            m = c.re.match(narration);
        } catch (const RuleError &e) {
            qCWarning(lcSplit).noquote() << "--> role rule skipped, its pattern ran too long:" << c.rule->id;
            // Only this rule is given up; a match found before it stays the best and the later
            // rules still run.
            continue;
        }
        if (m && (bestStart < 0 || m->start() < bestStart)) {
            best = &c;
            bestStart = m->start();
            bestText = m->captured(0);
        }
    }
    if (!best)
        return std::nullopt;
    // Filled by position: the matched text becomes the name and the rule's group the gender.
    return Role { bestText, best->rule->group, best->rule->id, best->rule->speakerId, best->rule->customSpeakerId };
}

TextFragment narration(const QString &text)
{
    TextFragment f;
    f.text = text;
    return f;
}

// Texts of 5 and 7 units get the ranges 0 to 5 and 5 to 12. A quote without a speaker directly
// after a quote with one takes over that role; since the previous fragment is already filled in,
// the role passes along a whole run of quotes until narration breaks it.
QList<TextFragment> fillRanges(QList<TextFragment> fragments)
{
    qsizetype offset = 0;
    for (qsizetype i = 0; i < fragments.size(); ++i) {
        TextFragment &f = fragments[i];
        f.start = offset;
        f.end = offset + f.text.size();
        if (i > 0) {
            const TextFragment &prev = fragments[i - 1];
            if (prev.isTalk && !prev.speakerId.isEmpty() && f.isTalk && f.speakerId.isEmpty()) {
                f.role = prev.role;
                f.gender = prev.gender;
                f.roleId = prev.roleId;
                f.speakerId = prev.speakerId;
            }
        }
        offset = f.end;
    }
    return fragments;
}

} // namespace

std::optional<Role> getRole(const QString &narration, const QList<RoleRule> &rules)
{
    return roleOf(narration, compile(rules));
}

QList<QPair<bool, QString>> splitWithMatchByRegExp(const QString &text, const QRegularExpression &pattern)
{
    QList<QPair<bool, QString>> out;
    for (const HighlightPiece &p : StringExt::splitTextWithPattern(text, pattern))
        out.append({ p.matched, p.text });
    return out;
}

// Only the role and the joint length decide on a merge; the merged fragment keeps the other fields
// of its first part. Ranges are not kept up here, so fillRanges has to run afterwards.
QList<TextFragment> mergeRoleFragmentsByLength(const QList<TextFragment> &fragments)
{
    QList<TextFragment> out;
    for (const TextFragment &f : fragments) {
        if (out.isEmpty() || out.last().text.size() + f.text.size() > kMax || f.role != out.last().role) {
            for (const QString &piece : TextCutting::splitByLength(f.text)) {
                TextFragment copy = f;
                copy.text = piece;
                out << copy;
            }
        } else {
            out.last().text += f.text;
        }
    }
    return out;
}

QList<TextFragment> splitIntoRoleFragments(const QString &text, const QList<RoleRule> &rules, bool customVoice)
{
    if (text.isEmpty())
        return {};
    if (rules.isEmpty()) {
        QList<TextFragment> out;
        for (const QString &piece : TextCutting::splitIntoFragments(text))
            out << narration(piece);
        return fillRanges(out);
    }
    const QList<Compiled> compiled = compile(rules);
    QList<QPair<bool, QString>> parts;
    // Cutting by the newline pattern first keeps a talk match from reaching across a cut. The
    // parts still form one list, so a quote may find its speaker in the neighbouring paragraph.
    for (const QString &paragraph : TextCutting::splitByRegExp(text, RegExps::newline()))
        parts << splitWithMatchByRegExp(paragraph, RegExps::talkNewline());

    QList<TextFragment> fragments;
    // Index of the narration that last named the quote before it. In quote 0, narration 1, quote
    // 2, a role found for quote 0 in part 1 sets this to 1, so quote 2 skips part 1 and looks only
    // at part 3.
    qsizetype usedAfter = -1;
    for (qsizetype j = 0; j < parts.size(); ++j) {
        if (!parts[j].first) {
            fragments << narration(parts[j].second);
            continue;
        }
        std::optional<Role> role;
        if (j >= 1 && j != usedAfter + 1 && !parts[j - 1].first)
            role = roleOf(parts[j - 1].second, compiled);
        if (!role && j + 1 < parts.size() && !parts[j + 1].first) {
            role = roleOf(parts[j + 1].second, compiled);
            if (role)
                usedAfter = j + 1;
        }
        const Role r = role.value_or(Role {});
        TextFragment f;
        f.text = parts[j].second;
        f.isTalk = true;
        f.role = r.name;
        f.gender = r.gender;
        f.roleId = r.roleId;
        f.speakerId = customVoice ? r.customSpeakerId : r.speakerId;
        fragments << f;
    }
    return fillRanges(mergeRoleFragmentsByLength(fragments));
}

} // namespace TextSplitting
