/*
 * Converts between bytes and QString for a charset given by name. decodeBytes() and encodeBytes()
 * normalize the name and look it up in table(), whose Entry selects an ICU converter, UTF-16 or
 * UTF-32 with a byte order, or the ISO-8859-16 table kept here. A name that is not in the table is
 * handled as UTF-8, so isKnown() is the way to find out beforehand. The table is built once, on
 * first use, and does not change afterwards.
 */
#include "core/Charsets.h"

#include <QDebug>
#include <QHash>

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <memory>

namespace {

// Utf16 and Utf32 end up in ICU as well, but their byte order has to be settled first; Iso885916
// does without a converter.
enum class Decoder { Icu, Utf16, Utf32, Iso885916 };

// A default-constructed Entry means UTF-8, and the lookups below rely on that for unknown names.
// In the table, icuName is null for the decoders other than Icu.
struct Entry {
    Decoder decoder = Decoder::Icu;
    const char *icuName = "UTF-8";
    bool littleEndianDefault = false; // byte order of UTF-16/32 without a byte-order mark
};

// Maps each accepted spelling to its decoder. Lookups go through normalizedName(), which lowers
// the case but leaves hyphens alone, so a key must be in lower case and each hyphen variant needs
// an entry of its own.
const QHash<QString, Entry> &table()
{
    static const QHash<QString, Entry> kTable = [] {
        QHash<QString, Entry> t;
        auto add = [&t](std::initializer_list<const char *> names, Entry e) {
            for (const char *n : names)
                t.insert(QString::fromLatin1(n), e);
        };
        add({ "utf-8", "utf8" }, { Decoder::Icu, "UTF-8" });
        // The spelling decides the default order: "utf16" is big-endian, while "utf-16" below is
        // little-endian. When decoding, a byte-order mark in the data overrides it.
        add({ "utf16", "utf16be", "utf-16be" }, { Decoder::Utf16, nullptr });
        add({ "utf16le", "utf-16le", "utf-16" }, { Decoder::Utf16, nullptr, true });
        add({ "utf32", "utf32be", "utf-32be" }, { Decoder::Utf32, nullptr });
        add({ "utf32le", "utf-32le", "utf-32" }, { Decoder::Utf32, nullptr, true });
        add({ "latin-1", "iso-8859-1", "iso8859-1" }, { Decoder::Icu, "ISO-8859-1" });
        static const char *kIso[] = { "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "13", "14", "15" };
        static std::vector<std::string> storage; // ICU names must outlive the table
        // Entries keep c_str() pointers into these strings. Without the reserve, push_back could
        // reallocate and move them, leaving the earlier entries with dangling pointers.
        storage.reserve(std::size(kIso));
        for (const char *part : kIso) {
            storage.push_back(std::string("ISO-8859-") + part);
            const Entry e { Decoder::Icu, storage.back().c_str() };
            t.insert(QStringLiteral("iso-8859-") + QLatin1String(part), e);
            t.insert(QStringLiteral("iso8859-") + QLatin1String(part), e);
        }
        add({ "iso-8859-16", "iso8859-16" }, { Decoder::Iso885916, nullptr });
        add({ "windows-1250", "cp1250", "cp-1250" }, { Decoder::Icu, "windows-1250" });
        add({ "windows-1251", "cp1251" }, { Decoder::Icu, "windows-1251" });
        add({ "windows-1252", "cp1252", "cp-1252" }, { Decoder::Icu, "windows-1252" });
        add({ "windows-1253", "cp1253", "cp-1253" }, { Decoder::Icu, "windows-1253" });
        add({ "windows-1254", "cp1254", "cp-1254" }, { Decoder::Icu, "windows-1254" });
        add({ "windows-1256", "cp1256", "cp-1256" }, { Decoder::Icu, "windows-1256" });
        // GBK is a superset of GB2312, so text labelled with the older names goes through the same
        // converter.
        add({ "gbk", "gb2312", "gb-2312", "cp-936", "windows-936", "chinese", "csgb2312", "csgb231280",
                "csiso58gb231280", "iso-ir-58", "x-mac-chinesesimp" },
            { Decoder::Icu, "GBK" });
        add({ "gb18030" }, { Decoder::Icu, "GB18030" });
        add({ "big5", "big-5" }, { Decoder::Icu, "Big5" });
        add({ "koi8", "koi8-r" }, { Decoder::Icu, "KOI8-R" });
        add({ "koi8-u" }, { Decoder::Icu, "KOI8-U" });
        add({ "us-ascii", "ascii" }, { Decoder::Icu, "US-ASCII" });
        // The other answers of the charset detector, so that every one of them decodes.
        add({ "shift_jis" }, { Decoder::Icu, "Shift_JIS" });
        add({ "euc-jp" }, { Decoder::Icu, "EUC-JP" });
        add({ "iso-2022-jp" }, { Decoder::Icu, "ISO-2022-JP" });
        add({ "euc-kr" }, { Decoder::Icu, "EUC-KR" });
        add({ "uhc" }, { Decoder::Icu, "windows-949" });
        add({ "iso-2022-kr" }, { Decoder::Icu, "ISO-2022-KR" });
        add({ "euc-tw" }, { Decoder::Icu, "EUC-TW" });
        add({ "iso-2022-cn" }, { Decoder::Icu, "ISO-2022-CN" });
        add({ "hz-gb-2312" }, { Decoder::Icu, "HZ-GB-2312" });
        add({ "windows-1255" }, { Decoder::Icu, "windows-1255" });
        add({ "windows-1257" }, { Decoder::Icu, "windows-1257" });
        add({ "windows-1258" }, { Decoder::Icu, "windows-1258" });
        add({ "ibm852" }, { Decoder::Icu, "IBM852" });
        add({ "ibm855" }, { Decoder::Icu, "IBM855" });
        add({ "ibm866" }, { Decoder::Icu, "IBM866" });
        add({ "mac-cyrillic" }, { Decoder::Icu, "x-mac-cyrillic" });
        add({ "mac-centraleurope" }, { Decoder::Icu, "x-mac-centraleurroman" });
        add({ "tis-620" }, { Decoder::Icu, "TIS-620" });
        return t;
    }();
    return kTable;
}

// ISO-8859-16 is not among ICU's converters: bytes A0..FF by table, the rest as Latin-1.
const char16_t kIso885916High[96] = { 0x00A0, 0x0104, 0x0105, 0x0141, 0x20AC, 0x201E, 0x0160, 0x00A7, 0x0161, 0x00A9,
    0x0218, 0x00AB, 0x0179, 0x00AD, 0x017A, 0x017B, 0x00B0, 0x00B1, 0x010C, 0x0142, 0x017D, 0x201D, 0x00B6, 0x00B7,
    0x017E, 0x010D, 0x0219, 0x00BB, 0x0152, 0x0153, 0x0178, 0x017C, 0x00C0, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0106,
    0x00C6, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF, 0x0110, 0x0143, 0x00D2, 0x00D3,
    0x00D4, 0x0150, 0x00D6, 0x015A, 0x0170, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x0118, 0x021A, 0x00DF, 0x00E0, 0x00E1,
    0x00E2, 0x0103, 0x00E4, 0x0107, 0x00E6, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
    0x0111, 0x0144, 0x00F2, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x015B, 0x0171, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x0119,
    0x021B, 0x00FF };

// Encodes text with the named ICU converter, or gives none when the converter cannot be opened or
// reports an error. A character the charset lacks is no error: ICU's default callback writes a
// substitute for it.
std::optional<QByteArray> icuEncode(const char *name, const QString &text)
{
    UErrorCode err = U_ZERO_ERROR;
    std::unique_ptr<UConverter, void (*)(UConverter *)> conv(ucnv_open(name, &err), ucnv_close);
    if (U_FAILURE(err) || !conv)
        return std::nullopt;
    if (text.isEmpty())
        return QByteArray();
    const auto *src = reinterpret_cast<const UChar *>(text.constData());
    // The first pass has no buffer and just measures the output. ICU reports
    // U_BUFFER_OVERFLOW_ERROR for that, which is the expected outcome here.
    const int32_t needed = ucnv_fromUChars(conv.get(), nullptr, 0, src, int32_t(text.size()), &err);
    if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err))
        return std::nullopt;
    // ICU functions return at once when err already holds a failure, so the overflow must be
    // cleared before the second pass.
    err = U_ZERO_ERROR;
    // There is no room for a terminating zero; ICU answers that with a warning, which U_FAILURE
    // does not count.
    QByteArray out(needed, Qt::Uninitialized);
    ucnv_fromUChars(conv.get(), out.data(), needed, src, int32_t(text.size()), &err);
    if (U_FAILURE(err))
        return std::nullopt;
    return out;
}

