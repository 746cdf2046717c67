/*
 * Pins enum orders, the JSON form of a hot key and locale normalisation against literal values, so
 * a change in what is stored shows up here.
 */
#include "tests/business/prefs/PrefsTestFixture.h"

#include "business/prefs/PrefsTypes.h"

TEST(PrefsTypes, EnumerationMembersKeepTheirOrder)
{
    // Stored indexes written by other builds depend on these orders.
    EXPECT_EQ(PrefsEnums::flipModes().at(4).name, std::string("scroll"));
    // A stored index is a position: inserting a member before this one would shift bookmark from 6
    // to 7.
    EXPECT_EQ(PrefsEnums::tapAreaActions().at(6).name, std::string("bookmark"));
    EXPECT_EQ(PrefsEnums::openCCModes().size(), 15u);
    EXPECT_EQ(PrefsEnums::openCCModes().back().name, std::string("tw2t"));
    EXPECT_EQ(FlipModeExt::supports().size(), 7u);
    EXPECT_EQ(ReadFont::keys(), (QStringList { "system", "fangSong", "hei", "kai", "puHui" }));
}

TEST(PrefsTypes, HotKeyJsonHasTheStoredShape)
{
    HotKey k = HotKeyJson::defaultBossKey();
    const ordered_json j = HotKeyJson::toJson(k);
    EXPECT_EQ(j["key"]["keyId"], 113);
    EXPECT_FALSE(j["key"].contains("usageCode"));
    EXPECT_EQ(j["modifiers"], ordered_json::array({ "control" }));
    EXPECT_EQ(j["scope"], "system");
    EXPECT_EQ(QString::fromStdString(j["identifier"].get<std::string>()).size(), 36);
    // With no modifiers the JSON holds null, not an empty array, and fromJson must turn that null
    // back into an empty list for the next comparison to hold.
    k.modifiers.clear();
    EXPECT_TRUE(HotKeyJson::toJson(k)["modifiers"].is_null());
    EXPECT_EQ(HotKeyJson::fromJson(HotKeyJson::toJson(k)), k);
    // Two defaults get their own identifiers.
    EXPECT_NE(HotKeyJson::defaultBossKey().identifier, HotKeyJson::defaultBossKey().identifier);
}

TEST(PrefsTypes, LocaleIdsNormaliseDeprecatedCodes)
{
    struct Row {
        LocaleId in;
        QString out;
    };
    // An empty country leaves no trailing underscore, and a pair with nothing deprecated passes
    // through unchanged.
    for (const Row &r : std::vector<Row> { { { "iw", "IL" }, "he_IL" }, { { "in", "" }, "id" },
             { { "de", "DD" }, "de_DE" }, { { "zh", "HK" }, "zh_HK" } })
        EXPECT_EQ(r.in.normalized().name(), r.out);
    EXPECT_EQ(LocaleId::fromQLocale(QLocale(QStringLiteral("zh_HK"))).name(), QStringLiteral("zh_HK"));
}
