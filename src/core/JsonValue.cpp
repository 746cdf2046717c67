/*
 * Turns JSON values into readable text and text back into JSON values. Writing walks a value
 * recursively and appends to one shared string, with floating-point numbers laid out by their own
 * routine. Reading tries a strict pass, which measures the nesting before it parses, and falls
 * back on a hand-written recursive parser unless the strict pass failed on depth. That parser
 * moves one index over the text; its reading methods leave the index just past what they read, or
 * return an empty optional that the callers pass up. The depth message is also the signal between
 * the two passes, so both take it from the same function.
 */
#include "core/JsonValue.h"

#include "core/BoundedJson.h"

#include "core/StringExt.h"

#include <charconv>
#include <cmath>

namespace JsonValue {

// Takes the shortest digits that read back as the same double from std::to_chars and places the
// decimal point itself. 123.45 arrives as "1.2345e+02", which gives digits "12345", k = 5 digits
// and n = 3 digits before the point. NaN, the infinities and both zeros leave early; a zero lies
// below 1e-6 and would otherwise take the exponent form.
QString doubleText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    if (value == 0)
        return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const std::string sci(buf, res.ptr);
    const bool negative = sci[0] == '-';
    const size_t ePos = sci.find('e');
    std::string digits;
    for (size_t i = negative ? 1 : 0; i < ePos; ++i) {
        if (sci[i] != '.')
            digits += sci[i];
    }
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    const int exponent = std::stoi(sci.substr(ePos + 1));
    const int k = int(digits.size());
    const int n = exponent + 1; // position of the decimal point
    std::string out = negative ? "-" : "";
    const double magnitude = std::fabs(value);
    if (magnitude >= 1e-6 && magnitude < 1e21) {
        // Whole numbers: the digits stop before the point, so zeros fill the gap. 1500 has digits
        // "15", k = 2 and n = 4, which gives "15" + "00" + ".0".
        if (n >= k) {
            out += digits + std::string(size_t(n - k), '0') + ".0";
        } else if (n > 0) {
            out += digits.substr(0, size_t(n)) + "." + digits.substr(size_t(n));
        } else {
            // Below 1 the point lies -n places left of the first digit: 0.00123 has exponent -3,
            // so n = -2 and two zeros go in before "123".
            out += "0.";
            out.append(size_t(-n), '0');
            out += digits;
        }
    } else {
        out += digits.substr(0, 1);
        if (k > 1) {
            out += '.';
            out.append(digits, 1);
        }
        // Scientific form has one digit before the point, hence n - 1. The sign is written by hand
        // and the number by its absolute value, so 1.5e-7 does not get two minus signs.
        const int e = n - 1;
        out += e >= 0 ? "e+" : "e-";
        out += std::to_string(std::abs(e));
    }
    return QString::fromLatin1(out.c_str());
}

// Appends to `out` instead of returning strings, so nested values need no joining. `depth` counts
// the containers around the value.
static void writeText(const Json &value, QString &out, int depth)
{
    // Bounds the recursion for values that did not come from the depth-checked decoders; anything
    // more than 512 containers down is cut to dots.
    if (depth > 512) {
        out += QStringLiteral("...");
        return;
    }
    switch (value.type()) {
    case Json::value_t::string:
        out += fromStd(value.get_ref<const std::string &>());
        break;
    case Json::value_t::number_integer:
        out += QString::number(value.get<std::int64_t>());
        break;
    case Json::value_t::number_unsigned:
        out += QString::number(value.get<std::uint64_t>());
        break;
    case Json::value_t::number_float:
        out += doubleText(value.get<double>());
        break;
    case Json::value_t::boolean:
        out += value.get<bool>() ? QLatin1String("true") : QLatin1String("false");
        break;
    case Json::value_t::null:
    case Json::value_t::discarded:
        out += QLatin1String("null");
        break;
    case Json::value_t::object: {
        out += u'{';
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first)
                out += QLatin1String(", ");
            first = false;
            out += fromStd(it.key());
            out += QLatin1String(": ");
            writeText(it.value(), out, depth + 1);
        }
        out += u'}';
        break;
    }
    case Json::value_t::array: {
        out += u'[';
        bool first = true;
        for (const Json &item : value) {
            if (!first)
                out += QLatin1String(", ");
            first = false;
            writeText(item, out, depth + 1);
        }
        out += u']';
        break;
    }
    case Json::value_t::binary:
        out += QLatin1String("[binary]");
        break;
    }
}

QString textForm(const Json &value)
{
    QString out;
    writeText(value, out, 0);
    return out;
}

namespace {

QString tooDeepMessage();

// Recursive descent over one text. It holds the text by reference, so the text must outlive the
// parser, and the index is not rewound, so one parser serves one document.
class LenientParser
{
public:
    explicit LenientParser(const QString &s)
        : m_s(s)
    {
    }

