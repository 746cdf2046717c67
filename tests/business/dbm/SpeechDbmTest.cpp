/*
 * Checks the stores for voices, speech providers and listening records. The tests compare what a
 * store hands back with what raw SQL finds in the table, which is how sealing shows: callers get
 * plain text while the columns hold protected text. Other checks cover how ids are filled in,
 * which writes fire a VoiceEvent, and how saves started together end in one row. Taking the
 * recorded events empties them, so each expected list covers the calls since the last take.
 */
#include "business/dbm/SpeechRecordDbm.h"
#include "business/dbm/TtsProviderDbm.h"
#include "business/dbm/TtsVoiceDbm.h"
#include "core/StringExt.h"
#include "platform/SecretStore.h"
#include "tests/business/dbm/DbmTestSupport.h"

namespace {

using namespace dbmtest;

class SpeechDbmTest : public DbmEventFixture
{
};

TtsVoice voice(const char *id, TtsApi api, const char *url = "")
{
    TtsVoice v;
    v.id = QString::fromUtf8(id);
    v.name = QStringLiteral("n-") + v.id;
    v.api = api;
    v.url = QString::fromUtf8(url);
    // A trial time well above the 100 ms limit, so a 0 read later shows that the store cleared it
    // and not that it was never set.
    v.customOrder = 777;
    return v;
}

TEST_F(SpeechDbmTest, VoicesFillIdsReplaceAndFireOnlyForNonSystemKinds)
{
    TtsVoiceDbm &dbm = *Dbm::ttsVoice();
    std::vector<TtsVoice> none;
    // An empty batch is accepted and fires nothing.
    await(dbm.addAll(none));
    std::vector<TtsVoice> system { voice("sys1", TtsApi::system), voice("zh-CN-1", TtsApi::system) };
    await(dbm.addAll(system));
    // addAll changes the caller's vector in place: the id "zh-CN-1" is replaced by its MD5 and the
    // trial time is zeroed, so the caller ends up holding the stored ids.
    EXPECT_EQ(system[1].id, StringExt::md5Code(QStringLiteral("zh-CN-1")));
    EXPECT_EQ(system[0].customOrder, 0);
    EXPECT_EQ(events.take(), QStringList());
    std::vector<TtsVoice> onnx { voice("m1", TtsApi::onnx, "modelA"), voice("m2", TtsApi::onnx, "modelB") };
    await(dbm.addAll(onnx));
    await(dbm.addAll(onnx)); // replaces
    EXPECT_EQ(events.take(), QStringList(2, QStringLiteral("VoiceEvent")));

    TtsVoice sys = voice("", TtsApi::system);
    // With no id given, a system voice takes the MD5 of its identifier. The HTTP voice below has
    // none and takes the MD5 of its kind and name, "http-" followed by "n-".
    sys.identifier = QStringLiteral("com.voice.one");
    await(dbm.add(sys));
    EXPECT_EQ(sys.id, StringExt::md5Code(QStringLiteral("com.voice.one")));
    TtsVoice http = voice("", TtsApi::http);
    await(dbm.add(http));
    EXPECT_EQ(http.id, StringExt::md5Code(QStringLiteral("http-n-")));
    // Only the HTTP voice fired; adding the system voice stayed silent.
    EXPECT_EQ(events.take(), QStringList { "VoiceEvent" });
    // A single add does not replace an existing row as addAll does, so the same id fails.
    EXPECT_TRUE(errorOf(dbm.add(http)).contains(QStringLiteral("UNIQUE constraint failed")));

    EXPECT_EQ(await(dbm.getsByApi(QStringLiteral("onnx"))).size(), 2u);
    const auto a = await(dbm.getsByApi(QStringLiteral("onnx"), QStringLiteral("modelA")));
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].id, QStringLiteral("m1"));
    // Passing an empty model is not the same as leaving it out: it is still a filter, and neither
    // row has an empty url.
    EXPECT_EQ(await(dbm.getsByApi(QStringLiteral("onnx"), QString())).size(), 0u);

    // Trials of 100 ms or less read as none.
    for (qint64 stored : { 95, 100, 101, 100000 }) {
        TtsVoice v = a[0];
        v.customOrder = stored;
        await(dbm.updateCustomOrder(v));
        EXPECT_EQ(await(dbm.get(QStringLiteral("m1")))->customOrder, stored <= 100 ? 0 : stored);
    }
    EXPECT_FALSE(await(dbm.get(QStringLiteral("nope"))).has_value());

    EXPECT_EQ(await(dbm.deleteOnnx(QStringLiteral("modelA"))), 1);
    // The three system voices are sys1, the one renamed from zh-CN-1, and the one made from its
    // identifier.
    EXPECT_EQ(await(dbm.deleteApi(QStringLiteral("system"))), 3);
    EXPECT_EQ(await(dbm.deleteAll({ http.id, QStringLiteral("m2") })), 2);
    EXPECT_EQ(await(dbm.remove(QStringLiteral("m2"))), 0);
    // Neither saving a trial time nor deleting voices fires an event, even for kinds whose add
    // does.
    EXPECT_EQ(events.take(), QStringList());
}

