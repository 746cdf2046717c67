// Every record's JSON forms, copies and table rows, compared byte for byte with the texts kept in
// fixtures/golden. A change of a record's field handling shows up here as a changed line.
// READER_WRITE_GOLDEN=1 writes the texts from the current code instead of comparing.

#include "tests/business/db/DbTestUtil.h"
#include "tests/support/Fixtures.h"

#include "business/model/Records.h"
#include "business/model/Story.h"
#include "business/table/Tables.h"

#include <QFile>
#include <QRegularExpression>

#include <type_traits>

using namespace dbtest;

namespace {

// A missing file is recorded as a failure but does not stop the test; the caller goes on with an
// empty text.
QString fixture(const QString &name)
{
    QFile f(testsupport::fixturesDir() + QStringLiteral("/") + name);
    if (!f.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "missing fixture " << name.toStdString();
    return QString::fromUtf8(f.readAll());
}

// Parsing throws on invalid text, the empty text of a missing fixture included, and that ends the
// calling test.
ojson fixtureJson(const QString &name)
{
    return ojson::parse(fixture(name).toStdString());
}

// The lines of one golden text.
class Golden
{
public:
    // Keeps each entry on one line, as check compares line by line. Backslashes are doubled first;
    // the other way round, the backslash of a freshly escaped line feed would be doubled too, and
    // a real line feed would look the same as a written backslash and n.
    void add(const QString &label, const QString &text)
    {
        QString t = text;
        t.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
        m_lines << label + QStringLiteral(": ") + t;
    }
    void add(const QString &label, const ojson &json) { add(label, jsonread::dumpCompact(json)); }

    // Runs `step`, adding its error text when it throws.
    template <typename F> void guarded(const QString &label, F step)
    {
        // Errors are part of the expected text, so a changed message or a new exception shows up
        // as a changed line. Lines added before the throw stay.
        try {
            step();
        } catch (const std::exception &e) {
            add(label + QStringLiteral(" error"), QString::fromUtf8(e.what()));
        }
    }

    void check(const QString &name) const
    {
        const QString path = testsupport::fixturesDir() + QStringLiteral("/golden/") + name;
        const QString produced = m_lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
        // In this mode nothing is compared, so a run that writes the texts says nothing about
        // whether they are right.
        if (qEnvironmentVariableIntValue("READER_WRITE_GOLDEN") == 1) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
            f.write(produced.toUtf8());
            return;
        }
        const QStringList expected = fixture(QStringLiteral("golden/") + name).split(QLatin1Char('\n'));
        const QStringList got = produced.split(QLatin1Char('\n'));
        // Runs to the end of the longer list. value() gives an empty string past the end, so
        // missing and surplus lines fail as well, and EXPECT carries on to show all differences in
        // one run.
        for (qsizetype i = 0; i < std::max(expected.size(), got.size()); ++i)
            EXPECT_EQ(got.value(i).toStdString(), expected.value(i).toStdString())
                << name.toStdString() << ":" << i + 1;
    }

private:
    // Kept in the order of the add calls. That order is part of the comparison, so moving a call
    // in a test changes the golden text.
    QStringList m_lines;
};

// The stored rows of a table as text, column by column, in rowid order.
QStringList storedRows(ReaderDatabase &db, const QString &table)
{
    const auto rows = await(db.customSelect(QStringLiteral("SELECT * FROM \"") + table + QStringLiteral("\";")));
    QStringList out;
    // Each cell is written with its column name, so a renamed or reordered column changes the line
    // even if the values stay the same.
    for (const auto &row : rows) {
        QStringList cells;
        for (qsizetype i = 0; i < row.names.size(); ++i)
            cells << row.names[i] + QLatin1Char('=') + db::debugText(row.values[size_t(i)]);
        out << cells.join(QStringLiteral(" | "));
    }
    return out;
}

template <typename R> QString jsonOf(const R &r)
{
    return jsonread::dumpCompact(r.toJson());
}

// Writes `record` through its value set into an empty table, then reads it back: the value set,
// the stored row and the record read from it.
template <typename R>
void rowTrip(Golden &g, ReaderDatabase &db, const db::Table<R> &table, const QString &label, const R &record)
{
    // Guarded as a whole: if the insert or the read fails, the lines so far stay and an error line
    // takes the place of the rest.
    g.guarded(label, [&] {
        // The tests reuse one database for many records, so the table is emptied to leave this
        // record as its only row.
        await(db.customStatement(QStringLiteral("DELETE FROM \"") + table.name() + QStringLiteral("\";")));
        db::Companion values = table.fromRecord(record);
        // Where tables::companion accepts the record type, its value set is the one that gets
        // written. For Site it needs the table as a second argument. For other types it is used
        // only if it names the table under test; otherwise the set from fromRecord stays.
        if constexpr (std::is_same_v<R, Site>)
            values = tables::companion(record, table);
        else if constexpr (requires { tables::companion(record); })
            if (tables::companion(record).def().sqlName == table.name())
                values = tables::companion(record);
        g.add(label + QStringLiteral(" value set"), values.toString());
        await(db.insert(values));
        for (const QString &row : storedRows(db, table.name()))
            g.add(label + QStringLiteral(" row"), row);
        const auto back = await(db.select(table));
        // Another count is written down and ends the step, since front() below needs a row.
        if (back.size() != 1) {
            g.add(label + QStringLiteral(" rows read"), QString::number(back.size()));
            return;
        }
        if constexpr (requires { back.front().toJson(); })
            g.add(label + QStringLiteral(" read back"), jsonOf(back.front()));
        // Uses fromRecord for all types, so even a record without toJson shows what came back from
        // the database.
        g.add(label + QStringLiteral(" read back value set"), table.fromRecord(back.front()).toString());
    });
}

// A record of a table filled from a JSON object keyed by column handles, through its row mapping.
template <typename R> R fromHandles(const db::Table<R> &table, const ojson &obj)
{
    R r {};
    for (const auto &f : table.fields()) {
        const std::string key = f.column.handle.toStdString();
        // An absent key leaves the field at its default.
        if (!obj.contains(key))
            continue;
        const ojson &v = obj.at(key);
        // Integers are tested before numbers in general, because is_number is true for them as
        // well and they would otherwise be read as doubles. Booleans, nulls, arrays and objects
        // match no branch and leave the default.
        if (v.is_string())
            f.read(r, jsonread::toQString(v));
        else if (v.is_number_integer())
            f.read(r, v.get<qint64>());
        else if (v.is_number())
            f.read(r, v.get<double>());
    }
    return r;
}

// A JSON reader's result for every element of a fixture (an array, or one object).
template <typename R, typename Reader> void readEach(Golden &g, const QString &label, const ojson &input, Reader reader)
{
    // A lone object becomes a list of one, so its label also ends in [0].
    const ojson list = input.is_array() ? input : ojson::array({ input });
    int i = 0;
    for (const ojson &v : list) {
        const QString l = label + QLatin1Char('[') + QString::number(i++) + QLatin1Char(']');
        // Guarded per element, so one that cannot be read gives an error line and the ones after
        // it are still read.
        g.guarded(l, [&] { g.add(l, jsonOf<R>(reader(v))); });
    }
}

} // namespace

