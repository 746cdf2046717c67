/*
 * Turns voices into JSON and back, and picks a fallback when no usable voice is stored. The
 * parsers start from the default voice, lay the input's values over it and finish with fillId, so
 * what the input lacks keeps its default. Writing uses the same keys as fromJson, with numbers as
 * decimal text. Only fromString waits, and only when it has to ask the system engine for its
 * voices.
 */
#include "business/tts/TtsVoices.h"

#include "business/tts/TtsEngines.h"
#include "business/tts/TtsProviders.h"
#include "common/Tr.h"
#include "context/AppContext.h"
#include "core/BoundedJson.h"
#include "core/models/JsonRead.h"

namespace TtsVoices {

// Takes lastUpdateTime from the clock of the current application context, in milliseconds since
// the epoch, so two default voices made at different moments differ in it.
TtsVoice empty()
{
    TtsVoice v;
    v.concurrentRate = QStringLiteral("0");
    v.lastUpdateTime = AppContext::current().clock().now().toMSecsSinceEpoch();
    return v;
}

TtsVoice ofApi(TtsApi api)
{
    TtsVoice v = empty();
    v.api = api;
    return v;
}

TtsVoice fromJson(const ojson &value)
{
    // Stays an empty object when the input is damaged or of another type, so the reads below fall
    // back to the defaults instead of failing.
    ojson map = ojson::object();
    if (value.is_string()) {
        const auto parsed = BoundedJson::parse(value.get<std::string>());
        if (parsed && parsed->is_object())
            map = *parsed;
    } else if (value.is_object()) {
        map = value;
    }
    TtsVoice v = empty();
    if (const ojson *api = jsonread::present(map, "api"); api && api->is_string()) {
        // The position in the name list is cast straight to TtsApi, so the list must keep the
        // order of the enum. An unknown name gives -1 and leaves the default kind.
        const int i = ttsApiNames().indexOf(jsonread::toQString(*api));
        if (i >= 0)
            v.api = TtsApi(i);
    }
    if (const ojson *id = jsonread::present(map, "id"))
        v.id = jsonread::textForm(*id);
    v.customOrder = jsonread::integer(map, "customOrder", v.customOrder);
    v.enabledCookieJar = jsonread::integer(map, "enabledCookieJar", v.enabledCookieJar);
    v.lastUpdateTime = jsonread::integer(map, "lastUpdateTime", v.lastUpdateTime);
    // Pairs a JSON key with the member it fills, so one loop reads all the texts. A new text field
    // needs a row here and a put() in toJson.
    struct TextKey {
        const char *key;
        QString TtsVoice::*member;
    };
    static constexpr TextKey texts[]
        = { { "name", &TtsVoice::name }, { "url", &TtsVoice::url }, { "contentType", &TtsVoice::contentType },
              { "concurrentRate", &TtsVoice::concurrentRate }, { "loginUrl", &TtsVoice::loginUrl },
              { "loginUi", &TtsVoice::loginUi }, { "header", &TtsVoice::header }, { "jsLib", &TtsVoice::jsLib },
              { "loginCheckJs", &TtsVoice::loginCheckJs }, { "displayName", &TtsVoice::displayName },
              { "localName", &TtsVoice::localName }, { "shortName", &TtsVoice::shortName },
              { "gender", &TtsVoice::gender }, { "locale", &TtsVoice::locale }, { "quality", &TtsVoice::quality },
              { "identifier", &TtsVoice::identifier }, { "sampleRateHertz", &TtsVoice::sampleRateHertz },
              { "voiceType", &TtsVoice::voiceType }, { "status", &TtsVoice::status } };
    for (const TextKey &t : texts)
        v.*t.member = jsonread::text(map, t.key, v.*t.member);
    v.fillId();
    return v;
}

TtsVoice fromEdgeJson(const QJsonObject &entry)
{
    TtsVoice v = ofApi(TtsApi::azure);
    const std::pair<const char *, QString TtsVoice::*> keys[] = { { "Name", &TtsVoice::name },
        { "ShortName", &TtsVoice::shortName }, { "Gender", &TtsVoice::gender }, { "Locale", &TtsVoice::locale },
        { "SuggestedCodec", &TtsVoice::sampleRateHertz }, { "Status", &TtsVoice::status } };
    // An absent key leaves the field alone, while a present value that is not a string makes it
    // empty, as QJsonValue::toString does.
    for (const auto &[key, field] : keys)
        if (entry.contains(QLatin1String(key)))
            v.*field = entry.value(QLatin1String(key)).toString();
    v.fillId();
    return v;
}

TtsVoice fromJsonText(const QString &text)
{
    // Wraps the text as a JSON string value, which sends it through the decoding branch of
    // fromJson.
    return fromJson(ojson(text.toStdString()));
}

QCoro::Task<TtsVoice> fromString(QString text)
{
    const TtsVoice stored = fromJsonText(text);
    if (!stored.id.isEmpty() && !stored.name.isEmpty())
        co_return stored;
    QList<TtsVoice> voices;
    if (auto engine = TtsProviders::current().byApi(TtsApi::system).impl())
        voices = co_await engine->getVoices();
    // Two passes, so that an exact match wins over list order: zh-TW, en-US, zh-CN gives zh-CN,
    // while zh-TW, en-US gives zh-TW in the second pass.
    for (const TtsVoice &v : voices)
        if (v.locale == QLatin1String("zh-CN"))
            co_return v;
    for (const TtsVoice &v : voices)
        if (v.locale.startsWith(QLatin1String("zh")))
            co_return v;
    co_return voices.isEmpty() ? empty() : voices.first();
}

ojson toJson(const TtsVoice &v)
{
    ojson out = ojson::object();
    // Leaves out empty texts. The kind and the three numbers bypass it and are written even when
    // zero, as "0".
    auto put = [&](const char *key, const QString &value) {
        if (!value.isEmpty())
            out[key] = value.toStdString();
    };
    put("id", v.id);
    put("name", v.name);
    out["api"] = nameOf(v.api).toStdString();
    put("url", v.url);
    out["customOrder"] = std::to_string(v.customOrder);
    put("contentType", v.contentType);
    put("concurrentRate", v.concurrentRate);
    put("loginUrl", v.loginUrl);
    put("loginUi", v.loginUi);
    put("header", v.header);
    put("jsLib", v.jsLib);
    out["enabledCookieJar"] = std::to_string(v.enabledCookieJar);
    put("loginCheckJs", v.loginCheckJs);
    out["lastUpdateTime"] = std::to_string(v.lastUpdateTime);
    put("displayName", v.displayName);
    put("localName", v.localName);
    put("shortName", v.shortName);
    put("gender", v.gender);
    put("locale", v.locale);
    put("quality", v.quality);
    put("identifier", v.identifier);
    put("sampleRateHertz", v.sampleRateHertz);
    put("voiceType", v.voiceType);
    put("status", v.status);
    return out;
}

QString toJsonString(const TtsVoice &voice)
{
    return jsonread::dumpCompact(toJson(voice));
}

bool same(const TtsVoice &a, const TtsVoice &b)
{
    // The other fields do not count, so a voice with a new name or customOrder still matches its
    // older copy.
    return a.id == b.id && a.api == b.api;
}

QString showName(const TtsVoice &v)
{
    // With an empty localName, displayName "Anna" and gender "Female", the result is the text of
    // common_gender_female in brackets, directly followed by "Anna".
    QString name = !v.localName.isEmpty() ? v.localName
        : !v.displayName.isEmpty()        ? v.displayName
        : !v.shortName.isEmpty()          ? v.shortName
                                          : v.name;
    if (!v.gender.isEmpty())
        name.prepend(
            QLatin1Char('(') + Tr::text(QStringLiteral("common_gender_") + v.gender.toLower()) + QLatin1Char(')'));
    return name;
}

} // namespace TtsVoices
