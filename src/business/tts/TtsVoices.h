#pragma once

#include "business/model/SpeechRecords.h"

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
ojson toJson(const TtsVoice &voice);
QString toJsonString(const TtsVoice &voice);
// Same id and kind.
bool same(const TtsVoice &a, const TtsVoice &b);
// The first non-empty of localName, displayName, shortName, name; "(gender)" before it.
QString showName(const TtsVoice &voice);

} // namespace TtsVoices
