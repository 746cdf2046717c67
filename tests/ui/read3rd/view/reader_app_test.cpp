#include "tests/business/localbook/LocalBookTestUtil.h"
#include "tests/support/AppDriver.h"
#include "tests/support/TestUtil.h"
#include "tests/ui/home/ShelfSeed.h"

#include "business/dbm/Dbm.h"
#include "business/localbook/BookOnTxt.h"
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsRead.h"
#include "business/prefs/PrefsSystem.h"
#include "fs/FsEntities.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <random>

using testsupport::AppDriver;
using testsupport::await;

namespace {

const QString kApp = QStringLiteral(READER_APP_BINARY);

// Where the PNGs go: READER_GRAB_DIR, else nowhere.
QString grabPath(const QString &name)
{
    const QString dir = qEnvironmentVariable("READER_GRAB_DIR");
    return dir.isEmpty() ? QString()
                         : QDir(dir).filePath(QStringLiteral("reader_app/") + name + QStringLiteral(".png"));
}

void saveGrab(AppDriver &app, const QString &name)
{
    const QString path = grabPath(name);
    if (!path.isEmpty()) {
        EXPECT_TRUE(app.grabTo(path)) << path.toStdString();
    }
}

// The share of sampled pixels (a 4-pixel grid) that differ between two grabs of one size.
double difference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.isNull())
        return 1;
    qint64 differing = 0;
    qint64 all = 0;
    for (int y = 0; y < a.height(); y += 4)
        for (int x = 0; x < a.width(); x += 4) {
            ++all;
            if (a.pixel(x, y) != b.pixel(x, y))
                ++differing;
        }
    return double(differing) / double(all);
}

// Mean brightness 0..255 of a grab.
double brightness(const QImage &image)
{
    qint64 sum = 0;
    qint64 n = 0;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4) {
            sum += qGray(image.pixel(x, y));
            ++n;
        }
    return n ? double(sum) / double(n) : 0;
}

// Paragraphs of uneven length (one to four sentences, fixed pseudo-random order): neighbouring
// pages break their lines differently, so a turn changes a large share of the pixels. Paragraphs
// of one length make pages that differ only in their numbers, and a turn looks like no turn.
QString txtText(const QString &name, int chapters)
{
    std::minstd_rand lengths(7);
    QString text;
    for (int c = 1; c <= chapters; ++c) {
        text += QStringLiteral("第%1章 %2\n").arg(c).arg(name);
        for (int p = 1; p <= 60; ++p) {
            text += QStringLiteral("（%1.%2）%3：").arg(c).arg(p).arg(name);
            const int sentences = 1 + int(lengths() % 4);
            for (int i = 0; i < sentences; ++i)
                text += QStringLiteral("山路弯弯，溪水长流，行人说起故乡的事，天色慢慢暗了下来。The road winds on and "
                                       "the stream runs long. ");
            text += QLatin1Char('\n');
        }
    }
    return text;
}

Book txtBook(const QString &name, qint64 readAt)
{
    localbooktest::writeBookFile(name + QStringLiteral(".txt"), txtText(name, 3).toUtf8());
    Book b = bookFromTxt(name + QStringLiteral(".txt"));
    b.order = 1;
    b.durChapterTime = readAt;
    b.lastCheckTime = readAt;
    return b;
}

// A fresh data folder with the given books on the shelf (the first one on top) and the
// preferences `prefs` sets.
void prepare(const std::function<std::vector<Book>()> &books, const std::function<void()> &prefs = {})
{
    FsEntities::initDirsSync();
    Prefs::setupSync();
    PrefsSystem::themeMode(ThemeMode::light);
    if (prefs)
        prefs();
    await(seedBooks(books()));
    Dbm::closeAll();
}

constexpr qint64 kReadAt = 1700000000000LL;

// Waits until the window differs from `before` by at least `share` of its pixels and holds still
// for `still` grabs 150 ms apart: a page drawn, not a spinner, a turn or a page transition
// under way (a new screen changes most pixels and may pause while it builds).
QImage changedFrom(AppDriver &app, const QImage &before, double share = 0.005, int stillFor = 2,
    std::chrono::milliseconds timeout = std::chrono::seconds(15))
{
    QImage last;
    QImage now;
    int still = 0;
    testsupport::waitUntil(
        [&] {
            QDeadlineTimer step(std::chrono::milliseconds(150));
            testsupport::waitUntil([&] { return step.hasExpired(); }, std::chrono::seconds(1));
            now = app.grab();
            still = now == last ? still + 1 : 0;
            last = now;
            return still >= stillFor && difference(now, before) > share;
        },
        timeout);
    return now;
}

} // namespace

