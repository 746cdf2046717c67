#include "ui/home/HomeLogic.h"

#include "business/dbm/BookDbm.h"
#include "business/dbm/BookSourceDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsOther.h"
#include "business/prefs/PrefsSystem.h"
#include "fs/FsEntities.h"
#include "router/ControllerRegistry.h"
#include "router/Router.h"
#include "tests/support/FakeBookSite.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestUtil.h"
#include "tests/ui/components-shared/QmlTestUtil.h"
#include "tests/ui/home/ShelfSeed.h"
#include "ui/components-shared/AppTheme.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/discovery/ChildrenLogic.h"
#include "ui/discovery/DiscoveryLogic.h"
#include "ui/discovery/DiscoveryRoutes.h"
#include "ui/home/ShelfLogic.h"
#include "ui/images/NetImageProvider.h"
#include "ui/images/ResourceImageProvider.h"
#include "ui/mine/MineScreens.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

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

// A numbered cover, its hue following the number in /cover/N.png or /cover/N.jpg.
testsupport::HttpResponse cover(const testsupport::HttpRequest &request)
{
    const int n = request.path.mid(7).split('.').first().toInt();
    QImage image(132, 200, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((n * 37) % 360, 120, 200));
    QPainter p(&image);
    p.setPen(Qt::white);
    p.setFont(QFont(QStringLiteral("Sans"), 28, QFont::Bold));
    p.drawText(image.rect(), Qt::AlignCenter, QString::number(n));
    p.end();
    return testsupport::HttpResponse::png(image);
}

// Pages of the home shell in a real window, with covers from a loopback image server.
class HomePages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Dbm::closeAll();
        FsEntities::initDirsSync();
        Prefs::setupSync();
        server.routePrefix("GET", "/cover/", &cover);
        ShelfLogic::noticesUrl = server.url(QStringLiteral("/notices.json"));
        HomeLogic::dialogsUrl = server.url(QStringLiteral("/dialogs.json"));
        // The tabs take their controllers from the routes of the discovery page and the hub.
        DiscoveryRoutes::install();
        MineScreens::install();
    }
    void TearDown() override
    {
        page.reset();
        window.reset();
        engine.reset();
        ControllerRegistry::instance().clear();
        testsupport::drainEvents();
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
            Book b = shelfBook(i, words[i % words.size()] + QLatin1Char(' ') + QString::number(i), 100 + i % 400);
            b.coverUrl = server.url(QStringLiteral("/cover/%1.png").arg(i));
            books.push_back(std::move(b));
        }
        await(seedBooks(std::move(books)));
    }

    // The home page in a window of `size`; answers the page.
    QQuickItem *show(QSize size)
    {
        engine = makeEngine();
        engine->addImageProvider(NetImageProvider::kId, new NetImageProvider);
        engine->addImageProvider(ResourceImageProvider::kId, new ResourceImageProvider);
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
        EXPECT_TRUE(waitSettled(win)); // the covers arrive through the image cache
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
        // The tips of an empty shelf come once its (empty) listing is in.
        EXPECT_TRUE(waitUntil([&] { return findDeep(page.get(), QStringLiteral("emptyTips")) != nullptr; }));
        // An empty list has nothing to scroll: its scroll bar is not made.
        EXPECT_EQ(findDeep(page.get(), QStringLiteral("bookScrollBar")), nullptr);
        // Every tab shows an icon of the page's resources.
        int tabs = 0;
        findDeepWhere(page.get(), [&](QObject *o) {
            if (o->objectName() != QLatin1String("homeTab"))
                return false;
            ++tabs;
            const QUrl icon = QQmlProperty(o, QStringLiteral("icon.source"), qmlEngine(o)).read().toUrl();
            EXPECT_FALSE(QImage(QLatin1Char(':') + icon.path()).isNull()) << icon.toString().toStdString();
            return false;
        });
        EXPECT_EQ(tabs, 3);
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
    // The listed books bring the scroll bar, on the list itself.
    auto *bookView = qobject_cast<QQuickItem *>(findDeep(view, QStringLiteral("bookView")));
    ASSERT_TRUE(bookView);
    EXPECT_TRUE(waitUntil([&] { return findDeep(view, QStringLiteral("bookScrollBar")) != nullptr; }));
    auto *scrollBar = qobject_cast<QQuickItem *>(findDeep(view, QStringLiteral("bookScrollBar")));
    ASSERT_TRUE(scrollBar);
    EXPECT_EQ(scrollBar->parentItem(), bookView);
    EXPECT_GT(scrollBar->height(), 0);
    home->shelfPage()->changeTab(1);
    home->shelfPage()->toggleFilterShow();
    drainEvents(10);
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join('\n').toStdString();
}

