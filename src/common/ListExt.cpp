/*
 * Checks JSON lists and turns loose JSON values or text into lists.
 */
#include "common/ListExt.h"

#include "core/BoundedJson.h"

namespace ListExt {

bool hasFields(const json &list, const QStringList &fields)
{
    if (!list.is_array() || list.empty() || !list.front().is_object())
        return false;
    const json &first = list.front();
    for (const QString &f : fields) {
        const auto it = first.find(f.toStdString());
        if (it == first.end() || it->is_null())
            return false;
    }
    return true;
}

json formAny(const json &value)
{
    if (value.is_object())
        return json::array({ value });
    if (value.is_array())
        return value;
    // A string is parsed by its content; other scalars are dumped and parse back to a scalar, so 5
    // ends as an empty list.
    const std::string text = value.is_string() ? value.get<std::string>() : value.dump();
    const auto read = BoundedJson::parse(std::string_view(text));
    if (!read)
        return json::array();
    const json &parsed = *read;
    if (parsed.is_object())
        return json::array({ parsed });
    if (parsed.is_array())
        return parsed;
    return json::array();
}

json formAny(const QString &text)
{
    // Wraps the text as a JSON string without parsing it, so the other overload does the reading.
    return formAny(json(text.toStdString()));
}

} // namespace ListExt
