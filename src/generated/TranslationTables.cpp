/*
 * Picks a locale's generated table by name and lists the names that have one; a new locale needs a
 * branch in the first function and an entry in the second.
 */
#include "generated/TranslationTables.h"

TranslationTable translationTable(const QString &locale)
{
    if (locale == QLatin1String("en_US"))
        return { { kTranslations_en_US, kTranslationCount_en_US }, kTranslationText_en_US };
    if (locale == QLatin1String("zh_CN"))
        return { { kTranslations_zh_CN, kTranslationCount_zh_CN }, kTranslationText_zh_CN };
    if (locale == QLatin1String("zh_HK"))
        return { { kTranslations_zh_HK, kTranslationCount_zh_HK }, kTranslationText_zh_HK };
    // The names are compared exactly, so "en" or "en-us" also ends here, with size 0.
    return {};
}

QStringList translationLocales()
{
    return { QStringLiteral("en_US"), QStringLiteral("zh_CN"), QStringLiteral("zh_HK") };
}
