#pragma once

#include "JsonValue.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// JSONPath rules (and texts with embedded "{$.…}" parts) over a decoded JSON object or array.
class AnalyzeByJSonPath
{
public:
    // A map is used unchanged; anything else is decoded from its text form. Content that does not
    // decode to an object or array gives an empty map.
    static Json parse(const Json &content);
    static Json parse(const QString &content);
    static QString completeRule(const QString &rule);

    explicit AnalyzeByJSonPath(Json context)
        : m_context(std::move(context))
    {
    }

    const Json &context() const { return m_context; }
    // Throw RuleError only for unbalanced bracket groups.
    std::optional<QString> getString(const QString &rule) const;
    QStringList getStringList(const QString &rule) const;
    QList<Json> getList(const QString &rule) const;
    Json getObject(const QString &rule) const;

private:
    bool contextEmpty() const { return !m_context.is_structured() || m_context.empty(); }
    Json m_context;
};
