#include "tests/ui/read3rd/ReaderTestSupport.h"

using namespace readertest;

namespace {

using Read3rdSearchTest = ReaderFixture;

} // namespace

TEST_F(Read3rdSearchTest, SearchHitJumpsToThePageHoldingItsOffset)
{
    Book book = txtBook(3);
    Reader3rdLogic &r = open(book);
    r.setPanel(ReadPanel::toc);
    const std::shared_ptr<Chapter> target = r.book()->chapters[2];
    // A hit on the second page of the last chapter, by the pure (cleaned) offset.
    jump(2, 1);
    const ReaderPageData second = page();
    ASSERT_EQ(second.pageIdx, 1);
    jump(0, 0);

    FtsResult hit { target->url, 0, second.start + 3 };
    r.search()->toFts(hit);
    settleAt({ 2, 1 });
    EXPECT_EQ(r.panel(), ReadPanel::none);

    // Without a pure offset the raw one counts; an offset past the text lands on the chapter's
    // first page; an unknown chapter changes nothing.
    const struct {
        const char *name;
        FtsResult hit;
        std::pair<int, int> expected;
    } cases[] = {
        { "raw offset", { r.book()->chapters[1]->url, second.start + 3, std::nullopt }, { 1, 1 } },
        { "past the end", { r.book()->chapters[0]->url, 0, 1'000'000 }, { 0, 0 } },
        { "unknown chapter", { QStringLiteral("nowhere"), 5, 5 }, { 0, 0 } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        r.setPanel(ReadPanel::toc);
        r.search()->toFts(c.hit);
        settleAt(c.expected);
    }
}
