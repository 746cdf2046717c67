#include "CssSelector.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <cstdint>
#include <optional>
#include <unordered_map>

namespace {

enum class AttrOp { Exists, Equals, Includes, DashMatch, Prefix, Suffix, Substring };
enum class CaseMode { Default, Insensitive, Sensitive };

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
    static constexpr std::int64_t kLimit = std::int64_t(1) << 62;
    std::int64_t a = 0;
    std::int64_t b = 0;
    bool matches(std::int64_t position) const // position counts from 1
    {
        if (a == 0)
            return position == b;
        const std::int64_t diff = position - b;
        return diff % a == 0 && diff / a >= 0;
    }
};

struct SimpleSelector {
    enum class Kind { Type, Universal, Id, Class, Attribute, PseudoClass } kind = Kind::Type;
    QString name {}; // tag, id, class or attribute name as written
    QString lowerName {}; // tag or attribute name for HTML elements
    QString value {}; // attribute value
    AttrOp op = AttrOp::Exists;
    CaseMode caseMode = CaseMode::Default;
    Pseudo pseudo = Pseudo::Root;
    Nth nth {};
    std::shared_ptr<CssSelector> inner {}; // :not / :is / :has argument, the "of S" of :nth-child
    QStringList languages {}; // :lang ranges
};

struct Compound {
    std::vector<SimpleSelector> simples;
    QChar combinator; // relation to the compound on its left: ' ', '>', '+', '~' (for the first: of a
                      // relative selector, to the :has() element; else null)
};

// Attributes whose values HTML compares without regard to case on HTML elements.
const QSet<QString> &caseInsensitiveAttributes()
{
    static const QSet<QString> names { "accept", "accept-charset", "align", "alink", "axis", "bgcolor", "charset",
        "checked", "clear", "codetype", "color", "compact", "declare", "defer", "dir", "direction", "disabled",
        "enctype", "face", "frame", "hreflang", "http-equiv", "lang", "language", "link", "media", "method", "multiple",
        "nohref", "noresize", "noshade", "nowrap", "readonly", "rel", "rev", "rules", "scope", "scrolling", "selected",
        "shape", "target", "text", "type", "valign", "valuetype", "vlink" };
    return names;
}

} // namespace

struct CssComplexSelector {
    std::vector<Compound> compounds;
    bool relative = false; // an argument of :has(): compounds[0].combinator relates to that element
};

CssSelector::CssSelector() = default;
CssSelector::~CssSelector() = default;
CssSelector::CssSelector(CssSelector &&) noexcept = default;
CssSelector &CssSelector::operator=(CssSelector &&) noexcept = default;

class CssParser
{
public:
    explicit CssParser(const QString &s, int depth = 0)
        : m_s(s)
        , m_depth(depth)
    {
    }

