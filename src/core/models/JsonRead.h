#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>

using ojson = nlohmann::ordered_json;

namespace jsonread {

// A value of the wrong type under a key; ends a guarded reading.
class TypeError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

QString toQString(const ojson &v);
ojson fromQString(const QString &s);

// The text form of a JSON value: a string as itself, others as their JSON text.
QString textForm(const ojson &v);
// Integer parse of a text: optional sign and decimal digits, or hex digits after 0x.
std::optional<qint64> parseInt(const QString &text);

// The value under `key` when present and not null.
const ojson *present(const ojson &obj, const char *key);
// Text under `key`: unchanged `current` when missing or null, TypeError when not text.
QString text(const ojson &obj, const char *key, const QString &current);
// Integer under `key` read from its text form; `current` when missing, null or not parsable.
qint64 integer(const ojson &obj, const char *key, qint64 current);
// Boolean under `key`: `current` when missing or null, TypeError when not a boolean.
bool boolean(const ojson &obj, const char *key, bool current);

QString dumpCompact(const ojson &v);

} // namespace jsonread
