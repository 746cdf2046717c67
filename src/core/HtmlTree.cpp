#include "core/HtmlTree.h"

#include <QDebug>
#include <QHash>
#include <QSet>

#include <gumbo.h>

#include <cstdlib>
#include <cstring>
#include <optional>

const QString *HtmlNode::attribute(const QString &name) const
{
    for (const Attribute &a : attributes) {
        if (a.name == name)
            return &a.value;
    }
    return nullptr;
}

QString HtmlElement::attribute(const QString &name) const
{
    const QString *v = m_node->attribute(name);
    return v ? *v : QString();
}

QList<HtmlElement> HtmlElement::children() const
{
    QList<HtmlElement> out;
    for (const HtmlNode *c : m_node->children) {
        if (c->isElement())
            out << wrap(c);
    }
    return out;
}

QString HtmlElement::text() const
{
    QString out;
    HtmlSerializer::writeText(m_node, out);
    return out;
}

QString HtmlElement::innerHtml() const
{
    QString out;
    HtmlSerializer::writeInner(m_node, out);
    return out;
}

QString HtmlElement::outerHtml() const
{
    QString out;
    HtmlSerializer::writeOuter(m_node, out);
    return out;
}

HtmlNode *HtmlTree::newNode()
{
    if (m_blocks.empty() || m_used == kBlock) {
        m_blocks.emplace_back(new HtmlNode[kBlock]);
        m_used = 0;
    }
    return &m_blocks.back()[m_used++];
}

namespace {

QString fromUtf8(const char *s, size_t len)
{
    return QString::fromUtf8(s, qsizetype(len));
}

QString tagNameOf(const GumboElement &e)
{
    if (e.tag != GUMBO_TAG_UNKNOWN) {
        if (e.tag_namespace == GUMBO_NAMESPACE_SVG) {
            GumboStringPiece piece = e.original_tag;
            gumbo_tag_from_original_text(&piece);
            if (const char *svg = gumbo_normalize_svg_tagname(&piece))
                return QString::fromUtf8(svg);
        }
        return QString::fromUtf8(gumbo_normalized_tagname(e.tag));
    }
    GumboStringPiece piece = e.original_tag;
    gumbo_tag_from_original_text(&piece);
    QString name = fromUtf8(piece.data, piece.length);
    if (e.tag_namespace == GUMBO_NAMESPACE_HTML)
        name = name.toLower();
    return name;
}

// The parser gives the namespaced attributes of foreign elements by their local name ("href" of
// "xlink:href"); the prefix comes back, so that they keep their name and "[href]" does not match them.
HtmlNode::Attribute attributeOf(const GumboAttribute &a)
{
    HtmlNode::Attribute out { QString::fromUtf8(a.name), QString::fromUtf8(a.value) };
    switch (a.attr_namespace) {
    case GUMBO_ATTR_NAMESPACE_NONE:
        break;
    case GUMBO_ATTR_NAMESPACE_XLINK:
        out.name.prepend(QLatin1String("xlink:"));
        out.namespaced = true;
        break;
    case GUMBO_ATTR_NAMESPACE_XML:
        out.name.prepend(QLatin1String("xml:"));
        out.namespaced = true;
        break;
    case GUMBO_ATTR_NAMESPACE_XMLNS:
        if (out.name != QLatin1String("xmlns"))
            out.name.prepend(QLatin1String("xmlns:"));
        out.namespaced = true;
        break;
    }
    return out;
}

struct Builder {
    HtmlTree *tree;
    // Elements deeper than this in the parser's tree join their ancestor at this depth. The
    // nesting bound keeps real pages far below it; this only backs it up.
    int hardDepth;
    int counter = 0;

