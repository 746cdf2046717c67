#pragma once

#include "core/JsonValue.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class RuleAnalyzer;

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
    // Throw RuleError only for unbalanced bracket groups and for inline "{$.…}" parts nested
    // deeper than 32 levels.
    std::optional<QString> getString(const QString &rule) const { return getString(rule, 0); }
    QStringList getStringList(const QString &rule) const { return getStringList(rule, 0); }
    QList<Json> getList(const QString &rule) const;
    Json getObject(const QString &rule) const;

private:
    std::optional<QString> getString(const QString &rule, int depth) const;
    QStringList getStringList(const QString &rule, int depth) const;
    // The text of the inline parts of a rule evaluated one level down.
    QString inner(RuleAnalyzer &analyzer, int depth) const;
    bool contextEmpty() const { return !m_context.is_structured() || m_context.empty(); }
    Json m_context;
};
