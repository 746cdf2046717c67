/*
 * Runs the rule strings of a book source over one content, which may be text, an element, a node,
 * JSON or a regex match, and returns strings, lists or elements. A rule string is split into an
 * ordered run of SourceRule segments, and the value one segment yields is the input of the next.
 * The string, list and single-element paths store a segment's put values and call makeUpRule
 * before its query, because the query text can depend on the current value, on variables or on
 * scripts. The parsed forms of the content are cached until setContent replaces it. Variables
 * written by put are read back by get, so segments and scripts work on shared state in order.
 */
#include "AnalyzeRule.h"

#include "AnalyzeByRegex.h"
#include "JsEngine.h"
#include "RegExp.h"
#include "RuleError.h"
#include "SourceJsEngine.h"
#include "core/HtmlEntities.h"
#include "core/StringExt.h"
#include "models/Book.h"

#include <QDebug>
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcRule, "com.brevan.reader.source.rule")

const RegExp &putPattern()
{
    // Group 1 keeps its braces so that it can be decoded as JSON directly. The match ends at the
    // first closing brace, so the braced text cannot hold a nested object.
    static const RegExp re = *RegExpExt::from(QStringLiteral("@put:(\\{[^}]+?\\})"));
    return re;
}
const RegExp &evalPattern()
{
    // The double-brace form is lazy, so "{{a}}-{{b}}" gives two matches and not one that spans
    // both.
    static const RegExp re = *RegExpExt::from(QStringLiteral("@get:\\{[^}]+\\}|\\{\\{.*?\\}\\}"));
    return re;
}
const RegExp &groupPattern()
{
    // At most two digits are taken: "$123" is the reference "$12" followed by the text "3".
    static const RegExp re = *RegExp::create(QStringLiteral("\\$\\d{1,2}"));
    return re;
}

QString jsonText(const Json &v)
{
    // A JSON string is taken as its bare text, without the quotes its JSON form would carry.
    return v.is_string() ? JsonValue::fromStd(v.get_ref<const std::string &>()) : JsonValue::textForm(v);
}

// The JSONPath retry of a default-mode rule: no "@" before the first "@js".
bool jsonPathRetry(const QString &rule)
{
    if (!StringExt::maybeJsonPath(rule))
        return false;
    // Lowering lets "@JS" count as a script mark too. The index is used on the same lowered copy
    // it was found in.
    const QString lower = rule.toLower();
    const qsizetype js = lower.indexOf(QLatin1String("@js"));
    return !(js < 0 ? lower : lower.left(js)).contains(u'@');
}

bool emptyOrNone(const RuleValue &v)
{
    // An empty list is not covered here, so callers that can get one test its size themselves.
    return v.isNone() || (v.isText() && v.text().isEmpty());
}

RuleValue listOf(const QList<HtmlElement> &elements)
{
    RuleValue::List out;
    out.reserve(size_t(elements.size()));
    for (const HtmlElement &e : elements)
        out.emplace_back(e);
    return out;
}

RuleValue listOf(const std::optional<QList<XmlNode>> &nodes)
{
    // An absent result stays none, which is distinct from a query that ran and matched no nodes.
    if (!nodes)
        return {};
    RuleValue::List out;
    for (const XmlNode &n : *nodes)
        out.emplace_back(n);
    return out;
}

RuleValue listOf(const QList<Json> &values)
{
    RuleValue::List out;
    for (const Json &v : values)
        out.emplace_back(v);
    return out;
}

QStringList regexPatterns(const QString &rule)
{
    // Empty pieces are dropped, so "a&&&&b" gives the two patterns "a" and "b".
    return rule.split(QStringLiteral("&&"), Qt::SkipEmptyParts);
}

} // namespace

// ---- SourceRule ----

SourceRule::SourceRule(AnalyzeRule *owner_, const QString &text, Mode mode_)
    : owner(owner_)
    , rule(text)
    , mode(mode_)
{
    // Scripts and regex segments keep their mode whatever they start with. For the others the
    // first fitting prefix decides, and the text left after it is not tested again: "@@//x"
    // becomes "//x" in the default mode, not XPath. "@CSS:" stays in the rule text, while "@@",
    // "@XPath:" and "@Json:" are cut off.
    if (mode != Mode::js && mode != Mode::regex) {
        if (text.startsWith(QLatin1String("@CSS:"), Qt::CaseInsensitive)) {
            mode = Mode::defaultMode;
            namedMode = true;
        } else if (text.startsWith(QLatin1String("@@"))) {
            mode = Mode::defaultMode;
            rule = text.mid(2);
        } else if (text.startsWith(QLatin1String("@XPath:"), Qt::CaseInsensitive)) {
            mode = Mode::xpath;
            rule = text.mid(7);
            namedMode = true;
        } else if (text.startsWith(QLatin1String("@Json:"), Qt::CaseInsensitive)) {
            mode = Mode::json;
            rule = text.mid(6);
            namedMode = true;
        } else if (text.startsWith(QLatin1String("$.")) || text.startsWith(QLatin1String("$["))) {
            // The leading "$" is part of the query and stays. namedMode also stays false, so an
            // empty text result may still fall back to the rule text.
            mode = Mode::json;
        } else if (text.startsWith(u'/')) {
            mode = Mode::xpath;
        }
    }
    // The put blocks must go first: once the parts are cut, whatever is left in the rule becomes
    // query text.
    splitPutRule();
    splitEvalAndRegex();
}

