/*
 * Backs a page that lists text-to-speech voices by engine kind and locale, lets one be tried,
 * chosen, added, imported, exported or removed, and can also hand a picked speaker back to a role
 * rule. Voices live in shared provider states that outlast the page: the loading tasks fill them,
 * and refresh() copies the shown tab's locales and voices into the page and its list model.
 * Database work runs in coroutines that catch and log most failures, then refresh or reload the
 * provider concerned. Trials belong to the page, keyed by voice id, and the list model reaches
 * them through a callback. Closing the page drops the trials and resumes read-aloud if a trial had
 * paused it.
 */
#include "ui/speech/VoicesLogic.h"

#include "business/dbm/DbmRegistry.h"
#include "business/dbm/RuleFiles.h"
#include "business/dbm/TtsProviderDbm.h"
#include "business/dbm/TtsVoiceDbm.h"
#include "business/prefs/PrefsOther.h"
#include "business/prefs/PrefsRead.h"
#include "business/tts/OnnxTts.h"
#include "business/tts/TtsProviders.h"
#include "business/tts/TtsService.h"
#include "business/tts/TtsVoices.h"
#include "business/tts/VoiceTrial.h"
#include "common/Async.h"
#include "fs/Folder.h"
#include "router/Router.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/components-shared/Toast.h"
#include "ui/exportops/FileServices.h"
#include "ui/exportops/ShareFile.h"
#include "ui/speech/ProviderForms.h"
#include "ui/speech/RoleEditLogic.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <stdexcept>
#include <utility>

QVariant VoiceListModel::data(const QModelIndex &index, int role) const
{
    // A row past the end can still be asked for by a stale index, so it yields an empty value
    // instead of reading outside the list.
    if (!index.isValid() || index.row() >= count())
        return {};
    const TtsVoice &v = m_voices[index.row()];
    switch (role) {
    case NameRole:
        return TtsVoices::showName(v);
    case ChosenRole:
        // The empty check keeps voices without an id from being marked when nothing is chosen.
        return !m_chosen.isEmpty() && v.id == m_chosen;
    case PreparingRole:
    case PlayingRole: {
        // The lookup yields null for a voice not tried yet, and both flags are then false.
        const VoiceTrial *trial = trialOf ? trialOf(v.id) : nullptr;
        return trial && (role == PreparingRole ? trial->preparing() : trial->playing());
    }
    case OrderTextRole:
    case OrderColorRole: {
        const VoiceTrial *trial = trialOf ? trialOf(v.id) : nullptr;
        // The trial's own voice wins over the listed copy, which reset() took earlier and which
        // does not receive a new measurement. A voice listed with 0 whose trial measured 850 thus
        // shows 850ms.
        const Badge badge = badgeOf(trial ? trial->voice().customOrder : v.customOrder);
        return role == OrderTextRole ? badge.text : badge.color;
    }
    case DeletableRole:
        // This compares the raw name with the translated system label, not the engine kind, so it
        // only steers what the tile offers; removeVoice() checks the kind again.
        return v.name != AppTranslation::text(QStringLiteral("tts_voiceSystem"));
    default:
        return {};
    }
}

// Sorts a time into a badge, testing the special values before the colours. 0 gives an empty
// badge, -1 or anything from the failure mark up gives the invalid key, 999 gives a green "999ms",
// and 1000 is already orange.
VoiceListModel::Badge VoiceListModel::badgeOf(qint64 customOrder)
{
    if (customOrder == 0)
        return {};
    if (customOrder < 1 || customOrder >= VoiceTrial::failureMark)
        return { QStringLiteral("common_invalid"), QStringLiteral("red") };
    const QString color = customOrder < 1000 ? QStringLiteral("green")
        : customOrder < 2000                 ? QStringLiteral("orange")
                                             : QStringLiteral("red");
    return { QString::number(customOrder) + QStringLiteral("ms"), color };
}

void VoiceListModel::trialChanged(const QString &id)
{
    // The loop does not stop at the first match, so an id listed twice has both rows repainted.
    // The roles sent are the four that data() derives from the trial.
    for (int row = 0; row < count(); ++row) {
        if (m_voices[row].id == id)
            Q_EMIT dataChanged(index(row), index(row), { PreparingRole, PlayingRole, OrderTextRole, OrderColorRole });
    }
}