    // Succeeds only if the whole text is used up: "{} x" reads an object, stops at the x and
    // fails. After a failure the index still stands where reading stopped, which is the position
    // the message gives.
    std::optional<Json> parseDocument(QString *error)
    {
        skip();
        std::optional<Json> v = value(0);
        if (v)
            skip();
        if (v && m_i == m_s.size())
            return v;
        if (error)
            *error = m_tooDeep ? tooDeepMessage()
                               : QStringLiteral("not JSON nor a script object literal (at %1)").arg(m_i);
        return std::nullopt;
    }

private:
    // Past the end this yields a null character, which equals none of the brackets, quotes and
    // separators the callers test for, so they need no end check of their own.
    QChar peek() const { return m_i < m_s.size() ? m_s[m_i] : QChar(); }
    bool at(const char *word) const { return QStringView(m_s).mid(m_i).startsWith(QLatin1String(word)); }

    void skip()
    {
        while (m_i < m_s.size()) {
            const QChar c = m_s[m_i];
            // The byte order mark is no space to QChar::isSpace, so it is named separately.
            if (c.isSpace() || c == u'\uFEFF') {
                ++m_i;
            } else if (c == u'/' && m_i + 1 < m_s.size() && m_s[m_i + 1] == u'/') {
                while (m_i < m_s.size() && m_s[m_i] != u'\n')
                    ++m_i;
            } else if (c == u'/' && m_i + 1 < m_s.size() && m_s[m_i + 1] == u'*') {
                const qsizetype end = m_s.indexOf(QLatin1String("*/"), m_i + 2);
                m_i = end < 0 ? m_s.size() : end + 2;
            } else {
                break;
            }
        }
    }

    // Chooses the reader by the first character. Only opening brackets are held to the depth
    // limit: inside kMaxDepth containers a number or string is still read, but one more container
    // is refused and flagged, so that parseDocument can report depth instead of a position.
    std::optional<Json> value(int depth)
    {
        skip();
        const QChar c = peek();
        if ((c == u'{' || c == u'[') && depth >= kMaxDepth) {
            m_tooDeep = true;
            return std::nullopt;
        }
        if (c == u'{')
            return object(depth);
        if (c == u'[')
            return array(depth);
        if (c == u'"' || c == u'\'') {
            auto s = string();
            if (!s)
                return std::nullopt;
            return Json(toStd(*s));
        }
        if (at("true")) {
            m_i += 4;
            return Json(true);
        }
        if (at("false")) {
            m_i += 5;
            return Json(false);
        }
        if (at("null")) {
            m_i += 4;
            return Json(nullptr);
        }
        // Null stands in for undefined here, and object() has to recognise the word itself in
        // order to drop the member; in an array the null stays.
        if (at("undefined") || at("NaN")) {
            m_i += at("NaN") ? 3 : 9;
            return Json(nullptr); // as JSON.stringify writes them
        }
        if (at("Infinity") || at("-Infinity") || at("+Infinity")) {
            m_i += at("Infinity") ? 8 : 9;
            return Json(nullptr);
        }
        return number();
    }

    // Expects the index on the opening quote. Only the same quote closes the string, so the other
    // kind may stand inside unescaped. A bare line feed or the end of the text before the closing
    // quote is a failure.
    std::optional<QString> string()
    {
        const QChar quote = m_s[m_i++];
        QString out;
        while (m_i < m_s.size() && m_s[m_i] != quote) {
            QChar c = m_s[m_i++];
            if (c == u'\n')
                return std::nullopt;
            if (c != u'\\') {
                out += c;
                continue;
            }
            if (m_i >= m_s.size())
                return std::nullopt;
            // Script escapes beyond the JSON ones, then the shared set.
            c = m_s[m_i];
            // These must be caught before decodeEscape, which would turn \v into a plain "v" and
            // \0 into "0". A backslash before a line feed continues the string on the next line
            // and adds nothing.
            if (c == u'v' || c == u'0' || c == u'\n') {
                ++m_i;
                if (c != u'\n')
                    out += c == u'v' ? QChar(u'\v') : QChar(u'\0');
                continue;
            }
            if (c == u'x') {
                bool ok = false;
                const QString hex = m_s.mid(m_i + 1, 2);
                const uint code = hex.toUInt(&ok, 16);
                if (!ok || hex.size() != 2)
                    return std::nullopt;
                out += QChar(char16_t(code));
                // The index is on the x, so the step covers it and two hex digits: \x41 adds "A".
                m_i += 3;
                continue;
            }
            if (!StringExt::decodeEscape(m_s, m_i, out))
                return std::nullopt;
        }
        if (m_i >= m_s.size())
            return std::nullopt;
        ++m_i;
        return out;
    }

