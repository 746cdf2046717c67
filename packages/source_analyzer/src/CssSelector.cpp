/*
 * Turns selector text into a list of alternatives, each a chain of compounds, and finds the
 * elements of an HTML tree that match. Parsing is recursive descent over one string: arguments
 * such as those of :not() become selector lists of their own, and bad text throws
 * CssSelectorError. Matching starts at the last compound and works leftwards through parents and
 * earlier siblings; the arguments of :has() are read the other way. One matcher serves a whole
 * query and keeps answers by the addresses of selectors, so the parsed selector must outlive it
 * and stay in place.
 */
#include "CssSelector.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_map>

namespace {

// Exists is a bare "[name]"; the others stand for =, ~=, |=, ^=, $= and *= in this order.
enum class AttrOp { Exists, Equals, Includes, DashMatch, Prefix, Suffix, Substring };
// Default leaves the choice to the attribute's name and the kind of element; the flags i and s
// behind a value override both.
enum class CaseMode { Default, Insensitive, Sensitive };

// Several spellings share one entry: :is, :where and :matches all become Is, and :any-link becomes
// Link.
enum class Pseudo {
    FirstChild,
    LastChild,
    OnlyChild,
    FirstOfType,
    LastOfType,
    OnlyOfType,
    Empty,
    Root,
    Checked,
    Disabled,
    Enabled,
    Link,
    NthChild,
    NthLastChild,
    NthOfType,
    NthLastOfType,
    Not,
    Is,
    Has,
    Lang,
    Never // user-action states and pseudo-elements: valid, never an element of the page
};

// An+B with both numbers saturated to +-2^62, so that a position minus B never overflows.
struct Nth {
    // Positions are ints, so with b at -2^62 the difference in matches() stays below 2^63.
    static constexpr std::int64_t kLimit = std::int64_t(1) << 62;
    std::int64_t a = 0;
    std::int64_t b = 0;
    bool matches(std::int64_t position) const // position counts from 1
    {
        // A plain number such as ":nth-child(4)" has a = 0, which must not reach the division
        // below.
        if (a == 0)
            return position == b;
        const std::int64_t diff = position - b;
        // The position fits when n = diff / a is a whole number from 0 up. For 2n+1, position 5
        // gives diff 4 and n = 2. For -n+3, position 2 gives -1 / -1 = 1 and fits, while position
        // 5 gives 2 / -1 = -2 and does not.
        return diff % a == 0 && diff / a >= 0;
    }
};

// One condition on one element; kind decides which of the other fields count. Names are kept twice
// because foreign elements compare the name as written and HTML elements the lower-case one. The
// matcher files "of S" positions under the address of this object.
struct SimpleSelector {
    enum class Kind { Type, Universal, Id, Class, Attribute, PseudoClass } kind = Kind::Type;
    QString name {}; // tag, id, class or attribute name as written
    QString lowerName {}; // tag or attribute name for HTML elements
    QString value {}; // attribute value
    AttrOp op = AttrOp::Exists;
    CaseMode caseMode = CaseMode::Default;
    bool anyNamespace = false; // "[*|name]": the attribute in any namespace, by its local name
    Pseudo pseudo = Pseudo::Root;
    Nth nth {};
    // Copies of a simple selector share the same list. Null when the pseudo-class takes no list,
    // and for an :nth-child without "of S", which is how nth() tells the two forms apart.
    std::shared_ptr<CssSelector> inner {}; // :not / :is / :has argument, the "of S" of :nth-child
    QStringList languages {}; // :lang ranges
};

// Conditions that must all hold for the same element, as in "li.a:empty", kept in the order
// written.
struct Compound {
    std::vector<SimpleSelector> simples;
    QChar combinator; // relation to the compound on its left: ' ', '>', '+', '~' (for the first: of a
                      // relative selector, to the :has() element; else null)
};

// Attributes whose values HTML compares without regard to case on HTML elements.
const QSet<QString> &caseInsensitiveAttributes()
{
    // Looked up by lowerName, so the entries have to be in lower case.
    static const QSet<QString> names { "accept", "accept-charset", "align", "alink", "axis", "bgcolor", "charset",
        "checked", "clear", "codetype", "color", "compact", "declare", "defer", "dir", "direction", "disabled",
        "enctype", "face", "frame", "hreflang", "http-equiv", "lang", "language", "link", "media", "method", "multiple",
        "nohref", "noresize", "noshade", "nowrap", "readonly", "rel", "rev", "rules", "scope", "scrolling", "selected",
        "shape", "target", "text", "type", "valign", "valuetype", "vlink" };
    return names;
}

} // namespace

// One alternative of a list, its compounds in the order written: "ul > li a" gives three, with the
// combinators null, '>' and ' '. Its address is part of the memo key in CssMatcher.
struct CssComplexSelector {
    std::vector<Compound> compounds;
    bool relative = false; // an argument of :has(): compounds[0].combinator relates to that element
};

// The selectors of a long list filed by one thing their last compound requires (an id, else a
// class, else a type; lower case), so that an element is tested only against the selectors that
// can match it. A selector whose last compound requires none of them is tested against all.
struct CssListIndex {
    // Shorter lists are simply tried one by one.
    static constexpr size_t kMinList = 8;
    // The numbers are positions in the list given to the constructor, so the index holds only
    // while that list keeps its order.
    QHash<QString, std::vector<int>> byId, byClass, byType;
    std::vector<int> rest;

    explicit CssListIndex(const std::vector<std::unique_ptr<CssComplexSelector>> &list)
    {
        // Files each selector once, under the strongest key of its last compound: "ul li.item#x"
        // goes under the id "x". One key is enough, since an element that lacks it cannot match
        // the compound.
        for (size_t i = 0; i < list.size(); ++i) {
            const Compound &last = list[i]->compounds.back();
            const SimpleSelector *key = nullptr;
            for (const SimpleSelector &s : last.simples) {
                const auto rank = [](const SimpleSelector *k) {
                    return !k                                    ? 0
                        : k->kind == SimpleSelector::Kind::Id    ? 3
                        : k->kind == SimpleSelector::Kind::Class ? 2
                                                                 : 1;
                };
                // The strict comparison keeps the first of equal rank, so ".a.b" is filed under
                // "a". An element with both classes is still found there.
                if (s.kind == SimpleSelector::Kind::Id || s.kind == SimpleSelector::Kind::Class
                    || s.kind == SimpleSelector::Kind::Type)
                    if (rank(&s) > rank(key))
                        key = &s;
            }
            // Last compounds such as "*", "[href]" or ":first-child" name no id, class or type.
            if (!key)
                rest.push_back(int(i));
            else
                (key->kind == SimpleSelector::Kind::Id             ? byId
                        : key->kind == SimpleSelector::Kind::Class ? byClass
                                                                   : byType)[key->name.toLower()]
                    .push_back(int(i));
        }
    }
};

// These are defined here because the types held by the selector's unique pointers are complete
// only in this file, and destroying them needs the complete type.
CssSelector::CssSelector() = default;
CssSelector::~CssSelector() = default;
CssSelector::CssSelector(CssSelector &&) noexcept = default;
CssSelector &CssSelector::operator=(CssSelector &&) noexcept = default;

// Reads from m_i onwards; each parsing function leaves m_i just behind what it took, and errors
// leave through fail(). The text is held by reference and must outlive the parser.
class CssParser
{
public:
    explicit CssParser(const QString &s, int depth = 0, bool inHas = false)
        : m_s(s)
        , m_depth(depth)
        , m_inHas(inHas)
    {
    }

