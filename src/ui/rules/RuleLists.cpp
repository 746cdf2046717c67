/*
 * Gives the shared rule list its three concrete forms: replace rules, chapter-title rules and RSS
 * sources. Each one supplies the database calls, the values of a row, the reading of an import and
 * the meaning of a tap or menu entry. A row action looks its record up with at(), copies it into a
 * coroutine, writes to the database, and then either patches the loaded record and rebuilds the
 * rows or reloads them all. Choosing a chapter-title rule is different: it changes only the page's
 * own state, which leave() returns to the caller.
 */
#include "ui/rules/RuleLists.h"

#include "business/book/EnabledRules.h"
#include "business/dbm/DbmRegistry.h"
#include "business/dbm/ReplaceRuleDbm.h"
#include "business/dbm/RssSourceDbm.h"
#include "business/dbm/RuleFiles.h"
#include "business/dbm/TxtTocRuleDbm.h"
#include "common/Async.h"
#include "event/AppEvents.h"
#include "router/Router.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/components-shared/Toast.h"
#include "ui/rules/RuleEditors.h"

namespace {

QString textOf(const char *key)
{
    return AppTranslation::text(QString::fromLatin1(key));
}

// Reads every object of a rule file with `read`; the summary names them by `nameOf`.
template <typename R, typename Read, typename Name>
std::vector<R> readAll(const QByteArray &bytes, Read read, Name nameOf, QStringList *names, QStringList *texts)
{
    // Entry i of names and texts belongs to record i of the result. Both lists are appended to,
    // not cleared, and an exception from the parser or from `read` passes on to the caller.
    std::vector<R> out;
    for (const ojson &o : RuleFiles::readObjects(bytes)) {
        R r = read(o);
        names->append(nameOf(r));
        texts->append(r.toString());
        out.push_back(std::move(r));
    }
    return out;
}

// Opens an editor route; its result is not needed.
QCoro::Task<void> pushRoute(QString name, QVariant argument)
{
    // The parameters are taken by value because the coroutine is detached and outlives the call
    // that started it.
    co_await Router::instance().push(std::move(name), std::move(argument));
}

} // namespace

// ---- replace rules ----

ReplaceRuleLogic::ReplaceRuleLogic(QObject *parent)
    : RuleList(
        RuleListKeys { { QStringLiteral("/mine/replaceRule"), QStringLiteral("/read3rd") },
            QStringLiteral("mine_main_replaceRule"), QStringLiteral("mine_replaceRule_add"), RuleFiles::replaceKind,
            QStringLiteral("mine_replaceRule_exportTips"), QStringLiteral("mine_replaceRule_url_label"),
            QStringLiteral("mine_replaceRule_url_hint"), QStringLiteral("mine_replaceRule_url_tips") },
        { "key", "selected", "scopeLine", "group", "pattern", "replacement", "enabled", "applies", "pinned" }, parent)
{
    // Done here and not in the base constructor: the values come from virtual getters, which reach
    // this class only once its own constructor body runs.
    settleValues();
}

void ReplaceRuleLogic::setSearchText(const QString &text)
{
    // An unchanged text must not start another query, since every accepted change costs one.
    if (text == m_search)
        return;
    m_search = text;
    // Sent before the reload, so the page sees the new text without waiting for the database.
    notifyValues();
    Async::detach(reload());
}

void ReplaceRuleLogic::setBook(std::shared_ptr<Book> book)
{
    // A null book becomes an empty one, so m_book is never null and the code that reads it needs
    // no check. An empty bookUrl then stands for "no book" in displayed().
    m_book = book ? std::move(book) : std::make_shared<Book>();
    rebuild();
}

bool ReplaceRuleLogic::applies(const ReplaceRule &rule) const
{
    return rule.scoped({ m_book->name, m_book->bookUrl, m_book->origin, m_book->originName });
}

