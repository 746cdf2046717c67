/*
 * Checks how text keys become wording for a locale, and that a locale change reaches the places
 * that show text: direct look-ups, the Tr layer, Qt's own strings, QLocale, QML labels and a
 * second thread. Some tests switch with AppTranslation::setLocale(), which acts on the look-up
 * directly; others write the preference through PrefsSystem::locale() and expect AppTranslation to
 * follow. The AppTranslation instance is shared state, so tests whose results depend on the
 * current locale set it first. The exception is the preference test, which expects zh_CN straight
 * after the fixture has run.
 */
#include "ui/components-shared/AppTranslation.h"

#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsSystem.h"
#include "common/Tr.h"
#include "fs/FsEntities.h"
#include "generated/TranslationTables.h"
#include "tests/ui/components-shared/QmlTestUtil.h"

#include <QtQml/qqmlextensionplugin.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>

#include <atomic>
#include <thread>

// Refers to the statically linked plugin by name, so that the linker keeps it and "import
// Reader.Shared" can be resolved in the QML test below.
Q_IMPORT_QML_PLUGIN(Reader_SharedPlugin)

namespace {

class TranslationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The folders come first, then the translation set-up; both run before each test body.
        FsEntities::initDirsSync();
        AppTranslation::install();
    }
};

// Returns an optional because translate() also accepts "no locale". With the country left out, the
// result has a language only, as in the bare "zh" row.
std::optional<LocaleId> loc(const char *language, const char *country = "")
{
    return LocaleId { QString::fromLatin1(language), QString::fromLatin1(country) };
}

} // namespace

TEST_F(TranslationTest, LookupFallsBackByLanguageThenToSimplifiedChinese)
{
    struct Row {
        const char *name;
        std::optional<LocaleId> locale;
        const char *key;
        QString text;
    };
    // The order of choice is the exact table, then the last table of the same language, then
    // zh_CN. So zh_TW has no table of its own and gets the zh_HK text, while fr_FR finds no French
    // table and gets the zh_CN text. A key that is in no table comes back unchanged, and so does
    // every key when there is no locale. The near misses "home_shel" and "home_shelfX" guard
    // against a search that compares only a common prefix.
    const std::vector<Row> rows {
        { "exact zh_CN", loc("zh", "CN"), "home_shelf", QStringLiteral("书架") },
        { "exact zh_HK", loc("zh", "HK"), "home_shelf", QStringLiteral("書架") },
        { "exact en_US", loc("en", "US"), "home_discovery", QStringLiteral("Discovery") },
        { "zh_TW takes the last Chinese table", loc("zh", "TW"), "home_shelf", QStringLiteral("書架") },
        { "bare zh takes the last Chinese table", loc("zh"), "home_source", QStringLiteral("書源") },
        { "en_GB takes en_US", loc("en", "GB"), "common_prompt", QStringLiteral("Attention") },
        { "fr_FR falls back to zh_CN", loc("fr", "FR"), "common_iSee", QStringLiteral("我知道了") },
        { "a key in no table shows as itself", loc("en", "US"), "import_type_none",
            QStringLiteral("import_type_none") },
        { "no locale shows the key", std::nullopt, "home_shelf", QStringLiteral("home_shelf") },
        { "a key before the first of the table", loc("en", "US"), "", QString() },
        { "a key after the last of the table", loc("en", "US"), "zzz", QStringLiteral("zzz") },
        { "a prefix of a key is not the key", loc("en", "US"), "home_shel", QStringLiteral("home_shel") },
        { "a key with a longer tail is not the key", loc("en", "US"), "home_shelfX", QStringLiteral("home_shelfX") },
        { "the app name is the same everywhere", loc("en", "US"), "common_appName", QStringLiteral("书帆") },
    };
    for (const Row &r : rows)
        EXPECT_EQ(AppTranslation::translate(r.locale, QString::fromLatin1(r.key)), r.text) << r.name;
}