    // A comma-separated list; nested lists end at ")" or at the end of the text.
    CssSelector parseList(bool nested, bool relative = false)
    {
        // The outermost list has depth 0, so 32 levels of arguments are accepted and the 33rd
        // throws. This bounds the recursion here and in the matcher, which descends through the
        // same lists.
        if (m_depth > 32)
            fail(QStringLiteral("selector nested too deeply"));
        CssSelector out;
        for (;;) {
            skipWs();
            // After a comma a selector has to follow, so "a," and "a,,b" fail in parseCompound().
            out.m_list.push_back(std::make_unique<CssComplexSelector>(parseComplex(relative)));
            skipWs();
            if (atEnd())
                break;
            if (peek() == u',') {
                ++m_i;
                continue;
            }
            // The ")" is left in place for closeArgument(). At the outermost level it falls
            // through to the error.
            if (nested && peek() == u')')
                break;
            fail(QStringLiteral("unexpected character"));
        }
        // Built last, because the index stores positions in the finished list.
        if (out.m_list.size() >= CssListIndex::kMinList)
            out.m_index = std::make_unique<CssListIndex>(out.m_list);
        return out;
    }

private:
    // Nested parsers share the text, so the message quotes the whole selector and not just the
    // argument that failed.
    [[noreturn]] void fail(const QString &why, bool unsupported = false) const
    {
        throw CssSelectorError(why + QStringLiteral(" in selector: ") + m_s, unsupported);
    }
    bool atEnd() const { return m_i >= m_s.size(); }
    // Past the end this gives a null character, which equals none of the characters tested for.
    // That is why most callers can compare without asking atEnd() first.
    QChar peek(qsizetype ahead = 0) const { return m_i + ahead < m_s.size() ? m_s[m_i + ahead] : QChar(); }
    static bool isWs(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; }
    // The result matters to parseComplex(), where white space may itself be the descendant
    // combinator.
    bool skipWs()
    {
        bool any = false;
        while (!atEnd() && isWs(peek())) {
            ++m_i;
            any = true;
        }
        return any;
    }
    // The range from 0x80 up takes in surrogates, so a character outside the basic plane passes as
    // two name characters.
    static bool isNameStart(QChar c) { return c.isLetter() || c == u'_' || c.unicode() >= 0x80; }
    static bool isNameChar(QChar c) { return isNameStart(c) || c.isDigit() || c == u'-'; }
    // A quick look at one character: a lone "-" passes here and is refused by readIdent().
    bool atIdent() const { return !atEnd() && (isNameStart(peek()) || peek() == u'-' || peek() == u'\\'); }

    // The end of an argument list: ")" or, as CSS closes open blocks there, the end of the text.
    void closeArgument()
    {
        skipWs();
        if (atEnd())
            return;
        if (peek() != u')')
            fail(QStringLiteral("unterminated pseudo-class"));
        ++m_i;
    }

    // Expects m_i at the backslash. In "\31 23" the digits 31 give U+0031, the space ends the
    // escape and is swallowed, and "23" follows as plain text, so the name is "123".
    void readEscape(QString &out)
    {
        ++m_i; // backslash
        if (atEnd())
            fail(QStringLiteral("dangling escape"));
        int digits = 0;
        uint code = 0;
        auto hex = [](QChar c) -> int {
            const char16_t u = c.unicode();
            if (u >= '0' && u <= '9')
                return u - '0';
            if (u >= 'a' && u <= 'f')
                return u - 'a' + 10;
            if (u >= 'A' && u <= 'F')
                return u - 'A' + 10;
            return -1;
        };
        // Six digits at most keep code within 0xFFFFFF, so it cannot overflow.
        while (!atEnd() && digits < 6 && hex(peek()) >= 0) {
            code = code * 16 + uint(hex(peek()));
            ++m_i;
            ++digits;
        }
        // Any other character stands for itself and loses its special meaning: "a\.b" is the name
        // "a.b", not a type with a class.
        if (digits == 0) {
            out += peek();
            ++m_i;
            return;
        }
        // Just one white space character belongs to the escape; a second one ends the name.
        if (!atEnd() && isWs(peek()))
            ++m_i;
        // Zero, surrogates and numbers beyond Unicode are no characters, so they become the
        // replacement character U+FFFD.
        if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            code = 0xFFFD;
        const char32_t c32 = char32_t(code);
        out += QString::fromUcs4(&c32, 1);
    }

    // A name starts with a letter, "_", a character from 0x80 up or an escape, with at most one
    // "-" before it, or else with "--". So "-a" and "--x" are names, while "5a" and "-5" throw.
    QString readIdent()
    {
        QString out;
        const qsizetype start = m_i;
        if (peek() == u'-')
            out += m_s[m_i++];
        if (peek() == u'-') {
            out += m_s[m_i++];
        } else if (peek() == u'\\') {
            readEscape(out);
        } else if (!atEnd() && isNameStart(peek())) {
            out += m_s[m_i++];
        } else {
            m_i = start;
            fail(QStringLiteral("expected a name"));
        }
        while (!atEnd()) {
            if (peek() == u'\\')
                readEscape(out);
            else if (isNameChar(peek()))
                out += m_s[m_i++];
            else
                break;
        }
        return out;
    }

    // A quoted string; one left open at the end of the text closes there.
    QString readString()
    {
        // Only the same kind of quote closes the string, so "it's" may stand in double quotes.
        const QChar quote = m_s[m_i++];
        QString out;
        while (!atEnd() && peek() != quote) {
            if (peek() == u'\n')
                fail(QStringLiteral("line break in string"));
            if (peek() == u'\\') {
                // A backslash before a line break continues the string on the next line and adds
                // nothing to it.
                if (m_i + 1 < m_s.size() && (m_s[m_i + 1] == u'\n')) {
                    m_i += 2;
                    continue;
                }
                // A backslash as the very last character is dropped. readEscape() would throw for
                // it, although an open string is otherwise allowed to end with the text.
                if (m_i + 1 == m_s.size()) {
                    ++m_i;
                    break;
                }
                readEscape(out);
            } else {
                out += m_s[m_i++];
            }
        }
        if (!atEnd())
            ++m_i;
        return out;
    }

    // Reads compounds until a comma, a ")" or the end, and stores with each one the combinator in
    // front of it. The caller has already skipped leading white space.
    CssComplexSelector parseComplex(bool relative)
    {
        CssComplexSelector out;
        out.relative = relative;
        QChar leading = u' ';
        // Only an argument of :has() may begin with a combinator, as in ":has(> img)"; without
        // one, ' ' stands for any depth below the element.
        if (relative && (peek() == u'>' || peek() == u'+' || peek() == u'~')) {
            leading = peek();
            ++m_i;
            skipWs();
        }
        Compound first = parseCompound();
        first.combinator = relative ? leading : QChar();
        out.compounds.push_back(std::move(first));
        for (;;) {
            // Whether there was white space has to be kept: in "a b" it is the combinator, in "a >
            // b" it is only padding, and without either, as in "a*", the text is wrong.
            const bool ws = skipWs();
            if (atEnd() || peek() == u',' || peek() == u')')
                break;
            QChar comb = u' ';
            if (peek() == u'>' || peek() == u'+' || peek() == u'~') {
                comb = peek();
                ++m_i;
                skipWs();
            } else if (!ws) {
                fail(QStringLiteral("unexpected character"));
            }
            // At most 256 compounds, so an index runs to 255 and fits the nine bits that
            // CssMatcher::key() leaves for it. Raising this limit past 512 would let keys of
            // different elements collide.
            if (out.compounds.size() >= 256)
                fail(QStringLiteral("selector too long"));
            Compound next = parseCompound();
            next.combinator = comb;
            out.compounds.push_back(std::move(next));
        }
        return out;
    }

