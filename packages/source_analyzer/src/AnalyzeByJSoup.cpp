/*
 * Picks elements and texts out of an HTML tree, either with CSS selectors (rules that start with
 * `@CSS:`) or with steps chained by `@`. A rule is first split at its combinators; each part is
 * then run by itself and RuleCombine merges the results. In a step chain, the elements one step
 * finds are the roots of the next, and a string rule ends with a step that names what to read from
 * them. ElementsSingle splits a step into selector and indexes, keeps both in its fields and then
 * applies them, so each step needs a fresh object.
 */
#include "AnalyzeByJSoup.h"

#include "AnalyzeByXPath.h"

#include "Combine.h"
#include "CssSelector.h"
#include "RuleAnalyzer.h"
#include "RuleError.h"

#include <climits>

namespace {

const QStringList kCombinators { QStringLiteral("&&"), QStringLiteral("||"), QStringLiteral("%%") };

// The prefix is read once, before the rule is split, so CSS mode holds for all parts: in
// `@CSS:a@href||b@text` the second part is a CSS rule as well.
struct SourceRule {
    bool cssMode = false;
    QString ruleText;

    explicit SourceRule(const QString &rule)
    {
        if (rule.startsWith(QLatin1String("@CSS:"), Qt::CaseInsensitive)) {
            cssMode = true;
            ruleText = rule.mid(5).trimmed();
        } else {
            ruleText = rule;
        }
    }
};

// QChar::isDigit would also accept digits of other scripts.
bool isAsciiDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

bool hasWhiteSpace(const QString &s)
{
    for (QChar c : s)
        if (c.isSpace())
            return true;
    return false;
}

} // namespace

// If parsing yields no tree, the root of an empty `p` stands in, so the caller gets an element
// either way.
HtmlElement AnalyzeByJSoup::parse(const QString &html)
{
    auto tree = HtmlTree::parseFragment(html);
    if (!tree)
        return HtmlTree::emptyElement(QStringLiteral("p"))->root();
    return tree->root();
}

HtmlElement AnalyzeByJSoup::parse(const XmlNode &node)
{
    return parseXmlText(node.toXmlString());
}

// A single top element is returned itself, so that rules start from it and not from a wrapper.
// With none or several, the text is parsed again as ordinary HTML.
HtmlElement AnalyzeByJSoup::parseXmlText(const QString &xml)
{
    auto tree = HtmlTree::parseDivFragment(xml);
    const QList<HtmlElement> top = tree->root().children();
    if (top.size() == 1)
        return top.first();
    return parse(xml);
}

// Selector errors never leave this method; they end as an empty list or in the fallback below. A
// negative `limit` means no limit.
QList<HtmlElement> AnalyzeByJSoup::tryQuerySelectorAll(
    const HtmlElement &element, const QString &selector, qsizetype limit)
{
    try {
        return CssSelector::querySelectorAll(element, selector, limit);
    } catch (const CssSelectorError &e) {
        if (!e.unsupportedPseudo())
            return {};
    }
    try {
        // For an unsupported pseudo-class, the selector is cut at its first colon and tried again:
        // `li:foo > a` searches for `li`, and whatever followed is dropped too.
        return CssSelector::querySelectorAll(element, selector.left(selector.indexOf(u':')), limit);
    } catch (const CssSelectorError &) {
        return {};
    }
}