// One disabled rule is enough for false. An empty selection gives true, as the loop finds nothing
// to object to.
bool ReplaceRuleLogic::selectionIsEnabled() const
{
    for (const ReplaceRule &r : selectedElements())
        if (!r.isEnabled)
            return false;
    return true;
}

// Returns indexes into m_records, not records. With a book set and rules 1 and 3 of 0 to 3
// applying, ascending order gives 1, 3, 0, 2 and descending gives 3, 1, 2, 0: each group is
// reversed by itself, so applying rules stay in front. Without a book all rules fall into the
// first group.
std::vector<int> ReplaceRuleLogic::displayed() const
{
    std::vector<int> first, rest;
    const bool scoped = !m_book->bookUrl.isEmpty();
    for (size_t i = 0; i < m_records.size(); ++i)
        (!scoped || applies(m_records[i]) ? first : rest).push_back(int(i));
    if (!m_ascending) {
        std::reverse(first.begin(), first.end());
        std::reverse(rest.begin(), rest.end());
    }
    first.insert(first.end(), rest.begin(), rest.end());
    return first;
}

QVariantMap ReplaceRuleLogic::rowOf(const ReplaceRule &r) const
{
    const auto tr = [](const char *key) { return AppTranslation::text(QLatin1String(key)); };
    // Content is the fallback label, so it is also shown for a rule with neither scope flag set.
    const QString sign = r.scopeTitle && r.scopeContent ? tr("mine_replaceRule_scope_both")
        : r.scopeTitle                                  ? tr("mine_replaceRule_scope_title")
                                                        : tr("mine_replaceRule_scope_content");
    const QString scopeLine = QStringLiteral("[") + sign + QStringLiteral("]: ")
        + (r.scope.isEmpty() ? tr("mine_replaceRule_scope_all") : r.scope);
    const QString pattern = tr("mine_replaceRule_form_pattern") + QStringLiteral(": ") + r.pattern;
    const QString replacement = tr("mine_replaceRule_form_replace") + QStringLiteral(": ")
        + (r.replacement.isEmpty() ? tr("mine_replaceRule_empty") : r.replacement);
    // "pinned" uses the same limit of 10000 as togglePin; the two must change together.
    return { { QStringLiteral("key"), r.id }, { QStringLiteral("scopeLine"), scopeLine },
        { QStringLiteral("group"), r.group }, { QStringLiteral("pattern"), pattern },
        { QStringLiteral("replacement"), replacement }, { QStringLiteral("enabled"), r.isEnabled },
        { QStringLiteral("applies"), applies(r) }, { QStringLiteral("pinned"), r.sortOrder >= 10000 } };
}

QCoro::Task<std::vector<ReplaceRule>> ReplaceRuleLogic::query()
{
    return Dbm::replaceRule()->gets(m_search);
}

QCoro::Task<void> ReplaceRuleLogic::removeKey(qint64 key)
{
    co_await Dbm::replaceRule()->remove(key);
}

QCoro::Task<void> ReplaceRuleLogic::removeKeys(QList<qint64> keys)
{
    co_await Dbm::replaceRule()->removeIds(std::move(keys));
}

QCoro::Task<void> ReplaceRuleLogic::storeAll(std::vector<ReplaceRule> records)
{
    return Dbm::replaceRule()->addAll(std::move(records));
}

QByteArray ReplaceRuleLogic::encode(const std::vector<ReplaceRule> &records) const
{
    return RuleFiles::encodeRecords(records);
}

Subscription ReplaceRuleLogic::subscribeData(std::function<void()> reload)
{
    // The event's payload is ignored. The callback comes from onReady and itself checks that the
    // list is alive and current.
    return Event::bus().on<ReplaceRuleEvent>([reload](const ReplaceRuleEvent &) { reload(); });
}