    // A namespace prefix ("*|", "|" or "name|") before a type or attribute name. Only "*|" (any)
    // and "|" (none) can be known: no namespace is ever declared. True for "none".
    std::optional<bool> namespacePrefix()
    {
        // The check for "=" keeps an operator "|=" from being taken for the bar of a prefix.
        if (peek() == u'*' && peek(1) == u'|' && peek(2) != u'=') {
            m_i += 2;
            return false;
        }
        if (peek() == u'|' && peek(1) != u'=') {
            ++m_i;
            return true;
        }
        // Reads the name only to see what follows, then goes back. "a|b" is a prefix and throws,
        // while "a|=b" is left alone for the operator.
        if (atIdent()) {
            const qsizetype start = m_i;
            readIdent();
            const bool prefixed = peek() == u'|' && peek(1) != u'=' && peek(1) != u'|';
            m_i = start;
            if (prefixed)
                fail(QStringLiteral("undeclared namespace prefix"));
        }
        return std::nullopt;
    }

    // A type or "*" can stand only at the front; any number of ids, classes, attributes and
    // pseudo-classes may follow in any order.
    Compound parseCompound()
    {
        Compound c;
        const std::optional<bool> noNamespace = namespacePrefix();
        // The name after "|" is still parsed, so its syntax is checked although the compound can
        // match nothing.
        if (noNamespace && *noNamespace) // HTML and foreign elements all have a namespace
            c.simples.push_back(never());
        if (peek() == u'*') {
            ++m_i;
            c.simples.push_back({ SimpleSelector::Kind::Universal });
        } else if (atIdent()) {
            SimpleSelector s { SimpleSelector::Kind::Type };
            s.name = readIdent();
            s.lowerName = s.name.toLower();
            c.simples.push_back(std::move(s));
        } else if (noNamespace) {
            fail(QStringLiteral("expected a name"));
        }
        for (;;) {
            if (atEnd())
                break;
            const QChar ch = peek();
            if (ch == u'#') {
                ++m_i;
                SimpleSelector s { SimpleSelector::Kind::Id };
                s.name = readIdent();
                c.simples.push_back(std::move(s));
            } else if (ch == u'.') {
                ++m_i;
                SimpleSelector s { SimpleSelector::Kind::Class };
                s.name = readIdent();
                c.simples.push_back(std::move(s));
            } else if (ch == u'[') {
                c.simples.push_back(parseAttribute());
            } else if (ch == u':') {
                c.simples.push_back(parsePseudo());
            } else {
                break;
            }
        }
        // Also reached when a combinator has nothing behind it, as in "a >", or when an argument
        // is empty, as in ":is()".
        if (c.simples.empty())
            fail(QStringLiteral("expected a selector"));
        return c;
    }

    // A valid selector that no element matches. Inside :not() this turns round: ":not(:hover)"
    // matches every element.
    static SimpleSelector never()
    {
        SimpleSelector s { SimpleSelector::Kind::PseudoClass };
        s.pseudo = Pseudo::Never;
        return s;
    }

    // "[name]", "[name op value flag]"; one left open at the end of the text closes there.
    SimpleSelector parseAttribute()
    {
        ++m_i; // [
        skipWs();
        SimpleSelector s { SimpleSelector::Kind::Attribute };
        // Without a prefix, as with "|", only attributes in no namespace; "*|" any of them.
        const std::optional<bool> noNamespace = namespacePrefix();
        s.anyNamespace = noNamespace && !*noNamespace;
        s.name = readIdent();
        s.lowerName = s.name.toLower();
        skipWs();
        // op is still Exists here, so the text "[href" means the same as "[href]".
        if (atEnd())
            return s;
        if (peek() == u']') {
            ++m_i;
            return s;
        }
        const QChar c = peek();
        if (c == u'=') {
            s.op = AttrOp::Equals;
            ++m_i;
        } else if ((c == u'~' || c == u'|' || c == u'^' || c == u'$' || c == u'*') && peek(1) == u'=') {
            s.op = c == u'~' ? AttrOp::Includes
                : c == u'|'  ? AttrOp::DashMatch
                : c == u'^'  ? AttrOp::Prefix
                : c == u'$'  ? AttrOp::Suffix
                             : AttrOp::Substring;
            m_i += 2;
        } else {
            fail(QStringLiteral("bad attribute selector"));
        }
        skipWs();
        // Without quotes the value must be a name, so [width=5] throws and [width="5"] is fine.
        if (peek() == u'"' || peek() == u'\'')
            s.value = readString();
        else
            s.value = readIdent();
        skipWs();
        // After an unquoted value the flag needs white space before it, or readIdent() would have
        // taken it as part of the value. Any other letter ends in the error below.
        if (peek() == u'i' || peek() == u'I' || peek() == u's' || peek() == u'S') {
            s.caseMode = peek().toLower() == u'i' ? CaseMode::Insensitive : CaseMode::Sensitive;
            ++m_i;
            skipWs();
        }
        if (atEnd())
            return s;
        if (peek() != u']')
            fail(QStringLiteral("unterminated attribute selector"));
        ++m_i;
        return s;
    }