// Finds the elements of a rule below `element`, at most `limit` of them unless it is negative. A
// chain of steps calls this method again for each element and step, so the single-step branch does
// the actual search.
QList<HtmlElement> AnalyzeByJSoup::getElements(const HtmlElement &element, const QString &rule, qsizetype limit) const
{
    if (rule.isEmpty())
        return {};
    const SourceRule sourceRule(rule);
    RuleAnalyzer analyzer(sourceRule.ruleText);
    const QStringList parts = analyzer.splitRule(kCombinators);
    const QString separator = analyzer.separator();
    // The first `limit` of a combination come from the first `limit` of each part.
    QList<QList<HtmlElement>> results;
    for (const QString &part : parts) {
        QList<HtmlElement> found;
        if (sourceRule.cssMode) {
            found = tryQuerySelectorAll(element, part, limit);
        } else {
            RuleAnalyzer stepSplitter(part);
            stepSplitter.trim();
            const QStringList steps = stepSplitter.splitRule({ QStringLiteral("@") });
            if (steps.size() < 2) {
                found = ElementsSingle().getElementsSingle(element, part, limit);
            } else {
                QList<HtmlElement> current { element };
                // An empty step finds nothing, and the chain then ends with an empty list.
                for (qsizetype i = 0; i < steps.size(); ++i) {
                    const bool last = i + 1 == steps.size();
                    QList<HtmlElement> next;
                    for (const HtmlElement &e : current) {
                        // Only the last step may stop early. An element from an earlier step can
                        // lead to nothing, so cutting there could lose results that later elements
                        // would give. With a limit of 5 and 3 found so far, the next element is
                        // asked for 2.
                        if (last && limit >= 0 && next.size() >= limit)
                            break;
                        next.append(getElements(e, steps[i], last && limit >= 0 ? limit - next.size() : -1));
                    }
                    current = std::move(next);
                }
                found = std::move(current);
            }
        }
        results.append(found);
        // The first part that finds something decides an `||` rule; later ones are not run.
        if (!found.isEmpty() && separator == QLatin1String("||"))
            break;
    }
    QList<HtmlElement> out = RuleCombine::combine(results, separator);
    // Each part kept to the limit by itself, so two parts joined by `&&` can bring twice as many.
    if (limit >= 0 && out.size() > limit)
        out.resize(limit);
    return out;
}

QStringList AnalyzeByJSoup::getStringList(const QString &rule) const
{
    if (rule.isEmpty())
        return {};
    const SourceRule sourceRule(rule);
    // Reached by a bare `@CSS:`, which reads the text of the whole root.
    if (sourceRule.ruleText.isEmpty())
        return { m_root.text() };
    RuleAnalyzer analyzer(sourceRule.ruleText);
    const QStringList parts = analyzer.splitRule(kCombinators);
    const QString separator = analyzer.separator();
    QList<QList<QString>> kept;
    for (const QString &part : parts) {
        std::optional<QStringList> strings;
        if (sourceRule.cssMode) {
            // The last `@` divides the selector from what to read, so an `@` inside the selector,
            // as in `a[title="x@y"]@href`, stays part of it.
            const qsizetype at = part.lastIndexOf(u'@');
            if (at < 0)
                throw RuleError(QStringLiteral("RangeError: no \"@\" in CSS rule: ") + part);
            strings = resultLast(tryQuerySelectorAll(m_root, part.left(at)), part.mid(at + 1));
        } else {
            strings = resultList(part);
        }
        // No value and an empty list are treated alike: the part is dropped and an `||` rule moves
        // on.
        if (strings && !strings->isEmpty()) {
            kept.append(*strings);
            if (separator == QLatin1String("||"))
                break;
        }
    }
    return RuleCombine::combine(kept, separator);
}

std::optional<QStringList> AnalyzeByJSoup::resultList(const QString &rule) const
{
    if (rule.isEmpty())
        return std::nullopt;
    RuleAnalyzer splitter(rule);
    splitter.trim();
    const QStringList steps = splitter.splitRule({ QStringLiteral("@") });
    QList<HtmlElement> current { m_root };
    for (qsizetype i = 0; i + 1 < steps.size(); ++i) {
        QList<HtmlElement> next;
        for (const HtmlElement &e : current)
            next.append(ElementsSingle().getElementsSingle(e, steps[i]));
        current = std::move(next);
    }
    if (current.isEmpty())
        return std::nullopt;
    return resultLast(current, steps.last());
}

