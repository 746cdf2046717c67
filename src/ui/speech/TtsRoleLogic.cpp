/*
 * Lists the speaking rules for the current book and filter and carries out the actions on them. A
 * list model holds the loaded rules, while the controller fills it from the store and turns row
 * actions into tasks. A rule event, a new filter, a book update or the return from picking a
 * speaker starts a reload, and a generation counter lets only the latest load fill the model.
 * Imports and exports are read and written through RuleFiles.
 */
#include "ui/speech/TtsRoleLogic.h"

#include "business/dbm/DbmRegistry.h"
#include "business/dbm/RoleRuleDbm.h"
#include "business/dbm/RuleFiles.h"
#include "business/prefs/PrefsRead.h"
#include "business/tts/TtsVoices.h"
#include "common/Tr.h"
#include "core/StringExt.h"
#include "event/AppEvents.h"
#include "router/Router.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/exportops/ShareFile.h"
#include "ui/speech/RoleEditLogic.h"
#include "ui/speech/VoicesLogic.h"

TtsRoleModel::TtsRoleModel(QObject *parent)
    : QAbstractListModel(parent)
{
    // data() builds the speaker and scope texts with translated words, so a new locale makes views
    // ask for these two again. An empty model has no last row to name, hence the check.
    connect(AppTranslation::instance(), &AppTranslation::localeChanged, this, [this] {
        if (count() > 0)
            Q_EMIT dataChanged(index(0), index(count() - 1), { SpeakerRole, ScopeRole });
    });
}

QVariant TtsRoleModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const RoleRule &r = m_rules[size_t(index.row())];
    switch (role) {
    case NameRole:
        return r.name;
    // A rule carries two speaker names, and the kind of the main voice picks the one shown. An
    // empty name gives the translated text for none.
    case SpeakerRole: {
        const QString speaker = m_synthesized ? r.customSpeakerName : r.speakerName;
        return speaker.isEmpty() ? Tr::text(QStringLiteral("tts_role_speakerNone")) : speaker;
    }
    case ScopeRole:
        return scopeLabel(r.scope, m_bookName);
    case RegexRole:
        return r.regex;
    case ActivateRole:
        return r.activate;
    default:
        return {};
    }
}

QHash<int, QByteArray> TtsRoleModel::roleNames() const
{
    return { { NameRole, "name" }, { SpeakerRole, "speaker" }, { ScopeRole, "scope" }, { RegexRole, "regex" },
        { ActivateRole, "activate" } };
}

QString TtsRoleModel::scopeLabel(const QString &scope, const QString &bookName)
{
    // Tested before the book name, so a rule without a scope is labelled as applying to all books
    // even while no book name is known.
    if (scope.isEmpty())
        return Tr::text(QStringLiteral("tts_role_scopeAll"));
    if (scope == bookName)
        return Tr::text(QStringLiteral("tts_role_scopeCurrent"));
    return StringExt::ellipsis(scope, 5);
}

void TtsRoleModel::reset(std::vector<RoleRule> rules, QString bookName, bool synthesized)
{
    // Taken before the rules are replaced; countChanged goes out only after the reset has ended,
    // when listeners can read the new rows.
    const int before = count();
    beginResetModel();
    m_rules = std::move(rules);
    m_bookName = std::move(bookName);
    m_synthesized = synthesized;
    endResetModel();
    if (before != count())
        Q_EMIT countChanged();
}

void TtsRoleModel::setSynthesized(bool synthesized)
{
    if (m_synthesized == synthesized)
        return;
    m_synthesized = synthesized;
    if (count() > 0)
        Q_EMIT dataChanged(index(0), index(count() - 1), { SpeakerRole });
}

void TtsRoleModel::setActivate(int row, bool on)
{
    if (row < 0 || row >= count())
        return;
    m_rules[size_t(row)].activate = on;
    // Announces one role of one row, so views keep their rows and position, unlike after reset().
    Q_EMIT dataChanged(index(row), index(row), { ActivateRole });
}

namespace {

QCoro::Task<void> storeRoleRules(std::vector<RoleRule> rules)
{
    co_await Dbm::roleRule()->addAll(std::move(rules));
}

// A rule file: its rules replace the stored ones of the same ids, all or none.
ImportPreview::Pending readRuleImport(const QByteArray &bytes)
{
    std::vector<RoleRule> rules = RuleFiles::readRoleRules(bytes);
    ImportPreview::Pending pending;
    for (const RoleRule &r : rules)
        pending.items << ImportPreview::Item { r.name, r.regex, false };
    // The lambda is not mutable, so each call passes a copy of the captured rules.
    // storeRoleRules() takes them by value and keeps them in its own frame while the store works.
    pending.store = [rules = std::move(rules)] { return storeRoleRules(rules); };
    return pending;
}

} // namespace

TtsRoleLogic::TtsRoleLogic(QObject *parent)
    : ScreenController(parent)
    , m_import(QStringLiteral("tts_role_multi"), readRuleImport, this)
{
}

void TtsRoleLogic::onReady()
{
    m_events = Event::bus().on<RoleRuleEvent>([this](const RoleRuleEvent &) { reload(); });
    reload();
}

void TtsRoleLogic::onClose()
{
    m_events.cancel();
}

