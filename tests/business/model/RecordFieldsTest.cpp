// The field-list facility on a small record of its own: each flag and form, apart from the
// records that use them.
#include "core/models/RecordFields.h"

#include <gtest/gtest.h>

namespace {

// Has about one member per flag or value kind of the field list, so that a failing check points at
// a single rule.
struct Sample {
    QString name;
    qint64 count = 0;
    qint64 strict = 0;
    bool on = false;
    QString hidden; // stored only
    QString derived; // written only
    QString inbound; // read only
    QString local; // not copied
    std::optional<QByteArray> bytes;
    QList<qint64> list;
};

// A custom reading rule whose factor, 2 or 3, reveals which form the facility passed in: 5 read
// from the flat form gives 15. Anything but an integer leaves the value as it was.
void doubled(qint64 &value, const ojson &obj, const char *key, rec::Form form)
{
    const ojson *v = jsonread::present(obj, key);
    if (v && v->is_number_integer())
        value = v->get<qint64>() * (form == rec::Form::flat ? 3 : 2);
}

} // namespace

// Reading and writing both follow the order of this list, so moving an entry changes the JSON text
// and which fields are filled before an error. The specialisation must stand before the first use
// of rec functions on Sample.
template <> struct rec::Fields<Sample> {
    using R = Sample;
    static constexpr auto list = List { field("name", &R::name, share).flat("title"),
        field("count", &R::count).reads(doubled), field("strict", &R::strict, strictInt | noFlat),
        field("on", &R::on, share), field("hidden", &R::hidden, noJson), field("derived", &R::derived, noRead),
        field("inbound", &R::inbound, noWrite), field("local", &R::local, noCopy), field("bytes", &R::bytes, noRead),
        field("list", &R::list, noRead) };
};

TEST(RecordFields, ReadsEachFieldByItsKindAndForm)
{
    const ojson in = ojson::parse(R"({"name":"n","title":"t","count":"5","strict":4,"on":true,"hidden":"h",
        "derived":"d","inbound":"i","local":"l"})");
    Sample s;
    rec::readJson(in, s);
    EXPECT_EQ(s.name, QStringLiteral("n"));
    EXPECT_EQ(s.count, 0); // the rule reads numbers only
    EXPECT_EQ(s.strict, 4);
    EXPECT_TRUE(s.on);
    EXPECT_EQ(s.hidden, QString());
    EXPECT_EQ(s.derived, QString());
    EXPECT_EQ(s.inbound, QStringLiteral("i"));
    EXPECT_EQ(s.local, QStringLiteral("l"));

    Sample flat;
    // A non-default value shows that the field is skipped, not reset; the text under its key would
    // otherwise raise an error.
    flat.strict = 9;
    rec::readJson(ojson::parse(R"({"name":"n","title":"t","count":5,"strict":"x"})"), flat, rec::Form::flat);
    EXPECT_EQ(flat.name, QStringLiteral("t"));
    EXPECT_EQ(flat.count, 15);
    EXPECT_EQ(flat.strict, 9); // not read from the flat form
}

TEST(RecordFields, AWrongTypeStopsTheReadingThere)
{
    struct Case {
        const char *json;
        const char *error;
        qint64 strictAfter; // shows whether reading went past the failing key
    };
    // strictAfter is 3 only in the last case: strict comes before on in the list, so it is already
    // stored when "yes" fails, and inbound, which comes after, stays empty.
    const Case cases[] = {
        { R"({"name":1,"strict":3})", "(key name)", 0 },
        { R"({"strict":"3"})", "'int?' (key strict)", 0 },
        { R"({"strict":3.5})", "'int?' (key strict)", 0 },
        { R"({"strict":3,"on":"yes","inbound":"never"})", "'bool?' (key on)", 3 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        Sample s;
        try {
            rec::readJson(ojson::parse(c.json), s);
            ADD_FAILURE() << "no error";
        } catch (const jsonread::TypeError &e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
        EXPECT_EQ(s.strict, c.strictAfter);
        EXPECT_EQ(s.inbound, QString());
    }
}

TEST(RecordFields, WritesTheListOrderAndTheMarkedForm)
{
    Sample s;
    s.name = QStringLiteral("n");
    s.on = true;
    s.derived = QStringLiteral("d");
    s.inbound = QStringLiteral("i");
    // The length is required: without it the constructor would stop at the leading zero byte and
    // give an empty array.
    s.bytes = QByteArray("\x00\xff", 2);
    s.list = { 1, 2 };
    EXPECT_EQ(rec::toJson(s).dump(),
        R"({"name":"n","count":0,"strict":0,"on":true,"derived":"d","local":"","bytes":[0,255],"list":[1,2]})");
    EXPECT_EQ(rec::toJson(s, rec::share).dump(), R"({"name":"n","on":true})");
    s.bytes.reset();
    EXPECT_TRUE(rec::toJson(s)["bytes"].is_null());
}

TEST(RecordFields, CopyLeavesOutNoCopyFields)
{
    Sample a;
    a.name = QStringLiteral("n");
    a.hidden = QStringLiteral("h");
    a.local = QStringLiteral("l");
    a.list = { 7 };
    Sample b;
    b.local = QStringLiteral("mine");
    // The source comes first. hidden is copied although it never appears in JSON, since noJson and
    // noCopy are independent; local keeps the target's own value.
    rec::copyFields(a, b);
    EXPECT_EQ(b.name, QStringLiteral("n"));
    EXPECT_EQ(b.hidden, QStringLiteral("h"));
    EXPECT_EQ(b.local, QStringLiteral("mine"));
    EXPECT_EQ(b.list, QList<qint64> { 7 });
}
