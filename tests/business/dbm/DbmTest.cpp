#include "Dbm.h"
#include "FsEntities.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

namespace {

using testsupport::await;

class DbmTest : public ::testing::Test
{
protected:
    void SetUp() override { FsEntities::initDirsSync(); }
    void TearDown() override { await(Dbm::repairAll(std::chrono::milliseconds(1))); }
};

ChapterContent text(int i, const QString &content)
{
    return ChapterContent { QStringLiteral("/c%1").arg(i), QStringLiteral("book"), QStringLiteral("T%1").arg(i),
        content, {}, {} };
}

TEST_F(DbmTest, MoveContentsCopiesPagesKeepsExistingTextsAndEmptiesTheMainFile)
{
    ReaderDatabase &main = Dbm::_getShared().db();
    ReaderDatabase &content = Dbm::_getContentDbm().db();
    await(main.transaction<void>([](db::Connection &c) {
        for (int i = 0; i < 2500; ++i)
            db::insertRow(c, tables::companion(text(i, QStringLiteral("old copy"))));
    }));
    await(content.insert(tables::companion(text(7, QStringLiteral("newer text")))));

    int begins = 0, dones = 0;
    std::vector<double> pages;
    await(Dbm::moveContents({ [&] { ++begins; }, [&](double p) { pages.push_back(p); }, [&] { ++dones; } }));
    testsupport::drainEvents();

    EXPECT_EQ(begins, 1);
    EXPECT_EQ(dones, 1);
    EXPECT_EQ(pages, (std::vector<double> { 0.4, 0.8, 1.0 }));
    EXPECT_EQ(await(main.countX(main.chapterContentTable().def())), 0);
    EXPECT_EQ(await(content.countX(content.chapterContentTable().def())), 2500);
    const auto kept = await(content.select(content.chapterContentTable(),
        db::Query { content.chapterContentTable().col(QStringLiteral("url")).eq(QStringLiteral("/c7")) }));
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.front().content, QStringLiteral("newer text"));
}

TEST_F(DbmTest, MoveContentsWithNothingToMoveShowsNothing)
{
    int begins = 0;
    await(Dbm::moveContents({ [&] { ++begins; }, {}, {} }));
    EXPECT_EQ(begins, 0);
}

} // namespace

namespace {
// Work sent before the app closes the databases on its way out is kept; the files open again.
TEST_F(DbmTest, CloseAllFinishesPendingWorkAndLetsTheFilesOpenAgain)
{
    ReaderDatabase &content = Dbm::_getContentDbm().db();
    await(content.insert(tables::companion(text(1, QStringLiteral("kept")))));
    auto pending = content.insert(tables::companion(text(2, QStringLiteral("also kept"))));
    Dbm::closeAll();
    ReaderDatabase &reopened = Dbm::_getContentDbm().db();
    EXPECT_EQ(await(reopened.countX(reopened.chapterContentTable().def())), 2);
}
} // namespace