void SourceRule::splitPutRule()
{
    // The matches are collected before the rule is edited, so the edits below cannot shift them.
    // Removal goes by text and takes out equal blocks together; a later equal match then finds
    // nothing to remove and just sets the same keys again.
    const QList<RegExp::Match> matches = putPattern().allMatches(rule);
    for (const RegExp::Match &m : matches) {
        rule.replace(m.captured(0), QString());
        const QString braced = m.captured(1);
        const std::optional<Json> decoded = JsonValue::tryJsonDecode(braced);
        // A repeated key keeps its first position and takes the last value, so a name is stored
        // once per segment.
        auto add = [this](const QString &key, const QString &value) {
            for (auto &entry : putRules) {
                if (entry.first == key) {
                    entry.second = value;
                    return;
                }
            }
            putRules.append({ key, value });
        };
        if (decoded && decoded->is_object()) {
            for (auto it = decoded->begin(); it != decoded->end(); ++it)
                add(JsonValue::fromStd(it.key()), jsonText(it.value()));
        } else if (braced.size() >= 6) {
            // Loose form for text that is not JSON: "{ab:cd,x:y}" gives ab=cd and x=y. An item
            // that does not have exactly one colon is skipped, and spaces around names and values
            // are kept.
            for (const QString &item : braced.mid(1, braced.size() - 2).split(u',')) {
                const QStringList kv = item.split(u':');
                if (kv.size() == 2)
                    add(kv[0], kv[1]);
            }
        }
    }
}

void SourceRule::splitEvalAndRegex()
{
    // Text between matches goes through splitRegex, the matches become parts of their own.
    // "a{{b}}c@get:{k}" gives the parts "a", "b", "c" and "k" with the kinds literal, inner,
    // literal and get.
    qsizetype last = 0;
    for (const RegExp::Match &m : evalPattern().allMatches(rule)) {
        const QString whole = m.captured(0);
        if (m.start() > last)
            splitRegex(rule.mid(last, m.start() - last));
        if (whole.startsWith(QLatin1String("@get:"))) {
            // Six leading characters and the closing brace are dropped: "@get:{k}" has 8
            // characters, so mid(6, 1) leaves "k".
            parts << whole.mid(6, whole.size() - 7);
            partKinds << kGet;
        } else if (whole.startsWith(QLatin1String("{{"))) {
            parts << whole.mid(2, whole.size() - 4);
            partKinds << kInner;
        } else {
            splitRegex(whole);
        }
        last = m.end();
    }
    if (last < rule.size())
        splitRegex(rule.mid(last));
}

void SourceRule::splitRegex(const QString &piece)
{
    // Group references are looked for before the first "##" of the piece. In "$1##a##$2" the "$1"
    // becomes a reference part, while "##a##$2" stays literal so that replaceRegex can fill its
    // "$2" from the pattern's own match.
    const qsizetype cut = piece.indexOf(QLatin1String("##"));
    const QString head = cut < 0 ? piece : piece.left(cut);
    qsizetype last = 0;
    for (const RegExp::Match &m : groupPattern().allMatches(head)) {
        if (m.start() > last) {
            parts << piece.mid(last, m.start() - last);
            partKinds << kLiteral;
        }
        parts << m.captured(0);
        // The number itself is the kind, so "$12" is stored as 12. "$0" gives 0, which equals
        // kLiteral, and therefore stays in the rule as plain text.
        partKinds << m.captured(0).mid(1).toInt();
        last = m.end();
    }
    if (last < piece.size()) {
        parts << piece.mid(last);
        partKinds << kLiteral;
    }
}

// The parts act as the template and `rule` as its latest filling. Cached segments are used again
// for other contents, so `rule` is rebuilt from the parts on each call instead of being filled in
// place.
void SourceRule::makeUpRule(const RuleValue &result, const RuleValue &content)
{
    if (!parts.isEmpty()) {
        QStringList resolved(parts.size());
        // Parts are resolved from last to first, so a script in a later part runs before one in an
        // earlier part. Writing by index keeps the text order.
        for (qsizetype i = parts.size() - 1; i >= 0; --i) {
            const QString &part = parts[i];
            const int kind = partKinds[i];
            if (kind == kLiteral) {
                resolved[i] = part;
            } else if (kind > 0) {
                // With a list of three entries, "$1" and "$2" are filled from entries 1 and 2,
                // while "$3" is out of range and stays as written.
                resolved[i] = result.isList() && result.listSize() > kind ? result.entryText(kind) : part;
            } else if (kind == kInner) {
                // An inner part that looks like a rule is evaluated over `content`; other inner
                // parts run as scripts over `result`. The two differ in the list path, where
                // `result` is the value reached so far and `content` is the main content.
                if (part.startsWith(u'@') || part.startsWith(QLatin1String("$."))
                    || part.startsWith(QLatin1String("$[")) || part.startsWith(QLatin1String("//"))) {
                    // The segment is built afresh and not taken from the cache, so this nested
                    // evaluation does not alter the segment being resolved.
                    SourceRules inner;
                    inner.emplace_back(owner, part);
                    resolved[i] = owner->getStringFromRules(inner, content);
                } else {
                    const RuleValue v = owner->evalJS(part, result);
                    // A script without a value adds nothing to the rule text.
                    resolved[i] = v.isNone() ? QString() : v.toText();
                }
            } else {
                resolved[i] = owner->get(part);
            }
        }
        rule = resolved.join(QString());
    }
    // The cut comes after the join, so a "##" brought in by a resolved part counts as well.
    // "a@text##\d+##x" gives the query "a@text", the pattern "\d+" and the replacement "x";
    // further pieces are ignored. Just the query is trimmed, since spaces in a pattern or
    // replacement may matter.
    const QStringList pieces = rule.split(QStringLiteral("##"));
    rule = pieces[0].trimmed();
    if (pieces.size() > 1)
        replacePattern = pieces[1];
    if (pieces.size() > 2)
        replacement = pieces[2];
}

