/*
 * Exercises GroupLogic, a list of book groups, against stored data: a test writes groups and books
 * through Dbm, has the logic load them with ready() or an awaited reloadGroups(), then drives it
 * by row index through taps, menu actions, the app bar or setCover(). Outcomes are read from
 * elements(), from the roles of model() and from the stored rows. After ready() a write reaches
 * the list through a subscription, so tests wait with settlesOn() before they rely on a row number
 * again. In the normal view rows 0 and 1 are the pseudo-groups with ids -1 and 0 and stored groups
 * start at row 2; the hidden view has no pseudo-groups and starts at row 0.
 */
#include "ui/shelfops/GroupLogic.h"
#include "ui/shelfops/ShelfAsks.h"
#include "ui/shelfops/ShelfDialogs.h"

#include "business/dbm/BookDbm.h"
#include "business/dbm/BookGroupDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsOther.h"
#include "business/prefs/PrefsSystem.h"
#include "event/AppEvents.h"
#include "event/Event.h"
#include "fs/Folder.h"
#include "fs/FsEntities.h"
#include "router/Router.h"
#include "tests/support/TestUtil.h"
#include "tests/ui/components-shared/ScreenTest.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/components-shared/Toast.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using testsupport::await;
using testsupport::drainEvents;
using testsupport::waitUntil;

namespace {

class GroupLogicTest : public ScreenTest
{
protected:
    // Writes the book twice: add() creates the row, then update() sets order, where 1 means on the
    // shelf and 0 off it, and the group. The URL is built from the name, so names must differ
    // within a test.
    static void addBook(const QString &name, qint64 group, bool onShelf = true)
    {
        Book b = Book::empty();
        b.bookUrl = QStringLiteral("local://") + name;
        b.origin = QStringLiteral("local");
        b.name = name;
        b.group = group;
        await(Dbm::book()->add(b, false));
        ojson values = ojson::object();
        values["order"] = onShelf ? 1 : 0;
        values["group"] = group;
        await(Dbm::book()->update(b.bookUrl, std::move(values)));
    }

    // "name:count" of each shown element.
    static QStringList shown(const GroupLogic &logic)
    {
        QStringList out;
        // Keeps the order of elements(), so one comparison with a literal list checks names,
        // counts and order; the empty hidden view compares equal to {}.
        for (const BookGroup *g : logic.elements())
            out << g->groupName + QLatin1Char(':') + QString::number(g->books.size());
        return out;
    }
    static int rowOf(const GroupLogic &logic, const QString &name)
    {
        const auto list = logic.elements();
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i]->groupName == name)
                return int(i);
        return -1;
    }
    // The logic reloads through its subscription after each write.
    static bool settlesOn(const GroupLogic &logic, const QStringList &expected)
    {
        // The list is read afresh at each poll. A list that already matches passes at once, so
        // this cannot prove that a reload took place.
        return waitUntil([&] { return shown(logic) == expected; });
    }

    // Answers every confirmation with `yes`.
    void answerConfirms(bool yes)
    {
        // `yes` is captured by value because the handler runs long after this method has returned;
        // it stays connected and answers each later question of the test too.
        QObject::connect(ShelfDialogs::instance(), &ShelfDialogs::asked, &host, [yes](DialogRequest *request) {
            auto *ask = qobject_cast<DeleteAsk *>(request);
            // Leaves only the lambda when it fails: a request of another type is reported and gets
            // no answer from here.
            ASSERT_TRUE(ask);
            // Queued, so the answer comes from the event loop once the signal has returned and the
            // asking coroutine can already be waiting. With `ask` as context the call is dropped
            // if the request is deleted first.
            QMetaObject::invokeMethod(
                ask, [ask, yes] { yes ? ask->confirm() : ask->dismiss(); }, Qt::QueuedConnection);
        });
    }

    // Context object of the connection made in answerConfirms(): it dies with the fixture and
    // takes the handler off the dialog singleton, which outlives the test.
    QObject host;
};

} // namespace

