#include "business/encoding/Encoding.h"

#include "JsEngine.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestUtil.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

const QString kChinese = QStringLiteral("第一章 天气很好，我们去公园散步吧。");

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
    EXPECT_TRUE(isKnownCharset(QStringLiteral("Windows-936")));
    EXPECT_FALSE(isKnownCharset(QStringLiteral("iso-8859-12")));
}

TEST(EncodeBytes, MalformedUnicodeGivesAnEmptyTextAndALogLine)
{
    testsupport::LogCapture log;
    EXPECT_EQ(encodeBytes(bytes({ 0xFF, 0xFE, 'a' }), QStringLiteral("utf-16")), QString());
    EXPECT_EQ(encodeBytes(bytes({ 0xFF, 0xFE, 0, 0, 0, 0, 0x11, 0 }), QStringLiteral("utf-32le")), QString());
    EXPECT_TRUE(log.text().contains(QLatin1String("Error encoding: utf-16"))) << log.text().toStdString();
    EXPECT_EQ(encodeBytes({}, QStringLiteral("utf-16")), QString());
}

TEST(FileContent, DetectsTheCharsetOfTheFile)
{
    if (JsEngine::utilsJs().isEmpty())
        JsEngine::loadPresetJsSync();
    JsEngine::shared().setup(true, false);
    const QString dir = testsupport::homeDir();
    auto write = [&dir](const QString &name, const QByteArray &data) {
        QFile f(QDir(dir).filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return f.fileName();
    };
    const QString text = kChinese.repeated(40);
    QByteArray utf16 = bytes({ 0xFF, 0xFE });
    utf16.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    EXPECT_EQ(FileExt::getFileContent(write(QStringLiteral("a.txt"), text.toUtf8())), text);
    EXPECT_EQ(FileExt::getFileContent(write(QStringLiteral("b.txt"), utf16)), text);
    EXPECT_EQ(FileExt::getFileContent(QDir(dir).filePath(QStringLiteral("missing.txt"))), QString());
    EXPECT_EQ(FileExt::getFileContent(write(QStringLiteral("empty.txt"), {})), QString());
}

} // namespace