// Every entry of every table is found under its own key, whatever the order of the keys.
TEST_F(TranslationTest, EveryKeyOfEachTableIsFound)
{
    // The locale is built from the table's own name, "zh_CN" giving "zh" and "CN", so the exact
    // table has to answer and no fallback can hide a missed key. A table name therefore needs an
    // underscore, or parts.at(1) is out of range.
    for (const QString &name : AppTranslation::tableNames()) {
        const QStringList parts = name.split(QLatin1Char('_'));
        const std::optional<LocaleId> locale = LocaleId { parts.at(0), parts.at(1) };
        const auto entries = translationTable(name);
        // Without a minimum size an empty table would pass, as the loop below would have nothing
        // to check.
        ASSERT_GT(entries.size(), 100u) << name.toStdString();
        for (const auto &[key, text] : entries)
            ASSERT_EQ(AppTranslation::translate(locale, QString::fromUtf8(key)), QString::fromUtf8(text))
                << name.toStdString() << " " << key;
    }
}

TEST_F(TranslationTest, PlaceholdersAreFilledLongerNamesFirst)
{
    AppTranslation *tr = AppTranslation::instance();
    // Sets the locale on the instance directly; the static text() then uses it too.
    tr->setLocale(LocaleId { "en", "US" });
    EXPECT_EQ(AppTranslation::text(QStringLiteral("book_tocHead"), { { "n", 120 } }),
        QStringLiteral("Table of Contents: 120 chapters"));
    tr->setLocale(LocaleId { "zh", "CN" });
    EXPECT_EQ(AppTranslation::text(QStringLiteral("book_tocHead"), { { "n", 120 } }), QStringLiteral("目录: 共120章"));
    // The member tr() looks up and fills in one call, just as the static text() does.
    EXPECT_EQ(tr->tr(QStringLiteral("group_count"), { { "m", 3 } }), QStringLiteral("共3本"));
    // "@o1" is never filled by the value of "o", whatever the order of the map.
    EXPECT_EQ(tr->fill(QStringLiteral("@o and @o1"), { { "o", "A" }, { "o1", "B" } }), QStringLiteral("A and B"));
    // The map is sorted by name, so "t" comes before "total". Filling in that order would turn
    // "@total" into "xotal"; the longer name has to go first.
    EXPECT_EQ(tr->fill(QStringLiteral("@total of @t"), { { "t", "x" }, { "total", "9" } }), QStringLiteral("9 of x"));
    // Every occurrence is replaced; unknown placeholders stay.
    EXPECT_EQ(tr->fill(QStringLiteral("@n/@n @q"), { { "n", "1" } }), QStringLiteral("1/1 @q"));
}

// Counts take the singular for one and the plural otherwise: "1 book", never "1 books".
TEST_F(TranslationTest, CountsChooseSingularOrPlural)
{
    AppTranslation *tr = AppTranslation::instance();
    tr->setLocale(LocaleId { "en", "US" });
    struct Row {
        const char *name;
        QVariant count;
        QString text;
    };
    // The choice depends on the value, not on its type: the text "1" takes the singular like the
    // number 1, and 0 takes the plural.
    const Row rows[] = {
        { "one", 1, QStringLiteral("1 book") },
        { "none", 0, QStringLiteral("0 books") },
        { "many", 21, QStringLiteral("21 books") },
        { "one as text", QStringLiteral("1"), QStringLiteral("1 book") },
    };
    for (const Row &r : rows)
        EXPECT_EQ(tr->tr(QStringLiteral("group_count"), { { "m", r.count } }), r.text) << r.name;
    // Compares only the first 21 characters, which are enough to show the singular "chapter is";
    // the rest of the sentence may change without breaking the test.
    EXPECT_EQ(Tr::text(QStringLiteral("common_exportUncached"), { { "m", 1 } }).left(21),
        QStringLiteral("1 chapter is not cach"));
    // Several choices in one text; a choice over an unknown name and other braces stay as written.
    EXPECT_EQ(
        tr->fill(QStringLiteral("@m {@m|file|files}, @n {@n|error|errors} {@q|a|b} {x}"), { { "m", 2 }, { "n", 1 } }),
        QStringLiteral("2 files, 1 error {@q|a|b} {x}"));
    // The Chinese wording is the same for one and for many, so a count of 1 must come out in the
    // same form as the 3 in the placeholder test.
    tr->setLocale(LocaleId { "zh", "CN" });
    EXPECT_EQ(tr->tr(QStringLiteral("group_count"), { { "m", 1 } }), QStringLiteral("共1本"));
}