// Filters reload the model under the shown rows and the pooled ones: their books go away
// with the old list and no binding warns about it, in the list and in the grid.
TEST_F(HomePages, FilterReloadsWithoutWarnings)
{
    look(LocaleId { "en", "US" }, ThemeMode::light);
    seed(60);
    for (const bool grid : { false, true }) {
        SCOPED_TRACE(grid ? "grid" : "list");
        PrefsOther::shelfGrid(grid);
        WarningCollector warnings;
        QQuickItem *item = show(QSize(1280, 800));
        auto *view = qobject_cast<QQuickItem *>(
            findDeep(findDeep(item, QStringLiteral("shelfView")), QStringLiteral("bookView")));
        ASSERT_TRUE(view);
        ShelfLogic *shelf = home->shelfPage()->shelf();
        for (const QString &filter : { QStringLiteral("shelf_filter_chapterL50"), QString() }) {
            view->setProperty("contentY", view->property("originY").toDouble() + 600);
            drainEvents(5);
            bool reloaded = false;
            const auto done = QObject::connect(shelf, &BookTabLogic::reloaded, [&] { reloaded = true; });
            home->shelfPage()->onFilterConfirm(filter.isEmpty() ? QStringList {} : QStringList { filter });
            ASSERT_TRUE(waitUntil([&] { return reloaded; }));
            QObject::disconnect(done);
            drainEvents(10);
        }
        EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join('\n').toStdString();
        // The view's rows hold the 60 books.
        const int columns = findDeep(item, QStringLiteral("shelfView"))->property("columns").toInt();
        ASSERT_GT(columns, 0);
        EXPECT_EQ(view->property("count").toInt(), (60 + columns - 1) / columns);
        page.reset();
    }
}

// The grid's keys walk the books across its rows as a grid view's would: a step right at a row's
// end goes on to the next row, Down into a shorter last row stops at its last book, the edges
// hold, Home and End reach the ends and the view scrolls to the book the keys are on; the menu
// key opens the current book's menu.
TEST_F(HomePages, ArrowKeysWalkTheGridAcrossItsRows)
{
    look(LocaleId { "en", "US" }, ThemeMode::light);
    seed(200);
    PrefsOther::shelfGrid(true);
    QQuickItem *item = show(QSize(1280, 800));
    auto *win = qobject_cast<QQuickWindow *>(window.get());
    win->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(win));
    auto *shelf = qobject_cast<QQuickItem *>(findDeep(item, QStringLiteral("shelfView")));
    ASSERT_TRUE(shelf);
    auto *view = qobject_cast<QQuickItem *>(findDeep(shelf, QStringLiteral("bookView")));
    ASSERT_TRUE(waitUntil([&] { return view->hasActiveFocus(); }));
    const int c = shelf->property("columns").toInt();
    ASSERT_GE(c, 8);
    ASSERT_NE(200 % c, 0) << "the last row is to be a short one";
    const int last = 199;
    const int lastRowStart = last / c * c;
    const struct {
        const char *name;
        int from; // -1: where the previous step left it
        Qt::Key key;
        int to;
    } steps[] = {
        { "right", 0, Qt::Key_Right, 1 },
        { "down a row", -1, Qt::Key_Down, 1 + c },
        { "up a row", -1, Qt::Key_Up, 1 },
        { "up at the top", -1, Qt::Key_Up, 1 },
        { "left", -1, Qt::Key_Left, 0 },
        { "left at the first", -1, Qt::Key_Left, 0 },
        { "right at a row's end", 2 * c - 1, Qt::Key_Right, 2 * c },
        { "left at a row's start", -1, Qt::Key_Left, 2 * c - 1 },
        { "down into the short last row", lastRowStart - 1, Qt::Key_Down, last },
        { "down in the last row", lastRowStart, Qt::Key_Down, lastRowStart },
        { "right at the last", last, Qt::Key_Right, last },
        { "home", -1, Qt::Key_Home, 0 },
        { "end", -1, Qt::Key_End, last },
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        if (step.from >= 0)
            shelf->setProperty("currentIndex", step.from);
        QTest::keyClick(win, step.key);
        EXPECT_EQ(shelf->property("currentIndex").toInt(), step.to);
    }
    // End brought the last row into view.
    const double bottom = view->property("contentY").toDouble() + view->height();
    EXPECT_GT(bottom, view->property("contentHeight").toDouble() * 0.9 + view->property("originY").toDouble());
    // The menu key opens the current book's menu, on that book's tile (the third of the second row).
    for (const Qt::Key key : { Qt::Key_Home, Qt::Key_Down, Qt::Key_Right, Qt::Key_Right, Qt::Key_Menu })
        QTest::keyClick(win, key);
    QObject *menu = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        menu = findDeep(view, QStringLiteral("bookMenu"));
        return menu && menu->property("opened").toBool();
    }));
    QObject *tile = menu->parent();
    EXPECT_EQ(tile->property("index").toInt(), 2);
    EXPECT_EQ(tile->property("row").value<QObject *>()->property("first").toInt(), c);
}