    void build(const GumboNode *g, HtmlNode *parent)
    {
        // Iterative walk: deeply nested pages must not overflow the stack.
        struct Frame {
            const GumboNode *g;
            HtmlNode *parent;
            int depth;
        };
        std::vector<Frame> stack { { g, parent, 1 } };
        while (!stack.empty()) {
            Frame f = stack.back();
            stack.pop_back();
            HtmlNode *n = nullptr;
            const GumboVector *kids = nullptr;
            switch (f.g->type) {
            case GUMBO_NODE_DOCUMENT:
                continue;
            case GUMBO_NODE_ELEMENT:
            case GUMBO_NODE_TEMPLATE: {
                const GumboElement &e = f.g->v.element;
                n = tree->newNode();
                n->type = HtmlNode::Type::Element;
                n->tag = tagNameOf(e);
                n->foreign = e.tag_namespace != GUMBO_NAMESPACE_HTML;
                n->isTemplate = f.g->type == GUMBO_NODE_TEMPLATE;
                n->attributes.reserve(qsizetype(e.attributes.length));
                for (unsigned i = 0; i < e.attributes.length; ++i)
                    n->attributes.append(attributeOf(*static_cast<const GumboAttribute *>(e.attributes.data[i])));
                kids = &e.children;
                break;
            }
            case GUMBO_NODE_TEXT:
            case GUMBO_NODE_CDATA:
            case GUMBO_NODE_WHITESPACE:
                n = tree->newNode();
                n->type = HtmlNode::Type::Text;
                n->text = QString::fromUtf8(f.g->v.text.text);
                break;
            case GUMBO_NODE_COMMENT:
                n = tree->newNode();
                n->type = HtmlNode::Type::Comment;
                n->text = QString::fromUtf8(f.g->v.text.text);
                break;
            }
            n->parent = f.parent;
            n->index = ++counter;
            f.parent->children.push_back(n);
            if (kids) {
                const bool flatten = f.depth >= hardDepth;
                for (unsigned i = kids->length; i-- > 0;)
                    stack.push_back({ static_cast<const GumboNode *>(kids->data[i]), flatten ? f.parent : n,
                        flatten ? f.depth : f.depth + 1 });
            }
        }
    }
};

// Every block the parser allocates, linked, so that its output can be released without the
// parser's own recursive walk over the tree.
struct GumboArena {
    struct Header {
        Header *prev;
        Header *next;
    };
    static_assert(sizeof(Header) == 16, "keeps the allocator's alignment");
    Header head { &head, &head };

    static void *allocate(void *userdata, size_t size)
    {
        auto *arena = static_cast<GumboArena *>(userdata);
        auto *h = static_cast<Header *>(std::malloc(sizeof(Header) + size));
        if (!h)
            return nullptr;
        h->prev = &arena->head;
        h->next = arena->head.next;
        arena->head.next->prev = h;
        arena->head.next = h;
        return h + 1;
    }
    static void deallocate(void *, void *ptr)
    {
        if (!ptr)
            return;
        Header *h = static_cast<Header *>(ptr) - 1;
        h->prev->next = h->next;
        h->next->prev = h->prev;
        std::free(h);
    }
    ~GumboArena()
    {
        for (Header *h = head.next; h != &head;) {
            Header *next = h->next;
            std::free(h);
            h = next;
        }
    }
};

// The quirks mode a page's leading doctype gives (no doctype: quirks), for pages read as fragments.
bool quirksOfLeadingDoctype(const QByteArray &utf8)
{
    qsizetype i = utf8.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    for (;;) {
        while (i < utf8.size()
            && (utf8[i] == ' ' || utf8[i] == '\t' || utf8[i] == '\n' || utf8[i] == '\r' || utf8[i] == '\f'))
            ++i;
        if (utf8.mid(i, 4) != "<!--")
            break;
        const qsizetype end = utf8.indexOf("-->", i + 4);
        if (end < 0)
            return true;
        i = end + 3;
    }
    if (utf8.mid(i, 9).toLower() != "<!doctype")
        return true;
    const qsizetype end = utf8.indexOf('>', i);
    const QByteArray doctype = utf8.mid(i, end < 0 ? -1 : end + 1 - i);
    GumboOutput *output = gumbo_parse_with_options(&kGumboDefaultOptions, doctype.constData(), size_t(doctype.size()));
    const bool quirks = output->document->v.document.doc_type_quirks_mode == GUMBO_DOCTYPE_QUIRKS;
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return quirks;
}

// Cuts a page's nesting to the bound before it reaches the parser, whose time grows with depth:
// a light pass over the tags that follows the tree builder's main rules (void and raw-text
// elements, end tags within their scope, the end tags that paragraphs, list items, options and
// table parts imply, the table parts it adds, the formatting elements it opens again). An element that starts beyond
// the bound is closed at once and its own end tag left out, so it stays (empty) and what it holds joins the deepest
// element kept, much as browsers attach such content one level up. The same pass leaves out the
// attributes of a tag beyond HtmlTree::kMaxAttributes.
class NestingBound
{
public:
    NestingBound(const QByteArray &in, int maxDepth)
        : m_in(in)
        , m_maxDepth(maxDepth)
    {
    }

