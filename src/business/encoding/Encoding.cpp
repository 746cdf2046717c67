#include "business/encoding/Encoding.h"

#include "JsEngine.h"
#include "core/Charsets.h"

#include <QDebug>
#include <QFile>
#include <QHash>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

enum class Kind { Other, Utf16, Utf32 };

// UTF-16 and UTF-32 are decoded here (by byte-order mark, strictly); every other name goes to
// the lenient table the rule engine shares, which already matches names without regard to case
// and decodes GB18030 as itself.
Kind kindOf(const QString &charset)
{
    static const QHash<QString, Kind> kUnicode = [] {
        QHash<QString, Kind> t;
        for (const char *n : { "utf-16", "utf16", "utf16be", "utf16le", "utf-16be", "utf-16le" })
            t.insert(QString::fromLatin1(n), Kind::Utf16);
        for (const char *n : { "utf-32", "utf32", "utf32be", "utf32le", "utf-32be", "utf-32le" })
            t.insert(QString::fromLatin1(n), Kind::Utf32);
        return t;
    }();
    return kUnicode.value(charset.trimmed().toLower(), Kind::Other);
}

bool startsWith(const QByteArray &bytes, std::initializer_list<unsigned char> mark)
{
    if (bytes.size() < qsizetype(mark.size()))
        return false;
    qsizetype i = 0;
    for (unsigned char b : mark)
        if (static_cast<unsigned char>(bytes.at(i++)) != b)
            return false;
    return true;
}

std::optional<QString> decodeUnicode(const QByteArray &bytes, Kind kind, bool bigWithoutMark)
{
    const bool wide = kind == Kind::Utf32;
    bool little = !bigWithoutMark;
    qsizetype skip = 0;
    if (wide ? startsWith(bytes, { 0x00, 0x00, 0xFE, 0xFF }) : startsWith(bytes, { 0xFE, 0xFF })) {
        little = false;
        skip = wide ? 4 : 2;
    } else if (wide ? startsWith(bytes, { 0xFF, 0xFE, 0x00, 0x00 }) : startsWith(bytes, { 0xFF, 0xFE })) {
        little = true;
        skip = wide ? 4 : 2;
    }
    const char *name = wide ? (little ? "UTF-32LE" : "UTF-32BE") : (little ? "UTF-16LE" : "UTF-16BE");
    return Charsets::icuDecode(name, bytes.constData() + skip, bytes.size() - skip, true);
}

} // namespace

bool isKnownCharset(const QString &charset)
{
    return kindOf(charset) != Kind::Other || Charsets::isKnown(charset);
}

QString encodeBytes(const QByteArray &bytes, const QString &charset)
{
    const Kind kind = kindOf(charset);
    if (kind == Kind::Other) {
        QString out = Charsets::decodeBytes(bytes, charset);
        // A UTF-8 byte-order mark is no part of the text.
        if (out.startsWith(QChar(0xFEFF)) && bytes.startsWith("\xEF\xBB\xBF"))
            out.remove(0, 1);
        return out;
    }
    const std::optional<QString> out
        = decodeUnicode(bytes, kind, charset.trimmed().endsWith(QLatin1String("be"), Qt::CaseInsensitive));
    if (!out) {
        qWarning().noquote() << QStringLiteral("Error encoding: ") + charset;
        return {};
    }
    return *out;
}

QString detectFileCharset(const QByteArray &head)
{
    const QString detected = JsEngine::shared().detectEncoding(head);
    if (kindOf(detected) != Kind::Other)
        return detected;
    // Text of mostly Latin letters in UTF-16 holds a NUL in every other byte, text in other
    // charsets almost none.
    const qsizetype pairs = std::min<qsizetype>(head.size(), 4096) / 2;
    if (pairs < 2)
        return detected;
    qsizetype evenZeros = 0, oddZeros = 0;
    for (qsizetype i = 0; i < pairs; ++i) {
        evenZeros += head[2 * i] == '\0';
        oddZeros += head[2 * i + 1] == '\0';
    }
    const auto many = [pairs](qsizetype zeros) { return zeros * 10 >= pairs * 3; };
    const auto few = [pairs](qsizetype zeros) { return zeros * 50 <= pairs; };
    if (many(oddZeros) && few(evenZeros))
        return QStringLiteral("utf-16le");
    if (many(evenZeros) && few(oddZeros))
        return QStringLiteral("utf-16be");
    return detected;
}

bool looksLikeText(QStringView text)
{
    const QStringView head = text.left(4096);
    qsizetype controls = 0;
    for (QChar c : head) {
        if (c.unicode() == 0)
            return false;
        if (c.category() == QChar::Other_Control && c != u'\t' && c != u'\n' && c != u'\r' && c != u'\f' && c != u'\v')
            ++controls;
    }
    return controls * 4 <= head.size();
}

namespace FileExt {

QString getFileContent(const QString &path)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return encodeBytes(bytes, detectFileCharset(bytes.left(4096)));
}

} // namespace FileExt
