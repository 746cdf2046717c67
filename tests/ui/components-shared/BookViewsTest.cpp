/*
 * Checks what a book shows on the shelf, first as plain values and then on screen. BookItem turns
 * a Book into texts, menu entries and cover URLs; the early tests call it directly, and the last
 * one puts a BookItem into real BookRow and BookTile items and drives them with mouse and
 * keyboard. Expected wording is mostly looked up by key in the current locale. Preferences and the
 * current locale are shared state, so the order of steps inside a test matters.
 */
#include "business/prefs/PrefsOther.h"
#include "fs/Folder.h"
#include "fs/FsEntities.h"
#include "tests/support/NotifyWatch.h"
#include "tests/support/TestUtil.h"
#include "tests/ui/components-shared/QmlTestUtil.h"
#include "ui/components-shared/AppTheme.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/components-shared/BookItem.h"

#include <QFile>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Looks the text up in the locale of the moment, so the expectations hold in any language; call it
// after the locale has been set.
QString t(const char *key)
{
    return AppTranslation::text(QLatin1String(key));
}

// Keeps only the keys of the entries, so that menus can be compared without their labels, which
// vary with state and language.
QStringList values(const QList<MenuEntry> &entries)
{
    QStringList out;
    for (const auto &e : entries)
        out << e.value;
    return out;
}

class BookViewsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FsEntities::initDirsSync();
        AppTranslation::install();
        AppTheme::install();
        engine = makeEngine();
    }
    // Runs after the test body, so windows and components held there are gone before their engine.
    void TearDown() override { engine.reset(); }
    std::unique_ptr<QQmlEngine> engine;
};

} // namespace

TEST_F(BookViewsTest, UnreadAndKindTexts)
{
    // The index counts from 0, so 9 of 10 is the last chapter and counts as read, as does 12,
    // which lies past the end. For 10 and 3 the number left is 10 - 3 - 1 = 6. Without chapters
    // the book is unread, whatever the index.
    struct Row {
        qint64 total, dur;
        QString expected;
    } rows[] = { { 0, 0, t("book_unread") }, { 10, 9, t("book_haveRead") }, { 10, 12, t("book_haveRead") },
        { 10, 3, QStringLiteral("6") + t("book_chapterUnread") } };
    for (const Row &r : rows) {
        Book b;
        b.totalChapterNum = r.total;
        b.durChapterIndex = r.dur;
        EXPECT_EQ(BookItem::unreadText(b), r.expected) << r.total << "/" << r.dur;
    }
    // Up to 8 characters stay whole; the ninth makes the text shrink to its first 5 and three
    // dots.
    EXPECT_EQ(BookItem::kindText(QStringLiteral("123456789")), QStringLiteral("12345..."));
    EXPECT_EQ(BookItem::kindText(QStringLiteral("12345678")), QStringLiteral("12345678"));

    auto book = std::make_shared<Book>();
    BookItem item(book);
    EXPECT_EQ(item.checkTimeText(), QString());
    EXPECT_EQ(item.authorText(), t("book_unknownAuthor"));
    EXPECT_EQ(item.latestText(), t("search_noChapter"));
    EXPECT_EQ(item.introText(), t("book_noIntro"));
}

// A refresh announces the texts whose values changed, and only those; a new locale retranslates.
TEST_F(BookViewsTest, RefreshNotifiesOnlyTheTextsThatChanged)
{
    // The locale belongs to the shared instance, so it is remembered here and put back at the end.
    // The checks in between use EXPECT, which does not leave the test, so the last line is reached
    // even after a failure.
    const auto locale = AppTranslation::instance()->currentLocale();
    AppTranslation::instance()->setLocale(LocaleId { "en", "US" });
    auto book = std::make_shared<Book>();
    book->name = QStringLiteral("Book");
    BookItem item(book);
    // Names in "changed" must be announced by the step and names in "quiet" must not. A property
    // in neither list, such as "hideSource" in the later steps, is left open.
    struct Step {
        const char *name;
        std::function<void()> change;
        QStringList changed, quiet;
    };
    const QStringList all { "name", "authorText", "unreadText", "introText", "latestText", "coverSource", "menuItems",
        "hideSource" };
    // The steps build on each other. The author is set before the locale changes, so "authorText"
    // is then a plain name and stays quiet; with no author it would be a translated text and would
    // change as well.
    const std::vector<Step> steps {
        { "nothing new", [&] { item.refresh(); }, {}, all },
        { "author", [&] { book->author = QStringLiteral("Someone"), item.refresh(); }, { "authorText" },
            { "name", "unreadText", "introText", "latestText", "coverSource", "menuItems" } },
        { "read on",
            [&] {
                // Leaves 10 - 3 - 1 = 6 unread chapters in place of the text for an unread book.
                book->totalChapterNum = 10, book->durChapterIndex = 3;
                item.refresh();
            },
            { "unreadText" }, { "name", "authorText", "introText", "latestText", "coverSource" } },
        { "locale",
            [] {
                // There is no refresh() in this step: the item has to notice the new locale by
                // itself.
                AppTranslation::instance()->setLocale(LocaleId { "zh", "CN" });
            },
            { "unreadText", "introText", "latestText", "menuItems" }, { "name", "authorText", "coverSource" } },
    };
    testsupport::NotifyWatch watch(&item);
    for (const Step &step : steps) {
        step.change();
        EXPECT_TRUE(watch.check(step.changed, step.quiet)) << step.name;
    }
    AppTranslation::instance()->setLocale(locale);
}

