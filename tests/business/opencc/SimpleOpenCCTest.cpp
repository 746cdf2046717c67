#include "business/opencc/SimpleOpenCC.h"

#include "fs/FsEntities.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestUtil.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using testsupport::await;
using testsupport::errorOf;

namespace {

QString writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = QDir(testsupport::homeDir()).filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
    return path;
}

QString fromU32(char32_t cp)
{
    return QString::fromUcs4(&cp, 1);
}

TEST(SimpleOpenCC, ParsesOnlyTwoUnitLinesNotComments)
{
    // CR/LF runs cut lines; "#x" is a comment; a trailing space makes three units; a surrogate
    // pair is one code point; a later line for a key wins in that map only.
    const QString text = QString::fromUtf8("汉漢\r\n\r\n#注\n发發\r" // two plain pairs and a comment
                                           "干幹\n干乾\n" // later line wins for 干 in s2t
                                           "后後 \n" // trailing space: skipped
                                           "台臺灣\n" // three units: skipped
                                           "\xF0\xA0\x80\x80\n" // U+20000 alone: a pair, skipped
                                           "a\n\n");
    const SimpleOpenCC::Table t = SimpleOpenCC::parse(text);
    EXPECT_EQ(t.s2t.size(), 3);
    EXPECT_EQ(t.s2t.value(U'汉'), U'漢');
    EXPECT_EQ(t.s2t.value(U'发'), U'發');
    EXPECT_EQ(t.s2t.value(U'干'), U'乾');
    EXPECT_EQ(t.t2s.value(U'幹'), U'干');
    EXPECT_EQ(t.t2s.value(U'乾'), U'干');
    EXPECT_FALSE(t.s2t.contains(U'#'));
    EXPECT_FALSE(t.s2t.contains(U'后'));
    EXPECT_FALSE(t.s2t.contains(U'台'));
    EXPECT_FALSE(t.s2t.contains(0xD840));
    EXPECT_TRUE(SimpleOpenCC::parse(QString()).s2t.isEmpty());
}

TEST(SimpleOpenCC, ConvertKeepsUnmappedCodePointsAndLength)
{
    SimpleOpenCC::Map map { { U'汉', U'漢' }, { U'a', 0x20000 }, { 0x20001, U'b' } };
    const QString astral = fromU32(0x20001) + fromU32(0x1F642);
    const QString in = QStringLiteral("汉字 a1,") + astral + QChar(0xD800) /* lone surrogate */;
    const QString out = SimpleOpenCC::convert(map, in);
    EXPECT_EQ(
        out, QStringLiteral("漢字 ") + fromU32(0x20000) + QStringLiteral("1,b") + fromU32(0x1F642) + QChar(0xD800));
    EXPECT_EQ(out.toUcs4().size(), in.toUcs4().size());
    EXPECT_EQ(SimpleOpenCC::convert({}, in), in);
}

TEST(SimpleOpenCC, DirectionOfEveryMode)
{
    const QStringList toTraditional { "s2t", "s2tw", "s2hk", "s2twp" };
    const QStringList toSimplified { "t2s", "tw2s", "hk2s", "tw2sp" };
    const auto &modes = PrefsEnums::openCCModes();
    ASSERT_EQ(modes.size(), 15u);
    for (const auto &m : modes) {
        const QString name = QString::fromUtf8(m.name);
        const auto expected = toTraditional.contains(name) ? SimpleOpenCC::Direction::toTraditional
            : toSimplified.contains(name)                  ? SimpleOpenCC::Direction::toSimplified
                                                           : SimpleOpenCC::Direction::none;
        EXPECT_EQ(SimpleOpenCC::directionOf(name), expected) << name.toStdString();
    }
    EXPECT_EQ(SimpleOpenCC::directionOf(QString()), SimpleOpenCC::Direction::none);
}