// The shelf's search field opens the search page when clicked.
TEST_F(HomePages, SearchFieldLeadsToTheSearchPage)
{
    look(LocaleId { "zh", "CN" }, ThemeMode::light);
    QQuickItem *item = show(QSize(1280, 800));
    auto *win = qobject_cast<QQuickWindow *>(window.get());
    auto *field = qobject_cast<QQuickItem *>(findDeep(item, QStringLiteral("shelfSearchField")));
    ASSERT_TRUE(field);
    ASSERT_GT(field->width(), 100);
    EXPECT_NE(Router::instance().currentRoute(), QStringLiteral("/search"));
    QTest::mouseClick(
        win, Qt::LeftButton, {}, field->mapToScene(QPointF(field->width() / 2, field->height() / 2)).toPoint());
    EXPECT_TRUE(waitUntil([] { return Router::instance().currentRoute() == QStringLiteral("/search"); }))
        << Router::instance().currentRoute().toStdString();
}

// The "+" menu's iCloud command opens the backup page asking for the container's choice.
TEST_F(HomePages, TheICloudCommandOpensTheBackupPageForTheContainer)
{
    look(LocaleId { "en", "US" }, ThemeMode::light);
    QQuickItem *item = show(QSize(1280, 800));
    auto *win = qobject_cast<QQuickWindow *>(window.get());
    auto *more = qobject_cast<QQuickItem *>(findDeep(item, QStringLiteral("moreCommandButton")));
    ASSERT_TRUE(more);
    QTest::mouseClick(
        win, Qt::LeftButton, {}, more->mapToScene(QPointF(more->width() / 2, more->height() / 2)).toPoint());
    QQuickItem *command = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        command = qobject_cast<QQuickItem *>(findDeep(window.get(), QStringLiteral("moreMenu:iCloud")));
        return command && command->isVisible() && command->width() > 0;
    }));
    EXPECT_EQ(command->property("text").toString(), QStringLiteral("iCloud"));
    QTest::mouseClick(
        win, Qt::LeftButton, {}, command->mapToScene(QPointF(command->width() / 2, command->height() / 2)).toPoint());
    ASSERT_TRUE(waitUntil([] { return Router::instance().currentRoute() == QStringLiteral("/mine/backup"); }))
        << Router::instance().currentRoute().toStdString();
    const auto top = Router::instance().top();
    ASSERT_TRUE(top);
    EXPECT_EQ(Router::instance().parameters(top->id).value(QStringLiteral("iCloud")), QVariant(true));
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

