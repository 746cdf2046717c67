/*
 * Maps engine kinds to their stored names and gives voices a uniform id.
 */
#include "business/model/SpeechRecords.h"

#include "core/StringExt.h"

// The order must match TtsApi, since nameOf uses the enum value as an index: azure is 4, the fifth
// name.
QStringList ttsApiNames()
{
    return { QStringLiteral("system"), QStringLiteral("http"), QStringLiteral("baidu"), QStringLiteral("xunfei"),
        QStringLiteral("azure"), QStringLiteral("google"), QStringLiteral("amazon"), QStringLiteral("onnx") };
}

QString nameOf(TtsApi api)
{
    // value() gives an empty string for an index out of range instead of asserting.
    return ttsApiNames().value(int(api));
}

static bool isAsciiAlnum(const QString &s)
{
    // An empty id must fail here, or fillId would keep it.
    if (s.isEmpty())
        return false;
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z')))
            return false;
    }
    return true;
}

void TtsVoice::fillId()
{
    if (isAsciiAlnum(id))
        return;
    if (!id.isEmpty())
        id = StringExt::md5Code(id);
    else if (!identifier.isEmpty())
        id = StringExt::md5Code(identifier);
    else
        id = StringExt::md5Code(nameOf(api) + QLatin1Char('-') + name);
}

ojson SpeechRecord::toJson() const
{
    return rec::toJson(*this);
}
