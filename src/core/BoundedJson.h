#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

// Parsing of JSON text from files and peers with a bound on nesting depth, so that no deep
// value ever reaches code that walks or copies it recursively.
namespace BoundedJson {

constexpr int kMaxDepth = 512;

// The deepest nesting of arrays and objects in `text` (strings skipped); stops counting
// once `stopAt` is passed.
int nestingDepth(std::string_view text, int stopAt = kMaxDepth + 1);

// The parsed value, or none with a readable reason in `error` (damaged text, or nesting
// deeper than `maxDepth`).
std::optional<nlohmann::ordered_json> parse(std::string_view text, QString *error = nullptr, int maxDepth = kMaxDepth);
std::optional<nlohmann::ordered_json> parse(
    const QByteArray &bytes, QString *error = nullptr, int maxDepth = kMaxDepth);

} // namespace BoundedJson
