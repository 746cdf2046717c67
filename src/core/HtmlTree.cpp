#include "core/HtmlTree.h"

#include <QDebug>
#include <QHash>

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <string_view>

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

// The names of the parser's known tags, shared by every tree; a tag's key is its number here.
const std::array<QString, GUMBO_TAG_LAST> &knownTagNames()
{
    static const std::array<QString, GUMBO_TAG_LAST> names = [] {
        std::array<QString, GUMBO_TAG_LAST> out;
        for (int t = 0; t < GUMBO_TAG_LAST; ++t)
            out[size_t(t)] = QString::fromLatin1(gumbo_normalized_tagname(GumboTag(t)));
        return out;
    }();
    return names;
}

// The page in UTF-8 as QString::toUtf8 writes it (a lone surrogate becomes '?'), into `out`;
// false when a lone surrogate was replaced, so that not every byte stands for its own place in the page.
bool encodePage(QStringView in, QByteArray &out)
{
    out.resize(in.size() * 3);
    char *const start = out.data();
    char *d = start;
    bool exact = true;
    const char16_t *s = in.utf16();
    const char16_t *const end = s + in.size();
    while (s < end) {
        const unsigned c = *s++;
        if (c < 0x80) {
            *d++ = char(c);
        } else if (c < 0x800) {
            *d++ = char(0xC0 | (c >> 6));
            *d++ = char(0x80 | (c & 0x3F));
        } else if (c < 0xD800 || c > 0xDFFF) {
            *d++ = char(0xE0 | (c >> 12));
            *d++ = char(0x80 | ((c >> 6) & 0x3F));
            *d++ = char(0x80 | (c & 0x3F));
        } else if (c < 0xDC00 && s < end && *s >= 0xDC00 && *s <= 0xDFFF) {
            const unsigned cp = 0x10000 + ((c - 0xD800) << 10) + (*s++ - 0xDC00u);
            *d++ = char(0xF0 | (cp >> 18));
            *d++ = char(0x80 | ((cp >> 12) & 0x3F));
            *d++ = char(0x80 | ((cp >> 6) & 0x3F));
            *d++ = char(0x80 | (cp & 0x3F));
        } else {
            *d++ = '?';
            exact = false;
        }
    }
    out.truncate(d - start);
    return exact;
}

constexpr qsizetype kKeptPageBytes = 1 << 20;

// Texts that the parser left as they stand in the page are copied from the page's UTF-16
// instead of decoded again. A text's byte offset becomes its UTF-16 offset by counting from the
// end of the text taken before, as texts mostly come in page order.
class PageTexts
{
public:
    // `bytes` are what the parser read; null when they are not the page's own encoding.
    PageTexts(const char *bytes, qsizetype size, QStringView page)
        : m_bytes(bytes)
        , m_size(size)
        , m_page(page)
    {
    }

    QString text(const GumboText &t)
    {
        const size_t length = std::strlen(t.text);
        const GumboStringPiece &source = t.original_text;
        // QString::fromUtf8 drops a leading byte order mark: such texts go through it.
        if (!m_bytes || length == 0 || source.length != length || source.data < m_bytes || length > size_t(m_size)
            || source.data > m_bytes + m_size - length || std::memcmp(source.data, t.text, length) != 0
            || std::string_view(t.text, length).starts_with("\xEF\xBB\xBF"))
            return QString::fromUtf8(t.text, qsizetype(length));
        const qsizetype at = source.data - m_bytes;
        if (at < m_byte) {
            m_byte = 0;
            m_unit = 0;
        }
        m_unit += units(m_bytes + m_byte, at - m_byte);
        const qsizetype n = units(source.data, qsizetype(length));
        QString out(m_page.data() + m_unit, n);
        m_byte = at + qsizetype(length);
        m_unit += n;
        return out;
    }

private:
    // UTF-16 units of whole UTF-8 sequences: one per lead byte, two for a four-byte one. Counted
    // in runs of 127 bytes into one byte, which the compiler turns into vector code.
    static qsizetype units(const char *s, qsizetype n)
    {
        qsizetype u = 0;
        while (n > 0) {
            const qsizetype run = std::min<qsizetype>(n, 127);
            unsigned char c = 0;
            for (qsizetype k = 0; k < run; ++k) {
                const auto b = static_cast<unsigned char>(s[k]);
                c += static_cast<unsigned char>(((b & 0xC0) != 0x80) + (b >= 0xF0));
            }
            u += c;
            s += run;
            n -= run;
        }
        return u;
    }