TEST_F(SpeechDbmTest, ResetIdsRewritesBadIdsOnceAndZeroesTrials)
{
    TtsVoice bad = voice("zh-CN-1", TtsApi::azure);
    TtsVoice good = voice("okId", TtsApi::system);
    // Written as an older version would have: ids as they came, a trial time kept.
    await(mainDb().insert(tables::companion(bad)));
    await(mainDb().insert(tables::companion(good)));
    await(Dbm::ttsVoice()->resetIds());
    const auto rows = await(mainDb().select(tables::ttsVoice()));
    ASSERT_EQ(rows.size(), 2u);
    QStringList ids;
    for (const auto &v : rows) {
        ids << v.id;
        EXPECT_EQ(v.customOrder, 0);
    }
    // The select gives no order, so both lists are sorted before they are compared.
    ids.sort();
    QStringList expected { QStringLiteral("okId"), StringExt::md5Code(QStringLiteral("zh-CN-1")) };
    expected.sort();
    EXPECT_EQ(ids, expected);
    // The whole pass fires one event, although it changed both rows.
    EXPECT_EQ(events.take(), QStringList { "VoiceEvent" });
}

TEST_F(SpeechDbmTest, ProviderSecretsAreSealedAtRestAndReadBackPlain)
{
    TtsProviderDbm &dbm = *Dbm::ttsProvider();
    TtsProvider p;
    p.api = TtsApi::xunfei;
    p.appId = QStringLiteral("app");
    p.appKey = QStringLiteral("key-123");
    p.appSecret = QStringLiteral("secret-456");
    EXPECT_EQ(await(dbm.update(p)), 1); // inserted: its row id
    p.region = QStringLiteral("cn");
    EXPECT_EQ(await(dbm.update(p)), 1); // changed in place
    EXPECT_EQ(await(dbm.gets()).size(), 1u);

    // Raw SQL bypasses the store's unsealing and shows what is really in the columns. The key and
    // the secret are both looked at, since each is sealed on its own.
    const auto raw = await(mainDb().customSelect(QStringLiteral("SELECT api_key, api_secret FROM tts_provider;")));
    const QString storedKey = raw.front().text(QStringLiteral("api_key"));
    EXPECT_TRUE(SecretStore::isProtected(storedKey));
    EXPECT_FALSE(storedKey.contains(QStringLiteral("key-123")));
    EXPECT_FALSE(raw.front().text(QStringLiteral("api_secret")).contains(QStringLiteral("secret-456")));

    const auto back = await(dbm.get(QStringLiteral("xunfei")));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->appKey, QStringLiteral("key-123"));
    EXPECT_EQ(back->appSecret, QStringLiteral("secret-456"));
    EXPECT_EQ(back->region, QStringLiteral("cn"));

    // A value an older version stored in the clear reads unchanged and is sealed on its next write.
    await(mainDb().customStatement(QStringLiteral("UPDATE tts_provider SET api_key = 'plain-old';")));
    TtsProvider old = *await(dbm.get(QStringLiteral("xunfei")));
    EXPECT_EQ(old.appKey, QStringLiteral("plain-old"));
    // Reading alone left the provider's column as it was for this check; saving the value read,
    // otherwise unchanged, is what seals it.
    await(dbm.update(old));
    const auto resealed = await(mainDb().customSelect(QStringLiteral("SELECT api_key FROM tts_provider;")));
    EXPECT_TRUE(SecretStore::isProtected(resealed.front().text(QStringLiteral("api_key"))));
    EXPECT_FALSE(await(dbm.get(QStringLiteral("azure"))).has_value());

    // Two saves of a new provider at once: one row, no failed insert.
    TtsProvider azure;
    azure.api = TtsApi::azure;
    // Both saves are started before either is awaited, so the second begins while the row may not
    // exist yet. The first answers its new row id and the second the count of changed rows, 1.
    auto first = dbm.update(azure);
    auto second = dbm.update(azure);
    EXPECT_GT(await(std::move(first)), 0);
    EXPECT_EQ(await(std::move(second)), 1); // changed in place
    EXPECT_EQ(await(dbm.gets()).size(), 2u);
}

