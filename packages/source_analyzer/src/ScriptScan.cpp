/*
 * Cuts script text into tokens in one pass, so that brackets and slashes inside strings,
 * templates, comments and regular expressions are not taken for code. run() picks a reader by the
 * next character; the reader moves m_i past its token and then calls add(). Two decisions rest on
 * earlier output: regexAllowed() judges a slash by the last token, and punct() judges a "}" by the
 * depth of m_open.
 */
#include "ScriptScan.h"

#include <array>

namespace ScriptScan {

namespace {

bool isLineEnd(QChar c)
{
    return c == u'\n' || c == u'\r' || c == u'\u2028' || c == u'\u2029';
}

bool isNameChar(QChar c)
{
    if (c.unicode() < 0x80)
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'
            || c == u'$' || c == u'\\';
    return !c.isSpace() && c != u'\uFEFF';
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Words after which an operand, so a regular expression, comes next.
bool opensOperand(QStringView word)
{
    static const std::array<QStringView, 14> words { u"return", u"typeof", u"instanceof", u"in", u"of", u"new",
        u"delete", u"void", u"throw", u"case", u"do", u"else", u"yield", u"await" };
    for (const QStringView w : words)
        if (w == word)
            return true;
    return false;
}

class Scanner
{
public:
    explicit Scanner(QStringView s)
        : m_s(s)
    {
    }

    std::vector<Token> run()
    {
        const qsizetype n = m_s.size();
        while (m_i < n) {
            const QChar c = m_s[m_i];
            if (c.isSpace() || c == u'\uFEFF') {
                ++m_i;
            } else if (c == u'/' && at(m_i + 1) == u'/') {
                skipLine();
            } else if (c == u'/' && at(m_i + 1) == u'*') {
                const qsizetype end = m_s.indexOf(u"*/", m_i + 2);
                m_i = end < 0 ? n : end + 2;
            } else if (c == u'/' && regexAllowed()) {
                regex();
            } else if (c == u'\'' || c == u'"') {
                quoted(c);
            } else if (c == u'`') {
                templatePiece(m_i, m_i + 1);
            } else if (isDigit(c) || (c == u'.' && isDigit(at(m_i + 1)))) {
                const qsizetype start = m_i;
                // A rough cut: "0xFF" and "1.5" are one token each, while "1e-5" gives "1e", "-"
                // and "5".
                while (m_i < n && (isNameChar(m_s[m_i]) || m_s[m_i] == u'.'))
                    ++m_i;
                add(Token::Kind::Number, start);
            } else if (isNameChar(c)) {
                const qsizetype start = m_i;
                while (m_i < n && isNameChar(m_s[m_i]))
                    m_i += m_s[m_i] == u'\\' ? 2 : 1;
                // A backslash as the last character steps one past the end.
                m_i = std::min(m_i, n);
                add(Token::Kind::Name, start);
            } else {
                punct(c);
            }
        }
        return std::move(m_out);
    }

private:
    QChar at(qsizetype i) const { return i < m_s.size() ? m_s[i] : QChar(); }

    // Ends the token at m_i, so the caller must have moved past it already.
    void add(Token::Kind kind, qsizetype start) { m_out.push_back({ kind, start, m_i, -1 }); }

    QStringView textOf(qsizetype k) const { return text(m_s, m_out[size_t(k)]); }

    // Whether a "/" here starts a regular expression rather than dividing.
    bool regexAllowed() const
    {
        if (m_out.empty())
            return true;
        const qsizetype last = qsizetype(m_out.size()) - 1;
        const Token &t = m_out.back();
        switch (t.kind) {
        case Token::Kind::Number:
        case Token::Kind::String:
        case Token::Kind::Regex:
            return false;
        case Token::Kind::Template:
            return m_s[t.end - 1] != u'`'; // the text before a substitution
        case Token::Kind::Name:
            return opensOperand(textOf(last));
        case Token::Kind::Punct:
            break;
        }
        const QStringView p = textOf(last);
        if (p == u"]" || p == u"++" || p == u"--")
            return false;
        if (p == u")") {
            // The condition of a statement ("if (a) /x/.test(b)") is followed by an operand.
            const qsizetype open = t.partner;
            // Unpaired, or the very first token, so no word stands before it.
            if (open <= 0)
                return false;
            const Token &before = m_out[size_t(open - 1)];
            const QStringView word = text(m_s, before);
            return before.kind == Token::Kind::Name
                && (word == u"if" || word == u"while" || word == u"for" || word == u"with");
        }
        return true; // operators, "(", "[", "{", ",", ";", and "}" ending a block
    }

    void skipLine()
    {
        while (m_i < m_s.size() && !isLineEnd(m_s[m_i]))
            ++m_i;
    }

    // Reads on, past escapes, until `ends` takes a character (read) or a line ends (not read).
    template <typename Ends> void readLiteral(Ends ends)
    {
        while (m_i < m_s.size()) {
            const QChar c = m_s[m_i];
            // The escaped character is skipped untested, so an escaped quote or slash ends
            // nothing.
            if (c == u'\\') {
                m_i += 2;
                continue;
            }
            if (isLineEnd(c))
                break;
            ++m_i;
            if (ends(c))
                break;
        }
        m_i = std::min(m_i, m_s.size());
    }

    void quoted(QChar quote)
    {
        // Steps past the opening quote, which would otherwise end the literal at once.
        const qsizetype start = m_i++;
        readLiteral([quote](QChar c) { return c == quote; });
        add(Token::Kind::String, start);
    }

    void regex()
    {
        const qsizetype start = m_i++;
        bool inClass = false;
        // Inside a class a slash is plain text: "/[/]/g" is one token, ended by the third slash,
        // with its flags added below.
        readLiteral([&inClass](QChar c) {
            if (c == u'[')
                inClass = true;
            else if (c == u']')
                inClass = false;
            return c == u'/' && !inClass;
        });
        while (m_i < m_s.size() && isNameChar(m_s[m_i]))
            ++m_i;
        add(Token::Kind::Regex, start);
    }

    // Template text from `from` ("`" or the "}" ending a substitution), read on from `i`.
    void templatePiece(qsizetype from, qsizetype i)
    {
        m_i = i;
        while (m_i < m_s.size()) {
            const QChar c = m_s[m_i];
            if (c == u'\\') {
                m_i += 2;
                continue;
            }
            ++m_i;
            if (c == u'`')
                break;
            if (c == u'$' && at(m_i) == u'{') {
                ++m_i;
                // Remembers how many brackets are open, so punct() can tell the "}" that ends this
                // substitution from one that closes a bracket inside it.
                m_substitutions.push_back(m_open.size());
                break;
            }
        }
        m_i = std::min(m_i, m_s.size());
        add(Token::Kind::Template, from);
    }

    void punct(QChar c)
    {
        const qsizetype start = m_i++;
        // Kept as one token because regexAllowed() looks for "++" and "--".
        if ((c == u'+' || c == u'-') && at(m_i) == c) {
            ++m_i;
            add(Token::Kind::Punct, start);
            return;
        }
        // In "`a${b}c`" the "}" is no bracket token: it starts the template piece "}c`". In "${ {}
        // }" the inner "{" raises the depth, so the first "}" closes that one and the second ends
        // the substitution.
        if (c == u'}' && !m_substitutions.empty() && m_substitutions.back() == m_open.size()) {
            m_substitutions.pop_back();
            templatePiece(start, m_i);
            return;
        }
        add(Token::Kind::Punct, start);
        const qsizetype k = qsizetype(m_out.size()) - 1;
        if (c == u'(' || c == u'[' || c == u'{') {
            m_open.push_back(k);
        } else if ((c == u')' || c == u']' || c == u'}') && !m_open.empty()) {
            // A closing bracket takes the innermost open one; with none open its partner stays -1.
            const qsizetype open = m_open.back();
            m_open.pop_back();
            m_out[size_t(open)].partner = k;
            m_out[size_t(k)].partner = open;
        }
    }

    QStringView m_s;
    qsizetype m_i = 0;
    std::vector<Token> m_out;
    std::vector<qsizetype> m_open; // open brackets, as token indexes
    std::vector<size_t> m_substitutions; // open template substitutions: the bracket depth they opened at
};

} // namespace

std::vector<Token> tokenize(QStringView script)
{
    return Scanner(script).run();
}

} // namespace ScriptScan