// Four books show the counting rules: "loose" and "inShown" give All 2, "loose" alone gives
// Ungrouped 1, while "inHidden" and "off" add to neither.
TEST_F(GroupLogicTest, PseudoGroupsAndWhatEachGroupCounts)
{
    GroupLogic logic;
    // Attached before the first load, so the model's own change signals are checked during each
    // reload that follows.
    QAbstractItemModelTester tester(logic.model());
    logic.ready();
    ASSERT_TRUE(settlesOn(logic, { "All:0", "Ungrouped:0" })) << "no stored group: the two pseudo-groups";
    EXPECT_EQ(logic.model()->rowCount(), 2);
    EXPECT_EQ(logic.groups()[0].groupId, -1);
    EXPECT_EQ(logic.groups()[1].groupId, 0);

    const qint64 shownId = await(Dbm::group()->add(QStringLiteral("Shown")));
    // The second argument is the show flag; left out, as for "Shown", the group is visible.
    const qint64 hiddenId = await(Dbm::group()->add(QStringLiteral("Hidden"), false));
    addBook(QStringLiteral("loose"), 0);
    addBook(QStringLiteral("inShown"), shownId);
    addBook(QStringLiteral("inHidden"), hiddenId);
    addBook(QStringLiteral("off"), 0, false);
    // Awaited, so the list holds all the writes above and can be compared without polling.
    await(logic.reloadGroups());
    // A book in a hidden group counts only there; a book off the shelf in no pseudo-group.
    EXPECT_EQ(shown(logic), QStringList({ "All:2", "Ungrouped:1", "Shown:1" }));
    const QModelIndex all = logic.model()->index(0);
    EXPECT_EQ(all.data(GroupListModel::CountTextRole).toString(), QStringLiteral("2 books"));
    EXPECT_EQ(all.data(GroupListModel::MenuItemsRole).toList().size(), 1);
    EXPECT_EQ(logic.model()->index(2).data(GroupListModel::MenuItemsRole).toList().size(), 5);
    // Two books give two cells: the collage is not padded to four.
    EXPECT_EQ(all.data(GroupListModel::CollageRole).toList().size(), 2);

    // Switches the view rather than adding to it: the pseudo-groups go and the hidden group stands
    // alone, now at row 0.
    logic.onAppBarAction(QStringLiteral("group_showHidden"));
    ASSERT_TRUE(settlesOn(logic, { "Hidden:1" }));
    EXPECT_TRUE(logic.showHidden());
    // An action the logic does not know must not flip the view.
    logic.onAppBarAction(QStringLiteral("other"));
    EXPECT_TRUE(logic.showHidden());
}

// Books b0 to b6 are added in order; the cells stop at b3, so the collage follows the order of
// adding and is cut at four.
TEST_F(GroupLogicTest, CollageTakesTheFirstFourBooks)
{
    const qint64 id = await(Dbm::group()->add(QStringLiteral("Seven")));
    for (int i = 0; i < 7; ++i)
        addBook(QStringLiteral("b%1").arg(i), id);
    GroupLogic logic;
    // An awaited reload is enough for a single look at the model; ready() is not needed.
    await(logic.reloadGroups());
    const QVariantList cells = logic.model()->index(2).data(GroupListModel::CollageRole).toList();
    ASSERT_EQ(cells.size(), 4);
    EXPECT_EQ(cells[0].toMap().value("name").toString(), QStringLiteral("b0"));
    EXPECT_EQ(cells[3].toMap().value("name").toString(), QStringLiteral("b3"));
    // No cover file: the collage; a missing file keeps it.
    EXPECT_TRUE(logic.model()->index(2).data(GroupListModel::CoverSourceRole).toString().isEmpty());
}