    // Whether the page cut by run() lost attributes (else it lost depth).
    bool attributesCut() const { return m_attributesCut; }
    bool nestingCut() const { return m_nestingCut; }

    // The page with deep start tags and excess attributes left out; null when nothing had to go.
    std::optional<QByteArray> run()
    {
        const char *s = m_in.constData();
        const qsizetype n = m_in.size();
        qsizetype i = 0;
        while (i < n) {
            const char *lt = static_cast<const char *>(std::memchr(s + i, '<', size_t(n - i)));
            if (!lt)
                break;
            i = lt - s;
            const qsizetype start = i;
            if (m_in.mid(i, 4) == "<!--") {
                i = commentEnd(i);
            } else if (i + 1 < n && (s[i + 1] == '!' || s[i + 1] == '?')) {
                i = after(i, '>');
            } else if (i + 1 < n && s[i + 1] == '/') {
                if (i + 2 < n && isAlpha(s[i + 2])) {
                    const QByteArray name = tagName(i + 2);
                    Excess excess;
                    i = tagEnd(i + 2 + name.size(), nullptr, &excess);
                    if (i <= n) {
                        dropAttributes(excess);
                        endTag(name, start, i);
                    }
                } else {
                    i = after(i, '>');
                }
            } else if (i + 1 < n && isAlpha(s[i + 1])) {
                const QByteArray name = tagName(i + 1);
                bool selfClosing = false;
                Excess excess;
                i = tagEnd(i + 1 + name.size(), &selfClosing, &excess);
                if (i <= n) {
                    dropAttributes(excess);
                    i = startTag(name, selfClosing, start, i);
                }
            } else {
                ++i;
            }
        }
        if (!m_cut)
            return std::nullopt;
        m_out.append(m_in.constData() + m_copied, m_in.size() - m_copied);
        return m_out;
    }

private:
    struct Entry {
        QByteArray name;
        bool kept; // in the output (not left out)
        bool foreign;
        QByteArray formatting; // of a formatting element: its name and attributes
        int lingerMark; // of a scope marker: the lingering count when it opened; else -1
    };

    static bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

    qsizetype after(qsizetype i, char c) const
    {
        const qsizetype at = m_in.indexOf(c, i);
        return at < 0 ? m_in.size() : at + 1;
    }

    qsizetype commentEnd(qsizetype i) const
    {
        // "<!-->" and "<!--->" are empty comments; otherwise "-->" or "--!>" ends one.
        if (m_in.mid(i + 4, 1) == ">")
            return i + 5;
        if (m_in.mid(i + 4, 2) == "->")
            return i + 6;
        const qsizetype a = m_in.indexOf("-->", i + 4);
        const qsizetype b = m_in.indexOf("--!>", i + 4);
        if (a < 0 && b < 0)
            return m_in.size();
        if (b < 0 || (a >= 0 && a < b))
            return a + 3;
        return b + 4;
    }

    QByteArray tagName(qsizetype i) const
    {
        qsizetype j = i;
        while (j < m_in.size() && !isSpace(m_in[j]) && m_in[j] != '/' && m_in[j] != '>')
            ++j;
        return m_in.mid(i, j - i).toLower();
    }

    // The attributes of a tag beyond HtmlTree::kMaxAttributes: from the first of them to the tag's ">".
    struct Excess {
        qsizetype from = -1, to = -1;
    };