TEST(RecordGolden, BookSources)
{
    Golden g;
    ReaderDatabase db(dataPath(QStringLiteral("golden.sqlite")));
    QStringList names;
    // Five modes in two forms each give ten files.
    for (const char *mode : { "css", "xpath", "jsonpath", "regex", "script" })
        names << QStringLiteral("sources/%1.json").arg(QLatin1String(mode))
              << QStringLiteral("sources/%1.flat.json").arg(QLatin1String(mode));
    std::vector<std::pair<QString, ojson>> inputs;
    for (const QString &name : names) {
        ojson v = fixtureJson(name);
        // A value taken from the clock would make the text differ from run to run.
        if (!v.contains("lastUpdateTime"))
            v["lastUpdateTime"] = 1; // else the time of reading
        inputs.emplace_back(name, v);
    }
    int i = 0;
    for (const ojson &v : fixtureJson(QStringLiteral("records/source_quirks.json")))
        inputs.emplace_back(QStringLiteral("quirks[%1]").arg(i++), v);

    for (const auto &[name, v] : inputs) {
        const BookSource s = BookSource::fromJson(v);
        g.add(name + QStringLiteral(" fromJson"), s.toJson());
        // Two fields are filled beforehand, so the text shows whether keys that are absent from
        // the input leave them alone or reset them.
        BookSource updated;
        updated.ruleSearch.name = QStringLiteral("kept when absent");
        updated.concurrentRate = QStringLiteral("kept");
        updated.updateFromJson(v);
        g.add(name + QStringLiteral(" updateFromJson"), updated.toJson());
        BookSource flat;
        flat.fromV2Json(v);
        g.add(name + QStringLiteral(" fromV2Json"), flat.toJson());
        // Called without arguments, so a field that copyWith forgets would show its default here.
        g.add(name + QStringLiteral(" copyWith"), s.copyWith().toString());
        // Goes through text instead of a parsed value. The result may be empty, which is written
        // as null.
        const auto parsed = BookSource::fromString(QString::fromStdString(v.dump()));
        g.add(name + QStringLiteral(" fromString"), parsed ? parsed->toString() : QStringLiteral("null"));
        // Keys come first, then values in the same order: a map of a to 1 and b to 2 reads
        // a,b=1,2.
        g.add(name + QStringLiteral(" header map"),
            QStringList(s.getHeaderMap().keys()).join(QLatin1Char(',')) + QLatin1Char('=')
                + QStringList(s.getHeaderMap().values()).join(QLatin1Char(',')));
        rowTrip(g, db, tables::bookSource(), name, s);
    }
    // The rule columns read back from their stored text.
    for (const QString &text : { QString(), QStringLiteral("{}"), QStringLiteral("{\"name\":\"n\",\"x\":1}"),
             QStringLiteral("[1]"), QStringLiteral("{\"name\":3}"), QStringLiteral("{bad") }) {
        // The texts range from empty and valid to a wrong type, an array and broken JSON; whether
        // a reader falls back or throws, the outcome is recorded. Both readers use the same label,
        // so of two neighbouring lines the first is from the search rule and the second from the
        // table of contents rule.
        g.guarded(QStringLiteral("rule column ") + text,
            [&] { g.add(QStringLiteral("rule column ") + text, tables::ruleSearchFromSql(text).toString()); });
        g.guarded(QStringLiteral("rule column ") + text,
            [&] { g.add(QStringLiteral("rule column ") + text, tables::ruleTocFromSql(text).toString()); });
    }
    // Comes last, because it compares the lines gathered so far as a whole.
    g.check(QStringLiteral("sources.txt"));
}

