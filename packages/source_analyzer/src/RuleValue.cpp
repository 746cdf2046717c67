/*
 * Turns a value of several kinds into list entries, texts and comparisons, according to the
 * alternative its variant holds. The constructor from JSON settles the kind once: null becomes
 * none and a string becomes a text, so a value of the JSON kind is itself neither. Entries that
 * entries() takes from a JSON array pass through the same constructor.
 */
#include "RuleValue.h"

#include "RuleError.h"

RuleValue::RuleValue(Json json)
{
    if (json.is_null())
        return;
    if (json.is_string())
        m_data = JsonValue::fromStd(json.get_ref<const std::string &>());
    else
        m_data = std::move(json);
}

qsizetype RuleValue::listSize() const
{
    if (isValueList())
        return qsizetype(list().size());
    if (isMatch())
        return match().groups.size();
    if (isJson() && json().is_array())
        return qsizetype(json().size());
    return 0;
}

// Expects a list and an index below listSize(). A number in a JSON array raises the error instead
// of being turned into a text.
QString RuleValue::entryText(qsizetype n) const
{
    if (isMatch())
        return match().groups.at(n);
    if (isValueList()) {
        const RuleValue &v = list().at(size_t(n));
        if (!v.isText())
            throw RuleError(QStringLiteral("entry %1 of the value is not a text").arg(n));
        return v.text();
    }
    const Json &v = json().at(size_t(n));
    if (!v.is_string())
        throw RuleError(QStringLiteral("entry %1 of the value is not a text").arg(n));
    return JsonValue::fromStd(v.get_ref<const std::string &>());
}

// A value that is no list gives an empty list, not a list holding itself.
RuleValue::List RuleValue::entries() const
{
    List out;
    if (isValueList())
        return list();
    if (isMatch()) {
        for (const QString &g : match().groups)
            out.emplace_back(g);
    } else if (isJson() && json().is_array()) {
        for (const Json &v : json())
            out.emplace_back(v);
    }
    return out;
}

QString RuleValue::toText() const
{
    return std::visit(
        [](const auto &v) -> QString {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return QString();
            else if constexpr (std::is_same_v<T, QString>)
                return v;
            else if constexpr (std::is_same_v<T, Json>)
                return JsonValue::textForm(v);
            else if constexpr (std::is_same_v<T, HtmlElement>)
                return v.isNull() ? QString() : v.outerHtml();
            else if constexpr (std::is_same_v<T, XmlNode>)
                return v.isNull() ? QString() : v.toXmlString();
            else if constexpr (std::is_same_v<T, Match>)
                return u'[' + v.groups.join(QStringLiteral(", ")) + u']';
            else {
                // Nested lists recurse, and an entry without text keeps its place: "a", none, "b"
                // gives "[a, , b]".
                QStringList parts;
                for (const RuleValue &e : v)
                    parts << e.toText();
                return u'[' + parts.join(QStringLiteral(", ")) + u']';
            }
        },
        m_data);
}

// The kind is compared first, so the text "1" and the JSON number 1 differ.
bool operator==(const RuleValue &a, const RuleValue &b)
{
    return a.m_data == b.m_data;
}