// The table generated from the installed dictionaries.
TEST(SimpleOpenCC, BuiltTableConvertsBothWays)
{
    EXPECT_FALSE(SimpleOpenCC::isLoaded());
    EXPECT_EQ(SimpleOpenCC::simplifiedToTraditional(QStringLiteral("汉")), QStringLiteral("汉")); // not loaded yet
    // Two waiting callers share one load.
    await([]() -> QCoro::Task<void> {
        auto a = SimpleOpenCC::init();
        auto b = SimpleOpenCC::init();
        co_await std::move(a);
        co_await std::move(b);
    }());
    ASSERT_TRUE(SimpleOpenCC::isLoaded());
    const QString simplified = QStringLiteral("中国人民银行发展汉字简体, abc 123!");
    const QString traditional = SimpleOpenCC::simplifiedToTraditional(simplified);
    EXPECT_EQ(traditional, QStringLiteral("中國人民銀行發展漢字簡體, abc 123!"));
    EXPECT_EQ(SimpleOpenCC::traditionalToSimplified(traditional), simplified);
    EXPECT_EQ(SimpleOpenCC::convertFor(QStringLiteral("s2twp"), QStringLiteral("书")), QStringLiteral("書"));
    EXPECT_EQ(SimpleOpenCC::convertFor(QStringLiteral("hk2s"), QStringLiteral("書")), QStringLiteral("书"));
    EXPECT_EQ(SimpleOpenCC::convertFor(QStringLiteral("t2jp"), QStringLiteral("书書")), QStringLiteral("书書"));

    // Converting to traditional and back gives the starting character exactly where its pair
    // stands once in the asset.
    QFile asset(SimpleOpenCC::kAsset);
    ASSERT_TRUE(asset.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(asset.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QSet<QString> pairs;
    for (const QString &l : lines)
        if (l.size() == 2 && l[0] != u'#')
            pairs.insert(l);
    QHash<QChar, int> firsts, seconds;
    for (const QString &l : pairs)
        ++firsts[l[0]], ++seconds[l[1]];
    int unique = 0;
    for (const QString &l : pairs) {
        if (firsts[l[0]] != 1 || seconds[l[1]] != 1)
            continue;
        ++unique;
        const QString s(l[0]);
        EXPECT_EQ(SimpleOpenCC::simplifiedToTraditional(s), QString(l[1])) << l.toStdString();
        EXPECT_EQ(SimpleOpenCC::traditionalToSimplified(SimpleOpenCC::simplifiedToTraditional(s)), s)
            << l.toStdString();
    }
    EXPECT_GT(unique, 2000);
}

TEST(SimpleOpenCC, DamagedOrMissingTableFailsAndIsTriedAgain)
{
    FsEntities::initDirsSync();
    struct Case {
        const char *name;
        QByteArray bytes; // empty: no file
        const char *error;
    };
    const std::vector<Case> cases {
        { "missing", {}, "cannot read" },
        { "notUtf8", QByteArray("\xE6\xB1\n\xC3\x28\xFF\n", 7), "not UTF-8" },
        { "tooLarge", QByteArray(SimpleOpenCC::kMaxAssetBytes + 1, 'a'), "too large" },
    };
    for (const Case &c : cases) {
        SimpleOpenCC::assetPath = c.bytes.isEmpty() ? QDir(testsupport::homeDir()).filePath(QStringLiteral("none.txt"))
                                                    : writeFile(QString::fromUtf8(c.name), c.bytes);
        EXPECT_TRUE(errorOf(SimpleOpenCC::init()).contains(QString::fromUtf8(c.error))) << c.name;
        EXPECT_FALSE(SimpleOpenCC::isLoaded()) << c.name;
    }
    // Garbage that is valid text loads as an empty table: nothing converts.
    SimpleOpenCC::assetPath = writeFile(QStringLiteral("garbage.txt"), QByteArray("{}[]\n\x01\x02\x03\nabc\n"));
    await(SimpleOpenCC::init());
    EXPECT_TRUE(SimpleOpenCC::isLoaded());
    EXPECT_EQ(SimpleOpenCC::simplifiedToTraditional(QStringLiteral("汉")), QStringLiteral("汉"));
}

} // namespace
