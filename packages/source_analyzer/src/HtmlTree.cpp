/*
 * Turns HTML text into a tree of HtmlNode objects by copying the result of the gumbo parser, and
 * writes such a tree back out as markup or plain text. Parsing runs gumbo over UTF-8 bytes, lets
 * Builder copy nodes and strings into blocks held by the tree, then takes the first top-level
 * element as root. HtmlElement reads a single node and leaves its text and markup to
 * HtmlSerializer. Nodes link to each other by raw pointers into those blocks, so the HtmlTree has
 * to outlive them. Building and serializing keep explicit stacks and push children in reverse, so
 * that they pop in document order.
 */
#include "HtmlTree.h"

#include <gumbo.h>

// Null means the attribute is absent, while an attribute without a value gives a pointer to an
// empty string. The name is compared case-sensitively and the first match wins. The pointer refers
// into this node's own list, so changing that list can invalidate it.
const QString *HtmlNode::attribute(const QString &name) const
{
    for (const Attribute &a : attributes) {
        if (a.name == name)
            return &a.value;
    }
    return nullptr;
}

// An absent attribute comes back as a null QString, so isNull() tells it from one that is present
// but empty; isEmpty() does not.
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

// Nodes are handed out from arrays of kBlock elements. A full array is never resized; a new one is
// added instead, so the parent and child pointers already stored stay valid as the tree grows.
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

