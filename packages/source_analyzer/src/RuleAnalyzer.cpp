/*
 * Cuts a rule text at separators outside bracket groups and fills in its inline parts, moving one
 * cursor forward over the text. m_position is that cursor, m_segmentStart marks where the last
 * search began, and m_pieceStart marks where text not yet handed out begins. Splitting finds a
 * separator first and only then looks for a "[" or "(" before it, since such a group may enclose
 * it. Cursor and collected pieces carry over between calls.
 */
#include "RuleAnalyzer.h"

#include "RuleError.h"

RuleAnalyzer::RuleAnalyzer(QString rule, bool code)
    : m_queue(std::move(rule))
    , m_code(code)
{
}

void RuleAnalyzer::trim()
{
    while (m_position < m_queue.size() && (m_queue[m_position] == u'@' || m_queue[m_position].unicode() <= 32))
        ++m_position;
    m_segmentStart = m_pieceStart = m_position;
}

void RuleAnalyzer::reSetPos()
{
    m_position = 0;
    m_pieceStart = 0;
}

// Stops on the first character of the match, not past it, so the caller adds the length of the
// text. The segment start moves even when nothing is found, while the cursor then stays.
bool RuleAnalyzer::consumeTo(const QString &text)
{
    m_segmentStart = m_position;
    if (m_position >= m_queue.size())
        return false;
    const qsizetype at = m_queue.indexOf(text, m_position);
    if (at < 0)
        return false;
    m_position = at;
    return true;
}

// The earliest position wins; at one position the order of the list decides. m_segmentStart is not
// set here, so the caller still knows where the unchecked text began.
bool RuleAnalyzer::consumeToAny(const QStringList &texts)
{
    for (qsizetype i = m_position; i < m_queue.size(); ++i) {
        for (const QString &t : texts) {
            if (QStringView(m_queue).mid(i, t.size()) == t) {
                m_separatorLength = t.size();
                m_position = i;
                return true;
            }
        }
    }
    return false;
}

qsizetype RuleAnalyzer::findToAny(QChar a, QChar b) const
{
    for (qsizetype i = m_position; i < m_queue.size(); ++i) {
        if (m_queue[i] == a || m_queue[i] == b)
            return i;
    }
    return -1;
}

// Expects the cursor on the opening character, so the depth is 1 after the first step and the loop
// ends when it is back at 0. In "[a[1]]x" the depth runs 1, 2, 1, 0 and the cursor stops at index
// 6. On failure the cursor does not move.
bool RuleAnalyzer::chompRuleBalanced(QChar open, QChar close)
{
    qsizetype i = m_position;
    int depth = 0;
    bool inSingle = false, inDouble = false;
    while (i < m_queue.size()) {
        const QChar c = m_queue[i];
        if (c == u'\'' && !inDouble)
            inSingle = !inSingle;
        else if (c == u'"' && !inSingle)
            inDouble = !inDouble;
        qsizetype next = i + 1;
        // A backslash escapes only outside quotes here; chompCodeBalanced honours it inside them
        // too.
        if (!inSingle && !inDouble) {
            if (c == u'\\')
                next = i + 2;
            else if (c == open)
                ++depth;
            else if (c == close)
                --depth;
        }
        i = next;
        if (depth < 1)
            break;
    }
    if (depth > 0)
        return false;
    m_position = std::min(i, m_queue.size());
    return true;
}

// Counts square brackets apart from the given pair, which counts only while no square bracket is
// open. In "{$.a[}]}" the first "}" lies inside "[ ]" and is passed over, so the cursor stops at
// index 8. With "[" as the opening character only squareDepth moves.
bool RuleAnalyzer::chompCodeBalanced(QChar open, QChar close)
{
    qsizetype i = m_position;
    int squareDepth = 0, otherDepth = 0;
    bool inSingle = false, inDouble = false;
    while (i < m_queue.size()) {
        const QChar c = m_queue[i];
        if (c == u'\\') {
            i += 2;
        } else {
            if (c == u'\'' && !inDouble)
                inSingle = !inSingle;
            else if (c == u'"' && !inSingle)
                inDouble = !inDouble;
            ++i;
            if (!inSingle && !inDouble) {
                if (c == u'[')
                    ++squareDepth;
                else if (c == u']')
                    --squareDepth;
                else if (squareDepth == 0) {
                    if (c == open)
                        ++otherDepth;
                    else if (c == close)
                        --otherDepth;
                }
            }
        }
        if (squareDepth < 1 && otherDepth < 1)
            break;
    }
    if (squareDepth > 0 || otherDepth > 0)
        return false;
    m_position = std::min(i, m_queue.size());
    return true;
}

void RuleAnalyzer::throwUnbalanced() const
{
    throw RuleError(m_queue.left(m_segmentStart) + QStringLiteral("后未平衡"));
}

