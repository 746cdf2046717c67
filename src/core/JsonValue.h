#pragma once

#include "core/BoundedJson.h"

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

using Json = nlohmann::ordered_json;

namespace JsonValue {

// The text form of a decoded value: strings unquoted, doubles as the shortest decimal with ".0" for
// whole numbers (exponent form from 1e21 up and below 1e-6), maps as {key: value, ...} and lists as
// [a, b], nested values in the same form. Not JSON.
QString textForm(const Json &value);
QString doubleText(double value);

// Nesting depth beyond which a JSON text is refused.
constexpr int kMaxDepth = BoundedJson::kMaxDepth;

// Strict JSON first, then a lenient reading of script object literals (single quotes, bare keys,
// trailing commas, comments, undefined). Never runs the text as code. Null for text that is
// neither, or that nests deeper than kMaxDepth; `error` then tells why.
std::optional<Json> tryJsonDecode(const QString &text, QString *error = nullptr);
// Strict JSON only, with the same depth bound.
std::optional<Json> strictDecode(const QString &text, QString *error = nullptr);
std::optional<Json> lenientDecode(const QString &text, QString *error = nullptr);

inline QString fromStd(const std::string &s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}
inline std::string toStd(const QString &s)
{
    return s.toStdString();
}

} // namespace JsonValue