    // Decimal digits saturated at the An+B limit.
    static std::optional<std::int64_t> saturatedNumber(QStringView digits)
    {
        if (digits.isEmpty())
            return std::nullopt;
        std::int64_t v = 0;
        for (QChar c : digits) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
            // Once at the limit the value stays there, but the loop goes on, so a stray character
            // after a very long number is still refused. Below kLimit / 10 the multiplication
            // cannot pass the limit.
            v = v >= Nth::kLimit / 10 ? Nth::kLimit : v * 10 + (c.unicode() - '0');
        }
        return v;
    }

    // An+B: white space may stand around the argument and around the sign before B, nowhere else.
    Nth parseNth(QStringView arg)
    {
        while (!arg.isEmpty() && isWs(arg.front()))
            arg = arg.mid(1);
        while (!arg.isEmpty() && isWs(arg.back()))
            arg.chop(1);
        // Lower case lets "2N+1" and "ODD" through as well.
        const QString t = arg.toString().toLower();
        if (t == QLatin1String("odd"))
            return { 2, 1 };
        if (t == QLatin1String("even"))
            return { 2, 0 };
        auto bad = [&]() { fail(QStringLiteral("bad nth argument")); };
        // allowBare is for the part before "n", where a missing number means one: "n" gives 1 and
        // "-n" gives -1.
        auto signedNumber = [&](QStringView text, bool allowBare) -> std::int64_t {
            std::int64_t sign = 1;
            if (text.startsWith(u'+') || text.startsWith(u'-')) {
                sign = text.startsWith(u'-') ? -1 : 1;
                text = text.mid(1);
            }
            if (text.isEmpty() && allowBare)
                return sign;
            // bad() does not return, since fail() throws, so the value is read only when there is
            // one.
            const std::optional<std::int64_t> v = saturatedNumber(text);
            if (!v)
                bad();
            return sign * *v;
        };
        Nth out;
        const qsizetype n = t.indexOf(u'n');
        // Without an "n" the argument is a single position: "4" gives a = 0, b = 4.
        if (n < 0) {
            out.b = signedNumber(t, false);
            return out;
        }
        // For "-2n + 3" the left part "-2" gives a = -2; the rest " + 3" loses its spaces and
        // gives b = 3. "2 n" fails, because the space stays with the digits.
        out.a = signedNumber(QStringView(t).left(n), true);
        QStringView rest = QStringView(t).mid(n + 1);
        while (!rest.isEmpty() && isWs(rest.front()))
            rest = rest.mid(1);
        if (!rest.isEmpty()) {
            // B needs a sign of its own, so "2n 1" is refused.
            if (rest[0] != u'+' && rest[0] != u'-')
                bad();
            const std::int64_t sign = rest[0] == u'-' ? -1 : 1;
            rest = rest.mid(1);
            while (!rest.isEmpty() && isWs(rest.front()))
                rest = rest.mid(1);
            const std::optional<std::int64_t> v = saturatedNumber(rest);
            if (!v)
                bad();
            out.b = sign * *v;
        }
        return out;
    }

    // The text up to the ")" closing the argument that starts here (or to the end).
    qsizetype argumentEnd() const
    {
        // The first ")" will do, since An+B holds no parentheses itself.
        const qsizetype close = m_s.indexOf(u')', m_i);
        return close < 0 ? m_s.size() : close;
    }

    // The argument list of a functional pseudo-class; one of :has() is relative, and below it no
    // other :has() may stand.
    std::shared_ptr<CssSelector> innerList(bool relative)
    {
        // A second parser works on the same text; the position is handed to it and taken back.
        // m_inHas is passed on at every level, so ":has(:not(:has(a)))" is caught too.
        CssParser inner(m_s, m_depth + 1, m_inHas || relative);
        inner.m_i = m_i;
        auto list = std::make_shared<CssSelector>(inner.parseList(true, relative));
        m_i = inner.m_i;
        closeArgument();
        return list;
    }

    SimpleSelector parsePseudo()
    {
        ++m_i; // :
        if (peek() == u':') {
            ++m_i;
            // Known pseudo-elements are accepted and match nothing; other names throw. Names are
            // compared in lower case.
            static const QSet<QString> kElements { "before", "after", "first-line", "first-letter", "marker",
                "placeholder", "selection", "backdrop", "file-selector-button", "cue" };
            if (!kElements.contains(readIdent().toLower()))
                fail(QStringLiteral("unknown pseudo-element"));
            return never();
        }
        const QString name = readIdent().toLower();
        SimpleSelector s { SimpleSelector::Kind::PseudoClass };
        // Without "(" only the plain names count, so ":not" or ":nth-child" alone is unknown.
        if (peek() != u'(') {
            static const QHash<QString, Pseudo> kPlain { { "first-child", Pseudo::FirstChild },
                { "last-child", Pseudo::LastChild }, { "only-child", Pseudo::OnlyChild },
                { "first-of-type", Pseudo::FirstOfType }, { "last-of-type", Pseudo::LastOfType },
                { "only-of-type", Pseudo::OnlyOfType }, { "empty", Pseudo::Empty }, { "root", Pseudo::Root },
                { "checked", Pseudo::Checked }, { "disabled", Pseudo::Disabled }, { "enabled", Pseudo::Enabled },
                { "link", Pseudo::Link }, { "any-link", Pseudo::Link }, { "hover", Pseudo::Never },
                { "active", Pseudo::Never }, { "focus", Pseudo::Never }, { "focus-within", Pseudo::Never },
                { "focus-visible", Pseudo::Never }, { "visited", Pseudo::Never }, { "target", Pseudo::Never },
                { "before", Pseudo::Never }, { "after", Pseudo::Never }, { "first-line", Pseudo::Never },
                { "first-letter", Pseudo::Never } };
            const auto it = kPlain.constFind(name);
            if (it == kPlain.constEnd())
                fail(QStringLiteral("unknown pseudo-class :") + name);
            s.pseudo = *it;
            return s;
        }
        ++m_i; // (
        static const QHash<QString, Pseudo> kNth { { "nth-child", Pseudo::NthChild },
            { "nth-last-child", Pseudo::NthLastChild }, { "nth-of-type", Pseudo::NthOfType },
            { "nth-last-of-type", Pseudo::NthLastOfType } };
        if (const auto it = kNth.constFind(name); it != kNth.constEnd()) {
            s.pseudo = *it;
            qsizetype end = argumentEnd();
            // "An+B of S" (child forms only): the selector list S may hold parentheses of its own.
            if (s.pseudo == Pseudo::NthChild || s.pseudo == Pseudo::NthLastChild) {
                static const QRegularExpression kOf(QStringLiteral("\\s+of(\\s+|$)"));
                const QRegularExpressionMatch of = kOf.match(m_s, m_i);
                // The search runs over all the remaining text, so an " of " behind the closing
                // parenthesis must not be taken for this one.
                if (of.hasMatch() && of.capturedStart() < end) {
                    // In ":nth-child(2n+1 of li.a)" parseNth() gets "2n+1", and innerList() starts
                    // at "li.a" and also takes the ")".
                    s.nth = parseNth(QStringView(m_s).mid(m_i, of.capturedStart() - m_i));
                    m_i = of.capturedEnd();
                    s.inner = innerList(false);
                    return s;
                }
            }
            s.nth = parseNth(QStringView(m_s).mid(m_i, end - m_i));
            // m_i must be moved by hand here, as parseNth() works on a view and does not advance
            // it.
            m_i = end;
            closeArgument();
            return s;
        }
        // Specificity plays no part in matching, so :where() can be treated as :is().
        if (name == QLatin1String("not") || name == QLatin1String("is") || name == QLatin1String("matches")
            || name == QLatin1String("where")) {
            s.pseudo = name == QLatin1String("not") ? Pseudo::Not : Pseudo::Is;
            s.inner = innerList(false);
            return s;
        }
        if (name == QLatin1String("has")) {
            if (m_inHas)
                fail(QStringLiteral(":has() inside :has()"));
            s.pseudo = Pseudo::Has;
            s.inner = innerList(true);
            return s;
        }
        if (name == QLatin1String("lang")) {
            s.pseudo = Pseudo::Lang;
            // Ranges may be names or quoted strings, separated by commas.
            for (;;) {
                skipWs();
                if (peek() == u'"' || peek() == u'\'')
                    s.languages << readString();
                else
                    s.languages << readIdent();
                skipWs();
                if (peek() != u',')
                    break;
                ++m_i;
            }
            closeArgument();
            return s;
        }
        // The one error reported as unsupported: the syntax may be right, but this parser has no
        // meaning for the function.
        fail(QStringLiteral("unsupported pseudo-class :") + name + u'(', true);
    }

    const QString &m_s;
    qsizetype m_i = 0;
    int m_depth = 0;
    bool m_inHas = false;
};

// Throws CssSelectorError for text that is no selector. Blank text gets a message of its own; the
// outermost list is not nested, so a stray ")" is an error.
CssSelector CssSelector::parse(const QString &text)
{
    CssParser parser(text);
    if (text.trimmed().isEmpty())
        throw CssSelectorError(QStringLiteral("empty selector"), false);
    return parser.parseList(false);
}