// Reads one kind of content from the elements; a name that is none of the reserved words is taken
// as an attribute.
QStringList AnalyzeByJSoup::resultLast(const QList<HtmlElement> &elements, const QString &lastRule)
{
    QStringList out;
    if (lastRule == QLatin1String("text") || lastRule == QLatin1String("ownText")) {
        for (const HtmlElement &e : elements) {
            const QString t = e.text();
            if (!t.isEmpty())
                out << t;
        }
    } else if (lastRule == QLatin1String("textNodes")) {
        // One entry per element, made of its direct text nodes only: `<p> a <b>x</b> c</p>` gives
        // "a" and "c" on two lines, without the x.
        for (const HtmlElement &e : elements) {
            QStringList texts;
            for (const HtmlNode *c : e.node()->children) {
                if (c->type != HtmlNode::Type::Text)
                    continue;
                const QString t = c->text.trimmed();
                if (!t.isEmpty())
                    texts << t;
            }
            if (!texts.isEmpty())
                out << texts.join(u'\n');
        }
    } else if (lastRule == QLatin1String("html")) {
        for (const HtmlElement &e : elements) {
            QString h = e.innerHtml();
            // An element without content, such as an `img`, gives its own tag instead of being
            // lost.
            if (h.isEmpty())
                h = e.outerHtml();
            if (!h.isEmpty())
                out << h;
        }
    } else if (lastRule == QLatin1String("all")) {
        // All elements become one string, and the list has that one entry even when there are no
        // elements.
        QString all;
        for (const HtmlElement &e : elements)
            all += e.outerHtml();
        out << all;
    } else {
        for (const HtmlElement &e : elements) {
            const QString v = e.attribute(lastRule);
            // Attribute values are listed once, at the place of their first occurrence; the texts
            // above keep duplicates.
            if (!v.isEmpty() && !out.contains(v))
                out << v;
        }
    }
    return out;
}

// Splits a step into selector and indexes by scanning from its end, since only the end shows
// whether it has indexes. The forms are a bracket list, as in `tag.li[0,2]` or `[1:5:2]`, and
// plain indexes, as in `tag.li.0:2` or `tag.li!0`. The indexes are stored last one first, which
// `getElementsSingle` undoes by walking backwards.
void ElementsSingle::findIndexSet(const QString &stepText)
{
    const QString rus = stepText.trimmed();
    QString digits;
    bool minus = false;
    // Treats the whole step as a selector, with a blank `mark` as the sign for it. The lists have
    // to be cleared because the scan may have collected something already: in `div[a=1]` the 1 is
    // stored before the `=` shows that this is an attribute selector.
    auto noIndex = [&] {
        mark = u' ';
        selector = rus;
        plainIndexes.clear();
        bracketIndexes.clear();
    };
    auto outOfRange
        = [&]() -> RuleError { return RuleError(QStringLiteral("RangeError: malformed index in step: ") + rus); };
    if (rus.endsWith(u']')) {
        QList<std::optional<int>> pending;
        for (qsizetype i = rus.size() - 2;; --i) {
            // The step ends with `]` but the scan ran past its start without meeting `[`.
            if (i < 0)
                throw outOfRange();
            QChar c = rus[i];
            if (c == u' ')
                continue;
            if (isAsciiDigit(c)) {
                digits.prepend(c);
                continue;
            }
            if (c == u'-') {
                minus = true;
                continue;
            }
            std::optional<int> n;
            if (!digits.isEmpty()) {
                bool ok = false;
                const int v = digits.toInt(&ok);
                if (!ok)
                    throw RuleError(QStringLiteral("FormatException: index too long in step: ") + rus);
                n = minus ? -v : v;
            }
            if (c == u':') {
                // Collects the range values to the right of the start, which comes last in the
                // scan. For `[1:5:2]` this holds 2, then 5; a value left out, as in `[:5]`, is
                // stored as empty.
                pending.append(n);
                digits.clear();
                minus = false;
                continue;
            }
            if (!pending.isEmpty()) {
                // With `[1:5:2]`, `n` is 1, the last pending value 5 is the end and the first, 2,
                // is the step. `[1:5]` has one pending value, so the step is 1.
                bracketIndexes.append(
                    Range { n, pending.last(), pending.size() == 2 ? pending.first() : std::optional<int>(1) });
                pending.clear();
            } else if (!n) {
                // Neither a number nor a range stands here, as in `a[href]`, so the bracket
                // belongs to the selector.
                noIndex();
                return;
            } else {
                bracketIndexes.append(*n);
            }
            if (c == u'!') {
                mark = u'!';
                // Moves over the `!` and blanks before it, so that the tests below judge the next
                // character, the `[` in `[!0,1]`.
                do {
                    if (--i < 0)
                        throw outOfRange();
                    c = rus[i];
                } while (i > 0 && c == u' ');
            }
            if (c == u'[') {
                // May be empty, as for `[0]`; the indexes then count the children of the element.
                selector = rus.left(i);
                return;
            }
            if (c == u',') {
                digits.clear();
                minus = false;
                continue;
            }
            noIndex();
            return;
        }
    }
    for (qsizetype i = rus.size() - 1; i >= 0; --i) {
        const QChar c = rus[i];
        if (c == u' ')
            continue;
        if (isAsciiDigit(c)) {
            digits.prepend(c);
            continue;
        }
        if (c == u'-') {
            minus = true;
            continue;
        }
        // Any other character means there is no index: `tag.li` stops at its `i`.
        if (c != u'!' && c != u'.' && c != u':')
            break;
        bool ok = false;
        int v = digits.toInt(&ok);
        // A missing number counts as 0, so `li!` leaves out the first match.
        if (!ok)
            v = 0;
        // For `tag.li.-1:2` the list becomes 2, -1, and the `.` before the -1 ends the scan with
        // `tag.li` as the selector.
        plainIndexes.append(minus ? -v : v);
        if (c != u':') {
            mark = c;
            selector = rus.left(i);
            return;
        }
        digits.clear();
        minus = false;
    }
    noIndex();
}

