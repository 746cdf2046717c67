/*
 * Edits one speaking rule in a private copy. onReady() fills the copy from the route's argument,
 * the setters change single fields and signal only real changes, and handleSubmitted() checks the
 * pattern, writes the rule to the store and removes the route. An empty id marks the rule as new,
 * which decides between adding and updating and whether the scope may change. The speaker comes
 * from the voices page, and the kind of the main voice decides which of the rule's two speaker
 * names is shown.
 */
#include "ui/speech/RoleEditLogic.h"

#include "RegExp.h"
#include "business/dbm/DbmRegistry.h"
#include "business/dbm/RoleRuleDbm.h"
#include "business/prefs/PrefsRead.h"
#include "business/tts/TtsVoices.h"
#include "router/Router.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/components-shared/Toast.h"
#include "ui/speech/VoicesLogic.h"

#include <QDebug>

namespace {

// A save may finish after another page was put on top, so the route is popped only while it is the
// top one and is otherwise taken out by its id. Id 0 stands for no route and removes nothing from
// the middle.
void closeRoute(int routeId)
{
    Router &router = Router::instance();
    const auto top = router.top();
    if (top && top->id == routeId)
        router.pop();
    else if (routeId)
        router.removeRoute(routeId);
}

} // namespace

RoleEditLogic::RoleEditLogic(int routeId, QObject *parent)
    : ScreenController(parent)
    , m_routeId(routeId)
{
}

void RoleEditLogic::onReady()
{
    Router &router = Router::instance();
    const QVariant arg = m_routeId ? router.arguments(m_routeId) : QVariant();
    // An empty argument does not convert, which leaves the default rule with its empty id: a new
    // one.
    if (arg.canConvert<RoleRule>())
        m_rule = arg.value<RoleRule>().copyWith();
    const QVariant book = m_routeId ? router.parameters(m_routeId).value(QStringLiteral("book")) : QVariant();
    if (book.typeId() == QMetaType::QString)
        m_bookName = book.toString();
    // Must follow the loading of the argument, since isNew() looks at the id just taken over.
    if (isNew())
        m_rule.scope = m_bookName;
    m_synthesized = TtsVoices::fromJsonText(PrefsReadControl::speechVoice()).api != TtsApi::system;
    m_regexError = m_rule.regex.isEmpty() ? QString() : patternError(m_rule.regex);
    Q_EMIT isNewChanged();
    Q_EMIT bookNameChanged();
    Q_EMIT nameChanged();
    Q_EMIT regexChanged();
    Q_EMIT scopeChanged();
    Q_EMIT groupChanged();
    Q_EMIT activateChanged();
    Q_EMIT speakerNameChanged();
    Q_EMIT regexErrorChanged();
}

QString RoleEditLogic::speakerName() const
{
    return m_synthesized ? m_rule.customSpeakerName : m_rule.speakerName;
}

QString RoleEditLogic::patternError(const QString &pattern)
{
    return RegExp::compileError(pattern, RegExp::Options {});
}

void RoleEditLogic::setName(const QString &text)
{
    if (m_rule.name == text)
        return;
    m_rule.name = text;
    Q_EMIT nameChanged();
}

void RoleEditLogic::setRegex(const QString &text)
{
    if (m_rule.regex == text)
        return;
    m_rule.regex = text;
    Q_EMIT regexChanged();
    // Compiled at each edit, so the error shown belongs to the text just entered.
    setRegexError(patternError(text));
}

void RoleEditLogic::setRegexError(const QString &error)
{
    if (m_regexError == error)
        return;
    m_regexError = error;
    Q_EMIT regexErrorChanged();
}

void RoleEditLogic::setScope(const QString &text)
{
    if (!isNew() || m_rule.scope == text)
        return;
    m_rule.scope = text;
    Q_EMIT scopeChanged();
}

void RoleEditLogic::setGroup(const QString &text)
{
    if (m_rule.group == text)
        return;
    m_rule.group = text;
    Q_EMIT groupChanged();
}

void RoleEditLogic::setActivate(bool on)
{
    if (m_rule.activate == on)
        return;
    m_rule.activate = on;
    Q_EMIT activateChanged();
}

QCoro::Task<bool> RoleEditLogic::handleSubmitted()
{
    // Compiled again here because onReady() leaves the error empty for an empty pattern without
    // compiling it.
    const QString error = patternError(m_rule.regex);
    setRegexError(error);
    if (!error.isEmpty()) {
        Toast::instance()->error(
            AppTranslation::text(QStringLiteral("tts_role_regexInvalid"), { { QStringLiteral("reason"), error } }));
        co_return false;
    }
    // Rule and route id are copied before the first wait, so later edits do not reach the rule
    // being written and closing needs no member.
    RoleRule rule = m_rule.copyWith();
    const int route = m_routeId;
    try {
        if (rule.id.isEmpty())
            co_await Dbm::roleRule()->add(rule);
        else
            co_await Dbm::roleRule()->update(rule);
    } catch (const std::exception &e) {
        qWarning().noquote() << "--> role rule save failed:" << e.what();
        Toast::instance()->error(AppTranslation::text(QStringLiteral("tts_role_saveFailure")));
        // The route stays open after a failure, so the edits are kept for another try.
        co_return false;
    }
    closeRoute(route);
    co_return true;
}

ScreenTask RoleEditLogic::runSubmit()
{
    co_await handleSubmitted();
}

void RoleEditLogic::submit()
{
    runSubmit();
}

void RoleEditLogic::cancel()
{
    closeRoute(m_routeId);
}

void RoleEditLogic::chooseSpeaker()
{
    pickSpeaker();
}

ScreenTask RoleEditLogic::pickSpeaker()
{
    const QVariant picked
        = co_await Router::instance().push(QStringLiteral("/speech/voice"), QVariant::fromValue(m_rule.copyWith()));
    // The main voice may have changed meanwhile.
    m_synthesized = TtsVoices::fromJsonText(PrefsReadControl::speechVoice()).api != TtsApi::system;
    // Uses the kind read just above, the same flag by which speakerName() chooses the name to
    // show.
    takePickedSpeaker(m_rule, picked, m_synthesized);
    Q_EMIT speakerNameChanged();
}
