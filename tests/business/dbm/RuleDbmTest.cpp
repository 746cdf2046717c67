/*
 * Checks the stores for replace, TXT contents, RSS and role rules, together with RuleFiles, which
 * turns JSON files into records, stores them and encodes them again. Round trips import a fixture
 * into an empty table, list the table and compare the encoded text with the fixture's compact
 * form, so list order, key order and number forms all count. The stores differ on purpose in what
 * they do with known ids and in which writes fire an event. Event checks cover the calls since the
 * last events.take(), which also clears the log.
 */
#include "business/dbm/ReplaceRuleDbm.h"
#include "business/dbm/RoleRuleDbm.h"
#include "business/dbm/RssSourceDbm.h"
#include "business/dbm/RuleFiles.h"
#include "business/dbm/TxtTocRuleDbm.h"
#include "core/StringExt.h"
#include "tests/business/dbm/DbmTestSupport.h"

#include <QRegularExpression>

namespace {

using namespace dbmtest;

// Tests here assert exact ids such as 1 to 6, which holds because the base class starts them on a
// fresh data folder.
class RuleDbmTest : public DbmEventFixture
{
};

// The pattern is "p-" plus the name, so a search for "p-g" can match gamma by its pattern alone.
// The id is left unset, as add hands one out and returns it.
ReplaceRule replaceRule(const char *name, qint64 sortOrder, const char *group = "")
{
    ReplaceRule r;
    r.name = QString::fromUtf8(name);
    r.group = QString::fromUtf8(group);
    r.pattern = QStringLiteral("p-") + r.name;
    r.sortOrder = sortOrder;
    return r;
}

// Keeps the list order, so comparing names also checks the sorting.
QStringList namesOf(const std::vector<ReplaceRule> &rules)
{
    QStringList out;
    for (const auto &r : rules)
        out << r.name;
    return out;
}

TEST_F(RuleDbmTest, ReplaceRulesListPinnedFirstSearchFiveColumnsAndFireAfterEveryWrite)
{
    ReplaceRuleDbm &dbm = *Dbm::replaceRule();
    const qint64 a = await(dbm.add(replaceRule("alpha", 0)));
    const qint64 b = await(dbm.add(replaceRule("beta", 10000, "Ads")));
    await(dbm.add(replaceRule("gamma", 0)));
    EXPECT_EQ(events.take(), QStringList(3, QStringLiteral("ReplaceRuleEvent")));

    // The highest sortOrder comes first: beta with 10000 is the pinned one. alpha and gamma tie at
    // 0 and follow in the order they were added.
    EXPECT_EQ(namesOf(await(dbm.gets())), (QStringList { "beta", "alpha", "gamma" }));
    EXPECT_EQ(namesOf(await(dbm.gets(QStringLiteral("ads")))), QStringList { "beta" }); // group, any case
    EXPECT_EQ(namesOf(await(dbm.gets(QStringLiteral("p-g")))), QStringList { "gamma" }); // pattern
    EXPECT_EQ(await(dbm.gets(QStringLiteral("_"))).size(), 3u); // LIKE wildcard

    ReplaceRule edited = await(dbm.gets()).front();
    edited.replacement = QStringLiteral("x");
    edited.scope = QStringLiteral("book");
    EXPECT_EQ(await(dbm.update(edited)), 1);
    EXPECT_EQ(await(dbm.toggle(a, false)), 1);
    // Rule a is already off from the toggle above but still counts: the result is the number of
    // rows matched, not the number changed.
    EXPECT_EQ(await(dbm.toggleMulti({ a, b }, false)), 2);
    EXPECT_EQ(await(dbm.toggleMulti({}, true)), 0);
    // One event for each of the four calls, the toggleMulti with no ids included.
    EXPECT_EQ(events.take(), QStringList(4, QStringLiteral("ReplaceRuleEvent")));
    const auto rules = await(dbm.gets());
    EXPECT_EQ(rules.front().scope, QStringLiteral("book"));
    EXPECT_FALSE(rules[0].isEnabled);
    EXPECT_FALSE(rules[1].isEnabled);
    EXPECT_TRUE(rules[2].isEnabled);

    EXPECT_EQ(await(dbm.remove(a)), 1);
    EXPECT_EQ(await(dbm.removeIds({})), 0);
    // The unknown id 999 is passed over without an error, so just b counts.
    EXPECT_EQ(await(dbm.removeIds({ b, 999 })), 1);
    await(dbm.addAll({}));
    // Again one event per call, even for the removeIds and addAll that were given nothing. Only
    // gamma is left.
    EXPECT_EQ(events.take(), QStringList(4, QStringLiteral("ReplaceRuleEvent")));
    EXPECT_EQ(await(dbm.count()), 1);
}

TEST_F(RuleDbmTest, ReplaceRuleFileRoundTripsAndImportsTwiceDisabledUnderNewIds)
{
    ReplaceRuleDbm &dbm = *Dbm::replaceRule();
    const QByteArray file = fixture(QStringLiteral("rules/replace_rules.json"));
    EXPECT_EQ(await(RuleFiles::importReplaceRules(dbm, file)), 3);
    // Three rules are stored but one event fires, since the import writes them as one batch.
    EXPECT_EQ(events.take(), QStringList { "ReplaceRuleEvent" });
    // The file's ids are 1..3 and its rules disabled: what a fresh table gives back.
    EXPECT_EQ(RuleFiles::encodeRecords(await(dbm.gets())).toStdString(), canonical(file));

    // Importing again adds three more rules under ids 4 to 6. The ids in the file are not used, so
    // nothing is overwritten or refused.
    EXPECT_EQ(await(RuleFiles::importReplaceRules(dbm, file)), 3);
    const auto all = await(dbm.gets());
    ASSERT_EQ(all.size(), 6u);
    QList<qint64> ids;
    for (const auto &r : all) {
        EXPECT_FALSE(r.isEnabled);
        ids << r.id;
    }
    // The list comes back in display order, not id order, so the ids are sorted before comparing.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (QList<qint64> { 1, 2, 3, 4, 5, 6 }));

    // Reading only parses, so the file's id 7 is still visible here; it is importing that gives
    // new ids.
    const auto old = RuleFiles::readReplaceRules(fixture(QStringLiteral("rules/replace_rule_single_old.json")));
    ASSERT_EQ(old.size(), 1u);
    EXPECT_EQ(old[0].id, 7);
    EXPECT_EQ(old[0].timeoutMillisecond, 1500);
    EXPECT_EQ(old[0].sortOrder, 5);
    EXPECT_FALSE(old[0].isRegex);
    EXPECT_FALSE(old[0].isEnabled);
    // The name is built from the kind, the number of rules and the local time as yyyyMMddhhmmss: 2
    // January 2024, 03:04:05 becomes 20240102030405.
    EXPECT_TRUE(RuleFiles::fileName(RuleFiles::replaceKind, 3, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)))
        == QStringLiteral("JingHuaGuiZe(3)-20240102030405.json"));
}

