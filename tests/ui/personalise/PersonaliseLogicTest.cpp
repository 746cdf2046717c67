/*
 * Tests the logic behind the personalisation pages in one process: fonts, pictures, the app icon,
 * reading settings and Markdown. Most tests push a route, take the controller that this put into
 * the ControllerRegistry, call its ready() and act on it as a page would. They then compare the
 * list rows, the stored preferences and the files in the asset folders. Router, registry,
 * preferences and folders are shared by the whole process, so the fixture clears folders before
 * each test and routes and preference keys after it. News that travels as an event reaches an open
 * page only after drainEvents().
 */
#include "ui/exportops/LocalAssets.h"
#include "ui/personalise/AppIconLogic.h"
#include "ui/personalise/ImageSlotsLogic.h"
#include "ui/personalise/MarkdownLogic.h"
#include "ui/personalise/PersonaliseScreens.h"
#include "ui/personalise/ReadSettingLogic.h"
#include "ui/personalise/ReaderFontLogic.h"

#include "business/permissions/AppConstants.h"
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsOther.h"
#include "business/prefs/PrefsRead.h"
#include "business/prefs/PrefsSystem.h"
#include "common/Tr.h"
#include "event/AppEvents.h"
#include "event/Event.h"
#include "fs/FsEntities.h"
#include "router/ControllerRegistry.h"
#include "router/Router.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestUtil.h"
#include "ui/components-shared/Toast.h"
#include "window/MyWindow.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <QWindow>

#include <gtest/gtest.h>

using testsupport::await;

namespace {

// The import tests need a font that really decodes, so the DejaVu fonts must be installed at these
// paths on the machine that runs them.
const QString kFont = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");
const QString kOtherFont = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf");

// Creates the parent folder first, because QFile::open does not, and the fixture starts each test
// without the asset folders. An existing file is overwritten. A failed ASSERT here leaves only
// this helper; the calling test is marked failed but goes on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// A missing file and an empty one both read as empty bytes, so a test that must tell them apart
// has to check for existence itself.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A small PNG of one colour.
void writePng(const QString &path, QColor color)
{
    // QImage::save does not create folders. The format is also named outright in the save below,
    // so the bytes are PNG whatever the extension: "good.txt" becomes a real picture under a wrong
    // name.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(color);
    ASSERT_TRUE(image.save(path, "PNG")) << path.toStdString();
}

QString folderOf(LocalAssets::Kind kind)
{
    return LocalAssets::folder(kind);
}

// The keys of the model's rows and which of them are marked active.
QStringList keysOf(const AssetListModel &model)
{
    // Keys are kept in row order, so a comparison with the result checks the order of the list as
    // well as its content.
    QStringList keys;
    for (int i = 0; i < model.rowCount(); ++i)
        keys.append(model.data(model.index(i), AssetListModel::KeyRole).toString());
    return keys;
}

QStringList activeOf(const AssetListModel &model)
{
    // A list rather than a single key, so that a second mark left behind by mistake fails the
    // comparison.
    QStringList keys;
    for (int i = 0; i < model.rowCount(); ++i)
        if (model.data(model.index(i), AssetListModel::ActiveRole).toBool())
            keys.append(model.data(model.index(i), AssetListModel::KeyRole).toString());
    return keys;
}

// Gives each test empty font and image folders, a base route to push pages on, and preferences
// without the keys listed in TearDown.
class PersonaliseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FsEntities::initDirsSync();
        Prefs::setupSync();
        // Files in these folders outlive a test and would turn up as extra rows in the next one.
        // The folders go too, so tests that put files there must make them again.
        for (auto kind : { LocalAssets::Kind::font, LocalAssets::Kind::image })
            QDir(folderOf(kind)).removeRecursively();
        PersonaliseScreens::install();
        Router::instance().pushNamed(QStringLiteral("/")); // the last route is never popped
    }
    void TearDown() override
    {
        // Pages are closed first and the events this leaves are run next, so that nothing still
        // queued meets preferences that are already cleared. A test that writes a further
        // preference must add its key to the list below, or the value carries over into later
        // tests.
        Router::instance().reset();
        testsupport::drainEvents();
        for (const char *key : { "fontName", "globalFontName", "lightContentBackdrop", "darkContentBackdrop",
                 "lightFirstBackdrop", "darkFirstBackdrop", "defaultCover", "lightBackgroundColor",
                 "lightForegroundColor", "darkBackgroundColor", "darkForegroundColor", "chapterMaxLen", "iconName" })
            Prefs::instance().box.remove(key);
    }

    // Pushes the route and readies the controller its binding registered, as its page would.
    template <typename C> C *open(const QString &route, const QVariant &argument = {})
    {
        // The lookup follows the push with no turn of the event loop between, so it relies on the
        // controller being registered inside push() itself. Tests that open the same page
        // repeatedly pop it and drain events first, to get a new controller for the new argument.
        Router::instance().push(route, argument);
        C *logic = ControllerRegistry::instance().find<C>();
        if (logic)
            logic->ready();
        // Null when the route registered no controller of type C.
        return logic;
    }

    // Holds the files a user would pick, outside the asset folders, so that making one does not
    // already count as storing it. The folder is deleted with the fixture.
    QTemporaryDir picks;
};

} // namespace