    // Past the ">" closing a tag whose attributes start at i, or past the end when none does.
    qsizetype tagEnd(qsizetype i, bool *selfClosing, Excess *excess) const
    {
        const qsizetype n = m_in.size();
        int attributes = 0;
        while (i < n) {
            const char c = m_in[i];
            if (c == '>' || (c == '/' && i + 1 < n && m_in[i + 1] == '>')) {
                if (c == '/' && selfClosing)
                    *selfClosing = true;
                if (excess->from >= 0)
                    excess->to = i;
                return c == '>' ? i + 1 : i + 2;
            }
            if (isSpace(c) || c == '/') {
                ++i;
                continue;
            }
            // An attribute: its name (a leading "=" belongs to it), then maybe "=" and a value.
            if (++attributes > HtmlTree::kMaxAttributes && excess->from < 0)
                excess->from = i;
            ++i;
            while (i < n && !isSpace(m_in[i]) && m_in[i] != '/' && m_in[i] != '>' && m_in[i] != '=')
                ++i;
            qsizetype j = i;
            while (j < n && isSpace(m_in[j]))
                ++j;
            if (j >= n || m_in[j] != '=')
                continue;
            i = j + 1;
            while (i < n && isSpace(m_in[i]))
                ++i;
            if (i < n && (m_in[i] == '"' || m_in[i] == '\'')) {
                const qsizetype close = m_in.indexOf(m_in[i], i + 1);
                i = close < 0 ? n : close + 1;
            } else {
                while (i < n && !isSpace(m_in[i]) && m_in[i] != '>')
                    ++i;
            }
        }
        return n + 1;
    }

    // The parser compares each attribute with every earlier one of its tag: past the bound they go.
    void dropAttributes(const Excess &excess)
    {
        if (excess.from < 0)
            return;
        leave(excess.from, excess.to);
        m_attributesCut = true;
    }

    int topOf(const std::vector<int> &positions) const { return positions.empty() ? -1 : positions.back(); }
    int openAt(const char *name) const
    {
        const auto it = m_open.constFind(QByteArray(name));
        return it == m_open.constEnd() || it->empty() ? -1 : it->back();
    }
    bool topIs(std::initializer_list<const char *> names) const
    {
        if (m_stack.empty())
            return false;
        for (const char *name : names)
            if (m_stack.back().name == name)
                return true;
        return false;
    }

    // Formatting elements closed by another element's end tag stay in the parser's list of active
    // formatting elements (at most three alike) and are opened again before the next text: they
    // count as depth until their own end tag or the end of the cell (or other marker) around them.
    int lingering() const { return int(m_linger.size()); }
    bool room() const { return m_depth + lingering() < m_maxDepth; }

    void linger(const QByteArray &key)
    {
        int &alike = m_lingerCount[key];
        if (alike >= 3)
            return;
        ++alike;
        m_linger.push_back(key);
    }

    void unlinger(int size)
    {
        while (lingering() > size) {
            --m_lingerCount[m_linger.back()];
            m_linger.pop_back();
        }
    }

    // The end tag of a formatting element that is not open ends its latest lingering entry.
    void endLingering(const QByteArray &name)
    {
        const QByteArray prefix = name + ' ';
        for (int i = lingering() - 1, seen = 0; i >= 0 && seen < 64; --i, ++seen) {
            if (m_linger[size_t(i)].startsWith(prefix)) {
                --m_lingerCount[m_linger[size_t(i)]];
                m_linger.erase(m_linger.begin() + i);
                return;
            }
        }
    }

    void push(const QByteArray &name, bool kept, bool foreign, const QByteArray &formatting = {})
    {
        const int at = int(m_stack.size());
        m_stack.push_back({ name, kept, foreign, formatting, !foreign && kMarker.contains(name) ? lingering() : -1 });
        m_open[name].push_back(at);
        if (kept)
            ++m_depth;
        if (!foreign && kScope.contains(name))
            m_scopes.push_back(at);
        if (!foreign && kTableScope.contains(name))
            m_tableScopes.push_back(at);
        if (!foreign && (name == "ol" || name == "ul"))
            m_listScopes.push_back(at);
        if (!foreign && name == "button")
            m_buttonScopes.push_back(at);
        if (foreign && kIntegration.contains(name))
            m_scopes.push_back(at);
    }