// ---- AnalyzeRule ----

struct AnalyzeRule::SentRecords {
    // Copy of the JSON fields behind sourceJson, kept to tell whether the source has changed
    // since.
    BookSource source;
    std::shared_ptr<const JsEngine::Value> sourceJson;
    Book book;
    // The book's own source, whose text stands for an empty intro.
    bool bookHasSource = false;
    BookSource bookSource;
    std::shared_ptr<const JsEngine::Value> bookJson;

    const std::shared_ptr<const JsEngine::Value> &sourceFor(const BookSource &s)
    {
        // While the fields are equal the same pointer is returned, which is how the engine can
        // tell that nothing changed. A change makes a new value and leaves the one handed out
        // before untouched.
        if (!sourceJson || !rec::sameJsonFields(s, source)) {
            rec::copyJsonFields(s, source);
            sourceJson = std::make_shared<const JsEngine::Value>(s.toJson());
        }
        return sourceJson;
    }
    const std::shared_ptr<const JsEngine::Value> &bookFor(const Book &b)
    {
        // With an empty custom intro the book's JSON also depends on its source, so the source's
        // fields have to join the comparison.
        const bool introFromSource = b.customIntro.isEmpty() && b.source;
        // Gaining or losing that dependence counts as a change too: bookHasSource must agree with
        // introFromSource before the stored JSON is used again.
        const bool same = bookJson && rec::sameJsonFields(b, book)
            && (!introFromSource || (bookHasSource && rec::sameJsonFields(*b.source, bookSource)))
            && (introFromSource || !bookHasSource);
        if (!same) {
            rec::copyJsonFields(b, book);
            // bookSource is refreshed only when the intro depends on it. The flag keeps an
            // outdated copy from being compared later.
            bookHasSource = introFromSource;
            if (introFromSource)
                rec::copyJsonFields(*b.source, bookSource);
            bookJson = std::make_shared<const JsEngine::Value>(b.toJson());
        }
        return bookJson;
    }
};

AnalyzeRule::AnalyzeRule(BookSource *source)
    : m_source(source)
    , m_sent(std::make_unique<SentRecords>())
{
}

// Defined here because the header only declares SentRecords, and unique_ptr needs the complete
// type to delete it.
AnalyzeRule::~AnalyzeRule() = default;

void AnalyzeRule::setRuleData(Book *book)
{
    // The same book is held under two types: for its variables, and for its fields in scripts and
    // the "bookName" key. The pointers are not owned, so the book must outlive their use or be
    // cleared first.
    m_ruleData = book;
    m_ruleBook = book;
}

void AnalyzeRule::setRuleData(Chapter *chapter)
{
    m_ruleData = chapter;
    // Dropping the book keeps an earlier one from reaching scripts or answering "bookName" while a
    // chapter is the record.
    m_ruleBook = nullptr;
}

void AnalyzeRule::clearRuleData()
{
    m_ruleData = nullptr;
    m_ruleBook = nullptr;
}

void AnalyzeRule::setContent(RuleValue content)
{
    // None is stored as empty text, so content set here is never none. The analyzers below were
    // built from the old content and have to go with it.
    m_content = content.isNone() ? RuleValue(QString()) : std::move(content);
    m_cachedJSoup.reset();
    m_cachedXPath.reset();
    m_cachedJsonPath.reset();
}

bool AnalyzeRule::contentCut() const
{
    // This looks at analyzers that already exist and builds none, so the answer can turn true
    // after a later rule has parsed the content.
    const bool soupCut = m_cachedJSoup && m_cachedJSoup->root().tree() && m_cachedJSoup->root().tree()->nestingCut();
    return soupCut || (m_cachedXPath && m_cachedXPath->pageCut());
}

bool AnalyzeRule::isMainContent(const RuleValue &value) const
{
    // Copies of a QString share one buffer, so an equal pointer and size prove equality without
    // comparing a whole page. Other cases go through the full comparison, where equal values also
    // count as the main content.
    if (value.isText() && m_content.isText() && value.text().constData() == m_content.text().constData()
        && value.text().size() == m_content.text().size())
        return true;
    return value == m_content;
}

