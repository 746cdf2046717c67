#pragma once

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

// The shipped key-to-text tables, one per UI locale. Texts are UTF-8 and may hold "@name"
// placeholders. An unknown locale gives an empty table.
const std::vector<std::pair<const char *, const char *>> &translationTable(const QString &locale);

// The locales that have a table, in table order: "en_US", "zh_CN", "zh_HK".
QStringList translationLocales();