    // Closes every element from position `at` up; `ended` when `at` is closed by its own end tag.
    void popTo(int at, bool ended = false)
    {
        while (int(m_stack.size()) > at) {
            const int top = int(m_stack.size()) - 1;
            Entry &e = m_stack.back();
            m_open[e.name].pop_back();
            if (e.kept)
                --m_depth;
            if (e.lingerMark >= 0)
                unlinger(e.lingerMark);
            if (e.kept && !e.formatting.isEmpty() && !(ended && top == at))
                linger(e.formatting);
            for (std::vector<int> *scope : { &m_scopes, &m_tableScopes, &m_listScopes, &m_buttonScopes })
                if (topOf(*scope) == top)
                    scope->pop_back();
            m_stack.pop_back();
        }
    }

    void closeIfOpen(const char *name, int scopeTop, bool ended = false)
    {
        const int at = openAt(name);
        if (at >= 0 && at > scopeTop)
            popTo(at, ended);
    }

    bool inForeign() const
    {
        return !m_stack.empty() && m_stack.back().foreign && !kIntegration.contains(m_stack.back().name);
    }

    // Adds an end tag for `name` right after the tag that ends at `end`.
    void closeAt(qsizetype end, const QByteArray &name)
    {
        m_out.append(m_in.constData() + m_copied, end - m_copied);
        m_out += "</" + name + '>';
        m_copied = end;
        m_cut = true;
        m_nestingCut = true;
    }

    void leave(qsizetype start, qsizetype end)
    {
        m_out.append(m_in.constData() + m_copied, start - m_copied);
        m_copied = end;
        m_cut = true;
    }

    qsizetype startTag(const QByteArray &name, bool selfClosing, qsizetype start, qsizetype end)
    {
        bool foreign = inForeign();
        if (foreign && kBreakout.contains(name)) {
            const int root = std::max(openAt("svg"), openAt("math"));
            if (root >= 0)
                popTo(root);
            foreign = inForeign();
        }
        if (!foreign && (name == "svg" || name == "math"))
            foreign = true;
        if (foreign ? selfClosing : kVoid.contains(name))
            return end;
        if (!foreign) {
            if (name == "html" || name == "body" || name == "head" || name == "frameset")
                return end;
            const int scope = topOf(m_scopes);
            if (kClosesParagraph.contains(name))
                closeIfOpen("p", std::max(scope, topOf(m_buttonScopes)));
            if (name == "li")
                closeIfOpen("li", std::max(scope, topOf(m_listScopes)));
            if (name == "dd" || name == "dt") {
                closeIfOpen("dd", scope);
                closeIfOpen("dt", scope);
            }
            if ((name == "option" || name == "optgroup") && topIs({ "option" }))
                popTo(int(m_stack.size()) - 1);
            if (name == "optgroup" && topIs({ "optgroup" }))
                popTo(int(m_stack.size()) - 1);
            if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6'
                && topIs({ "h1", "h2", "h3", "h4", "h5", "h6" }))
                popTo(int(m_stack.size()) - 1);
            if (name == "a" || name == "nobr") { // a new one ends the one before
                endLingering(name);
                closeIfOpen(name.constData(), scope, true);
            }
            if (kTablePart.contains(name)) {
                const int table = topOf(m_tableScopes);
                for (const char *part : { "td", "th", "tr" })
                    closeIfOpen(part, table);
                if (name != "td" && name != "th" && name != "tr")
                    for (const char *part : { "tbody", "thead", "tfoot" })
                        closeIfOpen(part, table);
                if ((name == "td" || name == "th") && !topIs({ "tr" }))
                    implied("tr");
                if (name == "tr" && topIs({ "table" }))
                    implied("tbody");
            }
        }
        // Raw text does not nest: such elements are always kept.
        const bool kept = room() || (!foreign && kRawText.contains(name));
        if (!kept) // the element stays, empty: what it holds joins the deepest kept element
            closeAt(end, name);
        const qsizetype attributes = start + 1 + name.size();
        push(name, kept, foreign,
            !foreign && kFormatting.contains(name) ? name + ' ' + m_in.mid(attributes, end - attributes)
                                                   : QByteArray());
        if (!foreign && kRawText.contains(name)) {
            if (name == "plaintext")
                return m_in.size();
            // The text runs to the matching end tag.
            for (qsizetype at = m_in.indexOf("</", end); at >= 0; at = m_in.indexOf("</", at + 2)) {
                const qsizetype next = at + 2 + name.size();
                if (m_in.mid(at + 2, name.size()).toLower() == name
                    && (next >= m_in.size() || isSpace(m_in[next]) || m_in[next] == '/' || m_in[next] == '>'))
                    return at;
            }
            return m_in.size();
        }
        return end;
    }