// The from-file flag is unnamed because fetched and local rules are treated alike here. A rule
// without a name is listed by its pattern, and nothing is skipped, so that count is 0.
QVariantMap ReplaceRuleLogic::readPending(const QByteArray &bytes, bool, bool append)
{
    QStringList names, texts;
    // Imported rules wait disabled until the user turns them on.
    auto rules = readAll<ReplaceRule>(
        bytes,
        [](const ojson &o) {
            ReplaceRule r = ReplaceRule::fromJson(o);
            r.isEnabled = false;
            return r;
        },
        [](const ReplaceRule &r) { return r.name.isEmpty() ? r.pattern : r.name; }, &names, &texts);
    // Reached only when the whole body was read, so a damaged file adds none of its rules to those
    // already waiting.
    setPending(std::move(rules), append);
    return importSummary(names, texts, 0);
}

// storeImport asks for this text only when the import came from local files.
QString ReplaceRuleLogic::fileImportNotice() const
{
    return textOf("mine_replaceRule_importTips");
}

void ReplaceRuleLogic::toggleOrder()
{
    m_ascending = !m_ascending;
    Q_EMIT ascendingChanged();
    // The order is applied in displayed(), so rebuilding the rows is enough and no query is
    // needed.
    rebuild();
}

QCoro::Task<void> ReplaceRuleLogic::toggle(ReplaceRule rule, bool on)
{
    QPointer<RuleListBase> self(this);
    const qint64 id = rule.id;
    // A result of 0 from the database leaves the rows as they are. The list is checked in the same
    // condition, before any member is used again.
    if (co_await Dbm::replaceRule()->toggle(id, on) == 0 || !self)
        co_return;
    // The record is looked up again by id because a reload during the await may have moved it or
    // removed it. Patching the loaded copy avoids a full query.
    auto it = m_index.constFind(id);
    if (it != m_index.constEnd())
        m_records[*it].isEnabled = on;
    rebuild();
}

// Takes a copy of the rule: callers pass a record from at(), which a reload could replace while
// the write is pending.
ScreenTask ReplaceRuleLogic::runToggle(ReplaceRule rule, bool on)
{
    co_await toggle(std::move(rule), on);
}

void ReplaceRuleLogic::setRowEnabled(int row, bool on)
{
    if (const ReplaceRule *r = at(row))
        runToggle(*r, on);
}

void ReplaceRuleLogic::tapRow(int row)
{
    const ReplaceRule *r = at(row);
    if (!r)
        return;
    // In edit mode a tap selects. Otherwise it flips the switch, but only for a rule that applies;
    // setRowEnabled has no such condition.
    if (m_editMode)
        toggleSelect(*r);
    else if (applies(*r))
        runToggle(*r, !r->isEnabled);
}

QCoro::Task<void> ReplaceRuleLogic::togglePin(ReplaceRule rule)
{
    QPointer<RuleListBase> self(this);
    // Pinning overwrites the sort order, and unpinning sets 0 instead of the earlier value: 25
    // becomes 10000, then 0.
    rule.sortOrder = rule.sortOrder < 10000 ? 10000 : 0;
    co_await Dbm::replaceRule()->update(rule);
    // A reload and not a patch, because the order of the records comes from the query.
    if (self)
        co_await reload();
}

ScreenTask ReplaceRuleLogic::runPin(ReplaceRule rule)
{
    co_await togglePin(std::move(rule));
}

QCoro::Task<void> ReplaceRuleLogic::toggleEnabledForSelectionTask()
{
    if (m_selection.isEmpty())
        co_return;
    QPointer<RuleListBase> self(this);
    // Read before the await, while it still describes the selection being written. A mixed
    // selection counts as not all on, so one on and one off both turn on; two that are on both
    // turn off.
    const bool allOn = selectionIsEnabled();
    Toast::instance()->progress(textOf("common_loading"));
    co_await Dbm::replaceRule()->toggleMulti(m_selection, !allOn);
    Toast::instance()->dismissProgress();
    Toast::instance()->success(textOf("common_completed"));
    if (self)
        co_await reload();
}

