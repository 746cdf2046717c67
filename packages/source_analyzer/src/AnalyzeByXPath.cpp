/*
 * Copies parsed HTML into libxml2 trees and evaluates XPath rules over them. The parse functions
 * produce an XmlNode, which shares ownership of its document and serves as the context of later
 * queries. The rule methods split a rule at its separators, call themselves for each part and
 * combine what the parts found; a rule with no separator goes to getResult, the one place where
 * libxml2 evaluates an expression. Null there means a failed expression, while an empty list means
 * that nothing matched.
 */
#include "AnalyzeByXPath.h"

#include "Combine.h"
#include "JsonPath.h"
#include "RuleAnalyzer.h"
#include "RuleError.h"

#include <QDebug>

#include <algorithm>
#include <functional>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

static_assert(AnalyzeByXPath::kMaxSteps == JsonPath::kMaxSteps, "one step budget for both query languages");

namespace {

// The library's one-time set-up, before the first document. No XML text is ever parsed here (trees
// are built from the HTML parse), so no entity or network loading can happen. Errors of an
// expression go to the expression's own context, not to the process-wide handlers.
void initXml()
{
    // The comma expression gives the static local a value, so xmlInitParser runs once, even when
    // several threads arrive here together.
    static const bool done = (xmlInitParser(), true);
    Q_UNUSED(done);
}

} // namespace

// Owns the libxml2 document. The XmlNodes of a tree share this holder, so the raw node pointers
// stay valid until the last of them is gone.
struct XmlDocumentHolder {
    xmlDocPtr doc = nullptr;
    bool nestingCut = false;
    ~XmlDocumentHolder()
    {
        if (doc)
            xmlFreeDoc(doc);
    }
};

namespace {

// Keeps XPath errors from being printed; the context still records the last one, which getResult
// reads.
void silentStructured(void *, xmlErrorPtr) { }

// The pointer is borrowed from the byte array. A temporary passed in lives until the end of the
// full expression, long enough for the libxml2 calls here, which copy the string.
const xmlChar *x(const QByteArray &b)
{
    return reinterpret_cast<const xmlChar *>(b.constData());
}

QString fromXml(const xmlChar *s)
{
    return s ? QString::fromUtf8(reinterpret_cast<const char *>(s)) : QString();
}

bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == u'\u2028' || c == u'\u2029';
}

// Whether the text holds "<%.*%>" (a server template tag within one line).
bool hasCodeTag(const QString &s)
{
    for (qsizetype i = s.indexOf(QLatin1String("<%")); i >= 0; i = s.indexOf(QLatin1String("<%"), i + 1)) {
        // Starting two characters after the opening keeps "<%>" from counting as a tag, since its
        // "%" cannot serve both ends.
        for (qsizetype j = i + 2; j + 1 < s.size() && !isLineBreak(s[j]); ++j) {
            if (s[j] == u'%' && s[j + 1] == u'>')
                return true;
        }
    }
    return false;
}

// Removes every greedy "<%.*%>" match.
QString removeCodeTags(const QString &s)
{
    if (!s.contains(QLatin1String("<%")))
        return s;
    QString out;
    qsizetype i = 0;
    while (i < s.size()) {
        const qsizetype open = s.indexOf(QLatin1String("<%"), i);
        if (open < 0)
            break;
        qsizetype lineEnd = open + 2;
        while (lineEnd < s.size() && !isLineBreak(s[lineEnd]))
            ++lineEnd;
        // The search starts at the last position where "%>" still fits on the line, which makes
        // the match greedy: "a<%b%>c<%d%>e" becomes "ae". As lineEnd is at least open + 2, the
        // position is never negative, which lastIndexOf would count from the end.
        const qsizetype close = s.lastIndexOf(QLatin1String("%>"), lineEnd - 2);
        if (close >= open + 2) {
            out += QStringView(s).mid(i, open - i);
            i = close + 2;
        } else {
            // With no closing on this line only the "<" is copied, and the search goes on from the
            // character after it.
            out += QStringView(s).mid(i, open + 1 - i);
            i = open + 1;
        }
    }
    out += QStringView(s).mid(i);
    return out;
}