// The reference returned points into the cache or into the caller's `temp`. The caller must keep
// `temp` alive while using it, and setContent ends the life of a cached one.
const AnalyzeByJSoup &AnalyzeRule::jsoupFor(const RuleValue &value, std::optional<AnalyzeByJSoup> &temp)
{
    auto build = [](const RuleValue &v) {
        if (v.isElement())
            return AnalyzeByJSoup(AnalyzeByJSoup::parse(v.element()));
        if (v.isNode())
            return AnalyzeByJSoup(AnalyzeByJSoup::parse(v.node()));
        return AnalyzeByJSoup(AnalyzeByJSoup::parse(v.toText()));
    };
    return analyzerFor(value, m_cachedJSoup, temp, build);
}

const AnalyzeByXPath &AnalyzeRule::xpathFor(const RuleValue &value, std::optional<AnalyzeByXPath> &temp)
{
    auto build = [](const RuleValue &v) {
        if (v.isElement())
            return AnalyzeByXPath(AnalyzeByXPath::parse(v.element()));
        if (v.isNode())
            return AnalyzeByXPath(v.node());
        // A list is parsed as nodes when it is not empty and all its entries are nodes. A mixed
        // list would lose entries that way, so it goes through its text form instead.
        if (v.isValueList()) {
            QList<XmlNode> nodes;
            for (const RuleValue &e : v.list()) {
                if (e.isNode())
                    nodes << e.node();
            }
            if (nodes.size() == qsizetype(v.list().size()) && !nodes.isEmpty())
                return AnalyzeByXPath(AnalyzeByXPath::parse(nodes));
        }
        return AnalyzeByXPath(AnalyzeByXPath::parse(v.toText()));
    };
    return analyzerFor(value, m_cachedXPath, temp, build);
}

const AnalyzeByJSonPath &AnalyzeRule::jsonFor(const RuleValue &value, std::optional<AnalyzeByJSonPath> &temp)
{
    auto build = [](const RuleValue &v) {
        // Objects and arrays are used as they are. Other values, a JSON string among them, are
        // parsed from their text, which may itself hold JSON.
        if (v.isJson() && v.json().is_structured())
            return AnalyzeByJSonPath(v.json());
        return AnalyzeByJSonPath(AnalyzeByJSonPath::parse(v.toText()));
    };
    return analyzerFor(value, m_cachedJsonPath, temp, build);
}

SourceRules AnalyzeRule::splitSourceRule(const QString &rule, bool allowRegex, bool regexMode)
{
    SourceRules out;
    if (rule.isEmpty())
        return out;
    qsizetype start = 0;
    Mode mode = regexMode ? Mode::regex : Mode::defaultMode;
    // The colon is a mark and not part of the pattern, so scanning starts after it. Its regex mode
    // holds for all ordinary segments of the rule, while scripts between them keep the js mode.
    if (allowRegex && rule.startsWith(u':')) {
        mode = Mode::regex;
        start = 1;
    }
    const RegExp &js = RulePatterns::jsMatcher();
    std::optional<RegExp::Match> m = js.match(rule, start);
    while (m) {
        // Text between two scripts is a segment of its own, placed in order. A blank stretch adds
        // none, so scripts that follow each other pass their value on directly.
        const QString before = rule.mid(start, m->start() - start).trimmed();
        if (!before.isEmpty())
            out.emplace_back(this, before, mode);
        const QString script = m->participated(2) ? m->captured(2) : m->captured(1);
        out.emplace_back(this, script, Mode::js);
        start = m->end();
        // After an empty match `start` would not advance and the same match would be found again
        // without end.
        if (m->end() == m->start())
            break;
        m = js.match(rule, start);
    }
    const QString rest = rule.mid(start).trimmed();
    if (!rest.isEmpty())
        out.emplace_back(this, rest, mode);
    // Only a first segment that is exactly "-" or "+" is dropped; a rule such as "-name" keeps its
    // sign as part of the query.
    if (!out.empty() && (out.front().rule == QLatin1String("-") || out.front().rule == QLatin1String("+")))
        out.erase(out.begin());
    return out;
}

SourceRules &AnalyzeRule::splitSourceRuleCacheString(const QString &rule, bool regexMode)
{
    // The same text splits differently in the two modes, so each has its own map. References to
    // unordered_map elements stay valid when others are added, which callers rely on: resolving a
    // segment can evaluate further rules and add entries while the outer run still holds its
    // reference.
    auto &cache = m_ruleCache[regexMode ? 1 : 0];
    auto it = cache.find(rule);
    if (it != cache.end())
        return it->second;
    return cache.emplace(rule, splitSourceRule(rule, false, regexMode)).first->second;
}

QString AnalyzeRule::putValue(const QString &rule, const RuleValue &content)
{
    if (rule.isEmpty())
        return QString();
    SourceRules &rules = splitSourceRuleCacheString(rule, content.isMatch());
    const QString v = getStringFromRules(rules, content).trimmed();
    // Evaluation can hand back the rule text when nothing matched, so a result equal to the rule
    // counts as no value.
    return v == rule ? QString() : v;
}