// A first open shows the tap-zone guide over the page; once it is closed, Page Down turns the
// page; the position is stored, so the book comes first on the shelf and reopens on that page
// after a restart.
TEST(ReaderApp, FirstOpenShowsTheGuideThenKeysTurnAndThePositionIsKept)
{
    prepare([] {
        return std::vector<Book> { txtBook(QStringLiteral("Alpha"), kReadAt),
            txtBook(QStringLiteral("Beta"), kReadAt - 60000) };
    });
    QImage turned;
    {
        AppDriver app(kApp);
        ASSERT_TRUE(app.waitForWindow()) << app.output().toStdString();
        ASSERT_TRUE(app.waitForRoute(QStringLiteral("/"))) << app.output().toStdString();
        const QImage shelf = app.grabSettled();
        app.key(QStringLiteral("Right")); // Beta
        const QImage picked = changedFrom(app, shelf, 0.001);
        app.key(QStringLiteral("Return"));
        ASSERT_TRUE(app.waitForRoute(QStringLiteral("/read3rd"))) << app.output().toStdString();
        const QImage guided = changedFrom(app, picked, 0.3, 8);
        saveGrab(app, QStringLiteral("guide"));
        app.key(QStringLiteral("Escape"));
        const QImage page = changedFrom(app, guided);
        EXPECT_LT(brightness(guided), brightness(page) * 0.6) << "the guide darkens the page";
        app.key(QStringLiteral("Page_Down"));
        turned = changedFrom(app, page);
        saveGrab(app, QStringLiteral("turned"));
        EXPECT_GT(difference(turned, page), 0.01) << "Page Down turned no page";
        app.key(QStringLiteral("alt+Left"));
        ASSERT_TRUE(app.waitForRoute(QStringLiteral("/"))) << app.routeLog().join(' ').toStdString();
        EXPECT_TRUE(app.qmlWarnings().isEmpty()) << app.qmlWarnings().join(QLatin1Char('\n')).toStdString();
        ASSERT_TRUE(app.close());
    }
    AppDriver again(kApp);
    ASSERT_TRUE(again.waitForWindow()) << again.output().toStdString();
    ASSERT_TRUE(again.waitForRoute(QStringLiteral("/")));
    const QImage shelf = again.grabSettled();
    again.key(QStringLiteral("Return")); // the first book: Beta, read last
    ASSERT_TRUE(again.waitForRoute(QStringLiteral("/read3rd")));
    const QImage reopened = changedFrom(again, shelf, 0.3, 8);
    saveGrab(again, QStringLiteral("reopened"));
    EXPECT_LT(difference(reopened, turned), 0.01) << "not reopened on the page left";
    EXPECT_TRUE(again.qmlWarnings().isEmpty()) << again.qmlWarnings().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(again.close());
}

namespace {

// The page-turn modes as stored, each with a drag that turns or scrolls forward.
struct ModeCase {
    FlipMode mode;
    const char *name;
    QPoint dragFrom;
    QPoint dragTo;
};

const ModeCase kModeCases[] = {
    { FlipMode::simulation, "simulation", { 1180, 700 }, { 200, 600 } },
    { FlipMode::erase, "erase", { 1100, 400 }, { 200, 400 } },
    { FlipMode::cover, "cover", { 1100, 400 }, { 200, 400 } },
    { FlipMode::pan, "pan", { 1100, 400 }, { 200, 400 } },
    { FlipMode::scroll, "scroll", { 640, 650 }, { 640, 150 } },
    { FlipMode::fade, "fade", { 1100, 400 }, { 200, 400 } },
    { FlipMode::direct, "direct", { 1100, 400 }, { 200, 400 } },
};

class ReaderAppModes : public ::testing::TestWithParam<ModeCase>
{
};

} // namespace

// In every page-turn mode keys, a drag and the wheel keep turning pages in any order; the menu
// opens with Enter and closes with Escape; no QML warning is printed.
TEST_P(ReaderAppModes, KeysWheelAndDragsTurnPages)
{
    const ModeCase c = GetParam();
    prepare([] { return std::vector<Book> { txtBook(QStringLiteral("Gamma"), kReadAt) }; },
        [&] {
            PrefsReadControl::setAreaShown();
            PrefsReadLayout::flip(c.mode);
        });
    AppDriver app(kApp);
    ASSERT_TRUE(app.waitForWindow()) << app.output().toStdString();
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/"))) << app.output().toStdString();
    const QImage shelf = app.grabSettled();
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/read3rd"))) << app.output().toStdString();
    QImage now = changedFrom(app, shelf, 0.3, 8);
    saveGrab(app, QStringLiteral("mode_%1").arg(QLatin1String(c.name)));

    // Each step must change the picture.
    const auto step = [&](const char *what, const std::function<void()> &act) {
        act();
        const QImage next = changedFrom(app, now, 0.005, 2, std::chrono::seconds(5));
        EXPECT_GT(difference(next, now), 0.005) << c.name << ": " << what << " moved nothing";
        now = next;
    };
    // Several key turns, a drag, key turns again, the wheel, the menu, then keys once more.
    for (const char *key : { "Page_Down", "Right", "space", "Page_Up", "Page_Down" })
        step(key, [&] { app.key(QLatin1String(key)); });
    step("drag", [&] { app.drag(c.dragFrom, c.dragTo); });
    for (const char *key : { "Right", "Left", "Page_Down" })
        step(key, [&] { app.key(QLatin1String(key)); });
    // One notch turns a page; the strip scrolls by lines, so it takes a few.
    step("wheel down", [&] { app.wheel({ 640, 400 }, c.mode == FlipMode::scroll ? 3 : 1); });
    step("menu", [&] { app.key(QStringLiteral("Return")); });
    if (c.mode == FlipMode::cover)
        saveGrab(app, QStringLiteral("menu"));
    step("Escape", [&] { app.key(QStringLiteral("Escape")); });
    step("Page Down after the menu", [&] { app.key(QStringLiteral("Page_Down")); });

    app.key(QStringLiteral("alt+Left"));
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/"))) << app.routeLog().join(' ').toStdString();
    EXPECT_TRUE(app.qmlWarnings().isEmpty()) << app.qmlWarnings().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(app.close());
}

INSTANTIATE_TEST_SUITE_P(EveryMode, ReaderAppModes, ::testing::ValuesIn(kModeCases),
    [](const ::testing::TestParamInfo<ModeCase> &info) { return std::string(info.param.name); });