// Appends the attributes in one pass: xmlNewProp walks the element's whole list for each one.
void addAttributes(xmlDocPtr doc, xmlNodePtr node, const QList<HtmlNode::Attribute> &attributes)
{
    // The node must have no attributes yet, because the first one added overwrites the head of its
    // list.
    xmlAttrPtr last = nullptr;
    for (const auto &a : attributes) {
        // A template tag in a value drops the whole attribute, whereas text beside child elements
        // loses only the tag itself.
        if (a.name.startsWith(u'[') || hasCodeTag(a.value))
            continue;
        xmlAttrPtr prop = xmlNewProp(nullptr, x(a.name.toUtf8()), x(a.value.toUtf8()));
        if (!prop)
            continue;
        // The attribute was created without an element, so its parent, document and sibling links
        // have to be set by hand, including the document of the text nodes that hold its value.
        prop->parent = node;
        prop->doc = doc;
        for (xmlNodePtr t = prop->children; t; t = t->next)
            t->doc = doc;
        if (last) {
            last->next = prop;
            prop->prev = last;
        } else {
            node->properties = prop;
        }
        last = prop;
    }
}

// Pre-order walk with an explicit stack: every node is appended to its parent when popped, so
// elements and the text beside them keep their order, and deep pages cannot overflow the stack.
xmlNodePtr convert(xmlDocPtr doc, const HtmlNode *top)
{
    struct Frame {
        const HtmlNode *html;
        xmlNodePtr parent;
    };
    xmlNodePtr result = nullptr;
    std::vector<Frame> stack { { top, nullptr } };
    while (!stack.empty()) {
        const Frame f = stack.back();
        stack.pop_back();
        const HtmlNode *n = f.html;
        if (n->type == HtmlNode::Type::Text) {
            const QString text = removeCodeTags(n->text);
            // xmlAddChild may merge the new text into a text node just before it and free the new
            // one, so the pointer is not kept.
            if (!text.isEmpty())
                xmlAddChild(f.parent, xmlNewDocText(doc, x(text.toUtf8())));
            continue;
        }
        const QString tag = n->tag.isEmpty() ? QStringLiteral("div") : n->tag;
        xmlNodePtr node = xmlNewDocNode(doc, nullptr, x(tag.toUtf8()), nullptr);
        addAttributes(doc, node, n->attributes);
        if (f.parent)
            xmlAddChild(f.parent, node);
        else
            result = node;
        const bool hasChildElement
            = std::any_of(n->children.begin(), n->children.end(), [](const HtmlNode *c) { return c->isElement(); });
        if (hasChildElement) {
            // Pushed in reverse so that they pop in document order: for "<p>a<b>c</b>d</p>" the
            // stack takes "d", b, "a" and the parent receives "a", b, "d". Comments beside child
            // elements are left out.
            for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) {
                if ((*it)->isElement() || (*it)->type == HtmlNode::Type::Text)
                    stack.push_back({ *it, node });
            }
            continue;
        }
        // The script element itself stays in the tree with its attributes, only without content.
        if (tag == QLatin1String("script"))
            continue;
        QString inner;
        HtmlSerializer::writeInner(n, inner);
        // A template tag in the serialised content leaves this leaf element empty instead of being
        // cut out of the text.
        if (hasCodeTag(inner))
            continue;
        for (const HtmlNode *c : n->children) {
            if (c->type == HtmlNode::Type::Text && !c->text.isEmpty())
                xmlAddChild(node, xmlNewDocText(doc, x(c->text.toUtf8())));
            else if (c->type == HtmlNode::Type::Comment)
                xmlAddChild(node, xmlNewDocComment(doc, x(c->text.toUtf8())));
        }
    }
    return result;
}

// makeRoot gets the new document and returns a node that belongs to it but is not attached yet;
// null is replaced by an element "none", so the result has a root either way.
XmlNode newDocument(const std::function<xmlNodePtr(xmlDocPtr)> &makeRoot)
{
    auto holder = std::make_shared<XmlDocumentHolder>();
    initXml();
    holder->doc = xmlNewDoc(x("1.0"));
    xmlNodePtr root = makeRoot(holder->doc);
    if (!root)
        root = xmlNewDocNode(holder->doc, nullptr, x("none"), nullptr);
    xmlDocSetRootElement(holder->doc, root);
    return XmlNode(holder, root);
}

} // namespace

