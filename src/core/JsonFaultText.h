#pragma once

#include <QString>

namespace BoundedJson {

// A parser's error text without its tag: "parse error at line 3, column 5: ..." for
// "[json.exception.parse_error.101] parse error at line 3, column 5: ...".
QString withoutTag(const QString &error);

} // namespace BoundedJson
