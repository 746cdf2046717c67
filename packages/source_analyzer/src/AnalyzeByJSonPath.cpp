/*
 * Evaluates JSONPath rules against one decoded JSON context, which `parse` prepares and the
 * constructor takes over. Text rules go through the same stages: split at the combinators, try the
 * inline parts, and only then complete the rule to a full path and evaluate it. `getList` also
 * splits but knows no inline parts, and `getObject` takes its rule whole. A failed evaluation is
 * logged and becomes an empty result, while a RuleError passes through to the caller.
 */
#include "AnalyzeByJSonPath.h"

#include "Combine.h"
#include "JsonPath.h"
#include "RuleAnalyzer.h"
#include "RuleError.h"
#include "core/StringExt.h"

#include <QDebug>

namespace {

// Any failure of the evaluation is the rule's (an empty result), never the caller's.
std::vector<const Json *> evaluate(const QString &expression, const Json &context)
{
    // The matches come back as borrowed pointers, so the callers copy or format the values before
    // they return.
    const JsonPath path = JsonPath::parse(expression);
    try {
        return path.read(context);
    } catch (const JsonPathError &) {
        // Passed on unchanged so that a JsonPathLimitError keeps its type; `getList` treats it
        // differently from other path errors.
        throw;
    } catch (const std::bad_alloc &) {
        // This clause has to stand before the std::exception one, which would also match
        // bad_alloc. As a limit error it keeps `getList` from evaluating a second time.
        throw JsonPathLimitError(QStringLiteral("out of memory"));
    } catch (const std::exception &e) {
        throw JsonPathError(QString::fromUtf8(e.what()));
    }
}

void logFailure(const char *what, const QString &rule, const JsonPathError &e)
{
    qDebug().noquote() << QStringLiteral("AnalyzeByJSonPath ") + QLatin1String(what) + QStringLiteral(": rule: ") + rule
            + QStringLiteral(", error: ") + e.message();
}

} // namespace

Json AnalyzeByJSonPath::parse(const Json &content)
{
    if (content.is_object())
        return content;
    // The characters of the string are decoded themselves, so a string holding {"a":1} gives an
    // object and not a quoted text.
    if (content.is_string())
        return parse(JsonValue::fromStd(content.get_ref<const std::string &>()));
    return parse(JsonValue::textForm(content));
}

Json AnalyzeByJSonPath::parse(const QString &content)
{
    QString error;
    std::optional<Json> decoded = JsonValue::tryJsonDecode(content, &error);
    // Only text that looks like JSON is worth a log line; other text falls back to the empty
    // object silently.
    if (!decoded && StringExt::isJson(content))
        qDebug().noquote() << QStringLiteral("AnalyzeByJSonPath parse: ") + error;
    // A scalar such as 12 decodes but has nothing to navigate, so it ends as an empty object too.
    // `contextEmpty` then makes each getter return its empty result early.
    if (!decoded || !decoded->is_structured())
        return Json::object();
    return std::move(*decoded);
}

// Turns a shorthand into a rooted path: `.a` gives `$.a`, `[0]` gives `$[0]`, `a.b` gives `$.a.b`,
// and a rule that starts with `$` stays as it is.
QString AnalyzeByJSonPath::completeRule(const QString &rule)
{
    if (rule.startsWith(u'.') || rule.startsWith(u'['))
        return u'$' + rule;
    if (rule.startsWith(u'$'))
        return rule;
    return QStringLiteral("$.") + rule;
}

// Each inline part is evaluated by `getString` at depth + 1, and a part without a result adds
// empty text. The limit ends rules whose parts keep containing further parts; its RuleError is not
// caught by the getters, which handle only path errors.
QString AnalyzeByJSonPath::inner(RuleAnalyzer &analyzer, int depth) const
{
    constexpr int kMaxInlineDepth = 32;
    // The caller has already run `splitRule` on this analyzer, so the position must return to the
    // start before the inline scan.
    analyzer.reSetPos();
    return analyzer.innerRule([this, depth](const QString &part) {
        if (depth >= kMaxInlineDepth)
            throw RuleError(QStringLiteral("inline rule parts nested deeper than %1 levels").arg(kMaxInlineDepth));
        return getString(part, depth + 1).value_or(QString());
    });
}

// Gives nullopt only at the top, for an empty rule or context; a single rule that fails or is no
// path gives an empty string instead.
std::optional<QString> AnalyzeByJSonPath::getString(const QString &rule, int depth) const
{
    if (rule.isEmpty() || contextEmpty())
        return std::nullopt;
    RuleAnalyzer analyzer(rule, true);
    // `%%` is not a separator here, unlike in the list getters.
    const QStringList parts = analyzer.splitRule({ QStringLiteral("&&"), QStringLiteral("||") });
    if (parts.size() == 1) {
        // Text from inline parts is the final result and is not evaluated as a path again.
        const QString inner = this->inner(analyzer, depth);
        if (!inner.isEmpty())
            return inner;
        if (!StringExt::maybeJsonPath(rule))
            return QString();
        try {
            QStringList texts;
            // Several matches become one text with a line each: "A" and "B" give "A\nB".
            for (const Json *v : evaluate(completeRule(rule), m_context))
                texts << JsonValue::textForm(*v);
            return texts.join(u'\n');
        } catch (const JsonPathError &e) {
            logFailure("getString", rule, e);
            return QString();
        }
    }
    // The parts keep the same depth, since only inline parts count as nesting.
    return RuleCombine::joinTexts(
        parts, analyzer.separator(), [this, depth](const QString &part) { return getString(part, depth); });
}