TEST_F(BookViewsTest, ShelfMenuKeepsItsKeysWhateverTheLabelsSay)
{
    // Callers act on these keys, so both their names and their order are fixed here. The checks on
    // entries 1 and 4 below rely on the same positions.
    const QStringList order { "book_details", "common_pin", "book_speech", "shelf_update", "book_canUpdate",
        "book_rename", "book_cover", "shelf_moveTo", "shelf_shiftOut", "book_cache", "common_export", "shelf_export",
        "common_delete" };
    Book plain;
    // A label names the action on offer, not the present state: with updates off, entry 4 offers
    // to turn them on.
    plain.canUpdate = 0;
    auto entries = BookItem::shelfMenuItems(plain);
    EXPECT_EQ(values(entries), order);
    EXPECT_EQ(entries[1].label, t("common_pin"));
    EXPECT_EQ(entries[4].label, t("book_canUpdate"));

    Book pinned;
    // The pinned state is read from the JSON in readConfig. The label turns to "unpin", but the
    // key stays "common_pin", so whoever handles the choice must look at the book to know which
    // way to switch.
    pinned.readConfig = QStringLiteral(R"({"pin":true})");
    pinned.canUpdate = 1;
    entries = BookItem::shelfMenuItems(pinned);
    EXPECT_EQ(values(entries), order);
    EXPECT_EQ(entries[1].label, t("common_unpin"));
    EXPECT_EQ(entries[4].label, t("book_cannotUpdate"));

    // Groups 0 and -1 offer a single entry, while group 3 has the full menu. The second argument
    // decides only whether entry 3 hides or unhides the group.
    EXPECT_EQ(values(groupMenuItems(0, true)), QStringList({ "group_menu_default" }));
    EXPECT_EQ(values(groupMenuItems(-1, true)), QStringList({ "group_menu_default" }));
    EXPECT_EQ(values(groupMenuItems(3, true)),
        QStringList(
            { "group_menu_rename", "group_menu_default", "group_menu_cover", "group_menu_hide", "group_menu_remove" }));
    EXPECT_EQ(values(groupMenuItems(3, false))[3], QStringLiteral("group_menu_unhide"));
}