// The import's file picker is made when first asked for; the files picked in it are imported.
TEST_F(HomePages, PickedFilesLandOnTheShelf)
{
    look(LocaleId { "en", "US" }, ThemeMode::light);
    show(QSize(1280, 800));
    auto *loader
        = findDeep(qobject_cast<QQuickWindow *>(window.get())->contentItem(), QStringLiteral("importFilesLoader"));
    ASSERT_TRUE(loader);
    EXPECT_EQ(loader->property("item").value<QObject *>(), nullptr) << "no picker before it is asked for";
    const QString path = QDir(testsupport::homeDir()).filePath(QStringLiteral("Picked Tale.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Chapter 1\nA tale that was picked.\n");
    file.close();
    ASSERT_TRUE(QMetaObject::invokeMethod(home->shelfPage(), "pickFiles"));
    auto *picker = loader->property("item").value<QObject *>();
    ASSERT_TRUE(picker);
    EXPECT_TRUE(picker->property("opened").toBool());
    ASSERT_TRUE(QMetaObject::invokeMethod(
        picker, "picked", Q_ARG(QVariant, QVariant(QStringList { QUrl::fromLocalFile(path).toString() }))));
    EXPECT_TRUE(waitUntil([] { return await(Dbm::book()->get(QStringLiteral("Picked Tale.txt"))).has_value(); }));
}

// The shelf's "+" and sort menus, its layout dialog and its selection bar are made when first
// needed, and then act on the shelf: the layout entry opens the dialog, whose choices are
// written at once, and the manage entry shows the selection bar.
TEST_F(HomePages, MenusAndLayoutDialogAreMadeWhenFirstOpened)
{
    look(LocaleId { "en", "US" }, ThemeMode::light);
    PrefsOther::shelfGrid(false);
    PrefsSystem::shelfBar(PksShelfBar::manage); // the bar with the sort button
    WarningCollector warnings;
    QQuickItem *item = show(QSize(1280, 800));
    EXPECT_EQ(findDeep(item, QStringLiteral("groupBar")), nullptr) << "the bar the preference hides is not made";
    for (const char *name : { "moreCommandMenu", "sortMenu", "shelfLayoutDialog" })
        EXPECT_EQ(findDeep(window.get(), QString::fromLatin1(name)), nullptr) << name << " before it is asked for";

    // A menu's entry at `index`, once its button was clicked and the menu is open.
    const auto entry = [&](const char *button, const char *menuName, int index) -> QObject * {
        QObject *b = findDeep(item, QString::fromLatin1(button));
        EXPECT_TRUE(b && QMetaObject::invokeMethod(b, "clicked")) << button;
        QObject *menu = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            menu = findDeep(window.get(), QString::fromLatin1(menuName));
            return menu && menu->property("opened").toBool();
        })) << menuName;
        QQuickItem *found = nullptr;
        if (menu)
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, found), Q_ARG(int, index));
        return found;
    };

    QObject *byUpdate = entry("sortButton", "sortMenu", 2);
    ASSERT_TRUE(byUpdate);
    ASSERT_TRUE(QMetaObject::invokeMethod(byUpdate, "triggered"));
    EXPECT_TRUE(waitUntil([&] { return home->shelfPage()->sort() == 1; })) << home->shelfPage()->sort();

    QObject *layout = entry("moreCommandButton", "moreCommandMenu", 3);
    ASSERT_TRUE(layout);
    ASSERT_TRUE(QMetaObject::invokeMethod(layout, "triggered"));
    QObject *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        dialog = findDeep(window.get(), QStringLiteral("shelfLayoutDialog"));
        return dialog && dialog->property("opened").toBool();
    })) << (dialog ? "shut" : "none")
        << warnings.warnings().join('\n').toStdString();
    QObject *grid = findDeep(dialog, QStringLiteral("gridRadio"));
    ASSERT_TRUE(grid);
    EXPECT_FALSE(grid->property("checked").toBool());
    ASSERT_TRUE(QMetaObject::invokeMethod(grid, "clicked"));
    EXPECT_TRUE(PrefsOther::shelfGrid());

    // The manage entry turns editing on: the selection bar is made then, and shows.
    EXPECT_EQ(findDeep(item, QStringLiteral("shelfSelectionBar")), nullptr);
    QObject *manage = entry("moreCommandButton", "moreCommandMenu", 0);
    ASSERT_TRUE(manage);
    ASSERT_TRUE(QMetaObject::invokeMethod(manage, "triggered"));
    QObject *bar = nullptr;
    EXPECT_TRUE(waitUntil([&] {
        bar = findDeep(item, QStringLiteral("shelfSelectionBar"));
        return bar && bar->property("visible").toBool();
    }));

    // The history's bar too is made when the history is first edited, with its two operations.
    home->shelfPage()->changeTab(1);
    drainEvents(10);
    EXPECT_EQ(findDeep(item, QStringLiteral("recordSelectionBar")), nullptr);
    home->shelfPage()->record()->toggleEdit();
    QObject *recordBar = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        recordBar = findDeep(item, QStringLiteral("recordSelectionBar"));
        return recordBar && recordBar->property("visible").toBool();
    }));
    EXPECT_TRUE(findDeep(recordBar, QStringLiteral("selection_delete")));
    EXPECT_TRUE(findDeep(recordBar, QStringLiteral("selection_shift")));
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join('\n').toStdString();
}

