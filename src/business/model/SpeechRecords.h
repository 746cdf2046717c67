#pragma once

#include "core/models/JsonRead.h"
#include "core/models/RecordFields.h"

#include <QString>
#include <QStringList>

// The speech engine kinds, stored by name.
enum class TtsApi { system, http, baidu, xunfei, azure, google, amazon, onnx };
QStringList ttsApiNames();
QString nameOf(TtsApi api);

// One voice of any engine; url and header (which may hold keys) are sealed at rest.
struct TtsVoice {
    QString id, name;
    TtsApi api = TtsApi::system;
    QString url; // on-device voices: the model folder; web voices: the request rule
    qint64 customOrder = 0; // last trial: ms to produce the sample, +100000 when it failed
    QString contentType, concurrentRate, loginUrl, loginUi, header, jsLib;
    qint64 enabledCookieJar = 0;
    QString loginCheckJs;
    qint64 lastUpdateTime = 0;
    QString quality, identifier, displayName, localName, shortName, gender, locale, sampleRateHertz, voiceType, status;

    // Keeps an id of ASCII letters and digits; otherwise the MD5 of the old id, else of
    // identifier, else of the kind's name, "-" and name.
    void fillId();
};

// The settings of one engine kind; appKey and appSecret are sealed at rest.
struct TtsProvider {
    TtsApi api = TtsApi::system;
    QString appId;
    QString appKey;
    QString appSecret;
    QString region, reserved;
};

// Listening statistics of one book.
struct SpeechRecord {
    QString bookUrl, bookName;
    qint64 chapterIdx = 0;
    double progress = 0;
    qint64 firstRead = 0, lastRead = 0, duration = 0;

    ojson toJson() const;
    QString toString() const { return jsonread::dumpCompact(toJson()); }
};

// Voices and providers have no JSON form: their lists give the table columns.
template <> struct rec::Fields<TtsVoice> {
    using R = TtsVoice;
    static constexpr auto list = List { field("id", &R::id), field("name", &R::name), field("api", &R::api),
        field("url", &R::url, secret), field("customOrder", &R::customOrder), field("contentType", &R::contentType),
        field("concurrentRate", &R::concurrentRate), field("loginUrl", &R::loginUrl), field("loginUi", &R::loginUi),
        field("header", &R::header, secret), field("jsLib", &R::jsLib), field("enabledCookieJar", &R::enabledCookieJar),
        field("loginCheckJs", &R::loginCheckJs), field("lastUpdateTime", &R::lastUpdateTime),
        field("quality", &R::quality), field("identifier", &R::identifier), field("displayName", &R::displayName),
        field("localName", &R::localName), field("shortName", &R::shortName), field("gender", &R::gender),
        field("locale", &R::locale), field("sampleRateHertz", &R::sampleRateHertz), field("voiceType", &R::voiceType),
        field("status", &R::status) };
};

template <> struct rec::Fields<TtsProvider> {
    using R = TtsProvider;
    static constexpr auto list = List { field("api", &R::api), field("appId", &R::appId),
        field("appKey", &R::appKey, secret).col("api_key"), field("appSecret", &R::appSecret, secret).col("api_secret"),
        field("region", &R::region), field("reserved", &R::reserved) };
};

template <> struct rec::Fields<SpeechRecord> {
    using R = SpeechRecord;
    static constexpr auto list = List { field("bookUrl", &R::bookUrl), field("bookName", &R::bookName),
        field("chapterIdx", &R::chapterIdx), field("progress", &R::progress), field("firstRead", &R::firstRead),
        field("lastRead", &R::lastRead), field("duration", &R::duration) };
};
