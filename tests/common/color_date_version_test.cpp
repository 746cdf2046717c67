/*
 * Checks small value helpers: colour parsing and shading, date and age texts, byte sizes, version
 * order and file deletion. Most tests walk a table of inputs and expected results and print the
 * row's label or input on failure, so a new case is usually one more row. The tests are
 * independent of each other except for the Tr resolver, which is set for the age texts and has to
 * be cleared afterwards.
 */
#include "common/ColorExt.h"
#include "common/DateTimeExt.h"
#include "common/Tr.h"
#include "common/Version.h"
#include "core/StringExt.h"

#include "tests/support/TestUtil.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// Takes the colour channels as 0 to 255 and scales them to 0 to 1, while alpha is already a
// fraction; rgba(255, 0, 0) gives red 1.0 and alpha 1.0.
Argb rgba(int r, int g, int b, double a = 1.0)
{
    // Argb takes alpha first, unlike the parameter order here.
    return { a, r / 255.0, g / 255.0, b / 255.0 };
}
} // namespace

TEST(ColorExt, FromCss)
{
    // In hex input alpha leads: #80ff0000 has alpha 0x80, which is 128 / 255. Short forms double
    // each digit, so the 8 in #8f00 becomes 0x88, or 136. An rgb() channel above 255 wraps instead
    // of clamping: 300 & 255 is 44.
    const struct {
        const char *name;
        std::optional<QString> input;
        // Empty means that the input must be refused.
        std::optional<Argb> expected;
    } cases[] = {
        { "hex with spaces", QStringLiteral(" #FF0000 "), rgba(255, 0, 0) },
        { "hex with alpha first", QStringLiteral("#80ff0000"), rgba(255, 0, 0, 128 / 255.0) },
        { "short form", QStringLiteral("#fff"), rgba(255, 255, 255) },
        { "short form with alpha", QStringLiteral("#8f00"), rgba(255, 0, 0, 136 / 255.0) },
        { "rgb", QStringLiteral("rgb(255, 0, 0)"), rgba(255, 0, 0) },
        { "rgba", QStringLiteral("rgba(0,0,255,0.5)"), rgba(0, 0, 255, 0.5) },
        { "rgb keeps the low 8 bits", QStringLiteral("rgb(300,0,0)"), rgba(44, 0, 0) },
        { "hsl", QStringLiteral("hsl(120, 100%, 50%)"), rgba(0, 255, 0) },
        { "hsla", QStringLiteral("hsla(120, 100%, 50%, 0.5)"), rgba(0, 255, 0, 0.5) },
        { "named colour, any case", QStringLiteral("Navy"), Argb::fromInt(0xFF0D47A1) },
        { "primary shade", QStringLiteral("red"), Argb::fromInt(0xFFF44336) },
        { "accent shade", QStringLiteral("magenta"), Argb::fromInt(0xFFE040FB) },
        { "percent in rgb", QStringLiteral("rgb(10%,0,0)"), std::nullopt },
        { "unknown name", QStringLiteral("nosuchcolour"), std::nullopt },
        { "bad hex", QStringLiteral("#zzzzzz"), std::nullopt },
        { "wrong part count", QStringLiteral("rgb(1,2)"), std::nullopt },
        { "empty", QString(), std::nullopt },
        { "absent", std::nullopt, std::nullopt },
    };
    for (const auto &c : cases) {
        const auto got = ColorExt::fromCss(c.input);
        // Has to be an ASSERT: if only the result had a value, the checks below would dereference
        // an empty expected.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
        if (got) {
            EXPECT_NEAR(got->a, c.expected->a, 1e-9) << c.name;
            EXPECT_NEAR(got->r, c.expected->r, 1e-9) << c.name;
            EXPECT_NEAR(got->g, c.expected->g, 1e-9) << c.name;
            EXPECT_NEAR(got->b, c.expected->b, 1e-9) << c.name;
        }
    }
}

TEST(ColorExt, IntValueAndStress)
{
    EXPECT_EQ(ColorExt::intValue({ 1, 1, 1, 1 }), 0xFFFFFFFFu);
    EXPECT_EQ(ColorExt::intValue({ 0, 0, 0, 0 }), 0u);
    // Going through the doubles of Argb must lose nothing: 0xFF2C2C2C is 4281084972 and has to
    // come back exactly.
    EXPECT_EQ(ColorExt::intValue(Argb::fromInt(0xFF2C2C2C)), 4281084972u);
    // Values up to 0.5 go up by 0.3 and those from 0.6 on go down by 0.3, so the result stays
    // within 0 to 1. The rows 0.5 to 0.8 and 0.6 to 0.3 enclose the turning point.
    const struct {
        double in;
        double out;
    } shifts[] = { { 0.0, 0.3 }, { 1.0, 0.7 }, { 0.5, 0.8 }, { 0.6, 0.3 }, { 0.2, 0.5 }, { 0.8, 0.5 } };
    for (const auto &s : shifts)
        EXPECT_NEAR(ColorExt::shift(s.in), s.out, 1e-12) << s.in;
    // Alpha is left alone, while a black channel moves as in shift(0.0), from 0 to 0.3.
    const Argb black = ColorExt::stress({ 0.5, 0, 0, 0 });
    EXPECT_DOUBLE_EQ(black.a, 0.5);
    EXPECT_NEAR(black.r, 0.3, 1e-12);
}