// Reads each fixture object twice, as a Book and as a SearchBook, and stores each record in its
// own table. Fields that one type takes and the other ignores therefore show up side by side in
// the golden text.
TEST(RecordGolden, BooksAndSearchBooks)
{
    Golden g;
    ReaderDatabase db(dataPath(QStringLiteral("golden.sqlite")));
    int i = 0;
    for (const ojson &v : fixtureJson(QStringLiteral("records/books.json"))) {
        const QString name = QStringLiteral("book[%1]").arg(i++);
        const Book b = Book::fromJson(v);
        g.add(name + QStringLiteral(" toJson"), b.toJson());
        g.add(name + QStringLiteral(" toShareJson"), b.toShareJson());
        g.add(name + QStringLiteral(" toShortString"), b.toShortString());
        g.add(name + QStringLiteral(" extras"),
            QStringLiteral("respondTime=%1 sourceWeight=%2 source=%3")
                .arg(b.respondTime)
                .arg(b.sourceWeight)
                .arg(b.source ? b.source->toString() : QStringLiteral("null")));
        g.add(name + QStringLiteral(" copyWith"), b.copyWith().toString());
        // If the call throws, the message becomes the expected line and the rest of this book is
        // still covered.
        g.guarded(name + QStringLiteral(" isRenamed"),
            [&] { g.add(name + QStringLiteral(" isRenamed"), QString::number(b.isRenamed())); });
        // A search book made from the Book, to compare with the one read directly from the same
        // JSON below.
        g.add(name + QStringLiteral(" searchBookOf"), searchBookOf(b).toString());
        const SearchBook sb = SearchBook::fromJson(v);
        g.add(name + QStringLiteral(" SearchBook.fromJson"), sb.toString());
        rowTrip(g, db, tables::book(), name, b);
        // The added word in the label keeps these rows apart from those of the book table.
        rowTrip(g, db, tables::searchBook(), name + QStringLiteral(" search"), sb);
    }
    g.check(QStringLiteral("books.txt"));
}