// The first separator found outside a group becomes the only one used from then on: with "&&" and
// "||", "a&&b||c" gives "a" and "b||c". When none is found, the rest of the text is one piece.
QStringList RuleAnalyzer::splitRule(const QStringList &separators)
{
    for (;;) {
        if (separators.size() == 1) {
            m_separator = separators.first();
            if (!consumeTo(m_separator)) {
                m_pieces << m_queue.mid(m_pieceStart);
                return m_pieces;
            }
            m_separatorLength = m_separator.size();
            return splitRuleNext();
        }
        if (!consumeToAny(separators)) {
            m_pieces << m_queue.mid(m_pieceStart);
            return m_pieces;
        }
        const qsizetype end = m_position;
        // Back to the start of the unchecked text, to see whether a group opens before this
        // candidate.
        m_position = m_segmentStart;
        for (;;) {
            const qsizetype st = findToAny(u'[', u'(');
            if (st == -1 || st > end) {
                m_pieces = QStringList { m_queue.mid(m_pieceStart, end - m_pieceStart) };
                m_separator = m_queue.mid(end, m_separatorLength);
                m_position = end + m_separatorLength;
                if (st == -1) {
                    while (consumeTo(m_separator)) {
                        m_pieces << m_queue.mid(m_segmentStart, m_position - m_segmentStart);
                        m_position += m_separatorLength;
                    }
                    m_pieces << m_queue.mid(m_position);
                    return m_pieces;
                }
                while (consumeTo(m_separator) && m_position < st) {
                    m_pieces << m_queue.mid(m_segmentStart, m_position - m_segmentStart);
                    m_position += m_separatorLength;
                }
                // The match lies behind the group start and may be inside the group, so
                // splitRuleNext decides, with the current piece beginning after the last cut.
                if (m_position > st) {
                    m_pieceStart = m_segmentStart;
                    return splitRuleNext();
                }
                m_pieces << m_queue.mid(m_position);
                return m_pieces;
            }
            m_position = st;
            const QChar open = m_queue[st];
            if (!chompBalanced(open, open == u'[' ? u']' : u')'))
                throwUnbalanced();
            if (m_position >= end)
                break;
        }
        // The group reached the candidate or passed it, so the search restarts behind the group.
        // m_pieceStart stays, which keeps the group in its piece.
        m_segmentStart = m_position;
    }
}

// Expects the cursor on a candidate, with the separator and its length already set. For
// "a&&b[x&&y]&&c" it may be entered at the "&&" in the brackets: the group check jumps to index
// 10, the next "&&" is found there, and the piece becomes "b[x&&y]".
QStringList RuleAnalyzer::splitRuleNext()
{
    for (;;) {
        const qsizetype end = m_position;
        m_position = m_segmentStart;
        for (;;) {
            const qsizetype st = findToAny(u'[', u'(');
            if (st == -1 || st > end) {
                m_pieces << m_queue.mid(m_pieceStart, end - m_pieceStart);
                m_position = end + m_separatorLength;
                if (st == -1) {
                    while (consumeTo(m_separator)) {
                        m_pieces << m_queue.mid(m_segmentStart, m_position - m_segmentStart);
                        m_position += m_separatorLength;
                    }
                    m_pieces << m_queue.mid(m_position);
                    return m_pieces;
                }
                while (consumeTo(m_separator) && m_position < st) {
                    m_pieces << m_queue.mid(m_segmentStart, m_position - m_segmentStart);
                    m_position += m_separatorLength;
                }
                if (m_position > st) {
                    m_pieceStart = m_segmentStart;
                    break; // continue with the separator found beyond the group start
                }
                m_pieces << m_queue.mid(m_position);
                return m_pieces;
            }
            m_position = st;
            const QChar open = m_queue[st];
            if (!chompBalanced(open, open == u'[' ? u']' : u')'))
                throwUnbalanced();
            if (m_position >= end) {
                m_segmentStart = m_position;
                if (!consumeTo(m_separator)) {
                    m_pieces << m_queue.mid(m_pieceStart);
                    return m_pieces;
                }
                break;
            }
        }
    }
}

QString RuleAnalyzer::innerRule(const Evaluate &evaluate)
{
    static const QString kStart = QStringLiteral("{$.");
    QString out;
    while (consumeTo(kStart)) {
        const qsizetype b = m_position;
        if (chompCodeBalanced(u'{', u'}')) {
            const QString value = evaluate(m_queue.mid(b + 1, m_position - b - 2));
            // With an empty result the piece start stays, so the part remains in the text as
            // written.
            if (!value.isEmpty()) {
                out += QStringView(m_queue).mid(m_pieceStart, b - m_pieceStart);
                out += value;
                m_pieceStart = m_position;
                continue;
            }
        }
        m_position += kStart.size();
    }
    // Null tells the caller that nothing was replaced; innerRuleWithEnd returns the whole text in
    // that case.
    if (m_pieceStart == 0)
        return QString();
    return out + QStringView(m_queue).mid(m_pieceStart);
}

// Takes the first "}}" after the opening without counting braces, and puts in an empty result as
// well. In "x{{a}}y" b is 1, c is 3 and d is 4, so "a" is evaluated and copying goes on from index
// 6.
QString RuleAnalyzer::innerRuleWithEnd(const Evaluate &evaluate)
{
    QString out;
    while (consumeTo(QStringLiteral("{{"))) {
        const qsizetype b = m_position;
        const qsizetype c = b + 2;
        m_position = c;
        if (!consumeTo(QStringLiteral("}}")))
            continue;
        const qsizetype d = m_position;
        const QString value = evaluate(m_queue.mid(c, d - c));
        out += QStringView(m_queue).mid(m_pieceStart, b - m_pieceStart);
        out += value;
        m_position = m_pieceStart = d + 2;
    }
    if (m_pieceStart == 0)
        return m_queue;
    return out + QStringView(m_queue).mid(m_pieceStart);
}