QHash<int, QByteArray> VoiceListModel::roleNames() const
{
    return { { NameRole, "name" }, { ChosenRole, "chosen" }, { PreparingRole, "preparing" }, { PlayingRole, "playing" },
        { OrderTextRole, "orderText" }, { OrderColorRole, "orderColor" }, { DeletableRole, "deletable" } };
}

void VoiceListModel::reset(QList<TtsVoice> voices, QString chosenId)
{
    // The old count must be read before the list is replaced; countChanged is then sent only when
    // the size really differs, after the reset has ended.
    const int before = count();
    beginResetModel();
    m_voices = std::move(voices);
    m_chosen = std::move(chosenId);
    endResetModel();
    if (before != count())
        Q_EMIT countChanged();
}

void VoiceListModel::setChosen(const QString &id)
{
    m_chosen = id;
    // Both the row that loses the mark and the one that gains it change, so the whole range is
    // announced for this one role. Without a model reset, the view's rows stay in place. An empty
    // list has no valid first or last index.
    if (count() > 0)
        Q_EMIT dataChanged(index(0), index(count() - 1), { ChosenRole });
}

VoicesLogic::VoicesLogic(int routeId, QObject *parent)
    : ScreenController(parent)
    , m_apis(TtsProviders::supports())
    , m_main(TtsVoices::fromJsonText(PrefsReadControl::speechVoice()))
    , m_routeId(routeId)
{
    // The page opens on the main voice's engine, or on the first tab when it has none.
    m_tab = std::max(0, int(m_apis.indexOf(m_main.api)));
    // Looks up without inserting, so painting the list never creates a trial; trialOf() on the
    // page is what makes them.
    m_voices.trialOf = [this](const QString &id) -> const VoiceTrial * {
        const auto found = m_trials.find(id);
        return found == m_trials.end() ? nullptr : found->second.get();
    };
}

// Members are destroyed in reverse order, so the list model outlives the trial map. Its callback
// is cleared first so that it cannot search a map that is gone.
VoicesLogic::~VoicesLogic()
{
    m_voices.trialOf = nullptr;
    dropTrials();
}

QStringList VoicesLogic::tabKeys() const
{
    QStringList keys;
    // Each key is the fixed prefix plus the engine's name, in the order of m_apis, so a position
    // here is also a valid tab index.
    for (TtsApi api : m_apis)
        keys << QStringLiteral("tts_provider_api_") + nameOf(api);
    return keys;
}

QString VoicesLogic::localeLabelKey() const
{
    return api() == TtsApi::onnx ? QStringLiteral("tts_provider_model") : QStringLiteral("tts_provider_language");
}

QString VoicesLogic::mainVoiceName() const
{
    return TtsVoices::showName(m_main);
}

void VoicesLogic::onReady()
{
    const QVariant arg = m_routeId ? Router::instance().arguments(m_routeId) : QVariant();
    // The exact type is tested, so a route opened without an argument, or with something else,
    // leaves m_rule unset and the page in its normal mode.
    if (arg.metaType() == QMetaType::fromType<RoleRule>()) {
        m_rule = arg.value<RoleRule>();
        // A system main voice takes system speakers; any other takes synthesized ones.
        if (m_main.api == TtsApi::system)
            m_apis = { TtsApi::system };
        else
            m_apis.removeAll(TtsApi::system);
        // The tab index from the constructor counted in the full engine list and may point
        // elsewhere in the shortened one. It starts again at 0, and toCurrentPage() below then
        // finds the main voice's tab.
        m_tab = 0;
        Q_EMIT tabKeysChanged();
        Q_EMIT tabChanged();
        refresh();
    }
    // Voices already held by the provider are scrolled to at once. Otherwise this leaves
    // m_scrollTab set, and loadTab(), started by the reload, finishes the scroll.
    toCurrentPage();
    reload();
}

ScreenTask VoicesLogic::reload()
{
    const std::vector<TtsProvider> rows = co_await Dbm::ttsProvider()->gets();
    // The stored rows go into the shared provider states before any voices load, so the load works
    // with the saved settings. m_tab is read after the wait and thus names the tab shown by then.
    TtsProviders::current().updateProviders(rows);
    loadTab(m_tab);
}

