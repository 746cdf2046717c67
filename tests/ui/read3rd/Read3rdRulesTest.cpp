#include "business/dbm/ReplaceRuleDbm.h"
#include "tests/ui/read3rd/ReaderTestSupport.h"

#include "business/model/RuleRecords.h"
#include "business/prefs/PrefsRead.h"

using namespace readertest;

namespace {

using Read3rdRulesTest = ReaderFixture;

} // namespace

TEST_F(Read3rdRulesTest, ReplaceRuleChangeLaysTheSamePageOutFromTheCleanedText)
{
    Book book = txtBook(3);
    Reader3rdLogic &r = open(book);
    jump(1, 1);
    ASSERT_EQ(std::pair(page().chIdx, page().pageIdx), std::pair(1, 1));
    ASSERT_TRUE(pageText(page()).contains(QStringLiteral("天")));

    ReplaceRule rule;
    rule.name = QStringLiteral("sky");
    rule.pattern = QStringLiteral("天");
    rule.replacement = QStringLiteral("夫");
    await(Dbm::replaceRule()->add(rule)); // tells the bus
    ASSERT_TRUE(waitUntil([&] {
        const auto p = r.pageAt(0);
        return p && p->state == ReaderPageState::normal && !pageText(*p).contains(QStringLiteral("天"));
    }));
    settle();
    EXPECT_EQ(std::pair(page().chIdx, page().pageIdx), std::pair(1, 1));
    EXPECT_TRUE(pageText(page()).contains(QStringLiteral("夫")));
    for (int slot : { -1, 1 }) {
        const auto p = r.pageAt(slot);
        if (p && p->state == ReaderPageState::normal) {
            EXPECT_FALSE(pageText(*p).contains(QStringLiteral("天"))) << "slot " << slot;
        }
    }
    // The titles are cleaned again too.
    EXPECT_FALSE(r.book()->chapters[1]->showTitle().contains(QStringLiteral("天")));
}

// An open reads the stored list and text, and splits the text, before the book's rules are
// known: a cleaned text stored under other rules is not shown, and the page holds the lines of
// the text the chapter shows.
TEST_F(Read3rdRulesTest, AReopenedBookShowsItsTextCleanedByTheRulesOfNow)
{
    Book book = txtBook(3);
    book.durChapterIndex = 1;
    const auto rule = [](const char *name, const char *replacement) {
        ReplaceRule r;
        r.name = QString::fromUtf8(name);
        r.pattern = QStringLiteral("天");
        r.replacement = QString::fromUtf8(replacement);
        return r;
    };
    const qint64 first = await(Dbm::replaceRule()->add(rule("husband", "夫")));
    open(book);
    ASSERT_TRUE(pageText(page()).contains(QStringLiteral("夫")));
    logic.reset();
    testsupport::drainEvents();

    await(Dbm::replaceRule()->remove(first));
    await(Dbm::replaceRule()->add(rule("big", "大")));
    // The second open finds the text the first one cleaned stored, the third one its own.
    for (int round = 0; round < 2; ++round) {
        std::optional<Book> stored = storedBook(book.bookUrl);
        ASSERT_TRUE(stored);
        stored->durChapterIndex = 1;
        Reader3rdLogic &r = open(*stored);
        ASSERT_EQ(std::pair(page().chIdx, page().pageIdx), std::pair(1, 0)) << round;
        const QString shown = pageText(page());
        EXPECT_TRUE(shown.contains(QStringLiteral("大"))) << round;
        EXPECT_FALSE(shown.contains(QStringLiteral("夫")) || shown.contains(QStringLiteral("天"))) << round;
        EXPECT_TRUE(lineText(*r.book()->chapters[1]).startsWith(shown)) << round;
        logic.reset();
        testsupport::drainEvents();
    }
}
