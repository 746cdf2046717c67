/*
 * Measures the nesting of JSON text before handing it to nlohmann::ordered_json, so text nested
 * too deep is refused without building a value. The scan looks at brackets and strings alone and
 * leaves all other syntax to the parser.
 */
#include "core/BoundedJson.h"
#include "core/JsonFaultText.h"

namespace BoundedJson {

int nestingDepth(std::string_view text, int stopAt)
{
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // A backslash hides the next character, so an escaped quote does not end the string
            // and brackets after it stay uncounted.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > deepest) {
                deepest = depth;
                // With stopAt 2, the third bracket of [[[ returns 3 at once and the rest is not
                // read.
                if (deepest > stopAt)
                    return deepest;
            }
            break;
        case ']':
        case '}':
            // A stray closer cannot take depth below 0; mismatched brackets are left for the
            // parser to reject.
            if (depth > 0)
                --depth;
            break;
        default:
            break;
        }
    }
    return deepest;
}

std::optional<nlohmann::ordered_json> parse(std::string_view text, QString *error, int maxDepth)
{
    if (nestingDepth(text, maxDepth) > maxDepth) {
        if (error)
            *error = QStringLiteral("JSON nested deeper than %1 levels").arg(maxDepth);
        return std::nullopt;
    }
    try {
        return nlohmann::ordered_json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::exception &e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return std::nullopt;
    }
}

QString withoutTag(const QString &error)
{
    // nlohmann puts an exception id in front of its messages: "[json.exception.parse_error.101]
    // parse error" becomes "parse error".
    if (!error.startsWith(QLatin1Char('[')))
        return error;
    const qsizetype end = error.indexOf(QLatin1Char(']'));
    return end < 0 ? error : error.mid(end + 1).trimmed();
}

std::optional<nlohmann::ordered_json> parse(const QByteArray &bytes, QString *error, int maxDepth)
{
    return parse(std::string_view(bytes.constData(), size_t(bytes.size())), error, maxDepth);
}

} // namespace BoundedJson