    // A comma-separated list; nested lists end at ")" or at the end of the text.
    CssSelector parseList(bool nested, bool relative = false)
    {
        if (m_depth > 32)
            fail(QStringLiteral("selector nested too deeply"));
        CssSelector out;
        for (;;) {
            skipWs();
            out.m_list.push_back(std::make_unique<CssComplexSelector>(parseComplex(relative)));
            skipWs();
            if (atEnd())
                break;
            if (peek() == u',') {
                ++m_i;
                continue;
            }
            if (nested && peek() == u')')
                break;
            fail(QStringLiteral("unexpected character"));
        }
        return out;
    }

private:
    [[noreturn]] void fail(const QString &why, bool unsupported = false) const
    {
        throw CssSelectorError(why + QStringLiteral(" in selector: ") + m_s, unsupported);
    }
    bool atEnd() const { return m_i >= m_s.size(); }
    QChar peek(qsizetype ahead = 0) const { return m_i + ahead < m_s.size() ? m_s[m_i + ahead] : QChar(); }
    static bool isWs(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; }
    bool skipWs()
    {
        bool any = false;
        while (!atEnd() && isWs(peek())) {
            ++m_i;
            any = true;
        }
        return any;
    }
    static bool isNameStart(QChar c) { return c.isLetter() || c == u'_' || c.unicode() >= 0x80; }
    static bool isNameChar(QChar c) { return isNameStart(c) || c.isDigit() || c == u'-'; }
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
        while (!atEnd() && digits < 6 && hex(peek()) >= 0) {
            code = code * 16 + uint(hex(peek()));
            ++m_i;
            ++digits;
        }
        if (digits == 0) {
            out += peek();
            ++m_i;
            return;
        }
        if (!atEnd() && isWs(peek()))
            ++m_i;
        if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            code = 0xFFFD;
        const char32_t c32 = char32_t(code);
        out += QString::fromUcs4(&c32, 1);
    }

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
        const QChar quote = m_s[m_i++];
        QString out;
        while (!atEnd() && peek() != quote) {
            if (peek() == u'\n')
                fail(QStringLiteral("line break in string"));
            if (peek() == u'\\') {
                if (m_i + 1 < m_s.size() && (m_s[m_i + 1] == u'\n')) {
                    m_i += 2;
                    continue;
                }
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

    CssComplexSelector parseComplex(bool relative)
    {
        CssComplexSelector out;
        out.relative = relative;
        QChar leading = u' ';
        if (relative && (peek() == u'>' || peek() == u'+' || peek() == u'~')) {
            leading = peek();
            ++m_i;
            skipWs();
        }
        Compound first = parseCompound();
        first.combinator = relative ? leading : QChar();
        out.compounds.push_back(std::move(first));
        for (;;) {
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
        if (peek() == u'*' && peek(1) == u'|' && peek(2) != u'=') {
            m_i += 2;
            return false;
        }
        if (peek() == u'|' && peek(1) != u'=') {
            ++m_i;
            return true;
        }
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

    Compound parseCompound()
    {
        Compound c;
        const std::optional<bool> noNamespace = namespacePrefix();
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
        if (c.simples.empty())
            fail(QStringLiteral("expected a selector"));
        return c;
    }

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
        namespacePrefix(); // attributes without a namespace are the ones "|" names
        s.name = readIdent();
        s.lowerName = s.name.toLower();
        skipWs();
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
        if (peek() == u'"' || peek() == u'\'')
            s.value = readString();
        else
            s.value = readIdent();
        skipWs();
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
            v = v >= Nth::kLimit / 10 ? Nth::kLimit : v * 10 + (c.unicode() - '0');
        }
        return v;
    }

    Nth parseNth(const QString &arg)
    {
        QString t = arg;
        t.remove(u' ').remove(u'\t').remove(u'\n').remove(u'\r').remove(u'\f');
        t = t.toLower();
        if (t == QLatin1String("odd"))
            return { 2, 1 };
        if (t == QLatin1String("even"))
            return { 2, 0 };
        auto bad = [&]() { fail(QStringLiteral("bad nth argument")); };
        auto signedNumber = [&](QStringView text, bool allowBare) -> std::int64_t {
            std::int64_t sign = 1;
            if (text.startsWith(u'+') || text.startsWith(u'-')) {
                sign = text.startsWith(u'-') ? -1 : 1;
                text = text.mid(1);
            }
            if (text.isEmpty() && allowBare)
                return sign;
            const std::optional<std::int64_t> v = saturatedNumber(text);
            if (!v)
                bad();
            return sign * *v;
        };
        Nth out;
        const qsizetype n = t.indexOf(u'n');
        if (n < 0) {
            out.b = signedNumber(t, false);
            return out;
        }
        out.a = signedNumber(QStringView(t).left(n), true);
        const QStringView rest = QStringView(t).mid(n + 1);
        if (!rest.isEmpty()) {
            if (rest[0] != u'+' && rest[0] != u'-')
                bad();
            out.b = signedNumber(rest, false);
        }
        return out;
    }

    // The text up to the ")" closing the argument that starts here (or to the end).
    qsizetype argumentEnd() const
    {
        const qsizetype close = m_s.indexOf(u')', m_i);
        return close < 0 ? m_s.size() : close;
    }

    std::shared_ptr<CssSelector> innerList(bool relative)
    {
        CssParser inner(m_s, m_depth + 1);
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
            static const QSet<QString> kElements { "before", "after", "first-line", "first-letter", "marker",
                "placeholder", "selection", "backdrop", "file-selector-button", "cue" };
            if (!kElements.contains(readIdent().toLower()))
                fail(QStringLiteral("unknown pseudo-element"));
            return never();
        }
        const QString name = readIdent().toLower();
        SimpleSelector s { SimpleSelector::Kind::PseudoClass };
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
                if (of.hasMatch() && of.capturedStart() < end) {
                    s.nth = parseNth(m_s.mid(m_i, of.capturedStart() - m_i).trimmed());
                    m_i = of.capturedEnd();
                    s.inner = innerList(false);
                    return s;
                }
            }
            s.nth = parseNth(m_s.mid(m_i, end - m_i).trimmed());
            m_i = end;
            closeArgument();
            return s;
        }
        if (name == QLatin1String("not") || name == QLatin1String("is") || name == QLatin1String("matches")
            || name == QLatin1String("where")) {
            s.pseudo = name == QLatin1String("not") ? Pseudo::Not : Pseudo::Is;
            s.inner = innerList(false);
            return s;
        }
        if (name == QLatin1String("has")) {
            s.pseudo = Pseudo::Has;
            s.inner = innerList(true);
            return s;
        }
        if (name == QLatin1String("lang")) {
            s.pseudo = Pseudo::Lang;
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
        fail(QStringLiteral("unsupported pseudo-class :") + name + u'(', true);
    }

    const QString &m_s;
    qsizetype m_i = 0;
    int m_depth = 0;
};

