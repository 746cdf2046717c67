#pragma once

#include "business/model/SpeechRecords.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

class TtsImpl;
class PendingLoad;

// One engine kind's settings with its engine and loaded voices.
class ProviderState
{
public:
    explicit ProviderState(TtsApi api) { settings.api = api; }

    TtsProvider settings;
    QStringList locales;
    std::map<QString, QList<TtsVoice>> voicesByLocale;
    bool loading = false;

    TtsApi api() const { return settings.api; }
    // Takes the other's settings when of the same kind and drops the engine.
    bool updateWith(const TtsProvider &other);
    void reset();
    // The engine of this kind, kept until dropped; on-device voices: the engine of `model`.
    std::shared_ptr<TtsImpl> impl(const QString &model = {});
    // Fills locales and voices once; a second call waits for the running load.
    QCoro::Task<void> loadVoices(std::function<void()> refresh = {}, bool force = false);
    // Chinese locales (zh… or written in Han characters) first, each group in text order.
    static QStringList sortedLocales(const QStringList &keys);
    // The locale to show: `reserved` when listed, else the first zh-CN, else the first.
    QString showLocale();

private:
    std::shared_ptr<TtsImpl> m_engine;
    std::shared_ptr<PendingLoad> m_pending;
    // Expires with this provider: a load still waiting for its engine when the application
    // context ends must not write into the freed provider.
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
};

// The providers of the current application context, one per kind.
class TtsProviders
{
public:
    static TtsProviders &current();

    // The provider of `api`; kinds without an entry (amazon) give the system provider.
    ProviderState &byApi(TtsApi api);
    // The kinds the voices page offers.
    static QList<TtsApi> supports();
    // Merges stored rows into the registry.
    void updateProviders(const std::vector<TtsProvider> &rows);
    // Stores an edited copy; the registered provider takes it only when the store succeeded.
    QCoro::Task<bool> save(TtsProvider edited);

private:
    std::map<TtsApi, std::unique_ptr<ProviderState>> m_states;
};

namespace TtsProviderText {
// "••••" plus the last two characters of a secret longer than 6, else only dots.
QString masked(const QString &secret);
// The JSON text form with appKey and appSecret masked: safe for logs.
QString redacted(const TtsProvider &provider);
} // namespace TtsProviderText
