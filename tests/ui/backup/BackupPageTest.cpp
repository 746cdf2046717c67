/*
 * Drives the backup page as a user would, against a real WebDAV server and real files in the
 * test's home. A test makes a BackupLogic, shows the page in a window bound to it, clicks or calls
 * the controller, and waits for the result in the controller, the dialogs, the database or on
 * disk. Work is asynchronous, so nearly every step is followed by waitUntil(). The hooks
 * NetSynchro::linkProbe and BackupArchive::swapStep are shared by the whole process, and the tests
 * that set them put them back to null.
 */
#include "ui/backup/BackupLogic.h"
#include "ui/backup/BackupModels.h"

#include "business/dbm/BookDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/dbm/RecordDbm.h"
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsOther.h"
#include "business/prefs/PrefsSystem.h"
#include "business/sync/BackupArchive.h"
#include "business/sync/SyncService.h"
#include "fs/FsEntities.h"
#include "router/ControllerRegistry.h"
#include "router/Router.h"
#include "tests/support/TestUtil.h"
#include "tests/support/WebDavServer.h"
#include "tests/ui/components-shared/ScreenTest.h"
#include "ui/components-shared/AppTheme.h"
#include "ui/components-shared/AppTranslation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <stdexcept>

using testsupport::await;
using testsupport::drainEvents;
using testsupport::waitUntil;
using testsupport::WebDavServer;

namespace {

// Holds what one page test needs. Each test starts its own lighttpd through `server`, whether it
// uses it or not; a test that does should check server.error() first.
class BackupPageTest : public ScreenTest
{
protected:
    void TearDown() override
    {
        // The order matters: the window's bindings read the controller, so the window and the
        // engine go first and the controller after them. The events are drained before the base
        // class takes down the rest.
        window.reset();
        engine.reset();
        owned.reset();
        ControllerRegistry::instance().clear();
        drainEvents();
        ScreenTest::TearDown();
    }

    // The page's controller, destroyed after the window that shows it.
    BackupLogic &makeLogic()
    {
        owned = std::make_unique<BackupLogic>();
        return *owned;
    }

    // Builds a small host window in QML around the page, waits until it is on screen and then
    // calls ready() on the controller, so a test must not call ready() itself. The controller
    // stays with the caller. The result is null when the QML does not load, which is why callers
    // assert on it.
    QQuickWindow *showPage(BackupLogic *controller, QSize size = { 1000, 700 }, int routeId = 0)
    {
        engine = makeEngine();
        // Without this the QML engine might take the controller for its own and delete it, while
        // `owned` deletes it too.
        QQmlEngine::setObjectOwnership(controller, QQmlEngine::CppOwnership);
        const QByteArray qml = "import QtQuick\nimport QtQuick.Controls\nimport Reader.Backup\n"
                               "ApplicationWindow { id: host; width: "
            + QByteArray::number(size.width()) + "; height: " + QByteArray::number(size.height())
            + "; visible: true\n required property QtObject controller\n"
              " required property int routeId\n"
              " BackupPage { anchors.fill: parent; controller: host.controller; routeId: host.routeId } }";
        QQmlComponent component(engine.get());
        component.setData(qml, QUrl(QStringLiteral("qrc:/test/Host.qml")));
        // Required properties must have their values at creation; setting them afterwards would be
        // too late and the component would fail to load.
        window.reset(component.createWithInitialProperties(
            { { "controller", QVariant::fromValue(controller) }, { "routeId", routeId } }));
        EXPECT_TRUE(window) << component.errorString().toStdString();
        auto *win = qobject_cast<QQuickWindow *>(window.get());
        if (win)
            EXPECT_TRUE(QTest::qWaitForWindowExposed(win));
        controller->ready();
        return win;
    }
    QQuickItem *item(const char *name) const
    {
        // Null both when nothing has the name and when the found object is not an item, as with a
        // dialog; popup() is for those.
        return qobject_cast<QQuickItem *>(findDeep(window.get(), QString::fromLatin1(name)));
    }
    // A dialog (a popup, not an item) by its name.
    QObject *popup(const char *name) const { return findDeep(window.get(), QString::fromLatin1(name)); }
    bool opened(const char *name) const { return popup(name) && popup(name)->property("opened").toBool(); }
    // A real click in the middle of a shown item.
    void click(const char *name)
    {
        // The item is looked up again at each turn, since QML may create it late. It must be
        // visible, enabled and have a width before its centre means anything. A failed assertion
        // leaves only this helper, and the test goes on.
        QQuickItem *target = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            target = item(name);
            return target && target->isVisible() && target->width() > 0 && target->isEnabled();
        })) << name;
        auto *win = qobject_cast<QQuickWindow *>(window.get());
        // A position taken while things still move would put the click beside the item.
        ASSERT_TRUE(waitSettled(win));
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(win, Qt::LeftButton, {}, centre.toPoint());
        drainEvents();
    }
    void setText(const char *name, const QString &text)
    {
        QQuickItem *field = item(name);
        ASSERT_TRUE(field) << name;
        // Writes the property directly, with no focus and no key events, so handlers that react
        // only to typing do not run.
        field->setProperty("text", text);
    }
    void grab(QQuickWindow *win, const QString &name)
    {
        // Pictures are taken only when READER_GRAB_DIR is set; in a normal run this returns at
        // once. One call gives four files, for example backup-page-dark-zh_CN.png for the name
        // \"backup-page\".
        const QString dir = qEnvironmentVariable("READER_GRAB_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        struct Shot {
            const char *suffix;
            ThemeMode mode;
            LocaleId locale;
        };
        for (const Shot &s : std::vector<Shot> { { "light-en_US", ThemeMode::light, { "en", "US" } },
                 { "dark-en_US", ThemeMode::dark, { "en", "US" } }, { "light-zh_CN", ThemeMode::light, { "zh", "CN" } },
                 { "dark-zh_CN", ThemeMode::dark, { "zh", "CN" } } }) {
            PrefsSystem::themeMode(s.mode);
            PrefsSystem::locale(s.locale);
            // The theme and the language reach the page through events and bindings, so they need
            // several turns of the loop before the picture.
            drainEvents(20);
            EXPECT_TRUE(waitSettled(win));
            EXPECT_TRUE(win->grabWindow().save(
                dir + QLatin1Char('/') + name + QLatin1Char('-') + QLatin1String(s.suffix) + QStringLiteral(".png")));
        }
        // The last picture was dark and Chinese. Later steps of the same test go on in the light
        // theme and in English.
        PrefsSystem::themeMode(ThemeMode::light);
        PrefsSystem::locale(LocaleId { "en", "US" });
    }

    WebDavServer server;
    std::unique_ptr<BackupLogic> owned;
};