    std::optional<Json> number()
    {
        const qsizetype start = m_i;
        if (peek() == u'-' || peek() == u'+')
            ++m_i;
        bool isFloat = false;
        while (m_i < m_s.size()) {
            const QChar c = m_s[m_i];
            if (c.unicode() >= '0' && c.unicode() <= '9') {
                // A later sign belongs to the number only right after an exponent letter, as in
                // "1e-5". Looking one character back stays in bounds, because a sign at the start
                // was consumed before the loop.
                ++m_i;
            } else if (c == u'.' || c == u'e' || c == u'E'
                || ((c == u'-' || c == u'+') && (m_s[m_i - 1] == u'e' || m_s[m_i - 1] == u'E'))) {
                isFloat = true;
                ++m_i;
            } else {
                break;
            }
        }
        const QString text = m_s.mid(start, m_i - start);
        if (text.isEmpty() || text == QLatin1String("-") || text == QLatin1String("+"))
            return std::nullopt;
        bool ok = false;
        // Text without a point or exponent stays an integer if it fits 64 bits; a longer run of
        // digits goes on to the double conversion.
        if (!isFloat) {
            const qlonglong v = text.toLongLong(&ok);
            if (ok)
                return Json(std::int64_t(v));
        }
        const double d = text.toDouble(&ok);
        if (!ok)
            return std::nullopt;
        if (!isFloat && std::fabs(d) < 9.2e18)
            return Json(std::int64_t(d));
        return Json(d);
    }

    // A bare key is a run of letters, digits, _ and $, and may start with a digit, so {1: "a"} has
    // the key "1". No such character means failure, not an empty key.
    std::optional<QString> key()
    {
        skip();
        const QChar c = peek();
        if (c == u'"' || c == u'\'')
            return string();
        const qsizetype start = m_i;
        while (m_i < m_s.size()) {
            const QChar k = m_s[m_i];
            if (k.isLetterOrNumber() || k == u'_' || k == u'$')
                ++m_i;
            else
                break;
        }
        if (m_i == start)
            return std::nullopt;
        return m_s.mid(start, m_i - start);
    }

    std::optional<Json> object(int depth)
    {
        ++m_i;
        Json out = Json::object();
        for (;;) {
            skip();
            // Testing for the closing brace at the top of each round accepts both an empty object
            // and a trailing comma.
            if (peek() == u'}') {
                ++m_i;
                return out;
            }
            auto k = key();
            if (!k)
                return std::nullopt;
            skip();
            if (peek() != u':')
                return std::nullopt;
            ++m_i;
            skip();
            // Has to be looked up before value() moves on, since value() returns the same null for
            // undefined and for null.
            const bool undefined = at("undefined");
            auto v = value(depth + 1);
            if (!v)
                return std::nullopt;
            // A repeated key overwrites the earlier value but keeps its first position in the
            // ordered object.
            if (!undefined) // JSON.stringify leaves out undefined members
                out[toStd(*k)] = std::move(*v);
            skip();
            if (peek() == u',') {
                ++m_i;
                continue;
            }
            if (peek() == u'}') {
                ++m_i;
                return out;
            }
            return std::nullopt;
        }
    }

    std::optional<Json> array(int depth)
    {
        ++m_i;
        Json out = Json::array();
        for (;;) {
            skip();
            if (peek() == u']') {
                ++m_i;
                return out;
            }
            // Reached at the start or after a comma, so "[1,,2]" gives 1, null, 2, while "[1,]"
            // gives just 1 because the bracket is tested first.
            if (peek() == u',') { // a hole reads as null
                ++m_i;
                out.push_back(nullptr);
                continue;
            }
            auto v = value(depth + 1);
            if (!v)
                return std::nullopt;
            out.push_back(std::move(*v));
            skip();
            if (peek() == u',') {
                ++m_i;
                continue;
            }
            if (peek() == u']') {
                ++m_i;
                return out;
            }
            return std::nullopt;
        }
    }

    const QString &m_s;
    qsizetype m_i = 0;
    bool m_tooDeep = false;
};

QString tooDeepMessage()
{
    return QStringLiteral("JSON nested deeper than %1 levels").arg(kMaxDepth);
}

} // namespace

std::optional<Json> lenientDecode(const QString &text, QString *error)
{
    return LenientParser(text).parseDocument(error);
}

std::optional<Json> strictDecode(const QString &text, QString *error)
{
    const std::string utf8 = toStd(text);
    // Depth is measured on the raw text, so too deep an input is refused before a tree is built
    // for it.
    if (BoundedJson::nestingDepth(utf8, kMaxDepth) > kMaxDepth) {
        if (error)
            *error = tooDeepMessage();
        return std::nullopt;
    }
    // The false turns exceptions off; a syntax error comes back as a discarded value instead.
    Json strict = Json::parse(utf8, nullptr, false);
    if (strict.is_discarded()) {
        if (error)
            *error = QStringLiteral("not JSON");
        return std::nullopt;
    }
    return strict;
}

std::optional<Json> tryJsonDecode(const QString &text, QString *error)
{
    // Kept apart from `error`, so the strict pass's "not JSON" does not reach a caller whose text
    // the lenient pass then accepts.
    QString why;
    if (std::optional<Json> strict = strictDecode(text, &why))
        return strict;
    if (why == tooDeepMessage()) {
        if (error)
            *error = why;
        return std::nullopt;
    }
    return lenientDecode(text, error);
}

} // namespace JsonValue
