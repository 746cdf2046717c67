/*
 * Writes records into SQLite tables and reads them back, pinning what changes on the way between
 * record, value set and row. A record becomes a db::Companion, an insert or update stores it, and
 * a typed select maps the row to a record again; customSelect shows the stored text, and
 * customStatement plants values that the typed path would not write. Database calls go through
 * await, or through errorOf where a failure is expected, so the steps of a test happen in order.
 * Tests use database files of their own names, so rows from one do not disturb the counts in
 * another.
 */
#include "tests/business/db/DbTestUtil.h"

#include "business/dbm/DbmRegistry.h"
#include "platform/SecretStore.h"

using namespace dbtest;

namespace {

// Compares value sets instead of records: the record read back goes through fromRecord again and
// is matched entry by entry with the set that was inserted. Record types therefore need no
// equality operator, and a mismatch is reported under its column name. The table must be empty
// beforehand, because exactly one row is expected afterwards.
template <typename R> void roundTrip(ReaderDatabase &db, const db::Table<R> &table)
{
    SCOPED_TRACE(table.name().toStdString());
    const R written = sample(table, 3);
    const db::Companion in = table.fromRecord(written);
    // Capturing in by reference is fine here because await returns after the insert has run, while
    // in is still in scope.
    await(db.run<qint64>([&](db::Connection &c) { return db::insertRow(c, in); }));
    const auto rows = await(db.select(table));
    // An ASSERT leaves just this helper, so front() is not reached on an empty result and the
    // caller still goes on to its next table.
    ASSERT_EQ(rows.size(), 1u);
    const db::Companion out = table.fromRecord(rows.front());
    // The index i is used for both value sets and for the column list, so entries must stay in
    // declaration order. Each entry is dereferenced, which requires fromRecord to fill every
    // column.
    for (size_t i = 0; i < in.entries().size(); ++i)
        EXPECT_EQ(*in.entries()[i], *out.entries()[i]) << table.def().columns[i].name.toStdString();
}

// All tables share one database file, and each may be listed once: a second call would either
// collide on the key or leave two rows where roundTrip expects one. The list is kept by hand, so a
// new table is not covered until it gets a line here.
TEST(RoundTrip, EveryTableReadsBackWhatItStored)
{
    ReaderDatabase db(dataPath(QStringLiteral("rt.sqlite")));
    roundTrip(db, db.bookTable());
    roundTrip(db, db.bookGroupTable());
    roundTrip(db, db.bookSourceTable());
    roundTrip(db, db.bookmarkTable());
    roundTrip(db, db.cacheTable());
    roundTrip(db, db.cacheBookTable());
    roundTrip(db, db.chapterTable());
    roundTrip(db, db.chapterContentTable());
    roundTrip(db, db.cookieTable());
    roundTrip(db, db.crashSourceTable());
    roundTrip(db, db.dialogRecordTable());
    roundTrip(db, db.dictRuleTable());
    roundTrip(db, db.discoveryTable());
    roundTrip(db, db.downTaskTable());
    roundTrip(db, db.httpTtsTable());
    roundTrip(db, db.interceptorTable());
    roundTrip(db, db.keyboardAssistTable());
    roundTrip(db, db.readRecordTable());
    roundTrip(db, db.replaceRuleTable());
    roundTrip(db, db.roleRuleTable());
    roundTrip(db, db.roomMasterTableTable());
    roundTrip(db, db.rssArticleTable());
    roundTrip(db, db.rssReadRecordTable());
    roundTrip(db, db.rssSourceTable());
    roundTrip(db, db.rssStarTable());
    roundTrip(db, db.rssSubTable());
    roundTrip(db, db.searchBookTable());
    roundTrip(db, db.searchKeywordTable());
    roundTrip(db, db.serverTable());
    roundTrip(db, db.siteTable());
    roundTrip(db, db.speechRecordTable());
    roundTrip(db, db.ttsProviderTable());
    roundTrip(db, db.txtTocRuleTable());
    roundTrip(db, db.ttsVoiceTable());
    roundTrip(db, db.webDavItemTable());
    roundTrip(db, db.engineTable());
    roundTrip(db, db.historyTable());
    roundTrip(db, db.noticeRecordTable());
}

// Builds a row by hand and maps it without a database, then damages one thing at a time. A NULL in
// a required column and a column name that is not found must both throw, so bad data does not turn
// into a default value.
TEST(RowMapping, NullOrMissingColumnIsAnErrorNotADefault)
{
    const auto &t = tables::book();
    db::SqlRow row;
    for (const auto &c : t.def().columns) {
        row.names << c.name;
        // The filler just has to match the kind of the column: 1 for integers and the text x for
        // the rest.
        row.values.push_back(
            c.kind == db::ColumnKind::integer ? db::SqlValue(qint64(1)) : db::SqlValue(QStringLiteral("x")));
    }
    EXPECT_NO_THROW(t.map(row));
    row.values[4] = db::SqlValue(); // name
    EXPECT_THROW(t.map(row), db::SqlError);
    // Restores the value first, so the next throw can come just from the renamed column and not
    // from the NULL.
    row.values[4] = QStringLiteral("n");
    // The mapper now looks for book_url and finds b.book_url, which without a prefix argument
    // counts as missing.
    row.names[0] = QStringLiteral("b.book_url");
    EXPECT_THROW(t.map(row), db::SqlError);
    // Under a prefix every column is looked up as prefix "." name.
    for (QString &n : row.names)
        if (!n.startsWith(QStringLiteral("b.")))
            n = QStringLiteral("b.") + n;
    // The first name already had its prefix from the step above, which is why the loop skips it;
    // otherwise it would become b.b.book_url and the lookup would fail.
    EXPECT_EQ(t.map(row, QStringLiteral("b")).name, QStringLiteral("n"));
}

// Enumerations are stored by name in text columns. SQL accepts an unknown name, so the error
// appears at the next select, when the row is mapped, and it fails the whole query.
TEST(RowMapping, UnknownEnumerationNameMakesTheQueryFail)
{
    ReaderDatabase db(dataPath(QStringLiteral("enum.sqlite")));
    TtsProvider p;
    p.api = TtsApi::azure;
    await(db.insert(tables::companion(p)));
    // Reading the good value first shows that the later failure comes from the changed text and
    // not from the insert.
    EXPECT_EQ(await(db.select(db.ttsProviderTable())).front().api, TtsApi::azure);
    await(db.customStatement(QStringLiteral("UPDATE tts_provider SET api = 'nope';")));
    EXPECT_TRUE(errorOf(db.select(db.ttsProviderTable())).contains(QStringLiteral("No enum value with that name")));
    DownTask t = DownTask::empty();
    await(db.insert(tables::companion(t)));
    await(db.customStatement(QStringLiteral("UPDATE down_task SET status = 'paused';")));
    // For the task status just the presence of an error is required; its wording is not pinned as
    // it is for the provider.
    EXPECT_FALSE(errorOf(db.select(db.downTaskTable())).isEmpty());
}

// The customIntro column serves two purposes. A text set by the user wins; without one, an
// attached source is serialized into it; with neither, it holds an empty text.
TEST(BookValueSet, CustomIntroCarriesTheSource)
{
    Book b;
    b.bookUrl = QStringLiteral("https://b/1");
    EXPECT_EQ(tables::companion(b).entry(QStringLiteral("customIntro")), db::SqlValue(QString()));
    b.source = std::make_shared<BookSource>(BookSource::empty());
    b.source->bookSourceUrl = QStringLiteral("https://src");
    // The entry is an optional holding a variant, so it is dereferenced and then read as text.
    // Parsing it again checks the content without depending on the exact serialized form.
    const QString embedded = std::get<QString>(*tables::companion(b).entry(QStringLiteral("customIntro")));
    EXPECT_EQ(BookSource::fromString(embedded)->bookSourceUrl, QStringLiteral("https://src"));
    // The source is still attached at this point, so this shows that the user's text takes
    // precedence over it.
    b.customIntro = QStringLiteral("mine");
    EXPECT_EQ(tables::companion(b).entry(QStringLiteral("customIntro")), db::SqlValue(QStringLiteral("mine")));
    // The double negation means that rowidEntry must be true for the book table.
    EXPECT_FALSE(tables::book().def().rowidEntry == false);
}

// Covers what storing a book source changes: one slash is cut from the key, jsLib is not kept, and
// rule objects become JSON text. The second half feeds stored rule texts back through the reader
// to fix which ones are accepted.
TEST(BookSourceTable, KeyLosesOneTrailingSlashAndRulesAreJson)
{
    ReaderDatabase db(dataPath(QStringLiteral("src.sqlite")));
    BookSource s = BookSource::empty();
    // Two slashes tell cutting one from cutting all: the stored key must still end in a single
    // slash.
    s.bookSourceUrl = QStringLiteral("https://a.example//");
    s.jsLib = QStringLiteral("ignored");
    s.ruleSearch.bookList = QStringLiteral("class.list");
    await(db.insert(tables::companion(s)));
    const auto rows = await(db.customSelect(QStringLiteral("SELECT * FROM book_sources;")));
    EXPECT_EQ(rows.front().text(QStringLiteral("book_source_url")), QStringLiteral("https://a.example/"));
    EXPECT_EQ(rows.front().text(QStringLiteral("js_lib")), QString());
    // Rule objects are written with their empty fields included. The comparison is on exact text,
    // so the order of the keys matters too, as the longer text below shows with its alphabetical
    // keys.
    EXPECT_EQ(rows.front().text(QStringLiteral("rule_review")), QStringLiteral("{\"review\":\"\"}"));
    EXPECT_EQ(rows.front().text(QStringLiteral("rule_explore")),
        QStringLiteral(
            "{\"author\":\"\",\"bookList\":\"\",\"bookUrl\":\"\",\"coverUrl\":\"\",\"intro\":\"\",\"kind\":\"\","
            "\"lastChapter\":\"\",\"name\":\"\",\"wordCount\":\"\"}"));
    EXPECT_EQ(await(db.select(db.bookSourceTable())).front().ruleSearch.bookList, QStringLiteral("class.list"));

    struct Case {
        const char *stored;
        bool fails;
        const char *bookList;
    };
    // Empty text and an empty object give default rules, and an unknown key is ignored. A number
    // where text belongs, an array at the root and text that is not JSON must each fail the
    // select.
    const Case cases[]
        = { { "", false, "" }, { "{}", false, "" }, { "{\"bookList\":\"x\",\"extra\":\"y\"}", false, "x" },
              { "{\"bookList\":3}", true, "" }, { "[1]", true, "" }, { "not json", true, "" } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        // Binding the text spares escaping the quotes inside the JSON samples.
        std::vector<db::SqlValue> binds { db::SqlValue(QString::fromUtf8(c.stored)) };
        // There is no WHERE because the table holds a single row. Each case overwrites the
        // previous text, so the cases do not depend on their order, even after a failing one.
        await(db.customStatement(QStringLiteral("UPDATE book_sources SET rule_search = ?;"), binds));
        if (c.fails) {
            EXPECT_FALSE(errorOf(db.select(db.bookSourceTable())).isEmpty());
        } else {
            EXPECT_EQ(
                await(db.select(db.bookSourceTable())).front().ruleSearch.bookList, QString::fromUtf8(c.bookList));
        }
    }
}

// A trailing slash is cut from url and icon while percent escapes stay as they are, so %2F and %26
// are not decoded. Times lose their milliseconds.
TEST(SiteTable, UrlsStoredAsGivenDatesOnTheWholeSecond)
{
    ReaderDatabase db(dataPath(QStringLiteral("site.sqlite")));
    Site s = Site::unique(QStringLiteral("n"), QStringLiteral("https://x.example/a%2Fb?q=%26/"),
        QStringLiteral("https://x.example/i.png/"));
    // The 900 ms tell cutting from rounding: the value reads back as 1700000000000, where rounding
    // would give 1700000001000.
    s.createAt = QDateTime::fromMSecsSinceEpoch(1700000000900);
    s.updateAt = s.createAt;
    await(db.insert(tables::companion(s)));
    // The second argument redirects the same record to the engines table, so one Site type serves
    // both tables.
    await(db.insert(tables::companion(s, db.engineTable())));
    const auto fav = await(db.select(db.siteTable()));
    ASSERT_EQ(fav.size(), 1u);
    EXPECT_EQ(fav.front().url, QStringLiteral("https://x.example/a%2Fb?q=%26"));
    EXPECT_EQ(fav.front().icon, QStringLiteral("https://x.example/i.png"));
    EXPECT_EQ(fav.front().createAt.toMSecsSinceEpoch(), 1700000000000);
    // Building the site again from the shortened url, and without the icon, gives the same id. The
    // trailing slash and the icon therefore do not affect the identity.
    EXPECT_EQ(Site::unique(QStringLiteral("n"), fav.front().url).id, fav.front().id);
    EXPECT_EQ(await(db.select(db.engineTable())).front().id, s.id);
}

// Compares the full value set used for inserting with dynamicCompanion, which is meant for
// progress updates. The latter writes the progress but leaves descriptive columns such as folder
// alone, and sets the times itself.
TEST(DownTaskTable, InsertAndProgressValueSets)
{
    ReaderDatabase db(dataPath(QStringLiteral("down.sqlite")));
    DownTask t = DownTask::empty();
    t.url = QStringLiteral("https://d.example/f%3Fx/");
    t.completeAt = 0;
    await(db.insert(tables::companion(t)));
    // The condition is built from the original id and reused for both updates.
    const auto idCond = db.downTaskTable().col(QStringLiteral("id")).eq(t.id);
    DownTask read = await(db.select(db.downTaskTable())).front();
    EXPECT_EQ(read.url, QStringLiteral("https://d.example/f%3Fx"));
    EXPECT_FALSE(read.resumeData.has_value());

    // This change must not reach the database; the check on folder below compares with the
    // original task.
    read.folder = QStringLiteral("changed in memory");
    read.completedUnitCount = 10;
    read.status = DownStatus::resumed;
    // A marker that must not be stored: the update has to put a later time in its place, hence the
    // check for more than 5.
    read.updateAt = 5;
    await(db.update(tables::dynamicCompanion(read), idCond));
    DownTask progressed = await(db.select(db.downTaskTable())).front();
    EXPECT_EQ(progressed.folder, t.folder);
    EXPECT_EQ(progressed.completedUnitCount, 10);
    EXPECT_GT(progressed.updateAt, 5);
    EXPECT_EQ(progressed.completeAt, 0);
    EXPECT_FALSE(progressed.resumeData.has_value());

    // Reaching finished is what fills completeAt. It stayed 0 through the resumed update above and
    // must now be positive.
    progressed.status = DownStatus::finished;
    await(db.update(tables::dynamicCompanion(progressed), idCond));
    const DownTask done = await(db.select(db.downTaskTable())).front();
    EXPECT_EQ(done.status, DownStatus::finished);
    EXPECT_GT(done.completeAt, 0);
}

// Inserts two rows, deletes the one with id 2 and expects the next insert to get 3. A plain SQLite
// rowid would hand out 2 again, since it continues from the highest id still present;
// AUTOINCREMENT remembers the highest id ever used.
TEST(Keys, AutoIncrementIdsAreNeverHandedOutAgain)
{
    ReaderDatabase db(dataPath(QStringLiteral("ids.sqlite")));
    struct Case {
        const char *name;
        std::function<db::Companion()> make;
        const db::TableDef *def;
        const char *idColumn;
    };
    // Group names must be unique, so the book group factory counts this up and uses the names 1, 2
    // and 3. It is captured by reference and must outlive the cases.
    int n = 0;
    // The preset ids 42 and -2 must be left out of the value set: the first insert is still
    // expected to return 1.
    const Case cases[] = {
        { "replace_rules",
            [] {
                ReplaceRule r;
                r.id = 42;
                return tables::companion(r);
            },
            &tables::replaceRule().def(), "id" },
        { "txtTocRules",
            [] {
                TxtTocRule r;
                r.id = 42;
                return tables::companion(r);
            },
            &tables::txtTocRule().def(), "id" },
        { "webdavItems",
            [] {
                WebDavItem w;
                w.id = -2;
                return tables::companion(w);
            },
            &tables::webDavItem().def(), "id" },
        { "book_groups",
            [&n] {
                BookGroup g;
                g.groupName = QString::number(++n);
                return tables::companion(g);
            },
            &tables::bookGroup().def(), "group_id" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(await(db.insert(c.make())), 1);
        EXPECT_EQ(await(db.insert(c.make())), 2);
        const QString id = QString::fromUtf8(c.idColumn);
        await(db.customStatement(QStringLiteral("DELETE FROM ") + db::quoted(c.def->sqlName) + QStringLiteral(" WHERE ")
            + db::quoted(id) + QStringLiteral(" = 2;")));
        EXPECT_EQ(await(db.insert(c.make())), 3);
    }
}

// Deleting a group must also move its books to group 0 and clear their customTag, while books of
// another group keep both.
TEST(BookGroups, DeletingAGroupMovesItsBooksToUngroupedInTheSameWrite)
{
    ReaderDatabase db(dataPath(QStringLiteral("groups.sqlite")));
    BookGroup g;
    g.groupName = QStringLiteral("SF");
    const qint64 id = await(db.insert(tables::companion(g)));
    for (int i = 0; i < 3; ++i) {
        Book b;
        b.bookUrl = QStringLiteral("b%1").arg(i);
        // Books b0 and b1 join the new group, and b2 goes to group 9. No row exists for group 9,
        // so a book may name a group that is not stored.
        b.group = i < 2 ? id : 9;
        b.customTag = i < 2 ? QStringLiteral("SF") : QStringLiteral("other");
        await(db.insert(tables::companion(b)));
    }
    // The result is 1 although two books change as well, so it does not count the books.
    EXPECT_EQ(await(db.run<qint64>([id](db::Connection &c) { return tables::deleteBookGroup(c, id); })), 1);
    const auto books = await(db.books());
    for (const Book &b : books) {
        SCOPED_TRACE(b.bookUrl.toStdString());
        EXPECT_EQ(b.group, b.bookUrl == QStringLiteral("b2") ? 9 : 0);
        // Both sides are false for b2, which keeps its tag, and true for the two books that were
        // moved.
        EXPECT_EQ(b.customTag.isEmpty(), b.bookUrl != QStringLiteral("b2"));
    }
}

// The second record differs from the first just in its name, so it replaces that row instead of
// adding one.
TEST(SearchCache, SameBookTwiceForOneKeywordKeepsOneRow)
{
    ReaderDatabase db(dataPath(QStringLiteral("search.sqlite")));
    SearchBook a;
    a.bookUrl = QStringLiteral("https://s/b1");
    a.origin = QStringLiteral("https://s");
    a.keyword = QStringLiteral("dragon");
    a.name = QStringLiteral("first");
    SearchBook b = a;
    b.name = QStringLiteral("second");
    SearchBook other = a;
    other.bookUrl = QStringLiteral("https://s/b2");
    // The weight is not kept: this row reads back with 0 below.
    other.sourceWeight = 5;
    const std::vector<SearchBook> batch { a, b, other };
    // The result counts the three records handed in, not the two rows that remain.
    EXPECT_EQ(await(db.run<qint64>([&](db::Connection &c) { return tables::addSearchBooks(c, batch); })), 3);
    // Sorting by bookUrl fixes the positions: b1 comes at index 0 and b2 at index 1.
    const auto rows = await(db.select(
        db.searchBookTable(), db::Query { {}, { db.searchBookTable().col(QStringLiteral("bookUrl")).asc() } }));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, QStringLiteral("second"));
    EXPECT_EQ(rows[1].sourceWeight, 0);
}

// Plants raw text in the children column and reads it through the typed select, to fix which texts
// give a list and which fail the query.
TEST(DiscoveryTable, ChildrenTextIsReadThroughTheConverter)
{
    ReaderDatabase db(dataPath(QStringLiteral("disc.sqlite")));
    EXPECT_TRUE(await(db.select(db.discoveryTable())).empty());
    struct Case {
        const char *children;
        int count;
        bool fails;
    };
    // Empty text counts as an empty list. In the mixed array the bare 1 still takes a place, as a
    // default child, so the count is 2. An object at the root or a number as url is an error.
    const Case cases[]
        = { { "", 0, false }, { "[]", 0, false }, { "[1,{\"title\":\"t\",\"url\":\"u\",\"extra\":1}]", 2, false },
              { "{}", 0, true }, { "[{\"url\":5}]", 0, true } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.children);
        // The insert below reuses the same values each time, so the previous row has to go first,
        // including one that could not be read.
        await(db.customStatement(QStringLiteral("DELETE FROM discoveries;")));
        std::vector<db::SqlValue> binds { db::SqlValue(QString::fromUtf8(c.children)) };
        // Without a column list the values go by position, so this line depends on the table
        // having six columns with children last.
        await(db.customStatement(QStringLiteral("INSERT INTO discoveries VALUES ('u', 'n', '', '', 1, ?);"), binds));
        if (c.fails) {
            EXPECT_FALSE(errorOf(db.select(db.discoveryTable())).isEmpty());
            continue;
        }
        const auto rows = await(db.select(db.discoveryTable()));
        ASSERT_EQ(rows.size(), 1u);
        ASSERT_EQ(rows.front().children.size(), c.count);
        if (c.count == 2) {
            EXPECT_EQ(rows.front().children[0], DiscoveryChild {});
            EXPECT_EQ(rows.front().children[1].url, QStringLiteral("u"));
        }
    }
}