QString normalizedName(const QString &charset)
{
    // Matching quotes are stripped in a loop, so nested pairs go too: "'GBK'" in both kinds of
    // quotes gives gbk. A quote without its partner stays, and the lookup then finds nothing.
    QString name = charset.trimmed().toLower();
    while (name.size() >= 2 && (name.startsWith(u'"') || name.startsWith(u'\'')) && name.endsWith(name.front()))
        name = name.mid(1, name.size() - 2).trimmed();
    return name;
}

} // namespace

namespace Charsets {

// Decodes with the named ICU converter. With strict set, the first malformed or unmapped sequence
// makes the result none; otherwise ICU's default callback puts a substitute character in its
// place.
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
    // Tested after the converter is opened, so a name ICU does not know gives none even for empty
    // input.
    if (size == 0)
        return QString();
    // The output holds at most two UTF-16 units a byte, and ICU counts in int32_t.
    if (size > (qsizetype(INT32_MAX) - 16) / 2)
        return std::nullopt;
    // The largest size let through, 1073741815, asks for 2147483646 units, which still fits
    // int32_t.
    QString out(size * 2 + 16, Qt::Uninitialized);
    const int32_t written = ucnv_toUChars(
        conv.get(), reinterpret_cast<UChar *>(out.data()), int32_t(out.size()), data, int32_t(size), &err);
    if (U_FAILURE(err))
        return std::nullopt;
    out.truncate(written);
    return out;
}