void AnalyzeRule::putRule(const QList<QPair<QString, QString>> &rules, const RuleValue &content)
{
    // The value is stored even when empty, which overwrites what the name held before.
    for (const auto &[name, rule] : rules)
        put(name, putValue(rule, content));
}

QString AnalyzeRule::getStringFromRules(SourceRules &rules, const std::optional<RuleValue> &givenContent, bool isUrl)
{
    const RuleValue &working = givenContent ? *givenContent : m_content;
    RuleValue finalValue;
    bool done = false;
    bool stopped = false;
    if (working.isNone() || rules.empty()) {
        // Nothing to evaluate. A URL request then still goes through the base URL fallback at the
        // end.
        done = true;
    } else if (working.isMap()) {
        // Over a map the first segment is tried as a field name: "name" has one part and is looked
        // up. With two or more parts the resolved text is itself the value. If the field is
        // missing or null, the full run below starts over with all segments, put values included.
        SourceRule &first = rules.front();
        putRule(first.putRules, working);
        first.makeUpRule(working, working);
        RuleValue value;
        if (first.parts.size() < 2) {
            const Json &map = working.json();
            const auto it = map.find(JsonValue::toStd(first.rule));
            if (it != map.end() && !it->is_null())
                value = jsonText(*it);
        } else {
            value = first.rule;
        }
        if (!value.isNone())
            value = replaceRegex(value.toText(), first);
        // A value equal to the whole content counts as not found.
        if (!value.isNone() && !(value == working)) {
            finalValue = value;
            done = true;
        }
    }
    if (!done) {
        RuleValue current = working;
        for (SourceRule &sr : rules) {
            if (stopped)
                break;
            // Put values are stored before makeUpRule so that a "@get:" in the same segment
            // already sees them. They are computed from the current value, not from the first
            // content.
            for (const auto &[name, rule] : sr.putRules)
                put(name, putValue(rule, current));
            sr.makeUpRule(current, current);
            RuleValue outcome;
            // With an empty query and a pattern, as in "##a##b", no query runs and the current
            // value goes on to the rewrite.
            if (!sr.rule.isEmpty() || sr.replacePattern.isEmpty()) {
                switch (sr.mode) {
                case Mode::js:
                    outcome = evalJS(sr.rule, current);
                    // A script stopped by its time gives no value, not the value it was given.
                    stopped = outcome.isNone() && jsEngine().lastStopped();
                    if (outcome.isNone() && !stopped)
                        outcome = current;
                    break;
                case Mode::json: {
                    std::optional<AnalyzeByJSonPath> temp;
                    const std::optional<QString> s = jsonFor(current, temp).getString(sr.rule);
                    if (s)
                        outcome = *s;
                    break;
                }
                case Mode::xpath: {
                    std::optional<AnalyzeByXPath> temp;
                    const std::optional<QString> s = xpathFor(current, temp).getString(sr.rule);
                    if (s)
                        outcome = *s;
                    break;
                }
                case Mode::regex:
                    // The "$n" references were already filled from the match by makeUpRule, so the
                    // resolved text is the result.
                    outcome = sr.rule;
                    break;
                case Mode::defaultMode: {
                    std::optional<AnalyzeByJSoup> temp;
                    if (isUrl) {
                        // A link must be a single value, so the first match is used where plain
                        // text joins them with line breaks. No match gives empty text here but
                        // none in the other branch; empty text can then fall back to the rule
                        // text, which lets a literal link pass through.
                        const QStringList list = jsoupFor(current, temp).getStringList(sr.rule);
                        outcome = list.isEmpty() ? QString() : list.first();
                    } else if (!sr.rule.isEmpty()) {
                        const QStringList list = jsoupFor(current, temp).getStringList(sr.rule);
                        if (!list.isEmpty())
                            outcome = list.join(u'\n');
                    }
                    break;
                }
                }
                if (emptyOrNone(outcome) && sr.mode == Mode::defaultMode && jsonPathRetry(sr.rule)) {
                    try {
                        std::optional<AnalyzeByJSonPath> temp;
                        const std::optional<QString> s = jsonFor(current, temp).getString(sr.rule);
                        // If the JSONPath query throws, the outcome stays as the default mode left
                        // it.
                        outcome = s ? RuleValue(*s) : RuleValue();
                    } catch (const std::exception &e) {
                        qCDebug(lcRule).noquote()
                            << QStringLiteral("getStringFromRules: ") + QString::fromUtf8(e.what());
                    }
                }
                // A rule that names its mode is a query, never literal text: no match is empty.
                if (outcome.isText() && outcome.text().isEmpty() && !sr.namedMode)
                    outcome = sr.rule;
            } else {
                outcome = current;
            }
            if (!outcome.isNone() && !sr.replacePattern.isEmpty()) {
                // When text given by the caller comes through unchanged, the rule text takes its
                // place before the rewrite. Content set through setContent is not subject to this.
                if (outcome.isText() && givenContent && givenContent->isText() && outcome == *givenContent)
                    outcome = sr.rule;
                outcome = replaceRegex(outcome.toText(), sr);
            }
            // Markup that comes out exactly as it went in means the segment selected nothing, so
            // it is emptied instead of returning a whole page as the string.
            if (outcome.isText() && outcome == current && StringExt::maybeHtml(outcome.text()))
                current = QString();
            else
                current = std::move(outcome);
        }
        // This leaves before the URL handling, so a stopped script gives empty text and not the
        // base URL.
        if (stopped)
            return QString();
        finalValue = std::move(current);
    }
    QString text = finalValue.toText();
    if (text.contains(u'&'))
        text = HtmlEntities::decode(text);
    if (!isUrl)
        return text;
    if (!text.isEmpty())
        return text.trimmed();
    // An empty link resolves to the page's own address when one is set.
    return baseUrl.value_or(QString());
}

