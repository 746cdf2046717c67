#pragma once

#include "ui/read3rd/engine/ReaderTheme.h"

#include <QString>

#include <optional>
#include <string>

// Typed reads of theme attributes shared by the theme operations and the derived styles.
// Missing and null values read as none; a value of another type throws ReaderThemeError.
namespace ThemeValues {

using json = nlohmann::ordered_json;

// The attribute object of a section, or null when the section or its attributes are missing.
const json *attributes(const json &doc, const std::string &section);
// The attribute object of a section, created when missing.
json &attributesForWrite(json &doc, const std::string &section);

const json *value(const json &doc, const std::string &section, const char *key);
std::optional<double> number(const json &doc, const std::string &section, const char *key);
std::optional<long long> integer(const json &doc, const std::string &section, const char *key);
std::optional<bool> flag(const json &doc, const std::string &section, const char *key);
std::optional<QString> text(const json &doc, const std::string &section, const char *key);
// A text that is neither missing nor empty.
std::optional<QString> filledText(const json &doc, const std::string &section, const char *key);

} // namespace ThemeValues