    // A table part the parser adds where the page has none ("td" straight in "table" gets a row
    // and a body); kept only while within the bound, as it counts there too.
    void implied(const char *name)
    {
        if (std::string_view(name) == "tr" && !topIs({ "tbody", "thead", "tfoot" }) && topIs({ "table" }))
            implied("tbody");
        push(QByteArray(name), room(), false);
    }

    void endTag(const QByteArray &name, qsizetype start, qsizetype end)
    {
        const int at = openAt(name.constData());
        if (at < 0) {
            if (kFormatting.contains(name))
                endLingering(name);
            return;
        }
        int scope
            = topOf(m_stack[size_t(at)].foreign ? m_scopes : (kTableEnd.contains(name) ? m_tableScopes : m_scopes));
        if (name == "li")
            scope = std::max(scope, topOf(m_listScopes));
        if (name == "p")
            scope = std::max(scope, topOf(m_buttonScopes));
        if (at < scope)
            return; // out of scope: the parser ignores it
        if (!m_stack[size_t(at)].kept) {
            leave(start, end);
            m_nestingCut = true;
        }
        popTo(at, true);
    }

    inline static const QSet<QByteArray> kVoid { "area", "base", "basefont", "bgsound", "br", "col", "embed", "frame",
        "hr", "image", "img", "input", "keygen", "link", "meta", "param", "source", "track", "wbr" };
    inline static const QSet<QByteArray> kFormatting { "a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small",
        "strike", "strong", "tt", "u" };
    inline static const QSet<QByteArray> kMarker { "applet", "object", "marquee", "template", "td", "th", "caption" };
    inline static const QSet<QByteArray> kRawText { "script", "style", "textarea", "title", "xmp", "iframe", "noembed",
        "noframes", "plaintext" };
    inline static const QSet<QByteArray> kScope { "applet", "caption", "html", "table", "td", "th", "marquee", "object",
        "template" };
    inline static const QSet<QByteArray> kTableScope { "html", "table", "template" };
    inline static const QSet<QByteArray> kTableEnd { "table", "tbody", "thead", "tfoot", "tr", "td", "th", "caption" };
    inline static const QSet<QByteArray> kTablePart { "tbody", "thead", "tfoot", "tr", "td", "th" };
    inline static const QSet<QByteArray> kIntegration { "foreignobject", "desc", "title", "mi", "mo", "mn", "ms",
        "mtext", "annotation-xml" };
    inline static const QSet<QByteArray> kClosesParagraph { "address", "article", "aside", "blockquote", "center",
        "details", "dialog", "dir", "div", "dl", "fieldset", "figcaption", "figure", "footer", "form", "h1", "h2", "h3",
        "h4", "h5", "h6", "header", "hgroup", "hr", "li", "dd", "dt", "listing", "main", "menu", "nav", "ol", "p",
        "pre", "section", "summary", "table", "ul", "xmp", "plaintext" };
    inline static const QSet<QByteArray> kBreakout { "b", "big", "blockquote", "body", "br", "center", "code", "dd",
        "div", "dl", "dt", "em", "embed", "h1", "h2", "h3", "h4", "h5", "h6", "head", "hr", "i", "img", "li", "listing",
        "menu", "meta", "nobr", "ol", "p", "pre", "ruby", "s", "small", "span", "strong", "strike", "sub", "sup",
        "table", "tt", "u", "ul", "var" };

    const QByteArray &m_in;
    const int m_maxDepth;
    QByteArray m_out;
    qsizetype m_copied = 0;
    bool m_cut = false;
    bool m_attributesCut = false;
    bool m_nestingCut = false;
    int m_depth = 2; // kept elements open, with the html and body elements the parser adds
    std::vector<QByteArray> m_linger; // lingering formatting elements, oldest first
    QHash<QByteArray, int> m_lingerCount;
    std::vector<Entry> m_stack;
    QHash<QByteArray, std::vector<int>> m_open;
    std::vector<int> m_scopes, m_tableScopes, m_listScopes, m_buttonScopes;
};

} // namespace

