#pragma once

#include "generated/TranslationTablesData.h"

#include <QString>
#include <QStringList>

#include <span>

// The shipped key-to-text tables, one per UI locale, each sorted by key in strcmp order (the
// generator writes them so). Texts are UTF-8 and may hold "@name" placeholders. An unknown locale
// gives an empty table.
std::span<const TranslationEntry> translationTable(const QString &locale);

// The locales that have a table, in table order: "en_US", "zh_CN", "zh_HK".
QStringList translationLocales();
