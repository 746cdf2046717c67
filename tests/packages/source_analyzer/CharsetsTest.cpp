/*
 * Pins how raw response bytes become text and how links become absolute URLs. Most tests are
 * tables of named rows fed through one call, with the row name added to the failure message.
 * Charset behaviour is checked in two layers: first decodeBytes with an explicit charset name,
 * then parseResponseToString, which picks the charset from a byte-order mark, the declared content
 * type or a detector callback. Whole pages come from fixtures read by name. The last two tests
 * need neither fixtures nor decoding and cover URL resolution, base URLs and host names.
 */
#include "core/Charsets.h"
#include "NetworkUtils.h"
#include "RuleError.h"
#include "tests/packages/source_analyzer/FixtureUtil.h"

#include <gtest/gtest.h>

namespace {

// Takes ints because a braced list of char would reject values above 0x7f as narrowing where char
// is signed. It also keeps zero bytes, which a QByteArray built from a plain string literal
// cannot: that constructor stops at the first zero, so { 0x41, 0, 0x42, 0 } would shrink to one
// byte.
QByteArray bytes(std::initializer_list<int> b)
{
    QByteArray out;
    for (int v : b)
        out.append(char(v));
    return out;
}

// Rows with a zero byte must use bytes(); the others may use literals. The malformed UTF-8 literal
// is split before "b" because b is a hex digit and would otherwise join the \xff escape.
TEST(CharsetsTest, Decodes)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        QString charset;
        QString text;
    } cases[] = {
        { "Utf8", "\xe4\xb8\xad", "UTF-8", QStringLiteral("中") },
        { "Utf8MalformedBecomesReplacement",
            "a\xff"
            "b",
            "utf8", QStringLiteral("a\uFFFDb") },
        { "Utf8Truncated", "a\xe4\xb8", "utf-8", QStringLiteral("a\uFFFD") },
        { "GbkUpperCase", "\xd6\xd0", "GBK", QStringLiteral("中") },
        { "Gb2312AsGbk", "\xd6\xd0", "gb2312", QStringLiteral("中") },
        { "Gb18030FourByte", "\x81\x30\x81\x30", "gb18030", QString(QChar(0x80)) },
        { "QuotedNameUnquoted", "\xd6\xd0", "\"gbk\"", QStringLiteral("中") },
        { "Big5", "\xa4\xa4", "big5", QStringLiteral("中") },
        { "UnknownIsUtf8", "\xe4\xb8\xad", "x-sjis", QStringLiteral("中") },
        { "Windows1257NotInTableWithADash", "\xe4\xb8\xad", "cp-1257", QStringLiteral("中") },
        { "ShiftJis", "\x82\xa0", "Shift_JIS", QStringLiteral("あ") },
        { "EucKr", "\xb0\xa1", "euc-kr", QStringLiteral("가") },
        { "Windows1255", "\xe0", "windows-1255", QStringLiteral("א") },
        { "Latin1", "\xe9", "latin-1", QStringLiteral("é") },
        { "Cp1251", "\xc0", "cp1251", QStringLiteral("А") },
        { "Koi8r", "\xc1", "koi8-r", QStringLiteral("а") },
        { "Iso885916", "\xaa\xde", "iso-8859-16", QStringLiteral("ȘȚ") },
        { "AsciiHighBytes", "a\xe9", "ascii", QStringLiteral("a\uFFFD") },
        { "Utf16NoMarkIsBigEndian", bytes({ 0x4e, 0x2d }), "utf16", QStringLiteral("中") },
        { "DashedUtf16NoMarkIsLittleEndian", bytes({ 0x41, 0, 0x42, 0 }), "utf-16", QStringLiteral("AB") },
        { "DashedUtf16MarkWins", bytes({ 0xfe, 0xff, 0, 0x41 }), "UTF-16", QStringLiteral("A") },
        { "DashedUtf32NoMarkIsLittleEndian", bytes({ 0x41, 0, 0, 0 }), "utf-32", QStringLiteral("A") },
        { "Utf16BeNoMark", bytes({ 0x4e, 0x2d }), "utf-16be", QStringLiteral("中") },
        { "Utf16LeNoMarkIsLittleEndian", bytes({ 0x2d, 0x4e }), "utf-16le", QStringLiteral("中") },
        { "Utf16MarkWins", bytes({ 0xff, 0xfe, 0x2d, 0x4e }), "utf16be", QStringLiteral("中") },
        { "Utf16OddLength", bytes({ 0x00, 0x41, 0x00 }), "utf16", QStringLiteral("A\uFFFD") },
        { "Utf32LeNoMark", bytes({ 0x2d, 0x4e, 0, 0 }), "utf-32le", QStringLiteral("中") },
        { "Utf32Mark", bytes({ 0, 0, 0xfe, 0xff, 0, 0, 0x4e, 0x2d }), "utf32", QStringLiteral("中") },
        { "Empty", "", "gbk", QString() },
        { "GbkTruncated", "a\xd6", "gbk", QStringLiteral("a\uFFFD") },
        { "Big5Truncated", "\xa4\xa4\xa4", "big5", QStringLiteral("中\uFFFD") },
        { "Utf32Truncated", bytes({ 0, 0, 0x4e }), "utf32", QStringLiteral("\uFFFD") },
    };
    // The rows fix several rules. Names outside the table, such as "cp-1257", decode as UTF-8.
    // Without a mark, "utf16" reads 4e 2d as big-endian U+4E2D, while dashed "utf-16" reads 41 00
    // as little-endian "A"; a mark overrides even an explicit "utf16be". An incomplete tail gives
    // one U+FFFD: a4 a4 a4 in Big5 is one character plus one replacement, and three bytes of
    // UTF-32 are a single replacement.
    for (const Case &c : cases)
        EXPECT_EQ(Charsets::decodeBytes(c.bytes, c.charset), c.text) << c.name;
}