void VoicesLogic::setTab(int tab)
{
    // An index outside the tabs is pulled to the nearest one: with four tabs, 9 becomes 3 and -1
    // becomes 0.
    tab = std::clamp(tab, 0, int(m_apis.size()) - 1);
    if (tab == m_tab)
        return;
    m_tab = tab;
    Q_EMIT tabChanged();
    // Voices the provider already holds appear right away; the load that follows refreshes the
    // list again when it is done.
    refresh();
    loadTab(tab);
}

ScreenTask VoicesLogic::loadTab(int tab)
{
    ProviderState &provider = TtsProviders::current().byApi(m_apis.value(tab, TtsApi::system));
    // Only a load for the tab on screen raises the busy flag, and the second test avoids a
    // repeated signal.
    if (m_tab == tab && !m_busy) {
        m_busy = true;
        Q_EMIT busyChanged();
    }
    // The provider may call back after the page has gone, so the callback holds a guarded pointer
    // instead of `this`.
    QPointer<VoicesLogic> self(this);
    try {
        co_await provider.loadVoices([self] {
            if (self)
                self->refresh();
        });
    } catch (const std::exception &e) {
        // A failed load is only logged. The code below still runs, so the busy flag is cleared and
        // the voices already held are shown.
        qWarning().noquote() << "--> voices:" << e.what();
    }
    if (m_busy) {
        m_busy = false;
        Q_EMIT busyChanged();
    }
    refresh();
    // The pending scroll is used once and only if its tab is still shown. It is cleared before the
    // attempt, so a chosen voice that is not found does not cause another try on a later load.
    if (m_scrollTab == tab && m_tab == tab) {
        m_scrollTab = -1;
        scrollToCurrentSpeaker();
    }
}

// Brings the page in line with the provider of the current tab, and may be called at any time,
// also halfway through a load. localesChanged is sent only when the list or the shown locale
// differs, while the voices are replaced on every call.
void VoicesLogic::refresh()
{
    ProviderState &provider = TtsProviders::current().byApi(api());
    const QString locale = provider.locales.isEmpty() ? QString() : provider.showLocale();
    if (provider.locales != m_locales || locale != m_locale) {
        m_locales = provider.locales;
        m_locale = locale;
        Q_EMIT localesChanged();
    }
    // A lookup with find() adds no empty entry to the shared map for a locale that has no voices
    // yet.
    const auto found = provider.voicesByLocale.find(locale);
    m_voices.reset(found == provider.voicesByLocale.end() ? QList<TtsVoice>() : found->second, chosenId());
}

void VoicesLogic::changeLocale(int index)
{
    if (index < 0 || index >= m_locales.size())
        return;
    ProviderState &provider = TtsProviders::current().byApi(api());
    // The locale is kept in the `reserved` field of the shared settings. It is set before
    // refresh() so the page follows at once, without waiting for the database write.
    provider.settings.reserved = m_locales[index];
    refresh();
    storeLocale(provider.settings);
}

// The provider is taken by value: the coroutine writes the settings as they were at the pick, even
// if the shared ones change while it waits.
ScreenTask VoicesLogic::storeLocale(TtsProvider provider)
{
    co_await Dbm::ttsProvider()->update(provider);
}

void VoicesLogic::chooseVoice(int row)
{
    if (row < 0 || row >= m_voices.count())
        return;
    if (m_rule) {
        const TtsVoice &voice = m_voices.voices()[row];
        // Tapping the speaker the rule already has hands back an empty voice, which
        // takePickedSpeaker() turns into a cleared speaker. The main voice is left alone in this
        // mode.
        closeWith(voice.id == chosenId() ? TtsVoices::empty() : voice);
        return;
    }
    m_main = m_voices.voices()[row];
    // The preference is written before the service is told, since setTtsVoice() is not passed the
    // voice.
    PrefsReadControl::speechVoice(TtsVoices::toJsonString(m_main));
    m_voices.setChosen(m_main.id);
    Q_EMIT mainVoiceChanged();
    Async::detach(TtsService::current().setTtsVoice());
}

void VoicesLogic::toggleEdit()
{
    m_editMode = !m_editMode;
    Q_EMIT editModeChanged();
}