// The shelf page follows its look's preferences while shown: the bar over the tabs, the drawer
// button and the grid change with each write, and the old bar goes.
TEST_F(HomePages, ShelfLookFollowsItsPreferencesWhileShown)
{
    look(LocaleId { "en", "US" }, ThemeMode::light);
    PrefsOther::shelfGrid(false);
    PrefsSystem::shelfBar(PksShelfBar::group);
    WarningCollector warnings;
    QQuickItem *item = show(QSize(1280, 800));
    auto *shelfView = qobject_cast<QQuickItem *>(findDeep(item, QStringLiteral("shelfView")));
    ASSERT_TRUE(shelfView);
    // A bar that went may wait for its deferred deletion: any shown one counts.
    const auto shown = [&](const char *name) {
        return findDeepWhere(item, [name](QObject *o) {
            auto *i = qobject_cast<QQuickItem *>(o);
            return i && i->objectName() == QLatin1String(name) && i->isVisible();
        }) != nullptr;
    };
    struct Case {
        PksShelfBar bar;
        bool drawer;
        bool grid;
        int gridCount;
    };
    for (const Case &c : { Case { PksShelfBar::manage, true, true, 5 }, Case { PksShelfBar::none, false, false, 3 },
             Case { PksShelfBar::group, true, true, 8 } }) {
        SCOPED_TRACE(int(c.bar));
        PrefsSystem::shelfBar(c.bar);
        PrefsOther::drawer(c.drawer);
        PrefsOther::shelfGrid(c.grid);
        PrefsOther::shelfGridCount(c.gridCount);
        drainEvents(5);
        EXPECT_EQ(shown("groupBar"), c.bar == PksShelfBar::group);
        EXPECT_EQ(shown("manageBar"), c.bar == PksShelfBar::manage);
        EXPECT_EQ(shown("drawerButton"), c.drawer);
        EXPECT_EQ(shelfView->property("grid").toBool(), c.grid);
        EXPECT_EQ(shelfView->property("minCoverWidth").toDouble(), 64 + 8 * c.gridCount);
        // The books start below the bar, or at the top without one.
        const QPointF top = shelfView->mapToItem(item, QPointF(0, 0));
        auto *appBar = qobject_cast<QQuickItem *>(findDeep(item, QStringLiteral("shelfAppBar")));
        ASSERT_TRUE(appBar);
        EXPECT_EQ(top.y(), appBar->height() + (c.bar == PksShelfBar::none ? 0 : 40));
    }
    PrefsOther::drawer(false);
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join('\n').toStdString();
}

// A source of the fake site whose discovery has two categories, the first over two pages.
void seedDiscovery(testsupport::FakeBookSite &site)
{
    site.server().routePrefix("GET", "/cover/", &cover);
    std::shared_ptr<BookSource> s = BookSource::fromString(site.sourceJson(QStringLiteral("css.json")));
    ASSERT_TRUE(s);
    s->bookSourceName = QStringLiteral("甲站");
    s->weight = 1;
    await(Dbm::source()->upsert({ *s }));
}

QQuickItem *currentTab(QQuickItem *home)
{
    auto *pager = findDeep(home, QStringLiteral("homePager"));
    auto *loader = pager ? pager->property("currentItem").value<QQuickItem *>() : nullptr;
    return loader ? loader->property("item").value<QQuickItem *>() : nullptr;
}