TEST_F(BookViewsTest, CoverValuesStayInsideTheirFolders)
{
    // Each file is in one folder only, so a result shows which folder was searched. "outside.jpg"
    // does exist on disk, so an empty result for it comes from where the look-up goes. The pixels
    // are never compared.
    QImage(4, 4, QImage::Format_RGB32).save(Folder::cover().filePath("x.jpg"));
    QImage(4, 4, QImage::Format_RGB32).save(Folder::image().filePath("y.jpg"));
    QImage(4, 4, QImage::Format_RGB32).save(Folder::doc().filePath("outside.jpg"));
    const auto fileUrl
        = [](const Folder &f, const char *name) { return QUrl::fromLocalFile(f.filePath(name)).toString(); };
    struct Row {
        const char *name;
        QString cover, custom;
        bool inCoverFolder;
        QString expected;
    } rows[] = {
        { "custom asset first", "x.jpg", "assets/image/a.png", false, "qrc:/assets/image/a.png" },
        { "capital scheme", "HTTP://site.test/c.jpg", "", false,
            QString("image://netimage/" + QUrl::toPercentEncoding("HTTP://site.test/c.jpg")) },
        { "epub cover folder", "x.jpg", "", true, fileUrl(Folder::cover(), "x.jpg") },
        { "other books use the image folder", "x.jpg", "", false, "" },
        { "image folder", "y.jpg", "", false, fileUrl(Folder::image(), "y.jpg") },
        { "parent path keeps only the base name", "../outside.jpg", "", false, "" },
        { "absolute path keeps only the base name", Folder::image().filePath("y.jpg").replace("/image/", "/cover/"), "",
            false, fileUrl(Folder::image(), "y.jpg") },
        { "not a web scheme", "httpx://a/y.jpg", "", false, fileUrl(Folder::image(), "y.jpg") },
        { "empty", "", "", false, "" },
    };
    for (const Row &r : rows)
        EXPECT_EQ(BookItem::coverSourceUrl(r.cover, r.custom, r.inCoverFolder), r.expected) << r.name;

    // Has to run before the preference is written, as it checks the result with no default cover
    // chosen.
    EXPECT_EQ(BookItem::defaultCoverSourceUrl(), QString());
    PrefsOther::defaultCover(QStringLiteral("y.jpg"));
    EXPECT_EQ(BookItem::defaultCoverSourceUrl(), fileUrl(Folder::image(), "y.jpg"));
    // The default cover follows the same rule: only "outside.jpg" is left of the path, and the
    // image folder has no such file.
    PrefsOther::defaultCover(QStringLiteral("../outside.jpg"));
    EXPECT_EQ(BookItem::defaultCoverSourceUrl(), QString());
}