ScreenTask ReplaceRuleLogic::runToggleSelection()
{
    co_await toggleEnabledForSelectionTask();
}

void ReplaceRuleLogic::toggleEnabledForSelection()
{
    runToggleSelection();
}

void ReplaceRuleLogic::openEditor(std::optional<ReplaceRule> rule)
{
    // Without a rule the editor route gets an invalid QVariant, which is how adding differs from
    // editing.
    Async::detach(pushRoute(QStringLiteral("/mine/ruleEdit"), rule ? QVariant::fromValue(*rule) : QVariant()));
}

void ReplaceRuleLogic::addRule()
{
    openEditor(std::nullopt);
}

// The record is copied into whichever action is started, so the pointer is not kept past this
// call. An unknown action name does nothing.
void ReplaceRuleLogic::rowAction(int row, const QString &action)
{
    const ReplaceRule *r = at(row);
    if (!r)
        return;
    if (action == QLatin1String("pin"))
        runPin(*r);
    else if (action == QLatin1String("edit"))
        openEditor(*r);
    else if (action == QLatin1String("copy"))
        openEditor(r->copyWith(-1));
    else if (action == QLatin1String("delete"))
        removeOne(*r);
}

// ---- TXT chapter-title rules ----

TocRuleLogic::TocRuleLogic(int routeId, QObject *parent)
    : RuleList(RuleListKeys { { QStringLiteral("/mine/txtTocRule") }, QStringLiteral("mine_main_txtTocRule"),
                   QStringLiteral("mine_txtTocRule_add"), RuleFiles::txtTocKind,
                   QStringLiteral("mine_txtTocRule_exportTips"), QStringLiteral("mine_txtTocRule_url_label"),
                   QStringLiteral("mine_txtTocRule_url_hint"), QStringLiteral("mine_txtTocRule_url_tips") },
        { "key", "selected", "name", "rule", "chosen" }, parent)
    , m_routeId(routeId)
{
    settleValues();
}

void TocRuleLogic::onReady()
{
    // A route id of 0 means there are no route parameters to read, and the choice stays at -1.
    if (m_routeId) {
        bool ok = false;
        const qint64 id
            = Router::instance().parameters(m_routeId).value(QStringLiteral("ruleId")).toString().toLongLong(&ok);
        // A missing or non-numeric ruleId fails the conversion and gives -1, no choice; "12" gives
        // 12. This comes before the base onReady, which starts the first load, so the first rows
        // already mark the chosen rule.
        setChosen(ok ? id : -1);
    }
    RuleList::onReady();
}

// Signals a real change only. It does not touch the rows, so a caller with rows on display must
// rebuild them, as tapRow does.
void TocRuleLogic::setChosen(qint64 id)
{
    if (id == m_chosen)
        return;
    m_chosen = id;
    Q_EMIT chosenIdChanged();
}

QVariantMap TocRuleLogic::rowOf(const TxtTocRule &r) const
{
    // "chosen" is worked out when the row is built and goes stale if m_chosen changes without a
    // rebuild.
    return { { QStringLiteral("key"), r.id }, { QStringLiteral("name"), r.name }, { QStringLiteral("rule"), r.rule },
        { QStringLiteral("chosen"), r.id == m_chosen } };
}

QCoro::Task<std::vector<TxtTocRule>> TocRuleLogic::query()
{
    return Dbm::txtTocRule()->gets();
}

QCoro::Task<void> TocRuleLogic::removeKey(qint64 key)
{
    co_await Dbm::txtTocRule()->remove(key);
}

QCoro::Task<void> TocRuleLogic::removeKeys(QList<qint64> keys)
{
    co_await Dbm::txtTocRule()->removeIds(std::move(keys));
}

QCoro::Task<void> TocRuleLogic::storeAll(std::vector<TxtTocRule> records)
{
    return Dbm::txtTocRule()->addAll(std::move(records));
}

