#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// Forward-only scanner over one rule text: cuts it at a separator outside bracket groups,
// quotes and escapes, and expands "{$." and "{{ }}" inline parts. One analyzer per operation.
class RuleAnalyzer
{
public:
    using Evaluate = std::function<QString(const QString &)>;

    explicit RuleAnalyzer(QString rule, bool code = false);

    // Skips leading "@" characters and characters with a code of 32 or less.
    void trim();
    // Throws RuleError when a bracket group ahead of a separator is unbalanced.
    QStringList splitRule(const QStringList &separators);
    QString innerRule(const Evaluate &evaluate);
    QString innerRuleWithEnd(const Evaluate &evaluate);
    void reSetPos();

    const QString &separator() const { return m_separator; }

private:
    QStringList splitRuleNext();
    bool consumeTo(const QString &text);
    bool consumeToAny(const QStringList &texts);
    qsizetype findToAny(QChar a, QChar b) const;
    bool chompBalanced(QChar open, QChar close)
    {
        return m_code ? chompCodeBalanced(open, close) : chompRuleBalanced(open, close);
    }
    bool chompRuleBalanced(QChar open, QChar close);
    bool chompCodeBalanced(QChar open, QChar close);
    [[noreturn]] void throwUnbalanced() const;

    QString m_queue;
    qsizetype m_position = 0;
    qsizetype m_segmentStart = 0;
    qsizetype m_pieceStart = 0;
    QStringList m_pieces;
    qsizetype m_separatorLength = 0;
    QString m_separator;
    bool m_code = false;
};