// Follows a sealed password through its life: stored sealed, read back, found in plain form and
// sealed at the next update, then opened with a wrong key and saved without loss.
TEST(Secrets, PasswordsAndProviderKeysAreSealedAtRest)
{
    // Tests never touch a real keyring: the key lives in a file of the test's home.
    SecretStore store(QString(), false);
    // Held by pointer so that it can be closed and destroyed before the same file is opened with
    // another codec.
    auto db = std::make_unique<ReaderDatabase>(dataPath(QStringLiteral("secret.sqlite")), Dbm::codecFor(store));
    WebDavItem w;
    w.url = QStringLiteral("https://dav");
    w.password = QStringLiteral("hunter2-pässword");
    const qint64 id = await(db->insert(tables::companion(w)));
    TtsProvider p;
    p.api = TtsApi::azure;
    p.appId = QStringLiteral("app-id");
    p.appKey = QStringLiteral("the-key");
    p.appSecret = QStringLiteral("the-secret");
    await(db->insert(tables::companion(p)));

    // A custom select returns the stored text without opening it, which makes the sealed form
    // visible.
    const auto raw = await(db->customSelect(QStringLiteral("SELECT password FROM webdavItems;")));
    const QString stored = raw.front().text(QStringLiteral("password"));
    EXPECT_TRUE(stored.startsWith(QStringLiteral("enc1:")));
    EXPECT_FALSE(stored.contains(QStringLiteral("hunter2")));
    const auto rawP = await(db->customSelect(QStringLiteral("SELECT * FROM tts_provider;")));
    // Just the key and the secret of a provider are sealed; the app id stays readable in the
    // table.
    EXPECT_EQ(rawP.front().text(QStringLiteral("app_id")), QStringLiteral("app-id"));
    EXPECT_FALSE(rawP.front().text(QStringLiteral("api_key")).contains(QStringLiteral("the-key")));
    EXPECT_FALSE(rawP.front().text(QStringLiteral("api_secret")).contains(QStringLiteral("the-secret")));
    const TtsProvider back = await(db->select(db->ttsProviderTable())).front();
    EXPECT_EQ(back.appKey, QStringLiteral("the-key"));
    EXPECT_EQ(back.appSecret, QStringLiteral("the-secret"));
    EXPECT_EQ(await(db->select(db->webDavItemTable())).front().password, w.password);

    // A value written in the clear by an older version is read as it is, and sealed at the next update.
    await(db->customStatement(QStringLiteral("UPDATE webdavItems SET password = 'plain-old';")));
    WebDavItem legacy = await(db->select(db->webDavItemTable())).front();
    EXPECT_EQ(legacy.password, QStringLiteral("plain-old"));
    await(db->update(tables::companion(legacy), db->webDavItemTable().col(QStringLiteral("id")).eq(id)));
    EXPECT_TRUE(await(db->customSelect(QStringLiteral("SELECT password FROM webdavItems;")))
                    .front()
                    .text(QStringLiteral("password"))
                    .startsWith(QStringLiteral("enc1:")));

    // Sealed under another key (a changed key, a damaged value): the query still answers,
    // the error is reported, and saving the record again never replaces the sealed value by
    // an empty one (it used to read as empty and be overwritten so).
    const QString sealed = await(db->customSelect(QStringLiteral("SELECT password FROM webdavItems;")))
                               .front()
                               .text(QStringLiteral("password"));
    // Closing and destroying come before the second open, so that the file is not held by two
    // databases with different codecs.
    await(db->close());
    db.reset();
    {
        SecretStore other(dataPath(QStringLiteral("other.key")), false);
        ReaderDatabase foreign(dataPath(QStringLiteral("secret.sqlite")), Dbm::codecFor(other));
        WebDavItem unreadable;
        {
            // The capture covers this one select, so the logged message must come from reading the
            // value.
            testsupport::LogCapture log;
            unreadable = await(foreign.select(foreign.webDavItemTable())).front();
            EXPECT_TRUE(log.text().contains(QStringLiteral("cannot be opened"))) << log.text().toStdString();
        }
        EXPECT_NE(unreadable.password, QString());
        EXPECT_FALSE(unreadable.password.contains(QStringLiteral("plain-old")));
        // Changes an unrelated field, so the update writes the whole record, including the
        // password that could not be opened.
        unreadable.url = QStringLiteral("https://dav2");
        await(
            foreign.update(tables::companion(unreadable), foreign.webDavItemTable().col(QStringLiteral("id")).eq(id)));
        // The stored text must be identical to the one from before, not sealed again under the
        // other key.
        EXPECT_EQ(await(foreign.customSelect(QStringLiteral("SELECT password FROM webdavItems;")))
                      .front()
                      .text(QStringLiteral("password")),
            sealed);
        await(foreign.close());
    }
    // With the original store the password opens again, which proves that the save under the wrong
    // key did no damage.
    ReaderDatabase again(dataPath(QStringLiteral("secret.sqlite")), Dbm::codecFor(store));
    EXPECT_EQ(await(again.select(again.webDavItemTable())).front().password, QStringLiteral("plain-old"));
}

} // namespace