// Matching over one tree, with what it learns kept for the length of one query: results per
// element and compound, whether any earlier sibling or ancestor matches a compound (so "~" and
// descendant chains stay linear), the same forwards for the relative selectors of :has(),
// positions among the siblings matching an "of S" list, and the form states that depend on other
// elements. What it keeps is bounded: past kMemoLimit entries it starts afresh.
struct CssMatcher {
    // Together with the table being at most half full, this holds it to 2^21 slots.
    static constexpr size_t kMemoLimit = size_t(1) << 20;

    // Answers by selector and key in one flat table (open addressing, at most half full).
    class Memo
    {
    public:
        // The pointer leads into the table and is good only until the next insert(), so callers
        // copy the answer at once. The probe comes to an end because at least half of the slots
        // are empty.
        const bool *find(const void *sel, std::uint64_t key) const
        {
            if (m_slots.empty())
                return nullptr;
            for (size_t i = slotOf(sel, key);; i = (i + 1) & (m_slots.size() - 1)) {
                const Slot &s = m_slots[i];
                if (!s.sel)
                    return nullptr;
                if (s.sel == sel && s.key == key)
                    return &s.value;
            }
        }
        void insert(const void *sel, std::uint64_t key, bool value)
        {
            // Forgetting is harmless for results: an answer that is gone is worked out again.
            if (m_used >= kMemoLimit) {
                m_slots.assign(m_slots.size(), Slot {});
                m_used = 0;
            }
            // Also makes the first table, since any entry is too many for zero slots. It has to
            // come before the probe, which needs a free slot and a size to wrap at.
            if (2 * (m_used + 1) > m_slots.size())
                grow();
            for (size_t i = slotOf(sel, key);; i = (i + 1) & (m_slots.size() - 1)) {
                Slot &s = m_slots[i];
                if (!s.sel) {
                    s = { sel, key, value };
                    ++m_used;
                    return;
                }
                if (s.sel == sel && s.key == key) {
                    s.value = value;
                    return;
                }
            }
        }

    private:
        struct Slot {
            const void *sel = nullptr;
            std::uint64_t key = 0;
            bool value = false;
        };
        size_t slotOf(const void *sel, std::uint64_t key) const
        {
            // The low bits of the product depend only on the low bits of the input, so the slot is
            // taken from bit 20 up. The mask works because the number of slots is a power of two.
            const std::uint64_t h
                = (std::uint64_t(reinterpret_cast<std::uintptr_t>(sel)) ^ key) * 0x9E3779B97F4A7C15ull;
            return size_t(h >> 20) & (m_slots.size() - 1);
        }
        void grow()
        {
            // Sizes go 1024, 2048 and so on. Slots depend on the size, so each entry is inserted
            // anew, and m_used starts from 0 because insert() counts them again.
            std::vector<Slot> old(std::max<size_t>(1024, m_slots.size() * 2));
            old.swap(m_slots);
            m_used = 0;
            for (const Slot &s : old)
                if (s.sel)
                    insert(s.sel, s.key, s.value);
        }
        std::vector<Slot> m_slots;
        size_t m_used = 0;
    };

    // When set, ids and classes are compared without regard to case.
    bool quirks = false;
    Memo memo;
    // For each "An+B of S" selector, by its address: an element's position from the start and from
    // the end.
    std::unordered_map<const void *, std::unordered_map<const HtmlNode *, std::pair<int, int>>> ofPositions;
    size_t ofPositionCount = 0;
    // A null is an answer too: this select shows no option as chosen.
    std::unordered_map<const HtmlNode *, const HtmlNode *> selectedOption; // per select element
    // Empty until the first question, which tells "not collected yet" from "no checked radio
    // buttons".
    std::optional<QHash<QString, const HtmlNode *>> checkedRadios; // per group: the one that stays checked

    // How the answer of an entry relates to its element: the element itself matches compounds
    // [0..index]; an earlier sibling or an ancestor does; the element matches compounds
    // [index..] of a relative selector going forwards; a later sibling does.
    enum Relation : std::uint64_t { Self = 0, EarlierSibling = 1, Ancestor = 2, Forward = 3, LaterSibling = 4 };

    // Bits 0 to 2 hold the relation, 3 to 11 the compound and the rest the node's index, which
    // must be unique in the tree. Node 5, compound 2, Ancestor gives 5 * 4096 + 2 * 8 + 2 = 20498.
    static std::uint64_t key(const HtmlNode *n, int index, Relation r)
    {
        return (std::uint64_t(unsigned(n->index)) << 12) | (std::uint64_t(unsigned(index)) << 3) | r;
    }

    const bool *known(const CssComplexSelector &sel, std::uint64_t k) const { return memo.find(&sel, k); }

    void remember(const CssComplexSelector &sel, std::uint64_t k, bool value) { memo.insert(&sel, k, value); }

    // Null at the top of the tree and directly inside a template, so selectors do not reach from a
    // template's contents to what surrounds it.
    static const HtmlNode *parentElement(const HtmlNode *n)
    {
        const HtmlNode *p = n->parent;
        return p && p->isElement() && !p->isTemplate ? p : nullptr;
    }

    // Each element is asked once per list in a query, so the answer of a whole selector is not kept.
    bool matches(const CssSelector &sel, const HtmlNode *n)
    {
        // Starts at the last compound, the one that describes the element itself.
        const auto whole = [&](int i) {
            const CssComplexSelector &c = *sel.m_list[size_t(i)];
            return matchAt(c, int(c.compounds.size()) - 1, n);
        };
        if (!sel.m_index) {
            for (size_t i = 0; i < sel.m_list.size(); ++i)
                if (whole(int(i)))
                    return true;
            return false;
        }
        const CssListIndex &index = *sel.m_index;
        const auto any = [&](const QHash<QString, std::vector<int>> &bucket, const QString &key) {
            const auto it = bucket.constFind(key);
            return it != bucket.constEnd() && std::any_of(it->begin(), it->end(), whole);
        };
        // The rest have no key to look up, so they are tried for every element. The buckets that
        // follow only offer candidates; each is still tested in full.
        if (std::any_of(index.rest.begin(), index.rest.end(), whole))
            return true;
        if (!index.byType.isEmpty() && any(index.byType, n->tag.toLower()))
            return true;
        if (!index.byId.isEmpty())
            if (const QString *id = n->attribute(QStringLiteral("id")); id && any(index.byId, id->toLower()))
                return true;
        if (!index.byClass.isEmpty()) {
            if (const QString *classes = n->attribute(QStringLiteral("class"))) {
                // A class repeated in the attribute, even in another case, leads to the same
                // bucket and need not be tried twice.
                QSet<QString> seen;
                for (QStringView w : words(*classes)) {
                    const QString key = w.toString().toLower();
                    if (!seen.contains(key) && any(index.byClass, key))
                        return true;
                    seen.insert(key);
                }
            }
        }
        return false;
    }

    // Whether compound [index] costs more to test than to look up: it reaches other elements.
    static bool costly(const Compound &c)
    {
        return std::any_of(c.simples.begin(), c.simples.end(), [](const SimpleSelector &s) {
            return s.kind == SimpleSelector::Kind::PseudoClass
                && (s.inner || s.pseudo == Pseudo::Checked || s.pseudo == Pseudo::Disabled
                    || s.pseudo == Pseudo::Enabled || s.pseudo == Pseudo::Lang);
        });
    }

