/*
 * Keeps, for each kind of speech engine, its settings, a lazily built engine and the voices that
 * engine reports, grouped by locale. Stored rows arrive through updateProviders and edits through
 * save; both end in updateWith, which drops the engine so that the next impl call builds one from
 * the new settings. loadVoices fills the lists, lets overlapping callers wait on one shared load,
 * and checks a liveness token after its waits before it writes to the provider again. The text
 * helpers at the end prepare provider settings for log lines.
 */
#include "business/tts/TtsProviders.h"

#include "business/dbm/DbmRegistry.h"
#include "business/dbm/TtsProviderDbm.h"
#include "business/tts/CloudTts.h"
#include "business/tts/OnnxTts.h"
#include "business/tts/TtsEngines.h"
#include "context/AppContext.h"
#include "core/models/JsonRead.h"
#include "fs/Folder.h"
#include "models/RunTime.h"

#include <QDir>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <algorithm>

namespace {
Q_LOGGING_CATEGORY(lcProvider, "com.brevan.reader.tts")

bool isChineseLocale(const QString &key)
{
    static const QRegularExpression han(QStringLiteral("[\u4e00-\u9fa5]"));
    return key.startsWith(QLatin1String("zh")) || key.contains(han);
}
} // namespace

// A row of another kind changes nothing and gives false. Voices already loaded stay listed, so
// showing those of the new settings takes a reset or a forced load.
bool ProviderState::updateWith(const TtsProvider &other)
{
    if (other.api != settings.api)
        return false;
    settings = other;
    m_engine.reset();
    return true;
}

void ProviderState::reset()
{
    voicesByLocale.clear();
    m_engine.reset();
}

// On-device engines return early and never land in m_engine, so calls with different models get
// different engines. For the other kinds `model` has no effect.
std::shared_ptr<TtsImpl> ProviderState::impl(const QString &model)
{
    if (!m_engine) {
        switch (settings.api) {
        case TtsApi::system:
        case TtsApi::baidu:
        case TtsApi::google:
        case TtsApi::amazon:
            m_engine = std::make_shared<EspeakTtsImpl>();
            break;
        case TtsApi::http:
            m_engine = std::make_shared<HttpTtsImpl>();
            break;
        case TtsApi::xunfei:
            m_engine = std::make_shared<XfTts>(settings.appKey, settings.appSecret, settings.appId);
            break;
        case TtsApi::azure:
            m_engine = std::make_shared<EdgeTts>(settings.appSecret, settings.region);
            break;
        case TtsApi::onnx:
            return OnnxTtsImpl::create(model); // one engine per model, kept by its registry
        }
    }
    return m_engine;
}

QCoro::Task<void> ProviderState::loadVoices(std::function<void()> refresh, bool force)
{
    qCInfo(lcProvider).noquote() << "loadVoices: TtsApi." + nameOf(settings.api);
    if (force)
        voicesByLocale.clear();
    // Only a non-empty result counts as loaded: a load that found no voices or failed runs again
    // at the next call.
    if (!voicesByLocale.empty())
        co_return;
    if (m_pending && !m_pending->isDone()) {
        // The local copy keeps the pending load alive while waiting, even when m_pending is
        // replaced meanwhile.
        const auto pending = m_pending;
        co_await *pending;
        co_return;
    }
    const auto pending = std::make_shared<PendingLoad>();
    m_pending = pending;
    const std::weak_ptr<const bool> alive = m_alive;
    loading = true;
    if (refresh)
        refresh();
    // The error is held back so that locales, the loading flag and the waiting callers are settled
    // before it reaches the caller.
    std::exception_ptr error;
    try {
        if (settings.api == TtsApi::onnx) {
            // one engine per model folder, each with its cached list
            const QDir models(Folder::onnx().directory());
            // The folder name serves as the locale key of an on-device model.
            for (const QString &model : models.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
                const auto engine = OnnxTtsImpl::create(model);
                if (force)
                    engine->clearVoices();
                // A failing model is logged and skipped: when the second of three throws, the
                // first and third are still listed.
                try {
                    const QList<TtsVoice> voices = co_await engine->getVoices();
                    if (!voices.isEmpty() && !alive.expired())
                        voicesByLocale[model] = voices;
                } catch (const std::exception &e) {
                    qCWarning(lcProvider).noquote() << "loadVoices:" << model << e.what();
                }
                if (alive.expired())
                    break;
            }
        } else if (auto engine = impl()) {
            if (force)
                engine->clearVoices();
            // The local engine pointer keeps the engine alive across this wait, even if updateWith
            // drops m_engine in the meantime.
            const QList<TtsVoice> voices = co_await engine->getVoices();
            if (!alive.expired())
                for (const TtsVoice &v : voices)
                    voicesByLocale[v.locale].push_back(v);
        }
    } catch (...) {
        error = std::current_exception();
    }
    // The provider is gone, so only locals may be used here; callers still waiting are released
    // all the same.
    if (alive.expired()) {
        pending->finish();
        co_return;
    }
    QStringList keys;
    for (const auto &[key, list] : voicesByLocale)
        keys << key;
    locales = sortedLocales(keys);
    loading = false;
    if (refresh)
        refresh();
    // Comes after the lists are filled, so waiting callers resume to the finished state. The error
    // is not handed to them, only to the caller that ran the load.
    pending->finish();
    if (error)
        std::rethrow_exception(error);
}

