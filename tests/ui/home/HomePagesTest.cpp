#include "ui/home/HomeLogic.h"

#include "business/dbm/Dbm.h"
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsOther.h"
#include "business/prefs/PrefsSystem.h"
#include "fs/FsEntities.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestUtil.h"
#include "tests/ui/components-shared/QmlTestUtil.h"
#include "tests/ui/home/ShelfSeed.h"
#include "ui/components-shared/AppTheme.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/home/ShelfLogic.h"
#include "ui/images/NetImageProvider.h"

#include <QBuffer>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

using testsupport::await;
using testsupport::drainEvents;
using testsupport::waitUntil;

namespace {

constexpr const char *kWindow = R"(
    import QtQuick
    import QtQuick.Controls
    import QtQuick.Controls.Material
    import Reader.Shared
    ApplicationWindow {
        width: 1280; height: 800; visible: true
        color: AppTheme.background
        Material.theme: AppTheme.dark ? Material.Dark : Material.Light
        Material.primary: AppTheme.appBarColor
        Material.accent: AppTheme.accent
        Material.background: AppTheme.background
        Material.foreground: AppTheme.onBackground
    }
)";

// Pages of the home shell in a real window, with covers from a loopback image server.
class HomePages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Dbm::closeAll();
        FsEntities::initDirsSync();
        Prefs::setupSync();
        server.routePrefix("GET", "/cover/", [](const testsupport::HttpRequest &request) {
            const int n = request.path.mid(7).split('.').first().toInt();
            QImage image(132, 200, QImage::Format_RGB32);
            image.fill(QColor::fromHsv((n * 37) % 360, 120, 200));
            QPainter p(&image);
            p.setPen(Qt::white);
            p.setFont(QFont(QStringLiteral("Sans"), 28, QFont::Bold));
            p.drawText(image.rect(), Qt::AlignCenter, QString::number(n));
            p.end();
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            return testsupport::HttpResponse::text(png, "image/png");
        });
        ShelfLogic::noticesUrl = server.url(QStringLiteral("/notices.json"));
        HomeLogic::dialogsUrl = server.url(QStringLiteral("/dialogs.json"));
    }
    void TearDown() override
    {
        page.reset();
        window.reset();
        engine.reset();
        await(Dbm::repairAll(std::chrono::milliseconds(1)));
    }

    void look(const LocaleId &locale, ThemeMode theme)
    {
        PrefsSystem::locale(locale);
        PrefsSystem::themeMode(theme);
        AppTranslation::install();
        AppTheme::install();
    }

    // Shelf books with covers, names in the script of the language.
    void seed(int count)
    {
        const QStringList words { QStringLiteral("星辰"), QStringLiteral("Voyage"), QStringLiteral("大海"),
            QStringLiteral("Garden"), QStringLiteral("长夜"), QStringLiteral("Lantern") };
        std::vector<Book> books;
        books.reserve(size_t(count));
        for (int i = 0; i < count; ++i) {
            Book b = Book::empty();
            b.bookUrl = QStringLiteral("https://site.test/book/%1").arg(i);
            b.origin = QStringLiteral("https://site.test");
            b.originName = QStringLiteral("Site");
            b.name = words[i % words.size()] + QLatin1Char(' ') + QString::number(i);
            b.author = QStringLiteral("Author %1").arg(i % 50);
            b.coverUrl = server.url(QStringLiteral("/cover/%1.png").arg(i));
            b.totalChapterNum = 100 + i % 400;
            b.durChapterIndex = i % 90;
            b.latestChapterTitle = QStringLiteral("Chapter %1").arg(b.totalChapterNum);
            b.order = 1;
            b.durChapterTime = 1700000000000LL - qint64(i) * 60000;
            b.lastCheckTime = b.durChapterTime;
            books.push_back(std::move(b));
        }
        await(seedBooks(std::move(books)));
    }

    // The home page in a window of `size`; answers the page.
    QQuickItem *show(QSize size)
    {
        engine = makeEngine();
        engine->addImageProvider(NetImageProvider::kId, new NetImageProvider);
        window = createFromText(*engine, kWindow);
        auto *win = qobject_cast<QQuickWindow *>(window.get());
        EXPECT_TRUE(win);
        win->resize(size);
        home = std::make_unique<HomeLogic>();
        HomeShelfLogic *shelf = home->shelfPage();
        await(shelf->reloadGroups());
        await(shelf->record()->reloadBooks());
        QQmlComponent component(engine.get(), QUrl(QStringLiteral("qrc:/qt/qml/Reader/Home/HomePage.qml")));
        page.reset(component.createWithInitialProperties(
            { { QStringLiteral("controller"), QVariant::fromValue(home.get()) } }));
        EXPECT_TRUE(page) << component.errorString().toStdString();
        auto *item = qobject_cast<QQuickItem *>(page.get());
        item->setParentItem(win->contentItem());
        item->setSize(win->contentItem()->size());
        QObject::connect(win->contentItem(), &QQuickItem::widthChanged, item,
            [item, win] { item->setSize(win->contentItem()->size()); });
        QObject::connect(win->contentItem(), &QQuickItem::heightChanged, item,
            [item, win] { item->setSize(win->contentItem()->size()); });
        drainEvents(20);
        return item;
    }

    void grab(const char *name)
    {
        const QString dir = qEnvironmentVariable("READER_GRAB_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        auto *win = qobject_cast<QQuickWindow *>(window.get());
        // Let the covers arrive through the image cache.
        QTest::qWait(1200);
        drainEvents(20);
        const QImage image = win->grabWindow();
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(dir + QLatin1Char('/') + QLatin1String(name)));
    }

    testsupport::LoopbackHttpServer server;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QObject> window;
    std::unique_ptr<HomeLogic> home;
    std::unique_ptr<QObject> page;
};