QByteArray TocRuleLogic::encode(const std::vector<TxtTocRule> &records) const
{
    return RuleFiles::encodeRecords(records);
}

Subscription TocRuleLogic::subscribeData(std::function<void()> reload)
{
    return Event::bus().on<TxtTocRuleEvent>([reload](const TxtTocRuleEvent &) { reload(); });
}

// Here the from-file flag matters, unlike in the other two lists. Every object read is kept, so
// the skipped count is 0.
QVariantMap TocRuleLogic::readPending(const QByteArray &bytes, bool fromFile, bool append)
{
    QStringList names, texts;
    // A local file's rules come switched off; a fetched list keeps its flags.
    auto rules = readAll<TxtTocRule>(
        bytes,
        [fromFile](const ojson &o) {
            TxtTocRule r = TxtTocRule::fromJson(o);
            if (fromFile)
                r.enable = 0;
            return r;
        },
        [](const TxtTocRule &r) { return r.name; }, &names, &texts);
    setPending(std::move(rules), append);
    return importSummary(names, texts, 0);
}

void TocRuleLogic::tapRow(int row)
{
    const TxtTocRule *r = at(row);
    if (!r)
        return;
    if (m_editMode) {
        toggleSelect(*r);
        return;
    }
    // Tapping the chosen rule again clears the choice: with 5 chosen, a tap on 5 gives -1 and a
    // tap on 7 gives 7. Nothing is written to the database.
    setChosen(m_chosen == r->id ? -1 : r->id);
    rebuild();
}

void TocRuleLogic::openEditor(std::optional<TxtTocRule> rule)
{
    Async::detach(pushRoute(QStringLiteral("/mine/txtTocRuleEdit"), rule ? QVariant::fromValue(*rule) : QVariant()));
}

void TocRuleLogic::addRule()
{
    openEditor(std::nullopt);
}

void TocRuleLogic::rowAction(int row, const QString &action)
{
    const TxtTocRule *r = at(row);
    if (!r)
        return;
    if (action == QLatin1String("edit"))
        openEditor(*r);
    else if (action == QLatin1String("copy"))
        openEditor(r->copyWith(-1));
    else if (action == QLatin1String("delete"))
        removeOne(*r);
}

void TocRuleLogic::leave()
{
    const auto top = Router::instance().top();
    // Pops only while this page is on top, so a late or repeated call cannot close another page.
    // The chosen id is handed over as the result that the opener awaits.
    if (top && top->id == m_routeId)
        Router::instance().pop(m_chosen);
}

// ---- RSS sources ----

RssSourceLogic::RssSourceLogic(QObject *parent)
    : RuleList(
        RuleListKeys { { QStringLiteral("/mine/rssSource") }, QStringLiteral("mine_main_rssSource"), QString(),
            RuleFiles::rssKind, QStringLiteral("mine_rssSource_exportTips"), QStringLiteral("mine_rssSource_url_label"),
            QStringLiteral("mine_rssSource_url_hint"), QStringLiteral("mine_rssSource_url_tips") },
        { "key", "selected", "name", "url", "enabled" }, parent)
{
    settleValues();
}

QVariantMap RssSourceLogic::rowOf(const RssSource &r) const
{
    // The URL serves as the key, so it appears twice. The stored flag is a number, and any value
    // but 0 counts as on.
    return { { QStringLiteral("key"), r.sourceUrl }, { QStringLiteral("name"), r.sourceName },
        { QStringLiteral("url"), r.sourceUrl }, { QStringLiteral("enabled"), r.enabled != 0 } };
}

QCoro::Task<std::vector<RssSource>> RssSourceLogic::query()
{
    return Dbm::rssSource()->gets();
}

QCoro::Task<void> RssSourceLogic::removeKey(QString key)
{
    co_await Dbm::rssSource()->remove(std::move(key));
}