QString VoicesLogic::onnxDownloadUrl()
{
    const QString url = PrefsOther::onnxDownloadUrl();
    return url.isEmpty() ? QString::fromUtf8(PrefDefaults::onnxDownloadUrl.text) : url;
}

ProviderFormLogic *VoicesLogic::providerForm()
{
    auto *form = new ProviderFormLogic(api());
    // The form has no parent, so the script engine's garbage collector is what deletes it.
    QQmlEngine::setObjectOwnership(form, QQmlEngine::JavaScriptOwnership);
    return form;
}

VoiceFormLogic *VoicesLogic::voiceForm()
{
    const TtsApi kind = api();
    // HTTP voices need no shared key, so the check leaves that kind out.
    if (kind != TtsApi::http && TtsProviders::current().byApi(kind).settings.appSecret.isEmpty()) {
        Toast::instance()->info(QStringLiteral("请先进行配置!"));
        return nullptr;
    }
    auto *form = new VoiceFormLogic(kind);
    QQmlEngine::setObjectOwnership(form, QQmlEngine::JavaScriptOwnership);
    // With the page as context the connection ends with it, and the voice is read from the form at
    // commit time, so it carries the user's edits.
    connect(form, &FormLogic::committed, this, [this, form] { addVoice(form->voice()); });
    return form;
}

void VoicesLogic::save()
{
    saveProvider(api());
}

ScreenTask VoicesLogic::saveProvider(TtsApi api)
{
    ProviderState &provider = TtsProviders::current().byApi(api);
    qint64 written = 0;
    try {
        written = co_await Dbm::ttsProvider()->update(provider.settings);
    } catch (const std::exception &e) {
        qWarning().noquote() << "--> provider not saved:" << e.what();
        Toast::instance()->error(AppTranslation::text(QStringLiteral("common_failure")));
        co_return;
    }
    // No row written means nothing changed in the store, so the voices already held are kept and
    // no reload starts.
    if (written <= 0)
        co_return;
    // The provider's state is reset before the reload, so its voices are loaded anew under the
    // saved settings.
    TtsProviders::current().byApi(api).reset();
    reloadProvider(api, false);
}

ScreenTask VoicesLogic::addVoice(TtsVoice voice)
{
    try {
        co_await Dbm::ttsVoice()->add(voice);
    } catch (const std::exception &e) {
        qWarning().noquote() << "--> voice not added:" << e.what();
        Toast::instance()->error(AppTranslation::text(QStringLiteral("common_failure")));
        co_return;
    }
    // The reload follows the voice's own kind, not the current tab, which may have changed while
    // the form was open.
    reloadProvider(voice.api, false);
}

// Loads the voices of one engine, whichever tab is shown. Unlike loadTab() it leaves the busy flag
// and the pending scroll alone. The closing refresh() shows the current tab, so a load for another
// engine simply updates the shared state for later.
ScreenTask VoicesLogic::reloadProvider(TtsApi api, bool force)
{
    QPointer<VoicesLogic> self(this);
    try {
        co_await TtsProviders::current().byApi(api).loadVoices(
            [self] {
                if (self)
                    self->refresh();
            },
            force);
    } catch (const std::exception &e) {
        qWarning().noquote() << "--> voices:" << e.what();
    }
    refresh();
}

void VoicesLogic::importOnnx(const QList<QUrl> &files)
{
    QStringList paths;
    for (const QUrl &url : files)
        paths << (url.isLocalFile() ? url.toLocalFile() : url.toString());
    importOnnxFiles(paths);
}

ScreenTask VoicesLogic::importOnnxFiles(QStringList paths)
{
    try {
        co_await FileServices::localImportFiles(paths, ImportType::onnx);
        // Runs only after the import succeeded. If that throws, the stored voice rows stay.
        co_await Dbm::ttsVoice()->deleteApi(QStringLiteral("onnx"));
    } catch (const std::exception &e) {
        qWarning().noquote() << "--> onnx import:" << e.what();
    }
    // A model imported again may load once more: its engine and crash mark go.
    for (const QString &path : paths) {
        // The model's name is the file name up to its first dot: "/tmp/abc.tar.bz2" gives "abc". A
        // name that begins with a dot gives an empty string and is skipped.
        const QString model = QFileInfo(path).fileName().section(QLatin1Char('.'), 0, 0);
        if (!model.isEmpty())
            OnnxTtsImpl::modelImported(model);
    }
    reloadProvider(TtsApi::onnx, true);
}