// action() takes the placeholder's row: 2 behind the two pseudo-groups, but 0 in the empty hidden
// view.
TEST_F(GroupLogicTest, AddingAGroupThroughThePlaceholder)
{
    GroupLogic logic;
    logic.ready();
    ASSERT_TRUE(settlesOn(logic, { "All:0", "Ungrouped:0" }));

    // An empty name takes the placeholder away and writes nothing.
    logic.onTapAdd();
    // Checked without a wait: onTapAdd() appends the placeholder at once, already in editing state
    // and with its reserved id.
    ASSERT_EQ(logic.elements().size(), 3u);
    EXPECT_EQ(logic.elements().back()->groupId, GroupLogic::kPlaceholderId);
    EXPECT_TRUE(logic.elements().back()->editing);
    // Two blanks count as empty, so the check for emptiness ignores white space.
    await(logic.action(2, QStringLiteral("group_menu_submitName"), QStringLiteral("  ")));
    EXPECT_EQ(logic.elements().size(), 2u);
    EXPECT_TRUE(await(Dbm::group()->gets()).empty());

    // A name stores the group; the reload puts the stored group in the placeholder's place.
    logic.onTapAdd();
    await(logic.action(2, QStringLiteral("group_menu_submitName"), QStringLiteral("Fresh")));
    ASSERT_TRUE(settlesOn(logic, { "All:0", "Ungrouped:0", "Fresh:0" }));
    // Stored ids lie above 0, clear of the pseudo-groups' -1 and 0.
    EXPECT_GT(logic.elements().back()->groupId, 0);
    EXPECT_FALSE(logic.elements().back()->editing);

    // Added while the hidden groups show: stored hidden.
    logic.onAppBarAction(QStringLiteral("group_showHidden"));
    // The switch must have settled before the tap, or the placeholder would not be at row 0.
    ASSERT_TRUE(settlesOn(logic, {}));
    logic.onTapAdd();
    await(logic.action(0, QStringLiteral("group_menu_submitName"), QStringLiteral("Secret")));
    ASSERT_TRUE(settlesOn(logic, { "Secret:0" }));
    EXPECT_FALSE(await(Dbm::group()->getById(logic.elements().front()->groupId))->show);
}

// "One" is row 2 and "Two" row 3 throughout, as a rename does not move a group.
TEST_F(GroupLogicTest, RenamingAndItsRefusal)
{
    await(Dbm::group()->add(QStringLiteral("One")));
    await(Dbm::group()->add(QStringLiteral("Two")));
    GroupLogic logic;
    logic.ready();
    ASSERT_TRUE(settlesOn(logic, { "All:0", "Ungrouped:0", "One:0", "Two:0" }));
    // Created after the list has settled, so the single dataChanged counted below belongs to the
    // start of the renaming: the row is updated in place.
    QSignalSpy changed(logic.model(), &QAbstractItemModel::dataChanged);
    await(logic.action(2, QStringLiteral("group_menu_rename")));
    EXPECT_TRUE(logic.model()->index(2).data(GroupListModel::EditingRole).toBool());
    EXPECT_EQ(changed.count(), 1);
    logic.stopEditing(2);
    EXPECT_FALSE(logic.elements()[2]->editing) << "a tap on a renaming tile only ends the renaming";

    // The tile is no longer editing here; submitting a name does not depend on group_menu_rename
    // having come first.
    await(logic.action(2, QStringLiteral("group_menu_submitName"), QStringLiteral("Uno")));
    ASSERT_TRUE(settlesOn(logic, { "All:0", "Ungrouped:0", "Uno:0", "Two:0" }));
    // An empty name keeps the stored one.
    await(logic.action(2, QStringLiteral("group_menu_submitName"), QString()));
    EXPECT_EQ(logic.elements()[2]->groupName, QStringLiteral("Uno"));
    // A name already taken is refused with a message; nothing changes.
    await(logic.action(3, QStringLiteral("group_menu_submitName"), QStringLiteral("Uno")));
    EXPECT_EQ(Toast::instance()->kind(), QStringLiteral("error"));
    // Gives a reload the chance to run before the comparison. settlesOn() would prove nothing
    // here, since the list already matches.
    drainEvents(10);
    EXPECT_EQ(shown(logic), QStringList({ "All:0", "Ungrouped:0", "Uno:0", "Two:0" }));
}