// Follows one account through its life: a test with a wrong password, a test with the right one,
// saving, an upload and the removal. The steps build on each other, as the dialog stays open and
// keeps its fields between the two tests.
TEST_F(BackupPageTest, AnAccountIsAddedAfterAWrongPasswordIsNamedAndThenSyncs)
{
    ASSERT_EQ(server.error(), QString());
    BackupLogic &logic = makeLogic();
    QQuickWindow *win = showPage(&logic);
    ASSERT_TRUE(win);
    ASSERT_TRUE(waitUntil([&] { return item("addAccount") && item("addAccount")->isVisible(); }));

    click("addAccount");
    ASSERT_TRUE(waitUntil([&] { return opened("webdavDialog"); }));
    setText("webdavName", QStringLiteral("Loopback"));
    // The spaces are deliberate: the stored address is compared with the bare one further down.
    setText("webdavUrl", QStringLiteral("  ") + server.url() + QStringLiteral(" "));
    setText("webdavUser", QString::fromLatin1(WebDavServer::kUser));
    setText("webdavPassword", QStringLiteral("wrong"));
    EXPECT_TRUE(item("webdavInClear")->isVisible()); // http:// carries the password in the clear

    click("webdavTest");
    ASSERT_TRUE(waitUntil([&] { return !logic.testResult().isEmpty(); }));
    EXPECT_FALSE(logic.testPassed());
    EXPECT_TRUE(logic.testResult().contains(QLatin1String("refused the user name or password")))
        << logic.testResult().toStdString();
    EXPECT_EQ(item("webdavTestResult")->property("text").toString(), logic.testResult());
    EXPECT_TRUE(await(Dbm::webdavItem()->gets()).empty()); // a test saves nothing

    setText("webdavPassword", QString::fromLatin1(WebDavServer::kPassword));
    click("webdavTest");
    // Waits for testPassed() and not for any result text, because the text of the failed test may
    // still be there.
    ASSERT_TRUE(waitUntil([&] { return logic.testPassed(); })) << logic.testResult().toStdString();

    click("webdavSave");
    ASSERT_TRUE(waitUntil([&] { return logic.accounts()->count() == 1; }));
    const auto stored = await(Dbm::webdavItem()->gets());
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].url, server.url()); // trimmed
    EXPECT_EQ(stored[0].password, QString::fromLatin1(WebDavServer::kPassword));
    EXPECT_TRUE(waitUntil([&] { return item("account:Loopback") != nullptr; }));
    // The button is offered only while there is no account; it comes back after the removal at the
    // end.
    EXPECT_FALSE(item("addAccount")->isVisible());

    // The account's upload sends the synced files to the server.
    Prefs::instance().box.flush();
    click("account:Loopback");
    click("syncUpload");
    // Looks in the folder that lighttpd serves, so the check covers the whole way to the server
    // and not just what the page says.
    ASSERT_TRUE(waitUntil([&] {
        return QFile::exists(server.root() + QStringLiteral("/com.brevan.reader/GetStorage.gs"));
    })) << "nothing uploaded";
    grab(win, QStringLiteral("backup-page-account"));

    // Deleting the last account brings the add button back.
    logic.removeAccount(0);
    ASSERT_TRUE(waitUntil([&] { return logic.accounts()->count() == 0; }));
    EXPECT_TRUE(waitUntil([&] { return item("addAccount")->isVisible(); }));
    EXPECT_TRUE(await(Dbm::webdavItem()->gets()).empty());
}