CssSelector CssSelector::parse(const QString &text)
{
    CssParser parser(text);
    if (text.trimmed().isEmpty())
        throw CssSelectorError(QStringLiteral("empty selector"), false);
    return parser.parseList(false);
}

// Matching over one tree, with what it learns kept for the length of one query: results per
// element and compound, whether any earlier sibling or ancestor matches a compound (so "~" and
// descendant chains stay linear), positions among the siblings matching an "of S" list, and the
// form states that depend on other elements.
struct CssMatcher {
    bool quirks = false;
    const HtmlNode *scope = nullptr; // the :has() element a relative selector is anchored to
    std::unordered_map<const void *, std::unordered_map<std::uint64_t, bool>> memo;
    std::unordered_map<const void *, std::unordered_map<const HtmlNode *, std::pair<int, int>>> ofPositions;
    std::unordered_map<const HtmlNode *, const HtmlNode *> selectedOption; // per select element
    std::optional<QHash<QString, const HtmlNode *>> checkedRadios; // per group: the one that stays checked

    enum Relation : std::uint64_t { Self = 0, EarlierSibling = 1, Ancestor = 2 };

    static std::uint64_t key(const HtmlNode *n, int index, Relation r)
    {
        return (std::uint64_t(unsigned(n->index)) << 12) | (std::uint64_t(unsigned(index)) << 2) | r;
    }

    static const HtmlNode *parentElement(const HtmlNode *n)
    {
        const HtmlNode *p = n->parent;
        return p && p->isElement() && !p->isTemplate ? p : nullptr;
    }

    bool matches(const CssSelector &sel, const HtmlNode *n)
    {
        for (const auto &c : sel.m_list)
            if (matchFrom(*c, int(c->compounds.size()) - 1, n))
                return true;
        return false;
    }

    bool matchFrom(const CssComplexSelector &sel, int index, const HtmlNode *n)
    {
        auto &known = memo[&sel];
        const std::uint64_t k = key(n, index, Self);
        if (const auto it = known.find(k); it != known.end())
            return it->second;
        const bool ok = matchAt(sel, index, n);
        memo[&sel][k] = ok;
        return ok;
    }

