/*
 * Drives the app binary through importing one file of each kind, first by the picker and then by a
 * drop on the window, and checks the result in the stores and folders on disk. The test writes its
 * inputs, starts the app, steps it by output lines and changed screen grabs, closes it, and only
 * then reads the database. A second start drops files that must be refused, and the stores are
 * compared with what was counted after the first run.
 */
#include "business/dbm/BookDbm.h"
#include "business/dbm/BookSourceDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/dbm/ReplaceRuleDbm.h"
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsSystem.h"
#include "fs/Folder.h"
#include "fs/FsEntities.h"
#include "tests/business/localbook/LocalBookTestUtil.h"
#include "tests/support/AppDriver.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TestUtil.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testsupport::AppDriver;
using testsupport::await;

namespace {

// Where the journey clicks in a 1280 x 800 window with an empty shelf.
constexpr QPoint kEmptyShelfImport(554, 451);
// Valid only once the prompt opened by kEmptyShelfImport is drawn. Both points are fixed pixels,
// so a change of layout or window size moves the buttons away from them.
constexpr QPoint kChoiceConfirm(801, 483);

// The temp folder stands in only when READER_GRAB_DIR is unset; the name "prompt" then gives
// import-journey-prompt.png there.
QString grabPath(const QString &name)
{
    const QString dir = qEnvironmentVariable("READER_GRAB_DIR", QDir::tempPath());
    return dir + QStringLiteral("/import-journey-") + name + QStringLiteral(".png");
}

// A failed ASSERT leaves only this helper: the failure is recorded, but the calling test goes on.
// The bytes are on disk when it returns, as f closes at the end of the scope.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// An unreadable file and an empty one look the same to the caller.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray pngBytes(Qt::GlobalColor color)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(color);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    // The format is named because a buffer has no file suffix to take it from.
    image.save(&buffer, "PNG");
    return out;
}

QByteArray ruleJson(const QString &name)
{
    // One arg() call fills both %1 places: "rule-P" becomes the name and "rule-P-a" the pattern.
    return QStringLiteral(R"([{"name":"%1","pattern":"%1-a","replacement":"b"}])").arg(name).toUtf8();
}

QByteArray sourceJson(const QString &url)
{
    // The weight of 5 is there to be dropped: expectKinds wants the stored source to have weight
    // 0.
    return QStringLiteral(R"([{"bookSourceUrl":"%1","bookSourceName":"Imported %1","weight":5}])").arg(url).toUtf8();
}