TEST_F(TranslationTest, FollowsTheLocalePreferenceAtOnce)
{
    AppTranslation *tr = AppTranslation::instance();
    // Holds only if nothing has set another locale preference before this point.
    EXPECT_EQ(tr->localeName(), QStringLiteral("zh_CN"));
    int changes = 0;
    // Declared after the counter, so it is destroyed first and the connection ends while the
    // counter still exists.
    QObject scope; // ends the connection with the test (it wrote to a dead stack frame later)
    QObject::connect(tr, &AppTranslation::localeChanged, &scope, [&] { ++changes; });
    PrefsSystem::locale(LocaleId { "en", "US" });
    EXPECT_EQ(tr->localeName(), QStringLiteral("en_US"));
    // Read straight after the setter without running an event loop, so the signal must have been
    // delivered during the call.
    EXPECT_EQ(changes, 1);
    // Lower code resolves through the same look-up.
    EXPECT_EQ(Tr::text(QStringLiteral("home_shelf")), QStringLiteral("Shelf"));
    PrefsSystem::locale(LocaleId { "zh", "HK" });
    EXPECT_EQ(Tr::text(QStringLiteral("home_shelf")), QStringLiteral("書架"));
    // The choice of the language page writes the preference.
    tr->choose(QStringLiteral("en_US"));
    EXPECT_EQ(PrefsSystem::locale().name(), QStringLiteral("en_US"));
    EXPECT_EQ(tr->localeName(), QStringLiteral("en_US"));
    // One signal per switch: en_US, zh_HK, then en_US through choose(). Although choose() also
    // writes the preference, it must not announce the change twice.
    EXPECT_EQ(changes, 3);
}