// An HTTP voice's request rule may carry a key in its URL and its headers an Authorization:
// both are sealed at rest like the other secrets, and rows an older version stored in the clear
// read unchanged and are sealed on that read.
TEST_F(SpeechDbmTest, VoiceUrlKeysAndHeadersAreSealedAtRest)
{
    TtsVoiceDbm &dbm = *Dbm::ttsVoice();
    const QString url = QStringLiteral("https://speech.example/v1?key=sk-live-123&t={{speakText}}");
    const QString header = QStringLiteral(R"({"Authorization":"Bearer tok-456"})");
    // The temporary UTF-8 bytes live until the end of this statement, which is long enough because
    // voice() copies them into a QString.
    TtsVoice paid = voice("paid", TtsApi::http, url.toUtf8().constData());
    paid.header = header;
    await(dbm.add(paid));
    // Queries afresh on each call, so the checks after a write or a sealing read see the current
    // columns.
    auto raw = [this] {
        return await(mainDb().customSelect(QStringLiteral("SELECT id, url, header FROM voice ORDER BY id;")));
    };
    // True only when both columns are sealed. An id that is not in the table gives false, so a
    // missing row fails the check instead of passing it.
    auto sealedIn = [&](const QString &id) {
        for (const auto &row : raw())
            if (row.text(QStringLiteral("id")) == id)
                return SecretStore::isProtected(row.text(QStringLiteral("url")))
                    && SecretStore::isProtected(row.text(QStringLiteral("header")));
        return false;
    };
    EXPECT_TRUE(sealedIn(QStringLiteral("paid")));
    for (const auto &row : raw()) {
        EXPECT_FALSE(row.text(QStringLiteral("url")).contains(QStringLiteral("sk-live")));
        EXPECT_FALSE(row.text(QStringLiteral("header")).contains(QStringLiteral("tok-456")));
    }
    const auto back = await(dbm.get(QStringLiteral("paid")));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->url, url);
    EXPECT_EQ(back->header, header);
    // The filter is given in plain text though the column holds sealed text, so callers never need
    // the sealed form.
    EXPECT_EQ(await(dbm.getsByApi(QStringLiteral("http"), url)).size(), 1u) << "matched by its plain rule";

    // Stored in the clear by an older version.
    await(mainDb().customStatement(QStringLiteral(
        "UPDATE voice SET url = 'https://old.example/?key=plain', header = 'Authorization: old' WHERE id = 'paid';")));
    // This read has to come before the sealedIn check below, because the read itself seals the
    // row. The get after that shows that the newly sealed value still opens to the same text.
    const auto old = await(dbm.getsByApi(QStringLiteral("http")));
    ASSERT_EQ(old.size(), 1u);
    EXPECT_EQ(old[0].url, QStringLiteral("https://old.example/?key=plain"));
    EXPECT_EQ(old[0].header, QStringLiteral("Authorization: old"));
    EXPECT_TRUE(sealedIn(QStringLiteral("paid"))) << "the clear row was sealed when read";
    EXPECT_EQ(await(dbm.get(QStringLiteral("paid")))->url, QStringLiteral("https://old.example/?key=plain"));
}

