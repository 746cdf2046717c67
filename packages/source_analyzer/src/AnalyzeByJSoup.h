#pragma once

#include "core/HtmlTree.h"

class XmlNode;

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

// Default-mode and "@CSS:" rules over an HTML tree.
class AnalyzeByJSoup
{
public:
    static HtmlElement parse(const HtmlElement &element) { return element; }
    static HtmlElement parse(const QString &html);
    // Content that is an XML element (a node of the XPath tree) is read through its XML text.
    static HtmlElement parse(const XmlNode &node);
    static HtmlElement parseXmlText(const QString &xml);

    explicit AnalyzeByJSoup(HtmlElement root)
        : m_root(std::move(root))
    {
    }

    const HtmlElement &root() const { return m_root; }
    // Throws RuleError for malformed rules.
    QStringList getStringList(const QString &rule) const;
    // At most `limit` elements when it is not negative: the queries stop there.
    QList<HtmlElement> getElements(const HtmlElement &element, const QString &rule, qsizetype limit = -1) const;

    // A CSS query that never fails: a refused functional pseudo-class is retried with the
    // selector cut at its first ":", anything else that fails gives an empty list.
    static QList<HtmlElement> tryQuerySelectorAll(
        const HtmlElement &element, const QString &selector, qsizetype limit = -1);

private:
    std::optional<QStringList> resultList(const QString &rule) const;
    static QStringList resultLast(const QList<HtmlElement> &elements, const QString &lastRule);

    HtmlElement m_root;
};

// One step of the default-mode step syntax: a selector with an optional index part.
class ElementsSingle
{
public:
    struct Range {
        std::optional<int> start;
        std::optional<int> end;
        std::optional<int> step;
    };
    using Index = std::variant<int, Range>;

    // `limit` bounds a step without an index part (one with an index needs all candidates).
    QList<HtmlElement> getElementsSingle(const HtmlElement &element, const QString &step, qsizetype limit = -1);
    void findIndexSet(const QString &step);

    QChar mark = u'.';
    QString selector;
    QList<int> plainIndexes;
    QList<Index> bracketIndexes;
};