TEST_F(RuleDbmTest, DamagedRuleFilesFailClearlyAndStoreNothing)
{
    // A fixture and a piece of the error text that importing it must give.
    struct Case {
        const char *file;
        const char *message;
    };
    // These files are broken before the kind of rule matters, so all four importers must report
    // them with the same words.
    const Case cases[] = {
        { "rules/not_json.json", "not JSON" },
        { "rules/item_not_object.json", "item 2 is number" },
        { "rules/deep.json", "nested deeper than 64" },
        { "rules/empty.json", "empty" },
        { "rules/scalar.json", "neither a list nor an object" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const QByteArray bytes = fixture(QString::fromLatin1(c.file));
        // The unary plus turns each captureless lambda into a plain function pointer. Without it
        // the lambdas would have four different types and the braced list could not be looped
        // over. For the same reason the four importers must share one return type.
        for (auto *import : { +[](QByteArray b) { return RuleFiles::importReplaceRules(*Dbm::replaceRule(), b); },
                 +[](QByteArray b) { return RuleFiles::importTxtTocRules(*Dbm::txtTocRule(), b); },
                 +[](QByteArray b) { return RuleFiles::importRssSources(*Dbm::rssSource(), b); },
                 +[](QByteArray b) { return RuleFiles::importRoleRules(*Dbm::roleRule(), b); } }) {
            EXPECT_TRUE(errorOf(import(bytes)).contains(QString::fromLatin1(c.message)));
        }
    }
    // Here a field has the wrong type for its kind of rule, so a file makes sense only with its
    // own importer and the cases are not crossed as above.
    const Case typed[] = {
        { "rules/role_rule_wrong_type.json", "item 2" },
        { "rules/rss_wrong_type.json", "item 2" },
        { "rules/txt_toc_wrong_type.json", "item 2" },
    };
    EXPECT_TRUE(errorOf(RuleFiles::importRoleRules(*Dbm::roleRule(), fixture(QString::fromLatin1(typed[0].file))))
                    .contains(QStringLiteral("item 2")));
    EXPECT_TRUE(errorOf(RuleFiles::importRssSources(*Dbm::rssSource(), fixture(QString::fromLatin1(typed[1].file))))
                    .contains(QStringLiteral("item 2")));
    EXPECT_TRUE(errorOf(RuleFiles::importTxtTocRules(*Dbm::txtTocRule(), fixture(QString::fromLatin1(typed[2].file))))
                    .contains(QStringLiteral("item 2")));
    // Importing is all or nothing: the valid items ahead of a bad one must not be stored either,
    // and a failed import fires no event.
    EXPECT_EQ(await(Dbm::replaceRule()->count()), 0);
    EXPECT_EQ(await(Dbm::txtTocRule()->count()), 0);
    EXPECT_EQ(await(Dbm::rssSource()->count()), 0);
    EXPECT_EQ(await(Dbm::roleRule()->count()), 0);
    EXPECT_EQ(events.take(), QStringList());
}

TEST_F(RuleDbmTest, TxtTocRulesRoundTripAndUpdateFiresNothing)
{
    TxtTocRuleDbm &dbm = *Dbm::txtTocRule();
    const QByteArray file = fixture(QStringLiteral("rules/txt_toc_rules.json"));
    EXPECT_EQ(await(RuleFiles::importTxtTocRules(dbm, file)), 2);
    EXPECT_EQ(RuleFiles::encodeRecords(await(dbm.gets())).toStdString(), canonical(file));
    EXPECT_EQ(events.take(), QStringList { "TxtTocRuleEvent" });

    std::optional<TxtTocRule> second = await(dbm.getBy(2));
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->example, QStringLiteral("Chapter 12 The End"));
    // The stored rule has to survive the trip through JSON and the database with its escapes
    // intact, or it would no longer compile as a regular expression.
    EXPECT_TRUE(QRegularExpression(second->rule).isValid());
    EXPECT_FALSE(await(dbm.getBy(42)).has_value());

    second->name = QStringLiteral("renamed");
    EXPECT_EQ(await(dbm.update(*second)), 1);
    // Unlike the replace rules, an update here is silent, while adding and removing fire.
    EXPECT_EQ(events.take(), QStringList());
    EXPECT_EQ(await(dbm.getBy(2))->name, QStringLiteral("renamed"));

    const auto old = RuleFiles::readTxtTocRules(fixture(QStringLiteral("rules/txt_toc_rule_single_old.json")));
    ASSERT_EQ(old.size(), 1u);
    EXPECT_EQ(old[0].serialNumber, 3);
    EXPECT_EQ(old[0].enable, 0);
    EXPECT_EQ(old[0].example, QString());
    const qint64 id = await(dbm.add(old[0]));
    EXPECT_EQ(id, 3); // the file's id 9 is not kept
    EXPECT_EQ(await(dbm.removeIds({})), 0);
    EXPECT_EQ(await(dbm.remove(id)), 1);
    // Ids 1 to 3 are now all gone and the table is empty, yet the next add below must give 4, not
    // 1.
    EXPECT_EQ(await(dbm.removeIds({ 1, 2 })), 2);
    // The four are the add, the removeIds with no ids, the remove and the removeIds of two rules.
    EXPECT_EQ(events.take(), QStringList(4, QStringLiteral("TxtTocRuleEvent")));
    // Ids are never handed out again: a TXT book names its rule by id.
    EXPECT_EQ(await(dbm.add(old[0])), 4);
}

