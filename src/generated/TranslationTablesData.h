#pragma once

#include <cstddef>

// The tables that tools/translations/generate.py writes into TranslationTable_<locale>.cpp.
struct TranslationEntry {
    const char *key;
    const char *text;
};

extern const TranslationEntry kTranslations_en_US[];
extern const std::size_t kTranslationCount_en_US;
extern const TranslationEntry kTranslations_zh_CN[];
extern const std::size_t kTranslationCount_zh_CN;
extern const TranslationEntry kTranslations_zh_HK[];
extern const std::size_t kTranslationCount_zh_HK;