bool TtsRoleLogic::readSynthesized() const
{
    return TtsVoices::fromJsonText(PrefsReadControl::speechVoice()).api != TtsApi::system;
}

void TtsRoleLogic::setFilterText(const QString &text)
{
    if (m_filter == text)
        return;
    m_filter = text;
    Q_EMIT filterTextChanged();
    reload();
}

void TtsRoleLogic::updateBook(const QString &bookName)
{
    if (m_bookName != bookName) {
        m_bookName = bookName;
        Q_EMIT bookNameChanged();
    }
    // Reloads even under an unchanged name: the caller reacts to a new book url, and two books may
    // share a name.
    reload();
}

void TtsRoleLogic::reload()
{
    // A caller may get here after a wait that outlasted the screen, such as the return from the
    // voices page.
    if (isClosed())
        return;
    load();
}

void TtsRoleLogic::reloadSpeaker()
{
    const bool synthesized = readSynthesized();
    // Each row holds both speaker names, so a change of kind needs no new read from the store.
    m_model.setSynthesized(synthesized);
    if (synthesized != m_synthesized) {
        m_synthesized = synthesized;
        Q_EMIT synthesizedChanged();
    }
}

ScreenTask TtsRoleLogic::load()
{
    // Loads can overlap. If one starts as 5 and another as 6, the first finds 6 after its waits
    // and drops its rows, whichever finishes first.
    const quint64 generation = ++m_generation;
    const bool synthesized = readSynthesized();
    // Awaited before the query, so rules it adds can appear in this very list.
    co_await Dbm::roleRule()->addDefaults();
    std::vector<RoleRule> rules = co_await Dbm::roleRule()->gets(m_filter, m_bookName);
    if (generation != m_generation)
        co_return; // a later load answers
    if (synthesized != m_synthesized) {
        m_synthesized = synthesized;
        Q_EMIT synthesizedChanged();
    }
    m_model.reset(std::move(rules), m_bookName, synthesized);
    Q_EMIT loaded();
}

void TtsRoleLogic::toggle(int row, bool on)
{
    if (row < 0 || row >= m_model.count())
        return;
    // The id goes along with the row because the list may be reloaded before the store answers.
    toggleTask(m_model.rules()[size_t(row)].id, row, on);
}

ScreenTask TtsRoleLogic::toggleTask(QString id, int row, bool on)
{
    const qint64 changed = co_await Dbm::roleRule()->toggle(id, on);
    // The row is marked only if the store changed something and the row still holds the same rule;
    // otherwise the switch of another rule would move.
    if (changed > 0 && row < m_model.count() && m_model.rules()[size_t(row)].id == id)
        m_model.setActivate(row, on);
}

void TtsRoleLogic::remove(int row)
{
    if (row < 0 || row >= m_model.count())
        return;
    removeTask(m_model.rules()[size_t(row)].id);
}

ScreenTask TtsRoleLogic::removeTask(QString id)
{
    // The model is left alone here; the row disappears with a later reload.
    co_await Dbm::roleRule()->remove(id);
}

void TtsRoleLogic::addRule()
{
    // The empty argument makes the editor start a new rule, scoped to the book passed as
    // parameter.
    openEditor({});
}

void TtsRoleLogic::editRule(int row)
{
    if (row < 0 || row >= m_model.count())
        return;
    openEditor(QVariant::fromValue(m_model.rules()[size_t(row)].copyWith()));
}

ScreenTask TtsRoleLogic::openEditor(QVariant rule)
{
    co_await Router::instance().push(
        QStringLiteral("/speech/role"), std::move(rule), { { QStringLiteral("book"), m_bookName } });
}

void TtsRoleLogic::exportRules()
{
    runExport();
}

ScreenTask TtsRoleLogic::runExport()
{
    co_await exportTask();
}

QCoro::Task<bool> TtsRoleLogic::exportTask()
{
    return exportRecords(
        RuleFiles::roleKind, AppTranslation::text(QStringLiteral("tts_title")), []() -> QCoro::Task<ExportBody> {
            // Reads the rules from the store without the filter and book used for the list, so an
            // export does not depend on what is shown.
            const std::vector<RoleRule> rules = co_await Dbm::roleRule()->gets();
            co_return ExportBody { qsizetype(rules.size()), RuleFiles::encodeRecords(rules) };
        });
}

void TtsRoleLogic::chooseSpeaker(int row)
{
    if (row < 0 || row >= m_model.count())
        return;
    // The task takes the rule by value, since a reload may replace the model's rows while the
    // voices page is open.
    pickSpeaker(m_model.rules()[size_t(row)]);
}

ScreenTask TtsRoleLogic::pickSpeaker(RoleRule rule)
{
    const QVariant picked
        = co_await Router::instance().push(QStringLiteral("/speech/voice"), QVariant::fromValue(rule));
    // m_synthesized is read after the wait, so a kind updated meanwhile counts. Without a change
    // to the rule nothing is written.
    if (takePickedSpeaker(rule, picked, m_synthesized)) {
        try {
            co_await Dbm::roleRule()->update(rule);
        } catch (const std::exception &e) {
            qWarning().noquote() << "--> role rule speaker not stored:" << e.what();
        }
    }
    // Runs even when nothing was picked or the update failed, because load() also reads the main
    // voice again and that may have changed on the page.
    reload();
}
