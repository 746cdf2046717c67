/*
 * Runs the content move against real databases and checks what the user sees and where the rows
 * end up. The fixture listens to the shared toast and records progress values in order, so a test
 * seeds the main database, awaits the move, drains events and then compares the recording.
 * Databases and toast are process-wide, so each test starts by resetting them.
 */
#include "business/dbm/DbmRegistry.h"
#include "business/table/Tables.h"
#include "fs/FsEntities.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/components-shared/Toast.h"
#include "ui/home/ContentMove.h"

#include "tests/support/TestUtil.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using testsupport::await;

class ContentMoveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Registries left by earlier tests point into their own (removed) homes.
        Dbm::closeAll();
        FsEntities::initDirsSync();
        // Comes before the connect below, so clearing an earlier test's overlay adds no -2 to
        // `shares`.
        Toast::instance()->dismissProgress();
        m_conn = QObject::connect(Toast::instance(), &Toast::progressChanged, [this] {
            if (Toast::instance()->progressShowing())
                shares.push_back(Toast::instance()->progressValue());
            else
                shares.push_back(-2); // dismissed
        });
    }
    void TearDown() override
    {
        // The toast outlives the fixture and the lambda holds `this`, so a connection left open
        // would write into a destroyed `shares`.
        QObject::disconnect(m_conn);
        await(Dbm::repairAll(std::chrono::milliseconds(1)));
    }

    std::vector<double> shares;

private:
    QMetaObject::Connection m_conn;
};

// The overlay shows the share moved after each page of 1000, then gives way to the success toast.
TEST_F(ContentMoveTest, ShowsEachPageThenTheSuccessToast)
{
    ReaderDatabase &main = Dbm::_getShared().db();
    await(main.transaction<void>([](db::Connection &c) {
        // 2500 rows make two full pages and one of 500: 1000/2500 = 0.4, 2000/2500 = 0.8, then
        // 1.0.
        for (int i = 0; i < 2500; ++i)
            db::insertRow(c,
                tables::companion(ChapterContent { QStringLiteral("/c%1").arg(i), QStringLiteral("b"),
                    QStringLiteral("T"), QStringLiteral("text"), {}, {} }));
    }));
    await(ContentMove::run());
    testsupport::drainEvents();
    EXPECT_EQ(shares, (std::vector<double> { 0, 0.4, 0.8, 1.0, -2 }));
    EXPECT_EQ(Toast::instance()->progressText(), AppTranslation::text(QStringLiteral("common_migrating")));
    EXPECT_EQ(Toast::instance()->message(), AppTranslation::text(QStringLiteral("common_migrated")));
    EXPECT_EQ(Toast::instance()->kind(), QStringLiteral("success"));
    auto &content = Dbm::_getContentDbm().db();
    EXPECT_EQ(await(content.countX(tables::chapterContent().def())), 2500);
}

TEST_F(ContentMoveTest, NothingLeftShowsNothingButOpensTheContentFile)
{
    await(ContentMove::run());
    testsupport::drainEvents();
    // Even a lone 0 or -2 would fail here, so the overlay may not flash up briefly.
    EXPECT_TRUE(shares.empty());
    EXPECT_TRUE(QFile::exists(Dbm::_getContentDbm().db().path()));
}

} // namespace
