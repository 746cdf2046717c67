/*
 * Checks how reading positions travel between devices through one JSON file: the export writes the
 * position of each stored book, and the import moves the books whose entry is more recent. The
 * export is limited to one write a minute, so the fixture swaps in a clock that the tests advance
 * by hand. Import tests write the file themselves, run the import, then compare the rows as
 * one-line texts and count the shelf events. A damaged file has to fail before any row changes.
 */
#include "business/bookprops/ReadRecordFile.h"
#include "business/dbm/BookDbm.h"

#include "context/AppContext.h"
#include "context/Clock.h"
#include "core/BoundedJson.h"
#include "tests/business/bookprops/BookPropsTestUtil.h"

#include <QFile>

using namespace bookpropstest;

namespace {

class ReadRecordFileTest : public Fixture
{
protected:
    void SetUp() override
    {
        // The base set-up comes first. The raw pointer is taken before the move, since the context
        // owns the clock afterwards and manual is empty.
        Fixture::SetUp();
        auto manual = std::make_unique<ManualClock>();
        manualClock = manual.get();
        AppContext::current().setClock(std::move(manual));
    }

    // Title and position derive from the index, so a row that kept its old values is easy to tell:
    // index 3 gives "Chapter 3" and position 30.
    static Book reading(const QString &url, qint64 index, qint64 time)
    {
        Book b = book(url);
        b.durChapterTitle = QStringLiteral("Chapter %1").arg(index);
        b.durChapterIndex = index;
        b.durChapterPos = index * 10;
        b.durChapterTime = time;
        return b;
    }
    static QByteArray fileBytes()
    {
        QFile f(ReadRecordFile::path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void writeRecord(const QByteArray &bytes)
    {
        // A failed ASSERT leaves only this helper, not the calling test, which then runs on with
        // the old file.
        QFile f(ReadRecordFile::path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    static QString position(const QString &url)
    {
        const Book b = stored(url);
        return QStringLiteral("%1|%2|%3|%4")
            .arg(b.durChapterTitle)
            .arg(b.durChapterIndex)
            .arg(b.durChapterPos)
            .arg(b.durChapterTime);
    }

    // Not owned; valid as long as the context keeps this clock.
    ManualClock *manualClock = nullptr;
};

TEST_F(ReadRecordFileTest, ExportWritesOncePerMinuteUnlessForced)
{
    store(reading(QStringLiteral("a"), 3, 1000));
    store(reading(QStringLiteral("b"), 0, 0));
    EXPECT_FALSE(QFile::exists(ReadRecordFile::path()));

    await(ReadRecordFile::exportReadRecord());
    const QByteArray first = fileBytes();
    // Time stands still until advance() is called, so reading the clock after the export gives the
    // same moment the file recorded.
    const qint64 t0 = manualClock->now().toMSecsSinceEpoch();
    EXPECT_EQ(first,
        QByteArray(
            R"({"list":[{"book_url":"a","dur_chapter_title":"Chapter 3","dur_chapter_index":3,"dur_chapter_pos":30,)"
            R"("dur_chapter_time":1000},{"book_url":"b","dur_chapter_title":"Chapter 0","dur_chapter_index":0,)"
            R"("dur_chapter_pos":0,"dur_chapter_time":0}],"update_time":)")
            + QByteArray::number(t0) + '}');

    // 59 s later: skipped; 60 s after the first write: written.
    store(reading(QStringLiteral("c"), 1, 5));
    manualClock->advance(59'000);
    await(ReadRecordFile::exportReadRecord());
    EXPECT_EQ(fileBytes(), first);
    // 59 s plus 1 s reaches exactly 60 s, which is already enough. The new file then has the third
    // book, which the skipped export had left out.
    manualClock->advance(1'000);
    await(ReadRecordFile::exportReadRecord());
    auto doc = BoundedJson::parse(fileBytes());
    ASSERT_TRUE(doc);
    EXPECT_EQ((*doc)["list"].size(), 3u);
    EXPECT_EQ((*doc)["update_time"].get<qint64>(), t0 + 60'000);

    // Forced: always, also right after another write.
    await(Dbm::book()->update(QStringLiteral("a"), ojson { { "dur_chapter_index", 9 } }));
    manualClock->advance(1'000);
    await(ReadRecordFile::exportReadRecord(true));
    doc = BoundedJson::parse(fileBytes());
    EXPECT_EQ((*doc)["list"][0]["dur_chapter_index"].get<qint64>(), 9);
    EXPECT_EQ((*doc)["update_time"].get<qint64>(), t0 + 61'000);
    // ...and it counts as the last write.
    await(Dbm::book()->update(QStringLiteral("a"), ojson { { "dur_chapter_index", 10 } }));
    // The forced write was at t0 + 61 s and this call comes at t0 + 91 s, so it is skipped and the
    // file keeps index 9 although the row has 10.
    manualClock->advance(30'000);
    await(ReadRecordFile::exportReadRecord());
    EXPECT_EQ((*BoundedJson::parse(fileBytes()))["list"][0]["dur_chapter_index"].get<qint64>(), 9);
}

TEST_F(ReadRecordFileTest, ImportMovesOnlyBooksReadMoreRecentlyElsewhere)
{
    store(reading(QStringLiteral("older"), 1, 1000));
    store(reading(QStringLiteral("newer"), 5, 9000));
    store(reading(QStringLiteral("same"), 2, 4000));
    store(reading(QStringLiteral("partial"), 3, 100));
    store(reading(QStringLiteral("noTime"), 4, 100));
    ShelfEvents events;

    // A missing file does nothing.
    await(ReadRecordFile::importReadRecord());
    EXPECT_TRUE(events.take().isEmpty());

    // An entry applies only if its time is later than the row's: 2000 beats 1000 for "older",
    // while 8000 loses to 9000 and an equal 4000 changes nothing. Without a time it never applies,
    // so the second "older" entry does not disturb the first. "partial" takes index 8 and time 200
    // but keeps its title and position 30, because absent fields stay as they are. Entries without
    // a url or with an unknown one are passed over, and no book is created for them.
    writeRecord(R"({"list":[
        {"book_url":"older","dur_chapter_title":"Far","dur_chapter_index":40,"dur_chapter_pos":400,"dur_chapter_time":2000,"extra":1},
        {"book_url":"newer","dur_chapter_title":"Back","dur_chapter_index":0,"dur_chapter_pos":0,"dur_chapter_time":8000},
        {"book_url":"same","dur_chapter_index":7,"dur_chapter_time":4000},
        {"book_url":"partial","dur_chapter_index":8,"dur_chapter_time":200},
        {"book_url":"noTime","dur_chapter_index":9},
        {"book_url":"notHere","dur_chapter_index":1,"dur_chapter_time":99999},
        {"dur_chapter_index":1,"dur_chapter_time":99999},
        {"book_url":"older"}
    ],"update_time":5})");
    await(ReadRecordFile::importReadRecord());
    // The whole import sends a single event with no book url in it, not one for each moved book.
    EXPECT_EQ(events.take(), QStringList { QString() });
    EXPECT_EQ(position(QStringLiteral("older")), QStringLiteral("Far|40|400|2000"));
    EXPECT_EQ(position(QStringLiteral("newer")), QStringLiteral("Chapter 5|5|50|9000"));
    EXPECT_EQ(position(QStringLiteral("same")), QStringLiteral("Chapter 2|2|20|4000"));
    EXPECT_EQ(position(QStringLiteral("partial")), QStringLiteral("Chapter 3|8|30|200"));
    EXPECT_EQ(position(QStringLiteral("noTime")), QStringLiteral("Chapter 4|4|40|100"));
    EXPECT_FALSE(await(Dbm::book()->get(QStringLiteral("notHere"))).has_value());

    // A file naming only unknown books changes nothing and still reloads the lists.
    writeRecord(R"({"list":[{"book_url":"x","dur_chapter_time":1}],"update_time":1})");
    await(ReadRecordFile::importReadRecord());
    EXPECT_EQ(events.take(), QStringList { QString() });
    writeRecord(R"({"list":[],"update_time":1})");
    await(ReadRecordFile::importReadRecord());
    EXPECT_EQ(events.take(), QStringList { QString() });
}

TEST_F(ReadRecordFileTest, DamagedFileFailsWholeAndChangesNothing)
{
    store(reading(QStringLiteral("a"), 1, 1000));
    // On its own this entry would move the book to index 50. Placed before a bad entry, it reveals
    // an import that applies rows before it has checked the whole list.
    const QByteArray good = R"({"book_url":"a","dur_chapter_index":50,"dur_chapter_time":5000})";
    struct Case {
        const char *name;
        QByteArray bytes;
        const char *error;
    };
    // Each error is matched by a part of its text. In beyondInt64 the number is 2^64 - 1, which
    // fits an unsigned 64-bit value but not the signed one the column needs. The binary case
    // passes its length because it starts with a zero byte, where a plain C string would end.
    const std::vector<Case> cases {
        { "empty", "", "not JSON" },
        { "notJson", "{\"list\":[" + good, "not JSON" },
        { "notObject", "[" + good + "]", "not a JSON object" },
        { "noList", R"({"update_time":1})", "not an array" },
        { "listObject", "{\"list\":" + good + "}", "not an array" },
        { "entryNotObject", "{\"list\":[" + good + ",3]}", "not an object" },
        { "urlNotText", "{\"list\":[" + good + R"(,{"book_url":1,"dur_chapter_index":1}]})", "book_url" },
        { "indexText", "{\"list\":[" + good + R"(,{"book_url":"a","dur_chapter_index":"2"}]})", "dur_chapter_index" },
        { "timeFloat", "{\"list\":[" + good + R"(,{"book_url":"a","dur_chapter_time":1.5}]})", "dur_chapter_time" },
        { "titleNull", "{\"list\":[" + good + R"(,{"book_url":"a","dur_chapter_title":null}]})", "dur_chapter_title" },
        { "beyondInt64", "{\"list\":[" + good + R"(,{"book_url":"a","dur_chapter_pos":18446744073709551615}]})",
            "out of range" },
        { "hugeNumber", "{\"list\":[" + good + R"(,{"book_url":"a","dur_chapter_pos":1e400}]})", "" },
        { "deep",
            "{\"list\":[" + good + ",{\"book_url\":\"a\",\"x\":" + QByteArray(5000, '[') + QByteArray(5000, ']')
                + "}]}",
            "not JSON" },
        { "binary", QByteArray("\x00\xFF\xFE{", 4), "not JSON" },
    };
    ShelfEvents events;
    for (const Case &c : cases) {
        writeRecord(c.bytes);
        const QString error = errorOf(ReadRecordFile::importReadRecord());
        EXPECT_FALSE(error.isEmpty()) << c.name;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.error))) << c.name << ": " << error.toStdString();
        // The row must be untouched after each case, so no case depends on the ones before it.
        EXPECT_EQ(position(QStringLiteral("a")), QStringLiteral("Chapter 1|1|10|1000")) << c.name;
    }
    EXPECT_TRUE(events.take().isEmpty());
    // A good file afterwards applies.
    writeRecord("{\"list\":[" + good + "]}");
    await(ReadRecordFile::importReadRecord());
    // The entry has no title or position, so "Chapter 1" and 10 remain from the row.
    EXPECT_EQ(position(QStringLiteral("a")), QStringLiteral("Chapter 1|50|10|5000"));
}

} // namespace