TEST_F(BackupPageTest, TheChoicesKeepTheAppDataAndLeaveCookiesOutUntilTicked)
{
    BackupLogic &logic = makeLogic();
    BackupChoiceModel &choices = *logic.choices();
    // One row for each name that the service can back up; a name added there without a row here
    // fails at this line.
    EXPECT_EQ(SyncService::backupNames().size(), choices.rowCount());
    // What a fresh page has ticked. The name \".cookies\" is left out, and the last step below
    // ticks it by hand.
    const QStringList byDefault { "data", "book", "font", "image", "theme", "GetStorage" };
    EXPECT_EQ(choices.chosenNames(), byDefault);

    struct Step {
        const char *name;
        std::function<void()> act;
        QStringList expected;
    };
    // The steps share one model and run in order. Unticking everything leaves \"data\"; unticking
    // row 0 changes nothing, as row 0 is \"data\"; ticking row 6 then adds \".cookies\" to it,
    // which gives the two names expected last.
    const Step steps[] = {
        { "all ticked", [&] { choices.setAll(true); }, SyncService::backupNames() },
        { "all unticked keeps the data", [&] { choices.setAll(false); }, { "data" } },
        { "the data cannot be unticked", [&] { choices.setSelected(0, false); }, { "data" } },
        { "cookies ticked alone", [&] { choices.setSelected(6, true); }, { "data", ".cookies" } },
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        EXPECT_EQ(choices.chosenNames(), s.expected);
    }
}

