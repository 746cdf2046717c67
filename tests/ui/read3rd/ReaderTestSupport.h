#pragma once

#include "tests/business/book/BookTestSupport.h"
#include "tests/business/localbook/LocalBookTestUtil.h"
#include "tests/packages/flipper/ManualFlipClock.h"
#include "tests/support/FakeBookSite.h"

#include "ui/read3rd/Reader3rdLogic.h"
#include "ui/read3rd/ReaderTimers.h"
#include "ui/read3rd/engine/ReaderUtils.h"

#include "business/dbm/BookDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/localbook/BookOnTxt.h"
#include "business/prefs/PrefsRead.h"
#include "business/prefs/PrefsSystem.h"
#include "context/AppContext.h"
#include "context/Clock.h"
#include "fs/Folder.h"
#include "router/BookExtra.h"

#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace readertest {

using testsupport::await;
using testsupport::waitUntil;

// A paragraph of chapter c, long enough that a chapter of kParagraphs fills about three pages.
inline QString paragraph(int c, int p)
{
    QString text = QStringLiteral("（%1.%2）").arg(c).arg(p);
    const QString han = QStringLiteral("天地玄黄宇宙洪荒日月盈昃辰宿列张寒来暑往秋收冬藏");
    for (int i = 0; i < 60; ++i)
        text += han.at((c * 7 + p * 3 + i) % han.size());
    return text + QStringLiteral("。");
}

inline constexpr int kParagraphs = 24;

// A reader over real storage and layout, driven by hand-advanced clocks: the context clock
// (wall time, seconds of the status tick) and the reader's timer clock move together.
class ReaderFixture : public booktest::BookFixture
{
protected:
    void SetUp() override
    {
        BookFixture::SetUp();
        auto wall = std::make_unique<ManualClock>(QDateTime(QDate(2026, 3, 1), QTime(10, 0, 30)));
        m_wall = wall.get();
        AppContext::current().setClock(std::move(wall));
        ReaderTimers::clock = clock;
        Read3rdStatus::batteryLevelSource = [] { return 0.5; };
        PrefsSystem::themeMode(ThemeMode::light);
        PrefsReadControl::setAreaShown();
        PrefsReadLayout::flip(FlipMode::cover);
        PrefsReadControl::reader3rd(true);
        PrefsReadLayout::theme(QStringLiteral("t"));
        writeTheme(QStringLiteral("t"), 20);
    }
    void TearDown() override
    {
        logic.reset();
        testsupport::drainEvents();
        BookFixture::TearDown();
    }

    // A theme of the given id whose text is set in one real font.
    static void writeTheme(const QString &id, int fontSize)
    {
        ReaderTheme theme = ReaderThemeExt::normal();
        auto &doc = theme.doc();
        doc["id"] = id.toStdString();
        doc["name"] = id.toStdString();
        doc["global"]["attributes"]["fontFamily"] = "hei";
        doc["content"]["attributes"]["fontSize"] = fontSize;
        QFile f(Folder::theme().filePath(id + QStringLiteral(".json")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray::fromStdString(doc.dump()));
    }

    // Moves both clocks, a step at a time, letting queued work run after each step.
    void advance(int ms, int step = 20)
    {
        for (int done = 0; done < ms; done += step) {
            const int now = std::min(step, ms - done);
            m_wall->advance(now);
            clock->advance(now);
            testsupport::drainEvents(2);
        }
    }

    Reader3rdLogic &open(const Book &book, QVariantMap parameters = {}, QSizeF size = QSizeF(900, 1200))
    {
        logic = std::make_unique<Reader3rdLogic>(BookExtra::routeArgument(book), parameters);
        logic->ready();
        EXPECT_TRUE(waitUntil([&] { return logic->started(); }));
        if (!size.isEmpty()) {
            logic->flip().setSize(size);
            settle();
        }
        return *logic;
    }

    // A TXT book on the shelf of `chapters` chapters of `paragraphs` paragraphs each.
    Book txtBook(int chapters, int paragraphs = kParagraphs)
    {
        QString text;
        for (int c = 1; c <= chapters; ++c) {
            text += QStringLiteral("第%1章 文件\n").arg(c);
            for (int p = 1; p <= paragraphs; ++p)
                text += paragraph(c, p) + QLatin1Char('\n');
        }
        localbooktest::writeBookFile(QStringLiteral("a.txt"), text.toUtf8());
        Book book = bookFromTxt(QStringLiteral("a.txt"));
        await(Dbm::book()->add(book));
        return book;
    }

    // Waits until slot 0 is laid out (or failed) and no layout is running.
    void settle()
    {
        EXPECT_TRUE(waitUntil([&] {
            const auto page = logic->pageAt(0);
            return page && page->state != ReaderPageState::loading && !logic->layoutsRunning();
        })) << "slot 0 not laid out";
        testsupport::drainEvents();
    }

    // Whether a turn or its animation is under way.
    bool moving() const { return logic->flip().turning() || logic->flip().pageController().isAnimating(); }

    // Waits until slot 0 shows page `at` (chapter, page) laid out, with no layout running and
    // nothing moving; the clocks move on only while a turn runs, whenever the work before it
    // (a chapter text, a layout on the thread pool) lets it start.
    void settleAt(std::pair<int, int> at)
    {
        const bool there = waitUntil([&] {
            if (moving()) {
                advance(20);
                return false;
            }
            const auto p = logic->pageAt(0);
            return p && std::pair(p->chIdx, p->pageIdx) == at && p->state == ReaderPageState::normal
                && !logic->layoutsRunning();
        });
        const auto p = logic->pageAt(0);
        EXPECT_TRUE(there) << "slot 0 shows " << (p ? p->chIdx : -9) << "," << (p ? p->pageIdx : -9) << ", not "
                           << at.first << "," << at.second;
        testsupport::drainEvents();
    }

    // Jumps and lets the turn and the layout of the target settle.
    void jump(int chapter, std::optional<int> pageIndex)
    {
        await(logic->toChapterAt(chapter, pageIndex));
        settleAt({ chapter, pageIndex.value_or(0) });
    }

    void turn(bool forward)
    {
        if (forward)
            logic->flip().next();
        else
            logic->flip().prev();
        advance(FlipController::kTurnMs + 40);
        settle();
    }

    ReaderPageData page(int slot = 0) const
    {
        const auto p = logic->pageAt(slot);
        EXPECT_TRUE(p.has_value()) << "no page in slot " << slot;
        return p.value_or(ReaderPageData());
    }

    static QString pageText(const ReaderPageData &p)
    {
        QString text;
        for (const QList<ReaderLine> &column : p.columnList())
            for (const ReaderLine &line : column)
                text += line.text;
        return text;
    }

    // The chapter's line text as the layout counts offsets.
    static QString lineText(const Chapter &chapter)
    {
        QString text;
        for (const ReaderLine &line : ReaderUtils::generateLines(chapter.showTitle(), chapter.showContent(), false))
            text += line.text;
        return text;
    }

    std::optional<Book> storedBook(const QString &url) { return await(Dbm::book()->get(url)); }

    std::shared_ptr<ManualFlipClock> clock = std::make_shared<ManualFlipClock>();
    ManualClock *m_wall = nullptr;
    std::unique_ptr<Reader3rdLogic> logic;
};

} // namespace readertest
