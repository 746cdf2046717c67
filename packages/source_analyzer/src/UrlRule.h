#pragma once

#include "core/JsonValue.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// The parts of URL-rule analysis that run no script: the address/option split, page lists,
// the option object and query or form fields with their per-charset encoding.
namespace UrlRule {

using Fields = QList<QPair<QString, QString>>;

// Where the option object starts: the first comma (with the blanks around it) followed by "{".
// -1 when there is none; `end` is set past the comma and its blanks.
qsizetype findOptions(const QString &rule, qsizetype *end = nullptr);
// The address part and, when present, the option text.
QPair<QString, std::optional<QString>> splitOptions(const QString &rule);

// Every "<a,b,c>" page list replaced by its element for the page (counting from 1; the last for a
// larger page), trimmed. Throws RuleError for a page below 1 when the rule holds a page list.
QString replacePageLists(const QString &rule, int page);

struct Options {
    std::optional<QString> method;
    QList<QPair<QString, QString>> headers;
    std::optional<QString> body;
    std::optional<QString> type;
    std::optional<QString> charset;
    std::optional<int> retry;
    std::optional<QString> js;
};
// Reads a decoded option object; throws RuleError for a value that is no map or an option of the
// wrong type.
Options readOptions(const Json &value);
// Decodes the option text (JSON or a script object literal; nothing counts as an empty map), then
// reads it.
Options parseOptions(const QString &text);

// Percent-encodes a value as a URI query component (letters, digits and "-._~" kept, blank as
// "+") from its bytes in the charset.
QByteArray encodeQueryComponent(const QString &value, const QString &charset = QStringLiteral("utf-8"));

// Splits "k=v&k2=v2" into fields: a repeated key keeps its first place and takes the last value.
// With a charset the values are encoded ("escape": the script escape form); without, kept as written.
Fields analyzeFields(const QString &text, const std::optional<QString> &charset);
// key=value pairs joined by "&", as they stand.
QString joinFields(const Fields &fields);
// The fields as wire bytes: keys encoded as UTF-8 query components; values as they stand when
// `valuesEncoded`, else encoded as UTF-8 query components.
QByteArray encodeFields(const Fields &fields, bool valuesEncoded);

} // namespace UrlRule
