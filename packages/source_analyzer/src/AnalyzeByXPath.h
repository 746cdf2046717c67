#pragma once

#include "core/HtmlTree.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

struct _xmlNode;
struct _xmlDoc;
struct XmlDocumentHolder;

// A node of an XML tree (libxml2); keeps its document alive.
class XmlNode
{
public:
    XmlNode() = default;
    XmlNode(std::shared_ptr<XmlDocumentHolder> doc, _xmlNode *node)
        : m_doc(std::move(doc))
        , m_node(node)
    {
    }

    bool isNull() const { return m_node == nullptr; }
    _xmlNode *node() const { return m_node; }
    const std::shared_ptr<XmlDocumentHolder> &document() const { return m_doc; }
    QString name() const;
    bool hasParent() const;
    // The inner text when not empty, else the node's value (attribute value, text), else "".
    QString textValue() const;
    QString toXmlString() const;

    friend bool operator==(const XmlNode &a, const XmlNode &b) { return a.m_node == b.m_node; }

private:
    std::shared_ptr<XmlDocumentHolder> m_doc;
    _xmlNode *m_node = nullptr;
};

// XPath rules over a tree built from the parsed page.
class AnalyzeByXPath
{
public:
    static XmlNode parse(const XmlNode &node) { return node; }
    // A new document holding copies of the nodes (which may still belong to their page).
    static XmlNode parse(const QList<XmlNode> &nodes);
    static XmlNode parse(const HtmlElement &element);
    static XmlNode parse(const QString &html) { return xmlWith(html); }
    // The html element of the page as an XML element; an element "none" when that fails.
    static XmlNode xmlWith(const QString &html);
    // The XML element built from an HTML element's tree: text beside child elements kept as text,
    // leaves hold their text, script bodies and server template tags dropped.
    static XmlNode fromHtml(const HtmlElement &root);

    explicit AnalyzeByXPath(XmlNode context)
        : m_context(std::move(context))
    {
    }

    const XmlNode &context() const { return m_context; }
    // Whether the page the tree was built from was nested too deep and flattened.
    bool pageCut() const;
    std::optional<QList<XmlNode>> getElements(const QString &rule) const;
    std::optional<QString> getString(const QString &rule) const;
    QStringList getStringList(const QString &rule) const;
    // Null when the expression fails or its value is not a node set, or when its evaluation takes
    // more than kMaxSteps steps (nodes visited and operations, as libxml2 counts them; logged).
    std::optional<QList<XmlNode>> getResult(const QString &expression) const;
    // The step budget of one expression, that of a JSONPath rule.
    static constexpr unsigned long kMaxSteps = 2'000'000;

private:
    XmlNode m_context;
};