TEST(RecordGolden, Chapters)
{
    Golden g;
    ReaderDatabase db(dataPath(QStringLiteral("golden.sqlite")));
    int i = 0;
    for (const ojson &v : fixtureJson(QStringLiteral("records/chapters.json"))) {
        const QString name = QStringLiteral("chapter[%1]").arg(i++);
        // The chapter is filled through its column declarations, so a changed column handle shows
        // here as a field left at its default.
        Chapter c = fromHandles(tables::chapter(), v);
        // fromHandles sets only the fields declared as columns, so the content is taken from the
        // fixture separately.
        if (v.contains("content"))
            c.content = jsonread::toQString(v["content"]);
        g.add(name + QStringLiteral(" toJson"), c.toString());
        // Changes some values and leaves the others out, which shows whether those are carried
        // over from c.
        g.add(name + QStringLiteral(" copyWith"), c.copyWith(7, QStringLiteral("新"), QStringLiteral("/n")).toString());
        rowTrip(g, db, tables::chapter(), name, c);
        // The content record is derived from the chapter and makes its own trip through its own
        // table.
        const ChapterContent content = ChapterContent::formChapter(c);
        g.add(name + QStringLiteral(" content"), content.toString());
        rowTrip(g, db, tables::chapterContent(), name + QStringLiteral(" content"), content);
    }
    g.check(QStringLiteral("chapters.txt"));
}

// Covers the JSON readers for rule files and feeds without a database. Files with a wrong type or
// a non-object item are included on purpose: readEach turns a reader's exception into a line, so
// the handling of bad input is pinned down too.
TEST(RecordGolden, RuleAndFeedFiles)
{
    Golden g;
    for (const char *f : { "replace_rules", "replace_rule_single_old", "item_not_object" })
        readEach<ReplaceRule>(g, QLatin1String(f), fixtureJson(QStringLiteral("rules/%1.json").arg(QLatin1String(f))),
            ReplaceRule::fromJson);
    for (const char *f : { "txt_toc_rules", "txt_toc_rule_single_old", "txt_toc_wrong_type" })
        readEach<TxtTocRule>(g, QLatin1String(f), fixtureJson(QStringLiteral("rules/%1.json").arg(QLatin1String(f))),
            TxtTocRule::fromJson);
    for (const char *f : { "role_rules", "role_rule_single_old", "role_rule_wrong_type" })
        readEach<RoleRule>(g, QLatin1String(f), fixtureJson(QStringLiteral("rules/%1.json").arg(QLatin1String(f))),
            RoleRule::fromJson);
    for (const char *f : { "rss_sources", "rss_source_single_old", "rss_wrong_type" }) {
        ojson v = fixtureJson(QStringLiteral("rules/%1.json").arg(QLatin1String(f)));
        // A lone object is first wrapped into an array and assigned back to v. Both branches refer
        // to v itself, so the loop changes the value that is read below and not a copy. Items that
        // are not objects cannot take a key and are passed over.
        for (ojson &item : v.is_array() ? v : (v = ojson::array({ v })))
            if (item.is_object() && !item.contains("lastUpdateTime"))
                item["lastUpdateTime"] = 1; // else the time of reading
        readEach<RssSource>(g, QLatin1String(f), v, RssSource::fromJson);
    }
    for (const char *f : { "dialogs", "notices", "notices_wrong_type" })
        readEach<DialogOptions>(g, QLatin1String(f), fixtureJson(QStringLiteral("feeds/%1.json").arg(QLatin1String(f))),
            DialogOptions::fromJson);
    readEach<VersionLog>(
        g, QStringLiteral("version_log"), fixtureJson(QStringLiteral("feeds/version_log.json")), VersionLog::fromJson);
    readEach<FeedbackChannel>(
        g, QStringLiteral("feedback"), fixtureJson(QStringLiteral("feeds/feedback.json")), FeedbackChannel::fromJson);
    // All defaults share one label, so their order in the list matters to the comparison.
    for (const RoleRule &r : RoleRule::defaults())
        g.add(QStringLiteral("role default"), r.toString());
    g.check(QStringLiteral("rules.txt"));
}