    // Whether a node reached by `step` from n (repeatedly) matches compounds [0..index]; every node
    // on the way learns the answer, so no walk is repeated.
    template <typename Step>
    bool anyAlong(const CssComplexSelector &sel, int index, const HtmlNode *n, Relation relation, Step step)
    {
        std::vector<std::uint64_t> walked;
        bool found = false;
        for (const HtmlNode *cur = n;;) {
            const std::uint64_t k = key(cur, index, relation);
            auto &known = memo[&sel];
            if (const auto it = known.find(k); it != known.end()) {
                found = it->second;
                break;
            }
            walked.push_back(k);
            const HtmlNode *next = step(cur);
            if (!next)
                break;
            if (matchFrom(sel, index, next)) {
                found = true;
                break;
            }
            cur = next;
        }
        auto &known = memo[&sel];
        for (std::uint64_t k : walked)
            known[k] = found;
        return found;
    }

    // How the first compound of a relative selector stands to the :has() element.
    bool anchored(QChar combinator, const HtmlNode *n) const
    {
        if (combinator == u'>')
            return parentElement(n) == scope;
        if (combinator == u'+')
            return n->previousElement == scope;
        if (combinator == u'~')
            return scope->parent == n->parent && scope->siblingIndex < n->siblingIndex;
        for (const HtmlNode *p = parentElement(n); p; p = parentElement(p))
            if (p == scope)
                return true;
        return false;
    }

    bool matchAt(const CssComplexSelector &sel, int index, const HtmlNode *n)
    {
        const Compound &compound = sel.compounds[size_t(index)];
        if (!matchCompound(compound, n))
            return false;
        if (index == 0)
            return !sel.relative || anchored(compound.combinator, n);
        const QChar comb = compound.combinator;
        if (comb == u'>') {
            const HtmlNode *p = parentElement(n);
            return p && matchFrom(sel, index - 1, p);
        }
        if (comb == u'+')
            return n->previousElement && matchFrom(sel, index - 1, n->previousElement);
        if (comb == u'~')
            return anyAlong(sel, index - 1, n, EarlierSibling, [](const HtmlNode *c) { return c->previousElement; });
        return anyAlong(sel, index - 1, n, Ancestor, &parentElement);
    }

    bool matchCompound(const Compound &c, const HtmlNode *n)
    {
        for (const SimpleSelector &s : c.simples)
            if (!matchSimple(s, n))
                return false;
        return true;
    }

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

    static bool matchAttribute(const SimpleSelector &s, const HtmlNode *n)
    {
        const QString *v = n->attribute(n->foreign ? s.name : s.lowerName);
        if (!v)
            return false;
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
            return v->compare(s.value, cs) == 0 || v->startsWith(s.value + u'-', cs);
        case AttrOp::Prefix:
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
        auto &positions = ofPositions[&s];
        if (!positions.count(n) && n->parent) {
            std::vector<const HtmlNode *> matching;
            for (const HtmlNode *c : n->parent->children)
                if (c->isElement() && matches(*s.inner, c))
                    matching.push_back(c);
            for (size_t i = 0; i < matching.size(); ++i)
                positions[matching[i]] = { int(i + 1), int(matching.size() - i) };
            positions.emplace(n, std::pair { 0, 0 });
        }
        const auto &p = positions[n];
        return fromEnd ? p.second : p.first;
    }

    bool nth(const SimpleSelector &s, const HtmlNode *n, bool ofType, bool fromEnd)
    {
        int position;
        if (s.inner)
            position = positionOf(s, n, fromEnd);
        else if (ofType)
            position = fromEnd ? n->typeFromEnd : n->typeIndex;
        else
            position = fromEnd ? n->siblingFromEnd : n->siblingIndex;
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
        if (isHtml(n, "option"))
            return hasAttribute
                || (n->parent && isHtml(n->parent, "optgroup") && n->parent->attribute(QStringLiteral("disabled")));
        if (!kControls.contains(n->tag))
            return false;
        if (hasAttribute)
            return true;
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
        return !n->foreign && kForm.contains(n->tag) && !disabled(n);
    }

