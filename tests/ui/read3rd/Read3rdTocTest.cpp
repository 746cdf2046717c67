#include "tests/ui/read3rd/ReaderTestSupport.h"

using namespace readertest;

namespace {

using Read3rdTocTest = ReaderFixture;

} // namespace

// A chapter chosen in the list opens at its first page and closes the panels; an address the
// book does not hold only closes them.
TEST_F(Read3rdTocTest, AChosenChapterOpensAtItsFirstPage)
{
    Book book = txtBook(3);
    Reader3rdLogic &r = open(book);
    jump(0, 1);
    const struct {
        const char *name;
        QString url;
        std::pair<int, int> expected;
    } cases[] = {
        { "a later chapter", r.book()->chapters[2]->url, { 2, 0 } },
        { "the chapter shown", r.book()->chapters[2]->url, { 2, 0 } },
        { "an earlier chapter", r.book()->chapters[1]->url, { 1, 0 } },
        { "an unknown address", QStringLiteral("nowhere"), { 1, 0 } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        r.setPanel(ReadPanel::toc);
        r.toc()->toChapter(c.url);
        settleAt(c.expected);
        EXPECT_EQ(r.panel(), ReadPanel::none);
        EXPECT_EQ(r.book()->durChapterIndex, c.expected.first);
    }
}