TEST(CharsetsTest, EveryTableNameHasAConverter)
{
    const char *names[] = { "utf-8", "utf8", "utf16", "utf16be", "utf16le", "utf-16be", "utf-16le", "utf32", "utf32be",
        "utf32le", "utf-32be", "utf-32le", "latin-1", "iso-8859-1", "iso8859-1", "iso-8859-2", "iso8859-2",
        "iso-8859-3", "iso8859-3", "iso-8859-4", "iso8859-4", "iso-8859-5", "iso8859-5", "iso-8859-6", "iso8859-6",
        "iso-8859-7", "iso8859-7", "iso-8859-8", "iso8859-8", "iso-8859-9", "iso8859-9", "iso-8859-10", "iso8859-10",
        "iso-8859-11", "iso8859-11", "iso-8859-13", "iso8859-13", "iso-8859-14", "iso8859-14", "iso-8859-15",
        "iso8859-15", "iso-8859-16", "iso8859-16", "windows-1250", "cp1250", "cp-1250", "windows-1251", "cp1251",
        "windows-1252", "cp1252", "cp-1252", "windows-1253", "cp1253", "cp-1253", "windows-1254", "cp1254", "cp-1254",
        "windows-1256", "cp1256", "cp-1256", "gbk", "gb2312", "gb-2312", "cp-936", "windows-936", "gb18030", "chinese",
        "csgb2312", "csgb231280", "csiso58gb231280", "iso-ir-58", "x-mac-chinesesimp", "big5", "big-5", "koi8",
        "koi8-r", "koi8-u", "us-ascii", "ascii",
        // Unmarked UTF-16 and UTF-32, and the other answers of the charset detector.
        "utf-16", "utf-32", "shift_jis", "euc-jp", "iso-2022-jp", "euc-kr", "uhc", "iso-2022-kr", "euc-tw",
        "iso-2022-cn", "hz-gb-2312", "windows-1255", "windows-1257", "windows-1258", "ibm852", "ibm855", "ibm866",
        "mac-cyrillic", "mac-centraleurope", "tis-620" };
    // Guards the list against silent loss: adding or dropping a name fails here until the count is
    // changed as well.
    EXPECT_EQ(std::size(names), 99u);
    for (const char *n : names) {
        // Needed beside the decode check below, because an unknown name falls back to UTF-8 and
        // would still turn "A" into "A".
        EXPECT_TRUE(Charsets::isKnown(QString::fromLatin1(n))) << n;
        // "A" decodes as "A" in every byte-oriented charset; the wide ones need their own width.
        const QString name = QString::fromLatin1(n);
        QByteArray a("A");
        // Names without an explicit byte order split by spelling: dashed "utf-16" and "utf-32" are
        // little-endian, undashed "utf16" and "utf32" big-endian.
        const bool little
            = name.endsWith(QLatin1String("le")) || name == QLatin1String("utf-16") || name == QLatin1String("utf-32");
        // The "utf" prefix keeps iso-8859-16, a single-byte charset, out of this branch. The
        // explicit length 2 preserves the zero byte.
        if (name.contains(QLatin1String("16")) && name.startsWith(QLatin1String("utf")))
            a = little ? QByteArray("A\0", 2) : QByteArray("\0A", 2);
        // No prefix test is needed here, since only the UTF-32 names in the list contain "32".
        if (name.contains(QLatin1String("32")))
            a = little ? QByteArray("A\0\0\0", 4) : QByteArray("\0\0\0A", 4);
        EXPECT_EQ(Charsets::decodeBytes(a, name), QStringLiteral("A")) << n;
    }
    // Spelling matters: "latin-1" is in the table, but the undashed form is not.
    EXPECT_FALSE(Charsets::isKnown("latin1"));
    // Unlike "cp-1250" and "cp-1252", the dashed form of 1251 is absent; only "cp1251" and
    // "windows-1251" are known.
    EXPECT_FALSE(Charsets::isKnown("cp-1251"));
    EXPECT_EQ(Charsets::encodeString(QStringLiteral("中")), QByteArray("\xe4\xb8\xad"));
}