bool isKnown(const QString &charset)
{
    return table().contains(normalizedName(charset));
}

std::optional<Mark> byteOrderMark(const QByteArray &bytes)
{
    // The UTF-32 marks first: FF FE 00 00 also starts like the UTF-16 one.
    static const struct {
        // A QByteArray rather than a C string, because the UTF-32 marks contain zero bytes; those
        // are built with an explicit length of 4.
        QByteArray mark;
        const char *charset;
    } kMarks[] = { { QByteArray("\xFF\xFE\x00\x00", 4), "utf-32le" }, { QByteArray("\x00\x00\xFE\xFF", 4), "utf-32be" },
        { QByteArray("\xEF\xBB\xBF"), "utf-8" }, { QByteArray("\xFF\xFE"), "utf-16le" },
        { QByteArray("\xFE\xFF"), "utf-16be" } };
    for (const auto &m : kMarks)
        if (bytes.startsWith(m.mark))
            return Mark { QString::fromLatin1(m.charset), int(m.mark.size()) };
    return std::nullopt;
}

// A mark in UTF-16 or UTF-32 data beats the byte order implied by the name and is left out of the
// result. In the Icu case the bytes go to the converter whole. A conversion that fails is logged
// and gives an empty string.
QString decodeBytes(const QByteArray &bytes, const QString &charset)
{
    const Entry entry = table().value(normalizedName(charset), Entry {});
    std::optional<QString> out;
    const char *data = bytes.constData();
    qsizetype size = bytes.size();
    auto starts = [&](std::initializer_list<unsigned char> mark) {
        if (size < qsizetype(mark.size()))
            return false;
        qsizetype i = 0;
        for (unsigned char b : mark)
            if (static_cast<unsigned char>(data[i++]) != b)
                return false;
        return true;
    };
    switch (entry.decoder) {
    case Decoder::Icu:
        out = icuDecode(entry.icuName, data, size);
        break;
    case Decoder::Utf16: {
        bool little = entry.littleEndianDefault;
        // For "utf-16", the bytes FE FF 00 41 set little to false, lose the first two, and 00 41
        // decodes as "A".
        if (starts({ 0xFE, 0xFF })) {
            little = false;
            data += 2, size -= 2;
        } else if (starts({ 0xFF, 0xFE })) {
            little = true;
            data += 2, size -= 2;
        }
        out = icuDecode(little ? "UTF-16LE" : "UTF-16BE", data, size);
        break;
    }
    case Decoder::Utf32: {
        bool little = entry.littleEndianDefault;
        if (starts({ 0x00, 0x00, 0xFE, 0xFF })) {
            little = false;
            data += 4, size -= 4;
        } else if (starts({ 0xFF, 0xFE, 0x00, 0x00 })) {
            little = true;
            data += 4, size -= 4;
        }
        out = icuDecode(little ? "UTF-32LE" : "UTF-32BE", data, size);
        break;
    }
    case Decoder::Iso885916: {
        QString s(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < size; ++i) {
            const unsigned char b = static_cast<unsigned char>(data[i]);
            // Byte 0xA4 reads index 4 and gives 0x20AC; the 96 entries cover 0xA0 to 0xFF, so the
            // index stays in range.
            s[i] = b < 0xA0 ? QChar(b) : QChar(kIso885916High[b - 0xA0]);
        }
        out = s;
        break;
    }
    }
    if (!out) {
        qDebug().noquote() << QStringLiteral("Error encoding: ") + charset;
        return QString();
    }
    return *out;
}

// The byte order comes from the table entry alone, and the LE and BE converters write no
// byte-order mark.
QByteArray encodeBytes(const QString &text, const QString &charset)
{
    const Entry entry = table().value(normalizedName(charset), Entry {});
    std::optional<QByteArray> out;
    switch (entry.decoder) {
    case Decoder::Icu:
        out = icuEncode(entry.icuName, text);
        break;
    case Decoder::Utf16:
        out = icuEncode(entry.littleEndianDefault ? "UTF-16LE" : "UTF-16BE", text);
        break;
    case Decoder::Utf32:
        out = icuEncode(entry.littleEndianDefault ? "UTF-32LE" : "UTF-32BE", text);
        break;
    case Decoder::Iso885916: {
        QByteArray bytes;
        bytes.reserve(text.size());
        for (QChar ch : text) {
            const char16_t c = ch.unicode();
            // A character found at index i becomes byte 0xA0 + i, so 0x20AC at index 4 gives 0xA4,
            // and one that is not in the table stays '?'. The loop goes by UTF-16 unit, so a
            // surrogate pair becomes two question marks.
            char b = c < 0xA0 ? char(c) : '?';
            for (int i = 0; c >= 0xA0 && i < 96; ++i)
                if (kIso885916High[i] == c)
                    b = char(0xA0 + i);
            bytes += b;
        }
        out = bytes;
        break;
    }
    }
    // When the ICU step gave none, the text is returned as UTF-8 instead of the charset asked for.
    return out.value_or(text.toUtf8());
}

QByteArray encodeString(const QString &text)
{
    return text.toUtf8();
}

} // namespace Charsets
