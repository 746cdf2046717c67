#pragma once

#include <QString>

// HTML5 character references: every named reference of the HTML5 list (with the legacy forms
// without ";" and their longest-prefix rule) and decimal and hexadecimal numeric references.
namespace HtmlEntities {

QString decode(const QString &text);
// The number of named references in the table.
int namedCount();

} // namespace HtmlEntities
