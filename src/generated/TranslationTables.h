#pragma once

#include "generated/TranslationTablesData.h"

#include <QString>
#include <QStringList>

#include <span>
#include <utility>

// One locale's shipped key-to-text table, sorted by key in strcmp order (the generator writes it
// so). Texts are UTF-8 and may hold "@name" placeholders.
struct TranslationTable {
    std::span<const TranslationEntry> entries;
    const char *strings = nullptr;

    std::size_t size() const { return entries.size(); }
    bool empty() const { return entries.empty(); }
    const char *key(std::size_t i) const { return strings + entries[i].key; }
    const char *text(std::size_t i) const { return strings + entries[i].text; }

    // Iterates (key, text) pairs in table order.
    struct Iterator {
        const TranslationTable *table;
        std::size_t i;
        std::pair<const char *, const char *> operator*() const { return { table->key(i), table->text(i) }; }
        Iterator &operator++()
        {
            ++i;
            return *this;
        }
        bool operator!=(const Iterator &other) const { return i != other.i; }
    };
    Iterator begin() const { return { this, 0 }; }
    Iterator end() const { return { this, size() }; }
};

// An unknown locale gives an empty table.
TranslationTable translationTable(const QString &locale);

// The locales that have a table, in table order: "en_US", "zh_CN", "zh_HK".
QStringList translationLocales();