void VoicesLogic::removeOnnx(const QString &model)
{
    removeOnnxModel(model);
}

// The steps do not depend on each other: a folder that could not be fully deleted or a failed
// database call is logged, and the rest goes on to the forced reload.
ScreenTask VoicesLogic::removeOnnxModel(QString model)
{
    // A name that leaves the model folder removes nothing on disk.
    if (!model.isEmpty() && !model.contains(QLatin1Char('/')) && model != QLatin1String("..")
        && model != QLatin1String(".")) {
        const QString folder = QDir(Folder::onnx().directory()).filePath(model);
        if (!QDir(folder).removeRecursively())
            qWarning().noquote() << "--> model folder not fully deleted:" << folder;
    }
    try {
        co_await Dbm::ttsVoice()->deleteOnnx(model);
    } catch (const std::exception &e) {
        qWarning().noquote() << "--> onnx voices not deleted:" << e.what();
    }
    OnnxTtsImpl::modelImported(model);
    Toast::instance()->success(AppTranslation::text(QStringLiteral("common_deleted")));
    reloadProvider(TtsApi::onnx, true);
}

void VoicesLogic::launchUrl()
{
    const QString url = onnxDownloadUrl();
    if (!QDesktopServices::openUrl(QUrl(url)))
        qWarning().noquote() << "Could not launch " + url;
}

// HTTP voices: import and export.

namespace {

// The voices are a by-value parameter, so they live in the coroutine's own frame until the write
// is done.
QCoro::Task<void> storeHttpVoices(std::vector<TtsVoice> voices)
{
    co_await Dbm::ttsVoice()->addAll(voices);
}

// The objects of a voice list, each taken as an HTTP voice whatever kind it names.
ImportPreview::Pending readHttpVoices(const QByteArray &bytes)
{
    const std::vector<ojson> objects = RuleFiles::readObjects(bytes);
    std::vector<TtsVoice> voices;
    ImportPreview::Pending pending;
    // One unreadable object rejects the whole list. The message counts from 1, so a failure at
    // index 0 is reported as "item 1".
    for (size_t i = 0; i < objects.size(); ++i) {
        TtsVoice v;
        try {
            v = TtsVoices::fromJson(objects[i]);
        } catch (const std::exception &e) {
            throw std::runtime_error(
                QStringLiteral("item %1: %2").arg(i + 1).arg(QString::fromUtf8(e.what())).toStdString());
        }
        v.api = TtsApi::http;
        v.fillId();
        // Marks an entry that brings script along, either in its two script fields, where blanks
        // alone do not count, or inside one of the four other texts. The preview item carries this
        // flag.
        const bool script = !v.jsLib.trimmed().isEmpty() || !v.loginCheckJs.trimmed().isEmpty()
            || ImportFetch::carriesScript(v.url) || ImportFetch::carriesScript(v.header)
            || ImportFetch::carriesScript(v.loginUrl) || ImportFetch::carriesScript(v.loginUi);
        // The preview item must be built before the next line moves the voice away.
        pending.items << ImportPreview::Item { TtsVoices::showName(v), v.url, script };
        voices.push_back(std::move(v));
    }
    // The lambda is not a coroutine itself; it copies its list into storeHttpVoices(). The write
    // therefore does not depend on the lambda staying alive.
    pending.store = [voices = std::move(voices)] { return storeHttpVoices(voices); };
    return pending;
}

} // namespace

ImportPreview *VoicesLogic::makeHttpImport()
{
    // Runs from the initializer of m_httpImport while the page is still being constructed, so it
    // uses the page only as parent and signal context. The page owns the preview as its child.
    auto *preview = new ImportPreview(QStringLiteral("tts_provider_api_http"), readHttpVoices, this);
    connect(preview, &ImportPreview::stored, this, [this] { reloadProvider(TtsApi::http, true); });
    return preview;
}

void VoicesLogic::exportHttpTTS()
{
    runExportHttp();
}

ScreenTask VoicesLogic::runExportHttp()
{
    co_await exportHttpTask();
}