    const char *m_bytes;
    qsizetype m_size;
    QStringView m_page;
    qsizetype m_byte = 0, m_unit = 0; // the end of the text taken last, in bytes and in UTF-16 units
};

// The parser gives the namespaced attributes of foreign elements by their local name ("href" of
// "xlink:href"); the prefix comes back, so that they keep their name and "[href]" does not match them.
// The attribute names pages use most, shared by every tree instead of one copy per attribute.
QString attributeName(const char *name)
{
    static constexpr std::string_view kCommon[] = { "alt", "class", "content", "height", "href", "id", "name", "rel",
        "src", "style", "title", "type", "value", "width" };
    static const std::array<QString, std::size(kCommon)> shared = [] {
        std::array<QString, std::size(kCommon)> out;
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = QString::fromLatin1(kCommon[i].data(), qsizetype(kCommon[i].size()));
        return out;
    }();
    const std::string_view n(name);
    for (size_t i = 0; i < shared.size(); ++i)
        if (kCommon[i] == n)
            return shared[i];
    return QString::fromUtf8(n.data(), qsizetype(n.size()));
}

HtmlNode::Attribute attributeOf(const GumboAttribute &a)
{
    HtmlNode::Attribute out { attributeName(a.name), QString::fromUtf8(a.value) };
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
    Builder(HtmlTree *tree, int hardDepth, PageTexts texts)
        : tree(tree)
        , hardDepth(hardDepth)
        , texts(texts)
    {
    }

    HtmlTree *tree;
    // Elements deeper than this in the parser's tree join their ancestor at this depth. The
    // nesting bound keeps real pages far below it; this only backs it up.
    int hardDepth;
    PageTexts texts;
    int counter = 0;
    const std::array<QString, GUMBO_TAG_LAST> &known = knownTagNames();
    QHash<QString, int> otherKeys; // names outside the parser's table, keyed from GUMBO_TAG_LAST on

    int keyCount() const { return GUMBO_TAG_LAST + int(otherKeys.size()); }

    void setTag(HtmlNode *n, const GumboElement &e)
    {
        if (e.tag != GUMBO_TAG_UNKNOWN) {
            if (e.tag_namespace == GUMBO_NAMESPACE_SVG) {
                GumboStringPiece piece = e.original_tag;
                gumbo_tag_from_original_text(&piece);
                if (const char *svg = gumbo_normalize_svg_tagname(&piece))
                    return setOtherTag(n, QString::fromLatin1(svg));
            }
            n->tag = known[size_t(e.tag)];
            n->tagKey = int(e.tag);
            return;
        }
        GumboStringPiece piece = e.original_tag;
        gumbo_tag_from_original_text(&piece);
        QString name = QString::fromUtf8(piece.data, qsizetype(piece.length));
        if (e.tag_namespace == GUMBO_NAMESPACE_HTML)
            name = name.toLower();
        setOtherTag(n, std::move(name));
    }

    void setOtherTag(HtmlNode *n, QString name)
    {
        auto it = otherKeys.constFind(name);
        if (it == otherKeys.constEnd()) {
            // A foreign element named like a known tag shares its key.
            const QByteArray utf8 = name.toUtf8();
            const GumboTag t = gumbo_tagn_enum(utf8.constData(), unsigned(utf8.size()));
            const int key = t != GUMBO_TAG_UNKNOWN && known[size_t(t)] == name ? int(t) : keyCount();
            it = otherKeys.insert(name, key);
        }
        n->tag = it.key();
        n->tagKey = it.value();
    }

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
                setTag(n, e);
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
                n->text = texts.text(f.g->v.text);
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
                if (!flatten)
                    n->children.reserve(kids->length);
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
// The tag names the pass tells apart, each with what it is to the tree builder. Sorted by name.
enum TagFlag : unsigned {
    Void = 1u << 0,
    Formatting = 1u << 1,
    Marker = 1u << 2,
    RawText = 1u << 3,
    Scope = 1u << 4,
    TableScope = 1u << 5,
    TableEnd = 1u << 6,
    TablePart = 1u << 7,
    Integration = 1u << 8,
    ClosesParagraph = 1u << 9,
    Breakout = 1u << 10,
    Heading = 1u << 11,
};

struct KnownTag {
    std::string_view name;
    unsigned flags;
};

constexpr KnownTag kKnownTags[] = {
    { "a", Formatting },
    { "address", ClosesParagraph },
    { "annotation-xml", Integration },
    { "applet", Marker | Scope },
    { "area", Void },
    { "article", ClosesParagraph },
    { "aside", ClosesParagraph },
    { "b", Formatting | Breakout },
    { "base", Void },
    { "basefont", Void },
    { "bgsound", Void },
    { "big", Formatting | Breakout },
    { "blockquote", ClosesParagraph | Breakout },
    { "body", Breakout },
    { "br", Void | Breakout },
    { "button", 0 },
    { "caption", Marker | Scope | TableEnd },
    { "center", ClosesParagraph | Breakout },
    { "code", Formatting | Breakout },
    { "col", Void },
    { "dd", ClosesParagraph | Breakout },
    { "desc", Integration },
    { "details", ClosesParagraph },
    { "dialog", ClosesParagraph },
    { "dir", ClosesParagraph },
    { "div", ClosesParagraph | Breakout },
    { "dl", ClosesParagraph | Breakout },
    { "dt", ClosesParagraph | Breakout },
    { "em", Formatting | Breakout },
    { "embed", Void | Breakout },
    { "fieldset", ClosesParagraph },
    { "figcaption", ClosesParagraph },
    { "figure", ClosesParagraph },
    { "font", Formatting },
    { "footer", ClosesParagraph },
    { "foreignobject", Integration },
    { "form", ClosesParagraph },
    { "frame", Void },
    { "frameset", 0 },
    { "h1", ClosesParagraph | Breakout | Heading },
    { "h2", ClosesParagraph | Breakout | Heading },
    { "h3", ClosesParagraph | Breakout | Heading },
    { "h4", ClosesParagraph | Breakout | Heading },
    { "h5", ClosesParagraph | Breakout | Heading },
    { "h6", ClosesParagraph | Breakout | Heading },
    { "head", Breakout },
    { "header", ClosesParagraph },
    { "hgroup", ClosesParagraph },
    { "hr", Void | ClosesParagraph | Breakout },
    { "html", Scope | TableScope },
    { "i", Formatting | Breakout },
    { "iframe", RawText },
    { "image", Void },
    { "img", Void | Breakout },
    { "input", Void },
    { "keygen", Void },
    { "li", ClosesParagraph | Breakout },
    { "link", Void },
    { "listing", ClosesParagraph | Breakout },
    { "main", ClosesParagraph },
    { "marquee", Marker | Scope },
    { "math", 0 },
    { "menu", ClosesParagraph | Breakout },
    { "meta", Void | Breakout },
    { "mi", Integration },
    { "mn", Integration },
    { "mo", Integration },
    { "ms", Integration },
    { "mtext", Integration },
    { "nav", ClosesParagraph },
    { "nobr", Formatting | Breakout },
    { "noembed", RawText },
    { "noframes", RawText },
    { "object", Marker | Scope },
    { "ol", ClosesParagraph | Breakout },
    { "optgroup", 0 },
    { "option", 0 },
    { "p", ClosesParagraph | Breakout },
    { "param", Void },
    { "plaintext", RawText | ClosesParagraph },
    { "pre", ClosesParagraph | Breakout },
    { "ruby", Breakout },
    { "s", Formatting | Breakout },
    { "script", RawText },
    { "section", ClosesParagraph },
    { "small", Formatting | Breakout },
    { "source", Void },
    { "span", Breakout },
    { "strike", Formatting | Breakout },
    { "strong", Formatting | Breakout },
    { "style", RawText },
    { "sub", Breakout },
    { "summary", ClosesParagraph },
    { "sup", Breakout },
    { "svg", 0 },
    { "table", Scope | TableScope | TableEnd | ClosesParagraph | Breakout },
    { "tbody", TableEnd | TablePart },
    { "td", Marker | Scope | TableEnd | TablePart },
    { "template", Marker | Scope | TableScope },
    { "textarea", RawText },
    { "tfoot", TableEnd | TablePart },
    { "th", Marker | Scope | TableEnd | TablePart },
    { "thead", TableEnd | TablePart },
    { "title", RawText | Integration },
    { "tr", TableEnd | TablePart },
    { "track", Void },
    { "tt", Formatting | Breakout },
    { "u", Formatting | Breakout },
    { "ul", ClosesParagraph | Breakout },
    { "var", Breakout },
    { "wbr", Void },
    { "xmp", RawText | ClosesParagraph },
};
constexpr int kKnownTagCount = int(std::size(kKnownTags));
constexpr std::size_t kLongestKnownTag = 14; // "annotation-xml"

constexpr bool knownTagsSorted()
{
    for (int i = 1; i < kKnownTagCount; ++i)
        if (!(kKnownTags[i - 1].name < kKnownTags[i].name))
            return false;
    return true;
}
static_assert(knownTagsSorted());

// The number of a known tag name; the table's order.
constexpr int tagId(std::string_view name)
{
    int lo = 0, hi = kKnownTagCount;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (kKnownTags[mid].name < name)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < kKnownTagCount && kKnownTags[lo].name == name ? lo : -1;
}

// A known tag's number, checked when compiled.
template <std::size_t N> consteval int tag(const char (&name)[N])
{
    const int id = tagId(std::string_view(name, N - 1));
    if (id < 0)
        throw "not a known tag";
    return id;
}

// Cuts a page's nesting to the bound before it reaches the parser, whose time grows with depth:
// a light pass over the tags that follows the tree builder's main rules (void and raw-text
// elements, end tags within their scope, the end tags that paragraphs, list items, options and
// table parts imply, the table parts it adds, the formatting elements it opens again). A first
// pass measures how deep each element's content nests; only a page that goes past the bound
// (or has a tag with too many attributes) is passed again and rewritten. There the elements of
// the outer half of the bound are kept, and further in an element is kept only when all it
// holds fits within the bound: the wrappers between are closed at once and their own end tags
// left out, so they stay (empty) and what they hold joins the deepest element kept, while an
// element deep in the page keeps its text and its own elements. The same pass leaves out the
// attributes of a tag beyond HtmlTree::kMaxAttributes. Tag names become numbers (the known ones
// from a static table), so a tag costs no allocation unless it is a formatting element.
class NestingBound
{
public:
    // Without `heights` the pass only measures: it keeps every element and writes nothing.
    NestingBound(const QByteArray &in, int maxDepth, const std::vector<int> *heights = nullptr)
        : m_in(in)
        , m_maxDepth(maxDepth)
        , m_heights(heights)
        , m_open(size_t(kKnownTagCount))
    {
    }

    // The page with deep start tags and excess attributes left out; null when nothing had to go.
    static std::optional<QByteArray> bound(const QByteArray &in, int maxDepth, bool *nestingCut, bool *attributesCut)
    {
        NestingBound measure(in, maxDepth);
        measure.run();
        if (!measure.m_tooDeep && !measure.m_attributesCut)
            return std::nullopt;
        NestingBound cut(in, maxDepth, &measure.m_measured);
        std::optional<QByteArray> out = cut.run();
        *nestingCut = cut.m_nestingCut;
        *attributesCut = cut.m_attributesCut;
        return out;
    }

private:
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
            if (startsWith(i, "<!--")) {
                i = commentEnd(i);
            } else if (i + 1 < n && (s[i + 1] == '!' || s[i + 1] == '?')) {
                i = after(i, '>');
            } else if (i + 1 < n && s[i + 1] == '/') {
                if (i + 2 < n && isAlpha(s[i + 2])) {
                    const Name name = tagName(i + 2);
                    Excess excess;
                    i = tagEnd(i + 2 + name.length, nullptr, &excess);
                    if (i <= n) {
                        dropAttributes(excess);
                        endTag(name, start, i);
                    }
                } else {
                    i = after(i, '>');
                }
            } else if (i + 1 < n && isAlpha(s[i + 1])) {
                const Name name = tagName(i + 1);
                bool selfClosing = false;
                Excess excess;
                i = tagEnd(i + 1 + name.length, &selfClosing, &excess);
                if (i <= n) {
                    dropAttributes(excess);
                    i = startTag(name, selfClosing, start, i);
                }
            } else {
                ++i;
            }
        }
        if (measuring())
            popTo(0);
        if (!m_cut)
            return std::nullopt;
        m_out.append(m_in.constData() + m_copied, m_in.size() - m_copied);
        return m_out;
    }

    // A tag name in the page: its number and its length there.
    struct Name {
        int id;
        qsizetype length;
    };

    struct Entry {
        int id;
        bool kept; // in the output (not left out)
        bool foreign;
        QByteArray formatting; // of a formatting element: its name and attributes
        int lingerMark; // of a scope marker: the lingering count when it opened; else -1
        int ordinal; // the how-manieth element opened, from 0
        int level; // the depth it opened at (with the lingering elements)
        int deepest; // the deepest level opened while it was open
    };

    bool measuring() const { return m_heights == nullptr; }
    int level() const { return m_depth + lingering(); }

    // Whether the element opening next is kept: while in the outer half of the bound, or when
    // what it holds fits within it.
    bool keeps(int ordinal) const
    {
        if (measuring())
            return true;
        if (!room())
            return false;
        return level() < m_maxDepth / 2 || level() + (*m_heights)[size_t(ordinal)] < m_maxDepth;
    }

    static bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
    static char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; }

    unsigned flags(int id) const { return id < kKnownTagCount ? kKnownTags[id].flags : 0; }
    bool is(int id, unsigned flag) const { return flags(id) & flag; }
    QByteArrayView text(int id) const
    {
        if (id < kKnownTagCount)
            return QByteArrayView(kKnownTags[id].name.data(), qsizetype(kKnownTags[id].name.size()));
        return QByteArrayView(m_unknown[size_t(id - kKnownTagCount)]);
    }

    bool startsWith(qsizetype i, std::string_view what) const
    {
        return i + qsizetype(what.size()) <= m_in.size()
            && std::memcmp(m_in.constData() + i, what.data(), what.size()) == 0;
    }

    qsizetype after(qsizetype i, char c) const
    {
        const qsizetype at = m_in.indexOf(c, i);
        return at < 0 ? m_in.size() : at + 1;
    }

    qsizetype commentEnd(qsizetype i) const
    {
        // "<!-->" and "<!--->" are empty comments; otherwise "-->" or "--!>" ends one.
        if (startsWith(i + 4, ">"))
            return i + 5;
        if (startsWith(i + 4, "->"))
            return i + 6;
        const qsizetype a = m_in.indexOf("-->", i + 4);
        const qsizetype b = m_in.indexOf("--!>", i + 4);
        if (a < 0 && b < 0)
            return m_in.size();
        if (b < 0 || (a >= 0 && a < b))
            return a + 3;
        return b + 4;
    }

    Name tagName(qsizetype i)
    {
        const char *s = m_in.constData();
        qsizetype j = i;
        while (j < m_in.size() && !isSpace(s[j]) && s[j] != '/' && s[j] != '>')
            ++j;
        const qsizetype length = j - i;
        if (size_t(length) <= kLongestKnownTag) {
            char buffer[kLongestKnownTag];
            for (qsizetype k = 0; k < length; ++k)
                buffer[k] = lower(s[i + k]);
            if (const int id = tagId(std::string_view(buffer, size_t(length))); id >= 0)
                return { id, length };
        }
        // Other names are numbered in the order met.
        m_scratch.resize(length);
        for (qsizetype k = 0; k < length; ++k)
            m_scratch[k] = lower(s[i + k]);
        if (const auto it = m_unknownIds.constFind(m_scratch); it != m_unknownIds.constEnd())
            return { it.value(), length };
        const int id = kKnownTagCount + int(m_unknown.size());
        m_unknownIds.insert(m_scratch, id);
        m_unknown.push_back(m_scratch);
        m_open.emplace_back();
        return { id, length };
    }

    // The attributes of a tag beyond HtmlTree::kMaxAttributes: from the first of them to the tag's ">".
    struct Excess {
        qsizetype from = -1, to = -1;
    };

    // Past the ">" closing a tag whose attributes start at i, or past the end when none does.
    qsizetype tagEnd(qsizetype i, bool *selfClosing, Excess *excess) const
    {
        const qsizetype n = m_in.size();
        const char *s = m_in.constData();
        int attributes = 0;
        while (i < n) {
            const char c = s[i];
            if (c == '>' || (c == '/' && i + 1 < n && s[i + 1] == '>')) {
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
            while (i < n && !isSpace(s[i]) && s[i] != '/' && s[i] != '>' && s[i] != '=')
                ++i;
            qsizetype j = i;
            while (j < n && isSpace(s[j]))
                ++j;
            if (j >= n || s[j] != '=')
                continue;
            i = j + 1;
            while (i < n && isSpace(s[i]))
                ++i;
            if (i < n && (s[i] == '"' || s[i] == '\'')) {
                const qsizetype close = m_in.indexOf(s[i], i + 1);
                i = close < 0 ? n : close + 1;
            } else {
                while (i < n && !isSpace(s[i]) && s[i] != '>')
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
        if (!measuring())
            leave(excess.from, excess.to);
        m_attributesCut = true;
    }

    int topOf(const std::vector<int> &positions) const { return positions.empty() ? -1 : positions.back(); }
    int openAt(int id) const
    {
        const std::vector<int> &at = m_open[size_t(id)];
        return at.empty() ? -1 : at.back();
    }
    bool topIs(std::initializer_list<int> ids) const
    {
        if (m_stack.empty())
            return false;
        for (const int id : ids)
            if (m_stack.back().id == id)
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
    void endLingering(int id)
    {
        const QByteArrayView name = text(id);
        for (int i = lingering() - 1, seen = 0; i >= 0 && seen < 64; --i, ++seen) {
            const QByteArray &entry = m_linger[size_t(i)];
            if (entry.startsWith(name) && entry.size() > name.size() && entry[name.size()] == ' ') {
                --m_lingerCount[entry];
                m_linger.erase(m_linger.begin() + i);
                return;
            }
        }
    }

    void push(int id, bool kept, bool foreign, QByteArray formatting = {})
    {
        const int at = int(m_stack.size());
        if (measuring() && !room())
            m_tooDeep = true;
        m_stack.push_back({ id, kept, foreign, std::move(formatting), !foreign && is(id, Marker) ? lingering() : -1,
            m_pushed++, 0, 0 });
        m_open[size_t(id)].push_back(at);
        if (kept)
            ++m_depth;
        m_stack.back().level = m_stack.back().deepest = level();
        if (!foreign && is(id, Scope))
            m_scopes.push_back(at);
        if (!foreign && is(id, TableScope))
            m_tableScopes.push_back(at);
        if (!foreign && (id == tag("ol") || id == tag("ul")))
            m_listScopes.push_back(at);
        if (!foreign && id == tag("button"))
            m_buttonScopes.push_back(at);
        if (foreign && is(id, Integration))
            m_scopes.push_back(at);
    }

    // Closes every element from position `at` up; `ended` when `at` is closed by its own end tag.
    void popTo(int at, bool ended = false)
    {
        while (int(m_stack.size()) > at) {
            const int top = int(m_stack.size()) - 1;
            Entry &e = m_stack.back();
            m_open[size_t(e.id)].pop_back();
            if (e.kept)
                --m_depth;
            if (e.lingerMark >= 0)
                unlinger(e.lingerMark);
            if (e.kept && !e.formatting.isEmpty() && !(ended && top == at))
                linger(e.formatting);
            for (std::vector<int> *scope : { &m_scopes, &m_tableScopes, &m_listScopes, &m_buttonScopes })
                if (topOf(*scope) == top)
                    scope->pop_back();
            if (measuring()) {
                if (size_t(e.ordinal) >= m_measured.size())
                    m_measured.resize(size_t(e.ordinal) + 1);
                m_measured[size_t(e.ordinal)] = e.deepest - e.level;
                if (top > 0)
                    m_stack[size_t(top - 1)].deepest = std::max(m_stack[size_t(top - 1)].deepest, e.deepest);
            }
            m_stack.pop_back();
        }
    }

    void closeIfOpen(int id, int scopeTop, bool ended = false)
    {
        const int at = openAt(id);
        if (at >= 0 && at > scopeTop)
            popTo(at, ended);
    }

    bool inForeign() const { return !m_stack.empty() && m_stack.back().foreign && !is(m_stack.back().id, Integration); }

    // Adds an end tag for `id` right after the tag that ends at `end`.
    void closeAt(qsizetype end, int id)
    {
        m_out.append(m_in.constData() + m_copied, end - m_copied);
        m_out.append("</").append(text(id)).append('>');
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

    // A table part the parser adds where the page has none ("td" straight in "table" gets a row
    // and a body); kept only while within the bound, as it counts there too.
    void implied(int id)
    {
        if (id == tag("tr") && !topIs({ tag("tbody"), tag("thead"), tag("tfoot") }) && topIs({ tag("table") }))
            implied(tag("tbody"));
        push(id, measuring() || room(), false);
    }

    qsizetype startTag(Name name, bool selfClosing, qsizetype start, qsizetype end)
    {
        const int id = name.id;
        bool foreign = inForeign();
        if (foreign && is(id, Breakout)) {
            const int root = std::max(openAt(tag("svg")), openAt(tag("math")));
            if (root >= 0)
                popTo(root);
            foreign = inForeign();
        }
        if (!foreign && (id == tag("svg") || id == tag("math")))
            foreign = true;
        if (foreign ? selfClosing : is(id, Void))
            return end;
        if (!foreign) {
            if (id == tag("html") || id == tag("body") || id == tag("head") || id == tag("frameset"))
                return end;
            const int scope = topOf(m_scopes);
            if (is(id, ClosesParagraph))
                closeIfOpen(tag("p"), std::max(scope, topOf(m_buttonScopes)));
            if (id == tag("li"))
                closeIfOpen(tag("li"), std::max(scope, topOf(m_listScopes)));
            if (id == tag("dd") || id == tag("dt")) {
                closeIfOpen(tag("dd"), scope);
                closeIfOpen(tag("dt"), scope);
            }
            if ((id == tag("option") || id == tag("optgroup")) && topIs({ tag("option") }))
                popTo(int(m_stack.size()) - 1);
            if (id == tag("optgroup") && topIs({ tag("optgroup") }))
                popTo(int(m_stack.size()) - 1);
            if (is(id, Heading) && !m_stack.empty() && is(m_stack.back().id, Heading))
                popTo(int(m_stack.size()) - 1);
            if (id == tag("a") || id == tag("nobr")) { // a new one ends the one before
                endLingering(id);
                closeIfOpen(id, scope, true);
            }
            if (is(id, TablePart)) {
                const int table = topOf(m_tableScopes);
                for (const int part : { tag("td"), tag("th"), tag("tr") })
                    closeIfOpen(part, table);
                if (id != tag("td") && id != tag("th") && id != tag("tr"))
                    for (const int part : { tag("tbody"), tag("thead"), tag("tfoot") })
                        closeIfOpen(part, table);
                if ((id == tag("td") || id == tag("th")) && !topIs({ tag("tr") }))
                    implied(tag("tr"));
                if (id == tag("tr") && topIs({ tag("table") }))
                    implied(tag("tbody"));
            }
        }
        // Raw text does not nest: such elements are always kept.
        const bool kept = keeps(m_pushed) || (!foreign && is(id, RawText));
        if (!kept) // the element stays, empty: what it holds joins the deepest kept element
            closeAt(end, id);
        QByteArray formatting;
        if (!foreign && is(id, Formatting)) {
            const qsizetype attributes = start + 1 + name.length;
            formatting.reserve(text(id).size() + 1 + end - attributes);
            formatting.append(text(id)).append(' ');
            formatting.append(m_in.constData() + attributes, end - attributes);
        }
        push(id, kept, foreign, std::move(formatting));
        if (!foreign && is(id, RawText)) {
            if (id == tag("plaintext"))
                return m_in.size();
            // The text runs to the matching end tag.
            const QByteArrayView expected = text(id);
            for (qsizetype at = m_in.indexOf("</", end); at >= 0; at = m_in.indexOf("</", at + 2)) {
                const qsizetype next = at + 2 + name.length;
                if (next <= m_in.size()
                    && QByteArrayView(m_in.constData() + at + 2, name.length).compare(expected, Qt::CaseInsensitive)
                        == 0
                    && (next >= m_in.size() || isSpace(m_in[next]) || m_in[next] == '/' || m_in[next] == '>'))
                    return at;
            }
            return m_in.size();
        }
        return end;
    }

    void endTag(Name name, qsizetype start, qsizetype end)
    {
        const int id = name.id;
        const int at = openAt(id);
        if (at < 0) {
            if (is(id, Formatting))
                endLingering(id);
            return;
        }
        int scope = topOf(m_stack[size_t(at)].foreign ? m_scopes : (is(id, TableEnd) ? m_tableScopes : m_scopes));
        if (id == tag("li"))
            scope = std::max(scope, topOf(m_listScopes));
        if (id == tag("p"))
            scope = std::max(scope, topOf(m_buttonScopes));
        if (at < scope)
            return; // out of scope: the parser ignores it
        if (!m_stack[size_t(at)].kept) {
            leave(start, end);
            m_nestingCut = true;
        }
        popTo(at, true);
    }

    const QByteArray &m_in;
    const int m_maxDepth;
    // By element (in the order opened): how many levels deeper its content goes, as measured.
    const std::vector<int> *m_heights;
    std::vector<int> m_measured;
    int m_pushed = 0;
    bool m_tooDeep = false; // measured: some element opens beyond the bound
    QByteArray m_out;
    qsizetype m_copied = 0;
    bool m_cut = false;
    bool m_attributesCut = false;
    bool m_nestingCut = false;
    int m_depth = 2; // kept elements open, with the html and body elements the parser adds
    std::vector<QByteArray> m_linger; // lingering formatting elements, oldest first
    QHash<QByteArray, int> m_lingerCount;
    std::vector<Entry> m_stack;
    std::vector<std::vector<int>> m_open; // by tag number: where elements of that name are open
    QHash<QByteArray, int> m_unknownIds; // numbers of the names not in the table
    std::vector<QByteArray> m_unknown;
    QByteArray m_scratch;
    std::vector<int> m_scopes, m_tableScopes, m_listScopes, m_buttonScopes;
};

} // namespace

std::shared_ptr<HtmlTree> HtmlTree::parse(const QString &html, int fragmentContext, int maxDepth)
{
    auto tree = std::make_shared<HtmlTree>();
    // The page's bytes go into a buffer the thread keeps for its next page, unless it grew large.
    thread_local QByteArray pageBytes;
    struct Release {
        ~Release()
        {
            if (pageBytes.capacity() > kKeptPageBytes)
                pageBytes = QByteArray();
        }
    } release;
    bool ownBytes = encodePage(html, pageBytes);
    bool nestingCut = false;
    bool attributesCut = false;
    const std::optional<QByteArray> bounded = NestingBound::bound(pageBytes, maxDepth, &nestingCut, &attributesCut);
    if (bounded) {
        ownBytes = false;
        if (nestingCut) {
            qDebug().noquote() << QStringLiteral(
                "HtmlTree: page nested deeper than %1 levels, deeper elements flattened")
                                      .arg(maxDepth);
            tree->m_nestingCut = true;
        }
        if (attributesCut)
            qDebug().noquote() << QStringLiteral(
                "HtmlTree: a tag with more than %1 attributes, the later ones left out")
                                      .arg(kMaxAttributes);
    }
    const QByteArray &utf8 = bounded ? *bounded : pageBytes;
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
    int keyCount = GUMBO_TAG_LAST;
    if (output) {
        Builder builder(tree.get(), 4 * maxDepth, PageTexts(ownBytes ? utf8.constData() : nullptr, utf8.size(), html));
        const GumboVector &kids = output->document->v.document.children;
        for (unsigned i = 0; i < kids.length; ++i)
            builder.build(static_cast<const GumboNode *>(kids.data[i]), tree->m_document);
        keyCount = builder.keyCount();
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
        n->tag = knownTagNames()[GUMBO_TAG_HTML];
        n->tagKey = GUMBO_TAG_HTML;
        n->parent = tree->m_document;
        tree->m_document->children.push_back(n);
        tree->m_root = n;
    }
    tree->indexSiblings(keyCount);
    return tree;
}

void HtmlTree::indexSiblings(int keyCount)
{
    std::vector<int> ofType(size_t(keyCount), 0); // by tag key: elements of that tag so far among the siblings
    for (size_t b = 0; b < m_blocks.size(); ++b) {
        const size_t used = b + 1 == m_blocks.size() ? m_used : kBlock;
        for (size_t k = 0; k < used; ++k) {
            HtmlNode &parent = m_blocks[b][k];
            if (parent.children.empty())
                continue;
            int count = 0;
            const HtmlNode *previous = nullptr;
            for (HtmlNode *c : parent.children) {
                if (!c->isElement())
                    continue;
                c->siblingIndex = ++count;
                c->typeIndex = ++ofType[size_t(c->tagKey)];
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
                c->typeFromEnd = ofType[size_t(c->tagKey)] - c->typeIndex + 1;
            }
            for (const HtmlNode *c : parent.children)
                ofType[size_t(c->tagKey)] = 0;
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
    tree->indexSiblings(1);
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
