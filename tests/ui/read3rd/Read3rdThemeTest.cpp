/*
 * Follows the reader's themes from the theme folder into the list, through editing and delayed
 * saving, into and out of archives, and on to the colours of the panels. The shown theme and its
 * list entry share one JSON document, so an edit through doc() shows in both before anything is
 * written. Saves wait about a second for each id, and tests move that time with advance().
 * Preferences decide which theme and mode apply, so they have to be set before the call that reads
 * them.
 */
#include "business/dbm/BookDbm.h"
#include "tests/ui/read3rd/ReaderTestSupport.h"

#include "tests/business/localbook/LocalBookTestUtil.h"
#include "tests/support/ZipEntries.h"

#include "business/localbook/BookOnTxt.h"
#include "ui/read3rd/ReaderThemeArchive.h"
#include "ui/read3rd/ReaderThemeStore.h"

#include <QDir>

using namespace readertest;

namespace {

// A file that cannot be opened reads as empty text, so a check for its content fails instead of
// stopping the test.
QString fileText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class Read3rdThemeTest : public ReaderFixture
{
protected:
    // One short paragraph is enough, as these tests look at themes and not at pages. The record is
    // stored before the book is opened.
    Reader3rdLogic &openShort()
    {
        localbooktest::writeBookFile(QStringLiteral("t.txt"), QStringLiteral("第1章 一\n春风。\n").toUtf8());
        Book book = bookFromTxt(QStringLiteral("t.txt"));
        await(Dbm::book()->add(book));
        return open(book);
    }
    static QString themePath(const QString &id) { return Folder::theme().filePath(id + QStringLiteral(".json")); }
    // Puts bytes into the theme folder without going through the store, so that names and contents
    // the store has to skip can be planted there. It returns void because ASSERT_TRUE can only be
    // used in such a function.
    static void writeRaw(const QString &name, const QByteArray &data)
    {
        QFile f(Folder::theme().filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(data);
    }
};

} // namespace

TEST_F(Read3rdThemeTest, ThemeListHasThePresetsFirstAndSkipsBadFiles)
{
    // "b" is written before "a", so the order expected below cannot come from the order of
    // writing.
    writeTheme(QStringLiteral("b"), 16);
    writeTheme(QStringLiteral("a"), 16);
    // This id belongs to a preset: the file replaces the preset's content but not its place in the
    // list.
    writeTheme(QStringLiteral("night"), 30);
    // The extension counts in capitals too, so "x" is listed. "y" is left out for its extension,
    // and "z" because its JSON is an array and not an object, which is what gets logged.
    writeRaw(QStringLiteral("x.JSON"), R"({"id":"x"})");
    writeRaw(QStringLiteral("y.txt"), R"({"id":"y"})");
    writeRaw(QStringLiteral("z.json"), "[1,2]");
    testsupport::LogCapture log;
    const QList<ReaderTheme> themes = ReaderThemeStore::loadSync();
    QStringList ids;
    for (const ReaderTheme &t : themes)
        ids << t.id();
    // Four presets in their fixed order, then the others sorted by id. The "t" among them is not
    // written here; it is the theme the fixture provides.
    EXPECT_EQ(ids, (QStringList { "default", "white", "eye", "night", "a", "b", "t", "x" }));
    EXPECT_EQ(themes[3].doc()["content"]["attributes"]["fontSize"], 30) << "the edited preset from its file";
    EXPECT_TRUE(log.text().contains(QStringLiteral("getAllTheme error: ")));
}

TEST_F(Read3rdThemeTest, ThemeIsAppliedSavedOncePerSecondPerIdAndRemoved)
{
    Reader3rdLogic &r = openShort();
    EXPECT_EQ(r.themes()->theme().id(), "t");
    // Copying a theme copies a handle to its document, so the edits below reach the reader's list
    // even though this object is const.
    const ReaderTheme shown = r.themes()->theme();
    ASSERT_TRUE(shown.sameDocument(r.themes()->list().at(4))) << "the shown theme is the list's entry";

    testsupport::LogCapture log;
    // Ten edits 90 ms apart take 900 ms, less than the wait of a second, so the save is still
    // pending after the loop. The last edit sets 20 + 9, the 29 the file must hold.
    for (int i = 0; i < 10; ++i) {
        shown.doc()["content"]["attributes"]["fontSize"] = 20 + i;
        r.themes()->saveTheme(shown);
        advance(90);
    }
    EXPECT_TRUE(r.themes()->layoutDirty());
    EXPECT_TRUE(ReaderThemeStore::instance().hasPendingSave(QStringLiteral("t")));
    advance(1000);
    // Ten requests end in a single write, made with the document as it is when the wait runs out.
    EXPECT_EQ(log.lines().count(QStringLiteral("saveTheme: t")), 1);
    EXPECT_TRUE(fileText(themePath(QStringLiteral("t"))).contains(QStringLiteral("\"fontSize\":29")));

    // Two themes edited together write two files; removing one drops its pending save.
    const ReaderTheme white = r.themes()->list().at(1);
    r.themes()->saveTheme(shown);
    r.themes()->saveTheme(white);
    // Both saves are pending at this point. If the one for "t" were kept, it would write the file
    // again after the removal.
    r.themes()->removeTheme(shown);
    EXPECT_EQ(r.themes()->theme().id(), "default") << "the removed theme was shown";
    // Longer than the wait, so a late write would have happened by now. The file of "t" existed
    // before, which makes its absence the work of the removal.
    advance(1200);
    EXPECT_FALSE(QFile::exists(themePath(QStringLiteral("t"))));
    EXPECT_TRUE(QFile::exists(themePath(QStringLiteral("white"))));
    for (const ReaderTheme &t : r.themes()->list())
        EXPECT_NE(t.id(), "t");

    // The panels' theme closes: the pages are laid out again.
    r.setPanel(ReadPanel::menu);
    r.setPanel(ReadPanel::none);
    EXPECT_FALSE(r.themes()->layoutDirty());
}

TEST_F(Read3rdThemeTest, ApplyingWaitsForThePresetsAndBasicThemesAreNeverWritten)
{
    // The id becomes the file's name, so anything that could lead to another folder is refused.
    // "basic" is refused as well, while a plain number is accepted.
    EXPECT_FALSE(ReaderThemeStore::writableId(QStringLiteral("../x")));
    EXPECT_FALSE(ReaderThemeStore::writableId(QStringLiteral("..")));
    EXPECT_FALSE(ReaderThemeStore::writableId(QStringLiteral("a/b")));
    EXPECT_FALSE(ReaderThemeStore::writableId(QStringLiteral("basic")));
    EXPECT_TRUE(ReaderThemeStore::writableId(QStringLiteral("1700000000000")));

    ReaderTheme evil = ReaderThemeExt::normal();
    evil.doc()["id"] = "../../evil";
    // writeNow() returns the error as text, and an empty text means success. The next check looks
    // where that id would have led from the theme folder.
    EXPECT_FALSE(ReaderThemeStore::writeNow(evil).isEmpty());
    EXPECT_FALSE(QFile::exists(QDir(Folder::theme().directory()).filePath("../../evil.json")));

    // This has to come before the open, which then shows a theme whose id starts with "basic".
    PrefsReadControl::reader3rd(false);
    Reader3rdLogic &r = openShort();
    EXPECT_TRUE(r.themes()->theme().id().startsWith(QStringLiteral("basic")));
    testsupport::LogCapture log;
    r.themes()->saveTheme(r.themes()->theme());
    // A save that had been scheduled would be logged within this time, so a silent log shows that
    // the request was dropped at once.
    advance(1100);
    EXPECT_FALSE(log.text().contains(QStringLiteral("saveTheme")));
    EXPECT_TRUE(QDir(Folder::theme().directory()).entryList({ QStringLiteral("basic*") }).isEmpty());
}

TEST_F(Read3rdThemeTest, ChoosingAThemeFixesTheModeAndFollowsTheBook)
{
    Reader3rdLogic &r = openShort();
    PrefsSystem::themeMode(ThemeMode::system);
    // The mode was left to the system until here; choosing a theme by hand pins it to light.
    r.themes()->changeTheme(r.themes()->list().at(2)); // "eye"
    EXPECT_EQ(PrefsReadLayout::theme(), "eye");
    EXPECT_EQ(PrefsSystem::themeMode(), ThemeMode::light);
    // The preference changes within the call, but the shown theme follows later and has to be
    // waited for.
    ASSERT_TRUE(waitUntil([&] { return r.themes()->theme().id() == QLatin1String("eye"); }));

    PrefsSystem::followReaderTheme(true);
    ReaderTheme plain = ReaderThemeExt::normal();
    // A colour that cannot be read gives white as the app's light seed instead of leaving the
    // previous one.
    plain.doc()["global"]["attributes"]["backgroundColor"] = "not a colour";
    r.themes()->updateAbilityAndGlobal(plain);
    EXPECT_EQ(PrefsSystem::lightSeedColor(), QColor(Qt::white));
}

TEST_F(Read3rdThemeTest, ArchiveHoldsTheThemeAndTheFilesItNames)
{
    const auto put = [](const Folder &folder, const QString &name, const QByteArray &data) {
        QFile f(folder.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    };
    put(Folder::font(), QStringLiteral("My.ttf"), "font bytes");
    put(Folder::image(), QStringLiteral("paper.png"), "png bytes");
    ReaderTheme theme = ReaderThemeExt::normal();
    auto &doc = theme.doc();
    // The same font is named twice and still makes one entry. "kai", "Gone.ttf" and "Dark.ttf"
    // have no file in the font folder and are left out, so the archive holds one font, one image
    // and the JSON: three entries.
    doc["content"]["attributes"]["fontFamily"] = "My.ttf";
    doc["title"]["attributes"]["fontFamily"] = "My.ttf";
    doc["talk"]["attributes"]["fontFamily"] = "kai";
    doc["subTitle"]["attributes"]["fontFamily"] = "Gone.ttf";
    doc["global"]["attributes"]["backgroundImage"] = "paper.png";
    doc["darkContent"]["attributes"]["fontFamily"] = "Dark.ttf";
    const QStringList before = QDir(Folder::theme().directory()).entryList(QDir::Files);

    // A fixed time makes the names predictable: its digits appear in the archive's name, the JSON
    // entry's name and the id inside.
    const QString path = ReaderThemeArchive::write(theme, QDateTime(QDate(2026, 3, 1), QTime(10, 0, 0)));
    EXPECT_TRUE(path.endsWith(QStringLiteral("/ZhuTi-20260301100000.theme")));
    const auto entries = testsupport::zipEntries(path);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries.at(QStringLiteral("My.ttf")), "font bytes");
    EXPECT_EQ(entries.at(QStringLiteral("paper.png")), "png bytes");
    const QString json = entries.at(QStringLiteral("theme-20260301100000.json"));
    // The packed theme carries a new id, so reading it back adds a theme and does not overwrite
    // the one it was made from.
    EXPECT_TRUE(json.contains(QStringLiteral("\"id\":\"theme-20260301100000\"")));
    EXPECT_TRUE(json.contains(QStringLiteral("\"pin\":false")));
    EXPECT_EQ(QDir(Folder::theme().directory()).entryList(QDir::Files), before) << "no copy left in the theme folder";

    // Read back elsewhere: each file lands in its folder.
    QFile::remove(Folder::font().filePath(QStringLiteral("My.ttf")));
    // The font was removed just before, so finding it again below proves that read() put it there.
    const ReaderThemeArchive::Imported imported = ReaderThemeArchive::read(path);
    EXPECT_EQ(imported.themes, QStringList { "theme-20260301100000.json" });
    EXPECT_EQ(fileText(Folder::font().filePath(QStringLiteral("My.ttf"))), "font bytes");
    EXPECT_TRUE(QFile::exists(Folder::theme().filePath(QStringLiteral("theme-20260301100000.json"))));
}

TEST_F(Read3rdThemeTest, ArchiveReadConfinesEntriesAndRefusesBadArchives)
{
    using localbooktest::ZipEntry;
    const QString dir = QDir(Folder::temp().directory()).filePath(QStringLiteral("in"));
    QDir().mkpath(dir);
    // Uses EXPECT_TRUE because a lambda that returns a value cannot use ASSERT_TRUE.
    const auto archive = [&](const QString &name, const QByteArray &bytes) {
        const QString path = QDir(dir).filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    };
    // Only the last part of an entry's name is kept, and its extension picks the folder:
    // "../../escape.ttf" becomes "escape.ttf" among the fonts, "/abs/t.json" becomes "t.json"
    // among the themes. "notes.txt" fits no folder and is in none of the lists.
    const QString nested = archive(QStringLiteral("n.theme"),
        localbooktest::zip(
            { ZipEntry { QStringLiteral("../../escape.ttf"), "x" }, ZipEntry { QStringLiteral("deep/dir/ok.png"), "p" },
                ZipEntry { QStringLiteral("notes.txt"), "n" }, ZipEntry { QStringLiteral("/abs/t.json"), "{}" } }));
    const ReaderThemeArchive::Imported got = ReaderThemeArchive::read(nested);
    EXPECT_EQ(got.fonts, QStringList { "escape.ttf" });
    EXPECT_EQ(got.images, QStringList { "ok.png" });
    EXPECT_EQ(got.themes, QStringList { "t.json" });
    EXPECT_TRUE(QFile::exists(Folder::font().filePath(QStringLiteral("escape.ttf"))));
    EXPECT_FALSE(QFile::exists(QDir(Folder::font().directory()).filePath(QStringLiteral("../../escape.ttf"))));

    // The loop runs up to and including kMaxEntries, which makes one entry too many.
    QList<ZipEntry> many;
    for (int i = 0; i <= ReaderThemeArchive::kMaxEntries; ++i)
        many.append({ QStringLiteral("f%1.png").arg(i), "x" });
    EXPECT_THROW(
        ReaderThemeArchive::read(archive(QStringLiteral("many.theme"), localbooktest::zip(many))), std::runtime_error);
    // The count has to be checked before the first file is placed, or a refused archive would
    // leave some of its images behind.
    EXPECT_FALSE(QFile::exists(Folder::image().filePath(QStringLiteral("f0.png")))) << "nothing placed";

    // One byte over the limit for a single entry.
    QByteArray big(ReaderThemeArchive::kMaxEntryBytes + 1, 'a');
    EXPECT_THROW(ReaderThemeArchive::read(archive(
                     QStringLiteral("big.theme"), localbooktest::zip({ ZipEntry { QStringLiteral("big.ttf"), big } }))),
        std::runtime_error);
    EXPECT_THROW(ReaderThemeArchive::read(archive(QStringLiteral("empty.theme"), QByteArray())), std::runtime_error);
    QByteArray damaged = localbooktest::zip({ ZipEntry { QStringLiteral("a.ttf"), QByteArray(5000, 'z') } });
    // A zip keeps its directory at the end, so cutting off the second half loses the list of
    // entries.
    damaged.truncate(damaged.size() / 2);
    EXPECT_THROW(ReaderThemeArchive::read(archive(QStringLiteral("cut.theme"), damaged)), std::runtime_error);
    EXPECT_FALSE(QFile::exists(Folder::font().filePath(QStringLiteral("a.ttf"))));
}

TEST_F(Read3rdThemeTest, PanelSchemeIsBuiltFromTheThemesSeedInLightAndDark)
{
    Reader3rdLogic &r = openShort();
    struct Case {
        const char *light;
        const char *dark;
        ThemeMode mode;
        PksAlgorithm algorithm;
        QColor seed; // invalid: no scheme
        double hue; // of the primary colour, degrees; negative: not checked
    };
    // The mode picks the colour: the light one in the first row, the dark one in the second. In
    // the third the dark colour cannot be read and the light one stands in. The fourth writes the
    // same colour as #F5DEB3 in rgb() form, and the last has no colour to build from.
    const Case cases[] = {
        { "#2E7D32", "#102030", ThemeMode::light, PksAlgorithm::chroma, QColor(0x2E, 0x7D, 0x32), 140 },
        { "#2E7D32", "#1565C0", ThemeMode::dark, PksAlgorithm::chroma, QColor(0x15, 0x65, 0xC0), 260 },
        { "#F5DEB3", "not a colour", ThemeMode::dark, PksAlgorithm::material, QColor(0xF5, 0xDE, 0xB3), -1 },
        { "rgb(245, 222, 179)", "#000000", ThemeMode::light, PksAlgorithm::material, QColor(0xF5, 0xDE, 0xB3), -1 },
        { "", "", ThemeMode::light, PksAlgorithm::chroma, QColor(), -1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.light) + " / " + c.dark);
        // Mode and algorithm are read while the scheme is built, so both are set before the theme
        // is handed over.
        PrefsSystem::themeMode(c.mode);
        PrefsSystem::algorithm(c.algorithm);
        ReaderTheme theme = ReaderThemeExt::normal();
        theme.doc()["global"]["attributes"]["backgroundColor"] = c.light;
        theme.doc()["darkGlobal"]["attributes"]["backgroundColor"] = c.dark;
        r.themes()->updateAbilityAndGlobal(theme);
        const std::optional<MaterialColors::ColorScheme> &scheme = r.themes()->panelScheme();
        if (!c.seed.isValid()) {
            EXPECT_FALSE(scheme.has_value());
            continue;
        }
        ASSERT_TRUE(scheme.has_value());
        const bool dark = c.mode == ThemeMode::dark;
        const auto style = c.algorithm == PksAlgorithm::material ? MaterialColors::SchemeStyle::material
                                                                 : MaterialColors::SchemeStyle::chroma;
        EXPECT_EQ(scheme->roles(), MaterialColors::ColorScheme::fromSeed(c.seed.rgba(), dark, style).roles());
        EXPECT_EQ(scheme->dark, dark);
        // Panels read dark text on a light container in light mode, and the other way round.
        const bool lightContainer = qGray(scheme->secondaryContainer.rgb()) > qGray(scheme->onSecondaryContainer.rgb());
        // The comparison is by grey value, so it holds for any seed, whatever its hue.
        EXPECT_EQ(lightContainer, !dark);
        if (c.hue >= 0) {
            // This check does not rely on fromSeed(), which the comparison above uses for its
            // expected value. With 140 expected, a hue from 110 to 170 passes.
            EXPECT_NEAR(MaterialColors::Hct::fromArgb(scheme->primary.rgba()).hue, c.hue, 30);
        }
    }
}