    bool matchFrom(const CssComplexSelector &sel, int index, const HtmlNode *n)
    {
        // With nothing to the left and only its own data to look at, testing the element is
        // cheaper than a lookup.
        if (index == 0 && !costly(sel.compounds.front()))
            return matchCompound(sel.compounds.front(), n);
        const std::uint64_t k = key(n, index, Self);
        if (const bool *answer = known(sel, k))
            return *answer;
        const bool ok = matchAt(sel, index, n);
        remember(sel, k, ok);
        return ok;
    }

    // Whether a node reached by `step` from n (repeatedly) passes `test`; every node on the way
    // learns the answer, so no walk is repeated.
    template <typename Step, typename Test>
    bool anyAlong(const CssComplexSelector &sel, int index, const HtmlNode *n, Relation relation, Step step, Test test)
    {
        // A key here speaks of the nodes beyond cur, not of cur itself. Take siblings A, B, C, D
        // where only A passes: starting at D, the walk learns "true" for D, C and B, so a later
        // question from C is a single lookup. An answer already known ends the walk and holds for
        // all nodes passed, since those in between failed the test.
        std::vector<std::uint64_t> walked;
        bool found = false;
        for (const HtmlNode *cur = n;;) {
            const std::uint64_t k = key(cur, index, relation);
            if (const bool *answer = known(sel, k)) {
                found = *answer;
                break;
            }
            walked.push_back(k);
            const HtmlNode *next = step(cur);
            if (!next)
                break;
            if (test(next)) {
                found = true;
                break;
            }
            cur = next;
        }
        for (std::uint64_t k : walked)
            remember(sel, k, found);
        return found;
    }

    bool matchAt(const CssComplexSelector &sel, int index, const HtmlNode *n)
    {
        // The element's own compound is tested first; most elements fail there and no other node
        // is visited.
        const Compound &compound = sel.compounds[size_t(index)];
        if (!matchCompound(compound, n))
            return false;
        if (index == 0)
            return true;
        const QChar comb = compound.combinator;
        if (comb == u'>') {
            const HtmlNode *p = parentElement(n);
            return p && matchFrom(sel, index - 1, p);
        }
        if (comb == u'+')
            return n->previousElement && matchFrom(sel, index - 1, n->previousElement);
        // Tests the whole left part and not just the next compound. For "a > b c" a near b without
        // an a as parent fails, and the walk goes on to a b further up.
        const auto earlier = [&](const HtmlNode *c) { return matchFrom(sel, index - 1, c); };
        if (comb == u'~')
            return anyAlong(
                sel, index - 1, n, EarlierSibling, [](const HtmlNode *c) { return c->previousElement; }, earlier);
        return anyAlong(sel, index - 1, n, Ancestor, &parentElement, earlier);
    }

    // A relative selector read forwards: whether n matches compound `index` and the compounds
    // after it stand to n as their combinators say. Nothing here depends on the :has() element,
    // so the answers serve every element of the query.
    bool forward(const CssComplexSelector &sel, int index, const HtmlNode *n)
    {
        const std::uint64_t k = key(n, index, Forward);
        if (const bool *answer = known(sel, k))
            return *answer;
        // For the last compound there is nothing left to follow, so the element's own match
        // decides.
        const bool ok = matchCompound(sel.compounds[size_t(index)], n)
            && (size_t(index) + 1 == sel.compounds.size() || follows(sel, index + 1, n));
        remember(sel, k, ok);
        return ok;
    }

    // Whether an element stands to `anchor` as the combinator of compound `index` says and
    // matches forwards from there.
    bool follows(const CssComplexSelector &sel, int index, const HtmlNode *anchor)
    {
        // Index 0 is the start of the argument, with its leading combinator: for ":has(> a b)" a
        // child "a" is sought first, then a "b" anywhere below it.
        const QChar comb = sel.compounds[size_t(index)].combinator;
        if (comb == u'+')
            return anchor->nextElement && forward(sel, index, anchor->nextElement);
        if (comb == u'~')
            return anyAlong(
                sel, index, anchor, LaterSibling, [](const HtmlNode *c) { return c->nextElement; },
                [&](const HtmlNode *c) { return forward(sel, index, c); });
        if (anchor->isTemplate) // a template's contents are no children of it
            return false;
        if (comb == u'>') {
            for (const HtmlNode *c : anchor->children)
                if (c->isElement() && forward(sel, index, c))
                    return true;
            return false;
        }
        // Children go on in reverse, so they come off in document order. The explicit stack keeps
        // deep trees from using up the call stack.
        std::vector<const HtmlNode *> stack(anchor->children.rbegin(), anchor->children.rend());
        while (!stack.empty()) {
            const HtmlNode *e = stack.back();
            stack.pop_back();
            if (!e->isElement())
                continue;
            if (forward(sel, index, e))
                return true;
            // The template itself may match, but its contents are skipped.
            if (!e->isTemplate)
                stack.insert(stack.end(), e->children.rbegin(), e->children.rend());
        }
        return false;
    }

    bool matchCompound(const Compound &c, const HtmlNode *n)
    {
        for (const SimpleSelector &s : c.simples)
            if (!matchSimple(s, n))
                return false;
        return true;
    }

    // The words are views into s, so s must outlive the list. Runs of white space give no empty
    // words.
    static QList<QStringView> words(const QString &s)
    {
        QList<QStringView> out;
        qsizetype i = 0;
        while (i < s.size()) {
            while (i < s.size() && s[i].isSpace())
                ++i;
            const qsizetype start = i;
            while (i < s.size() && !s[i].isSpace())
                ++i;
            if (i > start)
                out << QStringView(s).mid(start, i - start);
        }
        return out;
    }

    // The attribute a selector names: in no namespace, or ("*|") in any by its local name.
    static const QString *selectedAttribute(const SimpleSelector &s, const HtmlNode *n)
    {
        // Foreign elements such as those of SVG keep the case of their names, so there the
        // selector counts as written.
        const QString &name = n->foreign ? s.name : s.lowerName;
        for (const HtmlNode::Attribute &a : n->attributes)
            if (s.anyNamespace ? a.localName() == name : !a.namespaced && a.name == name)
                return &a.value;
        return nullptr;
    }

    static bool matchAttribute(const SimpleSelector &s, const HtmlNode *n)
    {
        const QString *v = selectedAttribute(s, n);
        if (!v)
            return false;
        // By default [type=TEXT] finds type="text" on an HTML element, as "type" is in the list,
        // but an attribute outside the list compares exactly. The flag s restores exact comparison
        // for those in the list.
        const bool ignoreCase = s.caseMode == CaseMode::Insensitive
            || (s.caseMode == CaseMode::Default && !n->foreign && caseInsensitiveAttributes().contains(s.lowerName));
        const Qt::CaseSensitivity cs = ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
        switch (s.op) {
        case AttrOp::Exists:
            return true;
        case AttrOp::Equals:
            return v->compare(s.value, cs) == 0;
        case AttrOp::Includes:
            if (s.value.isEmpty())
                return false;
            for (QStringView w : words(*v))
                if (w.compare(s.value, cs) == 0)
                    return true;
            return false;
        case AttrOp::DashMatch:
            // "en" matches "en" and "en-US" but not "english".
            return v->compare(s.value, cs) == 0 || v->startsWith(s.value + u'-', cs);
        case AttrOp::Prefix:
            // Every string starts with the empty one, so without this check [title^=""] would
            // match any title. The same holds for the two operators below.
            return !s.value.isEmpty() && v->startsWith(s.value, cs);
        case AttrOp::Suffix:
            return !s.value.isEmpty() && v->endsWith(s.value, cs);
        case AttrOp::Substring:
            return !s.value.isEmpty() && v->contains(s.value, cs);
        }
        return false;
    }

