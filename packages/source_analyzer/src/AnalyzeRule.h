#pragma once

#include "AnalyzeByJSonPath.h"
#include "AnalyzeByJSoup.h"
#include "AnalyzeByXPath.h"
#include "RuleValue.h"
#include "models/BookSource.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class AnalyzeRule;
class Book;
class Chapter;
class JsEngine;

// One segment of a rule string: its mode, its rule text and the parts it is made up from.
class SourceRule
{
public:
    // Part kinds: 0 literal text, n >= 1 group reference "$n", -1 "{{…}}" inner part, -2 "@get:{…}" key.
    static constexpr int kLiteral = 0;
    static constexpr int kInner = -1;
    static constexpr int kGet = -2;

    SourceRule(AnalyzeRule *owner, const QString &text, Mode mode = Mode::defaultMode);

    // Resolves the parts over the current value into `rule`, then cuts it at "##".
    void makeUpRule(const RuleValue &result, const RuleValue &content);

    AnalyzeRule *owner;
    QString rule;
    QString replacePattern;
    QString replacement;
    QList<QPair<QString, QString>> putRules;
    QStringList parts;
    QList<int> partKinds;
    Mode mode;
    // Written with "@CSS:", "@XPath:" or "@Json:".
    bool namedMode = false;

private:
    void splitPutRule();
    void splitEvalAndRegex();
    void splitRegex(const QString &piece);
};

using SourceRules = std::vector<SourceRule>;

// Evaluates the rule strings of a book source over one content.
class AnalyzeRule
{
public:
    explicit AnalyzeRule(BookSource *source = nullptr);
    ~AnalyzeRule();
    AnalyzeRule(const AnalyzeRule &) = delete;
    AnalyzeRule &operator=(const AnalyzeRule &) = delete;

    // The record whose variables "@put:" and "@get:" use.
    void setRuleData(Book *book);
    void setRuleData(Chapter *chapter);
    void clearRuleData();
    RuleDataInterface *ruleData() const { return m_ruleData; }

    BookSource *source() const { return m_source; }
    void setContent(RuleValue content);
    const RuleValue &content() const { return m_content; }
    // Whether the page of the content, as parsed for the rules so far, was nested too deep and
    // flattened (its text is all there, not all its nesting).
    bool contentCut() const;
    std::optional<QString> baseUrl;
    // Rules evaluated over a regex match (an item of an all-in-one regex list) are regex segments.
    bool isRegex() const { return m_content.isMatch(); }

    // At most `limit` elements (all for a negative limit); a default-mode or CSS rule stops
    // collecting there.
    QList<RuleValue> getElements(const QString &rule, qsizetype limit = -1);
    RuleValue getElement(const QString &rule);
    QString getString(const QString &rule, const std::optional<RuleValue> &mContent = std::nullopt, bool isUrl = false);
    QStringList getStringList(const QString &rule);

    QString getStringFromRules(SourceRules &rules, const std::optional<RuleValue> &givenContent, bool isUrl = false);
    QStringList getStringListFromRules(SourceRules &rules);

    // `regexMode`: ordinary segments take the regex mode (also set by a leading ":" when allowed).
    SourceRules splitSourceRule(const QString &rule, bool allowRegex = false, bool regexMode = false);
    SourceRules &splitSourceRuleCacheString(const QString &rule, bool regexMode = false);

    RuleValue evalJS(const QString &script, const RuleValue &result);
    void put(const QString &key, const QString &value);
    QString get(const QString &key) const;
    void putRule(const QList<QPair<QString, QString>> &rules, const RuleValue &content);
    static QString replaceRegex(const QString &text, const SourceRule &rule);

    // The engine rule scripts run on: the source's engine of the current run, else one of this
    // evaluator's own (page text never reaches the app-wide engine).
    JsEngine &jsEngine();

    // A current value of at least this many characters reaches scripts as undefined.
    static constexpr qsizetype kMaxScriptResult = 1048576;

private:
    const AnalyzeByJSoup &jsoupFor(const RuleValue &value, std::optional<AnalyzeByJSoup> &temp);
    const AnalyzeByXPath &xpathFor(const RuleValue &value, std::optional<AnalyzeByXPath> &temp);
    const AnalyzeByJSonPath &jsonFor(const RuleValue &value, std::optional<AnalyzeByJSonPath> &temp);
    bool isMainContent(const RuleValue &value) const;
    // The analyzer over the main content is built once per content; over any other value anew.
    template <typename Analyzer, typename Build>
    const Analyzer &analyzerFor(
        const RuleValue &value, std::optional<Analyzer> &cached, std::optional<Analyzer> &temp, Build build)
    {
        std::optional<Analyzer> &slot = isMainContent(value) ? cached : temp;
        if (&slot == &temp || !slot)
            slot.emplace(build(value));
        return *slot;
    }
    // The list (or, with `single`, the one value) a segment selects in its mode.
    RuleValue selectByMode(const SourceRule &sr, const RuleValue &current, bool single, qsizetype limit = -1);
    QString putValue(const QString &rule, const RuleValue &content);

    BookSource *m_source;
    // The source and book as last sent to scripts, with their JSON; renewed when a field changed.
    struct SentRecords;
    std::unique_ptr<SentRecords> m_sent;
    RuleDataInterface *m_ruleData = nullptr;
    Book *m_ruleBook = nullptr;
    RuleDataInterface m_ownVariables;
    RuleValue m_content = QString();
    std::optional<AnalyzeByJSoup> m_cachedJSoup;
    std::optional<AnalyzeByXPath> m_cachedXPath;
    std::optional<AnalyzeByJSonPath> m_cachedJsonPath;
    // Split forms by rule text: [0] ordinary segments in the default mode, [1] in the regex mode.
    std::unordered_map<QString, SourceRules> m_ruleCache[2];
    std::unique_ptr<JsEngine> m_ownEngine;
};
