#pragma once

#include "models/JsonRead.h"

#include <QString>
#include <QStringList>

// The speech engine kinds, stored by name.
enum class TtsApi { system, http, baidu, xunfei, azure, google, amazon, onnx };
QStringList ttsApiNames();
QString nameOf(TtsApi api);

// One voice of any engine.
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
