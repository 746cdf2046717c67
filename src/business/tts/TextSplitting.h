#pragma once

#include "business/model/RoleRule.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

class QRegularExpression;

// One piece of a chapter to speak. Offsets count UTF-16 units of the spoken text.
struct TextFragment {
    QString text;
    bool isTalk = false;
    qsizetype start = 0, end = 0;
    QString role, gender, roleId, speakerId;

    QString toString() const;
    bool operator==(const TextFragment &) const = default;
};

// The outcome of a role lookup.
struct Role {
    QString name, gender, roleId, speakerId, customSpeakerId;
};

namespace TextSplitting {

// How long one role pattern may run over one narration before it is given up.
constexpr std::chrono::milliseconds kRuleTimeLimit { 200 };

// Quotes get the speaker named next to them by the first matching rule. A rule whose pattern
// does not compile or runs past the time limit is skipped with a log line. The texts of the
// result joined give `text` back.
QList<TextFragment> splitIntoRoleFragments(const QString &text, const QList<RoleRule> &rules, bool customVoice);
std::optional<Role> getRole(const QString &narration, const QList<RoleRule> &rules);
// (is-match, piece) pairs covering the text.
QList<QPair<bool, QString>> splitWithMatchByRegExp(const QString &text, const QRegularExpression &pattern);
QList<TextFragment> mergeRoleFragmentsByLength(const QList<TextFragment> &fragments);

} // namespace TextSplitting

namespace TextCutting {

// Pieces ending after each match of the pattern.
QStringList splitByRegExp(const QString &text, const QRegularExpression &pattern);
// Up to 100 units whole; longer into equal pieces of (L div ceil(L/100)) + 1.
QStringList splitByLength(const QString &text);
QStringList mergeByLength(const QStringList &texts);
// Paragraphs merged up to 100 units, longer ones cut again after non-letters.
QStringList splitIntoFragments(const QString &text);

} // namespace TextCutting
