#include "business/encoding/Encoding.h"

#include "JsEngine.h"
#include "core/Charsets.h"

#include <QDebug>
#include <QFile>
#include <QHash>
#include <QSet>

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

// Whether text decoded by trial is text: no NUL, and at most one character in a hundred a
// control character (other than white space), unassigned or for private use.
bool plausibleText(const QString &text)
{
    const QList<uint> points = text.toUcs4();
    if (points.size() < 2)
        return false;
    qsizetype odd = 0;
    for (const uint c : points) {
        if (c == 0)
            return false;
        const QChar::Category category = QChar::category(c);
        if (category == QChar::Other_NotAssigned || category == QChar::Other_PrivateUse
            || (category == QChar::Other_Control && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v'))
            ++odd;
    }
    return odd * 100 <= points.size();
}

// The byte order of UTF-16 text without a byte-order mark: the one in which the head decodes,
// strictly (no lone surrogate), to plausible text; when both do, the one whose characters fall in
// fewer blocks of 256 (text keeps to a few scripts, the swapped order scatters them). Only a head
// holding a NUL byte is tried: no other charset the detector names has one, and text of any
// script in UTF-16 has them in its line breaks and Latin characters.
std::optional<QString> unmarkedUtf16(const QByteArray &head)
{
    if (!head.contains('\0'))
        return std::nullopt;
    std::optional<QString> best;
    qsizetype fewest = 0;
    for (const char *order : { "utf-16le", "utf-16be" }) {
        const QString text = decodeHead(head, QString::fromLatin1(order));
        if (!plausibleText(text))
            continue;
        QSet<ushort> blocks;
        for (const QChar c : text)
            blocks.insert(c.unicode() >> 8);
        if (!best || blocks.size() < fewest) {
            best = QString::fromLatin1(order);
            fewest = blocks.size();
        }
    }
    return best;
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
    if (const std::optional<QString> order = unmarkedUtf16(head))
        return *order;
    return detected;
}

QString decodeHead(const QByteArray &head, const QString &charset)
{
    const Kind kind = kindOf(charset);
    if (kind == Kind::Other)
        return encodeBytes(head, charset);
    const qsizetype unit = kind == Kind::Utf32 ? 4 : 2;
    const QByteArray whole = head.left(head.size() / unit * unit);
    const bool big = charset.trimmed().endsWith(QLatin1String("be"), Qt::CaseInsensitive);
    if (std::optional<QString> text = decodeUnicode(whole, kind, big))
        return *text;
    // A surrogate pair cut at the end.
    if (kind == Kind::Utf16 && whole.size() >= 4)
        if (std::optional<QString> text = decodeUnicode(whole.left(whole.size() - 2), kind, big))
            return *text;
    return {};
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