std::shared_ptr<HtmlTree> HtmlTree::parse(const QString &html, int fragmentContext, int maxDepth)
{
    auto tree = std::make_shared<HtmlTree>();
    QByteArray utf8 = html.toUtf8();
    NestingBound bound(utf8, maxDepth);
    if (std::optional<QByteArray> bounded = bound.run()) {
        if (bound.nestingCut()) {
            qDebug().noquote() << QStringLiteral(
                "HtmlTree: page nested deeper than %1 levels, deeper elements flattened")
                                      .arg(maxDepth);
            tree->m_nestingCut = true;
        }
        if (bound.attributesCut())
            qDebug().noquote() << QStringLiteral(
                "HtmlTree: a tag with more than %1 attributes, the later ones left out")
                                      .arg(kMaxAttributes);
        utf8 = std::move(*bounded);
    }
    GumboArena arena;
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = &GumboArena::allocate;
    options.deallocator = &GumboArena::deallocate;
    options.userdata = &arena;
    options.max_errors = 0;
    if (fragmentContext != GUMBO_TAG_LAST) {
        options.fragment_context = GumboTag(fragmentContext);
        options.fragment_namespace = GUMBO_NAMESPACE_HTML;
    }
    GumboOutput *output = gumbo_parse_with_options(&options, utf8.constData(), size_t(utf8.size()));
    tree->m_document = tree->newNode();
    tree->m_document->type = HtmlNode::Type::Document;
    if (fragmentContext == GUMBO_TAG_LAST)
        tree->m_quirks = output && output->document->v.document.doc_type_quirks_mode == GUMBO_DOCTYPE_QUIRKS;
    else if (fragmentContext == GUMBO_TAG_HTML)
        tree->m_quirks = quirksOfLeadingDoctype(utf8);
    if (output) {
        Builder builder { tree.get(), 4 * maxDepth };
        const GumboVector &kids = output->document->v.document.children;
        for (unsigned i = 0; i < kids.length; ++i)
            builder.build(static_cast<const GumboNode *>(kids.data[i]), tree->m_document);
        // The arena releases the output: the parser's own release recurses over the tree.
    }
    for (HtmlNode *c : tree->m_document->children) {
        if (c->isElement()) {
            tree->m_root = c;
            break;
        }
    }
    if (!tree->m_root) {
        HtmlNode *n = tree->newNode();
        n->tag = QStringLiteral("html");
        n->parent = tree->m_document;
        tree->m_document->children.push_back(n);
        tree->m_root = n;
    }
    tree->indexSiblings();
    return tree;
}

void HtmlTree::indexSiblings()
{
    QHash<QString, int> ofType;
    for (size_t b = 0; b < m_blocks.size(); ++b) {
        const size_t used = b + 1 == m_blocks.size() ? m_used : kBlock;
        for (size_t k = 0; k < used; ++k) {
            HtmlNode &parent = m_blocks[b][k];
            if (parent.children.empty())
                continue;
            ofType.clear();
            int count = 0;
            const HtmlNode *previous = nullptr;
            for (HtmlNode *c : parent.children) {
                if (!c->isElement())
                    continue;
                c->siblingIndex = ++count;
                c->typeIndex = ++ofType[c->tag];
                c->previousElement = previous;
                previous = c;
            }
            const HtmlNode *next = nullptr;
            for (auto it = parent.children.rbegin(); it != parent.children.rend(); ++it) {
                HtmlNode *c = *it;
                if (!c->isElement())
                    continue;
                c->nextElement = next;
                next = c;
                c->siblingFromEnd = count - c->siblingIndex + 1;
                c->typeFromEnd = ofType.value(c->tag) - c->typeIndex + 1;
            }
        }
    }
}

std::shared_ptr<HtmlTree> HtmlTree::parseDocument(const QString &html, int maxDepth)
{
    return parse(html, GUMBO_TAG_LAST, maxDepth);
}
std::shared_ptr<HtmlTree> HtmlTree::parseFragment(const QString &html)
{
    return parse(html, GUMBO_TAG_HTML, kMaxDepth);
}
std::shared_ptr<HtmlTree> HtmlTree::parseDivFragment(const QString &html)
{
    return parse(html, GUMBO_TAG_DIV, kMaxDepth);
}

