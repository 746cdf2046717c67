#include "CssSelector.h"

#include <set>

namespace {

enum class AttrOp { Exists, Equals, Includes, DashMatch, Prefix, Suffix, Substring };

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
    Is
};

struct Nth {
    int a = 0;
    int b = 0;
    bool matches(int position) const // position counts from 1
    {
        if (a == 0)
            return position == b;
        const int diff = position - b;
        return diff % a == 0 && diff / a >= 0;
    }
};

struct SimpleSelector {
    enum class Kind { Type, Universal, Id, Class, Attribute, PseudoClass } kind;
    QString name; // tag, id, class or attribute name
    QString value; // attribute value
    AttrOp op = AttrOp::Exists;
    bool ignoreCase = false;
    Pseudo pseudo = Pseudo::Root;
    Nth nth;
    std::shared_ptr<CssSelector> inner; // :not / :is argument
};

struct Compound {
    std::vector<SimpleSelector> simples;
    QChar combinator; // relation to the compound on its left: ' ', '>', '+', '~' (null for the first)
};

} // namespace

struct CssComplexSelector {
    std::vector<Compound> compounds;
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

    CssSelector parseList(bool nested)
    {
        if (m_depth > 32)
            fail(QStringLiteral("selector nested too deeply"));
        CssSelector out;
        for (;;) {
            skipWs();
            out.m_list.push_back(std::make_unique<CssComplexSelector>(parseComplex()));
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

    qsizetype position() const { return m_i; }

private:
    [[noreturn]] void fail(const QString &why, bool unsupported = false) const
    {
        throw CssSelectorError(why + QStringLiteral(" in selector: ") + m_s, unsupported);
    }
    bool atEnd() const { return m_i >= m_s.size(); }
    QChar peek(qsizetype ahead = 0) const { return m_i + ahead < m_s.size() ? m_s[m_i + ahead] : QChar(); }
    bool isWs(QChar c) const { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; }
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

    QString readString()
    {
        const QChar quote = m_s[m_i++];
        QString out;
        while (!atEnd() && peek() != quote) {
            if (peek() == u'\\') {
                if (m_i + 1 < m_s.size() && (m_s[m_i + 1] == u'\n')) {
                    m_i += 2;
                    continue;
                }
                readEscape(out);
            } else {
                out += m_s[m_i++];
            }
        }
        if (atEnd())
            fail(QStringLiteral("unterminated string"));
        ++m_i;
        return out;
    }

    CssComplexSelector parseComplex()
    {
        CssComplexSelector out;
        Compound first = parseCompound();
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

    Compound parseCompound()
    {
        Compound c;
        if (peek() == u'*') {
            ++m_i;
            c.simples.push_back({ SimpleSelector::Kind::Universal });
        } else if (!atEnd() && (isNameStart(peek()) || peek() == u'-' || peek() == u'\\')) {
            SimpleSelector s { SimpleSelector::Kind::Type };
            s.name = readIdent().toLower();
            c.simples.push_back(std::move(s));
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

    SimpleSelector parseAttribute()
    {
        ++m_i; // [
        skipWs();
        SimpleSelector s { SimpleSelector::Kind::Attribute };
        s.name = readIdent().toLower();
        skipWs();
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
            s.ignoreCase = peek().toLower() == u'i';
            ++m_i;
            skipWs();
        }
        if (peek() != u']')
            fail(QStringLiteral("unterminated attribute selector"));
        ++m_i;
        return s;
    }

    Nth parseNth(const QString &arg)
    {
        QString t = arg;
        t.remove(u' ');
        t = t.toLower();
        if (t == QLatin1String("odd"))
            return { 2, 1 };
        if (t == QLatin1String("even"))
            return { 2, 0 };
        bool ok = false;
        const qsizetype n = t.indexOf(u'n');
        Nth out;
        if (n < 0) {
            out.b = t.toInt(&ok);
            if (!ok)
                fail(QStringLiteral("bad nth argument"));
            return out;
        }
        const QString a = t.left(n);
        if (a.isEmpty() || a == QLatin1String("+"))
            out.a = 1;
        else if (a == QLatin1String("-"))
            out.a = -1;
        else {
            out.a = a.toInt(&ok);
            if (!ok)
                fail(QStringLiteral("bad nth argument"));
        }
        const QString b = t.mid(n + 1);
        if (!b.isEmpty()) {
            if (b[0] != u'+' && b[0] != u'-')
                fail(QStringLiteral("bad nth argument"));
            out.b = b.toInt(&ok);
            if (!ok)
                fail(QStringLiteral("bad nth argument"));
        }
        return out;
    }

    SimpleSelector parsePseudo()
    {
        ++m_i; // :
        if (peek() == u':')
            fail(QStringLiteral("pseudo-elements are not supported"));
        const QString name = readIdent().toLower();
        SimpleSelector s { SimpleSelector::Kind::PseudoClass };
        if (peek() != u'(') {
            static const QList<QPair<QString, Pseudo>> kPlain { { "first-child", Pseudo::FirstChild },
                { "last-child", Pseudo::LastChild }, { "only-child", Pseudo::OnlyChild },
                { "first-of-type", Pseudo::FirstOfType }, { "last-of-type", Pseudo::LastOfType },
                { "only-of-type", Pseudo::OnlyOfType }, { "empty", Pseudo::Empty }, { "root", Pseudo::Root },
                { "checked", Pseudo::Checked }, { "disabled", Pseudo::Disabled }, { "enabled", Pseudo::Enabled },
                { "link", Pseudo::Link }, { "any-link", Pseudo::Link } };
            for (const auto &p : kPlain) {
                if (p.first == name) {
                    s.pseudo = p.second;
                    return s;
                }
            }
            fail(QStringLiteral("unknown pseudo-class :") + name);
        }
        ++m_i; // (
        static const QList<QPair<QString, Pseudo>> kNth { { "nth-child", Pseudo::NthChild },
            { "nth-last-child", Pseudo::NthLastChild }, { "nth-of-type", Pseudo::NthOfType },
            { "nth-last-of-type", Pseudo::NthLastOfType } };
        for (const auto &p : kNth) {
            if (p.first == name) {
                const qsizetype close = m_s.indexOf(u')', m_i);
                if (close < 0)
                    fail(QStringLiteral("unterminated pseudo-class"));
                s.pseudo = p.second;
                s.nth = parseNth(m_s.mid(m_i, close - m_i).trimmed());
                m_i = close + 1;
                return s;
            }
        }
        if (name == QLatin1String("not") || name == QLatin1String("is") || name == QLatin1String("matches")
            || name == QLatin1String("where")) {
            s.pseudo = name == QLatin1String("not") ? Pseudo::Not : Pseudo::Is;
            CssParser inner(m_s, m_depth + 1);
            inner.m_i = m_i;
            s.inner = std::make_shared<CssSelector>(inner.parseList(true));
            m_i = inner.m_i;
            skipWs();
            if (peek() != u')')
                fail(QStringLiteral("unterminated pseudo-class"));
            ++m_i;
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

struct CssMatcher {
    static const HtmlNode *parentElement(const HtmlNode *n)
    {
        const HtmlNode *p = n->parent;
        return p && p->isElement() ? p : nullptr;
    }

    static const HtmlNode *previousElement(const HtmlNode *n)
    {
        const HtmlNode *p = n->parent;
        if (!p)
            return nullptr;
        const HtmlNode *prev = nullptr;
        for (const HtmlNode *c : p->children) {
            if (c == n)
                return prev;
            if (c->isElement())
                prev = c;
        }
        return nullptr;
    }

    // 1-based position among element siblings (of the same type when ofType), from the start or the end.
    static int position(const HtmlNode *n, bool ofType, bool fromEnd)
    {
        const HtmlNode *p = n->parent;
        if (!p)
            return 1;
        int pos = 0;
        auto count = [&](const HtmlNode *c) {
            if (c->isElement() && (!ofType || c->tag == n->tag))
                ++pos;
            return c == n;
        };
        if (fromEnd) {
            for (auto it = p->children.rbegin(); it != p->children.rend(); ++it)
                if (count(*it))
                    break;
        } else {
            for (const HtmlNode *c : p->children)
                if (count(c))
                    break;
        }
        return pos;
    }

    static bool matchAttribute(const SimpleSelector &s, const HtmlNode *n)
    {
        const QString *v = n->attribute(s.name);
        if (!v)
            return false;
        const Qt::CaseSensitivity cs = s.ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
        switch (s.op) {
        case AttrOp::Exists:
            return true;
        case AttrOp::Equals:
            return v->compare(s.value, cs) == 0;
        case AttrOp::Includes:
            return false; // word lists are matched in matchSimple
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

    static bool matchSimple(const SimpleSelector &s, const HtmlNode *n)
    {
        switch (s.kind) {
        case SimpleSelector::Kind::Universal:
            return true;
        case SimpleSelector::Kind::Type:
            return n->tag.compare(s.name, Qt::CaseInsensitive) == 0;
        case SimpleSelector::Kind::Id: {
            const QString *v = n->attribute(QStringLiteral("id"));
            return v && *v == s.name;
        }
        case SimpleSelector::Kind::Class: {
            const QString *v = n->attribute(QStringLiteral("class"));
            if (!v)
                return false;
            for (QStringView w : words(*v))
                if (w == s.name)
                    return true;
            return false;
        }
        case SimpleSelector::Kind::Attribute:
            if (s.op == AttrOp::Includes) {
                const QString *v = n->attribute(s.name);
                if (!v || s.value.isEmpty())
                    return false;
                for (QStringView w : words(*v))
                    if (w.compare(s.value, s.ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0)
                        return true;
                return false;
            }
            return matchAttribute(s, n);
        case SimpleSelector::Kind::PseudoClass:
            return matchPseudo(s, n);
        }
        return false;
    }

    static bool matchPseudo(const SimpleSelector &s, const HtmlNode *n)
    {
        switch (s.pseudo) {
        case Pseudo::FirstChild:
            return position(n, false, false) == 1;
        case Pseudo::LastChild:
            return position(n, false, true) == 1;
        case Pseudo::OnlyChild:
            return position(n, false, false) == 1 && position(n, false, true) == 1;
        case Pseudo::FirstOfType:
            return position(n, true, false) == 1;
        case Pseudo::LastOfType:
            return position(n, true, true) == 1;
        case Pseudo::OnlyOfType:
            return position(n, true, false) == 1 && position(n, true, true) == 1;
        case Pseudo::Empty:
            for (const HtmlNode *c : n->children)
                if (c->isElement() || (c->type == HtmlNode::Type::Text && !c->text.isEmpty()))
                    return false;
            return true;
        case Pseudo::Root:
            return !parentElement(n);
        case Pseudo::Checked:
            return (n->tag == QLatin1String("input") && n->attribute(QStringLiteral("checked")))
                || (n->tag == QLatin1String("option") && n->attribute(QStringLiteral("selected")));
        case Pseudo::Disabled:
            return n->attribute(QStringLiteral("disabled")) != nullptr;
        case Pseudo::Enabled: {
            static const QStringList kForm { "button", "input", "select", "textarea", "option", "optgroup",
                "fieldset" };
            return kForm.contains(n->tag) && !n->attribute(QStringLiteral("disabled"));
        }
        case Pseudo::Link:
            return (n->tag == QLatin1String("a") || n->tag == QLatin1String("area"))
                && n->attribute(QStringLiteral("href"));
        case Pseudo::NthChild:
            return s.nth.matches(position(n, false, false));
        case Pseudo::NthLastChild:
            return s.nth.matches(position(n, false, true));
        case Pseudo::NthOfType:
            return s.nth.matches(position(n, true, false));
        case Pseudo::NthLastOfType:
            return s.nth.matches(position(n, true, true));
        case Pseudo::Not:
            return !s.inner->matches(n);
        case Pseudo::Is:
            return s.inner->matches(n);
        }
        return false;
    }

    static bool matchCompound(const Compound &c, const HtmlNode *n)
    {
        for (const SimpleSelector &s : c.simples)
            if (!matchSimple(s, n))
                return false;
        return true;
    }

    using Failures = std::set<std::pair<const HtmlNode *, int>>;

    // Matches compounds [0..index] with compound index on n. Known failures are remembered, so
    // long chains of descendant combinators stay polynomial.
    static bool matchFrom(const CssComplexSelector &sel, int index, const HtmlNode *n, Failures &failures)
    {
        if (failures.count({ n, index }))
            return false;
        const bool ok = matchAt(sel, index, n, failures);
        if (!ok)
            failures.insert({ n, index });
        return ok;
    }

    static bool matchAt(const CssComplexSelector &sel, int index, const HtmlNode *n, Failures &failures)
    {
        if (!matchCompound(sel.compounds[size_t(index)], n))
            return false;
        if (index == 0)
            return true;
        const QChar comb = sel.compounds[size_t(index)].combinator;
        if (comb == u'>') {
            const HtmlNode *p = parentElement(n);
            return p && matchFrom(sel, index - 1, p, failures);
        }
        if (comb == u'+') {
            const HtmlNode *p = previousElement(n);
            return p && matchFrom(sel, index - 1, p, failures);
        }
        if (comb == u'~') {
            for (const HtmlNode *p = previousElement(n); p; p = previousElement(p))
                if (matchFrom(sel, index - 1, p, failures))
                    return true;
            return false;
        }
        for (const HtmlNode *p = parentElement(n); p; p = parentElement(p))
            if (matchFrom(sel, index - 1, p, failures))
                return true;
        return false;
    }
};

bool CssSelector::matches(const HtmlNode *element) const
{
    if (!element->isElement())
        return false;
    for (const auto &c : m_list) {
        CssMatcher::Failures failures;
        if (CssMatcher::matchAt(*c, int(c->compounds.size()) - 1, element, failures))
            return true;
    }
    return false;
}

QList<HtmlElement> CssSelector::querySelectorAll(const HtmlElement &element, const QString &selector)
{
    const CssSelector sel = parse(selector);
    QList<HtmlElement> out;
    std::vector<const HtmlNode *> stack;
    const HtmlNode *root = element.node();
    for (auto it = root->children.rbegin(); it != root->children.rend(); ++it)
        stack.push_back(*it);
    while (!stack.empty()) {
        const HtmlNode *n = stack.back();
        stack.pop_back();
        if (!n->isElement())
            continue;
        if (sel.matches(n))
            out << element.wrap(n);
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
            stack.push_back(*it);
    }
    return out;
}
