#pragma once

#include <cstddef>
#include <cstdint>

// The tables that tools/translations/generate.py writes into TranslationTable_<locale>.cpp. An
// entry holds the offsets of its key and its text, NUL-terminated UTF-8 strings in its table's
// text block: the tables hold no pointer, so loading the program relocates none of their pages.
struct TranslationEntry {
    std::uint32_t key;
    std::uint32_t text;
};

extern const char kTranslationText_en_US[];
extern const TranslationEntry kTranslations_en_US[];
extern const std::size_t kTranslationCount_en_US;
extern const char kTranslationText_zh_CN[];
extern const TranslationEntry kTranslations_zh_CN[];
extern const std::size_t kTranslationCount_zh_CN;
extern const char kTranslationText_zh_HK[];
extern const TranslationEntry kTranslations_zh_HK[];
extern const std::size_t kTranslationCount_zh_HK;
