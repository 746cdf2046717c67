/*
 * Checks how raw bytes become text, in three layers: decoding by a charset name, reading a file
 * whose charset must be found first, and guessing the charset from the head of some data. Inputs
 * are mostly spelled out as byte values, so what is decoded can be read off the test. Both
 * file-content tests load the preset scripts if none are present and set up the shared JsEngine
 * before they read or detect anything. Detection is tried from both sides: unmarked text must be
 * recognised, and binary data must not pass for UTF-16.
 */
#include "business/encoding/Encoding.h"

#include "JsEngine.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

const QString kChinese = QStringLiteral("第一章 天气很好，我们去公园散步吧。");

// Takes ints because values such as 0xB5 do not fit a signed char and would be refused as
// narrowing in a braced list. The cast keeps the low eight bits.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

TEST(EncodeBytes, DecodesByNameWithoutRegardToCase)
{
    struct Case {
        const char *name;
        QByteArray input;
        QString expected;
    };
    // 4 bytes of GB18030 that GBK lacks: U+20000.
    const QString extB = QString::fromUcs4(U"\U00020000");
    const QByteArray gbk = bytes({ 0xB5, 0xDA, 0xD2, 0xBB, 0xD5, 0xC2 }); // 第一章
    // An empty and an unknown name both fall back to UTF-8. A byte-order mark is dropped from the
    // text, an invalid UTF-8 byte becomes U+FFFD, and blanks around a name do not count. The bytes
    // FF FE 00 00 also begin with the UTF-16 mark, so the given name decides how they are read.
    const std::vector<Case> cases {
        { "", QStringLiteral("abc é").toUtf8(), QStringLiteral("abc é") },
        { "no-such-charset", QStringLiteral("中文").toUtf8(), QStringLiteral("中文") },
        { "utf-8", bytes({ 0xEF, 0xBB, 0xBF, 'a' }), QStringLiteral("a") },
        { "utf8", bytes({ 'a', 0xFF, 'b' }), QStringLiteral("a\uFFFDb") },
        { "gbk", gbk, QStringLiteral("第一章") },
        { "GBK", gbk, QStringLiteral("第一章") },
        { "  Gb2312 ", gbk, QStringLiteral("第一章") },
        { "gb18030", bytes({ 'x', 0x95, 0x32, 0x82, 0x36 }), QStringLiteral("x") + extB },
        { "GB18030", gbk, QStringLiteral("第一章") },
        { "big5", bytes({ 0xA4, 0xA4 }), QStringLiteral("中") },
        { "windows-1251", bytes({ 0xC0 }), QStringLiteral("А") },
        { "cp-1251", bytes({ 'a' }), QStringLiteral("a") }, // not in the table: UTF-8
        { "iso-8859-2", bytes({ 0xA1 }), QStringLiteral("Ą") },
        { "iso8859-16", bytes({ 0xA4 }), QStringLiteral("€") },
        { "koi8-r", bytes({ 0xC1 }), QStringLiteral("а") },
        { "latin-1", bytes({ 0xE9 }), QStringLiteral("é") },
        { "utf-16", bytes({ 0xFF, 0xFE, 'a', 0, 0x2D, 0x4E }), QStringLiteral("a中") },
        { "utf-16", bytes({ 0xFE, 0xFF, 0, 'a', 0x4E, 0x2D }), QStringLiteral("a中") },
        { "UTF-16", bytes({ 'a', 0, 0x2D, 0x4E }), QStringLiteral("a中") }, // no mark: little-endian
        { "utf16be", bytes({ 0xFE, 0xFF, 0, 'a' }), QStringLiteral("a") },
        { "utf-32", bytes({ 0xFF, 0xFE, 0, 0, 'a', 0, 0, 0 }), QStringLiteral("a") },
        { "utf-32", bytes({ 0, 0, 0xFE, 0xFF, 0, 0, 0, 'a' }), QStringLiteral("a") },
        { "utf32", bytes({ 'a', 0, 0, 0 }), QStringLiteral("a") },
    };
    for (const Case &c : cases)
        EXPECT_EQ(encodeBytes(c.input, QString::fromUtf8(c.name)), c.expected) << c.name;
    // An alias from the Windows code pages counts as known, while 12 is a gap in the ISO 8859
    // series and must not be accepted by pattern alone.
    EXPECT_TRUE(isKnownCharset(QStringLiteral("Windows-936")));
    EXPECT_FALSE(isKnownCharset(QStringLiteral("iso-8859-12")));
}

TEST(EncodeBytes, MalformedUnicodeGivesAnEmptyTextAndALogLine)
{
    testsupport::LogCapture log;
    // After the mark one byte is left, which is half a UTF-16 unit.
    EXPECT_EQ(encodeBytes(bytes({ 0xFF, 0xFE, 'a' }), QStringLiteral("utf-16")), QString());
    // The second unit is 0x00110000, one past the last code point U+10FFFF.
    EXPECT_EQ(encodeBytes(bytes({ 0xFF, 0xFE, 0, 0, 0, 0, 0x11, 0 }), QStringLiteral("utf-32le")), QString());
    EXPECT_TRUE(log.text().contains(QLatin1String("Error encoding: utf-16"))) << log.text().toStdString();
    // Empty input gives the same empty text as a failure.
    EXPECT_EQ(encodeBytes({}, QStringLiteral("utf-16")), QString());
}

