/*
 * Backs two rule edit forms, one for replace rules and one for TXT chapter-title rules. Each takes
 * its rule from the route's arguments in onReady(), keeps the form's texts in a map beside that
 * rule, and joins the two in a local copy when submitted. That copy is added to the store when its
 * id is negative and updated otherwise. A successful save closes the route; a failed one shows a
 * toast and leaves the form open with its texts.
 */
#include "ui/rules/RuleEditors.h"

#include "business/dbm/DbmRegistry.h"
#include "business/dbm/ReplaceRuleDbm.h"
#include "business/dbm/TxtTocRuleDbm.h"
#include "router/Router.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/components-shared/Toast.h"

#include <QRegularExpression>

namespace {

// The result is delivered only while the route is on top, through pop(). A route covered by
// another one is removed by its id and its result is dropped; id 0 asks for no removal.
void closeRoute(int routeId, const QVariant &result)
{
    Router &router = Router::instance();
    const auto top = router.top();
    if (top && top->id == routeId)
        router.pop(result);
    else if (routeId)
        router.removeRoute(routeId);
}

// A regular expression's syntax characters escaped, everything else as it is.
QString escapeSyntax(const QString &text)
{
    // The backslash is in the set too, and the single pass never escapes its own output: "a.b\"
    // becomes "a\.b\\".
    static const QString syntax = QStringLiteral("\\^$.|?*+()[]{}/");
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (syntax.contains(c))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

// An optional sign and decimal digits.
std::optional<qint64> wholeNumber(const QString &text)
{
    // The pattern turns away empty text and surrounding spaces before the conversion, so " 5"
    // gives no number while "+5" gives 5. Digits beyond the 64-bit range pass the pattern but fail
    // in toLongLong(), which also ends in nullopt.
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    if (!whole.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

} // namespace

RuleEditLogic::RuleEditLogic(int routeId, QObject *parent)
    : ScreenController(parent)
    , m_routeId(routeId)
{
    fillTexts();
    m_changes.reset();
}

// Without a route id, or with an argument of another type, the default rule stays. fillTexts() has
// to run before setPattern(), since it would otherwise overwrite the generated pattern with the
// rule's own.
void RuleEditLogic::onReady()
{
    const QVariant arg = m_routeId ? Router::instance().arguments(m_routeId) : QVariant();
    if (arg.canConvert<ReplaceRule>())
        m_rule = arg.value<ReplaceRule>();
    fillTexts();
    if (fromSelection())
        setPattern(true);
    m_changes.update();
}

// The keys put in here are the only field names setText() accepts later, so a new form field needs
// its entry here and its line in handleSubmitted().
void RuleEditLogic::fillTexts()
{
    m_texts = { { QStringLiteral("name"), m_rule.name }, { QStringLiteral("group"), m_rule.group },
        { QStringLiteral("pattern"), m_rule.pattern }, { QStringLiteral("replacement"), m_rule.replacement },
        { QStringLiteral("scope"), m_rule.scope }, { QStringLiteral("excludeScope"), m_rule.excludeScope },
        { QStringLiteral("timeout"), QString::number(m_rule.timeoutMillisecond) } };
    Q_EMIT textsChanged();
}

void RuleEditLogic::setText(const QString &field, const QString &text)
{
    // Returning on equal text keeps a field bound both ways from signalling in circles.
    if (!m_texts.contains(field) || m_texts.value(field).toString() == text)
        return;
    m_texts.insert(field, text);
    Q_EMIT textsChanged();
}

// The flags go straight into m_rule, unlike the texts, so handleSubmitted() gets them with its
// copy of the rule.
void RuleEditLogic::setIsRegex(bool on)
{
    m_rule.isRegex = on;
    m_changes.update();
}

void RuleEditLogic::setIsEnabled(bool on)
{
    m_rule.isEnabled = on;
    m_changes.update();
}

void RuleEditLogic::setScopeTitle(bool on)
{
    m_rule.scopeTitle = on;
    m_changes.update();
}

void RuleEditLogic::setScopeContent(bool on)
{
    m_rule.scopeContent = on;
    m_changes.update();
}

// Up to 10 trimmed characters are kept whole. Longer text keeps its first and last five with a
// bounded gap between them: "Chapter One begins" has 18 characters and gives
// "Chapt[\s\S]{0,18}egins". The class [\s\S] lets the gap run over line breaks, and space at
// either end of the selection becomes \s+.
QString RuleEditLogic::fuzzyPattern(const QString &s)
{
    QString out;
    if (!s.isEmpty() && s.front().isSpace())
        out += QStringLiteral("\\s+");
    const QString t = s.trimmed();
    const qsizetype n = t.size();
    if (n > 10)
        out += escapeSyntax(t.left(5)) + QStringLiteral("[\\s\\S]{0,") + QString::number(n) + QLatin1Char('}')
            + escapeSyntax(t.right(5));
    else
        out += escapeSyntax(t);
    if (!s.isEmpty() && s.back().isSpace())
        out += QStringLiteral("\\s+");
    return out;
}

// Sets text and regex flag together, because a fuzzy pattern works only as a regular expression
// and the plain selection is meant literally. It replaces whatever the pattern field held.
void RuleEditLogic::setPattern(bool fuzzy)
{
    const QString s = m_rule.selectedText.value_or(QString());
    setText(QStringLiteral("pattern"), fuzzy ? fuzzyPattern(s) : s);
    setIsRegex(fuzzy);
}

void RuleEditLogic::setScopeTo(const QString &which)
{
    // Any value other than "book" and "source" empties the scope.
    if (which == QLatin1String("book"))
        setText(QStringLiteral("scope"), bookName());
    else if (which == QLatin1String("source"))
        setText(QStringLiteral("scope"), bookSource());
    else
        setText(QStringLiteral("scope"), QString());
}

QCoro::Task<bool> RuleEditLogic::handleSubmitted()
{
    // The timeout is checked before anything is copied or stored, so a bad number leaves rule and
    // form as they were.
    const std::optional<qint64> timeout = wholeNumber(m_texts.value(QStringLiteral("timeout")).toString());
    if (!timeout) {
        Toast::instance()->error(AppTranslation::text(QStringLiteral("form_inputError")));
        co_return false;
    }
    // The texts are merged into a copy, so m_rule keeps its old values if the save fails.
    ReplaceRule rule = m_rule;
    rule.name = m_texts.value(QStringLiteral("name")).toString();
    rule.group = m_texts.value(QStringLiteral("group")).toString();
    rule.pattern = m_texts.value(QStringLiteral("pattern")).toString();
    rule.replacement = m_texts.value(QStringLiteral("replacement")).toString();
    rule.scope = m_texts.value(QStringLiteral("scope")).toString();
    rule.excludeScope = m_texts.value(QStringLiteral("excludeScope")).toString();
    rule.timeoutMillisecond = *timeout;
    // The editor can be destroyed while the store is awaited. The guard and the copied route id
    // let the code after the await run without touching a dead object.
    QPointer<RuleEditLogic> self(this);
    const int route = m_routeId;
    try {
        if (rule.id < 0)
            co_await Dbm::replaceRule()->add(rule);
        else
            co_await Dbm::replaceRule()->update(rule);
    } catch (const std::exception &e) {
        qWarning().noquote() << "--> rule save failed:" << e.what();
        Toast::instance()->error(AppTranslation::text(QStringLiteral("common_saveFailure")));
        co_return false;
    }
    if (self)
        m_rule = rule;
    // Runs even when the editor is gone, as it needs only the copied id.
    closeRoute(route, {});
    co_return true;
}

// Drops the bool: the user sees the outcome as a closed route or a toast.
ScreenTask RuleEditLogic::runSubmit()
{
    co_await handleSubmitted();
}

void RuleEditLogic::submit()
{
    runSubmit();
}

void RuleEditLogic::cancel()
{
    closeRoute(m_routeId, {});
}

// ---- TXT chapter-title rules ----

TocRuleEditLogic::TocRuleEditLogic(int routeId, QObject *parent)
    : ScreenController(parent)
    , m_routeId(routeId)
{
    // The keys must exist from the start, because setText() ignores fields the map lacks.
    m_texts = { { QStringLiteral("name"), QString() }, { QStringLiteral("rule"), QString() },
        { QStringLiteral("example"), QString() } };
}

void TocRuleEditLogic::onReady()
{
    const QVariant arg = m_routeId ? Router::instance().arguments(m_routeId) : QVariant();
    if (arg.canConvert<TxtTocRule>())
        m_rule = arg.value<TxtTocRule>();
    if (!isNew())
        Q_EMIT isNewChanged();
    const QVariantMap texts { { QStringLiteral("name"), m_rule.name }, { QStringLiteral("rule"), m_rule.rule },
        { QStringLiteral("example"), m_rule.example } };
    // An argument with empty texts equals the initial map, so no signal is sent for it.
    if (texts != m_texts) {
        m_texts = texts;
        Q_EMIT textsChanged();
    }
}

void TocRuleEditLogic::setText(const QString &field, const QString &text)
{
    if (!m_texts.contains(field) || m_texts.value(field).toString() == text)
        return;
    m_texts.insert(field, text);
    Q_EMIT textsChanged();
}

QCoro::Task<bool> TocRuleEditLogic::handleSubmitted()
{
    TxtTocRule rule = m_rule;
    rule.name = m_texts.value(QStringLiteral("name")).toString();
    rule.rule = m_texts.value(QStringLiteral("rule")).toString();
    rule.example = m_texts.value(QStringLiteral("example")).toString();
    // Copied before the await, after which no member is read; that is why this save needs no guard
    // on the editor.
    const int route = m_routeId;
    try {
        if (rule.id < 0)
            co_await Dbm::txtTocRule()->add(rule);
        else
            co_await Dbm::txtTocRule()->update(rule);
    } catch (const std::exception &e) {
        qWarning().noquote() << "--> rule save failed:" << e.what();
        Toast::instance()->error(AppTranslation::text(QStringLiteral("common_saveFailure")));
        co_return false;
    }
    closeRoute(route, true);
    co_return true;
}

ScreenTask TocRuleEditLogic::runSubmit()
{
    co_await handleSubmitted();
}

void TocRuleEditLogic::submit()
{
    runSubmit();
}

void TocRuleEditLogic::cancel()
{
    closeRoute(m_routeId, false);
}