    bool matchSimple(const SimpleSelector &s, const HtmlNode *n)
    {
        const Qt::CaseSensitivity quirksCase = quirks ? Qt::CaseInsensitive : Qt::CaseSensitive;
        switch (s.kind) {
        case SimpleSelector::Kind::Universal:
            return true;
        case SimpleSelector::Kind::Type:
            return n->tag == (n->foreign ? s.name : s.lowerName);
        case SimpleSelector::Kind::Id: {
            const QString *v = n->attribute(QStringLiteral("id"));
            return v && v->compare(s.name, quirksCase) == 0;
        }
        case SimpleSelector::Kind::Class: {
            const QString *v = n->attribute(QStringLiteral("class"));
            if (!v)
                return false;
            for (QStringView w : words(*v))
                if (w.compare(s.name, quirksCase) == 0)
                    return true;
            return false;
        }
        case SimpleSelector::Kind::Attribute:
            return matchAttribute(s, n);
        case SimpleSelector::Kind::PseudoClass:
            return matchPseudo(s, n);
        }
        return false;
    }

    // Position among the siblings that match `of` (from 1; 0 for an element that does not).
    int positionOf(const SimpleSelector &s, const HtmlNode *n, bool fromEnd)
    {
        if (const auto known = ofPositions.find(&s); known != ofPositions.end())
            if (const auto it = known->second.find(n); it != known->second.end())
                return fromEnd ? it->second.second : it->second.first;
        // A node without a parent has no siblings to count, and 0 makes nth() false.
        if (!n->parent)
            return 0;
        if (ofPositionCount + n->parent->children.size() > kMemoLimit) {
            ofPositions.clear();
            ofPositionCount = 0;
        }
        // Every sibling learns its position at once (0 for those that do not match).
        auto &positions = ofPositions[&s];
        std::vector<const HtmlNode *> matching;
        for (const HtmlNode *c : n->parent->children) {
            if (!c->isElement())
                continue;
            if (matches(*s.inner, c))
                matching.push_back(c);
            else
                positions[c] = { 0, 0 };
        }
        // With the children li.a, li, li.a and S = ".a", the first gets {1, 2}, the second keeps
        // {0, 0} and the third gets {2, 1}.
        for (size_t i = 0; i < matching.size(); ++i)
            positions[matching[i]] = { int(i + 1), int(matching.size() - i) };
        ofPositionCount += n->parent->children.size();
        const auto &p = positions[n];
        return fromEnd ? p.second : p.first;
    }

    bool nth(const SimpleSelector &s, const HtmlNode *n, bool ofType, bool fromEnd)
    {
        int position;
        // Without "of S" the positions are already stored in the node.
        if (s.inner)
            position = positionOf(s, n, fromEnd);
        else if (ofType)
            position = fromEnd ? n->typeFromEnd : n->typeIndex;
        else
            position = fromEnd ? n->siblingFromEnd : n->siblingIndex;
        // A position of 0 must be refused here, as the formula would accept it: for "n", 0 is
        // reached with n = 0.
        return position > 0 && s.nth.matches(position);
    }

    static bool isHtml(const HtmlNode *n, const char *tag) { return !n->foreign && n->tag == QLatin1String(tag); }

    // Disabled by its own attribute, an optgroup, or a disabled fieldset outside that fieldset's
    // first legend.
    static bool disabled(const HtmlNode *n)
    {
        if (n->foreign)
            return false;
        static const QSet<QString> kControls { "button", "input", "select", "textarea", "fieldset" };
        const bool hasAttribute = n->attribute(QStringLiteral("disabled")) != nullptr;
        if (isHtml(n, "optgroup"))
            return hasAttribute;
        // An option also takes over the attribute from the optgroup directly around it.
        if (isHtml(n, "option"))
            return hasAttribute
                || (n->parent && isHtml(n->parent, "optgroup") && n->parent->attribute(QStringLiteral("disabled")));
        if (!kControls.contains(n->tag))
            return false;
        if (hasAttribute)
            return true;
        // child is the node directly below p on the way up from n, which is what has to be
        // compared with the legend. For an input in the first legend of a disabled fieldset, child
        // is that legend and the search goes on to outer fieldsets. Without a legend, firstLegend
        // is null and the control is disabled.
        for (const HtmlNode *child = n, *p = parentElement(n); p; child = p, p = parentElement(p)) {
            if (!isHtml(p, "fieldset") || !p->attribute(QStringLiteral("disabled")))
                continue;
            const HtmlNode *firstLegend = nullptr;
            for (const HtmlNode *c : p->children) {
                if (c->isElement() && isHtml(c, "legend")) {
                    firstLegend = c;
                    break;
                }
            }
            if (child != firstLegend)
                return true;
        }
        return false;
    }

    static bool enabled(const HtmlNode *n)
    {
        static const QSet<QString> kForm { "button", "input", "select", "textarea", "optgroup", "option", "fieldset" };
        // Not just the opposite of disabled(): a div is neither enabled nor disabled.
        return !n->foreign && kForm.contains(n->tag) && !disabled(n);
    }

    // The option a select shows as chosen: the last one marked selected, else, for a drop-down
    // list, the first one not disabled. Null for lists of several rows or choices.
    const HtmlNode *chosenOption(const HtmlNode *select)
    {
        if (const auto it = selectedOption.find(select); it != selectedOption.end())
            return it->second;
        std::vector<const HtmlNode *> options;
        // Looks at direct options and at those one level down in an optgroup, in document order,
        // which "last marked" and "first not disabled" rely on.
        for (const HtmlNode *c : select->children) {
            if (isHtml(c, "option"))
                options.push_back(c);
            else if (isHtml(c, "optgroup"))
                for (const HtmlNode *o : c->children)
                    if (isHtml(o, "option"))
                        options.push_back(o);
        }
        const bool multiple = select->attribute(QStringLiteral("multiple")) != nullptr;
        // A missing size, or one that is no number, gives 0 and counts as a drop-down list.
        const int size
            = select->attribute(QStringLiteral("size")) ? select->attribute(QStringLiteral("size"))->toInt() : 0;
        const HtmlNode *chosen = nullptr;
        if (!multiple) {
            for (const HtmlNode *o : options)
                if (o->attribute(QStringLiteral("selected")))
                    chosen = o;
            // A list showing several rows has no option chosen by default.
            if (!chosen && size <= 1)
                for (const HtmlNode *o : options)
                    if (!disabled(o)) {
                        chosen = o;
                        break;
                    }
        }
        selectedOption[select] = chosen;
        return chosen;
    }

    // The name attribute must be present, as it is read without a check. A radio "size" inside a
    // form with node index 12 gives "12\nsize", and one outside any form "\nsize". The "#" keeps a
    // form id "12" apart from that index.
    static QString radioGroup(const HtmlNode *n)
    {
        QString form;
        if (const QString *f = n->attribute(QStringLiteral("form")))
            form = u'#' + *f;
        else
            for (const HtmlNode *p = parentElement(n); p; p = parentElement(p))
                if (isHtml(p, "form")) {
                    form = QString::number(p->index);
                    break;
                }
        return form + u'\n' + *n->attribute(QStringLiteral("name"));
    }

