#include "tests/ui/read3rd/view/ReaderViewFixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <malloc.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define READER_LEAK_TEST_ASAN 1
#include <sanitizer/allocator_interface.h>
#endif
#endif

using namespace readertest;

namespace {

// The memory the process itself wrote, in kB, in RAM or swapped out (Private_Dirty and Swap of
// /proc/self/smaps_rollup). Clean pages are left out: they are files' pages (libraries, fonts)
// that the kernel drops and reads again as the machine's load goes. Free memory the allocator
// keeps for reuse (worker threads' arenas swing by tens of MB) is given back first.
// Under AddressSanitizer freed blocks wait in its quarantine (up to 256 MB) and nothing is given
// back, so there the figure is the heap still in use, as its allocator counts it.
qint64 privateKb()
{
#ifdef READER_LEAK_TEST_ASAN
    return qint64(__sanitizer_get_current_allocated_bytes() / 1024);
#else
    malloc_trim(0);
    QFile f(QStringLiteral("/proc/self/smaps_rollup"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    static const QRegularExpression line(
        QStringLiteral("^(?:Private_Dirty|Swap):\\s+(\\d+) kB"), QRegularExpression::MultilineOption);
    qint64 sum = 0;
    auto it = line.globalMatch(QString::fromLatin1(f.readAll()));
    while (it.hasNext())
        sum += it.next().captured(1).toLongLong();
    return sum;
#endif
}

struct LeakCase {
    FlipMode mode;
    const char *name;
};

// Pages each leg of the measured turns goes, back and then forth.
constexpr int kLeg = 50;

class ReaderLeakTest : public ReaderViewTest, public ::testing::WithParamInterface<LeakCase>
{
protected:
    // One Page Down or Page Up, waited out to the still page; a frame is rendered now and then so
    // the scene graph's textures and nodes take part.
    void turn(bool forward, int n)
    {
        QTest::keyClick(window, forward ? Qt::Key_PageDown : Qt::Key_PageUp);
        for (int t = 0; t < 3000
             && (logic->flip().scrolling() || logic->flip().turning() || logic->flip().pageController().isAnimating());
             t += 40)
            advance(40, 40);
        advance(40);
        settle();
        if (n % 10 == 0)
            window->grabWindow();
        // What the app's event loop does between turns: objects given up are deleted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::pair<int, int> position() const { return { logic->pageAt(0)->chIdx, logic->pageAt(0)->pageIdx }; }
};

} // namespace

// Two hundred turns after a warm-up leave the private memory where it was (within 5 %): pages,
// tiles, page images and curl frames made for each turn are all given back. The controller keeps
// every chapter it laid out, so the turns go back and forth over pages the warm-up has shown, and
// both figures are taken on the same page (near the book's start fewer slots hold pages).
TEST_P(ReaderLeakTest, TwoHundredTurnsKeepThePrivateMemory)
{
    PrefsReadLayout::flip(GetParam().mode);
    Book book = txtBook(60);
    show(book, QSize(1280, 800));
    ASSERT_GE(privateKb(), 0) << "no /proc/self/smaps_rollup";

    for (int n = 1; n <= 10 + kLeg; ++n)
        turn(true, n);
    const auto start = position();
    testsupport::drainEvents();
    const qint64 before = privateKb();
    std::pair<int, int> turnedAt;
    for (int n = 1; n <= 4 * kLeg; ++n) {
        turn((n - 1) / kLeg % 2 == 1, n);
        if (n == kLeg)
            turnedAt = position();
    }
    testsupport::drainEvents();
    const qint64 after = privateKb();

    EXPECT_LT(turnedAt, start) << "the turns moved nowhere";
    EXPECT_EQ(position(), start);
    EXPECT_LE(after, before + before / 20)
        << GetParam().name << ": " << before << " kB before, " << after << " kB after 200 turns";
}

INSTANTIATE_TEST_SUITE_P(ScrollAndCurl, ReaderLeakTest,
    ::testing::Values(LeakCase { FlipMode::scroll, "scroll" }, LeakCase { FlipMode::simulation, "curl" }),
    [](const ::testing::TestParamInfo<LeakCase> &info) { return std::string(info.param.name); });