    // The option a select shows as chosen: the last one marked selected, else, for a drop-down
    // list, the first one not disabled. Null for lists of several rows or choices.
    const HtmlNode *chosenOption(const HtmlNode *select)
    {
        if (const auto it = selectedOption.find(select); it != selectedOption.end())
            return it->second;
        std::vector<const HtmlNode *> options;
        for (const HtmlNode *c : select->children) {
            if (isHtml(c, "option"))
                options.push_back(c);
            else if (isHtml(c, "optgroup"))
                for (const HtmlNode *o : c->children)
                    if (isHtml(o, "option"))
                        options.push_back(o);
        }
        const bool multiple = select->attribute(QStringLiteral("multiple")) != nullptr;
        const int size
            = select->attribute(QStringLiteral("size")) ? select->attribute(QStringLiteral("size"))->toInt() : 0;
        const HtmlNode *chosen = nullptr;
        if (!multiple) {
            for (const HtmlNode *o : options)
                if (o->attribute(QStringLiteral("selected")))
                    chosen = o;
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
        if (!name || name->isEmpty())
            return true;
        if (!checkedRadios) {
            checkedRadios.emplace();
            const HtmlNode *top = n;
            while (top->parent)
                top = top->parent;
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
        const HtmlNode *select = n->parent && isHtml(n->parent, "optgroup") ? n->parent->parent : n->parent;
        if (!select || !isHtml(select, "select") || select->attribute(QStringLiteral("multiple")))
            return n->attribute(QStringLiteral("selected")) != nullptr;
        return chosenOption(select) == n;
    }

    static bool lang(const SimpleSelector &s, const HtmlNode *n)
    {
        const QString *language = nullptr;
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
    bool has(const SimpleSelector &s, const HtmlNode *n) const
    {
        CssMatcher inner;
        inner.quirks = quirks;
        inner.scope = n;
        for (const auto &c : s.inner->m_list) {
            const QChar first = c->compounds.front().combinator;
            std::vector<const HtmlNode *> stack;
            if (first == u'+' || first == u'~') {
                if (n->parent)
                    for (auto it = n->parent->children.rbegin(); it != n->parent->children.rend() && *it != n; ++it)
                        stack.push_back(*it);
            } else if (!n->isTemplate) {
                for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
                    stack.push_back(*it);
            }
            while (!stack.empty()) {
                const HtmlNode *e = stack.back();
                stack.pop_back();
                if (!e->isElement())
                    continue;
                if (inner.matchFrom(*c, int(c->compounds.size()) - 1, e))
                    return true;
                if (!e->isTemplate)
                    for (auto it = e->children.rbegin(); it != e->children.rend(); ++it)
                        stack.push_back(*it);
            }
        }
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

bool CssSelector::matches(const HtmlNode *element) const
{
    if (!element->isElement())
        return false;
    CssMatcher matcher;
    return matcher.matches(*this, element);
}

QList<HtmlElement> CssSelector::querySelectorAll(const HtmlElement &element, const QString &selector)
{
    const CssSelector sel = parse(selector);
    CssMatcher matcher;
    matcher.quirks = element.tree() && element.tree()->quirks();
    QList<HtmlElement> out;
    std::vector<const HtmlNode *> stack;
    const HtmlNode *root = element.node();
    if (!root->isTemplate) // a template's contents are a fragment of their own
        for (auto it = root->children.rbegin(); it != root->children.rend(); ++it)
            stack.push_back(*it);
    while (!stack.empty()) {
        const HtmlNode *n = stack.back();
        stack.pop_back();
        if (!n->isElement())
            continue;
        if (matcher.matches(sel, n))
            out << element.wrap(n);
        if (!n->isTemplate)
            for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
                stack.push_back(*it);
    }
    return out;
}