TEST_F(SpeechDbmTest, SpeechRecordsAddListeningTimeAndKeepTheirStart)
{
    SpeechRecordDbm &dbm = *Dbm::speechRecord();
    await(dbm.record(QStringLiteral("u"), QStringLiteral("first name"), 2, 1500, 0.25));
    SpeechRecord r = *await(dbm.get(QStringLiteral("u")));
    EXPECT_EQ(r.duration, 1500);
    // The start is set back by the time listened: a first record of 1500 ms begins 1500 ms before
    // its last read.
    EXPECT_EQ(r.lastRead - r.firstRead, 1500);
    const qint64 firstRead = r.firstRead;

    // A later record adds its time, 1500 + 1000 = 2500, and moves the chapter and progress. The
    // start and the first book name stay as they were.
    EXPECT_EQ(await(dbm.record(QStringLiteral("u"), QStringLiteral("renamed"), 3, 1000, 0.75)), 1);
    r = *await(dbm.get(QStringLiteral("u")));
    EXPECT_EQ(r.duration, 2500);
    EXPECT_EQ(r.firstRead, firstRead);
    EXPECT_EQ(r.bookName, QStringLiteral("first name"));
    EXPECT_EQ(r.chapterIdx, 3);
    EXPECT_DOUBLE_EQ(r.progress, 0.75);
    // Forty characters end at the opening quote of the third key, so this fixes the order of the
    // first two fields and leaves out the values after them.
    EXPECT_EQ(r.toString().left(40), QStringLiteral("{\"bookUrl\":\"u\",\"bookName\":\"first name\",\""));

    // Records made at once (a stop's and the next start's) all count, and the last one made sets the place.
    std::vector<QCoro::Task<qint64>> running;
    for (int i = 0; i < 8; ++i)
        running.push_back(dbm.record(QStringLiteral("u"), QStringLiteral("x"), 10 + i, 100, 0.0));
    for (auto &task : running)
        await(std::move(task));
    r = *await(dbm.get(QStringLiteral("u")));
    // 2500 plus eight times 100 is 3300; a lost update would leave less. The last of the eight was
    // made with chapter 10 + 7 = 17.
    EXPECT_EQ(r.duration, 3300);
    EXPECT_EQ(r.chapterIdx, 17);
    // The finished tasks have been moved from and must not be awaited again by the next loop.
    running.clear();
    // The same race with no row to start from: the four records must share one insert and add up
    // to 400.
    for (int i = 0; i < 4; ++i)
        running.push_back(dbm.record(QStringLiteral("new"), QStringLiteral("n"), i, 100, 0.0));
    for (auto &task : running)
        await(std::move(task));
    EXPECT_EQ(await(dbm.get(QStringLiteral("new")))->duration, 400);

    EXPECT_EQ(await(dbm.remove(QStringLiteral("other"))), 0);
    EXPECT_EQ(await(dbm.remove(QStringLiteral("u"))), 1);
    EXPECT_FALSE(await(dbm.get(QStringLiteral("u"))).has_value());
    EXPECT_EQ(events.take(), QStringList());
}

} // namespace
