#pragma once

#include <QList>
#include <QString>
#include <memory>
#include <vector>

// A read-only HTML tree built from gumbo's HTML5 parse. Elements are handles that keep
// their tree alive.
struct HtmlNode {
    enum class Type { Document, Element, Text, Comment };
    struct Attribute {
        QString name; // as written, with a prefix for the namespaced ones of foreign elements ("xlink:href")
        QString value;
        bool namespaced = false; // in the XLink, XML or XMLNS namespace: its local name follows the prefix
        QStringView localName() const { return namespaced ? QStringView(name).mid(name.indexOf(u':') + 1) : name; }
    };

    Type type = Type::Element;
    QString tag; // local name, lower case for HTML elements
    bool foreign = false; // SVG or MathML element
    QList<Attribute> attributes;
    QString text; // text and comment content
    HtmlNode *parent = nullptr;
    std::vector<HtmlNode *> children;
    int index = 0; // document order
    int tagKey = 0; // a number for `tag`, the same for equal tags within a tree
    bool isTemplate = false; // a template element: its children are its contents, a fragment of their own
    // Position among the element siblings, from 1, from the start and from the end, among all of
    // them and among those of the same tag; set once the tree is built.
    int siblingIndex = 0, siblingFromEnd = 0, typeIndex = 0, typeFromEnd = 0;
    const HtmlNode *previousElement = nullptr;
    const HtmlNode *nextElement = nullptr;

    bool isElement() const { return type == Type::Element; }
    const QString *attribute(const QString &name) const;
};

class HtmlTree;

class HtmlElement
{
public:
    HtmlElement() = default;
    HtmlElement(std::shared_ptr<const HtmlTree> tree, const HtmlNode *node)
        : m_tree(std::move(tree))
        , m_node(node)
    {
    }

    bool isNull() const { return m_node == nullptr; }
    const HtmlNode *node() const { return m_node; }
    const std::shared_ptr<const HtmlTree> &tree() const { return m_tree; }

    QString tagName() const { return m_node->tag; }
    QString attribute(const QString &name) const;
    bool hasAttribute(const QString &name) const { return m_node->attribute(name) != nullptr; }
    QString className() const { return attribute(QStringLiteral("class")); }
    QList<HtmlElement> children() const;
    // All text nodes below, concatenated in document order; a template's contents are none of its text.
    QString text() const;
    QString innerHtml() const;
    QString outerHtml() const;
    HtmlElement wrap(const HtmlNode *node) const { return HtmlElement(m_tree, node); }

    friend bool operator==(const HtmlElement &a, const HtmlElement &b) { return a.m_node == b.m_node; }

private:
    std::shared_ptr<const HtmlTree> m_tree;
    const HtmlNode *m_node = nullptr;
};

class HtmlTree : public std::enable_shared_from_this<HtmlTree>
{
public:
    // The parses throw AppPluginError (core/PluginLoad.h) when the parser's plugin cannot load.
    // Parses a whole document; the result's root() is the html element. `maxDepth` replaces the
    // nesting bound for documents whose structure is their nesting (a book's table of contents).
    static std::shared_ptr<HtmlTree> parseDocument(const QString &html, int maxDepth = kMaxDepth);
    // Parses a fragment in the context of an html element: the root is an html element whose
    // children are the head and body the HTML5 fragment algorithm makes.
    static std::shared_ptr<HtmlTree> parseFragment(const QString &html);
    // Parses a fragment in the context of a div element; the top-level nodes are the root's children.
    static std::shared_ptr<HtmlTree> parseDivFragment(const QString &html);
    // A tree holding one empty element.
    static std::shared_ptr<HtmlTree> emptyElement(const QString &tag);

    // Elements nest at most this deep. In a deeper page the outer half of the bound keeps its
    // elements, and further in an element keeps what it holds when that fits within the bound; the
    // wrappers between stay, empty, and what they hold joins the deepest element kept.
    static constexpr int kMaxDepth = 512;
    // A tag keeps at most this many attributes (the parser compares each with all before it).
    static constexpr int kMaxAttributes = 1000;

    HtmlElement root() const;
    const HtmlNode *document() const { return m_document; }
    HtmlNode *newNode();
    // A document without a doctype: class and id selectors ignore case.
    bool quirks() const { return m_quirks; }
    // Whether elements nested beyond kMaxDepth were flattened.
    bool nestingCut() const { return m_nestingCut; }

private:
    static std::shared_ptr<HtmlTree> parse(const QString &html, int fragmentContext, int maxDepth);
    void indexSiblings(int keyCount); // tag keys are below keyCount
    bool m_quirks = false;
    bool m_nestingCut = false;
    std::vector<std::unique_ptr<HtmlNode[]>> m_blocks;
    size_t m_used = 0;
    static constexpr size_t kBlock = 256;
    HtmlNode *m_document = nullptr;
    HtmlNode *m_root = nullptr;
};

namespace HtmlSerializer {
void writeOuter(const HtmlNode *node, QString &out);
void writeInner(const HtmlNode *node, QString &out);
void writeText(const HtmlNode *node, QString &out);
bool isVoidElement(const QString &tag);
} // namespace HtmlSerializer