TEST(CharsetsTest, ResponseText)
{
    using NetworkUtils::Headers;
    const QByteArray gbkPage = readFixture("book.gbk.html");
    // Stops the test at once if the fixture gives no bytes, since the later text searches would
    // then fail for a misleading reason.
    ASSERT_FALSE(gbkPage.isEmpty());
    int detectorCalls = 0;
    auto detector = [&](const QByteArray &) {
        ++detectorCalls;
        return QStringLiteral("gbk");
    };
    // Parameter name, charset value and the spaces around "=" may vary in form and the declaration
    // still counts, so the detector must stay unused.
    EXPECT_TRUE(
        NetworkUtils::parseResponseToString({ { "Content-Type", "text/html; CHARSET = GBK" } }, gbkPage, detector)
            .contains(QStringLiteral("烽火戏诸侯")));
    EXPECT_EQ(detectorCalls, 0);
    // With no charset declared, the detector is asked exactly once, which the running count of 1
    // confirms.
    EXPECT_TRUE(NetworkUtils::parseResponseToString({ { "content-type", "text/html" } }, gbkPage, detector)
                    .contains(QStringLiteral("烽火戏诸侯")));
    EXPECT_EQ(detectorCalls, 1);
    // An empty header list also leads to the detector.
    EXPECT_TRUE(NetworkUtils::parseResponseToString({}, readFixture("chapters.big5.html"), [](const QByteArray &) {
        return QStringLiteral("big5");
    }).contains(QStringLiteral("驚蟄")));
    // getCharset hands the quotes through; decodeBytes is what accepts a quoted name.
    EXPECT_EQ(NetworkUtils::getCharset({ { "Content-Type", "text/html;charset=\"gbk\"" } }), QStringLiteral("\"gbk\""));
    // A charset parameter without "=" yields the word itself rather than nullopt.
    EXPECT_EQ(NetworkUtils::getCharset({ { "Content-Type", "text/html; charset" } }), QStringLiteral("charset"));
    EXPECT_EQ(NetworkUtils::getCharset({ { "Content-Type", "text/html" } }), std::nullopt);
    EXPECT_EQ(NetworkUtils::getCharset({}), std::nullopt);
}

