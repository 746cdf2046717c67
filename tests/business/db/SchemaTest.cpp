/*
 * Pins the schema side of the database layer: the CREATE text built from a table declaration, the
 * refusal of bad inserts, the text form of value sets, and what counts as the same row. A bad
 * value can be stopped at two points, by the check on the db::Companion before any SQL runs or by
 * a constraint inside SQLite, and the expected error text tells which one acted. The last test
 * works on a bare db::Connection with declarations of its own, to exercise the reuse of prepared
 * statements.
 */
#include "tests/business/db/DbTestUtil.h"

using namespace dbtest;

namespace {

// The name becomes part of the test name, so it must be unique and consist of letters and digits.
// The sql text is compared exactly, spaces and quoting included.
struct CreateCase {
    const char *name;
    const db::TableDef *def;
    const char *sql;
};

class CreateText : public ::testing::TestWithParam<CreateCase>
{
};

TEST_P(CreateText, IsBuiltFromTheDeclaration)
{
    // Converting to std::string makes this a comparison of contents with the const char pointer,
    // and keeps the text readable when it fails.
    EXPECT_EQ(GetParam().def->createSql().toStdString(), GetParam().sql);
}

// Each case shows a different trait. The key of keyboardAssists lists its columns in another order
// than the table does. An auto-increment key sits on its column, with no PRIMARY KEY clause at the
// end. The resume_data column is the nullable one. Some flags carry a CHECK for 0 and 1, like top
// in engines, while others, like enabled in interceptors, are plain integers.
INSTANTIATE_TEST_SUITE_P(Tables, CreateText,
    ::testing::Values(CreateCase { "keyboardAssistsKeyOrder", &tables::keyboardAssist().def(),
                          "CREATE TABLE IF NOT EXISTS \"keyboardAssists\" (\"type\" INTEGER NOT NULL, \"key\" TEXT NOT "
                          "NULL, \"value\" TEXT NOT NULL, "
                          "\"serial_no\" INTEGER NOT NULL, PRIMARY KEY (\"key\", \"type\"));" },
        CreateCase { "bookGroupsColumnKeyAndUnique", &tables::bookGroup().def(),
            "CREATE TABLE IF NOT EXISTS \"book_groups\" (\"group_id\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
            "\"group_name\" TEXT NOT NULL UNIQUE, \"cover\" TEXT NOT NULL, \"order\" INTEGER NOT NULL, "
            "\"enable_refresh\" INTEGER NOT NULL CHECK (\"enable_refresh\" IN (0, 1)), \"show\" INTEGER NOT NULL CHECK "
            "(\"show\" IN (0, 1)), "
            "\"book_sort\" INTEGER NOT NULL);" },
        CreateCase { "downTaskNullableBlob", &tables::downTask().def(),
            "CREATE TABLE IF NOT EXISTS \"down_task\" (\"id\" TEXT NOT NULL, \"url\" TEXT NOT NULL, \"folder\" TEXT "
            "NOT NULL, "
            "\"file_name\" TEXT NOT NULL, \"book_url\" TEXT NOT NULL, \"total_unit_count\" INTEGER NOT NULL, "
            "\"completed_unit_count\" INTEGER NOT NULL, \"status\" TEXT NOT NULL, \"resume_data\" BLOB NULL, "
            "\"create_at\" INTEGER NOT NULL, \"update_at\" INTEGER NOT NULL, \"complete_at\" INTEGER NOT NULL, PRIMARY "
            "KEY (\"id\"));" },
        CreateCase { "interceptors", &tables::interceptor().def(),
            "CREATE TABLE IF NOT EXISTS \"interceptors\" (\"regex\" TEXT NOT NULL, \"enabled\" INTEGER NOT NULL, "
            "PRIMARY KEY (\"regex\"));" },
        CreateCase { "enginesUnderTheirOwnName", &tables::engine().def(),
            "CREATE TABLE IF NOT EXISTS \"engines\" (\"id\" TEXT NOT NULL, \"name\" TEXT NOT NULL, \"url\" TEXT NOT "
            "NULL, "
            "\"icon\" TEXT NOT NULL, \"top\" INTEGER NOT NULL CHECK (\"top\" IN (0, 1)), \"reserved\" TEXT NOT NULL, "
            "\"create_at\" INTEGER NOT NULL, \"update_at\" INTEGER NOT NULL, PRIMARY KEY (\"id\"));" },
        CreateCase { "txtTocRulesIdsNeverReused", &tables::txtTocRule().def(),
            "CREATE TABLE IF NOT EXISTS \"txtTocRules\" (\"id\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, \"name\" "
            "TEXT NOT NULL, "
            "\"rule\" TEXT NOT NULL, \"example\" TEXT NOT NULL, \"serial_number\" INTEGER NOT NULL, \"enable\" INTEGER "
            "NOT NULL);" }),
    [](const auto &info) { return std::string(info.param.name); });

// The counts guard against a column being dropped or added unnoticed; a deliberate schema change
// has to update them here as well.
TEST(Schema, ColumnCountsAndHandles)
{
    struct Case {
        const db::TableDef *def;
        size_t columns;
    };
    const Case cases[] = { { &tables::book().def(), 30 }, { &tables::chapter().def(), 17 },
        { &tables::bookSource().def(), 30 }, { &tables::rssSource().def(), 34 }, { &tables::searchBook().def(), 20 },
        { &tables::ttsVoice().def(), 24 }, { &tables::httpTts().def(), 12 }, { &tables::roleRule().def(), 15 },
        { &tables::rssArticle().def(), 11 } };
    for (const Case &c : cases)
        EXPECT_EQ(c.def->columns.size(), c.columns) << c.def->sqlName.toStdString();
    // The handles are apiKey and apiSecret although the record fields are called appKey and
    // appSecret, so a lookup by handle must use the former. The positions 2 and 3 are pinned too.
    const auto &p = tables::ttsProvider().def();
    EXPECT_EQ(p.columns[2].handle, QStringLiteral("apiKey"));
    EXPECT_EQ(p.columns[3].handle, QStringLiteral("apiSecret"));
    EXPECT_EQ(tables::allSchemaEntities().size(), 35u);
}

TEST(InsertCheck, MissingRequiredColumnIsRefusedBeforeSql)
{
    ReaderDatabase db(dataPath(QStringLiteral("check.sqlite")));
    // Starts with nothing present, so setting url alone leaves reserved as the missing column.
    db::Companion c = db.crashSourceTable().empty();
    c.set(QStringLiteral("url"), QStringLiteral("https://a"));
    const QString err = errorOf(db.insert(c));
    // The message is pinned in full. The absent rowid is shown in the value set but is not a
    // complaint, because it is not required.
    EXPECT_EQ(err.toStdString(),
        "Sorry, CrashSourceTableCompanion(url: Value(https://a), reserved: Value.absent(), rowid: Value.absent()) "
        "cannot be used for "
        "that because: \n• reserved: This value was required, but isn't present\n");
    // The refusal comes before the insert, so the table stays empty.
    EXPECT_EQ(await(db.countX(db.crashSourceTable().def())), 0);
}

// Separates what the check reports from what is left to SQL: a NULL in a required plain column is
// caught early, whereas a missing status passes the check and fails on NOT NULL in the database.
TEST(InsertCheck, NullInNotNullColumnAndConverterColumns)
{
    db::Companion c = tables::companion(DownTask::empty());
    c.set(QStringLiteral("fileName"), db::SqlValue());
    c.unset(QStringLiteral("status")); // refused by NOT NULL in SQL, not by the check
    try {
        c.check(true);
        // Reached when check does not throw; without it the test would pass silently.
        FAIL();
    } catch (const db::SqlError &e) {
        const QString m = e.message();
        EXPECT_TRUE(m.contains(QStringLiteral("• fileName: This column is not nullable")));
        EXPECT_FALSE(m.contains(QStringLiteral("• status")));
        // The resume data of an empty task is allowed to be NULL, so it must not be listed.
        EXPECT_FALSE(m.contains(QStringLiteral("• resumeData")));
    }
    ReaderDatabase db(dataPath(QStringLiteral("status.sqlite")));
    // A fresh value set is needed, because the first one still has the NULL fileName and would be
    // stopped by the check before SQL sees the missing status.
    db::Companion noStatus = tables::companion(DownTask::empty());
    noStatus.unset(QStringLiteral("status"));
    EXPECT_TRUE(errorOf(db.insert(noStatus)).contains(QStringLiteral("NOT NULL")));
}

TEST(InsertCheck, UpdateWithoutPresentEntriesChangesNothing)
{
    ReaderDatabase db(dataPath(QStringLiteral("upd.sqlite")));
    await(db.insert(tables::companion(Interceptor { QStringLiteral("a.*"), 1 })));
    // With no entry present there is nothing to put after SET, so the update reports 0 rows
    // instead of failing, and the stored row stays as it was.
    EXPECT_EQ(await(db.update(db.interceptorTable().empty(), {})), 0);
    // Just the entries that are present are written: enabled becomes 0 while regex keeps its
    // value.
    db::Companion partial = db.interceptorTable().empty();
    partial.set(QStringLiteral("enabled"), qint64(0));
    EXPECT_EQ(
        await(db.update(partial, db.interceptorTable().col(QStringLiteral("regex")).eq(QStringLiteral("a.*")))), 1);
    const auto rows = await(db.select(db.interceptorTable()));
    EXPECT_EQ(rows.front().regex, QStringLiteral("a.*"));
    EXPECT_EQ(rows.front().enabled, 0);
}

// The value 2 passes the check on the value set and is stopped by SQLite, as the word CHECK in the
// error shows.
TEST(InsertCheck, BooleanOutsideZeroAndOneIsRefusedByTheCheckConstraint)
{
    ReaderDatabase db(dataPath(QStringLiteral("bool.sqlite")));
    RoleRule r;
    r.id = QStringLiteral("x");
    db::Companion c = tables::companion(r);
    c.set(QStringLiteral("activate"), qint64(2));
    EXPECT_TRUE(errorOf(db.insert(c)).contains(QStringLiteral("CHECK")));
    // Integer flags without a CHECK keep any value.
    Chapter ch;
    ch.url = QStringLiteral("u");
    // This flag is declared as a plain integer, so 2 is stored and read back unchanged.
    ch.isVip = 2;
    await(db.insert(tables::companion(ch)));
    EXPECT_EQ(await(db.select(db.chapterTable())).front().isVip, 2);
}

// The text form of a value set can end up in error messages, as the refused insert above shows, so
// protected columns print as stars. They still appear as present, which keeps the text useful for
// finding missing columns.
TEST(ValueSet, TextFormMasksProtectedColumns)
{
    WebDavItem w;
    w.url = QStringLiteral("https://dav.example");
    w.password = QStringLiteral("hunter2");
    const QString text = tables::companion(w).toString();
    EXPECT_FALSE(text.contains(QStringLiteral("hunter2")));
    // The id is absent because the database assigns it, and the url is not protected and prints in
    // full.
    EXPECT_TRUE(text.startsWith(
        QStringLiteral("WebDavItemTableCompanion(id: Value.absent(), url: Value(https://dav.example)")));
    EXPECT_TRUE(text.contains(QStringLiteral("password: Value(***)")));
    TtsProvider p;
    p.appKey = QStringLiteral("key-123");
    p.appSecret = QStringLiteral("secret-456");
    const QString pt = tables::companion(p).toString();
    EXPECT_FALSE(pt.contains(QStringLiteral("key-123")));
    EXPECT_FALSE(pt.contains(QStringLiteral("secret-456")));
    EXPECT_TRUE(pt.endsWith(QStringLiteral("rowid: Value.absent())")));
}

} // namespace

