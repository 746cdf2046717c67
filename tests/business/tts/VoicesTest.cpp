/*
 * Checks how voice records turn into JSON and back, how the provider of each engine loads and
 * lists its voices, and how a provider's secret is shown, stored and logged. The fixture readies
 * the services before a test asks for the current providers or a database. Coroutines are run to
 * their end with await(), except where a test needs a load that is still waiting. Providers are
 * handed out by reference, so a test that changes one changes the shared state.
 */
#include "business/dbm/DbmRegistry.h"
#include "business/dbm/TtsProviderDbm.h"
#include "business/tts/TtsProviders.h"
#include "business/tts/TtsVoices.h"
#include "context/AppContext.h"
#include "core/StringExt.h"
#include "core/models/JsonRead.h"
#include "tests/business/tts/TtsTestSupport.h"
#include "tests/support/TestUtil.h"

#include <QFile>
#include <QSet>

#include <optional>

#include <gtest/gtest.h>

using testsupport::await;

namespace {

class VoicesTest : public ::testing::Test
{
protected:
    void SetUp() override { ttstest::setUpServices(); }
};

// The expected digests come from md5Code() itself, so the rows pin which text is digested, not the
// digest. The dash in "abc-123" is enough to have the whole id digested; without an id, "azure"
// and "N" are joined by a dash first.
TEST_F(VoicesTest, IdsAreKeptOrDigested)
{
    const struct {
        const char *name;
        const char *json;
        QString id;
    } cases[] = {
        { "letters and digits stay", R"({"id":"abc123"})", QStringLiteral("abc123") },
        { "other ids become their digest", R"({"id":"abc-123"})", StringExt::md5Code(QStringLiteral("abc-123")) },
        { "a numeric id is its text", R"({"id":42})", QStringLiteral("42") },
        { "no id: kind and name", R"({"api":"azure","name":"N"})", StringExt::md5Code(QStringLiteral("azure-N")) },
        { "no id: the identifier", R"({"identifier":"x y"})", StringExt::md5Code(QStringLiteral("x y")) },
    };
    for (const auto &c : cases)
        EXPECT_EQ(TtsVoices::fromJsonText(QString::fromUtf8(c.json)).id, c.id) << c.name;
}

TEST_F(VoicesTest, JsonReadsNumbersFromTextAndWritesEverythingAsText)
{
    EXPECT_EQ(TtsVoices::fromJsonText(QStringLiteral(R"({"customOrder":"7"})")).customOrder, 7);
    EXPECT_EQ(TtsVoices::fromJsonText(QStringLiteral(R"({"customOrder":7})")).customOrder, 7);
    // A boolean is not taken for a number: true gives 0, not 1.
    EXPECT_EQ(TtsVoices::fromJsonText(QStringLiteral(R"({"enabledCookieJar":true})")).enabledCookieJar, 0);
    // Text that is no JSON object gives a default voice, while a field of the wrong type, as the
    // number in "name" below, throws.
    EXPECT_EQ(TtsVoices::fromJsonText(QStringLiteral("not json")).api, TtsApi::system);
    EXPECT_EQ(TtsVoices::fromJsonText(QStringLiteral("[1,2]")).name, QString());
    EXPECT_THROW(TtsVoices::fromJsonText(QStringLiteral(R"({"name":5})")), jsonread::TypeError);

    const ojson empty = TtsVoices::toJson(TtsVoices::empty());
    QStringList keys;
    for (const auto &[k, v] : empty.items()) {
        keys << QString::fromStdString(k);
        EXPECT_TRUE(v.is_string()) << k;
    }
    // Comparing the lists pins the order of the keys too. Text fields other than api that are
    // empty are left out.
    EXPECT_EQ(keys, (QStringList { "api", "customOrder", "concurrentRate", "enabledCookieJar", "lastUpdateTime" }));

    TtsVoice v = ttstest::httpVoice(QStringLiteral("v1"), QStringLiteral("http://127.0.0.1:1/{{speakText}}"));
    v.gender = QStringLiteral("Female");
    const TtsVoice back = TtsVoices::fromJsonText(TtsVoices::toJsonString(v));
    EXPECT_TRUE(TtsVoices::same(back, v));
    // The address is compared by itself, so that the check does not depend on which fields same()
    // looks at.
    EXPECT_EQ(back.url, v.url);
}

TEST_F(VoicesTest, NoStoredVoiceFallsBackToTheSystemsMandarinVoice)
{
    const TtsVoice v = await(TtsVoices::fromString(QString()));
    EXPECT_EQ(v.api, TtsApi::system);
    EXPECT_EQ(v.locale, QStringLiteral("zh-CN")); // espeak-ng's Mandarin
    const TtsVoice stored = ttstest::httpVoice(QStringLiteral("h1"), QStringLiteral("http://127.0.0.1:1/"));
    EXPECT_TRUE(TtsVoices::same(await(TtsVoices::fromString(TtsVoices::toJsonString(stored))), stored));
}

TEST_F(VoicesTest, ProvidersByKindLocalesAndTheShownLocale)
{
    TtsProviders &providers = TtsProviders::current();
    // The addresses are compared: amazon has no state of its own and shares the system provider's.
    EXPECT_EQ(&providers.byApi(TtsApi::amazon), &providers.byApi(TtsApi::system));

    // Chinese locales come first, Cantonese included, then the others; the input mixes them on
    // purpose.
    EXPECT_EQ(ProviderState::sortedLocales({ "en-US", "zh-TW", "fr-FR", "zh-CN", QStringLiteral("粤语") }),
        (QStringList { "zh-CN", "zh-TW", QStringLiteral("粤语"), "en-US", "fr-FR" }));
    ProviderState &p = providers.byApi(TtsApi::http);
    p.locales = { QStringLiteral("en-US"), QStringLiteral("ZH-CN") };
    p.settings.reserved = QStringLiteral("en-US");
    EXPECT_EQ(p.showLocale(), QStringLiteral("en-US"));
    // "de" is not among the locales, so the Chinese one is shown although it stands second.
    p.settings.reserved = QStringLiteral("de");
    EXPECT_EQ(p.showLocale(), QStringLiteral("ZH-CN"));
    p.locales.clear();
    EXPECT_EQ(p.showLocale(), QString());
    // Nothing but showLocale() ran since "de" was set, so the call also writes to the settings: a
    // choice that cannot be shown is dropped.
    EXPECT_EQ(p.settings.reserved, QString());
}

TEST_F(VoicesTest, TwoLoadsTogetherAskTheEngineOnce)
{
    ProviderState &p = TtsProviders::current().byApi(TtsApi::system);
    int refreshes = 0;
    // The pointers are parameters, which the coroutine copies into its frame. Both loads are
    // started before either is awaited, so the second finds the first under way; two separate
    // loads would count 4 refreshes.
    auto both = [](ProviderState *p, int *refreshes) -> QCoro::Task<void> {
        auto refresh = [refreshes] { ++*refreshes; };
        auto first = p->loadVoices(refresh);
        auto second = p->loadVoices(refresh);
        co_await std::move(first);
        co_await std::move(second);
    };
    await(both(&p, &refreshes));
    EXPECT_EQ(refreshes, 2); // one load: on at its start, off at its end
    ASSERT_FALSE(p.locales.isEmpty());
    EXPECT_FALSE(p.loading);
    EXPECT_TRUE(p.locales.first().startsWith(QLatin1String("zh")) || p.locales.first().contains(QChar(0x7ca4)));
}

// A load still waiting for its engine when its application context ends leaves the freed
// provider alone: it neither fills it nor calls the page back. (The HTTP voices come from the
// database; its answer reaches the load only after the context is gone.)
TEST_F(VoicesTest, ALoadThatOutlivesItsContextTouchesNothing)
{
    int refreshes = 0;
    // Declared outside the block, so that the task outlives the inner context.
    std::optional<QCoro::Task<void>> load;
    {
        AppContext inner;
        ttstest::setUpServices();
        load = TtsProviders::current().byApi(TtsApi::http).loadVoices([&refreshes] { ++refreshes; });
        // The call at the load's start has been made; the one at its end is still due.
        EXPECT_EQ(refreshes, 1);
    }
    EXPECT_TRUE(testsupport::waitUntil([&] { return load->isReady(); }));
    EXPECT_EQ(refreshes, 1);
}

TEST_F(VoicesTest, SecretsAreMaskedInTextSealedAtRestAndAppliedOnlyWhenSaved)
{
    TtsProvider edited;
    edited.api = TtsApi::azure;
    edited.appSecret = QStringLiteral("sk-very-secret-key-0042");
    edited.region = QStringLiteral("westus");
    const QString text = TtsProviderText::redacted(edited);
    EXPECT_FALSE(text.contains(QStringLiteral("very-secret")));
    // Of the secret only the last two characters show; one as short as "abc" shows none.
    EXPECT_TRUE(text.contains(QStringLiteral("••••42")));
    EXPECT_EQ(TtsProviderText::masked(QStringLiteral("abc")), QStringLiteral("••••"));

    // Capturing starts before the save, so that whatever the save logs is searched.
    testsupport::LogCapture log;
    ProviderState &azure = TtsProviders::current().byApi(TtsApi::azure);
    EXPECT_TRUE(await(TtsProviders::current().save(edited)));
    EXPECT_EQ(azure.settings.appSecret, edited.appSecret);
    EXPECT_EQ(await(Dbm::ttsProvider()->get(QStringLiteral("azure")))->appSecret, edited.appSecret);
    EXPECT_FALSE(log.text().contains(QStringLiteral("very-secret")));

    // The databases are closed first, so that the bytes read are those left on disk.
    Dbm::closeAll();
    QFile file(Dbm::_getShared().db().path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("sk-very-secret-key-0042"));
}

} // namespace
