/*
 * Checks the generated translation tables as data: their order, their key set, the encoding of
 * their texts and how the three languages relate. Order is tested on the raw table, because a hash
 * would hide it; most content tests go through tableOf, which turns a table into a hash by key.
 * Placeholders are compared as sets of names taken from the texts by placeholdersOf. Several tests
 * end or begin with a check that something was found at all, so that an empty table or a mistyped
 * prefix can't pass unnoticed.
 */
#include "generated/TranslationTables.h"
#include "tests/support/Fixtures.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

// GoogleTest finds this by argument-dependent lookup, so it has to stand in QString's own
// namespace, the global one, and not in the anonymous namespace below. It makes failed comparisons
// print readable text.
void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// The order matters: translationLocales() is compared with this list element by element.
const QStringList kLocales { "en_US", "zh_CN", "zh_HK" };

// A repeated key overwrites the earlier entry, so the hash is then smaller than the table. The
// test for exactly the listed keys relies on that to detect repeats.
QHash<QString, QString> tableOf(const QString &locale)
{
    QHash<QString, QString> map;
    for (const auto &[key, text] : translationTable(locale))
        map.insert(QString::fromUtf8(key), QString::fromUtf8(text));
    return map;
}

// Returns an empty list if the file can't be opened; the count check in the caller then fails.
// Empty lines, such as one after a final newline, are dropped.
QStringList listedKeys()
{
    QFile file(testsupport::fixturesDir() + QStringLiteral("/generated/keys.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// Gives the placeholder names without the "@", so repeats and word order, which differ between
// languages, don't matter. The lookahead demands that the name ends there: "@o1" gives "o1" and
// "共@n章" gives "n", but "@mine" gives nothing, because "m" is followed by another letter.
QSet<QString> placeholdersOf(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("@(total|name|[mnopq][0-9]?)(?![A-Za-z0-9])"));
    QSet<QString> names;
    for (const auto &match : re.globalMatch(text))
        names.insert(match.captured(1));
    return names;
}

TEST(TranslationTables, LocalesInTableOrderAndUnknownLocaleIsEmpty)
{
    EXPECT_EQ(translationLocales(), kLocales);
    EXPECT_TRUE(translationTable(QStringLiteral("fr_FR")).empty());
    // A bare language code must not fall back to one of the regional tables.
    EXPECT_TRUE(translationTable(QStringLiteral("zh")).empty());
    EXPECT_TRUE(translationTable(QString()).empty());
}

// The app binary-searches the tables as generated: each must be strictly ascending in strcmp order
// (a key out of place is missed by lookups, a repeated one is ambiguous).
TEST(TranslationTables, EveryTableIsSortedByKey)
{
    for (const QString &locale : kLocales) {
        const auto table = translationTable(locale);
        // Without this an empty table would skip the loop below and count as sorted.
        ASSERT_FALSE(table.empty()) << locale.toStdString();
        // Comparing neighbours is enough, since the order is transitive. "Less than" instead of
        // "not greater" also rules out equal keys. The loop starts at 1 because each step looks
        // back at i - 1.
        for (std::size_t i = 1; i < table.size(); ++i)
            EXPECT_LT(std::strcmp(table.key(i - 1), table.key(i)), 0)
                << locale.toStdString() << ": " << table.key(i - 1) << " before " << table.key(i);
    }
}

TEST(TranslationTables, EveryTableHoldsExactlyTheListedKeysOnce)
{
    const QStringList listed = listedKeys();
    // The number has to change together with keys.txt when keys are added or removed. It catches a
    // list that was cut short or not found.
    ASSERT_EQ(listed.size(), 1332);
    const QSet<QString> expected(listed.begin(), listed.end());
    // The set drops repeats, so equal sizes mean that the list itself names no key twice.
    ASSERT_EQ(expected.size(), listed.size());
    for (const QString &locale : kLocales) {
        const auto table = translationTable(locale);
        const QHash<QString, QString> map = tableOf(locale);
        EXPECT_EQ(int(table.size()), map.size()) << locale.toStdString() << ": a key appears twice";
        // This loop finds keys missing from the table and the next one finds keys missing from the
        // list. Together they show that both hold the same keys.
        for (const QString &key : listed)
            EXPECT_TRUE(map.contains(key)) << locale.toStdString() << " lacks " << key.toStdString();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            EXPECT_TRUE(expected.contains(it.key()))
                << locale.toStdString() << " has unlisted " << it.key().toStdString();
    }
}

TEST(TranslationTables, TextsAreValidNonEmptyAndNotTheKey)
{
    for (const QString &locale : kLocales) {
        for (const auto &[key, text] : translationTable(locale)) {
            const QByteArray bytes(text);
            const QString decoded = QString::fromUtf8(bytes);
            // Decoding replaces invalid bytes with U+FFFD, so encoding again no longer gives the
            // original bytes. A replacement character stored in the table as valid UTF-8 would
            // survive this round trip, which is why it is looked for separately below.
            EXPECT_EQ(decoded.toUtf8(), bytes) << locale.toStdString() << " " << key << ": not UTF-8";
            EXPECT_FALSE(decoded.trimmed().isEmpty()) << locale.toStdString() << " " << key;
            // A text equal to its key would show the user an internal name.
            EXPECT_NE(decoded, QString::fromUtf8(key)) << locale.toStdString() << " " << key;
            EXPECT_FALSE(decoded.contains(QChar::ReplacementCharacter)) << key;
        }
    }
}

TEST(TranslationTables, PlaceholdersAgreeAcrossLanguages)
{
    const auto en = tableOf(QStringLiteral("en_US"));
    const auto cn = tableOf(QStringLiteral("zh_CN"));
    const auto hk = tableOf(QStringLiteral("zh_HK"));
    int withPlaceholders = 0;
    // zh_CN serves as the reference for the other two. A key missing from one of them reads as an
    // empty text and fails here only if the reference has placeholders; plain gaps are found by
    // the key test.
    for (auto it = cn.cbegin(); it != cn.cend(); ++it) {
        const QSet<QString> names = placeholdersOf(it.value());
        withPlaceholders += names.isEmpty() ? 0 : 1;
        EXPECT_EQ(placeholdersOf(en.value(it.key())), names) << it.key().toStdString();
        EXPECT_EQ(placeholdersOf(hk.value(it.key())), names) << it.key().toStdString();
    }
    // If the pattern stopped matching, every comparison above would be between empty sets and
    // pass. This makes sure that real placeholders were compared.
    EXPECT_GT(withPlaceholders, 0);
}

// Keys whose texts the callers fill in: the placeholder each one must carry.
TEST(TranslationTables, FilledKeysCarryTheirPlaceholders)
{
    struct Case {
        const char *key;
        QStringList names;
    };
    // Each set must match exactly, so a surplus placeholder fails as well as a missing one. A
    // caller that fills in @m alone would leave an unexpected @n visible in the text.
    const Case cases[] = {
        { "book_tocHead", { "n" } },
        { "book_cacheStart", { "m" } },
        { "common_exportUncached", { "m" } },
        { "group_count", { "m" } },
        { "read_toc_chapter_total", { "total" } },
        { "read_toc_total", { "total" } },
        { "read_backTips", { "m" } },
        { "backup_netdisk_upload", { "name" } },
        { "backup_netdisk_download", { "name" } },
        { "backup_netdisk_result", { "m", "n" } },
        { "search_overloadTips", { "m", "n" } },
        { "search_tips_all", { "m", "n" } },
        { "search_tips_specify", { "m", "n" } },
        { "source_imported", { "m" } },
        { "source_debugging_selection", { "m" } },
        { "source_merge_statistic", { "m", "n", "o", "p" } },
        { "source_debugging_result", { "m", "o1", "o2", "o3", "p1", "p2", "p3", "q1", "q2" } },
        { "update_latest", { "m", "n" } },
        { "update_recommended", { "n" } },
        { "update_force", { "n" } },
        { "update_noNeed", { "m" } },
        { "mine_shareTitle", { "m" } },
        { "mine_history_confirm", { "m" } },
        { "mine_cacheBook_confirm", { "m" } },
        { "mine_download_confirm", { "m" } },
        { "tts_onnxDelete", { "m" } },
    };
    for (const QString &locale : kLocales) {
        const auto map = tableOf(locale);
        for (const Case &c : cases) {
            const QSet<QString> expected(c.names.begin(), c.names.end());
            // A key that is gone yields an empty text and so an empty set, which matches none of
            // the cases.
            EXPECT_EQ(placeholdersOf(map.value(QString::fromUtf8(c.key))), expected)
                << locale.toStdString() << " " << c.key;
        }
    }
}

TEST(TranslationTables, KnownTexts)
{
    struct Case {
        const char *key;
        const char *en;
        const char *cn;
        const char *hk;
    };
    // A sample written out by hand, which would reveal swapped languages or shifted rows that the
    // structural tests can't see. Spaces count: " minutes ago" starts with one, while its Chinese
    // forms have none. The app name is the same in all three languages.
    const Case cases[] = {
        { "home_shelf", "Shelf", "书架", "書架" },
        { "home_mine", "My", "我的", "我的" },
        { "common_appName", "书帆", "书帆", "书帆" },
        { "desktop_show", "Open", "打开窗口", "打開窗口" },
        { "error_pageIsLost", "The page is lost~", "页面失联了~", "頁面失聯了~" },
        { "dio_connectionTimeout", "Network connection timed out", "网络连接超时", "網絡連接超時" },
        { "dio_receiveTimeout", "Network response timeout", "网络响应超时", "網絡響應超時" },
        { "book_types_type_1", "Audio", "音频", "音頻" },
        { "book_types_type_3", "File", "文件", "文件" },
        { "time_minutesAgo", " minutes ago", "分钟前", "分鐘前" },
        { "book_tocHead", "Table of Contents: @n chapters", "目录: 共@n章", "目錄: 共@n章" },
        { "read_toc_chapter_total", "@total Chapters", "共@total章", "共@total章" },
        { "backup_netdisk_upload", "Upload to @name", "上传至@name", "上傳至@name" },
    };
    const auto en = tableOf(QStringLiteral("en_US"));
    const auto cn = tableOf(QStringLiteral("zh_CN"));
    const auto hk = tableOf(QStringLiteral("zh_HK"));
    for (const Case &c : cases) {
        const QString key = QString::fromUtf8(c.key);
        EXPECT_EQ(en.value(key), QString::fromUtf8(c.en)) << c.key;
        EXPECT_EQ(cn.value(key), QString::fromUtf8(c.cn)) << c.key;
        EXPECT_EQ(hk.value(key), QString::fromUtf8(c.hk)) << c.key;
    }
}

// zh_HK is zh_CN in another script: the same length, the same Latin letters, digits and
// punctuation, and different wherever simplified characters occur.
TEST(TranslationTables, HongKongTextsAreScriptConversions)
{
    const auto cn = tableOf(QStringLiteral("zh_CN"));
    const auto hk = tableOf(QStringLiteral("zh_HK"));
    for (auto it = cn.cbegin(); it != cn.cend(); ++it) {
        const QString &s = it.value();
        const QString t = hk.value(it.key());
        // This must be an ASSERT: the loop below indexes t by positions of s, and a shorter t
        // would be read past its end. Sizes are in UTF-16 units.
        ASSERT_EQ(s.size(), t.size()) << it.key().toStdString();
        for (qsizetype i = 0; i < s.size(); ++i) {
            // Testing both sides means that an ASCII character opposite a Chinese one fails too.
            // Placeholders such as @name are ASCII and thus must sit at the same positions in both
            // texts.
            if (s[i].unicode() < 0x80 || t[i].unicode() < 0x80) {
                EXPECT_EQ(s[i], t[i]) << it.key().toStdString() << " at " << i;
            }
        }
    }
    // The checks above would also pass if zh_HK were a plain copy of zh_CN. These keys have texts
    // that the conversion must change.
    for (const char *key : { "home_source", "book_types_type_0", "dio_badResponse", "time_just", "backup_netdisk_title",
             "source_editor_base_url", "tts_speaker" }) {
        EXPECT_NE(cn.value(QString::fromUtf8(key)), hk.value(QString::fromUtf8(key))) << key;
    }
}

// English texts of the key groups the app shows side by side are told apart.
TEST(TranslationTables, EnglishTextsOfRuntimeKeyFamiliesAreDistinct)
{
    const auto en = tableOf(QStringLiteral("en_US"));
    const auto cn = tableOf(QStringLiteral("zh_CN"));
    for (const char *prefix : { "dio_", "book_types_type_", "import_type_", "typing_speed_", "typing_align_",
             "pref_read_action_", "pref_opencc_", "tts_provider_api_", "typing_flip_" }) {
        // The sets start anew for each prefix: texts must differ within a family, while two
        // families may share one.
        QSet<QString> seenEn, seenCn;
        for (auto it = en.cbegin(); it != en.cend(); ++it) {
            if (!it.key().startsWith(QLatin1String(prefix)))
                continue;
            // Both languages are checked before either text is inserted, otherwise each entry
            // would collide with itself.
            EXPECT_FALSE(seenEn.contains(it.value())) << prefix << " repeats " << it.value().toStdString();
            EXPECT_FALSE(seenCn.contains(cn.value(it.key()))) << prefix << " repeats in zh_CN";
            seenEn.insert(it.value());
            seenCn.insert(cn.value(it.key()));
        }
        // A prefix that matches no key would leave the loop with nothing to compare, so at least
        // one hit is required.
        EXPECT_FALSE(seenEn.isEmpty()) << prefix;
    }
}

} // namespace