QList<HtmlElement> ElementsSingle::getElementsSingle(const HtmlElement &element, const QString &step, qsizetype limit)
{
    findIndexSet(step);
    // Indexes need the full list of candidates, because negative ones count from its end and `!`
    // keeps the rest.
    if (mark != u' ')
        limit = -1;
    QList<HtmlElement> candidates;
    if (selector.isEmpty()) {
        candidates = element.children();
    } else {
        const QStringList words = selector.split(u'.');
        const QString &first = words.first();
        if (first == QLatin1String("children")) {
            candidates = element.children();
        } else if (first == QLatin1String("class")) {
            if (words.size() > 1) {
                const QString raw = words[1];
                QString name;
                bool inSpace = false;
                // Each run of white space becomes one dot, so `class.a b` searches for `.a.b`,
                // elements that have both classes.
                for (QChar c : raw) {
                    if (c.isSpace()) {
                        if (!inSpace)
                            name += u'.';
                        inSpace = true;
                    } else {
                        name += c;
                        inSpace = false;
                    }
                }
                candidates = AnalyzeByJSoup::tryQuerySelectorAll(element, u'.' + name, limit);
                // With no match, a single name is tested against the element itself, while for
                // several names the search is repeated with the first alone.
                if (candidates.isEmpty()) {
                    if (!hasWhiteSpace(raw)) {
                        if (element.className().contains(name))
                            candidates = { element };
                    } else {
                        candidates
                            = AnalyzeByJSoup::tryQuerySelectorAll(element, u'.' + name.section(u'.', 0, 0), limit);
                    }
                }
            }
        } else if (first == QLatin1String("tag")) {
            if (words.size() > 1) {
                candidates = AnalyzeByJSoup::tryQuerySelectorAll(element, words[1], limit);
                if (candidates.isEmpty() && element.tagName() == words[1])
                    candidates = { element };
            }
        } else if (first == QLatin1String("id")) {
            if (words.size() > 1)
                candidates = AnalyzeByJSoup::tryQuerySelectorAll(element, u'#' + words[1], limit);
        } else if (first == QLatin1String("text")) {
            if (words.size() > 1) {
                const QString t = words[1].trimmed();
                // Only elements without child elements qualify, so an ancestor that merely
                // contains the text is not reported. The limit cannot go to this query, as the
                // filter comes after it.
                for (const HtmlElement &e : AnalyzeByJSoup::tryQuerySelectorAll(element, QStringLiteral("*"))) {
                    if (e.children().isEmpty() && e.text().contains(t))
                        candidates << e;
                }
            }
        } else {
            // Everything else is one CSS selector in full, dots included: `div.main` has `div` as
            // its first word and arrives here.
            candidates = AnalyzeByJSoup::tryQuerySelectorAll(element, selector, limit);
            if (candidates.isEmpty() && element.tagName() == selector)
                candidates = { element };
        }
    }

    if (mark == u' ') {
        // Children and text matches were collected without regard to the limit.
        if (limit >= 0 && candidates.size() > limit)
            candidates.resize(limit);
        return candidates;
    }

    const int n = int(candidates.size());
    QList<int> positions;
    std::vector<bool> chosen(size_t(n), false); // positions are taken once, in linear time
    // Ignores positions outside the list and repeated ones, so the code below need not treat an
    // empty candidate list separately.
    auto add = [&](int p) {
        if (p < 0 || p >= n || chosen[size_t(p)])
            return;
        chosen[size_t(p)] = true;
        positions.append(p);
    };
    const bool usePlain = !plainIndexes.isEmpty();
    const qsizetype count = usePlain ? plainIndexes.size() : bracketIndexes.size();
    // Walks backwards to restore the written order: 2, -1 stored for `-1:2` gives positions 3 and
    // 2 out of four candidates.
    for (qsizetype k = count - 1; k >= 0; --k) {
        const Index index = usePlain ? Index(plainIndexes[k]) : bracketIndexes[k];
        if (const int *p = std::get_if<int>(&index)) {
            // A single index outside the list selects nothing: of three candidates, -3 is the
            // first and -4 is ignored.
            if (*p >= 0 && *p < n)
                add(*p);
            else if (*p < 0 && -*p <= n)
                add(n + *p);
            continue;
        }
        const Range &r = std::get<Range>(index);
        // Comes from a range with an empty third value, as in `[1:5:]`; leaving out the second
        // colon gives step 1 instead.
        if (!r.step)
            throw RuleError(QStringLiteral("Null check operator used on a null value: range without step in ") + step);
        // Range ends are moved into the list rather than ignored: with five candidates, 9 becomes
        // 4, -2 becomes 3 and -9 becomes 0.
        auto clamp = [n](std::optional<int> v, int fallback) {
            if (!v)
                return fallback;
            if (*v >= 0)
                return *v >= n ? n - 1 : *v;
            return -*v <= n ? n + *v : 0;
        };
        const int start = clamp(r.start, 0);
        const int end = clamp(r.end, n - 1);
        const int stepValue = *r.step;
        // A step as long as the list could reach no second position.
        if (start == end || stepValue >= n) {
            add(start);
            continue;
        }
        // The result is at least 1, otherwise the loops below would not end. With ten candidates,
        // -3 becomes 7 and -12 becomes 1; a step of 0 becomes 10 and so takes only the start.
        const int effective = stepValue > 0 ? stepValue : (-stepValue < n ? stepValue + n : 1);
        // The ends set the direction, not the sign of the step, and both are included: `[-1:0]`
        // over four candidates gives 3, 2, 1, 0 and so reverses them.
        if (end > start) {
            for (int i = start; i <= end; i += effective)
                add(i);
        } else {
            for (int i = start; i >= end; i -= effective)
                add(i);
        }
    }

    QList<HtmlElement> out;
    // Exclusion keeps the remaining candidates in their own order; a selection follows the order
    // in which the indexes were written.
    if (mark == u'!') {
        for (int i = 0; i < n; ++i) {
            if (!chosen[size_t(i)])
                out << candidates[i];
        }
    } else {
        for (int p : positions)
            out << candidates[p];
    }
    return out;
}