// Qt's own controls (dialog buttons, context menus of text fields) and number forms follow
// the locale preference too.
TEST_F(TranslationTest, QtStandardTextsAndTheDefaultLocaleFollowThePreference)
{
    // The Chinese button texts come from Qt's own .qm files, which an installation may lack; the
    // test is then skipped and does not fail.
    if (!QFileInfo::exists(QtLocalisation::translationsFolder() + QStringLiteral("/qtbase_zh_CN.qm")))
        GTEST_SKIP() << "Qt's translations are not installed";
    PrefsSystem::locale(LocaleId { "zh", "CN" });
    EXPECT_EQ(QLocale().name(), QStringLiteral("zh_CN"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
    PrefsSystem::locale(LocaleId { "zh", "HK" });
    EXPECT_EQ(QLocale().name(), QStringLiteral("zh_HK"));
    // Only asks that the text is no longer English; the exact zh_HK wording is left to Qt's
    // translation.
    EXPECT_NE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    PrefsSystem::locale(LocaleId { "en", "US" });
    EXPECT_EQ(QLocale().name(), QStringLiteral("en_US"));
    // Going back to English must drop the Chinese translation loaded before, or the button would
    // keep its old text.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    // The default QLocale supplies the comma for thousands and the point for decimals.
    EXPECT_EQ(QLocale().toString(1234.5, 'f', 1), QStringLiteral("1,234.5"));
}

// The field labels of Qt's own file dialog, which Qt's translation files leave out, follow
// the locale through the app's tables; other texts of that context stay Qt's.
TEST_F(TranslationTest, QtFileDialogLabelsFollowThePreference)
{
    struct Row {
        LocaleId locale;
        QString fileName, filter;
    };
    // The same two source texts are checked in three locales in a row, so each switch also has to
    // replace the labels of the one before.
    for (const Row &r : std::vector<Row> { { { "zh", "CN" }, "文件名", "文件类型" },
             { { "zh", "HK" }, "檔案名", "檔案類型" }, { { "en", "US" }, "File name", "Filter" } }) {
        PrefsSystem::locale(r.locale);
        EXPECT_EQ(QCoreApplication::translate("FileDialog", "File name"), r.fileName) << r.locale.name().toStdString();
        EXPECT_EQ(QCoreApplication::translate("FileDialog", "Filter"), r.filter) << r.locale.name().toStdString();
        // The same source text in another context must come back untouched, which shows that the
        // match is on context and text together.
        EXPECT_EQ(QCoreApplication::translate("OtherDialog", "File name"), QStringLiteral("File name"));
    }
}

TEST_F(TranslationTest, LocalesAndTheirNames)
{
    // The order of the list is part of the check, not just its members.
    EXPECT_EQ(AppTranslation::instance()->supportedNames(), (QStringList { "zh_CN", "en_US", "zh_HK" }));
    EXPECT_EQ(AppLocalesExt::toString(AppLocales::zh_hk), QStringLiteral("AppLocales.zh_hk"));
    struct Row {
        LocaleId locale;
        QString native, english;
    };
    // The ja_JP row covers a locale without a display name: both functions then return the
    // locale's own name.
    for (const Row &r : std::vector<Row> { { { "zh", "CN" }, "简体中文", "Simplified Chinese" },
             { { "en", "US" }, "English", "English" }, { { "zh", "HK" }, "繁体中文", "Traditional Chinese" },
             { { "ja", "JP" }, "ja_JP", "ja_JP" } }) {
        EXPECT_EQ(LocaleNameExt::nativeName(r.locale), r.native);
        EXPECT_EQ(LocaleNameExt::englishName(r.locale), r.english);
    }
}

TEST_F(TranslationTest, QmlTextsRelabelWhenTheLocaleChanges)
{
    // Created before the engine and the page, so that it is in place when their first warnings
    // could appear.
    WarningCollector warnings;
    auto engine = makeEngine();
    // The labels take different routes: plain qsTr(), qsTr() passed on to fill(), a key in no
    // table, and a direct call of AppTranslation.tr(). A method call alone gives a binding nothing
    // to watch, so the last label also reads AppTranslation.revision, which makes it run again
    // when the revision changes.
    auto page = createFromText(*engine, R"(
        import QtQuick
        import QtQuick.Controls
        import Reader.Shared
        Column {
            Label { objectName: "shelf"; text: qsTr("home_shelf") }
            Label { objectName: "toc"; text: AppTranslation.fill(qsTr("book_tocHead"), { n: 120 }) }
            Label { objectName: "missing"; text: qsTr("import_type_none") }
            Label { objectName: "viaRevision"; text: AppTranslation.revision >= 0 ? AppTranslation.tr("home_mine") : "" }
        }
    )");
    ASSERT_TRUE(page);
    struct Row {
        LocaleId locale;
        QString shelf, toc, mine;
    };
    // The page is built once and kept for all three locales, so the new texts can only come from
    // bindings that ran again. They are read right after the preference is set, with no waiting.
    for (const Row &r : std::vector<Row> { { { "en", "US" }, "Shelf", "Table of Contents: 120 chapters", "My" },
             { { "zh", "HK" }, "書架", "目錄: 共120章", "我的" },
             { { "zh", "CN" }, "书架", "目录: 共120章", "我的" } }) {
        PrefsSystem::locale(r.locale);
        EXPECT_EQ(findNamed(page.get(), "shelf")->property("text").toString(), r.shelf)
            << r.locale.name().toStdString();
        EXPECT_EQ(findNamed(page.get(), "toc")->property("text").toString(), r.toc) << r.locale.name().toStdString();
        EXPECT_EQ(findNamed(page.get(), "viaRevision")->property("text").toString(), r.mine);
        EXPECT_EQ(findNamed(page.get(), "missing")->property("text").toString(), QStringLiteral("import_type_none"));
    }
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join('\n').toStdString();
}

TEST_F(TranslationTest, WorkerThreadsResolveWhileTheLocaleChanges)
{
    // Holds the texts of all three locales, since the worker may read before or after any switch.
    // The bare key is not among them, so a look-up that briefly finds no table counts as bad.
    const QStringList valid { QStringLiteral("Shelf"), QStringLiteral("书架"), QStringLiteral("書架") };
    std::atomic<bool> stop = false;
    std::atomic<int> bad = 0;
    // The worker uses the locals by reference, so it must be joined before they go. Nothing
    // between here and join() may leave the test early: destroying a std::thread that is still
    // joinable ends the program.
    std::thread worker([&] {
        while (!stop)
            if (!valid.contains(Tr::text(QStringLiteral("home_shelf"))))
                ++bad;
    });
    // Neighbouring steps always differ, so each pass is a real switch. The last one, i = 299, has
    // remainder 2 and leaves zh_CN set.
    for (int i = 0; i < 300; ++i)
        AppTranslation::instance()->setLocale(i % 3 == 0 ? LocaleId { "en", "US" }
                : i % 3 == 1                             ? LocaleId { "zh", "HK" }
                                                         : LocaleId { "zh", "CN" });
    // Has to come before join(), because the worker loops until it sees the flag.
    stop = true;
    worker.join();
    EXPECT_EQ(bad, 0);
}