// The second tab is the discovery page: its categories and both pages of the first category
// show, the page stays once shown, Ctrl+Tab walks the tabs, and the drawer mode shows it too.
TEST_F(HomePages, DiscoveryTabShowsTheDiscoveryPage)
{
    testsupport::FakeBookSite site;
    seedDiscovery(site);
    ChildBooksLogic::refreshDelay = std::chrono::milliseconds(0);
    look(LocaleId { "en", "US" }, ThemeMode::light);
    WarningCollector warnings;
    QQuickItem *item = show(QSize(1280, 800));
    auto *win = qobject_cast<QQuickWindow *>(window.get());
    win->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(win));

    QTest::keyClick(win, Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return home->pageIndex() == 1; }));
    QQuickItem *discovery = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        discovery = currentTab(item);
        return discovery && discovery->objectName() == QStringLiteral("discoveryPage");
    }));
    ChildBooksLogic *books = ChildrenLogic::shared()->books();
    ASSERT_TRUE(waitUntil([&] { return books->noMore() && !books->loadingMore() && !books->refreshing(); }));
    EXPECT_EQ(books->model()->rowCount(), 3) << "both pages of the category";
    EXPECT_EQ(findDeep(discovery, QStringLiteral("discoveryTitle"))->property("text").toString(), "甲站");
    EXPECT_EQ(findDeep(discovery, QStringLiteral("categoryTabs"))->property("count").toInt(), 2);
    // The list has the keys, and fills the width of a wide window in columns.
    auto *list = qobject_cast<QQuickItem *>(findDeep(discovery, QStringLiteral("booksList")));
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->hasActiveFocus());
    EXPECT_EQ(list->property("columns").toInt(), 3);
    win->resize(640, 700);
    EXPECT_TRUE(waitUntil([&] { return discovery->width() == 640; })) << discovery->width();
    EXPECT_EQ(list->property("columns").toInt(), 1);

    // Back to the shelf and again: the same page, not a new one.
    QTest::keyClick(win, Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return home->pageIndex() == 0; }));
    home->toPage(1);
    ASSERT_TRUE(waitUntil([&] { return home->pageIndex() == 1; }));
    EXPECT_EQ(currentTab(item), discovery);

    // In drawer mode the discovery row shows the page as the body; its menu button opens the drawer.
    PrefsOther::drawer(true);
    home->changeDrawer(); // what the shell's listener of the preference does
    ASSERT_TRUE(home->drawer());
    home->onDrawerTap(QStringLiteral("home_discovery"));
    QQuickItem *body = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        auto *loader = findDeep(item, QStringLiteral("drawerBody"));
        body = loader ? loader->property("item").value<QQuickItem *>() : nullptr;
        return body && body->objectName() == QStringLiteral("discoveryPage");
    }));
    drainEvents(10);
    auto *leading = findDeep(body, QStringLiteral("leadingButton"));
    ASSERT_TRUE(leading);
    QMetaObject::invokeMethod(leading, "clicked");
    auto *drawer = findDeep(item, QStringLiteral("homeDrawer"));
    ASSERT_TRUE(waitUntil([&] { return drawer->property("opened").toBool(); }));
    PrefsOther::drawer(false);
    home->changeDrawer();
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join('\n').toStdString();
}