// Restores a file that is no archive and then a real backup through the same page. The order shows
// that the failed attempt leaves the controller able to run the next one.
TEST_F(BackupPageTest, ARestoredBackupAsksForTheRestartAndABadOneKeepsTheApp)
{
    PrefsOther::lastRead(QStringLiteral("from the backup"));
    Prefs::instance().box.flush();
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("b.zip"));
    SyncService service;
    // backup() reports by text: the empty string is success, anything else is the reason.
    ASSERT_EQ(await(service.backup(SyncService::backupNames(), zip)), QString());
    QFile bad(dir.filePath(QStringLiteral("bad.zip")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a zip");
    bad.close();

    BackupLogic &logic = makeLogic();
    QQuickWindow *win = showPage(&logic);
    ASSERT_TRUE(win);
    // Connected before the first restore, so that a restart asked for by the bad file would be
    // counted too.
    QSignalSpy restart(&logic, &BackupLogic::restartAsked);

    logic.restore(QUrl::fromLocalFile(bad.fileName()));
    ASSERT_TRUE(waitUntil([&] { return !logic.working(); }));
    EXPECT_EQ(restart.count(), 0);
    // The book store still answers, so the rejected file did not cost the app its open database.
    EXPECT_NO_THROW(await(Dbm::book()->gets()));

    logic.restore(QUrl::fromLocalFile(zip));
    ASSERT_TRUE(waitUntil([&] { return restart.count() == 1; }));
    EXPECT_EQ(restart.at(0).at(1).toBool(), false); // no way on but the restart
    EXPECT_TRUE(waitUntil([&] { return opened("restartDialog"); }));
}

// A swap that fails part way puts the old files back, but the stores were closed for it: the
// failure is told in the restart dialog, the only way on.
TEST_F(BackupPageTest, ARestoreWhoseSwapFailsAsksForTheRestartWithTheFailure)
{
    // Two values are written to the same setting, \"before\" for the backup and another after it,
    // so that the file in the archive and the file on disk differ.
    PrefsOther::lastRead(QStringLiteral("before"));
    Prefs::instance().box.flush();
    const QString settings = QDir(FsEntities::doc()).filePath(QStringLiteral("GetStorage.gs"));
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("b.zip"));
    SyncService service;
    ASSERT_EQ(await(service.backup(SyncService::backupNames(), zip)), QString());
    PrefsOther::lastRead(QStringLiteral("after the backup"));
    Prefs::instance().box.flush();
    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The bytes on disk after the second value. Finding them again at the end proves that the old
    // file came back and not the copy from the archive.
    const QByteArray before = file.readAll();
    file.close();

    BackupLogic &logic = makeLogic();
    QQuickWindow *win = showPage(&logic);
    ASSERT_TRUE(win);
    QSignalSpy restart(&logic, &BackupLogic::restartAsked);
    // The first move goes through, the second fails; the way back goes through.
    BackupArchive::swapStep = [moves = std::make_shared<int>(0)] {
        if (++*moves == 2)
            throw std::runtime_error("no room to move");
    };
    logic.restore(QUrl::fromLocalFile(zip));
    ASSERT_TRUE(waitUntil([&] { return restart.count() == 1; }));
    // Cleared as soon as the restore has ended, since the hook would also fail the second move of
    // a later restore.
    BackupArchive::swapStep = nullptr;
    const QString message = restart.at(0).at(0).toString();
    // The message has two parts: the translated headline for the user and the text of the
    // exception that stopped the swap.
    EXPECT_TRUE(message.startsWith(BackupLogic::tr("backup_restore_failure"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QLatin1String("no room to move"))) << message.toStdString();
    EXPECT_EQ(restart.at(0).at(1).toBool(), false);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    // The working folder of the restore must be gone after a failure too.
    EXPECT_FALSE(QFileInfo::exists(QDir(FsEntities::doc()).filePath(QStringLiteral(".restore"))));
}

// Off Wi-Fi and off the wire the upload / download choice warns in red that the transfer may
// cost mobile data; the network is asked again each time the choice opens.
TEST_F(BackupPageTest, TheTransferChoiceWarnsOnlyOffWifiAndWire)
{
    WebDavItem account;
    account.name = QStringLiteral("Home server");
    account.url = QStringLiteral("http://127.0.0.1:9/webdav/");
    // Stored before the controller exists, so the page finds the account when it loads its list.
    await(Dbm::webdavItem()->add(account));
    BackupLogic &logic = makeLogic();
    QQuickWindow *win = showPage(&logic, { 1280, 800 });
    ASSERT_TRUE(win);
    ASSERT_TRUE(waitUntil([&] { return logic.accounts()->count() == 1; }));
    // The third round matters: after a linked round the warning has to come back, which an answer
    // kept from the first opening would not show.
    for (const bool linked : { false, true, false }) {
        SCOPED_TRACE(linked);
        // Stands in for the real look at the network, so the result does not depend on the machine
        // that runs the test.
        NetSynchro::linkProbe = [linked] { return linked; };
        click("account:Home server");
        ASSERT_TRUE(waitUntil([&] { return opened("syncActionDialog"); }));
        // Searched from the dialog and not from the window, so only a warning inside this dialog
        // counts.
        auto *text = qobject_cast<QQuickItem *>(findDeep(popup("syncActionDialog"), QStringLiteral("linkWarning")));
        ASSERT_TRUE(text);
        EXPECT_EQ(text->isVisible(), !linked);
        if (!linked) {
            EXPECT_EQ(text->property("text").toString(), BackupLogic::tr("backup_netdisk_wifi"));
            EXPECT_EQ(text->property("color").value<QColor>(), AppTheme::instance()->error());
            grab(win, QStringLiteral("backup-sync-choice-off-wifi"));
        }
        // The dialog must be fully closed before the next click, or the next round would find it
        // still open and pass without a new opening.
        QMetaObject::invokeMethod(popup("syncActionDialog"), "close");
        ASSERT_TRUE(waitUntil([&] { return !opened("syncActionDialog"); }));
    }
    NetSynchro::linkProbe = nullptr;
}

// The shelf's iCloud command opens the page with the container's upload / download choice; the
// upload fills the container and records when it ran.
TEST_F(BackupPageTest, TheICloudCommandOffersTheContainerAndUploadsIntoIt)
{
    const QString doc = FsEntities::doc();
    // A file with known content in the app's book folder, to be found again in the container.
    QDir().mkpath(QDir(doc).filePath(QStringLiteral("book")));
    QFile book(QDir(doc).filePath(QStringLiteral("book/one.txt")));
    ASSERT_TRUE(book.open(QIODevice::WriteOnly));
    book.write("one");
    book.close();
    // Reports a link, so the choice opens without the mobile data warning.
    NetSynchro::linkProbe = [] { return true; };
    // The route carries the iCloud argument, and its id is handed to the page below. That is how
    // the page knows to open the choice: nothing is clicked before the dialog appears.
    const int id = Router::instance().pushNamed(QStringLiteral("/mine/backup"), { { QStringLiteral("iCloud"), true } });
    BackupLogic &logic = makeLogic();
    QQuickWindow *win = showPage(&logic, { 1280, 800 }, id);
    ASSERT_TRUE(win);
    ASSERT_TRUE(waitUntil([&] { return opened("syncActionDialog"); }));
    // The translated text has a placeholder, @name; for the container it is filled with \"iCloud\"
    // where an account would give its own name.
    EXPECT_EQ(item("syncUpload")->property("text").toString(),
        BackupLogic::tr("backup_netdisk_upload").replace(QStringLiteral("@name"), QStringLiteral("iCloud")));
    grab(win, QStringLiteral("backup-icloud-choice"));
    click("syncUpload");
    QFile copy(QDir(ICloudSync::shared()->container()).filePath(QStringLiteral("book/one.txt")));
    // The file can exist before it is complete, so the wait also asks that the controller has
    // stopped working before the content is read.
    ASSERT_TRUE(waitUntil([&] { return copy.exists() && !logic.working(); }));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "one");
    // The time of the sync is recorded separately from the copy, hence a wait of its own.
    EXPECT_TRUE(waitUntil([&] { return PrefsOther::lastSync() > 0; }));
    NetSynchro::linkProbe = nullptr;
}