namespace {

// Keys compare text exactly and cover exactly their declared columns.
TEST(Keys, WhatCountsAsTheSameRow)
{
    ReaderDatabase db(dataPath(QStringLiteral("keys.sqlite")));
    BookGroup a, b;
    a.groupName = QStringLiteral("Fantasy");
    // Differs in case alone, and must count as another name under the UNIQUE constraint.
    b.groupName = QStringLiteral("fantasy");
    await(db.insert(tables::companion(a)));
    await(db.insert(tables::companion(b)));
    EXPECT_TRUE(errorOf(db.insert(tables::companion(a))).contains(QStringLiteral("UNIQUE")));
    // Still 2, so the refused duplicate left nothing behind.
    EXPECT_EQ(await(db.countX(db.bookGroupTable().def())), 2);

    Chapter c1, c2;
    // Two books may have chapters with the same url; both rows are kept, so bookUrl is part of the
    // key.
    c1.url = c2.url = QStringLiteral("/ch1");
    c1.bookUrl = QStringLiteral("book-a");
    c2.bookUrl = QStringLiteral("book-b");
    await(db.insert(tables::companion(c1)));
    await(db.insert(tables::companion(c2)));
    EXPECT_EQ(await(db.countX(db.chapterTable().def())), 2);

    RssSource r1, r2;
    r1.sourceUrl = QStringLiteral("https://rss.example");
    // Unlike a book source, an RSS source keeps its trailing slash, so these are two different
    // keys.
    r2.sourceUrl = QStringLiteral("https://rss.example/");
    await(db.insert(tables::companion(r1)));
    await(db.insert(tables::companion(r2)));
    EXPECT_EQ(await(db.countX(db.rssSourceTable().def())), 2);

    DialogRecord d { QStringLiteral("notice-1"), 1, 2, 3, 4, 1 };
    await(db.insert(tables::companion(d), db::InsertMode::insertOrReplace));
    // The first field stays the same, so the second insert replaces the row and the new count is
    // what remains.
    d.displayTimes = 2;
    await(db.insert(tables::companion(d), db::InsertMode::insertOrReplace));
    const auto records = await(db.select(db.dialogRecordTable()));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.front().displayTimes, 2);
    // Dialog records and notice records are separate tables, so nothing may turn up here.
    EXPECT_EQ(await(db.countX(db.noticeRecordTable().def())), 0);