TEST_F(RuleDbmTest, RssSourcesRoundTripRefuseKnownUrlsAndToggleQuietly)
{
    RssSourceDbm &dbm = *Dbm::rssSource();
    const QByteArray file = fixture(QStringLiteral("rules/rss_sources.json"));
    EXPECT_EQ(await(RuleFiles::importRssSources(dbm, file)), 2);
    EXPECT_EQ(RuleFiles::encodeRecords(await(dbm.gets())).toStdString(), canonical(file));
    EXPECT_EQ(events.take(), QStringList { "RssSourceEvent" });

    // The same file again: one URL is known, so none of it is stored and nothing fires.
    EXPECT_TRUE(errorOf(RuleFiles::importRssSources(dbm, file)).contains(QStringLiteral("UNIQUE constraint failed")));
    // The refused batch leaves the first import as it was: still two rows.
    EXPECT_EQ(await(dbm.count()), 2);
    EXPECT_EQ(events.take(), QStringList());

    EXPECT_EQ(await(dbm.toggle(QStringLiteral("https://blog.example/rss"), true)), 1);
    // An unknown URL is no error; it matches no row and answers 0.
    EXPECT_EQ(await(dbm.toggle(QStringLiteral("https://nowhere.example"), true)), 0);
    EXPECT_EQ(events.take(), QStringList());
    EXPECT_EQ(await(dbm.gets())[1].enabled, 1);

    // Taken before reading, because the reader is expected to stamp lastUpdateTime with the
    // current time; the check below compares against this lower bound.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const auto old = RuleFiles::readRssSources(fixture(QStringLiteral("rules/rss_source_single_old.json")));
    ASSERT_EQ(old.size(), 1u);
    EXPECT_EQ(old[0].enabled, 0); // a JSON true is not an integer
    EXPECT_EQ(old[0].enableJs, 1);
    EXPECT_EQ(old[0].loadWithBaseUrl, 1);
    EXPECT_EQ(old[0].customOrder, 4);
    EXPECT_GE(old[0].lastUpdateTime, before);
    // The flag must be written as a number. A JSON true would be read back as 0, as the enabled
    // check above shows.
    EXPECT_TRUE(old[0].toJson()["enabled"].is_number_integer());

    EXPECT_EQ(await(dbm.remove(QStringLiteral("https://news.example/feed"))), 1);
    EXPECT_EQ(await(dbm.removeIds({ QStringLiteral("https://blog.example/rss"), QStringLiteral("x") })), 1);
    // Two removing calls give two events; the toggles in between added none.
    EXPECT_EQ(events.take(), QStringList(2, QStringLiteral("RssSourceEvent")));
    EXPECT_EQ(await(dbm.count()), 0);
}