QStringList AnalyzeByJSonPath::getStringList(const QString &rule, int depth) const
{
    if (rule.isEmpty() || contextEmpty())
        return {};
    RuleAnalyzer analyzer(rule, true);
    const QStringList parts = analyzer.splitRule({ QStringLiteral("&&"), QStringLiteral("||"), QStringLiteral("%%") });
    if (parts.size() == 1) {
        const QString inner = this->inner(analyzer, depth);
        if (!inner.isEmpty())
            return { inner };
        // One empty string, not an empty list, so the caller below counts this part as found.
        if (!StringExt::maybeJsonPath(rule))
            return { QString() };
        QStringList out;
        try {
            for (const Json *v : evaluate(completeRule(rule), m_context))
                out << JsonValue::textForm(*v);
        } catch (const JsonPathError &e) {
            // `out` is still empty after a failed evaluation, so an `||` rule goes on to its next
            // part.
            logFailure("getStringList", rule, e);
        }
        return out;
    }
    // Holds only parts that found something; for `||` that is at most one list.
    QList<QList<QString>> kept;
    for (const QString &part : parts) {
        const QStringList list = getStringList(part, depth);
        if (!list.isEmpty()) {
            kept.append(list);
            if (analyzer.separator() == QLatin1String("||"))
                break;
        }
    }
    return RuleCombine::combine(kept, analyzer.separator());
}

QList<Json> AnalyzeByJSonPath::getList(const QString &rule) const
{
    if (rule.isEmpty() || contextEmpty())
        return {};
    RuleAnalyzer analyzer(rule, true);
    const QStringList parts = analyzer.splitRule({ QStringLiteral("&&"), QStringLiteral("||"), QStringLiteral("%%") });
    if (parts.size() == 1) {
        if (!StringExt::maybeJsonPath(rule))
            return {};
        const QString full = completeRule(rule);
        std::vector<const Json *> values;
        try {
            values = evaluate(full, m_context);
        } catch (const JsonPathLimitError &e) {
            // A limit error is not retried, because the rewritten path below is meant for syntax
            // and not for size.
            logFailure("getList", rule, e);
            return {};
        } catch (const JsonPathError &) {
            try {
                // Second try with the dot before a bracket removed: the rule `.[0]` was completed
                // to `$.[0]` and now reads `$[0]`.
                values = evaluate(QString(full).replace(QStringLiteral("$.["), QStringLiteral("$[")), m_context);
            } catch (const JsonPathError &e) {
                logFailure("getList", rule, e);
                return {};
            }
        }
        QList<Json> out;
        // A single match that is an array is opened, so `$.list` over [1,2,3] gives three items,
        // not one array.
        if (values.size() == 1 && values.front()->is_array()) {
            for (const Json &item : *values.front())
                out << item;
            return out;
        }
        for (const Json *v : values)
            out << *v;
        return out;
    }
    QList<QList<Json>> kept;
    for (const QString &part : parts) {
        QList<Json> list = getList(part);
        if (!list.isEmpty()) {
            kept.append(std::move(list));
            if (analyzer.separator() == QLatin1String("||"))
                break;
        }
    }
    // `%%` is interleaved below instead, where nulls are left out. The emptiness test also
    // protects `kept.first()`.
    if (analyzer.separator() != QLatin1String("%%") || kept.isEmpty())
        return RuleCombine::combine(kept, analyzer.separator());
    QList<Json> out;
    // The first kept list sets the number of rounds: [a,b] with [1,2,3] gives a, 1, b, 2, and the
    // 3 is dropped.
    for (qsizetype i = 0; i < kept.first().size(); ++i) {
        for (const QList<Json> &list : kept) {
            if (i < list.size() && !list[i].is_null())
                out << list[i];
        }
    }
    return out;
}

Json AnalyzeByJSonPath::getObject(const QString &rule) const
{
    if (rule.isEmpty() || contextEmpty() || !StringExt::maybeJsonPath(rule))
        return Json::array();
    std::vector<const Json *> values;
    try {
        values = evaluate(completeRule(rule), m_context);
    } catch (const JsonPathError &e) {
        logFailure("getObject", rule, e);
        return Json::array();
    }
    // Must come before the test below, as `all_of` is true for no values and would give an empty
    // object.
    if (values.empty())
        return Json::array();
    const bool allMaps = std::all_of(values.begin(), values.end(), [](const Json *v) { return v->is_object(); });
    if (allMaps) {
        Json merged = Json::object();
        // Later matches overwrite equal keys: {a:1,b:2} followed by {a:3} gives {a:3,b:2}.
        for (const Json *v : values)
            for (auto it = v->begin(); it != v->end(); ++it)
                merged[it.key()] = it.value();
        return merged;
    }
    // One match that is not an object is wrapped as well: 5 gives [5], and [1,2] gives [[1,2]].
    Json list = Json::array();
    for (const Json *v : values)
        list.push_back(*v);
    return list;
}