QCoro::Task<void> RssSourceLogic::removeKeys(QList<QString> keys)
{
    co_await Dbm::rssSource()->removeIds(std::move(keys));
}

QCoro::Task<void> RssSourceLogic::storeAll(std::vector<RssSource> records)
{
    return Dbm::rssSource()->addAll(std::move(records));
}

QByteArray RssSourceLogic::encode(const std::vector<RssSource> &records) const
{
    return RuleFiles::encodeRecords(records);
}

Subscription RssSourceLogic::subscribeData(std::function<void()> reload)
{
    return Event::bus().on<RssSourceEvent>([reload](const RssSourceEvent &) { reload(); });
}

// Reads all objects, then keeps those with a URL: 5 objects of which 2 have none give a count of 3
// and 2 skipped.
QVariantMap RssSourceLogic::readPending(const QByteArray &bytes, bool, bool append)
{
    QStringList names, texts;
    int skipped = 0;
    std::vector<RssSource> kept;
    // Elements without a URL are no sources: skipped and counted.
    for (RssSource &s : readAll<RssSource>(
             bytes, [](const ojson &o) { return RssSource::fromJson(o); },
             [](const RssSource &s) { return s.sourceName.isEmpty() ? s.sourceUrl : s.sourceName; }, &names, &texts)) {
        // Trimmed for the test only, so a URL of nothing but spaces is skipped while a kept one is
        // stored unchanged.
        if (s.sourceUrl.trimmed().isEmpty()) {
            ++skipped;
            continue;
        }
        kept.push_back(std::move(s));
    }
    // The first pass also collected names and texts of skipped elements; both lists are rebuilt
    // from the kept ones so that the count and the script check match what will be stored.
    names.clear();
    texts.clear();
    for (const RssSource &s : kept) {
        names << (s.sourceName.isEmpty() ? s.sourceUrl : s.sourceName);
        texts << s.toString();
    }
    setPending(std::move(kept), append);
    QVariantMap summary = importSummary(names, texts, skipped);
    // Script fields of a source count as scripts even without a marker.
    for (const RssSource &s : pending())
        if (!s.jsLib.isEmpty() || !s.injectJs.isEmpty() || !s.loginCheckJs.isEmpty() || !s.coverDecodeJs.isEmpty())
            summary[QStringLiteral("scripts")] = true;
    return summary;
}

QCoro::Task<void> RssSourceLogic::toggle(RssSource source, bool on)
{
    QPointer<RuleListBase> self(this);
    // The URL is the key for both the database write and the lookup after it.
    const QString key = source.sourceUrl;
    if (co_await Dbm::rssSource()->toggle(key, on) == 0 || !self)
        co_return;
    // As with the replace rules, the source is found again by key after the await, and a source no
    // longer loaded is left alone.
    auto it = m_index.constFind(key);
    if (it != m_index.constEnd())
        m_records[*it].enabled = on ? 1 : 0;
    rebuild();
}

ScreenTask RssSourceLogic::runToggle(RssSource source, bool on)
{
    co_await toggle(std::move(source), on);
}

void RssSourceLogic::setRowEnabled(int row, bool on)
{
    if (const RssSource *s = at(row))
        runToggle(*s, on);
}

void RssSourceLogic::tapRow(int row)
{
    const RssSource *s = at(row);
    if (!s)
        return;
    // There is no scope to check here, so outside edit mode a tap always asks for the opposite
    // state.
    if (m_editMode)
        toggleSelect(*s);
    else
        runToggle(*s, s->enabled == 0);
}

void RssSourceLogic::rowAction(int row, const QString &action)
{
    const RssSource *s = at(row);
    if (!s)
        return;
    // Deleting is the one menu action offered for sources; any other name gets a notice instead of
    // being ignored.
    if (action == QLatin1String("delete"))
        removeOne(*s);
    else
        Toast::instance()->info(textOf("common_unsupported"));
}