std::shared_ptr<HtmlTree> HtmlTree::emptyElement(const QString &tag)
{
    auto tree = std::make_shared<HtmlTree>();
    tree->m_document = tree->newNode();
    tree->m_document->type = HtmlNode::Type::Document;
    HtmlNode *n = tree->newNode();
    n->tag = tag;
    n->parent = tree->m_document;
    n->index = 1;
    tree->m_document->children.push_back(n);
    tree->m_root = n;
    tree->indexSiblings();
    return tree;
}

HtmlElement HtmlTree::root() const
{
    return HtmlElement(shared_from_this(), m_root);
}

namespace HtmlSerializer {

bool isVoidElement(const QString &tag)
{
    static const QStringList kVoid { "area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "img",
        "input", "keygen", "link", "meta", "param", "source", "track", "wbr" };
    return kVoid.contains(tag);
}

static bool isRawText(const HtmlNode *parent)
{
    if (!parent || !parent->isElement() || parent->foreign)
        return false;
    static const QStringList kRaw { "style", "script", "xmp", "iframe", "noembed", "noframes", "plaintext",
        "noscript" };
    return kRaw.contains(parent->tag);
}

static void escapeInto(QStringView s, bool attribute, QString &out)
{
    for (QChar c : s) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case 0xA0:
            out += QLatin1String("&nbsp;");
            break;
        case '"':
            if (attribute)
                out += QLatin1String("&quot;");
            else
                out += c;
            break;
        case '<':
            if (!attribute)
                out += QLatin1String("&lt;");
            else
                out += c;
            break;
        case '>':
            if (!attribute)
                out += QLatin1String("&gt;");
            else
                out += c;
            break;
        default:
            out += c;
        }
    }
}

static void writeStartTag(const HtmlNode *node, QString &out)
{
    out += u'<';
    out += node->tag;
    for (const auto &a : node->attributes) {
        out += u' ';
        out += a.name;
        out += QLatin1String("=\"");
        escapeInto(a.value, true, out);
        out += u'"';
    }
    out += u'>';
}

// Iterative, so that deeply nested pages cannot overflow the stack.
static void writeChildren(const HtmlNode *node, QString &out)
{
    struct Frame {
        const HtmlNode *node;
        bool close;
    };
    std::vector<Frame> stack;
    for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
        stack.push_back({ *it, false });
    while (!stack.empty()) {
        const Frame f = stack.back();
        stack.pop_back();
        const HtmlNode *n = f.node;
        if (f.close) {
            out += QLatin1String("</");
            out += n->tag;
            out += u'>';
            continue;
        }
        switch (n->type) {
        case HtmlNode::Type::Element:
            writeStartTag(n, out);
            if (!n->foreign && isVoidElement(n->tag))
                break;
            stack.push_back({ n, true });
            for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
                stack.push_back({ *it, false });
            break;
        case HtmlNode::Type::Text:
            if (isRawText(n->parent))
                out += n->text;
            else
                escapeInto(n->text, false, out);
            break;
        case HtmlNode::Type::Comment:
            out += QLatin1String("<!--");
            out += n->text;
            out += QLatin1String("-->");
            break;
        case HtmlNode::Type::Document:
            for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
                stack.push_back({ *it, false });
            break;
        }
    }
}

void writeInner(const HtmlNode *node, QString &out)
{
    writeChildren(node, out);
}

void writeOuter(const HtmlNode *node, QString &out)
{
    HtmlNode holder;
    holder.type = HtmlNode::Type::Document;
    holder.children.push_back(const_cast<HtmlNode *>(node));
    writeChildren(&holder, out);
}

void writeText(const HtmlNode *node, QString &out)
{
    std::vector<const HtmlNode *> stack { node };
    while (!stack.empty()) {
        const HtmlNode *n = stack.back();
        stack.pop_back();
        if (n->type == HtmlNode::Type::Text) {
            out += n->text;
            continue;
        }
        if (n->isTemplate) // its contents are a fragment of their own
            continue;
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
            stack.push_back(*it);
    }
}

} // namespace HtmlSerializer