// Walks through the page and its dialogs for pictures. Without READER_GRAB_DIR nothing is saved,
// but the waits still prove that each dialog opens.
TEST_F(BackupPageTest, GrabsOfThePageAndItsDialogs)
{
    // Made from local time and shown in local time, so the text expected below is the same in
    // every time zone.
    PrefsOther::lastBackup(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)).toMSecsSinceEpoch());
    WebDavItem account;
    account.name = QStringLiteral("Home server");
    account.url = QStringLiteral("https://dav.example.test/dav/");
    account.username = QStringLiteral("me");
    await(Dbm::webdavItem()->add(account));
    // The same object is changed and added again; the count of 2 below shows that this makes a
    // second account and does not overwrite the first.
    account.name = QStringLiteral("Old box");
    account.url = QStringLiteral("http://127.0.0.1:9/webdav/");
    await(Dbm::webdavItem()->add(account));
    BackupLogic &logic = makeLogic();
    QQuickWindow *win = showPage(&logic, { 1280, 800 });
    ASSERT_TRUE(win);
    ASSERT_TRUE(waitUntil([&] { return logic.accounts()->count() == 2; }));
    EXPECT_EQ(logic.lastBackup(), QStringLiteral("2026-03-04 05:06:07"));
    grab(win, QStringLiteral("backup-page"));
    click("backupRow");
    ASSERT_TRUE(waitUntil([&] { return opened("backupChoiceDialog"); }));
    grab(win, QStringLiteral("backup-choices"));
    // Hides the dialog, so that the next click reaches the page and the next picture shows one
    // dialog alone.
    popup("backupChoiceDialog")->setProperty("visible", false);
    click("restoreRow");
    ASSERT_TRUE(waitUntil([&] { return opened("restoreConfirm"); }));
    grab(win, QStringLiteral("backup-restore-confirm"));
    popup("restoreConfirm")->setProperty("visible", false);
    // A narrow window, to show how the account dialog fits where space is short. The layout needs
    // some turns of the loop to follow the new size.
    win->resize(480, 600);
    drainEvents(10);
    // Opened through the dialog's own QML method, as no click on the page is needed for the
    // picture.
    QMetaObject::invokeMethod(popup("webdavDialog"), "openFor", Q_ARG(int, 1));
    ASSERT_TRUE(waitUntil([&] { return opened("webdavDialog"); }));
    grab(win, QStringLiteral("backup-account-small"));
}

} // namespace
