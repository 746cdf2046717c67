/*
 * Takes a URL rule apart and prepares its pieces for a request. splitOptions yields the option
 * text that parseOptions decodes and readOptions checks, while replacePageLists picks the element
 * for a page. analyzeFields turns query or form text into ordered pairs, which joinFields or
 * encodeFields write out again. The functions share no state, and a wrong option type or page
 * number is reported as a RuleError.
 */
#include "UrlRule.h"

#include "RuleError.h"
#include "core/Charsets.h"
#include "core/StringExt.h"

namespace UrlRule {

namespace {

// These are the characters that "." does not match in a script regular expression.
bool isLineTerminator(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029);
}

const char *typeName(const Json &v)
{
    return v.type_name();
}

[[noreturn]] void typeError(const char *option, const char *expected, const Json &v)
{
    throw RuleError(QStringLiteral("URL option \"%1\" must be %2, not %3")
                        .arg(QLatin1String(option), QLatin1String(expected), QLatin1String(typeName(v))));
}

// A null value counts as absent. Any other value that is not a text throws.
std::optional<QString> optText(const Json &map, const char *key)
{
    const auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        typeError(key, "a text", *it);
    return JsonValue::fromStd(it->get<std::string>());
}

std::optional<qint64> optInteger(const Json &map, const char *key)
{
    const auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return std::nullopt;
    // A number written with a fraction, even 2.0, is not an integer here and throws.
    if (!it->is_number_integer())
        typeError(key, "an integer", *it);
    // An unsigned value above the signed range is capped at its maximum, as a plain cast would
    // turn it negative.
    return it->is_number_unsigned() ? qint64(std::min<quint64>(it->get<quint64>(), quint64(INT64_MAX)))
                                    : it->get<qint64>();
}

void checkBoolean(const Json &map, const char *key)
{
    const auto it = map.find(key);
    if (it != map.end() && !it->is_null() && !it->is_boolean())
        typeError(key, "a boolean", *it);
}

} // namespace

qsizetype findOptions(const QString &rule, qsizetype *end)
{
    // Commas in the address itself are passed over. In "/s?k=a,b , {}" the comma at 6 is followed
    // by "b"; the one at 9 leads to "{" at 11, so the start moves back to 8 and `end` is 11.
    for (qsizetype comma = rule.indexOf(u','); comma >= 0; comma = rule.indexOf(u',', comma + 1)) {
        qsizetype after = comma + 1;
        while (after < rule.size() && StringExt::isJsSpace(rule[after]))
            ++after;
        if (after < rule.size() && rule[after] == u'{') {
            qsizetype start = comma;
            while (start > 0 && StringExt::isJsSpace(rule[start - 1]))
                --start;
            if (end)
                *end = after;
            return start;
        }
    }
    return -1;
}

QPair<QString, std::optional<QString>> splitOptions(const QString &rule)
{
    qsizetype end = 0;
    const qsizetype start = findOptions(rule, &end);
    if (start < 0)
        return { rule, std::nullopt };
    // The comma and its blanks belong to neither part, and the option text keeps its "{".
    return { rule.left(start), rule.mid(end) };
}

QString replacePageLists(const QString &rule, int page)
{
    // Every "<...>" without a line break inside, leftmost first, as the pattern "<(.*?)>" finds them.
    QList<QString> matches;
    for (qsizetype i = 0; i < rule.size(); ++i) {
        if (rule[i] != u'<')
            continue;
        qsizetype j = i + 1;
        while (j < rule.size() && rule[j] != u'>' && !isLineTerminator(rule[j]))
            ++j;
        if (j < rule.size() && rule[j] == u'>') {
            matches << rule.mid(i, j - i + 1);
            // The scan resumes after the ">". When a "<" is not closed on its line, i stays put,
            // so a later "<" still gets its turn.
            i = j;
        }
    }
    if (matches.isEmpty())
        return rule;
    // Checked only once a list was found, so a rule without lists accepts any page number.
    if (page < 1)
        throw RuleError(QStringLiteral("page %1 is below 1 for a page list").arg(page));
    QString out = rule;
    for (const QString &whole : matches) {
        const QStringList pages = whole.mid(1, whole.size() - 2).split(u',');
        // An element may be empty: "/list<,/2>" gives "/list" for page 1 and "/list/2" for page 2
        // and above.
        const QString chosen = page <= pages.size() ? pages[page - 1] : pages.last();
        // The list is looked up by its text because earlier replacements have moved the positions.
        // When the same list occurs twice, each pass replaces the first one left.
        const qsizetype at = out.indexOf(whole);
        if (at >= 0)
            out.replace(at, whole.size(), chosen.trimmed());
    }
    return out;
}