    // A radio button marked checked stays checked unless a later one of its group is too.
    bool radioChecked(const HtmlNode *n)
    {
        const QString *name = n->attribute(QStringLiteral("name"));
        // Without a name there is no group, so the button's own mark decides.
        if (!name || name->isEmpty())
            return true;
        if (!checkedRadios) {
            checkedRadios.emplace();
            const HtmlNode *top = n;
            while (top->parent)
                top = top->parent;
            // One walk over the whole tree, from its top, collects all groups at once. Nodes come
            // off the stack in document order, which makes the last insert for a group the last
            // checked button in the page.
            std::vector<const HtmlNode *> stack { top };
            while (!stack.empty()) {
                const HtmlNode *c = stack.back();
                stack.pop_back();
                if (isHtml(c, "input") && c->attribute(QStringLiteral("checked"))
                    && c->attribute(QStringLiteral("name")) && c->attribute(QStringLiteral("type"))
                    && c->attribute(QStringLiteral("type"))->compare(QLatin1String("radio"), Qt::CaseInsensitive) == 0)
                    checkedRadios->insert(radioGroup(c), c); // later ones replace earlier ones
                for (auto it = c->children.rbegin(); it != c->children.rend(); ++it)
                    stack.push_back(*it);
            }
        }
        // Expects n to carry the checked attribute itself, which checked() has made sure of.
        return checkedRadios->value(radioGroup(n)) == n;
    }

    bool checked(const HtmlNode *n)
    {
        if (isHtml(n, "input")) {
            const QString *type = n->attribute(QStringLiteral("type"));
            if (!type || !n->attribute(QStringLiteral("checked")))
                return false;
            if (type->compare(QLatin1String("checkbox"), Qt::CaseInsensitive) == 0)
                return true;
            return type->compare(QLatin1String("radio"), Qt::CaseInsensitive) == 0 && radioChecked(n);
        }
        if (!isHtml(n, "option"))
            return false;
        // The select is either the parent or, for an option in an optgroup, the grandparent.
        const HtmlNode *select = n->parent && isHtml(n->parent, "optgroup") ? n->parent->parent : n->parent;
        // With several choices allowed, or no select around it, each option stands for itself.
        if (!select || !isHtml(select, "select") || select->attribute(QStringLiteral("multiple")))
            return n->attribute(QStringLiteral("selected")) != nullptr;
        return chosenOption(select) == n;
    }

    static bool lang(const SimpleSelector &s, const HtmlNode *n)
    {
        const QString *language = nullptr;
        // The nearest element with a language decides, and on one element xml:lang goes before
        // lang. An empty value ends the search as well, so it hides the language set further out
        // and matches no range.
        for (const HtmlNode *p = n; p && p->isElement() && !language; p = p->parent) {
            language = p->attribute(QStringLiteral("xml:lang"));
            if (!language)
                language = p->attribute(QStringLiteral("lang"));
        }
        if (!language || language->isEmpty())
            return false;
        for (const QString &range : s.languages) {
            if (range.isEmpty())
                continue;
            if (language->compare(range, Qt::CaseInsensitive) == 0
                || language->startsWith(range + u'-', Qt::CaseInsensitive))
                return true;
        }
        return false;
    }

    // Whether an element relative to n (below it, or after it and below those) matches.
    bool has(const SimpleSelector &s, const HtmlNode *n)
    {
        // Goes through the list itself, as the index files selectors by their last compound while
        // this search begins with the first.
        for (const auto &c : s.inner->m_list)
            if (follows(*c, 0, n))
                return true;
        return false;
    }

    bool matchPseudo(const SimpleSelector &s, const HtmlNode *n)
    {
        switch (s.pseudo) {
        case Pseudo::FirstChild:
            return n->siblingIndex == 1;
        case Pseudo::LastChild:
            return n->siblingFromEnd == 1;
        case Pseudo::OnlyChild:
            return n->siblingIndex == 1 && n->siblingFromEnd == 1;
        case Pseudo::FirstOfType:
            return n->typeIndex == 1;
        case Pseudo::LastOfType:
            return n->typeFromEnd == 1;
        case Pseudo::OnlyOfType:
            return n->typeIndex == 1 && n->typeFromEnd == 1;
        case Pseudo::Empty:
            if (n->isTemplate) // its contents are no children of it
                return true;
            // Comments do not count, but text made of white space does.
            for (const HtmlNode *c : n->children)
                if (c->isElement() || (c->type == HtmlNode::Type::Text && !c->text.isEmpty()))
                    return false;
            return true;
        case Pseudo::Root:
            return n->parent && n->parent->type == HtmlNode::Type::Document;
        case Pseudo::Checked:
            return checked(n);
        case Pseudo::Disabled:
            return disabled(n);
        case Pseudo::Enabled:
            return enabled(n);
        case Pseudo::Link:
            return (isHtml(n, "a") || isHtml(n, "area")) && n->attribute(QStringLiteral("href"));
        case Pseudo::NthChild:
            return nth(s, n, false, false);
        case Pseudo::NthLastChild:
            return nth(s, n, false, true);
        case Pseudo::NthOfType:
            return nth(s, n, true, false);
        case Pseudo::NthLastOfType:
            return nth(s, n, true, true);
        case Pseudo::Not:
            // An element matching any one of the alternatives is excluded, so ":not(a, b)" means
            // neither.
            return !matches(*s.inner, n);
        case Pseudo::Is:
            return matches(*s.inner, n);
        case Pseudo::Has:
            return has(s, n);
        case Pseudo::Lang:
            return lang(s, n);
        case Pseudo::Never:
            return false;
        }
        return false;
    }
};

// The element must not be null. The matcher lives for this one call, so when many elements of a
// tree are asked about, querySelectorAll() saves work by sharing one.
bool CssSelector::matches(const HtmlNode *element) const
{
    if (!element->isElement())
        return false;
    CssMatcher matcher;
    return matcher.matches(*this, element);
}

// Results come in document order and do not include the element itself. Compounds further left may
// still match it or its ancestors, since matching climbs past the starting point. A negative limit
// means no limit, and 0 gives an empty list. Throws CssSelectorError for a bad selector, before
// anything is searched.
QList<HtmlElement> CssSelector::querySelectorAll(const HtmlElement &element, const QString &selector, qsizetype limit)
{
    const CssSelector sel = parse(selector);
    // Declared after sel, whose addresses it uses as keys, and shared by all elements of the walk.
    CssMatcher matcher;
    matcher.quirks = element.tree() && element.tree()->quirks();
    QList<HtmlElement> out;
    std::vector<const HtmlNode *> stack;
    const HtmlNode *root = element.node();
    if (!root->isTemplate) // a template's contents are a fragment of their own
        for (auto it = root->children.rbegin(); it != root->children.rend(); ++it)
            stack.push_back(*it);
    while (!stack.empty() && (limit < 0 || out.size() < limit)) {
        const HtmlNode *n = stack.back();
        stack.pop_back();
        if (!n->isElement())
            continue;
        // Each match is wrapped through the starting element.
        if (matcher.matches(sel, n))
            out << element.wrap(n);
        if (!n->isTemplate)
            for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
                stack.push_back(*it);
    }
    return out;
}
