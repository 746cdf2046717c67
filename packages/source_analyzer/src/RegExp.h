#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <optional>

// A regular expression with script (ECMAScript) semantics: \uXXXX escapes, named groups,
// lookbehind. Patterns are compiled by the QuickJS regular-expression engine and run directly on
// UTF-16 text.
class RegExp
{
public:
    struct Options {
        bool ignoreCase = false;
        bool multiLine = false;
        bool dotAll = false;
        bool unicode = false;
        // A match that backtracks longer than this stops with a RuleError.
        std::chrono::milliseconds timeLimit { 3000 };
    };

    struct Match {
        // Start and end of each group (group 0 is the whole match); -1 for a group that took no part.
        QList<qsizetype> starts;
        QList<qsizetype> ends;
        QString subject;

        qsizetype start() const { return starts.value(0, -1); }
        qsizetype end() const { return ends.value(0, -1); }
        int groupCount() const { return int(starts.size()) - 1; }
        bool participated(int group) const { return group < starts.size() && starts[group] >= 0; }
        // The empty text for a group that took no part.
        QString captured(int group = 0) const;
    };

    // Null when the pattern does not compile. match and allMatches throw RuleError when a match
    // runs past the time limit.
    static std::optional<RegExp> create(const QString &pattern, Options options);
    static std::optional<RegExp> create(const QString &pattern) { return create(pattern, Options {}); }
    // Why the pattern does not compile; empty when it does.
    static QString compileError(const QString &pattern, Options options);

    QString pattern() const;
    int captureCount() const;
    QStringList groupNames() const; // names by group number (empty for unnamed), index 0 unused

    std::optional<Match> match(const QString &subject, qsizetype from = 0) const;
    QList<Match> allMatches(const QString &subject) const;
    bool hasMatch(const QString &subject) const { return match(subject).has_value(); }

private:
    struct Compiled;
    std::shared_ptr<const Compiled> m_compiled;
};

namespace RegExpExt {
// Rule patterns: case-insensitive, not multi-line, not dot-all, no unicode flag; null when the
// pattern does not compile.
std::optional<RegExp> from(const QString &pattern);
} // namespace RegExpExt

// Patterns shared by the rule modes, compiled once.
namespace RulePatterns {
// "<js>([\w\W]*?)</js>|@js:([\w\W]*)", case-insensitive: group 1 the script between "<js>" and the
// nearest "</js>", group 2 everything after "@js:".
const RegExp &jsMatcher();
// "<[^>]+>", case-insensitive: one HTML-like tag.
const RegExp &htmlMatcher();
} // namespace RulePatterns