TEST_F(GroupLogicTest, TapsAndTheDefaultGroupPickAGroup)
{
    const qint64 fav = await(Dbm::group()->add(QStringLiteral("Fav")));
    // Switched on beforehand, so that choosing a default group can be seen to switch it off.
    PrefsOther::defaultLastGroup(true);
    GroupLogic logic;
    await(logic.reloadGroups());
    QSignalSpy picked(&logic, &GroupLogic::finished);
    logic.onTapGroup(0);
    logic.onTapGroup(1);
    logic.onTapGroup(2);
    // Row 9 is past the three rows and emits nothing, hence three signals from four taps.
    logic.onTapGroup(9);
    ASSERT_EQ(picked.count(), 3);
    EXPECT_EQ(picked[0][0].toLongLong(), -1);
    EXPECT_EQ(picked[1][0].toLongLong(), 0);
    EXPECT_EQ(picked[2][0].toLongLong(), fav);

    int shelfEvents = 0;
    // Declared after the counter its handler writes to, so it is destroyed before it. The event
    // carries no book URLs, as no single book has changed.
    Subscription sub = Event::bus().on<ShelfEvent>([&](const ShelfEvent &e) {
        EXPECT_TRUE(e.bookUrls.isEmpty());
        ++shelfEvents;
    });
    // One action has four effects: it stores the group as default, clears defaultLastGroup,
    // publishes one ShelfEvent and emits finished() like a tap.
    await(logic.action(2, QStringLiteral("group_menu_default")));
    drainEvents(5);
    EXPECT_EQ(PrefsOther::shelfGroup(), fav);
    EXPECT_FALSE(PrefsOther::defaultLastGroup());
    EXPECT_EQ(shelfEvents, 1);
    ASSERT_EQ(picked.count(), 4);
    EXPECT_EQ(picked[3][0].toLongLong(), fav);
    EXPECT_TRUE(logic.model()->index(2).data(GroupListModel::IsDefaultRole).toBool());
    // The pseudo-groups may be the default too.
    await(logic.action(0, QStringLiteral("group_menu_default")));
    EXPECT_EQ(PrefsOther::shelfGroup(), -1);
}

TEST_F(GroupLogicTest, HidingAndRemovingAGroup)
{
    const qint64 fav = await(Dbm::group()->add(QStringLiteral("Fav")));
    addBook(QStringLiteral("a"), fav);
    // Made the default first, so the test can tell that hiding does not touch the preference.
    PrefsOther::shelfGroup(fav);
    GroupLogic logic;
    logic.ready();
    ASSERT_TRUE(settlesOn(logic, { "All:1", "Ungrouped:0", "Fav:1" }));

    await(logic.action(2, QStringLiteral("group_menu_hide")));
    // All falls from 1 to 0 as well, because the only book now lies in a hidden group.
    ASSERT_TRUE(settlesOn(logic, { "All:0", "Ungrouped:0" }));
    EXPECT_EQ(PrefsOther::shelfGroup(), fav) << "hiding leaves the default alone";
    logic.onAppBarAction(QStringLiteral("group_showHidden"));
    ASSERT_TRUE(settlesOn(logic, { "Fav:1" }));
    // In the hidden view the fourth menu entry offers to unhide, where a shown group can be
    // hidden.
    EXPECT_EQ(logic.model()->index(0).data(GroupListModel::MenuItemsRole).toList()[3].toMap().value("value"),
        QStringLiteral("group_menu_unhide"));
    await(logic.action(0, QStringLiteral("group_menu_unhide")));
    // Still the hidden view, which unhiding has just emptied; the next switch returns to the
    // normal one.
    ASSERT_TRUE(settlesOn(logic, {}));
    logic.onAppBarAction(QStringLiteral("group_showHidden"));
    ASSERT_TRUE(settlesOn(logic, { "All:1", "Ungrouped:0", "Fav:1" }));

    // Without a presenting view the confirmation answers null: nothing goes.
    await(logic.action(2, QStringLiteral("group_menu_remove")));
    EXPECT_TRUE(await(Dbm::group()->getById(fav)).has_value());

    // Connected only now, since the removal above needs a question that nobody answers.
    answerConfirms(true);
    await(logic.action(2, QStringLiteral("group_menu_remove")));
    // The books keep their group value: in the all-books group only.
    ASSERT_TRUE(settlesOn(logic, { "All:1", "Ungrouped:0" }));
    EXPECT_FALSE(await(Dbm::group()->getById(fav)).has_value());
    // The book still names a group that is gone. Ungrouped counts the value 0, not a dangling id,
    // so it stays at 0.
    EXPECT_EQ(await(Dbm::book()->get(QStringLiteral("local://a")))->group, fav);
}