QString XmlNode::name() const
{
    return m_node ? fromXml(m_node->name) : QString();
}

// In libxml2 the parent of a root element is the document node, so this is true for a root element
// as well.
bool XmlNode::hasParent() const
{
    return m_node && m_node->parent;
}

QString XmlNode::textValue() const
{
    if (!m_node)
        return QString();
    // libxml2 returns an allocated copy here, which has to be released with xmlFree after the
    // conversion.
    xmlChar *content = xmlNodeGetContent(m_node);
    const QString out = fromXml(content);
    if (content)
        xmlFree(content);
    return out;
}

QString XmlNode::toXmlString() const
{
    if (!m_node)
        return QString();
    xmlBufferPtr buffer = xmlBufferCreate();
    xmlNodeDump(buffer, m_node->doc, m_node, 0, 0);
    // The content belongs to the buffer, so it is converted before the buffer is freed.
    const QString out = fromXml(xmlBufferContent(buffer));
    xmlBufferFree(buffer);
    return out;
}

XmlNode AnalyzeByXPath::fromHtml(const HtmlElement &root)
{
    return newDocument([&](xmlDocPtr doc) { return convert(doc, root.node()); });
}

XmlNode AnalyzeByXPath::xmlWith(const QString &html)
{
    auto tree = HtmlTree::parseDocument(html);
    XmlNode out = fromHtml(tree->root());
    // The HTML tree ends with this function, so its flag moves to the holder, where pageCut finds
    // it. Trees built in other ways keep the default false.
    out.document()->nestingCut = tree->nestingCut();
    return out;
}

bool AnalyzeByXPath::pageCut() const
{
    return m_context.document() && m_context.document()->nestingCut;
}

XmlNode AnalyzeByXPath::parse(const HtmlElement &element)
{
    if (element.tagName() == QLatin1String("html"))
        return fromHtml(element);
    // As a page of its own: the element inside the body of an html element.
    auto tree = HtmlTree::parseDocument(QString());
    XmlNode page = fromHtml(tree->root());
    XmlNode inner = fromHtml(element);
    xmlNodePtr body = nullptr;
    for (xmlNodePtr c = page.node()->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && xmlStrEqual(c->name, x("body")))
            body = c;
    if (!body)
        return inner;
    // The element was built in a document of its own, which is freed when inner goes out of scope,
    // so the page receives a deep copy.
    xmlNodePtr copy = xmlDocCopyNode(inner.node(), page.node()->doc, 1);
    xmlAddChild(body, copy);
    return page;
}

XmlNode AnalyzeByXPath::parse(const QList<XmlNode> &nodes)
{
    // Nodes found by a query still belong to their page: the new document holds copies.
    auto holder = std::make_shared<XmlDocumentHolder>();
    initXml();
    holder->doc = xmlNewDoc(x("1.0"));
    // The copies hang directly below the document, so there can be several top-level nodes. The
    // document itself is returned as the context; the cast works because xmlDoc and xmlNode begin
    // with the same fields.
    for (const XmlNode &n : nodes)
        xmlAddChild(reinterpret_cast<xmlNodePtr>(holder->doc), xmlDocCopyNode(n.node(), holder->doc, 1));
    return XmlNode(holder, reinterpret_cast<xmlNodePtr>(holder->doc));
}