// Keeps the list order, so the role rule checks below cover sorting as well as content.
QStringList idsOf(const std::vector<RoleRule> &rules)
{
    QStringList out;
    for (const auto &r : rules)
        out << r.id;
    return out;
}

// Two callers that both find the table empty (the read-aloud service's set-up and the roles
// list) both end with the built-in rules and neither fails.
TEST_F(RuleDbmTest, RoleRuleDefaultsWrittenByTwoCallersAtOnce)
{
    RoleRuleDbm &dbm = *Dbm::roleRule();
    // Both calls are started before either is awaited, so that both can find the table empty.
    // Awaiting the first one here would turn this into two calls in a row and no longer test the
    // overlap.
    auto first = dbm.addDefaults();
    auto second = dbm.addDefaults();
    EXPECT_NO_THROW(await(std::move(first)));
    EXPECT_NO_THROW(await(std::move(second)));
    // Eight and not sixteen: the built-in rules have fixed ids, so the second caller's rules land
    // on the same rows.
    EXPECT_EQ(await(dbm.count()), 8);
}

TEST_F(RuleDbmTest, RoleRulesDefaultsScopeKeywordAndFileRoundTrip)
{
    RoleRuleDbm &dbm = *Dbm::roleRule();
    await(dbm.addDefaults());
    EXPECT_EQ(events.take(), QStringList { "RoleRuleEvent" });
    // The table is already filled, so the second call writes nothing and stays silent.
    await(dbm.addDefaults());
    EXPECT_EQ(events.take(), QStringList());
    EXPECT_EQ(idsOf(await(dbm.gets())),
        (QStringList {
            "female", "femaleOld", "femaleTeenager", "femaleYouth", "male", "maleOld", "maleTeenager", "maleYouth" }));

    // A file that holds built-in ids rewrites those rules instead of failing.
    const QByteArray file = fixture(QStringLiteral("rules/role_rules.json"));
    EXPECT_EQ(await(RuleFiles::importRoleRules(dbm, file)), 3);
    // Of the file's three ids, female and male are built in and a1b2 is new, so eight rules become
    // nine.
    EXPECT_EQ(await(dbm.count()), 9);
    // Empties the table so that the round trip below compares the file's rules alone. The ids are
    // copied into a list before the first remove, so the loop does not depend on the table it is
    // changing.
    for (const QString &id : idsOf(await(dbm.gets())))
        await(dbm.remove(id));
    // Drops the events of the import and the removes.
    events.take();

    EXPECT_EQ(await(RuleFiles::importRoleRules(dbm, file)), 3);
    EXPECT_EQ(RuleFiles::encodeRecords(await(dbm.gets())).toStdString(), canonical(file));

    RoleRule other;
    other.name = QStringLiteral("other book");
    other.regex = QStringLiteral("x");
    other.scope = QStringLiteral("另一本");
    await(dbm.add(other));
    // add fills the empty id in the caller's own object with the MD5 of name, group and regex
    // joined by "|". The group is empty here, hence the two bars in a row. Since the id follows
    // from the content, adding the same rule again collides.
    EXPECT_EQ(other.id, StringExt::md5Code(QStringLiteral("other book||x")));
    EXPECT_TRUE(errorOf(dbm.add(other)).contains(QStringLiteral("UNIQUE")));

    // Asking for one book gives its own rules plus those without a scope; the rule limited to
    // another book is left out.
    EXPECT_EQ(idsOf(await(dbm.gets({}, QStringLiteral("示例书")))), (QStringList { "a1b2", "female", "male" }));
    // Book-limited rules first (scope descending: "示例书" above "另一本"), then by id.
    EXPECT_EQ(idsOf(await(dbm.gets())), (QStringList { "a1b2", other.id, "female", "male" }));
    // The keyword narrows the result further: female and male also apply to this book but do not
    // match it.
    EXPECT_EQ(idsOf(await(dbm.gets(QStringLiteral("narrator"), QStringLiteral("示例书")))), QStringList { "a1b2" });
    EXPECT_EQ(idsOf(await(dbm.gets(QStringLiteral("Ava")))), QStringList()); // custom speaker is not searched
    EXPECT_EQ(idsOf(await(dbm.gets(QStringLiteral("晓晓")))), QStringList { "a1b2" }); // speaker name is

    // Switching a rule off does not hide it: the search below still finds it, with activate false.
    EXPECT_EQ(await(dbm.toggle(QStringLiteral("male"), false)), 1);
    const auto male = await(dbm.gets(QStringLiteral("男性")));
    ASSERT_EQ(male.size(), 1u);
    EXPECT_FALSE(male[0].activate);
    EXPECT_EQ(male[0].message, QStringLiteral("m"));
    EXPECT_FALSE(male[0].matchBefore);

    // Imported rules keep their ids, an empty one filled as add does; a rule of a stored id
    // (here twice in one batch) replaces it instead of failing.
    const auto noId = RuleFiles::readRoleRules(fixture(QStringLiteral("rules/role_rule_single_old.json")));
    ASSERT_EQ(noId.size(), 1u);
    EXPECT_TRUE(noId[0].activate && noId[0].matchAfter && noId[0].matchBefore && !noId[0].isAbstract);
    await(dbm.addAll(noId));
    // The copy differs in its message alone. Both still have an empty id, and as the id is made
    // from name, group and regex, both get the same one.
    RoleRule renamed = noId[0];
    renamed.message = QStringLiteral("again");
    EXPECT_TRUE(errorOf(dbm.addAll({ noId[0], renamed })).isEmpty());
    // Four rules were stored before, and the three additions share one id, so the count is 5.
    EXPECT_EQ(await(dbm.count()), 5);
    const auto stored = await(dbm.gets());
    // The later of two rules with the same id in a batch wins, so the new message is stored
    // exactly once.
    EXPECT_EQ(std::count_if(stored.begin(), stored.end(), [](const RoleRule &r) { return r.message == "again"; }), 1);
}

} // namespace

namespace {

TEST_F(RuleDbmTest, ImportedRoleRulesWithoutAnIdGetOneAsAddGives)
{
    RoleRule r;
    r.name = QStringLiteral("n");
    r.group = QStringLiteral("g");
    r.regex = QStringLiteral("x");
    // The braced list holds a copy of r, so the new id does not show up in r itself and has to be
    // read back from the store. With a group set, the hashed text is "n|g|x".
    await(Dbm::roleRule()->addAll({ r }));
    EXPECT_EQ(idsOf(await(Dbm::roleRule()->gets())), QStringList { StringExt::md5Code(QStringLiteral("n|g|x")) });
}

} // namespace