// A cover is set in two ways: the picker returns a name that is stored as it is, while setCover()
// copies a picture file and stores the copy's name.
TEST_F(GroupLogicTest, CoverIsAPictureCopiedIntoTheImageFolder)
{
    const qint64 fav = await(Dbm::group()->add(QStringLiteral("Fav")));
    GroupLogic logic;
    logic.ready();
    ASSERT_TRUE(settlesOn(logic, { "All:0", "Ungrouped:0", "Fav:0" }));

    // The menu entry opens the image picker with the group's cover; a returned name is stored,
    // leaving the picker without a pick keeps the cover.
    Router::instance().pushNamed(QStringLiteral("/"));
    // The three answers build on each other: a name is stored, an invalid QVariant leaves it, and
    // a valid one holding an empty string clears it. The last two must stay distinct.
    for (const auto &[answer, stored] :
        { std::pair { QVariant(QStringLiteral("desk.png")), QStringLiteral("desk.png") },
            { QVariant(), QStringLiteral("desk.png") }, { QVariant(QString()), QString() } }) {
        // Not awaited yet: the action is suspended until its route is popped, which this loop does
        // itself.
        auto picking = logic.action(2, QStringLiteral("group_menu_cover"));
        ASSERT_TRUE(waitUntil([] { return Router::instance().currentRoute() == QLatin1String("/selectImage"); }));
        Router::instance().pop(answer);
        await(std::move(picking));
        EXPECT_EQ(await(Dbm::group()->getById(fav))->cover, stored);
    }
    Router::instance().reset();

    QTemporaryDir outside;
    // Writes a 40 by 60 picture of one colour. EXPECT is used because ASSERT cannot return from a
    // lambda that yields a value.
    const auto picture = [&](const QString &name, QColor color) {
        QImage image(40, 60, QImage::Format_RGB32);
        image.fill(color);
        const QString path = QDir(outside.path()).filePath(name);
        EXPECT_TRUE(image.save(path));
        return QUrl::fromLocalFile(path);
    };
    const QString images = Folder::image().directory();
    // Reads the stored row rather than the logic, so it does not depend on a reload.
    const auto coverOf = [&] { return await(Dbm::group()->getById(fav))->cover; };

    ASSERT_TRUE(await(logic.setCover(2, picture(QStringLiteral("sea.png"), Qt::blue))));
    const QString first = coverOf();
    ASSERT_FALSE(first.isEmpty());
    const QImage copied(QDir(images).filePath(first));
    ASSERT_FALSE(copied.isNull());
    // The centre of the 40 by 60 picture; PNG is lossless, so the exact blue survives the copy.
    EXPECT_EQ(copied.pixelColor(20, 30), QColor(Qt::blue));
    // The list learns of the cover only with the reload that follows the write.
    ASSERT_TRUE(waitUntil([&] { return logic.elements()[2]->cover == first; }));
    EXPECT_EQ(logic.model()->index(2).data(GroupListModel::CoverSourceRole).toString(),
        QUrl::fromLocalFile(QDir(images).filePath(first)).toString());

    // Refused, the cover unchanged: not an image, a missing file, a non-local URL, a pseudo-group.
    QFile fake(QDir(outside.path()).filePath(QStringLiteral("fake.png")));
    // Named .png but holding text: the content decides, not the extension.
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    fake.write("not a picture");
    fake.close();
    EXPECT_FALSE(await(logic.setCover(2, QUrl::fromLocalFile(fake.fileName()))));
    EXPECT_FALSE(await(logic.setCover(2, QUrl::fromLocalFile(outside.filePath(QStringLiteral("gone.png"))))));
    EXPECT_FALSE(await(logic.setCover(2, QUrl(QStringLiteral("http://127.0.0.1:9/a.png")))));
    // The picture itself is valid, so the refusal comes from row 0 being a pseudo-group.
    EXPECT_FALSE(await(logic.setCover(0, picture(QStringLiteral("all.png"), Qt::red))));
    EXPECT_EQ(coverOf(), first);
    // Refusals leave no stray file behind. The earlier "desk.png" was only a name and never a file
    // here.
    EXPECT_EQ(QDir(images).entryList(QDir::Files), QStringList { first });

    // A new picture replaces the old one, whose copy goes.
    ASSERT_TRUE(await(logic.setCover(2, picture(QStringLiteral("hill.jpg"), Qt::green))));
    const QString second = coverOf();
    EXPECT_NE(second, first);
    EXPECT_EQ(QDir(images).entryList(QDir::Files), QStringList { second });
}
