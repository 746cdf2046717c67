#pragma once

#include "core/JsonValue.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

class JsonPathError : public std::runtime_error
{
public:
    explicit JsonPathError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// An evaluation that went past its budget of steps or values.
class JsonPathLimitError : public JsonPathError
{
public:
    using JsonPathError::JsonPathError;
};

struct JsonPathSegment;

// A compiled JSONPath expression: "$" followed by ".name", ".*", "..name", "..*", and bracket
// selectors (names in quotes, indexes, slices, "*", and filters "?(...)").
class JsonPath
{
public:
    // Throws JsonPathError for an expression it cannot parse.
    static JsonPath parse(const QString &expression);
    // Every value matched in the document, in document order; arrays and objects count as one value.
    // Throws JsonPathLimitError past kMaxSteps nodes visited or tested, or past kMaxValues values
    // held after one step of the path.
    std::vector<const Json *> read(const Json &document) const;

    static constexpr std::uint64_t kMaxSteps = 2'000'000;
    static constexpr std::size_t kMaxValues = 100'000;

    JsonPath();
    ~JsonPath();
    JsonPath(JsonPath &&) noexcept;
    JsonPath &operator=(JsonPath &&) noexcept;

private:
    std::vector<std::shared_ptr<JsonPathSegment>> m_segments;
    friend class JsonPathParser;
    friend struct JsonPathEval;
};