QString AnalyzeRule::getString(const QString &rule, const std::optional<RuleValue> &mContent, bool isUrl)
{
    if (rule.isEmpty())
        return QString();
    const RuleValue &working = mContent ? *mContent : m_content;
    SourceRules &rules = splitSourceRuleCacheString(rule, working.isMatch());
    const QString text = getStringFromRules(rules, mContent, isUrl).trimmed();
    // Getting the rule text back is read as no match. For a link, "p-{{id}}" resolved to "p-7"
    // differs from the rule and is kept.
    return text == rule ? QString() : text;
}

QStringList AnalyzeRule::getStringList(const QString &rule)
{
    if (rule.isEmpty())
        return {};
    return getStringListFromRules(splitSourceRuleCacheString(rule, m_content.isMatch()));
}

QStringList AnalyzeRule::getStringListFromRules(SourceRules &rules)
{
    RuleValue value;
    if (!m_content.isNone() && !rules.empty()) {
        // A list is rewritten entry by entry and stays a list, so a pattern cannot match across
        // two entries. Other values are rewritten as one text.
        auto rewrite = [](RuleValue v, const SourceRule &sr) -> RuleValue {
            if (v.isNone() || sr.replacePattern.isEmpty())
                return v;
            if (v.isList()) {
                RuleValue::List out;
                for (const RuleValue &e : v.entries())
                    out.emplace_back(replaceRegex(e.toText(), sr));
                return out;
            }
            return replaceRegex(v.toText(), sr);
        };
        // Unlike the string path, a missing field ends here with an empty list; the remaining
        // segments are not tried.
        if (m_content.isMap()) {
            SourceRule &first = rules.front();
            putRule(first.putRules, m_content);
            first.makeUpRule(m_content, m_content);
            if (first.parts.size() < 2) {
                const Json &map = m_content.json();
                const auto it = map.find(JsonValue::toStd(first.rule));
                if (it != map.end())
                    value = RuleValue(*it);
            } else {
                value = first.rule;
            }
            value = rewrite(std::move(value), first);
        } else {
            value = m_content;
            for (SourceRule &sr : rules) {
                // Put values are computed from the main content at each segment, not from the
                // value reached so far.
                for (const auto &[name, rule] : sr.putRules)
                    put(name, putValue(rule, m_content));
                sr.makeUpRule(value, m_content);
                if (!sr.rule.isEmpty()) {
                    switch (sr.mode) {
                    case Mode::js:
                        // A script that returns nothing clears the value here, while the string
                        // path keeps its input.
                        value = evalJS(sr.rule, value);
                        break;
                    case Mode::json: {
                        std::optional<AnalyzeByJSonPath> temp;
                        const QStringList list = jsonFor(value, temp).getStringList(sr.rule);
                        // A query without matches leaves an empty list. This path has neither the
                        // JSONPath retry nor the fallback to the rule text.
                        value = RuleValue::List(list.begin(), list.end());
                        break;
                    }
                    case Mode::xpath: {
                        std::optional<AnalyzeByXPath> temp;
                        const QStringList list = xpathFor(value, temp).getStringList(sr.rule);
                        value = RuleValue::List(list.begin(), list.end());
                        break;
                    }
                    case Mode::defaultMode: {
                        std::optional<AnalyzeByJSoup> temp;
                        const QStringList list = jsoupFor(value, temp).getStringList(sr.rule);
                        value = RuleValue::List(list.begin(), list.end());
                        break;
                    }
                    case Mode::regex:
                        value = sr.rule;
                        break;
                    }
                }
                value = rewrite(std::move(value), sr);
            }
        }
    }
    QStringList out;
    if (value.isNone())
        return out;
    if (value.isText())
        return value.text().split(u'\n');
    if (value.isList()) {
        for (const RuleValue &e : value.entries()) {
            if (!e.isNone())
                out << e.toText();
        }
        return out;
    }
    out << value.toText();
    return out;
}

