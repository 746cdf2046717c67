/*
 * Cleans a text in a coroutine, handing the result of one rule to the next and giving each rule a
 * fresh deadline. The work happens in the three-argument apply(), which answers a late rule or a
 * RuleError with an empty optional; its callers then fall back to the text they passed in, so a
 * rule that fails this way loses its own effect while the later rules still run. Pauses lie
 * between the steps, not inside a rule: a running rule holds the thread until it ends.
 */
#include "business/cleanup/ReplaceRuleOnRead.h"

#include "RegExp.h"
#include "RuleError.h"
#include "business/cleanup/ReplaceScript.h"
#include "business/opencc/SimpleOpenCC.h"
#include "business/prefs/PrefsRead.h"

#include <QCoroTimer>
#include <QLoggingCategory>

#include <algorithm>
#include <memory>

namespace {

Q_LOGGING_CATEGORY(lcCleanup, "com.brevan.reader.cleanup")

using SteadyClock = std::chrono::steady_clock;

// A short yield to other work between the steps of a clean-up.
QCoro::Task<void> roundRobin()
{
    co_await QCoro::sleepFor(std::chrono::microseconds(50));
}

// Every run of CR and LF as one "\n"; unlike StringExt::singleWrap, nothing is trimmed.
QString foldNewlines(const QString &text)
{
    QString out;
    out.reserve(text.size());
    // Set by the first CR or LF and cleared by the next other character: "a\r\n\r\nb" becomes
    // "a\nb", and a run at either end of the text stays as one "\n".
    bool inRun = false;
    for (const QChar c : text) {
        if (c == u'\r' || c == u'\n') {
            if (!inRun)
                out.append(u'\n');
            inRun = true;
        } else {
            out.append(c);
            inRun = false;
        }
    }
    return out;
}

// The replacement with every "$n" of a group that took part resolved, from the highest group down.
QString expandGroups(const QString &replacement, const RegExp::Match &m)
{
    QString out = replacement;
    // Counting down keeps "$12" whole when group 12 exists; counting up would read it as group 1
    // followed by "2", which is what a pattern with three groups gets. The last step, n = 0, puts
    // the whole match in place of "$0".
    for (int n = m.groupCount(); n >= 0; --n) {
        if (m.participated(n))
            out.replace(QLatin1Char('$') + QString::number(n), m.captured(n));
    }
    return out;
}

} // namespace

namespace ReplaceRuleOnRead {

std::optional<QString> apply(const ReplaceRule &rule, const QString &text, SteadyClock::time_point deadline)
{
    if (!rule.isRegex) {
        // QString::replace with an empty search text would insert the replacement between the
        // characters.
        if (rule.pattern.isEmpty())
            return text;
        QString out = text;
        out.replace(rule.pattern, rule.replacement);
        return out;
    }
    // The regular-expression engine's own limit: what is left of the deadline, within bounds
    // that keep its time arithmetic clear of overflow.
    const auto remaining = [&] {
        // A deadline already past leaves a negative rest, raised to 1 ms; time_point::max(), from
        // the overload without a limit, is cut to 24 hours.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
        return std::clamp(left, std::chrono::milliseconds(1), std::chrono::milliseconds(std::chrono::hours(24)));
    };
    RegExp::Options options;
    options.multiLine = rule.pattern.endsWith(QLatin1Char('$'));
    // Read once, before the first match; the time that many matches add up to is caught by the
    // clock checks in the loop.
    options.timeLimit = remaining();
    const std::optional<RegExp> re = RegExp::create(rule.pattern, options);
    if (!re)
        return text;

    static const QString kJs = QStringLiteral("@js:");
    const bool isScript = rule.replacement.startsWith(kJs);
    const QString script = isScript ? rule.replacement.mid(kJs.size()) : QString();
    const bool hasRefs = rule.replacement.contains(QLatin1Char('$'));
    std::unique_ptr<ReplaceScript> sandbox;

    QString out;
    qsizetype copied = 0; // end of the text already copied to `out`
    qsizetype from = 0;
    try {
        while (from <= text.size()) {
            std::optional<RegExp::Match> m = re->match(text, from);
            if (!m)
                break;
            if (SteadyClock::now() > deadline)
                return std::nullopt;
            const qsizetype start = m->start();
            const qsizetype end = m->end();
            // An empty match moves the search on by one, or the same spot would match forever. At
            // the end of the text this makes `from` exceed the size and ends the loop.
            from = end == start ? end + 1 : end;
            if (end == start)
                continue;
            QString piece;
            if (isScript) {
                // Made at the first match, so a rule that matches nothing starts no script
                // runtime; later matches share it.
                if (!sandbox)
                    sandbox = std::make_unique<ReplaceScript>();
                const QString matched = m->captured(0);
                const std::optional<QString> value = sandbox->run(script, matched, deadline);
                if (SteadyClock::now() > deadline)
                    return std::nullopt;
                piece = value && !value->isEmpty() ? *value : matched;
            } else {
                piece = hasRefs ? expandGroups(rule.replacement, *m) : rule.replacement;
            }
            // The untouched gap before the match, then its replacement. With "a1b2" and digits
            // replaced by "#", the first round appends "a" and "#" and sets copied to 2, the
            // second appends "b" and "#": "a#b#".
            out.append(QStringView(text).mid(copied, start - copied));
            out.append(piece);
            copied = end;
        }
    } catch (const RuleError &e) {
        qCDebug(lcCleanup) << "--> replace rule stopped:" << rule.name << e.message();
        return std::nullopt;
    }
    // A replaced match is not empty, so it leaves copied above 0; 0 here means nothing was
    // replaced.
    if (copied == 0 && out.isEmpty())
        return text;
    out.append(QStringView(text).mid(copied));
    return out;
}

QString apply(const ReplaceRule &rule, const QString &text)
{
    return apply(rule, text, SteadyClock::time_point::max()).value_or(text);
}

QString applyAsync(const ReplaceRule &rule, const QString &text)
{
    // A limit of zero or below counts as 1 ms.
    const auto limit = std::chrono::milliseconds(std::max<qint64>(rule.timeoutMillisecond, 1));
    const auto deadline = SteadyClock::now() + limit;
    std::optional<QString> out = apply(rule, text, deadline);
    // Checked again because a literal replacement never looks at the clock, and a search that
    // finds nothing more leaves the loop before the check there.
    if (!out || SteadyClock::now() > deadline) {
        qCDebug(lcCleanup) << "--> replace rule timed out:" << rule.name;
        return text;
    }
    return std::move(*out);
}

QCoro::Task<QString> applyRules(std::vector<ReplaceRule> rules, QString text)
{
    for (const ReplaceRule &rule : rules) {
        co_await roundRobin();
        text = applyAsync(rule, text);
    }
    co_return text;
}

} // namespace ReplaceRuleOnRead

QCoro::Task<QString> _dealText(std::vector<ReplaceRule> rules, QString text)
{
    const QString mode = PrefsReadControl::openCC();
    if (SimpleOpenCC::directionOf(mode) != SimpleOpenCC::Direction::none) {
        try {
            co_await SimpleOpenCC::init();
            // Assigned after the conversion has succeeded, so an exception leaves the text
            // unconverted and the rules still run on it.
            text = SimpleOpenCC::convertFor(mode, text);
        } catch (const std::exception &e) {
            qCWarning(lcCleanup) << "--> no Chinese conversion:" << e.what();
        }
    }
    text = co_await ReplaceRuleOnRead::applyRules(std::move(rules), std::move(text));
    co_await roundRobin();
    text = foldNewlines(text);
    co_await roundRobin();
    co_return text;
}