    Book book;
    book.bookUrl = QStringLiteral("https://b");
    book.name = QStringLiteral("one");
    await(db.insert(tables::companion(book)));
    book.name = QStringLiteral("two");
    // The same bookUrl in upsert mode updates the existing row instead of failing on the key.
    await(db.insert(tables::companion(book), db::InsertMode::upsert));
    const auto books = await(db.books());
    ASSERT_EQ(books.size(), 1u);
    EXPECT_EQ(books.front().name, QStringLiteral("two"));
}

} // namespace

// Inserts reuse one prepared statement per declaration, mode and set of present columns: rows
// with other columns present, other modes and another declaration of the same table name each
// get their own statement and store what they were given.
TEST(InsertStatements, EachColumnSetModeAndDeclarationStoresItsOwnRow)
{
    db::Connection c(dataPath(QStringLiteral("keyed.sqlite")));
    // Declares the notes table with the given text columns, the first being the key. The order of
    // the list becomes the order of the columns, which the second declaration below relies on.
    auto declare = [](QStringList columns) {
        auto def = std::make_shared<db::TableDef>();
        def->sqlName = QStringLiteral("notes");
        def->companionName = QStringLiteral("NoteCompanion");
        for (const QString &name : columns)
            def->columns.push_back({ name, name, db::ColumnKind::text, true, false });
        def->primaryKey = { columns.front() };
        def->rowidEntry = false;
        return std::shared_ptr<const db::TableDef>(std::move(def));
    };
    auto first = declare({ QStringLiteral("id"), QStringLiteral("title"), QStringLiteral("body") });
    c.executeScript(first->createSql());
    // Pairs values with columns by position. A null QString leaves its column absent, which is how
    // the calls below get different sets of present columns.
    auto row = [](const std::shared_ptr<const db::TableDef> &def, QStringList values) {
        db::Companion set(def);
        for (int i = 0; i < values.size(); ++i)
            if (!values[i].isNull())
                set.set(def->columns[size_t(i)].handle, values[i]);
        return set;
    };
    // Three plain inserts with three column sets: all columns, no title, no body. Reusing the
    // first statement for the others would bind values to the wrong columns.
    db::insertRow(c, row(first, { QStringLiteral("1"), QStringLiteral("t1"), QStringLiteral("b1") }));
    db::insertRow(c, row(first, { QStringLiteral("2"), QString(), QStringLiteral("b2") }));
    db::insertRow(c, row(first, { QStringLiteral("3"), QStringLiteral("t3"), QString() }));
    // Row 1 gets a new title, and since body is absent the upsert must leave b1 in place.
    db::insertRow(
        c, row(first, { QStringLiteral("1"), QStringLiteral("t1 again"), QString() }), db::InsertMode::upsert);
    // Row 2 exists already, so the new title is dropped and the row still has none.
    db::insertRow(
        c, row(first, { QStringLiteral("2"), QStringLiteral("ignored"), QString() }), db::InsertMode::insertOrIgnore);
    // Key 3 is taken and the default mode does not tolerate that, even right after modes that do.
    EXPECT_THROW(db::insertRow(c, row(first, { QStringLiteral("3"), QString(), QString() })), db::SqlError);
    // A later declaration of the same table with its columns in another order.
    first.reset();
    // The first declaration has been released, so this one may land at the same address. A
    // statement matched by address alone could then put body text into title.
    auto second = declare({ QStringLiteral("id"), QStringLiteral("body"), QStringLiteral("title") });
    // Values follow the new order of id, body, title, yet the row must read back as 4|t4|b4.
    db::insertRow(c, row(second, { QStringLiteral("4"), QStringLiteral("b4"), QStringLiteral("t4") }));
    db::insertRow(c, row(second, { QStringLiteral("5"), QString(), QStringLiteral("t5") }));

    QStringList stored;
    // Naming the columns fixes the output order as id, title, body, whichever declaration stored
    // the row.
    c.forEach(QStringLiteral("SELECT id, title, body FROM notes ORDER BY id;"), {}, [&stored](const db::SqlRow &r) {
        QStringList cells;
        // A cell that does not hold text, such as the NULL of an absent column, is shown as a
        // dash.
        for (const db::SqlValue &v : r.values)
            cells << (std::holds_alternative<QString>(v) ? std::get<QString>(v) : QStringLiteral("-"));
        stored << cells.join(QLatin1Char('|'));
    });
    // Row 1 shows the upsert that kept b1, row 2 the ignored insert, row 3 the failed duplicate
    // that changed nothing, and rows 4 and 5 the reordered declaration.
    EXPECT_EQ(stored,
        QStringList({ QStringLiteral("1|t1 again|b1"), QStringLiteral("2|-|b2"), QStringLiteral("3|t3|-"),
            QStringLiteral("4|t4|b4"), QStringLiteral("5|t5|-") }));
}