// Only plain files with the kind's extensions are listed; sub-folders and other files are not.
TEST_F(PersonaliseTest, FolderListingKeepsTheKindsFilesOnly)
{
    const QString fonts = folderOf(LocalAssets::Kind::font);
    const QString images = folderOf(LocalAssets::Kind::image);
    // "a.OTF" shows that the case of the extension does not matter; ".ttf" is left out because it
    // has no name before the extension.
    for (const QString &name : { "b.ttf", "a.OTF", "c.woff2", "notes.txt", "d.png", ".ttf" })
        writeFile(fonts + QLatin1Char('/') + name, "x");
    // Makes a folder called "sub.ttf": its name would pass the extension check, so the listing has
    // to look at the type of the entry too.
    writeFile(fonts + QStringLiteral("/sub.ttf/inner.ttf"), "x");
    for (const QString &name : { "p.png", "q.JPG", "r.webp", "s.wbmp", "font.ttf", "t.txt" })
        writeFile(images + QLatin1Char('/') + name, "x");
    // "b.ttf" was written first, yet "a.OTF" leads: the listing is sorted by name.
    EXPECT_EQ(LocalAssets::list(LocalAssets::Kind::font), QStringList({ "a.OTF", "b.ttf", "c.woff2" }));
    EXPECT_EQ(LocalAssets::list(LocalAssets::Kind::image), QStringList({ "p.png", "q.JPG", "r.webp", "s.wbmp" }));
}

