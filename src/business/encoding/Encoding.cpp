#include "Encoding.h"

#include "JsEngine.h"

#include <QDebug>
#include <QFile>
#include <QHash>

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <memory>
#include <optional>
#include <string>

namespace {

enum class Kind { Lenient, Utf16, Utf32 };

struct Codec {
    Kind kind = Kind::Lenient;
    std::string icuName = "UTF-8";
};

const QHash<QString, Codec> &charsetCodecsByName()
{
    static const QHash<QString, Codec> kTable = [] {
        QHash<QString, Codec> t;
        auto add = [&t](std::initializer_list<const char *> names, Codec c) {
            for (const char *n : names)
                t.insert(QString::fromLatin1(n), c);
        };
        add({ "utf-8", "utf8" }, { Kind::Lenient, "UTF-8" });
        add({ "utf-16", "utf16", "utf16be", "utf16le", "utf-16be", "utf-16le" }, { Kind::Utf16, {} });
        add({ "utf-32", "utf32", "utf32be", "utf32le", "utf-32be", "utf-32le" }, { Kind::Utf32, {} });
        add({ "latin-1", "iso-8859-1", "iso8859-1" }, { Kind::Lenient, "ISO-8859-1" });
        for (int n = 2; n <= 16; ++n) {
            if (n == 12)
                continue;
            const Codec c { Kind::Lenient, "ISO-8859-" + std::to_string(n) };
            t.insert(QStringLiteral("iso-8859-%1").arg(n), c);
            t.insert(QStringLiteral("iso8859-%1").arg(n), c);
        }
        add({ "windows-1250", "cp1250", "cp-1250" }, { Kind::Lenient, "windows-1250" });
        add({ "windows-1251", "cp1251" }, { Kind::Lenient, "windows-1251" });
        add({ "windows-1252", "cp1252", "cp-1252" }, { Kind::Lenient, "windows-1252" });
        add({ "windows-1253", "cp1253", "cp-1253" }, { Kind::Lenient, "windows-1253" });
        add({ "windows-1254", "cp1254", "cp-1254" }, { Kind::Lenient, "windows-1254" });
        add({ "windows-1256", "cp1256", "cp-1256" }, { Kind::Lenient, "windows-1256" });
        add({ "gbk", "gb2312", "gb-2312", "cp-936", "windows-936", "chinese", "csgb2312", "csgb231280",
                "csiso58gb231280", "iso-ir-58", "x-mac-chinesesimp" },
            { Kind::Lenient, "GBK" });
        // GB18030 is a superset of GBK: decoding it as GBK would garble the characters GBK lacks.
        add({ "gb18030" }, { Kind::Lenient, "GB18030" });
        add({ "big5", "big-5" }, { Kind::Lenient, "Big5" });
        add({ "koi8", "koi8-r" }, { Kind::Lenient, "KOI8-R" });
        add({ "koi8-u" }, { Kind::Lenient, "KOI8-U" });
        add({ "us-ascii", "ascii" }, { Kind::Lenient, "US-ASCII" });
        return t;
    }();
    return kTable;
}

// Decodes with ICU; lenient converters substitute U+FFFD, strict ones stop at the first
// malformed sequence (none is returned then).
std::optional<QString> icuDecode(const char *name, const char *data, qsizetype size, bool strict)
{
    UErrorCode err = U_ZERO_ERROR;
    std::unique_ptr<UConverter, void (*)(UConverter *)> conv(ucnv_open(name, &err), ucnv_close);
    if (U_FAILURE(err) || !conv)
        return std::nullopt;
    if (strict) {
        ucnv_setToUCallBack(conv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
        if (U_FAILURE(err))
            return std::nullopt;
    }
    if (size == 0)
        return QString();
    if (size > (qsizetype(INT32_MAX) - 16) / 2)
        return std::nullopt;
    QString out(size * 2 + 16, Qt::Uninitialized);
    const int32_t written = ucnv_toUChars(
        conv.get(), reinterpret_cast<UChar *>(out.data()), int32_t(out.size()), data, int32_t(size), &err);
    if (U_FAILURE(err))
        return std::nullopt;
    out.truncate(written);
    return out;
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

std::optional<QString> decodeUnicode(const QByteArray &bytes, Kind kind)
{
    const bool wide = kind == Kind::Utf32;
    bool little = true; // without a byte-order mark
    qsizetype skip = 0;
    if (wide ? startsWith(bytes, { 0x00, 0x00, 0xFE, 0xFF }) : startsWith(bytes, { 0xFE, 0xFF })) {
        little = false;
        skip = wide ? 4 : 2;
    } else if (wide ? startsWith(bytes, { 0xFF, 0xFE, 0x00, 0x00 }) : startsWith(bytes, { 0xFF, 0xFE })) {
        skip = wide ? 4 : 2;
    }
    const char *name = wide ? (little ? "UTF-32LE" : "UTF-32BE") : (little ? "UTF-16LE" : "UTF-16BE");
    return icuDecode(name, bytes.constData() + skip, bytes.size() - skip, true);
}

} // namespace

bool isKnownCharset(const QString &charset)
{
    return charsetCodecsByName().contains(charset.trimmed().toLower());
}

QString encodeBytes(const QByteArray &bytes, const QString &charset)
{
    const Codec codec = charsetCodecsByName().value(charset.trimmed().toLower(), Codec {});
    std::optional<QString> out;
    if (codec.kind == Kind::Lenient) {
        out = icuDecode(codec.icuName.c_str(), bytes.constData(), bytes.size(), false);
        // A UTF-8 byte-order mark is no part of the text.
        if (out && codec.icuName == "UTF-8" && out->startsWith(QChar(0xFEFF)))
            out->remove(0, 1);
    } else {
        out = decodeUnicode(bytes, codec.kind);
    }
    if (!out) {
        qWarning().noquote() << QStringLiteral("Error encoding: ") + charset;
        return {};
    }
    return *out;
}

namespace FileExt {

QString getFileContent(const QString &path)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return encodeBytes(bytes, JsEngine::shared().detectEncoding(bytes));
}

} // namespace FileExt