// Known tags take gumbo's normalized name, except that SVG names with special casing, such as
// foreignObject, get that casing back. Unknown tags are cut out of the source text: <My-Widget
// a="1"> gives my-widget in the HTML namespace, while a foreign element keeps the case it was
// written in.
QString tagNameOf(const GumboElement &e)
{
    if (e.tag != GUMBO_TAG_UNKNOWN) {
        if (e.tag_namespace == GUMBO_NAMESPACE_SVG) {
            // gumbo_tag_from_original_text shrinks the piece in place to the bare name, so it
            // works on a copy and leaves the parser's element untouched.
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

struct Builder {
    HtmlTree *tree;
    // Runs on across build() calls, so one Builder must serve all top-level nodes for their
    // numbers to stay unique and in order.
    int counter = 0;

    void build(const GumboNode *g, HtmlNode *parent)
    {
        // Iterative walk: deeply nested pages must not overflow the stack.
        struct Frame {
            const GumboNode *g;
            HtmlNode *parent;
        };
        std::vector<Frame> stack { { g, parent } };
        while (!stack.empty()) {
            Frame f = stack.back();
            stack.pop_back();
            HtmlNode *n = nullptr;
            const GumboVector *kids = nullptr;
            switch (f.g->type) {
            // This continue acts on the while loop, so no node is made and the linking code below
            // is not reached with a null n.
            case GUMBO_NODE_DOCUMENT:
                continue;
            case GUMBO_NODE_ELEMENT:
            case GUMBO_NODE_TEMPLATE: {
                const GumboElement &e = f.g->v.element;
                n = tree->newNode();
                n->type = HtmlNode::Type::Element;
                n->tag = tagNameOf(e);
                n->foreign = e.tag_namespace != GUMBO_NAMESPACE_HTML;
                for (unsigned i = 0; i < e.attributes.length; ++i) {
                    auto *a = static_cast<const GumboAttribute *>(e.attributes.data[i]);
                    n->attributes.append({ QString::fromUtf8(a->name), QString::fromUtf8(a->value) });
                }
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
            // Numbers follow document order, a parent before its descendants: for <p>x</p><b></b>
            // under one parent, p gets k, the text k+1 and b k+2.
            n->index = ++counter;
            f.parent->children.push_back(n);
            if (kids) {
                // The test comes before the decrement, so the unsigned index is safe for an empty
                // list.
                for (unsigned i = kids->length; i-- > 0;)
                    stack.push_back({ static_cast<const GumboNode *>(kids->data[i]), n });
            }
        }
    }
};

} // namespace

// GUMBO_TAG_LAST as the context means a whole document; any other tag parses the input as if it
// stood inside that HTML element.
std::shared_ptr<HtmlTree> HtmlTree::parse(const QString &html, int fragmentContext)
{
    auto tree = std::make_shared<HtmlTree>();
    // Must stay alive until the build is done, because gumbo's original_tag pieces point into this
    // buffer.
    const QByteArray utf8 = html.toUtf8();
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    if (fragmentContext != GUMBO_TAG_LAST) {
        options.fragment_context = GumboTag(fragmentContext);
        options.fragment_namespace = GUMBO_NAMESPACE_HTML;
    }
    GumboOutput *output = gumbo_parse_with_options(&options, utf8.constData(), size_t(utf8.size()));
    tree->m_document = tree->newNode();
    tree->m_document->type = HtmlNode::Type::Document;
    if (output) {
        Builder builder { tree.get() };
        const GumboVector &kids = output->document->v.document.children;
        for (unsigned i = 0; i < kids.length; ++i)
            builder.build(static_cast<const GumboNode *>(kids.data[i]), tree->m_document);
        // Safe to free here because Builder has copied every string into QStrings.
        gumbo_destroy_output(&options, output);
    }
    // Comments can precede the root element at the top level, so the first child is not
    // necessarily the one wanted.
    for (HtmlNode *c : tree->m_document->children) {
        if (c->isElement()) {
            tree->m_root = c;
            break;
        }
    }
    // Keeps m_root non-null even when gumbo gives no output or no top-level element.
    if (!tree->m_root) {
        HtmlNode *n = tree->newNode();
        n->tag = QStringLiteral("html");
        n->parent = tree->m_document;
        tree->m_document->children.push_back(n);
        tree->m_root = n;
    }
    return tree;
}

std::shared_ptr<HtmlTree> HtmlTree::parseDocument(const QString &html)
{
    return parse(html, GUMBO_TAG_LAST);
}
std::shared_ptr<HtmlTree> HtmlTree::parseFragment(const QString &html)
{
    return parse(html, GUMBO_TAG_HTML);
}
std::shared_ptr<HtmlTree> HtmlTree::parseDivFragment(const QString &html)
{
    return parse(html, GUMBO_TAG_DIV);
}

// The tag is stored as given, without lowercasing. Index 1 matches the number Builder gives its
// first node.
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
    return tree;
}

// shared_from_this() needs the tree to be owned by a shared_ptr already, which the factories
// ensure through make_shared.
HtmlElement HtmlTree::root() const
{
    return HtmlElement(shared_from_this(), m_root);
}

namespace HtmlSerializer {

// The comparison is case-sensitive and relies on the lowercase names that parsing yields for HTML
// elements.
bool isVoidElement(const QString &tag)
{
    static const QStringList kVoid { "area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "img",
        "input", "keygen", "link", "meta", "param", "source", "track", "wbr" };
    return kVoid.contains(tag);
}

// Only the direct parent counts. A style element inside SVG is foreign, so its text is escaped
// like ordinary text.
static bool isRawText(const HtmlNode *parent)
{
    if (!parent || !parent->isElement() || parent->foreign)
        return false;
    static const QStringList kRaw { "style", "script", "xmp", "iframe", "noembed", "noframes", "plaintext",
        "noscript" };
    return kRaw.contains(parent->tag);
}

// One pass over the input, so the ampersands it writes are not escaped again. The value a<"b"
// becomes a<&quot;b&quot; in an attribute and a&lt;"b" in text; ampersands and no-break spaces are
// replaced in both.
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
        // Marks the second visit to an element, when only its end tag is left to write.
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
            // Leaves before the end tag and children are pushed, so neither is written for a void
            // element. Foreign elements always get an end tag, even when empty.
            if (!n->foreign && isVoidElement(n->tag))
                break;
            // Pushed before the children so that it pops after all of them: <p>a</p> writes the
            // start tag, then a, then the end tag.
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

// A temporary document node holds the node as its only child, so writeChildren emits the node's
// own tags too. The node's parent pointer is left alone, so a text node under script is still
// recognized as raw.
void writeOuter(const HtmlNode *node, QString &out)
{
    HtmlNode holder;
    holder.type = HtmlNode::Type::Document;
    holder.children.push_back(const_cast<HtmlNode *>(node));
    writeChildren(&holder, out);
}

// Joins text nodes unescaped and without separators: <p>a</p><p>b</p> gives ab. Script and style
// text is included, while comments add nothing.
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
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
            stack.push_back(*it);
    }
}

} // namespace HtmlSerializer