std::optional<QList<XmlNode>> AnalyzeByXPath::getResult(const QString &expression) const
{
    if (m_context.isNull())
        return std::nullopt;
    xmlNodePtr node = m_context.node();
    xmlXPathContextPtr ctx = xmlXPathNewContext(node->doc);
    if (!ctx)
        return std::nullopt;
    // Relative paths start at this node, while an expression beginning with "/" starts at the root
    // of its document.
    ctx->node = node;
    ctx->error = silentStructured;
    ctx->opLimit = kMaxSteps;
    ctx->opCount = 0;
    const QByteArray expr = expression.toUtf8();
    xmlXPathObjectPtr obj = xmlXPathEvalExpression(x(expr), ctx);
    // libxml2 stores XPath errors offset by XML_XPATH_EXPRESSION_OK, hence the sum. This must be
    // read before the context is freed.
    if (ctx->lastError.code == int(XML_XPATH_EXPRESSION_OK) + int(XPATH_OP_LIMIT_EXCEEDED))
        qDebug().noquote() << QStringLiteral("AnalyzeByXPath: rule: ") + expression
                + QStringLiteral(", evaluation stopped after %1 steps").arg(kMaxSteps);
    // Stays null unless the value is a node set, so an expression such as "count(//a)" gives null
    // and a set without nodes gives an empty list.
    std::optional<QList<XmlNode>> out;
    if (obj && obj->type == XPATH_NODESET) {
        QList<XmlNode> list;
        if (obj->nodesetval) {
            for (int i = 0; i < obj->nodesetval->nodeNr; ++i) {
                xmlNodePtr n = obj->nodesetval->nodeTab[i];
                // Entries of this type are xmlNs structures rather than tree nodes and are freed
                // with the result object, so they must not be kept.
                if (n->type == XML_NAMESPACE_DECL)
                    continue;
                list << XmlNode(m_context.document(), n);
            }
        }
        out = list;
    }
    // Frees the set but not the tree nodes it points to, so the XmlNodes in the list remain valid.
    if (obj)
        xmlXPathFreeObject(obj);
    xmlXPathFreeContext(ctx);
    return out;
}

std::optional<QList<XmlNode>> AnalyzeByXPath::getElements(const QString &rule) const
{
    if (rule.isEmpty())
        return std::nullopt;
    RuleAnalyzer analyzer(rule);
    const QStringList parts = analyzer.splitRule({ QStringLiteral("&&"), QStringLiteral("||"), QStringLiteral("%%") });
    if (parts.size() == 1)
        return getResult(parts.first());
    QList<QList<XmlNode>> kept;
    for (const QString &part : parts) {
        // The recursive call lets a part be split again at separators it still contains.
        const std::optional<QList<XmlNode>> found = getElements(part);
        if (found && !found->isEmpty()) {
            kept.append(*found);
            // With "||" the first part that finds something wins and the later ones are not
            // evaluated.
            if (analyzer.separator() == QLatin1String("||"))
                break;
        }
    }
    return RuleCombine::combine(kept, analyzer.separator());
}

std::optional<QString> AnalyzeByXPath::getString(const QString &rule) const
{
    RuleAnalyzer analyzer(rule);
    // "%%" is not split here, unlike in the two list methods, so it stays in the text of the part.
    const QStringList parts = analyzer.splitRule({ QStringLiteral("&&"), QStringLiteral("||") });
    if (parts.size() == 1) {
        const std::optional<QList<XmlNode>> nodes = getResult(rule);
        if (!nodes)
            return std::nullopt;
        // The texts are joined without a separator. An expression that matches no nodes gives an
        // empty string, a failed one null.
        QString out;
        for (const XmlNode &n : *nodes)
            out += n.textValue();
        return out;
    }
    return RuleCombine::joinTexts(parts, analyzer.separator(), [this](const QString &part) { return getString(part); });
}

QStringList AnalyzeByXPath::getStringList(const QString &rule) const
{
    RuleAnalyzer analyzer(rule);
    const QStringList parts = analyzer.splitRule({ QStringLiteral("&&"), QStringLiteral("||"), QStringLiteral("%%") });
    if (parts.size() == 1) {
        QStringList out;
        // A failed expression gives an empty list, the same as one without matches. A node with
        // empty text still adds an entry.
        if (const std::optional<QList<XmlNode>> nodes = getResult(rule)) {
            for (const XmlNode &n : *nodes)
                out << n.textValue();
        }
        return out;
    }
    QList<QList<QString>> kept;
    for (const QString &part : parts) {
        const QStringList list = getStringList(part);
        // Empty parts are left out before combining, so they take no place among the lists.
        if (!list.isEmpty()) {
            kept.append(list);
            if (analyzer.separator() == QLatin1String("||"))
                break;
        }
    }
    return RuleCombine::combine(kept, analyzer.separator());
}