QList<RuleValue> AnalyzeRule::getElements(const QString &rule, qsizetype limit)
{
    // Split anew because a leading ":" is allowed here, which the cached forms do not take into
    // account. The segments are used as split: this method stores no put values and resolves no
    // parts, unlike getElement.
    SourceRules rules = splitSourceRule(rule, true, m_content.isMatch());
    RuleValue current;
    if (!m_content.isNone() && !rules.empty()) {
        current = m_content;
        for (SourceRule &sr : rules) {
            // The limit applies to the last segment alone. Cutting an earlier one could drop the
            // very input from which later segments would have found their matches.
            RuleValue outcome = selectByMode(sr, current, false, &sr == &rules.back() ? limit : -1);
            if (!outcome.isNone() && (!outcome.isList() || outcome.listSize() > 0)) {
                current = std::move(outcome);
            } else if (sr.mode == Mode::defaultMode && jsonPathRetry(sr.rule)) {
                try {
                    std::optional<AnalyzeByJSonPath> temp;
                    current = listOf(jsonFor(current, temp).getList(sr.rule));
                } catch (const std::exception &e) {
                    qCDebug(lcRule).noquote() << QStringLiteral("getElements: ") + QString::fromUtf8(e.what());
                    current = std::move(outcome);
                }
            } else {
                current = std::move(outcome);
            }
        }
    }
    QList<RuleValue> out;
    auto fromList = [&out, limit](const RuleValue &list) {
        for (RuleValue &e : list.entries()) {
            if (limit >= 0 && out.size() >= limit)
                break;
            out << std::move(e);
        }
    };
    if (current.isList()) {
        fromList(current);
    } else if (current.isText()) {
        const QString &t = current.text();
        // Text, as a script may return, is read as a list: "[1,2]" is decoded as JSON, "1,2" is
        // decoded after being wrapped in brackets, and "a,b", which is not JSON even then, is
        // split at its commas. Text that starts with "[" but does not decode gives no elements.
        if (t.startsWith(u'[')) {
            const std::optional<Json> v = JsonValue::tryJsonDecode(t);
            if (v && v->is_array())
                fromList(RuleValue(*v));
        } else {
            const std::optional<Json> v = JsonValue::tryJsonDecode(u'[' + t + u']');
            if (v && v->is_array()) {
                fromList(RuleValue(*v));
            } else {
                for (const QString &s : t.split(u','))
                    out << RuleValue(s);
            }
        }
    }
    // The comma split above adds entries without counting, so the limit is enforced once more.
    if (limit >= 0 && out.size() > limit)
        out.resize(limit);
    return out;
}

RuleValue AnalyzeRule::getElement(const QString &rule)
{
    if (rule.isEmpty())
        return {};
    SourceRules rules = splitSourceRule(rule, true, m_content.isMatch());
    if (m_content.isNone() || rules.empty())
        return {};
    RuleValue current = m_content;
    for (SourceRule &sr : rules) {
        putRule(sr.putRules, current);
        sr.makeUpRule(current, current);
        RuleValue outcome = selectByMode(sr, current, true);
        // Default-mode queries return a list even for one element, so an empty list has to count
        // as no result along with none and empty text.
        if ((emptyOrNone(outcome) || (outcome.isList() && outcome.listSize() == 0)) && sr.mode == Mode::defaultMode
            && jsonPathRetry(sr.rule)) {
            try {
                std::optional<AnalyzeByJSonPath> temp;
                outcome = RuleValue(jsonFor(current, temp).getObject(sr.rule));
            } catch (const std::exception &e) {
                qCDebug(lcRule).noquote() << QStringLiteral("getElements: ") + QString::fromUtf8(e.what());
            }
        }
        // A replacement works on text, so a segment with a pattern hands text to the next one and
        // not elements.
        current = sr.replacePattern.isEmpty() ? std::move(outcome) : RuleValue(replaceRegex(outcome.toText(), sr));
    }
    return current;
}

RuleValue AnalyzeRule::selectByMode(const SourceRule &sr, const RuleValue &current, bool single, qsizetype limit)
{
    // `single` changes the result for regex and JSON; XPath and default-mode segments give a list
    // either way. `limit` reaches the default-mode query alone.
    switch (sr.mode) {
    case Mode::regex: {
        if (single) {
            const auto m = AnalyzeByRegex::getElement(current.toText(), regexPatterns(sr.rule));
            // Wrapping the groups as a match matters later: rules run over such a content are
            // split in the regex mode, where "$n" stands for its groups.
            return m ? RuleValue(RuleValue::Match { *m }) : RuleValue();
        }
        RuleValue::List items;
        for (const QStringList &m : AnalyzeByRegex::getElements(current.toText(), regexPatterns(sr.rule)))
            items.emplace_back(RuleValue::Match { m });
        return items;
    }
    case Mode::js:
        return evalJS(sr.rule, current);
    case Mode::json: {
        std::optional<AnalyzeByJSonPath> temp;
        const AnalyzeByJSonPath &a = jsonFor(current, temp);
        return single ? RuleValue(a.getObject(sr.rule)) : listOf(a.getList(sr.rule));
    }
    case Mode::xpath: {
        std::optional<AnalyzeByXPath> temp;
        return listOf(xpathFor(current, temp).getElements(sr.rule));
    }
    case Mode::defaultMode:
        break;
    }
    std::optional<AnalyzeByJSoup> temp;
    const AnalyzeByJSoup &a = jsoupFor(current, temp);
    return listOf(a.getElements(a.root(), sr.rule, limit));
}