// Reads each story whole, then its article, book and chapter nodes again on their own. An error
// inside a part thus gets its own line, even if the story's reader hides it or fails earlier.
TEST(RecordGolden, PageDescriptions)
{
    Golden g;
    readEach<Story>(g, QStringLiteral("story"), fixtureJson(QStringLiteral("records/stories.json")), Story::fromJson);
    const ojson stories = fixtureJson(QStringLiteral("records/stories.json"));
    int i = 0;
    for (const ojson &v : stories) {
        // The index moves on before items that are not objects are skipped, so story[2] means the
        // same element here as in the first pass.
        const QString name = QStringLiteral("story[%1]").arg(i++);
        if (!v.is_object())
            continue;
        // The key is checked first because operator[] on a constant JSON object must not be used
        // with a missing key.
        if (v.contains("article"))
            readEach<Article>(g, name + QStringLiteral(" article"), v["article"], Article::fromJson);
        if (v.contains("book"))
            readEach<StoryBook>(g, name + QStringLiteral(" book"), v["book"], StoryBook::fromJson);
        // Each node is handed over by itself, so the nodes of a story that are objects all carry
        // the label node[0] and are told apart by their order.
        if (v.contains("chapters") && v["chapters"].is_array())
            for (const ojson &c : v["chapters"])
                if (!c.is_null())
                    readEach<StoryNode>(g, name + QStringLiteral(" node"), c, StoryNode::fromJson);
    }
    g.check(QStringLiteral("stories.txt"));
}

// Sends one generated record through each table listed below and records the table's create
// statement next to it. A changed column shows up both in the schema line and in the value lines.
TEST(RecordGolden, EveryTable)
{
    Golden g;
    ReaderDatabase db(dataPath(QStringLiteral("golden.sqlite")));
    const auto trip = [&](const auto &table) {
        // The same seed for all tables: values depend only on a field's name, kind and position,
        // so a run gives the same text each time. Inserting a field shifts the numbers of the
        // fields after it.
        const auto r = sample(table, 3);
        const QString name = table.name();
        // Record types without toJson skip this line and are covered by their value sets alone.
        if constexpr (requires { r.toJson(); })
            g.add(name + QStringLiteral(" toJson"), jsonOf(r));
        rowTrip(g, db, table, name, r);
        g.add(name + QStringLiteral(" create"), table.def().createSql());
    };
    // The order of these calls is the order of the golden text. A new table needs its own call
    // here, and one put in the middle moves the lines after it.
    trip(db.bookTable());
    trip(db.bookGroupTable());
    trip(db.bookSourceTable());
    trip(db.bookmarkTable());
    trip(db.cacheTable());
    trip(db.cacheBookTable());
    trip(db.chapterTable());
    trip(db.chapterContentTable());
    trip(db.cookieTable());
    trip(db.crashSourceTable());
    trip(db.dialogRecordTable());
    trip(db.dictRuleTable());
    trip(db.discoveryTable());
    trip(db.downTaskTable());
    trip(db.httpTtsTable());
    trip(db.interceptorTable());
    trip(db.keyboardAssistTable());
    trip(db.readRecordTable());
    trip(db.replaceRuleTable());
    trip(db.roleRuleTable());
    trip(db.roomMasterTableTable());
    trip(db.rssArticleTable());
    trip(db.rssReadRecordTable());
    trip(db.rssSourceTable());
    trip(db.rssStarTable());
    trip(db.rssSubTable());
    trip(db.searchBookTable());
    trip(db.searchKeywordTable());
    trip(db.serverTable());
    trip(db.siteTable());
    trip(db.speechRecordTable());
    trip(db.ttsProviderTable());
    trip(db.txtTocRuleTable());
    trip(db.ttsVoiceTable());
    trip(db.webDavItemTable());
    trip(db.engineTable());
    trip(db.historyTable());
    trip(db.noticeRecordTable());
    g.check(QStringLiteral("tables.txt"));
}