// An import keeps only files that decode; a name held by other bytes is left alone until the
// user says to replace it; the same bytes again are no conflict.
TEST_F(PersonaliseTest, ImportRefusesUndecodableFilesAndNeverReplacesSilently)
{
    const QString good = picks.filePath(QStringLiteral("good.png"));
    const QString fake = picks.filePath(QStringLiteral("fake.png"));
    const QString fakeFont = picks.filePath(QStringLiteral("fake.ttf"));
    // Holds proper PNG bytes, so only its extension can be the reason for refusing it.
    const QString wrongKind = picks.filePath(QStringLiteral("good.txt"));
    writePng(good, Qt::red);
    writeFile(fake, "not a picture");
    writeFile(fakeFont, "not a font");
    writePng(wrongKind, Qt::red);

    struct Case {
        const char *name;
        LocalAssets::Kind kind;
        QString file;
        QStringList imported;
        QStringList refused;
    };
    // The first row also prepares the second half of the test: it leaves the red good.png in the
    // image folder, which the blue one then collides with.
    const Case cases[] = {
        { "picture", LocalAssets::Kind::image, good, { "good.png" }, {} },
        { "broken picture", LocalAssets::Kind::image, fake, {}, { "fake.png" } },
        { "picture under another extension", LocalAssets::Kind::image, wrongKind, {}, { "good.txt" } },
        { "font", LocalAssets::Kind::font, kFont, { "DejaVuSerif.ttf" }, {} },
        { "broken font", LocalAssets::Kind::font, fakeFont, {}, { "fake.ttf" } },
        { "missing file", LocalAssets::Kind::font, picks.filePath(QStringLiteral("gone.ttf")), {}, { "gone.ttf" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = LocalAssets::importFiles(c.kind, { QUrl::fromLocalFile(c.file) });
        EXPECT_EQ(result.imported, c.imported);
        EXPECT_EQ(result.refused, c.refused);
        EXPECT_TRUE(result.conflicts.isEmpty());
        // A refused file must not be left in the asset folder, where the listing would offer it by
        // its extension alone.
        for (const QString &name : c.refused)
            EXPECT_FALSE(QFileInfo::exists(folderOf(c.kind) + QLatin1Char('/') + name));
    }

    // Another picture under the stored name: kept apart until replaced.
    const QString stored = folderOf(LocalAssets::Kind::image) + QStringLiteral("/good.png");
    const QByteArray before = readFile(stored);
    // Two files called good.png cannot share one folder, so the blue one needs a folder of its
    // own.
    QTemporaryDir other;
    const QString blue = other.filePath(QStringLiteral("good.png"));
    writePng(blue, Qt::blue);
    const auto asked = LocalAssets::importFiles(LocalAssets::Kind::image, { QUrl::fromLocalFile(blue) });
    EXPECT_TRUE(asked.imported.isEmpty());
    // Conflicts are given as full source paths, unlike the imported and refused lists, which hold
    // bare file names. The path is what a caller needs to import the same file again with
    // replacing turned on.
    EXPECT_EQ(asked.conflicts, QStringList { blue });
    EXPECT_EQ(readFile(stored), before);
    // The bytes match the stored file, so the name is reported as imported without any question,
    // though the folder's content stays the same.
    const auto same = LocalAssets::importFiles(LocalAssets::Kind::image, { QUrl::fromLocalFile(good) });
    EXPECT_EQ(same.imported, QStringList { "good.png" });
    EXPECT_TRUE(same.conflicts.isEmpty());
    // The third argument allows replacing; without it this same call ended in a conflict above.
    const auto replaced = LocalAssets::importFiles(LocalAssets::Kind::image, { QUrl::fromLocalFile(blue) }, true);
    EXPECT_EQ(replaced.imported, QStringList { "good.png" });
    EXPECT_EQ(readFile(stored), readFile(blue));
    // No good.png.part may stay beside the picture once the import is done.
    EXPECT_FALSE(QFileInfo::exists(stored + QStringLiteral(".part")));
}

// The page's import asks about a conflict; keeping drops the question, replacing stores the file.
TEST_F(PersonaliseTest, PageImportAsksBeforeReplacing)
{
    auto *logic = open<CoverLogic>(QStringLiteral("/defaultCover"));
    ASSERT_NE(logic, nullptr);
    const QString first = picks.filePath(QStringLiteral("one.png"));
    writePng(first, Qt::green);
    logic->importFiles({ QUrl::fromLocalFile(first) });
    // The count is right without draining events: an import made through the page updates its own
    // list before it returns.
    EXPECT_EQ(logic->fileCount(), 1);

    QTemporaryDir other;
    const QString second = other.filePath(QStringLiteral("one.png"));
    writePng(second, Qt::yellow);
    const QString stored = folderOf(LocalAssets::Kind::image) + QStringLiteral("/one.png");
    // Keeping has to come before replacing. After a keep the green picture is still stored and the
    // second round meets the same conflict; after a replace the stored bytes would equal the
    // yellow ones and no question would be asked.
    for (bool replace : { false, true }) {
        SCOPED_TRACE(replace);
        logic->importFiles({ QUrl::fromLocalFile(second) });
        // The page shows bare names here, while LocalAssets reports the same conflict by its full
        // path.
        EXPECT_EQ(logic->conflicts(), QStringList { "one.png" });
        // While the question is open the stored file is still the first picture.
        EXPECT_EQ(readFile(stored), readFile(first));
        if (replace)
            logic->replaceConflicts();
        else
            logic->keepConflicts();
        EXPECT_TRUE(logic->conflicts().isEmpty());
        EXPECT_EQ(readFile(stored), readFile(replace ? second : first));
    }
}

// The font list: the five presets, then the font files; the check mark follows the preference
// the page edits, also when another screen writes it; a deleted active font marks nothing.
TEST_F(PersonaliseTest, FontPageMarksThePreferenceItEdits)
{
    const QString fonts = folderOf(LocalAssets::Kind::font);
    // QFile::copy does not create the target folder, and the fixture has just removed it.
    QDir().mkpath(fonts);
    ASSERT_TRUE(QFile::copy(kFont, fonts + QStringLiteral("/Serif.ttf")));
    writeFile(fonts + QStringLiteral("/readme.txt"), "x");
    // Gives the two font preferences different values, "kai" for the interface and the default
    // "system" for reading, so the mark tells which of them the page is editing.
    PrefsSystem::globalFontName(QStringLiteral("kai"));

    struct Case {
        const char *name;
        QVariant argument;
        bool global;
        QString marked;
    };
    // Only a real bool chooses the interface font. The string "true" would convert to true in a
    // QVariant, yet it has to open the reading font.
    const Case cases[] = {
        { "reading font", {}, false, QStringLiteral("system") },
        { "interface font", QVariant(true), true, QStringLiteral("kai") },
        { "not a flag", QVariant(QStringLiteral("true")), false, QStringLiteral("system") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *logic = open<ReaderFontLogic>(QStringLiteral("/mine/read_setting/font"), c.argument);
        ASSERT_NE(logic, nullptr);
        // Checks the model's indexes and change signals while the page is in use. In this mode it
        // writes what it finds to the log as warnings and does not fail the test.
        QAbstractItemModelTester tester(logic->items(), QAbstractItemModelTester::FailureReportingMode::Warning);
        EXPECT_EQ(logic->global(), c.global);
        // The presets keep a fixed order ahead of the files, and readme.txt is not listed although
        // it lies in the same folder.
        EXPECT_EQ(keysOf(*logic->items()), QStringList({ "system", "fangSong", "hei", "kai", "puHui", "Serif.ttf" }));
        EXPECT_EQ(activeOf(*logic->items()), QStringList { c.marked });
        // Closes the page before the next case, so that open() finds a controller made for the
        // next argument and not this one.
        Router::instance().pop();
        testsupport::drainEvents();
    }

    auto *logic = open<ReaderFontLogic>(QStringLiteral("/mine/read_setting/font"));
    logic->setFont(QStringLiteral("Serif.ttf"));
    EXPECT_EQ(PrefsReadLayoutOld::fontName(), QStringLiteral("Serif.ttf"));
    // Choosing a reading font leaves the interface font alone.
    EXPECT_EQ(PrefsSystem::globalFontName(), QStringLiteral("kai"));
    EXPECT_EQ(activeOf(*logic->items()), QStringList { "Serif.ttf" });
    // Written elsewhere (the reader's font panel).
    PrefsReadLayoutOld::fontName(QStringLiteral("hei"));
    // No events are drained after the write above, so the mark has to follow the preference at
    // once.
    EXPECT_EQ(activeOf(*logic->items()), QStringList { "hei" });
    logic->setFont(QStringLiteral("Serif.ttf"));
    EXPECT_TRUE(logic->removeFile(QStringLiteral("Serif.ttf")));
    // Deleting the file leaves its name in the preference. Its row is gone, so five presets remain
    // and none is marked; the page does not fall back to "system" by itself.
    EXPECT_EQ(PrefsReadLayoutOld::fontName(), QStringLiteral("Serif.ttf"));
    EXPECT_EQ(keysOf(*logic->items()).size(), 5);
    EXPECT_TRUE(activeOf(*logic->items()).isEmpty());
}

// A font imported anywhere (FileEvent) shows on an open font page at once.
TEST_F(PersonaliseTest, FontPageFollowsImports)
{
    auto *logic = open<ReaderFontLogic>(QStringLiteral("/mine/read_setting/font"));
    ASSERT_NE(logic, nullptr);
    // fileCount() counts font files only; the five presets are listed but not counted.
    EXPECT_EQ(logic->fileCount(), 0);
    // This import goes past the open page, which hears of it only by an event. Without the drain
    // below the count would still be 0.
    LocalAssets::importFiles(LocalAssets::Kind::font, { QUrl::fromLocalFile(kOtherFont) });
    testsupport::drainEvents();
    EXPECT_EQ(logic->fileCount(), 1);
    EXPECT_EQ(keysOf(*logic->items()).last(), QStringLiteral("DejaVuSansMono-Bold.ttf"));
}

// Backdrop slots: a tap stores the picture in the selected slot or clears it when it holds that
// one; slots are marked apart; the argument chooses the set of slots.
TEST_F(PersonaliseTest, BackdropSlotsToggleAndStayApart)
{
    const QString images = folderOf(LocalAssets::Kind::image);
    writePng(images + QStringLiteral("/a.png"), Qt::red);
    writePng(images + QStringLiteral("/b.png"), Qt::blue);

    struct Opening {
        const char *name;
        QVariant argument;
        int tabs;
    };
    // The kind of backdrop may come as the enum value or as its name. With no argument the page
    // opens as for "read", with four slots instead of two.
    for (const Opening &o :
        { Opening { "no argument", {}, 4 }, Opening { "read", QVariant::fromValue(BackDropType::read), 4 },
            Opening { "global", QVariant::fromValue(BackDropType::global), 2 },
            Opening { "global by name", QVariant(QStringLiteral("global")), 2 } }) {
        SCOPED_TRACE(o.name);
        auto *logic = open<ReaderImageLogic>(QStringLiteral("/mine/image"), o.argument);
        ASSERT_NE(logic, nullptr);
        EXPECT_EQ(logic->tabLabels().size(), o.tabs);
        Router::instance().pop();
        testsupport::drainEvents();
    }

    auto *logic = open<ReaderImageLogic>(QStringLiteral("/mine/image"));
    EXPECT_EQ(keysOf(*logic->items()), QStringList({ "a.png", "b.png" }));
    // Each step: the tab selected, the picture tapped (none: only look), then the four slots
    // and the marks shown.
    struct Step {
        const char *name;
        int tab;
        QString tap;
        QStringList slots; // lightContent, darkContent, lightFirst, darkFirst
        QStringList marked;
    };
    // Each row starts from the state the row before left, so the order matters. For example "same
    // picture twice" puts b.png into slot 2 while slot 0 holds it as well; the next row taps it on
    // tab 0 and empties slot 0 only, leaving b.png in slot 2.
    const Step steps[] = {
        { "nothing chosen", 0, {}, { "", "", "", "" }, {} },
        { "stored", 0, "a.png", { "a.png", "", "", "" }, { "a.png" } },
        { "replaced", 0, "b.png", { "b.png", "", "", "" }, { "b.png" } },
        { "other tab shows its own", 2, {}, { "b.png", "", "", "" }, {} },
        { "same picture twice", 2, "b.png", { "b.png", "", "b.png", "" }, { "b.png" } },
        { "cleared by a second tap", 0, "b.png", { "", "", "b.png", "" }, {} },
        { "dark slot", 1, "a.png", { "", "a.png", "b.png", "" }, { "a.png" } },
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        // The tab comes before the tap, because setActive() writes to the slot of the current tab.
        logic->setCurrentTab(s.tab);
        if (!s.tap.isEmpty())
            logic->setActive(s.tap);
        // All four slots are compared after every step, in tab order, so a tap that also touched
        // another slot is caught.
        EXPECT_EQ(QStringList({ PrefsReadTheme::lightBackgroundImage(), PrefsReadTheme::darkBackgroundImage(),
                      PrefsReadTheme::lightChapterImage(), PrefsReadTheme::darkChapterImage() }),
            s.slots);
        EXPECT_EQ(activeOf(*logic->items()), s.marked);
    }
    // Deleting a picture keeps the slot's name.
    EXPECT_TRUE(logic->removeFile(QStringLiteral("a.png")));
    EXPECT_EQ(PrefsReadTheme::darkBackgroundImage(), QStringLiteral("a.png"));
    EXPECT_EQ(keysOf(*logic->items()), QStringList { "b.png" });
}

// The default cover is one slot; an empty folder lists nothing until an import fills it.
TEST_F(PersonaliseTest, DefaultCoverTogglesAndFillsOnImport)
{
    auto *logic = open<CoverLogic>(QStringLiteral("/defaultCover"));
    ASSERT_NE(logic, nullptr);
    EXPECT_EQ(logic->fileCount(), 0);
    const QString pick = picks.filePath(QStringLiteral("cover.png"));
    writePng(pick, Qt::darkGreen);
    // Imported past the page, so the row appears only once the event has been delivered.
    LocalAssets::importFiles(LocalAssets::Kind::image, { QUrl::fromLocalFile(pick) });
    testsupport::drainEvents();
    EXPECT_EQ(keysOf(*logic->items()), QStringList { "cover.png" });
    logic->setActive(QStringLiteral("cover.png"));
    EXPECT_EQ(PrefsOther::defaultCover(), QStringLiteral("cover.png"));
    logic->setActive(QStringLiteral("cover.png"));
    // QString's comparison treats null and empty as equal, so this holds for an empty stored value
    // as well as for a removed one.
    EXPECT_EQ(PrefsOther::defaultCover(), QString());
}

// The icon a window shows, as the picture of its own size.
QImage iconImage(const QWindow &window)
{
    // QWindow::icon() gives the application's icon when the window has none of its own, so an icon
    // set either way is seen here. Taking the first available size avoids scaling, which would
    // change the pixels; 96 x 96 serves only when the icon names no size. The common format lets
    // images loaded in different ways compare equal.
    const QIcon icon = window.icon();
    const QList<QSize> sizes = icon.availableSizes();
    return icon.pixmap(sizes.isEmpty() ? QSize(96, 96) : sizes.first())
        .toImage()
        .convertToFormat(QImage::Format_ARGB32);
}

// Each tap shows the icon on the window and stores it; the marked icon tapped again returns to the
// default one; a name without a picture changes nothing and says so.
TEST_F(PersonaliseTest, AppIconTapsShowAndStoreTheIcon)
{
    QWindow window;
    auto *logic = open<AppIconLogic>(QStringLiteral("/mine/app_icon"));
    ASSERT_NE(logic, nullptr);
    EXPECT_EQ(keysOf(*logic->items()), AppIconNames::values());
    EXPECT_EQ(activeOf(*logic->items()), QStringList()) << "nothing stored, nothing marked";

    const QString defaultPicture = MyWindow::kTrayIcon;
    // The rows run in order on one page, each starting from the icon the last one left. The second
    // tap on icon_25 therefore stores "AppIcon" and marks nothing, and both refused names leave
    // icon_02 stored, marked and shown.
    struct Case {
        const char *name;
        QString tapped;
        QString stored; // "iconName" afterwards
        QStringList marked;
        QString picture; // what the window shows afterwards
        bool refused;
    } cases[] = {
        { "an icon", "icon_05", "icon_05", { "icon_05" }, ":/assets/icons/icon_05.png", false },
        { "another icon", "icon_25", "icon_25", { "icon_25" }, ":/assets/icons/icon_25.png", false },
        { "the marked icon again", "icon_25", "AppIcon", {}, defaultPicture, false },
        { "an icon after the default", "icon_02", "icon_02", { "icon_02" }, ":/assets/icons/icon_02.png", false },
        { "a name without a picture", "icon_99", "icon_02", { "icon_02" }, ":/assets/icons/icon_02.png", true },
        { "a path out of the folder", "../image/tray_icon", "icon_02", { "icon_02" }, ":/assets/icons/icon_02.png",
            true },
        { "the marked icon once more", "icon_02", "AppIcon", {}, defaultPicture, false },
    };
    for (const Case &c : cases) {
        // An error toast from a refused row could still be showing and would fail the check of the
        // next accepted one.
        Toast::instance()->dismiss();
        // Made anew for each row, so the count below covers this one tap: exactly one signal for a
        // change, none for a refusal.
        QSignalSpy changed(logic, &AppIconLogic::currentChanged);
        logic->setIconName(c.tapped);
        EXPECT_EQ(PrefsSystem::iconName(), c.stored) << c.name;
        EXPECT_EQ(logic->current(), c.stored) << c.name;
        EXPECT_EQ(activeOf(*logic->items()), c.marked) << c.name;
        EXPECT_EQ(changed.count(), c.refused ? 0 : 1) << c.name;
        EXPECT_EQ(iconImage(window), QImage(c.picture).convertToFormat(QImage::Format_ARGB32)) << c.name;
        if (c.refused) {
            EXPECT_EQ(Toast::instance()->kind(), QStringLiteral("error")) << c.name;
            EXPECT_EQ(Toast::instance()->message(), Tr::text(QStringLiteral("common_unsupported"))) << c.name;
        } else {
            EXPECT_FALSE(Toast::instance()->showing()) << c.name;
        }
    }
}

// A page opened later marks the stored icon.
TEST_F(PersonaliseTest, AppIconPageMarksTheStoredIcon)
{
    // Written straight to the preference before the page exists, so the mark can come only from
    // what is stored.
    PrefsSystem::iconName(QStringLiteral("icon_11"));
    auto *logic = open<AppIconLogic>(QStringLiteral("/mine/app_icon"));
    ASSERT_NE(logic, nullptr);
    EXPECT_EQ(logic->current(), QStringLiteral("icon_11"));
    EXPECT_EQ(activeOf(*logic->items()), QStringList { "icon_11" });
}

// The picker returns the tapped name, or "" for the one the caller had; other files are not listed.
TEST_F(PersonaliseTest, ImagePickerReturnsThePick)
{
    const QString images = folderOf(LocalAssets::Kind::image);
    writePng(images + QStringLiteral("/a.png"), Qt::red);
    writePng(images + QStringLiteral("/b.png"), Qt::blue);
    writeFile(images + QStringLiteral("/font.ttf"), "x");
    struct Case {
        const char *name;
        QVariant argument;
        QString tap;
        QVariant result;
    };
    const Case cases[] = {
        { "no argument", {}, "a.png", QStringLiteral("a.png") },
        { "another image", QStringLiteral("a.png"), "b.png", QStringLiteral("b.png") },
        { "the checked image", QStringLiteral("a.png"), "a.png", QString() },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as "pending", so a push that never returned is told apart from one that returned
        // an empty name.
        auto result = std::make_shared<QVariant>(QStringLiteral("pending"));
        // Takes everything as parameters and captures nothing: parameters are copied into the
        // coroutine's frame, while captures would live in the lambda object, which the coroutine
        // does not keep alive.
        auto keep = [](QVariant argument, std::shared_ptr<QVariant> out) -> QCoro::Task<void> {
            *out = co_await Router::instance().push(QStringLiteral("/selectImage"), argument);
        };
        auto task = keep(c.argument, result);
        auto *logic = ControllerRegistry::instance().find<SelectImageLogic>();
        ASSERT_NE(logic, nullptr);
        logic->ready();
        EXPECT_EQ(keysOf(*logic->items()), QStringList({ "a.png", "b.png" }));
        EXPECT_EQ(
            activeOf(*logic->items()), c.argument.isValid() ? QStringList { c.argument.toString() } : QStringList {});
        // The pick ends the awaited push; draining the events then lets the coroutine resume and
        // write the result.
        logic->pick(c.tap);
        testsupport::drainEvents();
        EXPECT_EQ(*result, c.result);
    }
}

// Lock times are whole minutes with two special values, -1 for always and 0 for the system's
// setting. Other values read as the number, a space and the translated unit.
TEST_F(PersonaliseTest, LockTimeTexts)
{
    const std::pair<int, QString> cases[] = {
        { -1, Tr::text(QStringLiteral("mine_read_always")) },
        { 0, Tr::text(QStringLiteral("mine_read_system")) },
        { 5, QStringLiteral("5 ") + Tr::text(QStringLiteral("mine_read_min")) },
        { 30, QStringLiteral("30 ") + Tr::text(QStringLiteral("mine_read_min")) },
    };
    for (const auto &[minutes, text] : cases)
        EXPECT_EQ(ReadSettingLogic::lockTimeOf(minutes), text) << minutes;
}

// The reading settings: the preset ring follows the four colours; the chapter length slider
// stores whole steps of 5000; the font row names the font.
TEST_F(PersonaliseTest, ReadSettingsFollowThePreferences)
{
    auto *logic = open<ReadSettingLogic>(QStringLiteral("/mine/read_setting"));
    ASSERT_NE(logic, nullptr);
    EXPECT_EQ(logic->presetIndex(), -1); // the default colours are no preset
    logic->choosePreset(2);
    EXPECT_EQ(logic->presetIndex(), 2);
    EXPECT_EQ(PrefsReadTheme::readColorTuple(), ColorPairTuple::values()[2]);
    // presetIndex() depends on all four colours matching a preset, so changing one of them is
    // enough to leave preset 2.
    PrefsReadTheme::lightBackgroundColor(0xFF123456);
    EXPECT_EQ(logic->presetIndex(), -1);

    // The value is rounded to the nearest step: 12400 / 5000 = 2.48 gives 2 steps, or 10000, while
    // 12600 / 5000 = 2.52 gives 3, or 15000. 70000 would be 14 steps and is held at 50000.
    for (const auto &[moved, stored] : { std::pair { 4000.0, 5000 }, { 12400.0, 10000 }, { 12600.0, 15000 },
             { 50000.0, 50000 }, { 70000.0, 50000 } }) {
        logic->setChapterMaxLen(moved);
        EXPECT_EQ(PrefsReadControl::chapterMaxLen(), stored) << moved;
    }

    // A font file is shown by its name without the extension, a preset by its translated name.
    PrefsReadLayoutOld::fontName(QStringLiteral("My Font.ttf"));
    EXPECT_EQ(logic->fontTitle(), QStringLiteral("My Font"));
    PrefsReadLayoutOld::fontName(QStringLiteral("kai"));
    EXPECT_EQ(logic->fontTitle(), Tr::text(QStringLiteral("pref_read_font_kai")));
}

// Resetting removes the user's reader themes.
TEST_F(PersonaliseTest, ResetRemovesTheReaderThemes)
{
    const QString themes = FsEntities::doc() + QStringLiteral("/theme");
    // Also creates the theme folder, so that the reset has something to remove.
    writeFile(themes + QStringLiteral("/mine.json"), "{}");
    auto *logic = open<ReadSettingLogic>(QStringLiteral("/mine/read_setting"));
    ASSERT_NE(logic, nullptr);
    logic->resetReader3nd();
    // The reset may still be running when resetReader3nd() returns, so the folder is looked at
    // only after resetting() has turned false.
    EXPECT_TRUE(testsupport::waitUntil([&] { return !logic->resetting(); }));
    EXPECT_FALSE(QFileInfo::exists(themes));
}

// Markdown becomes rich text; raw HTML in it is dropped, not run.
TEST(MarkdownRender, ToHtml)
{
    struct Case {
        const char *markdown;
        const char *contains;
        const char *absent;
    };
    // The last column is the raw Markdown mark that must not survive into the HTML. The script row
    // asks only that the tag is gone and the word after it is kept.
    const Case cases[] = {
        { "# Title", "<h1>Title</h1>", "#" },
        { "a **bold** word", "<strong>bold</strong>", "**" },
        { "[site](https://127.0.0.1/x)", "<a href=\"https://127.0.0.1/x\">site</a>", "](" },
        { "| a | b |\n|---|---|\n| 1 | 2 |", "<table>", "|---|" },
        { "<script>alert(1)</script> text", "text", "<script>" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.markdown);
        const QString html = MarkdownLogic::toHtml(QString::fromUtf8(c.markdown));
        EXPECT_TRUE(html.contains(QString::fromUtf8(c.contains))) << html.toStdString();
        EXPECT_FALSE(html.contains(QString::fromUtf8(c.absent))) << html.toStdString();
    }
}

// The scheme decides: http, https and mailto open, everything else here does not, the reader:
// scheme and an empty link included.
TEST(MarkdownRender, OnlyWebAndMailLinksOpen)
{
    const std::pair<const char *, bool> cases[] = {
        { "https://127.0.0.1/a", true },
        { "http://127.0.0.1/a", true },
        { "mailto:someone@127.0.0.1", true },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "reader://open", false },
        { "", false },
    };
    for (const auto &[link, opens] : cases)
        EXPECT_EQ(MarkdownLogic::opensLink(QUrl(QString::fromLatin1(link))), opens) << link;
}

// The page fetches its address: a good answer is shown; a failed one, one too large or no
// address shows nothing, and a failed fetch again keeps what was shown.
TEST_F(PersonaliseTest, MarkdownPageFetchesAndKeepsItsTextOnFailure)
{
    testsupport::LoopbackHttpServer server;
    server.route("/doc.md", testsupport::HttpResponse::text("# Notes\n\nfirst"));
    server.route("/big.md", testsupport::HttpResponse::text(QByteArray(2048, 'x')));
    // maxBytes is static and so shared by every Markdown page in the process. At 1024 the 2048
    // bytes of big.md are over the limit while doc.md fits; the last line of the test sets the
    // limit back.
    MarkdownLogic::maxBytes = 1024;

    struct Step {
        const char *name;
        QString url;
        const char *shown;
    };
    const Step steps[] = {
        { "no address", QString(), "" },
        { "fetched", server.url(QStringLiteral("/doc.md")), "<h1>Notes</h1>" },
        { "missing", server.url(QStringLiteral("/gone.md")), "" },
        { "too large", server.url(QStringLiteral("/big.md")), "" },
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        // With no address the "url" key is left out altogether rather than passed as an empty
        // string.
        QVariantMap parameters { { QStringLiteral("title"), QStringLiteral("Help") } };
        if (!s.url.isEmpty())
            parameters.insert(QStringLiteral("url"), s.url);
        Router::instance().pushNamed(QStringLiteral("/markdown"), parameters);
        auto *logic = ControllerRegistry::instance().find<MarkdownLogic>();
        ASSERT_NE(logic, nullptr);
        // Connected before ready(), which may finish at once when there is nothing to fetch.
        QSignalSpy done(logic, &MarkdownLogic::reloaded);
        logic->ready();
        // wait() returns true only for a signal that comes after the call, so one already received
        // has to be counted first.
        ASSERT_TRUE(done.count() > 0 || done.wait(10000));
        EXPECT_EQ(logic->title(), QStringLiteral("Help"));
        EXPECT_TRUE(logic->html().contains(QString::fromLatin1(s.shown))) << logic->html().toStdString();
        // Every string contains the empty one, so for the rows that show nothing the check above
        // proves nothing; this one requires the page to be truly empty.
        EXPECT_EQ(logic->html().isEmpty(), *s.shown == 0) << logic->html().toStdString();
        Router::instance().pop();
        testsupport::drainEvents();
    }
    // One page, refetched from different answers.
    Router::instance().pushNamed(QStringLiteral("/markdown?url=")
        + QString::fromLatin1(QUrl::toPercentEncoding(server.url(QStringLiteral("/doc.md")))));
    // This time the address came percent-encoded in the route's own query instead of the parameter
    // map, so that way in is covered too.
    auto *logic = ControllerRegistry::instance().find<MarkdownLogic>();
    ASSERT_NE(logic, nullptr);
    QSignalSpy done(logic, &MarkdownLogic::reloaded);
    logic->ready();
    ASSERT_TRUE(done.wait(10000));
    EXPECT_TRUE(logic->html().contains(QStringLiteral("first")));
    // Replaces the answer for the same path, so the reload below asks the same address and gets a
    // server error.
    server.route("/doc.md", testsupport::HttpResponse { 500, {}, "down" });
    logic->reload();
    // reloaded is sent for a failed fetch as well; it means the attempt is over, not that new text
    // came.
    ASSERT_TRUE(done.wait(10000));
    EXPECT_TRUE(logic->html().contains(QStringLiteral("first")));
    EXPECT_EQ(logic->progress(), 0.0);
    MarkdownLogic::maxBytes = 4 * 1024 * 1024;
}