// One file of every kind the journey imports, named with `tag`, in `folder`; a ZIP holding a
// book, a rule and an image besides.
void writeKinds(const QString &folder, const QString &tag)
{
    writeFile(folder + QStringLiteral("/Plain %1.txt").arg(tag), "Chapter 1\nA plain book.\nChapter 2\nMore.\n");
    writeFile(folder + QStringLiteral("/Bound %1.epub").arg(tag),
        localbooktest::epub(QStringLiteral("Bound %1").arg(tag),
            { { QStringLiteral("One"), QStringLiteral("<p>First.</p>") },
                { QStringLiteral("Two"), QStringLiteral("<p>Second.</p>") } }));
    // The tag is part of the URL, which is the key expectKinds looks the source up by, so the
    // picked and the dropped source stay two entries.
    writeFile(folder + QStringLiteral("/sources-%1.json").arg(tag),
        sourceJson(QStringLiteral("http://127.0.0.1:9/%1").arg(tag)));
    writeFile(folder + QStringLiteral("/rules-%1.json").arg(tag), ruleJson(QStringLiteral("rule-") + tag));
    writeFile(folder + QStringLiteral("/Face-%1.ttf").arg(tag),
        readFile(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")));
    writeFile(folder + QStringLiteral("/picture-%1.png").arg(tag), pngBytes(Qt::red));
    // The book sits in a subfolder of the archive, yet expectKinds looks for it as "Zipped P.txt",
    // without "inner/".
    writeFile(folder + QStringLiteral("/bundle-%1.zip").arg(tag),
        localbooktest::zip({ { QStringLiteral("inner/Zipped %1.txt").arg(tag), "Chapter 1\nFrom the archive.\n" },
            { QStringLiteral("zipped-rules.json"), ruleJson(QStringLiteral("zipped-") + tag) },
            { QStringLiteral("zipped-%1.png").arg(tag), pngBytes(Qt::blue) } }));
}

// What the journey expects of a set of kinds once imported.
void expectKinds(const QString &tag)
{
    for (const QString &book :
        { QStringLiteral("Plain %1.txt"), QStringLiteral("Bound %1.epub"), QStringLiteral("Zipped %1.txt") }) {
        // Books are looked up by file name with its suffix, such as "Plain P.txt".
        const std::optional<Book> b = await(Dbm::book()->get(book.arg(tag)));
        ASSERT_TRUE(b) << book.arg(tag).toStdString();
        EXPECT_GE(b->order, 1) << "on the shelf";
    }
    const std::optional<BookSource> source = await(Dbm::source()->get(QStringLiteral("http://127.0.0.1:9/") + tag));
    ASSERT_TRUE(source);
    EXPECT_EQ(source->weight, 0);
    QStringList rules;
    for (const ReplaceRule &r : await(Dbm::replaceRule()->gets())) {
        rules << r.name;
        // Checked for every rule in the store, not just those of this tag: imported rules have to
        // arrive switched off.
        EXPECT_FALSE(r.isEnabled);
    }
    EXPECT_TRUE(rules.contains(QStringLiteral("rule-") + tag)) << rules.join(' ').toStdString();
    EXPECT_TRUE(rules.contains(QStringLiteral("zipped-") + tag)) << rules.join(' ').toStdString();
    // The hyphen of the source file is an underscore once stored: Face-P.ttf is expected as
    // Face_P.ttf, and the images follow the same pattern.
    EXPECT_TRUE(QFile::exists(Folder::font().filePath(QStringLiteral("Face_%1.ttf").arg(tag))));
    EXPECT_TRUE(QFile::exists(Folder::image().filePath(QStringLiteral("picture_%1.png").arg(tag))));
    EXPECT_TRUE(QFile::exists(Folder::image().filePath(QStringLiteral("zipped_%1.png").arg(tag))));
}

// Streamed after an assertion, so the output is converted only when that assertion fails.
std::string log(AppDriver &app)
{
    return app.output().toStdString();
}

AppDriver::Options options()
{
    // Set in the test's own process, not in o.environment. It still precedes the app's start, as
    // options() is evaluated before the AppDriver it is passed to is constructed.
    qputenv("QT_LOGGING_RULES", "com.brevan.reader.screen.info=true;com.brevan.reader.dialog.info=true");
    AppDriver::Options o;
    o.environment.insert(QStringLiteral("READER_OFFLINE"), QStringLiteral("1"));
    return o;
}

// Closes the results dialog with Enter once its button is live.
void closeResults(AppDriver &app, const QString &name)
{
    ASSERT_TRUE(app.waitForOutput("--> dialog confirmable: import-results", 30s)) << log(app);
    // Taken before Enter is sent, as the grab the closed dialog is compared with; taken later, it
    // could already show the change.
    const QImage shown = app.grabStill();
    app.grabTo(grabPath(name));
    app.key(QStringLiteral("Return"));
    app.changedFrom(shown, 0.01);
}

} // namespace

// Every kind of file comes in by the shelf's picker and by a drop on the window and lands
// where it belongs; a binary file and a damaged ZIP are refused with their reason and change
// nothing.
TEST(ImportJourney, EveryKindByPickerAndByDrop)
{
    FsEntities::initDirsSync();
    Prefs::setupSync();
    // The refusal messages checked further down are English text, so the language is fixed here,
    // before the app starts.
    PrefsSystem::locale(LocaleId { QStringLiteral("en"), QStringLiteral("US") });
    Prefs::reset();
    Dbm::closeAll();
    // Separate folders and tags keep the two ways of importing apart: a kind that fails only by
    // drop shows up as a missing "D" entry.
    const QString picks = QDir::homePath() + QStringLiteral("/picks");
    const QString drops = QDir::homePath() + QStringLiteral("/drops");
    writeKinds(picks, QStringLiteral("P"));
    writeKinds(drops, QStringLiteral("D"));

    {
        AppDriver app(QStringLiteral(READER_APP_BINARY), options());
        ASSERT_TRUE(app.waitForWindow()) << log(app);
        ASSERT_TRUE(app.waitForRoute(QStringLiteral("/"))) << log(app);
        const QImage shelf = app.grabStill();
        app.click(kEmptyShelfImport);
        const QImage prompt = app.changedFrom(shelf, 0.05);
        app.grabTo(grabPath("prompt"));
        app.click(kChoiceConfirm);
        ASSERT_TRUE(app.waitForOutput("picker: importFilesPicker shown", 10s)) << log(app);
        const QImage picker = app.changedFrom(prompt, 0.05);
        // Opens the picker's path entry, so the folder is reached by typing it instead of by
        // clicking through the tree.
        app.key(QStringLiteral("ctrl+l"));
        app.type(picks);
        app.key(QStringLiteral("Return"));
        app.changedFrom(picker, 0.01);
        // Every file of the folder ticked from the keyboard: seven files.
        for (int i = 0; i < 7; ++i) {
            // Space ticks the current file and Down moves on. The count of seven has to match the
            // files writeKinds puts in the folder: text, EPUB, two JSON, font, image and ZIP.
            app.key(QStringLiteral("space"));
            app.key(QStringLiteral("Down"));
        }
        app.grabStill();
        app.grabTo(grabPath("picked"));
        app.key(QStringLiteral("Return"));
        closeResults(app, QStringLiteral("picked-results"));

        // The second set by a drop on the window.
        QStringList dropped;
        for (const QString &name : QDir(drops).entryList(QDir::Files, QDir::Name))
            dropped << QDir(drops).filePath(name);
        // Stops here if the folder does not hold the full set, before a short drop turns up later
        // as missing imports.
        ASSERT_EQ(dropped.size(), 7);
        ASSERT_TRUE(app.dropFiles(QPoint(640, 400), dropped)) << log(app);
        closeResults(app, QStringLiteral("dropped-results"));
        EXPECT_TRUE(app.qmlWarnings().isEmpty()) << app.qmlWarnings().join(QLatin1Char('\n')).toStdString();
        ASSERT_TRUE(app.close()) << log(app);
    }
    expectKinds(QStringLiteral("P"));
    expectKinds(QStringLiteral("D"));
    // Taken after both good imports, so the refusals are measured against filled stores, where a
    // lost entry would show as well as an added one.
    const qsizetype books = await(Dbm::book()->gets()).size();
    const QStringList images = QDir(Folder::image().directory()).entryList(QDir::Files);
    const QStringList fonts = QDir(Folder::font().directory()).entryList(QDir::Files);
    Dbm::closeAll();

    // A binary file and a damaged archive: refused with their reasons, nothing changes.
    const QString bad = QDir::homePath() + QStringLiteral("/bad");
    // The literal is split because "\x7FE" would be read as one longer hex escape. The explicit
    // length of 9 keeps the zero bytes, and 300 repeats make 2700 bytes.
    writeFile(bad + QStringLiteral("/program.txt"),
        QByteArray("\x7F"
                   "ELF\0\0\x01\0\0",
            9)
            .repeated(300));
    // Without the length of 4 the leading zero byte would end the string at once and leave the
    // file empty.
    writeFile(bad + QStringLiteral("/blob.bin"), QByteArray("\x00\x01\x02\x03", 4).repeated(100));
    const QByteArray whole = localbooktest::zip(
        { { QStringLiteral("Lost.txt"), QByteArray(5000, 'a') }, { QStringLiteral("lost.png"), pngBytes(Qt::green) } });
    // A ZIP keeps its central directory at the end, so the first half still starts like an archive
    // but has lost its index.
    writeFile(bad + QStringLiteral("/damaged.zip"), whole.left(whole.size() / 2));
    {
        AppDriver app(QStringLiteral(READER_APP_BINARY), options());
        ASSERT_TRUE(app.waitForWindow()) << log(app);
        ASSERT_TRUE(app.waitForRoute(QStringLiteral("/"))) << log(app);
        app.grabStill();
        ASSERT_TRUE(app.dropFiles(QPoint(640, 400),
            { bad + QStringLiteral("/program.txt"), bad + QStringLiteral("/blob.bin"),
                bad + QStringLiteral("/damaged.zip") }))
            << log(app);
        // The error toast is awaited before the results dialog is closed, so the refusal has been
        // reported by the time the output is read.
        ASSERT_TRUE(app.waitForOutput("toast: error", 20s)) << log(app);
        closeResults(app, QStringLiteral("refused-results"));
        const QString out = app.output();
        EXPECT_TRUE(out.contains(QStringLiteral("program.txt is not a text file"))) << log(app);
        EXPECT_TRUE(out.contains(QStringLiteral("damaged.zip — damaged archive"))) << log(app);
        ASSERT_TRUE(app.close()) << log(app);
    }
    EXPECT_EQ(await(Dbm::book()->gets()).size(), books);
    EXPECT_EQ(QDir(Folder::image().directory()).entryList(QDir::Files), images);
    EXPECT_EQ(QDir(Folder::font().directory()).entryList(QDir::Files), fonts);
    // The book count covers the database only; this catches a file copied into the book folder
    // without an entry.
    EXPECT_FALSE(QFile::exists(Folder::book().filePath(QStringLiteral("program.txt"))));
    Dbm::closeAll();
}