// The personal hub is made from its file when the tab is first shown, in the tab bar and in
// drawer mode, where it has the drawer button.
TEST_F(HomePages, MineTabIsMadeWhenFirstShown)
{
    look(LocaleId { "en", "US" }, ThemeMode::light);
    WarningCollector warnings;
    QQuickItem *item = show(QSize(1280, 800));
    EXPECT_EQ(findDeep(item, QStringLiteral("minePage")), nullptr) << "made before it is shown";

    home->toPage(2);
    QQuickItem *mine = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        mine = currentTab(item);
        return mine && findDeep(mine, QStringLiteral("tile_home_source"));
    }));
    EXPECT_EQ(mine->objectName(), "minePage");
    EXPECT_FALSE(findDeep(mine, QStringLiteral("drawerButton"))->property("visible").toBool());

    PrefsOther::drawer(true);
    home->changeDrawer();
    home->onDrawerTap(QStringLiteral("home_mine"));
    QQuickItem *body = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        auto *loader = findDeep(item, QStringLiteral("drawerBody"));
        body = loader ? loader->property("item").value<QQuickItem *>() : nullptr;
        return body && body->objectName() == QStringLiteral("minePage");
    }));
    EXPECT_TRUE(findDeep(body, QStringLiteral("drawerButton"))->property("visible").toBool());
    // Back to the shelf in the drawer: its page again.
    home->onDrawerTap(QStringLiteral("home_shelf"));
    ASSERT_TRUE(waitUntil([&] {
        auto *loader = findDeep(item, QStringLiteral("drawerBody"));
        body = loader ? loader->property("item").value<QQuickItem *>() : nullptr;
        return body && body->objectName() == QStringLiteral("homeShelfPage");
    }));
    PrefsOther::drawer(false);
    home->changeDrawer();
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join('\n').toStdString();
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
    // Names and authors show whole in the wide list's rows.
    const QObject *cut = findDeepWhere(window.get(), [](QObject *o) {
        return (o->objectName() == u"bookName" || o->objectName() == u"author") && o->property("visible").toBool()
            && o->property("truncated").toBool();
    });
    EXPECT_EQ(cut, nullptr) << (cut ? cut->property("text").toString().toStdString() : std::string());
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
    page.reset();

    // Books without a cover show the default one with their names.
    std::vector<Book> bare;
    for (int i = 0; i < 8; ++i)
        bare.push_back(shelfBook(i,
            i % 2 ? QStringLiteral("A long voyage over the night sea %1").arg(i)
                  : QStringLiteral("长夜漫漫的海上旅程 %1").arg(i),
            100 + i));
    await(seedBooks(std::move(bare)));
    PrefsSystem::shelfBar(PksShelfBar::manage);
    look(LocaleId { "en", "US" }, ThemeMode::dark);
    show(QSize(1280, 800));
    grab("home-grid-nocover-en-dark-1280.png");

    // The sort menu under its button, then a book's menu under its tile's more button.
    auto *win = qobject_cast<QQuickWindow *>(window.get());
    const auto shownMenu = [&](const char *name) {
        QObject *menu = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            menu = findDeep(window.get(), QString::fromLatin1(name));
            return menu && menu->property("opened").toBool();
        })) << name;
        return menu;
    };
    QObject *sortButton = findDeep(window.get(), QStringLiteral("sortButton"));
    ASSERT_TRUE(sortButton && QMetaObject::invokeMethod(sortButton, "clicked"));
    QObject *sortMenu = shownMenu("sortMenu");
    ASSERT_TRUE(sortMenu);
    grab("home-sort-menu-en-dark.png");
    QTest::keyClick(win, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !sortMenu->property("visible").toBool(); }));
    auto *more = qobject_cast<QQuickItem *>(findDeepWhere(
        window.get(), [](QObject *o) { return o->objectName() == u"moreButton" && o->property("visible").toBool(); }));
    ASSERT_TRUE(more);
    QTest::mouseClick(win, Qt::LeftButton, Qt::NoModifier, more->mapToScene(QPointF(12, 12)).toPoint());
    ASSERT_TRUE(shownMenu("bookMenu"));
    grab("home-book-menu-en-dark.png");
    QTest::keyClick(win, Qt::Key_Escape);
    home->shelfPage()->shelf()->toggleEdit();
    ASSERT_TRUE(waitUntil([&] {
        QObject *bar = findDeep(window.get(), QStringLiteral("shelfSelectionBar"));
        return bar && bar->property("visible").toBool();
    }));
    grab("home-selection-en-dark.png");
}

TEST_F(HomePages, GrabDiscoveryTab)
{
    if (qEnvironmentVariable("READER_GRAB_DIR").isEmpty())
        GTEST_SKIP() << "READER_GRAB_DIR not set";
    testsupport::FakeBookSite site;
    seedDiscovery(site);
    ChildBooksLogic::refreshDelay = std::chrono::milliseconds(0);
    const struct {
        LocaleId locale;
        ThemeMode theme;
        QSize size;
        const char *file;
    } looks[] = { { LocaleId { "zh", "CN" }, ThemeMode::light, QSize(1280, 800), "home-discovery-zh-light-1280.png" },
        { LocaleId { "en", "US" }, ThemeMode::dark, QSize(1280, 800), "home-discovery-en-dark-1280.png" },
        { LocaleId { "en", "US" }, ThemeMode::light, QSize(375, 667), "home-discovery-en-light-min.png" },
        { LocaleId { "zh", "HK" }, ThemeMode::dark, QSize(375, 667), "home-discovery-hk-dark-min.png" } };
    for (const auto &l : looks) {
        look(l.locale, l.theme);
        QQuickItem *item = show(l.size);
        home->toPage(1);
        ChildBooksLogic *books = ChildrenLogic::shared()->books();
        ASSERT_TRUE(waitUntil([&] { return books->noMore() && !books->loadingMore() && !books->refreshing(); }));
        // The swipe to the tab ends before the grab (the page is made at the switch).
        waitUntil([&] {
            QQuickItem *tab = currentTab(item);
            return tab && tab->mapToScene(QPointF(0, 0)).x() == 0;
        });
        grab(l.file);
        page.reset();
    }
}

} // namespace