QCoro::Task<bool> VoicesLogic::exportHttpTask()
{
    // The export helper calls this lambda for the data. It captures nothing, so its coroutine does
    // not rely on the lambda object after a wait. The body pairs the number of voices with their
    // encoded text.
    return exportRecords(QStringLiteral("ShengYinYuan"), AppTranslation::text(QStringLiteral("tts_title")),
        []() -> QCoro::Task<ExportBody> {
            const std::vector<TtsVoice> voices = co_await Dbm::ttsVoice()->getsByApi(QStringLiteral("http"));
            std::vector<ojson> objects;
            objects.reserve(voices.size());
            for (const TtsVoice &v : voices)
                objects.push_back(TtsVoices::toJson(v));
            co_return ExportBody { qsizetype(objects.size()), RuleFiles::encode(objects) };
        });
}

// --- Voice trials, the speaker picker, removal and scrolling to the chosen voice ---

bool takePickedSpeaker(RoleRule &rule, const QVariant &picked, bool synthesized)
{
    // A page left without a pick gives a value of another type, and the rule is then not touched.
    if (picked.metaType() != QMetaType::fromType<TtsVoice>())
        return false;
    const TtsVoice voice = picked.value<TtsVoice>();
    // For an empty voice the name is cleared along with the id, whatever showName() would return
    // for it, so the pair stays consistent.
    const QString name = voice.id.isEmpty() ? QString() : TtsVoices::showName(voice);
    (synthesized ? rule.customSpeakerId : rule.speakerId) = voice.id;
    (synthesized ? rule.customSpeakerName : rule.speakerName) = name;
    return true;
}

void VoicesLogic::dropTrials()
{
    // A trial under way stops as it goes; the page no longer shows it.
    auto trials = std::exchange(m_trials, {});
    // The map is already empty here, so lookups find nothing while the trials end. Disconnecting
    // first keeps a state change during their destruction from reaching onTrialChanged().
    for (auto &[id, trial] : trials)
        disconnect(trial.get(), nullptr, this, nullptr);
}

void VoicesLogic::onClose()
{
    // The trials go before read-aloud resumes, so the two are not heard together. If no trial was
    // ever started, m_wasPlaying is unset and nothing resumes.
    dropTrials();
    if (m_wasPlaying.value_or(false))
        Async::detach(TtsService::current().play());
}

QString VoicesLogic::chosenId() const
{
    if (!m_rule)
        return m_main.id;
    return m_main.api == TtsApi::system ? m_rule->speakerId : m_rule->customSpeakerId;
}

void VoicesLogic::closeWith(const TtsVoice &voice)
{
    Router &router = Router::instance();
    const QVariant result = QVariant::fromValue(voice);
    const auto top = router.top();
    // Only the topmost route can return a result. If another route lies above, the page is taken
    // out from beneath it and the picked voice is not delivered.
    if (top && top->id == m_routeId)
        router.pop(result);
    else if (m_routeId)
        router.removeRoute(m_routeId);
}

void VoicesLogic::pausePlay()
{
    TtsService &service = TtsService::current();
    const bool playing = service.isPlaying();
    // This tests whether a value was remembered, not what it was. After the first trial paused
    // playback, a second finds it silent and returns here, so the remembered true survives. If
    // playback was started again in between, it is recorded and paused anew.
    if (m_wasPlaying && !playing)
        return;
    m_wasPlaying = playing;
    if (playing)
        Async::detach(service.pause());
}

VoiceTrial *VoicesLogic::trialOf(const TtsVoice &voice)
{
    // The map creates an empty slot on first use, which is filled below. The reference stays valid
    // because a std::map does not move its entries.
    std::unique_ptr<VoiceTrial> &trial = m_trials[voice.id];
    if (!trial) {
        trial = std::make_unique<VoiceTrial>(voice);
        VoiceTrial *made = trial.get();
        connect(made, &VoiceTrial::stateChanged, this, [this, made] { onTrialChanged(made); });
    }
    return trial.get();
}

