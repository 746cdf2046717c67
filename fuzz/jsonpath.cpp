// Input: a JSONPath, optionally followed by a newline and a document for the lenient reader.
#include "JsonPath.h"
#include "core/JsonValue.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const Json doc = Json::parse(R"({"a": [1, 2.5, {"b": "x", "c": [true, null]}], "d": {"e": "f"}})");
    const QString input = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype newline = input.indexOf(u'\n');
    // Without a newline the whole input is the path. Otherwise the text splits at the first one:
    // "$.a", newline, "[1]" gives the path "$.a" and the document "[1]".
    const QString path = newline < 0 ? input : input.left(newline);
    std::optional<Json> other;
    if (newline >= 0)
        other = JsonValue::tryJsonDecode(input.mid(newline + 1));
    try {
        const JsonPath compiled = JsonPath::parse(path);
        // A second part that does not decode, or decodes to a bare scalar, falls back to the
        // built-in document.
        for (const Json *v : compiled.read(other && other->is_structured() ? *other : doc))
            (void)JsonValue::textForm(*v);
    } catch (const JsonPathError &) {
    }
    return 0;
}