Options readOptions(const Json &value)
{
    if (!value.is_object())
        throw RuleError(QStringLiteral("URL options must be a map, not %1").arg(QLatin1String(typeName(value))));
    Options o;
    o.method = optText(value, "method");
    if (const auto it = value.find("headers"); it != value.end() && !it->is_null()) {
        Json headers = *it;
        // Headers may also be given as the text of a map. A text that cannot be decoded becomes
        // null and fails the next check.
        if (headers.is_string())
            headers = JsonValue::tryJsonDecode(JsonValue::fromStd(headers.get<std::string>())).value_or(Json());
        // Passes the original value, so the message names the type as it was written in the rule.
        if (!headers.is_object())
            typeError("headers", "a map", *it);
        for (const auto &[name, v] : headers.items()) {
            // Header values that are not texts are left out without an error.
            if (v.is_string())
                o.headers.append({ JsonValue::fromStd(name), JsonValue::fromStd(v.get<std::string>()) });
        }
    }
    // A text is used as it is, and a map or array as compact JSON, where invalid UTF-8 is replaced
    // instead of throwing. Any other type leaves the body unset.
    if (const auto it = value.find("body"); it != value.end()) {
        if (it->is_string())
            o.body = JsonValue::fromStd(it->get<std::string>());
        else if (it->is_object() || it->is_array())
            o.body = JsonValue::fromStd(it->dump(-1, ' ', false, Json::error_handler_t::replace));
    }
    o.type = optText(value, "type");
    o.charset = optText(value, "charset");
    if (const auto retry = optInteger(value, "retry"))
        o.retry = int(std::clamp<qint64>(*retry, INT32_MIN, INT32_MAX));
    o.js = optText(value, "js");
    // These four options have no field in Options. They are read only so that a wrong type throws.
    checkBoolean(value, "webView");
    optText(value, "webJs");
    optInteger(value, "serverID");
    optInteger(value, "webViewDelayTime");
    return o;
}

Options parseOptions(const QString &text)
{
    QString error;
    const std::optional<Json> decoded = JsonValue::tryJsonDecode(text, &error);
    // Text that cannot be decoded gives default options, just as null does. A decoded number or
    // array goes on to readOptions and throws there.
    if (!decoded || decoded->is_null())
        return {};
    return readOptions(*decoded);
}

QByteArray encodeQueryComponent(const QString &value, const QString &charset)
{
    // Escaping works on the bytes of the charset, so U+4E2D becomes "%E4%B8%AD" in UTF-8 but
    // "%D6%D0" in GBK.
    const QByteArray bytes = Charsets::encodeBytes(value, charset);
    static const char kHex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        // Where char is signed, a byte above 127 would be negative and the shift below would index
        // in front of the table.
        const auto b = static_cast<unsigned char>(ch);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' || b == '.'
            || b == '_' || b == '~') {
            out += char(b);
        } else if (b == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    return out;
}

Fields analyzeFields(const QString &text, const std::optional<QString> &charset)
{
    Fields fields;
    // An empty charset counts as none. The word "escape" must match exactly; any other value is
    // lowered and used as a charset name.
    const bool encode = charset && !charset->isEmpty();
    const bool escape = encode && *charset == QLatin1String("escape");
    for (const QString &piece : text.split(u'&', Qt::SkipEmptyParts)) {
        // More than one "=": the text between the first and the second is the value.
        const QStringList parts = piece.split(u'=');
        const QString key = parts[0];
        // A piece without "=" gets an empty value. Keys are stored unencoded, as encodeFields
        // encodes them later.
        QString value = parts.value(1);
        if (escape)
            value = StringExt::escape(value);
        else if (encode)
            value = QString::fromLatin1(encodeQueryComponent(value, charset->toLower()));
        // A linear search keeps the order of first appearance: "a=1&b&a=2" gives a with 2, then b
        // with an empty value.
        auto it = std::find_if(fields.begin(), fields.end(), [&key](const auto &f) { return f.first == key; });
        if (it != fields.end())
            it->second = value;
        else
            fields.append({ key, value });
    }
    return fields;
}

QString joinFields(const Fields &fields)
{
    QStringList pieces;
    // The "=" is written even for an empty value, so a piece read as "b" comes back as "b=".
    for (const auto &[k, v] : fields)
        pieces << k + u'=' + v;
    return pieces.join(u'&');
}

// Pass true for values that analyzeFields has already encoded, or their "%" would be encoded again
// as "%25".
QByteArray encodeFields(const Fields &fields, bool valuesEncoded)
{
    QByteArray out;
    for (const auto &[k, v] : fields) {
        // Works as the test for the first field, because each field writes at least its "=".
        if (!out.isEmpty())
            out += '&';
        out += encodeQueryComponent(k);
        out += '=';
        out += valuesEncoded ? v.toUtf8() : encodeQueryComponent(v);
    }
    return out;
}

} // namespace UrlRule
