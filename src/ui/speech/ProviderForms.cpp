/*
 * Backs two speech forms that share one pattern: the constructor copies a record's values into the
 * form under string keys, the user edits those copies, and `save` writes them back. Validation
 * returns a message key, with an empty string for a valid value, and `message` turns the key into
 * text. One form edits a registered provider in place, the other a voice object of its own.
 */
#include "ui/speech/ProviderForms.h"

#include "business/tts/TtsProviders.h"
#include "business/tts/TtsVoices.h"
#include "ui/components-shared/AppTranslation.h"

namespace {
// These strings are value keys and also parts of translation keys: "region" leads to
// "tts_provider_form_region". Renaming one changes which translation is looked up.
const QString kAppId = QStringLiteral("appId");
const QString kApiKey = QStringLiteral("apiKey");
const QString kApiSecret = QStringLiteral("apiSecret");
const QString kRegion = QStringLiteral("region");
const QString kName = QStringLiteral("name");
const QString kNick = QStringLiteral("nick");
const QString kLocale = QStringLiteral("locale");

QString requiredMessage(const QString &labelKey)
{
    // Takes the label's translation key, not the field name, and appends the translated suffix to
    // the translated label.
    return AppTranslation::text(labelKey) + AppTranslation::text(QStringLiteral("form_required"));
}
} // namespace

ProviderFormLogic::ProviderFormLogic(TtsApi api, QObject *parent)
    : FormLogic(parent)
    , m_api(api)
{
    // All four values are loaded whatever the kind shows; `fields` decides later which are
    // displayed and saved.
    const TtsProvider &p = TtsProviders::current().byApi(api).settings;
    setValue(kAppId, p.appId);
    setValue(kApiKey, p.appKey);
    setValue(kApiSecret, p.appSecret);
    setValue(kRegion, p.region);
}

QStringList ProviderFormLogic::fields() const
{
    // A kind without a case here has no fields, so its form is empty and `save` leaves its
    // provider unchanged.
    switch (m_api) {
    case TtsApi::xunfei:
        return { kAppId, kApiKey, kApiSecret };
    case TtsApi::azure:
        return { kApiSecret, kRegion };
    default:
        return {};
    }
}

QString ProviderFormLogic::tipKey() const
{
    return m_api == TtsApi::azure ? QStringLiteral("tts_provider_form_tips_azure")
                                  : QStringLiteral("tts_provider_form_tips_common");
}

QString ProviderFormLogic::labelKey(const QString &field) const
{
    // Only the secret's label varies by engine, so each kind that shows this field needs its own
    // translation.
    if (field == kApiSecret)
        return QStringLiteral("tts_provider_form_apiSecret_") + kind();
    return QStringLiteral("tts_provider_form_") + field;
}

QString ProviderFormLogic::hintKey(const QString &field) const
{
    if (field == kApiSecret)
        return QStringLiteral("tts_provider_form_apiSecretHint_") + kind();
    return QStringLiteral("tts_provider_form_") + field + QStringLiteral("Hint");
}

bool ProviderFormLogic::secret(const QString &field) const
{
    return field == kApiKey || field == kApiSecret;
}

QString ProviderFormLogic::validate(const QString &, const QString &value) const
{
    // iFlytek needs all three; the cloud kind works without a key of its own.
    const bool required = m_api == TtsApi::xunfei;
    // For azure an empty key or region passes and is saved as empty.
    return required && value.isEmpty() ? QStringLiteral("form_required") : QString();
}

QString ProviderFormLogic::message(const QString &field, const QString &key) const
{
    return key == QLatin1String("form_required") ? requiredMessage(labelKey(field)) : FormLogic::message(field, key);
}

void ProviderFormLogic::save()
{
    // A reference, so the assignments change the registered provider directly. The checks below
    // protect hidden fields: saving the azure form leaves `appId` and `appKey` as they were.
    TtsProvider &p = TtsProviders::current().byApi(m_api).settings;
    const QStringList shown = fields();
    if (shown.contains(kAppId))
        p.appId = value(kAppId);
    if (shown.contains(kApiKey))
        p.appKey = value(kApiKey);
    if (shown.contains(kApiSecret))
        p.appSecret = value(kApiSecret);
    if (shown.contains(kRegion))
        p.region = value(kRegion);
}

// Starts from the voice that `ofApi` gives for this engine and keeps it in an object that the form
// holds.
VoiceFormLogic::VoiceFormLogic(TtsApi api, QObject *parent)
    : FormLogic(parent)
    , m_voice(std::make_shared<TtsVoice>(TtsVoices::ofApi(api)))
{
    setValue(kName, m_voice->name);
    setValue(kNick, m_voice->displayName);
    setValue(kLocale, m_voice->locale);
}

QStringList VoiceFormLogic::fields() const
{
    return { kName, kNick, kLocale };
}

QString VoiceFormLogic::validate(const QString &field, const QString &value) const
{
    // Nickname and locale may stay empty.
    return field == kName && value.isEmpty() ? QStringLiteral("form_required") : QString();
}

QString VoiceFormLogic::message(const QString &field, const QString &key) const
{
    // The label is fixed because the name is the only field that `validate` can reject.
    return key == QLatin1String("form_required") ? requiredMessage(QStringLiteral("tts_provider_form_name"))
                                                 : FormLogic::message(field, key);
}

void VoiceFormLogic::save()
{
    // Until this runs, `voice()` still returns the starting values, so it should be read after the
    // form was saved.
    m_voice->name = value(kName);
    m_voice->displayName = value(kNick);
    m_voice->locale = value(kLocale);
}