TEST_F(BookViewsTest, RowAndTileOpenTheirMenusByRightClickAndLongPress)
{
    WarningCollector warnings;
    auto book = std::make_shared<Book>();
    book->name = QStringLiteral("A Long Road");
    book->author = QStringLiteral("Lu");
    book->kind = QStringLiteral("Fantasy,Adventure");
    // A count above zero is what makes the "newDot" mark show on the shelf row below.
    book->lastCheckCount = 3;
    book->totalChapterNum = 10;
    book->durChapterIndex = 3;
    BookItem item(book);
    // The item lives on the stack, so the QML engine must never take it over and delete it.
    QQmlEngine::setObjectOwnership(&item, QQmlEngine::CppOwnership);

    QQmlComponent component(engine.get());
    component.setData(R"(
        import QtQuick
        import QtQuick.Controls
        import Reader.Shared
        Window {
            id: w
            width: 480; height: 400; visible: true
            required property BookItem book
            property var actions: []
            property var taps: []
            Column {
                width: parent.width
                BookRow {
                    objectName: "row"; width: parent.width; book: w.book
                    tapHandled: true
                    onTapped: b => w.taps.push(b.name)
                    onMenuChosen: key => w.actions.push(key)
                }
                BookRow { objectName: "onlineRow"; width: parent.width; book: w.book; online: true; tagText: "search" }
                Row {
                    BookTile {
                        objectName: "tile"; book: w.book
                        onMenuChosen: key => w.actions.push("tile:" + key)
                    }
                    BookTile { objectName: "noMenuTile"; book: w.book; menuItems: []; showOrigin: true }
                }
            }
        }
    )",
        QUrl(QStringLiteral("qrc:/test/Rows.qml")));
    ASSERT_FALSE(component.isError()) << component.errorString().toStdString();
    // "book" is a required property of the window, so it has to be given at creation; setting it
    // afterwards would be too late.
    std::unique_ptr<QObject> window(component.createWithInitialProperties({ { "book", QVariant::fromValue(&item) } }));
    ASSERT_TRUE(window) << component.errorString().toStdString();
    auto *win = qobject_cast<QQuickWindow *>(window.get());
    // Mouse events need a window that is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(win));

    auto *row = qobject_cast<QQuickItem *>(findDeep(window.get(), "row"));
    // The clicks below aim at y = 46, the middle of this height.
    EXPECT_EQ(row->height(), 92);
    EXPECT_TRUE(findDeep(row, "newDot")->property("visible").toBool());
    EXPECT_EQ(findDeep(row, "infoTail")->property("text").toString(), QStringLiteral("6") + t("book_chapterUnread"));
    // The same book in online mode: no mark for new chapters, the kind in place of the unread
    // count, the given tag text and a visible introduction. "Fantasy,Adventure" has more than 8
    // characters and so becomes "Fanta...".
    auto *online = findDeep(window.get(), "onlineRow");
    EXPECT_FALSE(findDeep(online, "newDot")->property("visible").toBool());
    EXPECT_EQ(findDeep(online, "infoTail")->property("text").toString(), QStringLiteral("Fanta..."));
    EXPECT_EQ(findDeep(online, "originTag")->property("text").toString(), QStringLiteral("search"));
    EXPECT_TRUE(findDeep(online, "intro")->property("visible").toBool());

    // A left click runs the handler; a right click opens the menu with its 13 entries.
    QTest::mouseClick(win, Qt::LeftButton, Qt::NoModifier, row->mapToScene(QPointF(200, 46)).toPoint());
    ASSERT_TRUE(testsupport::waitUntil([&] { return window->property("taps").toList().size() == 1; }));
    // The menu is made at its first opening.
    EXPECT_FALSE(findDeep(row, "bookMenu"));
    QTest::mouseClick(win, Qt::RightButton, Qt::NoModifier, row->mapToScene(QPointF(200, 46)).toPoint());
    // Looked up without waiting, so the click itself must create the menu; only its opening may
    // take time.
    auto *menu = findDeep(row, "bookMenu");
    ASSERT_TRUE(menu);
    ASSERT_TRUE(testsupport::waitUntil([&] { return menu->property("opened").toBool(); }));
    EXPECT_EQ(menu->property("count").toInt(), 13);
    auto *rename = findDeep(window.get(), "menu_book_rename");
    ASSERT_TRUE(rename);
    // Emits the entry's signal directly, so the check does not depend on where the entry is drawn.
    QMetaObject::invokeMethod(rename, "triggered");
    ASSERT_TRUE(testsupport::waitUntil([&] { return !menu->property("visible").toBool(); }));
    // The handler receives the key and not the translated label.
    EXPECT_EQ(window->property("actions").toStringList(), QStringList({ "book_rename" }));

    // A long press on a tile without a handler opens the tile's menu.
    auto *tile = qobject_cast<QQuickItem *>(findDeep(window.get(), "tile"));
    auto *cover = qobject_cast<QQuickItem *>(findDeep(tile, "coverBlock"));
    const QPoint p = cover->mapToScene(QPointF(30, 30)).toPoint();
    // The button stays down until the menu is open. Releasing it before the wait would make this a
    // short click.
    QTest::mousePress(win, Qt::LeftButton, Qt::NoModifier, p);
    QObject *tileMenu = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        // The tile's menu does not exist until the press has lasted long enough, so it is searched
        // for again on each try.
        tileMenu = findDeep(tile, "bookMenu");
        return tileMenu && tileMenu->property("opened").toBool();
    }));
    QTest::mouseRelease(win, Qt::LeftButton, Qt::NoModifier, p);
    QTest::keyClick(win, Qt::Key_Escape);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !tileMenu->property("visible").toBool(); }));

    // An empty list of entries also removes the button that would open the menu. With showOrigin
    // the origin moves into the tile's label, and the separate origin text stays hidden.
    auto *noMenu = findDeep(window.get(), "noMenuTile");
    EXPECT_FALSE(findDeep(noMenu, "moreButton")->property("visible").toBool());
    EXPECT_FALSE(findDeep(noMenu, "tileOrigin")->property("visible").toBool());
    EXPECT_TRUE(findDeep(tile, "moreButton")->property("visible").toBool());
    EXPECT_EQ(findDeep(noMenu, "tileLabel")->property("text").toString(), item.origin());

    // The origin tag goes with the preference; the spinner follows the book's flag.
    PrefsOther::bookHideSource(true);
    // The item passes the changed preference on to the row when it is refreshed.
    item.refresh();
    EXPECT_FALSE(findDeep(row, "originTag")->property("visible").toBool());
    // No refresh() here: the row has to follow this flag directly.
    book->updating = true;
    EXPECT_TRUE(findDeep(row, "updating")->property("visible").toBool());
    book->updating = false;

    // In selection mode a row shows a check box that follows its selection.
    EXPECT_FALSE(findDeep(row, "selectCheck")->property("item").value<QObject *>());
    // The check box is created only in selection mode, so before this its holder has no item.
    // Creation may take a moment, hence the wait below.
    row->setProperty("isEdit", true);
    row->setProperty("isSelected", true);
    QObject *check = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        check = findDeep(row, "selectCheck")->property("item").value<QObject *>();
        return check && check->property("checked").toBool();
    }));
    row->setProperty("isSelected", false);
    // The same check box object is read again, so the state must reach it through a binding and
    // not only when it is made.
    EXPECT_FALSE(check->property("checked").toBool());
    // Comes last, so that it covers warnings from all the steps above, including the menus and the
    // check box made on the way.
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join('\n').toStdString();
}