// For example en-US, zh-TW, de-DE, zh-CN becomes zh-CN, zh-TW, de-DE, en-US.
QStringList ProviderState::sortedLocales(const QStringList &keys)
{
    QStringList zh, other;
    for (const QString &key : keys)
        (isChineseLocale(key) ? zh : other) << key;
    std::sort(zh.begin(), zh.end());
    std::sort(other.begin(), other.end());
    return zh + other;
}

// More than a getter: the choice is written back to settings.reserved, which is cleared while no
// locales are listed.
QString ProviderState::showLocale()
{
    if (locales.isEmpty()) {
        settings.reserved.clear();
        return {};
    }
    QString chosen;
    if (locales.contains(settings.reserved))
        chosen = settings.reserved;
    else {
        auto it = std::find_if(locales.begin(), locales.end(),
            [](const QString &l) { return l.toLower().contains(QLatin1String("zh-cn")); });
        chosen = it != locales.end() ? *it : locales.first();
    }
    settings.reserved = chosen;
    return chosen;
}

TtsProviders &TtsProviders::current()
{
    return AppContext::current().get<TtsProviders>();
}

ProviderState &TtsProviders::byApi(TtsApi api)
{
    if (api == TtsApi::amazon)
        api = TtsApi::system;
    // The map holds pointers, so a returned reference stays valid when other kinds are added
    // later.
    auto &slot = m_states[api];
    if (!slot)
        slot = std::make_unique<ProviderState>(api);
    return *slot;
}

QList<TtsApi> TtsProviders::supports()
{
    return { TtsApi::system, TtsApi::http, TtsApi::azure, TtsApi::onnx };
}

void TtsProviders::updateProviders(const std::vector<TtsProvider> &rows)
{
    for (const TtsProvider &row : rows)
        byApi(row.api).updateWith(row);
}

// Gives false when the store fails, and also when the registered provider is of another kind, as
// for amazon, which byApi maps to system. The registry is looked up anew after the wait instead of
// through `this`.
QCoro::Task<bool> TtsProviders::save(TtsProvider edited)
{
    try {
        co_await Dbm::ttsProvider()->update(edited);
    } catch (const std::exception &e) {
        qCWarning(lcProvider).noquote() << "--> provider not saved:" << e.what() << TtsProviderText::redacted(edited);
        co_return false;
    }
    co_return TtsProviders::current().byApi(edited.api).updateWith(edited);
}

namespace TtsProviderText {

// An empty secret stays empty, so a log shows that none is set. The number of dots is fixed and
// does not reveal the length: "abcdefgh" gives "••••gh", "abcdef" just the dots.
QString masked(const QString &secret)
{
    if (secret.isEmpty())
        return {};
    if (secret.size() > 6)
        return QStringLiteral("••••") + secret.right(2);
    return QStringLiteral("••••");
}

QString redacted(const TtsProvider &p)
{
    ojson out = ojson::object();
    out["api"] = nameOf(p.api).toStdString();
    out["appId"] = p.appId.toStdString();
    out["appKey"] = masked(p.appKey).toStdString();
    out["appSecret"] = masked(p.appSecret).toStdString();
    out["region"] = p.region.toStdString();
    out["reserved"] = p.reserved.toStdString();
    return jsonread::dumpCompact(out);
}

} // namespace TtsProviderText
