#include "generated/TranslationTables.h"

#include "generated/TranslationTablesData.h"

namespace {

using Table = std::vector<std::pair<const char *, const char *>>;

Table toTable(const TranslationEntry *entries, std::size_t count)
{
    Table table;
    table.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        table.emplace_back(entries[i].key, entries[i].text);
    return table;
}

} // namespace

// Each table is made on its first request: a start reads the one of its locale.
const std::vector<std::pair<const char *, const char *>> &translationTable(const QString &locale)
{
    if (locale == QLatin1String("en_US")) {
        static const Table enUS = toTable(kTranslations_en_US, kTranslationCount_en_US);
        return enUS;
    }
    if (locale == QLatin1String("zh_CN")) {
        static const Table zhCN = toTable(kTranslations_zh_CN, kTranslationCount_zh_CN);
        return zhCN;
    }
    if (locale == QLatin1String("zh_HK")) {
        static const Table zhHK = toTable(kTranslations_zh_HK, kTranslationCount_zh_HK);
        return zhHK;
    }
    static const Table empty;
    return empty;
}

QStringList translationLocales()
{
    return { QStringLiteral("en_US"), QStringLiteral("zh_CN"), QStringLiteral("zh_HK") };
}
