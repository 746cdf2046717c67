/*
 * Checks how a book is sorted into a family from its origin and book URL, and what follows from
 * that family. The first test runs a table of pairs through BookFamilies::of and holds the
 * predicates against the expected family. The second checks the label shown for the origin and the
 * keys of the shelf and record tiles, which also depend on the global shelf layout preference.
 */
#include "business/book/BookFamily.h"
#include "business/book/BookOnRead.h"

#include "business/prefs/PrefsOther.h"
#include "models/Book.h"

#include <gtest/gtest.h>

namespace {

Book makeBook(const char *origin, const char *bookUrl, const char *originName = "")
{
    Book b;
    b.origin = QString::fromUtf8(origin);
    b.bookUrl = QString::fromUtf8(bookUrl);
    b.originName = QString::fromUtf8(originName);
    return b;
}

TEST(BookFamilyTest, FamilyTable)
{
    // The rows fix an order of precedence: an origin starting with http or https wins over the
    // book URL, and with an empty origin the URL decides. A path is judged by the extension of its
    // last part, so "/books/x.txt/readme" has none.
    const struct {
        const char *name, *origin, *bookUrl;
        BookFamily family;
    } cases[] = {
        { "source origin", "https://site.test", "https://site.test/b/1", BookFamily::source },
        { "source origin wins over a local book URL", "http://site.test", "/books/a.txt", BookFamily::source },
        { "web page", "", "https://page.test/novel", BookFamily::web },
        { "txt", "/books/a.txt", "a.txt", BookFamily::txt },
        { "upper-case TXT extension", "/books/A.TXT", "A.TXT", BookFamily::txt },
        { "epub", "/books/x.y/b.Epub", "b.epub", BookFamily::epub },
        { "dot only in a folder name", "/books/x.txt/readme", "readme", BookFamily::unsupported },
        { "http prefix is case-sensitive", "HTTP://site.test", "HTTPS://site.test/b", BookFamily::unsupported },
        { "no extension", "/books/plain", "plain", BookFamily::unsupported },
        { "pdf", "/books/a.pdf", "a.pdf", BookFamily::unsupported },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Book b = makeBook(c.origin, c.bookUrl);
        EXPECT_EQ(BookFamilies::of(b), c.family);
        EXPECT_EQ(BookOnRead::isWeb(b), c.family == BookFamily::source || c.family == BookFamily::web);
        // Exactly one of the two predicates holds for a family, and that includes unsupported.
        EXPECT_EQ(BookFamilies::isLocal(c.family), !BookFamilies::isNetwork(c.family));
        EXPECT_EQ(BookOnRead::coverEmbedded(b), c.family == BookFamily::epub);
    }
}

TEST(BookFamilyTest, DisplayOriginAndTileKeys)
{
    EXPECT_EQ(BookOnRead::displayOrigin(makeBook("https://s.test", "https://s.test/1", "Site")), "Site");
    EXPECT_EQ(BookOnRead::displayOrigin(makeBook("/b/a.txt", "a.txt")), "TXT");
    EXPECT_EQ(BookOnRead::displayOrigin(makeBook("/b/a.epub", "a.epub")), "EPUB");
    EXPECT_EQ(BookOnRead::displayOrigin(makeBook("", "https://p.test/1")), "WEB");
    EXPECT_EQ(BookOnRead::displayOrigin(makeBook("https://s.test", "https://s.test/1")), "common_unknown");
    EXPECT_EQ(BookOnRead::displayOrigin(makeBook("/b/a.pdf", "a.pdf")), "common_unknown");

    // One book gives both shelf keys, so the preference is read at each call and not kept in the
    // book.
    const Book b = makeBook("/b/a.txt", "a.txt");
    PrefsOther::shelfGrid(false);
    EXPECT_EQ(BookOnRead::shelfKey(b), "shelf-list-a.txt");
    PrefsOther::shelfGrid(true);
    EXPECT_EQ(BookOnRead::shelfKey(b), "shelf-grid-a.txt");
    EXPECT_EQ(BookOnRead::recordKey(b), "record-shelf-grid-a.txt");
}

} // namespace
