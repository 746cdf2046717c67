#pragma once

#include "business/model/RuleRecords.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <optional>
#include <vector>

// Cleans a text for showing: converts it between simplified and traditional Chinese script by the
// preference "openCC", applies the replace rules in list order, then turns every run of CR/LF
// into one "\n". Yields to other work before every rule and twice at the end.
QCoro::Task<QString> _dealText(std::vector<ReplaceRule> rules, QString text);

// Replace rules applied to a text.
namespace ReplaceRuleOnRead {

// Each rule in order, a yield before each; the text after the last rule.
QCoro::Task<QString> applyRules(std::vector<ReplaceRule> rules, QString text);

// One rule under its time limit (`timeoutMillisecond`): the text as it was when the rule did not
// finish in time.
QString applyAsync(const ReplaceRule &rule, const QString &text);

// One rule; none when `deadline` passed before it finished. A literal rule replaces every
// occurrence literally. A regular expression (case-sensitive, multi-line exactly when it ends
// with "$") that does not compile changes nothing; matches are replaced from the last to the
// first, empty matches skipped. An "@js:" replacement is a script run for each match in a
// separate script context without host channels, with the match as the text `result`; its
// text result replaces the match, a failure or an empty result leaves the match. Otherwise the
// replacement is literal with "$n" group references, resolved from the highest group down; a
// group that took no part leaves its "$n".
std::optional<QString> apply(
    const ReplaceRule &rule, const QString &text, std::chrono::steady_clock::time_point deadline);
QString apply(const ReplaceRule &rule, const QString &text);

} // namespace ReplaceRuleOnRead