JsEngine &AnalyzeRule::jsEngine()
{
    // The choice is made on each call, so the evaluator moves to the source's engine as soon as
    // there is one. Its own engine is built at first need and then kept with its state.
    if (m_source && m_source->jsEngine)
        return *m_source->jsEngine;
    if (!m_ownEngine) {
        m_ownEngine = std::make_unique<JsEngine>();
        m_ownEngine->setup();
        if (m_source)
            SourceJsEngine::setupChannels(*m_source, *m_ownEngine);
    }
    return *m_ownEngine;
}

RuleValue AnalyzeRule::evalJS(const QString &script, const RuleValue &result)
{
    Json bindings = Json::object();
    // Only text shorter than the limit is passed: 1048575 characters still go through, 1048576 do
    // not. Lists, elements and other kinds of value are bound as null.
    bindings["result"]
        = result.isText() && result.text().size() < kMaxScriptResult ? Json(JsonValue::toStd(result.text())) : Json();
    bindings["baseUrl"] = baseUrl ? Json(JsonValue::toStd(*baseUrl)) : Json();
    // These are bound to fixed values whatever the content is; `src` is empty even while a page is
    // loaded.
    bindings["chapter"] = nullptr;
    bindings["title"] = nullptr;
    bindings["src"] = "";
    bindings["nextChapterUrl"] = nullptr;
    bindings["rssArticle"] = nullptr;
    // Source and book go as shared bindings: the engine converts them again only when they changed.
    JsEngine::SharedBindings shared;
    shared.emplace_back("source", m_source ? m_sent->sourceFor(*m_source) : nullptr);
    // A chapter as the record leaves m_ruleBook null, so its scripts get no book.
    shared.emplace_back("book", m_ruleBook ? m_sent->bookFor(*m_ruleBook) : nullptr);
    return RuleValue(jsEngine().eval(script, bindings, shared));
}

void AnalyzeRule::put(const QString &key, const QString &value)
{
    // One store is written, the first that exists: the record, then the source, then the
    // evaluator's own variables.
    if (m_ruleData)
        m_ruleData->putVariable(key, value);
    else if (m_source)
        m_source->put(key, value);
    else
        m_ownVariables.putVariable(key, value);
}

QString AnalyzeRule::get(const QString &key) const
{
    if (key == QLatin1String("bookName") && m_ruleBook)
        return m_ruleBook->name;
    // A name unknown to the record is looked up in the source, so values stored there while no
    // record was set remain visible.
    if (m_ruleData) {
        if (const std::optional<QString> v = m_ruleData->getVariable(key))
            return *v;
    }
    if (m_source) {
        const auto it = m_source->variableMap.constFind(key);
        if (it != m_source->variableMap.constEnd())
            return it.value();
        // With a source present the evaluator's own variables are not asked, since put writes to
        // them only without one.
        return QString();
    }
    return m_ownVariables.getVariable(key).value_or(QString());
}

QString AnalyzeRule::replaceRegex(const QString &text, const SourceRule &rule)
{
    if (rule.replacePattern.isEmpty())
        return text;
    // A pattern that cannot be compiled leaves the text as it is.
    const std::optional<RegExp> re = RegExpExt::from(rule.replacePattern);
    if (!re)
        return text;
    try {
        const std::optional<RegExp::Match> first = re->match(text);
        // Without a "$" in the replacement all matches are replaced by it as plain text: "a1b2"
        // with "\d" and an empty replacement gives "ab". If nothing matches, the loop copies the
        // text through.
        if (!rule.replacement.contains(u'$') || !first) {
            QString out;
            qsizetype last = 0;
            for (const RegExp::Match &m : re->allMatches(text)) {
                out += QStringView(text).mid(last, m.start() - last);
                out += rule.replacement;
                last = m.end();
            }
            out += QStringView(text).mid(last);
            // A rewrite that would leave nothing returns the input: "12" with "\d+" and an empty
            // replacement stays "12".
            return out.isEmpty() ? text : out;
        }
        static const RegExp ref = *RegExp::create(QStringLiteral("\\$([0-9]+)"));
        // With a "$" the result is the replacement filled from the first match, and the text
        // around that match is dropped. "p12-x" with "(\d+)-(\w)" and "$2/$1" gives "x/12".
        QString out;
        qsizetype last = 0;
        for (const RegExp::Match &m : ref.allMatches(rule.replacement)) {
            out += QStringView(rule.replacement).mid(last, m.start() - last);
            bool ok = false;
            const int n = m.captured(1).toInt(&ok);
            // All digits after the "$" form one number, so "$12" means group 12. A number beyond
            // the pattern's groups, or too large to convert, stays as written.
            if (ok && n <= first->groupCount()) {
                // A group that exists but matched nothing gives up the whole rewrite: the handler
                // below logs it and returns the text unchanged.
                if (!first->participated(n))
                    throw RuleError(QStringLiteral("group %1 took no part in the match").arg(n));
                out += first->captured(n);
            } else {
                out += m.captured(0);
            }
            last = m.end();
        }
        out += QStringView(rule.replacement).mid(last);
        return out;
    } catch (const std::exception &e) {
        qCDebug(lcRule).noquote() << QStringLiteral("replaceRegex error: ") + QString::fromUtf8(e.what());
        return text;
    }
}
