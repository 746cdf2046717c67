#include "generated/TranslationTables.h"

std::span<const TranslationEntry> translationTable(const QString &locale)
{
    if (locale == QLatin1String("en_US"))
        return { kTranslations_en_US, kTranslationCount_en_US };
    if (locale == QLatin1String("zh_CN"))
        return { kTranslations_zh_CN, kTranslationCount_zh_CN };
    if (locale == QLatin1String("zh_HK"))
        return { kTranslations_zh_HK, kTranslationCount_zh_HK };
    return {};
}

QStringList translationLocales()
{
    return { QStringLiteral("en_US"), QStringLiteral("zh_CN"), QStringLiteral("zh_HK") };
}
