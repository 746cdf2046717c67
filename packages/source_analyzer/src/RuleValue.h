#pragma once

#include "AnalyzeByXPath.h"
#include "core/HtmlTree.h"
#include "core/JsonValue.h"

#include <QString>
#include <QStringList>

#include <variant>
#include <vector>

// A value of rule evaluation: none, a text, a decoded JSON value (map, list, number, boolean), an
// HTML element, an XML node, one regex match (whole match, then each group) or a list of values.
// Element and node values keep their document alive.
class RuleValue
{
public:
    struct Match {
        QStringList groups;
        bool operator==(const Match &) const = default;
    };
    using List = std::vector<RuleValue>;

    RuleValue() = default;
    RuleValue(std::nullptr_t) { }
    RuleValue(QString text)
        : m_data(std::move(text))
    {
    }
    RuleValue(const char16_t *text)
        : m_data(QString::fromUtf16(text))
    {
    }
    RuleValue(Json json);
    RuleValue(HtmlElement element)
        : m_data(std::move(element))
    {
    }
    RuleValue(XmlNode node)
        : m_data(std::move(node))
    {
    }
    RuleValue(Match match)
        : m_data(std::move(match))
    {
    }
    RuleValue(List list)
        : m_data(std::move(list))
    {
    }

    bool isNone() const { return std::holds_alternative<std::monostate>(m_data); }
    bool isText() const { return std::holds_alternative<QString>(m_data); }
    bool isJson() const { return std::holds_alternative<Json>(m_data); }
    bool isMap() const { return isJson() && json().is_object(); }
    bool isElement() const { return std::holds_alternative<HtmlElement>(m_data); }
    bool isNode() const { return std::holds_alternative<XmlNode>(m_data); }
    bool isMatch() const { return std::holds_alternative<Match>(m_data); }
    bool isValueList() const { return std::holds_alternative<List>(m_data); }
    // A list in the rule sense: a value list, a regex match or a JSON array.
    bool isList() const { return isValueList() || isMatch() || (isJson() && json().is_array()); }
    qsizetype listSize() const;
    // Entry n of a list as a text; throws RuleError when the entry is not a text.
    QString entryText(qsizetype n) const;
    // The entries of a list as values.
    List entries() const;

    const QString &text() const { return std::get<QString>(m_data); }
    const Json &json() const { return std::get<Json>(m_data); }
    const HtmlElement &element() const { return std::get<HtmlElement>(m_data); }
    const XmlNode &node() const { return std::get<XmlNode>(m_data); }
    const Match &match() const { return std::get<Match>(m_data); }
    const List &list() const { return std::get<List>(m_data); }

    // Texts as themselves, JSON values in their text form, elements and nodes as their markup,
    // lists as "[a, b]"; none as "".
    QString toText() const;

    friend bool operator==(const RuleValue &a, const RuleValue &b);

private:
    std::variant<std::monostate, QString, Json, HtmlElement, XmlNode, Match, List> m_data;
};