TEST_F(HomePages, LoadWithoutWarningsEmptyAndFull)
{
    look(LocaleId { "en", "US" }, ThemeMode::light);
    {
        WarningCollector warnings;
        show(QSize(1280, 800));
        EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join('\n').toStdString();
        EXPECT_TRUE(findDeep(page.get(), QStringLiteral("emptyTips")));
    }
    page.reset();
    seed(30);
    PrefsOther::shelfGrid(true);
    WarningCollector warnings;
    QQuickItem *item = show(QSize(1280, 800));
    auto *view = qobject_cast<QQuickItem *>(findDeep(item, QStringLiteral("shelfView")));
    ASSERT_TRUE(view);
    // A wide window takes as many columns as fit.
    EXPECT_GE(view->property("columns").toInt(), 8);
    home->shelfPage()->changeTab(1);
    home->shelfPage()->toggleFilterShow();
    drainEvents(10);
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join('\n').toStdString();
}

// A real drop on the window: the page hands the files to the import, in drop order.
TEST_F(HomePages, DroppedTxtFileLandsOnTheShelf)
{
    look(LocaleId { "en", "US" }, ThemeMode::light);
    show(QSize(1280, 800));
    auto *win = qobject_cast<QQuickWindow *>(window.get());
    const QString path = QDir(testsupport::homeDir()).filePath(QStringLiteral("Dropped Tale.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Chapter 1\nA tale that was dropped.\n");
    file.close();
    QMimeData mime;
    mime.setUrls({ QUrl::fromLocalFile(path) });
    const QPointF at(640, 400);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(win, &enter);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(win, &drop);
    EXPECT_TRUE(drop.isAccepted());
    ASSERT_TRUE(waitUntil([] { return await(Dbm::book()->get(QStringLiteral("Dropped Tale.txt"))).has_value(); }));
    // The shelf event brings it onto the shown shelf once the home route is current.
    await(home->shelfPage()->shelf()->reloadBooks());
    EXPECT_EQ(home->shelfPage()->shelf()->books().front()->name, "Dropped Tale");
}

TEST_F(HomePages, GrabShelves)
{
    if (qEnvironmentVariable("READER_GRAB_DIR").isEmpty())
        GTEST_SKIP() << "READER_GRAB_DIR not set";
    look(LocaleId { "zh", "CN" }, ThemeMode::light);
    show(QSize(1280, 800));
    grab("home-empty-zh-light.png");
    page.reset();

    seed(20000);
    PrefsOther::shelfGrid(true);
    look(LocaleId { "en", "US" }, ThemeMode::light);
    show(QSize(1280, 800));
    grab("home-grid-en-light-1280.png");
    page.reset();

    PrefsOther::shelfGrid(false);
    look(LocaleId { "en", "US" }, ThemeMode::dark);
    show(QSize(1280, 800));
    grab("home-list-en-dark-1280.png");
    page.reset();

    PrefsOther::shelfGrid(true);
    PrefsSystem::shelfBar(PksShelfBar::manage);
    look(LocaleId { "zh", "HK" }, ThemeMode::dark);
    show(QSize(375, 667));
    grab("home-grid-hk-dark-min.png");
    page.reset();

    look(LocaleId { "zh", "CN" }, ThemeMode::light);
    PrefsSystem::shelfBar(PksShelfBar::group);
    show(QSize(1280, 800));
    home->shelfPage()->toggleFilterShow();
    grab("home-filter-zh-light.png");
    home->shelfPage()->toggleFilterShow();
    home->shelfPage()->changeTab(1);
    grab("home-history-zh-light.png");
}

} // namespace