TEST(DateTimeExt, SerialAndAgo)
{
    const QDateTime t(QDate(2024, 3, 5), QTime(7, 8, 9), Qt::LocalTime);
    EXPECT_EQ(DateTimeExt::toSerialString(t), QStringLiteral("20240305070809"));

    // Wraps the key in angle brackets, so the expected texts show which key was looked up without
    // depending on a translation.
    Tr::setResolver([](const QString &key) -> QString { return QLatin1Char('<') + key + QLatin1Char('>'); });
    // A fixed present keeps the ages independent of the clock.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000);
    const struct {
        const char *name;
        // Ages round down to whole units: 61 s is 1 minute and 25 h is 1 day. A negative value
        // puts the time after now, which counts as just now.
        qint64 secondsBack;
        QString expected;
    } cases[] = {
        { "59 s", 59, QStringLiteral("<time_just>") },
        { "61 s", 61, QStringLiteral("1<time_minutesAgo>") },
        { "2 h", 7200, QStringLiteral("2<time_hoursAgo>") },
        { "25 h", 25 * 3600, QStringLiteral("1<time_daysAgo>") },
        { "400 days", 400 * 86400, QStringLiteral("1<time_yearsAgo>") },
        { "future", -100, QStringLiteral("<time_just>") },
    };
    for (const auto &c : cases)
        EXPECT_EQ(DateTimeExt::ago(now.addSecs(-c.secondsBack), now), c.expected) << c.name;
    // A date this far back gives an empty text instead of a count of years.
    EXPECT_EQ(DateTimeExt::ago(QDateTime(QDate(1999, 12, 31), QTime(0, 0), Qt::UTC), now), QString());
    // The resolver outlives this test unless cleared, and later tests would then get bracketed
    // keys.
    Tr::setResolver(nullptr);
}

TEST(IntExt, ByteDescription)
{
    const struct {
        // Sizes are cut, not rounded: 1048575 is one byte short of 1M and gives 1023K. The last
        // row needs 5LL because 5 * 1073741824 overflows a 32-bit int.
        qint64 n;
        const char *text;
    } cases[] = { { 0, "0" }, { 1023, "1023" }, { 1024, "1K" }, { 1048575, "1023K" }, { 1048576, "1M" },
        { 1073741823, "1023M" }, { 1073741824, "1G" }, { 5LL * 1073741824, "5G" } };
    for (const auto &c : cases)
        EXPECT_EQ(IntExt::byteDescription(c.n), QString::fromLatin1(c.text)) << c.n;
}

TEST(Version, Compare)
{
    // Parts compare as numbers, so 2.10 is above 2.9 although its text sorts lower. When one
    // version runs out of parts first it is the lower one, even against a zero: 1.0 is below
    // 1.0.0. Dot, underscore and hyphen separate parts alike.
    const struct {
        const char *a;
        const char *b;
        int expected;
    } cases[] = { { "2.2.9", "2.2.9", 0 }, { "2.2.1", "2.2.9", -1 }, { "2.10", "2.9", 1 }, { "", "2.2.1", -1 },
        { "2.2.9", "2.2.10", -1 }, { "1.0", "1.0.0", -1 }, { "1.0", "1_0", 0 }, { "1-2", "1.1", 1 } };
    for (const auto &c : cases)
        EXPECT_EQ(StringExt::compareVersion(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.expected)
            << c.a << " vs " << c.b;
    // A part that is not a number throws instead of being ranked.
    EXPECT_THROW(StringExt::compareVersion(QStringLiteral("1.beta"), QStringLiteral("1.2")), std::invalid_argument);
    EXPECT_TRUE(Version(QStringLiteral("2.2.9")) < Version(QStringLiteral("2.2.10")));
    EXPECT_TRUE(Version(QStringLiteral("1.0")) == Version(QStringLiteral("1_0")));
}

TEST(FileExt, DeleteWithoutException)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.txt"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_TRUE(testsupport::await(FileExt::deleteWithoutException(path)));
    EXPECT_FALSE(QFile::exists(path));
    // The file is already gone, so the same call now reports false, and an exception would fail
    // the test.
    EXPECT_FALSE(testsupport::await(FileExt::deleteWithoutException(path)));
}