// A content type sent twice counts by its first value, whether the headers stay apart or come
// folded into one value (as Qt gives them).
TEST(CharsetsTest, RepeatedContentTypeCountsByItsFirstValue)
{
    using NetworkUtils::Headers;
    const QByteArray gbkPage = readFixture("book.gbk.html");
    // The explicit return type is required because "return {}" gives the compiler nothing to
    // deduce from. ADD_FAILURE records the failure without leaving the lambda, so it works in one
    // that returns a value.
    const auto noDetector = [](const QByteArray &) -> QString {
        ADD_FAILURE() << "the declared charset is enough";
        return {};
    };
    const Headers folded { { "Content-Type", "text/html; charset=gbk, text/html; charset=gbk" } };
    EXPECT_EQ(NetworkUtils::getCharset(folded), QStringLiteral("gbk"));
    EXPECT_TRUE(
        NetworkUtils::parseResponseToString(folded, gbkPage, noDetector).contains(QStringLiteral("烽火戏诸侯")));
    // The two names differ in case yet count as the same header, and the later utf-8 must not
    // replace gbk.
    const Headers apart { { "Content-Type", "text/html; charset=gbk" },
        { "content-type", "text/html; charset=utf-8" } };
    EXPECT_EQ(NetworkUtils::getCharset(apart), QStringLiteral("gbk"));
    // A comma inside quotes belongs to the value and does not separate folded headers.
    EXPECT_EQ(NetworkUtils::getCharset({ { "Content-Type", "text/html; charset=\"a,b\", text/plain" } }),
        QStringLiteral("\"a,b\""));
    // The first value decides even when it lacks a charset; the gbk in the second is not searched
    // for.
    EXPECT_EQ(NetworkUtils::getCharset({ { "Content-Type", "text/html, text/html; charset=gbk" } }), std::nullopt);
}

// A byte-order mark decides the encoding whatever the header says, and is no part of the text.
TEST(CharsetsTest, ByteOrderMarkDecidesAResponse)
{
    // Answers gbk so that it disagrees with the marked bodies: if a mark were ignored in a row
    // without a declared charset, the text would come out wrong.
    const auto detector = [](const QByteArray &) { return QStringLiteral("gbk"); };
    const struct {
        const char *name;
        QByteArray body;
        QByteArray contentType;
    } cases[] = {
        { "Utf16LeOverGbk", bytes({ 0xff, 0xfe, 0x2d, 0x4e }), "text/html; charset=gbk" },
        { "Utf16BeOverUtf8", bytes({ 0xfe, 0xff, 0x4e, 0x2d }), "text/html; charset=utf-8" },
        { "Utf16BeOverDetector", bytes({ 0xfe, 0xff, 0x4e, 0x2d }), "text/html" },
        { "Utf8OverGbk", "\xef\xbb\xbf\xe4\xb8\xad", "text/html; charset=gbk" },
        { "Utf32LeOverUtf16Be", bytes({ 0xff, 0xfe, 0, 0, 0x2d, 0x4e, 0, 0 }), "text/html; charset=utf-16be" },
        { "Utf32Be", bytes({ 0, 0, 0xfe, 0xff, 0, 0, 0x4e, 0x2d }), "text/html" },
        { "UnmarkedUtf16IsLittleEndian", bytes({ 0x2d, 0x4e }), "text/html; charset=UTF-16" },
        { "UnmarkedUtf32IsLittleEndian", bytes({ 0x2d, 0x4e, 0, 0 }), "text/html; charset=utf-32" },
    };
    // One expected character serves every row, and swapping its bytes gives a different one, so a
    // wrong byte order shows. The UTF-32 mark ff fe 00 00 begins with the UTF-16 mark ff fe, so
    // the longer one has to win; read as UTF-16, that body would gain zero characters around the
    // text. The two unmarked rows show the declared charset still applies.
    for (const auto &c : cases)
        EXPECT_EQ(NetworkUtils::parseResponseToString({ { "Content-Type", c.contentType } }, c.body, detector),
            QStringLiteral("中"))
            << c.name;
    // Half a mark is no mark, so a one-byte input must give nullopt.
    EXPECT_EQ(Charsets::byteOrderMark("\xfe"), std::nullopt);
}

