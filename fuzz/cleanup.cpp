// Runs the chapter clean-up over arbitrary text: the plain clean-up keeps every visible character
// in order, and both give trimmed text without carriage returns or blank lines.
#include "core/StringExt.h"

#include <cstddef>
#include <cstdint>

namespace {

QString visible(const QString &text)
{
    QString out;
    for (const QChar c : text)
        if (!c.isSpace())
            out += c;
    return out;
}

void checkLines(const QString &text)
{
    if (text.isEmpty())
        return;
    if (text.contains(u'\r') || text.front().isSpace() || text.back().isSpace())
        __builtin_trap();
    for (const QStringView line : QStringView(text).split(u'\n'))
        if (line.trimmed().isEmpty())
            __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString plain = StringExt::pureText(text);
    checkLines(plain);
    if (visible(plain) != visible(text))
        __builtin_trap();
    checkLines(StringExt::pureContent(text));
    return 0;
}
