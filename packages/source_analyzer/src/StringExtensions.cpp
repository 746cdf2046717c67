/*
 * Judges texts by their shape and converts characters to and from escaped spellings. The JSON and
 * XML tests look only at the first and last characters after trimming, and the JSONPath test
 * builds on both, so a true result is a hint and not a proof of well-formed text. Nothing is kept
 * between calls.
 */
#include "StringExtensions.h"

#include <QDebug>

namespace StringExtensions {

// Differs from QChar::isSpace, which accepts U+0085 and rejects U+FEFF.
bool isJsSpace(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0xA0 || u == 0x1680 || (u >= 0x2000 && u <= 0x200A)
        || u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F || u == 0x3000 || u == 0xFEFF;
}

// Only ASCII letters and digits count, so a Chinese or accented letter is foreign, and so are "/",
// "&" and "+".
static bool inJsonPathAlphabet(QChar c)
{
    const char16_t u = c.unicode();
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9'))
        return true;
    switch (u) {
    case '$':
    case '.':
    case '\'':
    case '"':
    case '[':
    case ']':
    case '(':
    case ')':
    case '@':
    case '!':
    case '>':
    case '<':
    case '=':
    case '~':
    case ',':
    case ':':
    case '?':
    case '*':
    case '_':
    case '-':
        return true;
    default:
        return isJsSpace(c);
    }
}

bool maybeJsonPath(const QString &text)
{
    if (text.size() > 128)
        return false;
    // A text like "[0]" is taken as JSON and so never as a path.
    if (isXml(text) || isJson(text))
        return false;
    if (!text.isEmpty() && text[0].unicode() >= '0' && text[0].unicode() <= '9')
        return false;
    // Foreign characters are counted rather than forbidden: 20 still pass, 21 fail. An empty text
    // gets this far and passes with 0.
    int foreign = 0;
    for (QChar c : text) {
        if (!inJsonPathAlphabet(c))
            ++foreign;
    }
    if (foreign <= 20)
        return true;
    qDebug().noquote() << QStringLiteral("maybeJsonPath: ") + text + QStringLiteral(", matches: ")
            + QString::number(foreign);
    return false;
}

bool isJson(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    // The brackets must be of the same kind: "{a]" is not accepted.
    return (t.startsWith(u'{') && t.endsWith(u'}')) || (t.startsWith(u'[') && t.endsWith(u']'));
}

bool isXml(const QString &text)
{
    const QString t = text.trimmed();
    return !t.isEmpty() && t.startsWith(u'<') && t.endsWith(u'>');
}

bool maybeHtml(const QString &text)
{
    // "<[^>]+>": a '<' whose next '>' is not the character right after it.
    for (qsizetype i = text.indexOf(u'<'); i >= 0; i = text.indexOf(u'<', i + 1)) {
        const qsizetype close = text.indexOf(u'>', i + 1);
        // With no ">" after this "<", no later "<" can have one either, so the search ends.
        if (close < 0)
            return false;
        // In "<><p>" the first pair is empty and is skipped; the "<" at 2 closes at 4, which gives
        // true.
        if (close > i + 1)
            return true;
    }
    return false;
}

QString escape(const QString &text)
{
    static const char *kHex = "0123456789abcdef";
    QString out;
    // Works on UTF-16 units, so a character outside the basic plane becomes two "%u" groups.
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            out += ch;
        } else if (c <= 15) {
            // The fixed zero keeps two digits for small values: a line feed becomes "%0a".
            out += QLatin1String("%0") + QChar(kHex[c]);
        } else if (c <= 255) {
            out += u'%';
            out += QChar(kHex[c >> 4]);
            out += QChar(kHex[c & 15]);
        } else {
            out += QLatin1String("%u") + QString::number(c, 16);
        }
    }
    return out;
}

} // namespace StringExtensions

QString Uint8ListExtensions::toHexString(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

namespace StringExtensions {

// The caller must make sure that i is inside the text. On failure i has already moved past the
// "u", and `out` is unchanged.
bool decodeEscape(const QString &text, qsizetype &i, QString &out)
{
    const QChar c = text[i++];
    switch (c.unicode()) {
    case 'n':
        out += u'\n';
        return true;
    case 't':
        out += u'\t';
        return true;
    case 'r':
        out += u'\r';
        return true;
    case 'b':
        out += u'\b';
        return true;
    case 'f':
        out += u'\f';
        return true;
    case 'u': {
        bool ok = false;
        const QString hex = text.mid(i, 4);
        const uint code = hex.toUInt(&ok, 16);
        // Near the end of the text mid returns fewer than four characters, which may still parse
        // as a number, so the length is checked too.
        if (!ok || hex.size() != 4)
            return false;
        out += QChar(char16_t(code));
        i += 4;
        return true;
    }
    default:
        out += c;
        return true;
    }
}

} // namespace StringExtensions