TEST(NetworkUtilsTest, AbsoluteUrls)
{
    struct Case {
        const char *name;
        QString base;
        QString url;
        QString expected;
        // Defaults to true so that only the row testing undecoded output has to set it.
        bool decode = true;
    } cases[] = {
        { "RelativeFileDropsQuery", "https://a.test/book/1/index.html?x=1", "2.html", "https://a.test/book/1/2.html" },
        { "QueryOnlyKeepsPath", "https://a.test/s?page=1#top", "?page=2", "https://a.test/s?page=2" },
        { "ProtocolRelative", "https://a.test/x", "//cdn.test/c.jpg", "https://cdn.test/c.jpg" },
        { "AbsolutePath", "http://a.test/x/y", "/z", "http://a.test/z" },
        { "DotSegments", "http://a.test/x/y/z", "../w/./v", "http://a.test/x/w/v" },
        { "BaseWithOptions", "https://a.test/search?q=1,{\"method\":\"POST\"}", "b/2", "https://a.test/b/2" },
        { "EmptyBaseUndecoded", "", "  /a%20b  ", "/a%20b" },
        { "AbsoluteUnchanged", "https://a.test/", " http://b.test/%E4%B8%AD ", QStringLiteral("http://b.test/中") },
        { "ScriptLinkUnchanged", "https://a.test/", "javascript:void(0)", "javascript:void(0)" },
        { "ScriptLinkWithFragmentEmpty", "https://a.test/", "javascript:;#", "" },
        { "ScriptPrefixNotAUrl", "https://a.test/", "javascript", "" },
        { "DataUrl", "https://a.test/", "data:image/png;base64,AAAA#x", "data:image/png;base64,AAAA#x" },
        { "SchemeWithFragmentResolves", "https://a.test/", "http://b.test/a/../c#f", "http://b.test/c#f" },
        { "DecodesEscapes", "https://a.test/", "/a%20b/%E4%B8%AD+c", QStringLiteral("https://a.test/a b/中+c") },
        { "MalformedEscapeLeavesAll", "https://a.test/", "/a%20b%zz", "https://a.test/a%20b%zz" },
        { "InvalidUtf8LeavesAll", "https://a.test/", "/a%20%ff", "https://a.test/a%20%ff" },
        { "NoDecode", "https://a.test/", "/a%20b", "https://a.test/a%20b", false },
        { "FragmentOnly", "https://a.test/p?q", "#x", "https://a.test/p?q#x" },
        { "UnparsableBase", "http://a.test:xx/", " b ", "b" },
    };
    // Decoding is all or nothing: one bad escape, as in "/a%20b%zz", leaves the valid %20 alone
    // too, and "+" is not turned into a space. With an empty or unparsable base the link comes
    // back merely trimmed, its escapes intact even though decode is true.
    for (const Case &c : cases)
        EXPECT_EQ(NetworkUtils::getAbsoluteURL(c.base, c.url, c.decode), c.expected) << c.name;
}

TEST(NetworkUtilsTest, BaseUrlAndSubDomain)
{
    EXPECT_EQ(NetworkUtils::getBaseUrl("http://ab"), std::nullopt); // 9 characters
    EXPECT_EQ(NetworkUtils::getBaseUrl("http://a.bc"), QStringLiteral("http://a.bc"));
    EXPECT_EQ(NetworkUtils::getBaseUrl("https://www.a.test/x/y"), QStringLiteral("https://www.a.test"));
    // The slash that ends the base is not looked for right after a one-letter host: the one at
    // index 8 is passed over and the cut falls at index 11.
    EXPECT_EQ(NetworkUtils::getBaseUrl("http://a/bc/d"), QStringLiteral("http://a/bc"));
    EXPECT_EQ(NetworkUtils::getBaseUrl("ftp://a.test/x"), std::nullopt);
    // The scheme matches in any case, and the original letters are kept.
    EXPECT_EQ(NetworkUtils::getBaseUrl("HTTPS://A.test/x"), QStringLiteral("HTTPS://A.test"));
    // Here the host is lowercased and loses its port, but "www" and other leading labels stay.
    EXPECT_EQ(NetworkUtils::getSubDomain("https://m.www.A.test:8080/x"), QStringLiteral("m.www.a.test"));
    // An invalid port makes the URL unparsable, and the result is then the base URL with its
    // scheme, not a bare host.
    EXPECT_EQ(NetworkUtils::getSubDomain("http://a.test:xx/"), QStringLiteral("http://a.test:xx"));
}

} // namespace
