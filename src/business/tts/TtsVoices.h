#pragma once

#include "business/model/SpeechRecords.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

// The JSON form of a voice: every value written as text; the text form of the main voice in
// the preference "speechVoice".
namespace TtsVoices {

TtsVoice empty();
TtsVoice ofApi(TtsApi api);
// A text is decoded first; damaged text or a non-object reads as the default voice. A present
// value of another type than text throws jsonread::TypeError. Ends with fillId.
TtsVoice fromJson(const ojson &value);
TtsVoice fromJsonText(const QString &text);
// One entry of the cloud service's voice list ("Name", "ShortName", "Gender", "Locale",
// "SuggestedCodec", "Status"); a cloud voice. Ends with fillId.
TtsVoice fromEdgeJson(const QJsonObject &entry);
// The stored voice when it has an id and a name; otherwise the system engine's first zh-CN
// voice, else its first zh voice, else its first voice, else the empty voice.
QCoro::Task<TtsVoice> fromString(QString text);
ojson toJson(const TtsVoice &voice);
QString toJsonString(const TtsVoice &voice);
// Same id and kind.
bool same(const TtsVoice &a, const TtsVoice &b);
// The first non-empty of localName, displayName, shortName, name; "(gender)" before it.
QString showName(const TtsVoice &voice);

} // namespace TtsVoices