void VoicesLogic::onTrialChanged(VoiceTrial *trial)
{
    // The providers' voices outlive the page: they keep the measured time too.
    const TtsVoice &voice = trial->voice();
    // All locales are searched, since the same voice id may be listed under more than one.
    for (auto &[locale, voices] : TtsProviders::current().byApi(voice.api).voicesByLocale) {
        for (TtsVoice &v : voices) {
            if (v.id == voice.id)
                v.customOrder = voice.customOrder;
        }
    }
    // The model's own copy is not updated; repainting is enough because data() reads the time from
    // the trial.
    m_voices.trialChanged(voice.id);
}

void VoicesLogic::listen(int row)
{
    if (row < 0 || row >= m_voices.count())
        return;
    pausePlay();
    Async::detach(trialOf(m_voices.voices()[row])->toggle());
}

void VoicesLogic::removeVoice(int row)
{
    if (row < 0 || row >= m_voices.count())
        return;
    const TtsVoice &voice = m_voices.voices()[row];
    // Checked here as well as on the tile, because only HTTP voices may be deleted one by one.
    if (voice.api != TtsApi::http)
        return;
    removeVoiceTask(voice);
}

// Takes the voice by value because refresh() replaces the list that the caller's reference points
// into. The stored row goes first; if that fails, the page and the main voice stay as they were.
ScreenTask VoicesLogic::removeVoiceTask(TtsVoice voice)
{
    try {
        co_await Dbm::ttsVoice()->remove(voice.id);
    } catch (const std::exception &e) {
        qWarning().noquote() << "--> voice not deleted:" << e.what();
        Toast::instance()->error(AppTranslation::text(QStringLiteral("common_failure")));
        co_return;
    }
    if (auto found = m_trials.find(voice.id); found != m_trials.end()) {
        // The trial leaves the map before it is destroyed, so a lookup by this id no longer finds
        // it.
        std::unique_ptr<VoiceTrial> trial = std::move(found->second);
        m_trials.erase(found);
        disconnect(trial.get(), nullptr, this, nullptr);
    }
    // No reload follows, so the voice is removed from the shared lists by hand; otherwise
    // refresh() would show it again.
    for (auto &[locale, voices] : TtsProviders::current().byApi(voice.api).voicesByLocale)
        voices.removeIf([&](const TtsVoice &v) { return v.id == voice.id; });
    // The preference is read afresh instead of trusting m_main. Both id and engine must match
    // before the setting is cleared, as an id alone might also occur under another engine.
    const TtsVoice stored = TtsVoices::fromJsonText(PrefsReadControl::speechVoice());
    if (stored.id == voice.id && stored.api == voice.api) {
        PrefsReadControl::speechVoice(QString());
        m_main = TtsVoices::fromJsonText(QString());
        Q_EMIT mainVoiceChanged();
    }
    refresh();
    Q_EMIT voiceRemoved(voice.id);
}

void VoicesLogic::toCurrentPage()
{
    // The index is -1 when the main voice's engine has no tab here, and the current tab then
    // stays.
    const int index = int(m_apis.indexOf(m_main.api));
    if (index >= 0)
        tabTo(index);
}

void VoicesLogic::tabTo(int index)
{
    if (index < 0 || index >= m_apis.size())
        return;
    // Does nothing when the tab is already shown, but the scroll below is still tried.
    setTab(index);
    // Voices not loaded yet: the grid scrolls once they are.
    m_scrollTab = scrollToCurrentSpeaker() ? -1 : index;
}

bool VoicesLogic::scrollToCurrentSpeaker()
{
    const QString target = chosenId();
    if (target.isEmpty())
        return false;
    ProviderState &provider = TtsProviders::current().byApi(api());
    // Locales are tried in the provider's order and the first that holds the voice wins. One
    // listed but without loaded voices is skipped.
    for (const QString &locale : std::as_const(provider.locales)) {
        const auto found = provider.voicesByLocale.find(locale);
        if (found == provider.voicesByLocale.end())
            continue;
        const auto at = std::find_if(
            found->second.cbegin(), found->second.cend(), [&](const TtsVoice &v) { return v.id == target; });
        if (at == found->second.cend())
            continue;
        // The locale changes only in memory here; changeLocale() is what stores it. refresh() must
        // come before the signal, because the row counts within the list it puts in the model: the
        // third voice of the locale is row 2.
        provider.settings.reserved = locale;
        refresh();
        Q_EMIT scrollToRow(int(at - found->second.cbegin()));
        return true;
    }
    return false;
}
