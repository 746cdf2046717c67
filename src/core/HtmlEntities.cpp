/*
 * Replaces character references in a text in one left-to-right pass. decode copies the stretches
 * between ampersands and hands each "&" to decodeAt, which appends the result and says where to go
 * on. Numeric references pass through appendCode, names through a binary search of the included
 * tables. Decoded output is never scanned again, so "&amp;lt;" gives "&lt;".
 */
#include "core/HtmlEntities.h"

#include <algorithm>
#include <iterator>

namespace {

// A name and its value, as offsets into kEntityText (nul-ended).
struct HtmlEntity {
    // Sixteen bits reach offsets up to 65535, which bounds the size of kEntityText.
    quint16 name;
    quint16 value;
};
struct NumericFix {
    char32_t code;
    char32_t replacement;
};

#include "core/HtmlEntityTable.inc"

const char16_t *findNamed(QStringView name)
{
    const auto *begin = std::begin(kNamedEntities);
    const auto *end = std::end(kNamedEntities);
    // The search needs kNamedEntities sorted by name in QStringView's case-sensitive order; an
    // entry out of place would not be found reliably.
    const auto *it = std::lower_bound(begin, end, name,
        [](const HtmlEntity &e, QStringView n) { return QStringView(kEntityText + e.name).compare(n) < 0; });
    if (it != end && QStringView(kEntityText + it->name) == name)
        return kEntityText + it->value;
    return nullptr;
}

bool isHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

void appendCode(QString &out, char32_t code)
{
    // Replacements come first, so a code listed here never reaches the checks below. Each
    // replacement must fit one UTF-16 unit.
    for (const NumericFix &f : kInvalidCharrefs) {
        if (f.code == code) {
            out += QChar(char16_t(f.replacement));
            return;
        }
    }
    if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
        out += QChar(0xFFFD);
        return;
    }
    // These codes vanish from the output; the table must be sorted.
    if (std::binary_search(std::begin(kInvalidCodepoints), std::end(kInvalidCodepoints), code))
        return;
    out += QString::fromUcs4(&code, 1);
}

// Decodes the reference after the "&" at text[i]; answers the index after it, or -1 when the text
// there is no reference.
qsizetype decodeAt(const QString &text, qsizetype i, QString &out)
{
    const qsizetype n = text.size();
    qsizetype p = i + 1;
    if (p < n && text.at(p) == u'#') {
        ++p;
        const bool hex = p < n && (text.at(p) == u'x' || text.at(p) == u'X');
        if (hex)
            ++p;
        const qsizetype digitsStart = p;
        char32_t code = 0;
        // isDigit also accepts non-ASCII digits, hence the limit of 128.
        while (p < n && (hex ? isHex(text.at(p)) : text.at(p).isDigit() && text.at(p).unicode() < 128)) {
            const int d = QStringView(text).mid(p, 1).toInt(nullptr, 16);
            // Once past 0x10FFFF the value stays put, so long digit runs cannot wrap round to a
            // valid code; appendCode makes it U+FFFD.
            code = code > 0x10FFFF ? code : code * (hex ? 16 : 10) + char32_t(d);
            ++p;
        }
        if (p == digitsStart)
            return -1;
        if (p < n && text.at(p) == u';')
            ++p;
        appendCode(out, code);
        return p;
    }
    // A name: up to 32 characters other than tab, line feed, form feed, blank, "<", "&", "#", ";".
    while (p < n && p - (i + 1) < 32) {
        const QChar c = text.at(p);
        if (c == u'\t' || c == u'\n' || c == u'\f' || c == u' ' || c == u'<' || c == u'&' || c == u'#' || c == u';')
            break;
        ++p;
    }
    if (p == i + 1)
        return -1;
    if (p < n && text.at(p) == u';')
        ++p;
    const QStringView s = QStringView(text).mid(i + 1, p - i - 1);
    if (const char16_t *v = findNamed(s)) {
        out += QStringView(v);
        return p;
    }
    // Longest prefix first, down to two characters: "&notit;" fails whole, then "not" matches and
    // "it;" follows it as plain text.
    for (qsizetype x = s.size() - 1; x > 1; --x) {
        if (const char16_t *v = findNamed(s.left(x))) {
            out += QStringView(v);
            out += s.mid(x);
            return p;
        }
    }
    out += u'&';
    out += s;
    return p;
}

} // namespace

QString HtmlEntities::decode(const QString &text)
{
    if (!text.contains(u'&'))
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype amp = text.indexOf(u'&', i);
        if (amp < 0) {
            out += QStringView(text).mid(i);
            break;
        }
        out += QStringView(text).mid(i, amp - i);
        const qsizetype next = decodeAt(text, amp, out);
        // The "&" stays literal and the scan resumes right after it, so "&#;" comes out unchanged.
        if (next < 0) {
            out += u'&';
            i = amp + 1;
        } else {
            i = next;
        }
    }
    return out;
}

int HtmlEntities::namedCount()
{
    return int(std::size(kNamedEntities));
}