TEST(FileContent, DetectsTheCharsetOfTheFile)
{
    if (JsEngine::utilsJs().isEmpty())
        JsEngine::loadPresetJsSync();
    JsEngine::shared().setup(true, false);
    const QString dir = testsupport::homeDir();
    // The file is closed when the lambda returns, so the data is on disk before the caller reads
    // it by the returned path.
    auto write = [&dir](const QString &name, const QByteArray &data) {
        QFile f(QDir(dir).filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return f.fileName();
    };
    const QString text = kChinese.repeated(40);
    QByteArray utf16 = bytes({ 0xFF, 0xFE });
    // The units are copied in the machine's own byte order, which agrees with the FF FE mark on a
    // little-endian machine. Each unit takes two bytes.
    utf16.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    EXPECT_EQ(FileExt::getFileContent(write(QStringLiteral("a.txt"), text.toUtf8())), text);
    EXPECT_EQ(FileExt::getFileContent(write(QStringLiteral("b.txt"), utf16)), text);
    // A missing file and an empty one give the same result, so a caller cannot tell them apart by
    // the text.
    EXPECT_EQ(FileExt::getFileContent(QDir(dir).filePath(QStringLiteral("missing.txt"))), QString());
    EXPECT_EQ(FileExt::getFileContent(write(QStringLiteral("empty.txt"), {})), QString());
}

// UTF-16 without a byte-order mark, in either order and in any script, is told by decoding it;
// Chinese text holds NULs only in its line breaks and Latin characters, too few for their share
// to tell. Binary data with NULs is no UTF-16.
TEST(FileContent, UnmarkedUtf16InEitherOrderButNoBinary)
{
    if (JsEngine::utilsJs().isEmpty())
        JsEngine::loadPresetJsSync();
    JsEngine::shared().setup(true, false);
    // Splits each unit by shifting, so the result does not depend on the machine: 中 (U+4E2D) gives
    // 2D 4E in little-endian order and 4E 2D in big-endian order.
    const auto utf16 = [](const QString &text, bool little) {
        QByteArray out;
        for (const QChar c : text) {
            const char high = char(c.unicode() >> 8), low = char(c.unicode() & 0xFF);
            out.append(little ? low : high).append(little ? high : low);
        }
        return out;
    };
    QString chinese;
    for (int i = 1; i <= 60; ++i)
        chinese
            += QStringLiteral("第%1章　风雪\n天色渐渐暗了下来，远处的山峰被一层薄雾笼罩着，他独自走在回家的路上。\n")
                   .arg(i);
    const QString cyrillic = QStringLiteral("Глава 1\nНочь была тёмной, и ветер шумел в деревьях.\n").repeated(60);
    const QString latin = QStringLiteral("Chapter 1\nIt was a dark night.\n").repeated(60);
    // Guards the sample itself: at most 204 NULs in the first 2048 bytes, or the Chinese case
    // would no longer test what it is meant for.
    ASSERT_LT(utf16(chinese, true).left(2048).count('\0') * 10, 2048) << "a NUL in fewer than one byte of 10";
    for (const auto &[name, text] :
        { std::pair { "Chinese", chinese }, std::pair { "Cyrillic", cyrillic }, std::pair { "Latin", latin } }) {
        for (const bool little : { true, false }) {
            SCOPED_TRACE(std::string(name) + (little ? " LE" : " BE"));
            const QByteArray data = utf16(text, little);
            EXPECT_EQ(
                detectFileCharset(data.left(4096)), little ? QStringLiteral("utf-16le") : QStringLiteral("utf-16be"));
            // A head cut inside a surrogate pair still decodes.
            const QByteArray cut
                = utf16(QStringLiteral("第一章\n").repeated(300) + QStringLiteral("\U0002A6A5"), little);
            // The text has 300 times 4 units plus a surrogate pair, 1202 units or 2404 bytes.
            // Without the last two bytes it ends on the high surrogate alone.
            EXPECT_EQ(detectFileCharset(cut.left(cut.size() - 2)),
                little ? QStringLiteral("utf-16le") : QStringLiteral("utf-16be"));
        }
    }
    QByteArray random;
    // The fixed seed gives the same bytes on each run.
    QRandomGenerator generator(7);
    for (int i = 0; i < 4096; ++i)
        random.append(char(generator.bounded(256)));
    QByteArray counts; // small numbers, little-endian: their high bytes are NULs
    for (int i = 0; i < 2048; ++i)
        counts.append(char(i % 200 + 1)).append('\0');
    QByteArray words; // letters in the low bytes, but a run of NULs
    for (int i = 0; i < 1024; ++i)
        words.append(i % 64 ? char('a' + i % 26) : '\0').append('\0');
    // Each tenth part of the data has one stray unit D800, followed by 中 instead of a low
    // surrogate. The byte arrays state their length because a NUL would end the literal.
    QByteArray lone; // a high surrogate without its low one
    for (int i = 0; i < 500; ++i)
        lone.append(utf16(QStringLiteral("中文\n"), true))
            .append(i % 50 ? QByteArray("\x2D\x4E", 2) : QByteArray("\x00\xD8", 2));
    for (const auto &[name, data] : { std::pair { "random", random }, std::pair { "counts", counts },
             std::pair { "words with NUL characters", words }, std::pair { "lone surrogates", lone } }) {
        SCOPED_TRACE(name);
        const QString charset = detectFileCharset(data);
        EXPECT_FALSE(charset.startsWith(QLatin1String("utf-16"))) << charset.toStdString();
        // Whatever charset was named instead, the data decoded with it must not pass for text
        // either.
        EXPECT_FALSE(looksLikeText(decodeHead(data, charset)));
    }
}

} // namespace
