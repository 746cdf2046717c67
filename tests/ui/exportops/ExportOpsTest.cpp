/*
 * Runs the book export, sharing and download-export flows through their dialogs and checks the
 * files written, the toasts shown and what is left in the temporary folders. A typical test stores
 * its data, opens a host window and launches a coroutine that stops at a dialog. The test then
 * answers with choose() or answerSave() and polls with waitUntil() until the task's result has a
 * value. That order matters: a task waiting on a dialog cannot finish until it is answered, so
 * direct await() is kept for paths that ask nothing. SetUp swaps shared hooks and singletons into
 * a known state, since these outlive a single test.
 */
#include "ui/exportops/ExportOps.h"
#include "ui/exportops/ShareFile.h"

#include "business/book/BookOnRead.h"
#include "business/cachebook/CacheBookService.h"
#include "business/dbm/BookDbm.h"
#include "business/dbm/ChapterContentDbm.h"
#include "business/dbm/ChapterDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/download/DownloadService.h"
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsSystem.h"
#include "common/DateTimeExt.h"
#include "context/AppContext.h"
#include "fs/Folder.h"
#include "fs/FsEntities.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestUtil.h"
#include "tests/support/ZipEntries.h"
#include "tests/ui/components-shared/ScreenTest.h"
#include "ui/components-shared/AppTheme.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/components-shared/Toast.h"
#include "ui/shelfops/BookShelfOps.h"
#include "ui/shelfops/ShelfDialogs.h"

#include <QDir>
#include <QFile>
#include <QQuickWindow>
#include <QSet>
#include <QTcpServer>
#include <QTest>
#include <QUrl>

#include <map>

using testsupport::await;
using testsupport::drainEvents;
using testsupport::waitUntil;
using testsupport::zipEntries;

namespace {

// AppDialogHost builds the dialogs inside this window, so a search that starts at the window can
// reach them.
constexpr const char *kHostWindow = R"(
    import QtQuick
    import QtQuick.Controls
    import Reader.Shared
    ApplicationWindow {
        width: 480; height: 720; visible: true
        AppDialogHost {}
    }
)";

// Stands in for a delay: the coroutine finishes at once, so code that awaits the sleeper carries
// on without real time passing.
QCoro::Task<void> noWait()
{
    co_return;
}

// Turns a task without a result into one that yields true, so the tests can poll has_value() on it
// like on any other launched task. The task is moved into this coroutine, which keeps it alive
// until it has finished.
QCoro::Task<bool> done(QCoro::Task<void> task)
{
    co_await std::move(task);
    co_return true;
}

// A file that cannot be opened gives a marker text rather than an empty string, so a missing file
// cannot pass for an empty one in a comparison.
QString readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<unreadable>");
}

// Creates missing parent folders and replaces the content of an existing file. A failed ASSERT
// leaves this function but not the calling test. The file is flushed and closed when f goes out of
// scope.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Files left in a folder (and below it).
QStringList filesIn(const QString &folder)
{
    QStringList out;
    const QDir dir(folder);
    // QDir leaves hidden entries out unless asked, and a leftover dot file should count too.
    // Folders are descended into but not listed, so an empty subfolder adds nothing, and a missing
    // folder gives an empty list.
    for (const QFileInfo &info : dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (info.isDir())
            out += filesIn(info.filePath());
        else
            out << info.filePath();
    }
    return out;
}

// Fixture with the host window, the dialog helpers and the stored sample books. The helpers answer
// dialogs by object name, so renaming an object in the QML breaks them.
class ExportOpsTest : public ScreenTest
{
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        // File names proposed by the exports carry a time stamp, and the tests compute the
        // expected stamp from this same clock.
        AppContext::current().setClock(std::make_unique<ManualClock>());
        // Records each requested delay instead of sleeping. The lambda captures this fixture, so
        // it may be called only while the test lives; each SetUp installs its own.
        BookOnRead::sleeper = [this](std::chrono::milliseconds ms) {
            waits << ms;
            return noWait();
        };
        CacheBookService::chapterPause = std::chrono::milliseconds(0);
        // Kept apart from the temporary folder, so a test can check separately what was saved and
        // what was left behind.
        out = QDir(testsupport::homeDir()).filePath(QStringLiteral("chosen"));
        QDir().mkpath(out);
        // The toast is a singleton, so a message from an earlier test could otherwise be taken for
        // this one's.
        Toast::instance()->dismiss();
    }
    // Must come before answering any dialog, since dialog() and visibleNamed() search below the
    // window created here.
    void showHost()
    {
        ShelfDialogs::install();
        showWindow(kHostWindow);
    }

    // The shown item of that name (closed dialogs may linger until deleted).
    QObject *visibleNamed(const QString &name)
    {
        auto *win = qobject_cast<QQuickWindow *>(window.get());
        if (!win)
            return nullptr;
        // Walks the visual tree breadth first: items are taken from the front and their children
        // added at the back. isVisible() is also false when an ancestor is hidden, which rules out
        // a field inside a closed dialog.
        QList<QQuickItem *> todo { win->contentItem() };
        while (!todo.isEmpty()) {
            QQuickItem *item = todo.takeFirst();
            if (item->objectName() == name && item->isVisible())
                return item;
            todo += item->childItems();
        }
        return nullptr;
    }

    // The open dialog of that name, once the host has built it.
    QObject *dialog(const char *name)
    {
        QObject *found = nullptr;
        // A popup is already visible during its opening transition, so opened is awaited as well.
        // A dialog type without that property gives an invalid variant and passes on visible
        // alone. If the wait runs out, the last search result is returned, which is null when
        // nothing of that name exists, so callers check it.
        waitUntil([&] {
            found = findDeep(window.get(), QString::fromLatin1(name));
            return found != nullptr && found->property("visible").toBool()
                && (!found->property("opened").isValid() || found->property("opened").toBool());
        });
        return found;
    }

    // Presses a button of the choice dialog.
    void choose(const char *key)
    {
        QObject *d = dialog("choiceDialog");
        ASSERT_TRUE(d);
        // Button names are the prefix plus the translation key: "common_cancel" looks for
        // "choice_common_cancel".
        QObject *b = findDeep(d, QStringLiteral("choice_") + QLatin1String(key));
        ASSERT_TRUE(b) << key;
        // Emits the signal by name, so the button's handler runs without mouse events or screen
        // positions.
        QMetaObject::invokeMethod(b, "clicked");
    }

    // Answers the save-as dialog with `path`, or cancels it with an empty path; the file name
    // it proposed.
    QString answerSave(const QString &path)
    {
        QObject *d = dialog("saveFileDialog");
        // EXPECT followed by a plain return, because a fatal ASSERT cannot be used in a function
        // that returns a value.
        EXPECT_TRUE(d);
        if (!d)
            return {};
        // Read before anything is changed, since the steps below alter the selection. The property
        // is a URL, and fileName() drops its folder.
        const QString proposed = d->property("selectedFile").toUrl().fileName();
        if (path.isEmpty()) {
            QMetaObject::invokeMethod(d, "reject");
            return proposed;
        }
        // As the user would: go to the folder, type the name, accept.
        d->setProperty("currentFolder", QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
        // An earlier save dialog may still await deletion with a field of the same name, hence the
        // search for a visible one.
        QObject *field = visibleNamed(QStringLiteral("fileNameTextField"));
        EXPECT_TRUE(field);
        if (field) {
            field->setProperty("text", QFileInfo(path).fileName());
            // Setting text from code does not emit editingFinished, so it is emitted by hand
            // before the dialog is accepted.
            QMetaObject::invokeMethod(field, "editingFinished");
        }
        QMetaObject::invokeMethod(d, "accept");
        return proposed;
    }

    // The index counts from 0 but the title from 1: index 0 of "三章.txt" gets the url "三章.txt#0"
    // and the title "第1章". Pass 1 as isGain for a chapter whose text is stored, and 0 otherwise.
    static std::shared_ptr<Chapter> chapter(const QString &bookUrl, int index, qint64 isGain)
    {
        auto c = std::make_shared<Chapter>();
        c->bookUrl = bookUrl;
        c->url = bookUrl + QStringLiteral("#%1").arg(index);
        c->index = index;
        c->title = QStringLiteral("第%1章").arg(index + 1);
        c->isGain = isGain;
        return c;
    }

    // The row repeats the chapter's url and bookUrl, so text and chapter stay matched. It goes
    // into the content database, apart from the chapter list that storedBook() writes.
    static void storeText(const Chapter &c, const QString &text)
    {
        ChapterContent row;
        row.url = c.url;
        row.bookUrl = c.bookUrl;
        row.title = c.title;
        row.content = text;
        await(Dbm::_getContentDbm().content()->upsert(row));
    }

    // A local book whose chapter list is stored with `cached` of its chapters holding text.
    static std::shared_ptr<Book> storedBook(const QString &name, int chapters, int cached, const QString &url = {})
    {
        auto b = std::make_shared<Book>();
        b->name = name;
        // Passing a url allows two books of one name whose chapters do not overwrite each other,
        // because chapter urls are built from it.
        b->bookUrl = url.isEmpty() ? name + QStringLiteral(".txt") : url;
        b->origin = QStringLiteral("local");
        std::vector<Chapter> rows;
        for (int i = 0; i < chapters; ++i) {
            // The first `cached` chapters get text. With 3 chapters and 1 cached, index 0 has
            // isGain 1 and the text "正文1", while 1 and 2 have isGain 0 and no content row.
            auto c = chapter(b->bookUrl, i, i < cached ? 1 : 0);
            if (i < cached)
                storeText(*c, QStringLiteral("正文%1").arg(i + 1));
            rows.push_back(*c);
        }
        await(Dbm::chapter()->upsertAll(rows));
        // The book itself is not stored and its chapters list is not filled. A test that needs the
        // book row adds it through Dbm::book().
        return b;
    }

    static QString tempFolder() { return Folder::temp().directory(); }

    // Delays asked for through the sleeper hook, in order.
    QList<std::chrono::milliseconds> waits;
    QString out;
};

} // namespace

TEST_F(ExportOpsTest, UncachedChaptersAskFirstAndEachChoiceDoesItsPart)
{
    auto b = storedBook(QStringLiteral("三章"), 3, 1);
    await(Dbm::book()->add(*b));
    Toast::showServiceToasts(); // as start-up does: the book cache's toasts reach the app's toast
    CacheBookService &service = CacheBookService::shared();
    // Created before the window, so warnings raised while the QML loads are collected too; the
    // last line of the test checks them.
    WarningCollector warnings;
    showHost();

    // Cancel: nothing written, nothing said.
    auto cancelled = launch(done(BookOnRead::exportBook(b)));
    QObject *d = dialog("choiceDialog");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->property("title").toString(), QStringLiteral("Attention"));
    // 3 chapters less 1 cached leaves 2.
    EXPECT_EQ(findDeep(d, QStringLiteral("choiceText"))->property("text").toString(),
        QStringLiteral("2 chapters are not cached yet and will be exported without text. Continue?"));
    for (const char *key : { "choice_common_cancel", "choice_book_cache", "choice_common_continue" })
        EXPECT_TRUE(findDeep(d, QString::fromLatin1(key))) << key;
    // The book was handed in with no chapters in memory, so 3 shows that the export loaded them
    // before counting.
    EXPECT_EQ(b->chapters.size(), 3); // the stored list was read
    choose("common_cancel");
    ASSERT_TRUE(waitUntil([&] { return cancelled->has_value(); }));
    // Cancelling must not have queued the book for caching.
    EXPECT_EQ(service.find(b->bookUrl), nullptr);
    EXPECT_FALSE(Toast::instance()->showing());

    // Cache: caching starts, nothing is exported.
    auto caching = launch(done(BookOnRead::exportBook(b)));
    choose("book_cache");
    ASSERT_TRUE(waitUntil([&] { return caching->has_value(); }));
    ASSERT_TRUE(service.find(b->bookUrl));
    EXPECT_EQ(service.find(b->bookUrl)->totalChapterNum, 3);
    // The chapter that already had text counts as cached from the start.
    EXPECT_EQ(service.find(b->bookUrl)->cachedChapterNum, 1);
    EXPECT_EQ(Toast::instance()->message(), QStringLiteral("Started caching <三章>"));
    EXPECT_EQ(findDeep(window.get(), QStringLiteral("saveFileDialog")), nullptr);
    EXPECT_TRUE(filesIn(tempFolder()).isEmpty());

    // Continue: the text lands where the save-as dialog says, exactly.
    auto exported = launch(done(BookOnRead::exportBook(b)));
    // The prompt comes up again, because the second and third chapters still have no text.
    choose("common_continue");
    const QString target = QDir(out).filePath(QStringLiteral("mine.txt"));
    EXPECT_EQ(answerSave(target), QStringLiteral("三章.txt"));
    ASSERT_TRUE(waitUntil([&] { return exported->has_value(); }));
    // Each chapter is its title, a blank line, its text and another blank line. With empty text
    // the two pairs of line breaks meet, which gives the four after "第2章" and "第3章".
    EXPECT_EQ(readAll(target), QStringLiteral("第1章\n\n正文1\n\n第2章\n\n\n\n第3章\n\n\n\n"));
    EXPECT_EQ(Toast::instance()->message(), QStringLiteral("Export book succeeded"));
    EXPECT_EQ(Toast::instance()->kind(), QStringLiteral("success"));
    EXPECT_FALSE(Toast::instance()->progressShowing());
    EXPECT_TRUE(filesIn(tempFolder()).isEmpty());
    // A closed dialog is deleted later, so its disappearance is polled for rather than checked
    // once.
    EXPECT_TRUE(waitUntil([&] { return !findDeep(window.get(), QStringLiteral("saveFileDialog")); }));
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST_F(ExportOpsTest, ABookWithoutChaptersOnlyToastsACachedBookAsksNothingAndCachedRowsExportTheirBook)
{
    showHost();
    auto empty = storedBook(QStringLiteral("空"), 0, 0);
    // Awaited directly, as this path ends with a toast and opens no dialog.
    await(BookOnRead::exportBook(empty));
    EXPECT_EQ(Toast::instance()->message(), QStringLiteral("Nothing to export: the book has no chapters"));
    EXPECT_EQ(findDeep(window.get(), QStringLiteral("saveFileDialog")), nullptr);

    // From a cached-books row: a record whose book is gone does nothing; a stored book is
    // exported, with no prompt when every chapter is cached.
    CacheBook gone = CacheBook::empty();
    gone.bookUrl = QStringLiteral("gone.txt");
    await(ExportOps::exportCached(std::make_shared<CacheBook>(gone)));
    EXPECT_EQ(findDeep(window.get(), QStringLiteral("saveFileDialog")), nullptr);
    auto full = storedBook(QStringLiteral("全"), 2, 2);
    await(Dbm::book()->add(*full));
    // The cached-books row is not a book, so the book must be stored beforehand for the export to
    // find it.
    CacheBook row = toCacheBook(full);
    auto exported = launch(done(ExportOps::exportCached(std::make_shared<CacheBook>(row))));
    const QString target = QDir(out).filePath(QStringLiteral("全.txt"));
    // The save dialog has to be the first one to open; if a prompt came up instead, this would
    // wait in vain and fail.
    answerSave(target);
    ASSERT_TRUE(waitUntil([&] { return exported->has_value(); }));
    EXPECT_EQ(readAll(target), QStringLiteral("第1章\n\n正文1\n\n第2章\n\n正文2\n\n"));
}

TEST_F(ExportOpsTest, ACancelledOrFailedSaveIsAFailureAndLeavesNoTemporaryFile)
{
    auto b = storedBook(QStringLiteral("书"), 1, 1);
    showHost();

    auto cancelled = launch(done(BookOnRead::_export(b)));
    answerSave(QString());
    ASSERT_TRUE(waitUntil([&] { return cancelled->has_value(); }));
    // A cancelled save gives the same toast as a failed one; the log line checked further down
    // belongs to the write error.
    EXPECT_EQ(Toast::instance()->message(), QStringLiteral("Export book failed"));
    EXPECT_EQ(Toast::instance()->kind(), QStringLiteral("error"));
    EXPECT_TRUE(filesIn(tempFolder()).isEmpty());
    EXPECT_TRUE(filesIn(out).isEmpty());

    // A place that cannot be written (its folder is a file): the error path.
    writeFile(QDir(out).filePath(QStringLiteral("plain")), "not a folder");
    // Started after the cancelled run, so the captured text belongs to the failing export.
    testsupport::LogCapture log;
    auto failed = launch(done(BookOnRead::_export(b)));
    // "plain" is a file, so nothing can be created below it. This holds whatever the user's rights
    // are, unlike a folder made read-only.
    answerSave(QDir(out).filePath(QStringLiteral("plain/书.txt")));
    ASSERT_TRUE(waitUntil([&] { return failed->has_value(); }));
    EXPECT_TRUE(log.text().contains(QStringLiteral("--> share error: "))) << log.text().toStdString();
    EXPECT_EQ(Toast::instance()->message(), QStringLiteral("Export book failed"));
    EXPECT_TRUE(filesIn(tempFolder()).isEmpty());
    // The blocking file is the sole content of the folder, so no partly written book was left
    // there.
    EXPECT_EQ(filesIn(out), QStringList { QDir(out).filePath(QStringLiteral("plain")) });
}

TEST_F(ExportOpsTest, ShareFileCopiesToTheChosenPlaceAndAlwaysDeletesItsFile)
{
    const QString existing = QDir(out).filePath(QStringLiteral("existing.txt"));
    // One row per outcome. A saved row is checked by reading its answer path, the others by
    // checking that existing.txt still holds "old".
    struct Case {
        const char *name;
        bool host; // a view presents the dialog
        QString answer; // empty: cancelled
        bool saved;
        QString toast;
    } cases[] = {
        { "saved", true, QDir(out).filePath(QStringLiteral("new name.txt")), true, QString() },
        { "over an existing file", true, existing, true, QString() },
        { "cancelled", true, QString(), false, QString() },
        { "unwritable", true, QDir(out).filePath(QStringLiteral("existing.txt/x.txt")), false,
            QStringLiteral("Export failed") },
        { "nobody to ask", false, QString(), false, QString() },
    };
    for (const Case &c : cases) {
        // Written anew for each case, because the overwriting case leaves "content" in it. The
        // unwritable case also needs it to be a file, as its answer treats it as a folder.
        writeFile(existing, "old");
        if (c.host && !window)
            showHost();
        if (!c.host) {
            // The window goes before the engine that its QML objects depend on. Objects marked for
            // later deletion are then removed by sending those events by hand, as no event loop
            // does it at this point.
            window.reset();
            engine.reset();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // Null receiver and slot drop all connections of this signal, so the request reaches
            // nobody. shareFile() must then finish with false rather than wait for an answer.
            QObject::disconnect(ShelfDialogs::instance(), &ShelfDialogs::asked, nullptr, nullptr);
        }
        Toast::instance()->dismiss();
        // Recreated on each pass, since shareFile() deletes the file it is given whether or not it
        // was saved.
        const QString file = Folder::temp().filePath(QStringLiteral("share me.txt"));
        writeFile(file, "content");
        auto result = launch(shareFile(file));
        if (c.host) {
            EXPECT_EQ(answerSave(c.answer), QStringLiteral("share me.txt")) << c.name;
        }
        ASSERT_TRUE(waitUntil([&] { return result->has_value(); })) << c.name;
        // The first star reaches the optional, the second its value; the ASSERT above ensures
        // there is one.
        EXPECT_EQ(**result, c.saved) << c.name;
        if (c.saved) {
            EXPECT_EQ(readAll(c.answer), QStringLiteral("content")) << c.name;
        } else {
            EXPECT_EQ(readAll(existing), QStringLiteral("old")) << c.name;
        }
        EXPECT_FALSE(QFile::exists(file)) << c.name;
        // An empty expected text means that no toast is showing. Here a cancelled dialog stays
        // silent, while a failed write says "Export failed".
        EXPECT_EQ(Toast::instance()->showing() ? Toast::instance()->message() : QString(), c.toast) << c.name;
    }
}

TEST_F(ExportOpsTest, ExportsPackBooksOfOneNameAsTwoEntriesAndCleanUp)
{
    // Same name, different urls: "同名.txt" and "other/同名.txt". Their chapters are stored apart, and
    // the clash arises when both are packed.
    auto first = storedBook(QStringLiteral("同名"), 1, 1);
    auto second = storedBook(QStringLiteral("同名"), 2, 2, QStringLiteral("other/同名.txt"));
    showHost();

    // Cancel in the warning: nothing happens.
    auto cancelled = launch(BookOnRead::exports({ first, second }));
    QObject *warning = dialog("choiceDialog");
    ASSERT_TRUE(warning);
    EXPECT_TRUE(findDeep(warning, QStringLiteral("choiceText"))
                    ->property("text")
                    .toString()
                    .startsWith(QStringLiteral("The selected books will be exported")));
    choose("common_cancel");
    ASSERT_TRUE(waitUntil([&] { return cancelled->has_value(); }));
    EXPECT_TRUE(cancelled->value().isEmpty());
    // No pause was requested, so the export stopped at the warning.
    EXPECT_TRUE(waits.isEmpty());

    auto exported = launch(BookOnRead::exports({ first, second }));
    choose("common_continue");
    const QString target = QDir(out).filePath(QStringLiteral("books.zip"));
    const QString stamp = DateTimeExt::toSerialString(AppContext::current().clock().now());
    EXPECT_EQ(answerSave(target), QStringLiteral("books-") + stamp + QStringLiteral(".zip"));
    ASSERT_TRUE(waitUntil([&] { return exported->has_value(); }));
    // The returned names are the ones used in the archive; the second book gets " (2)" so that it
    // does not collide with the first.
    EXPECT_EQ(**exported, (QStringList { QStringLiteral("同名"), QStringLiteral("同名 (2)") }));
    // A single one-second pause is expected for the two books, recorded by the hook without being
    // waited for.
    EXPECT_EQ(waits, QList<std::chrono::milliseconds> { std::chrono::seconds(1) });
    const auto entries = zipEntries(target);
    // Two entries show that neither book replaced the other; the texts below then show which book
    // is under which name.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries.at(QStringLiteral("同名.txt")), QStringLiteral("第1章\n\n正文1\n\n"));
    EXPECT_EQ(entries.at(QStringLiteral("同名 (2).txt")), QStringLiteral("第1章\n\n正文1\n\n第2章\n\n正文2\n\n"));
    EXPECT_EQ(Toast::instance()->message(), QStringLiteral("Export \"同名、同名 (2)\" succeeded"));
    EXPECT_FALSE(Toast::instance()->progressShowing());
    EXPECT_TRUE(filesIn(tempFolder()).isEmpty());
    // The archive under its proposed name must be gone from FsEntities::tmp() too, which is
    // checked apart from the temporary folder above.
    EXPECT_FALSE(QFile::exists(QDir(FsEntities::tmp()).filePath(QStringLiteral("books-%1.zip").arg(stamp))));

    // A cancelled save-as: no names, the failure toast, nothing left behind.
    auto unsaved = launch(BookOnRead::exports({ first }));
    choose("common_continue");
    answerSave(QString());
    ASSERT_TRUE(waitUntil([&] { return unsaved->has_value(); }));
    EXPECT_TRUE(unsaved->value().isEmpty());
    // No name was exported, so the place for the names is empty and two spaces remain.
    EXPECT_EQ(Toast::instance()->message(), QStringLiteral("Export  failed"));
    EXPECT_EQ(Toast::instance()->kind(), QStringLiteral("error"));
    EXPECT_TRUE(filesIn(tempFolder()).isEmpty());
    EXPECT_FALSE(QFile::exists(QDir(FsEntities::tmp()).filePath(QStringLiteral("books-%1.zip").arg(stamp))));
}

TEST_F(ExportOpsTest, ShareListWritesTheBookListAndATxtBookHasNoSource)
{
    showHost();
    // An empty selection ends with a toast before any dialog, so it can be awaited directly.
    await(BookOnRead::shareList({}));
    EXPECT_EQ(Toast::instance()->message(), QStringLiteral("Select the books to export first"));
    EXPECT_EQ(findDeep(window.get(), QStringLiteral("saveFileDialog")), nullptr);

    auto b = storedBook(QStringLiteral("本地"), 1, 1);
    auto shared = launch(done(BookOnRead::shareList({ b })));
    const QString target = QDir(out).filePath(QStringLiteral("list.json"));
    const QString stamp = DateTimeExt::toSerialString(AppContext::current().clock().now());
    EXPECT_EQ(answerSave(target), QStringLiteral("ShuDan-") + stamp + QStringLiteral(".json"));
    ASSERT_TRUE(waitUntil([&] { return shared->has_value(); }));
    // Parsing throws on invalid JSON, and readAll()'s marker is not JSON, so an unreadable file
    // fails the test here.
    const ojson doc = ojson::parse(readAll(target).toStdString());
    ASSERT_EQ(doc.at("bookList").size(), 1u);
    EXPECT_EQ(doc["bookList"][0]["book"]["name"], "本地");
    // storedBook() gives its books the origin "local", so there is no source to write beside the
    // book.
    EXPECT_TRUE(doc["bookList"][0]["source"].is_null());
    EXPECT_EQ(Toast::instance()->message(), QStringLiteral("Export book list succeeded"));
    EXPECT_TRUE(filesIn(tempFolder()).isEmpty());

    auto unsaved = launch(done(BookOnRead::shareList({ b })));
    answerSave(QString());
    ASSERT_TRUE(waitUntil([&] { return unsaved->has_value(); }));
    EXPECT_EQ(Toast::instance()->message(), QStringLiteral("Export book list failed"));
    EXPECT_TRUE(filesIn(tempFolder()).isEmpty());
}

TEST_F(ExportOpsTest, TappingADownloadExportsAFinishedFilePausesARunningOneAndResumesTheRest)
{
    // The download service reaches the export through this hook, so it has to be set before a
    // finished task is tapped.
    DownloadService::exportFile = [](QString path) { return ExportOps::exportDownloaded(std::move(path)); };
    DownloadService &service = DownloadService::shared();
    // Acting on the service before its list is loaded would make the later find() and status
    // checks unreliable.
    ASSERT_TRUE(waitUntil([&] { return service.isLoaded(); }));
    showHost();

    // Nothing is fetched from this address: the status is set by hand and the file is written
    // where the task expects it.
    DownTask finished = DownTask::fromUrl(QStringLiteral("http://127.0.0.1:9/done.txt"));
    finished.status = DownStatus::finished;
    writeFile(finished.filePath(), "downloaded");

    // Saved: a copy at the chosen place, the download kept.
    const QString target = QDir(out).filePath(QStringLiteral("copy.txt"));
    auto saved = launch(service.sceneAction(finished));
    EXPECT_EQ(answerSave(target), QStringLiteral("done.txt"));
    ASSERT_TRUE(waitUntil([&] { return saved->has_value(); }));
    EXPECT_EQ(readAll(target), QStringLiteral("downloaded"));
    // Unlike a file handed straight to shareFile(), the download must outlive the export, after a
    // save as well as after a cancel.
    EXPECT_EQ(readAll(finished.filePath()), QStringLiteral("downloaded"));
    EXPECT_EQ(Toast::instance()->message(), QStringLiteral("Export book succeeded"));
    EXPECT_EQ(saved->value()->status, DownStatus::finished);

    // Cancelled: the failure toast, the download kept, no copy left.
    auto cancelled = launch(service.sceneAction(finished));
    answerSave(QString());
    ASSERT_TRUE(waitUntil([&] { return cancelled->has_value(); }));
    EXPECT_EQ(Toast::instance()->message(), QStringLiteral("Export book failed"));
    EXPECT_EQ(readAll(finished.filePath()), QStringLiteral("downloaded"));
    EXPECT_TRUE(filesIn(tempFolder()).isEmpty());

    // A finished download whose file is gone: the failure toast, no dialog.
    QFile::remove(finished.filePath());
    // Awaited directly: with no file to offer, the action must end without asking.
    await(service.sceneAction(finished));
    EXPECT_EQ(Toast::instance()->message(), QStringLiteral("Export book failed"));

    // A running download is paused; tapping it again resumes it.
    QTcpServer silent; // accepts and never answers
    // Port 0 lets the system pick a free port. A client can connect but never gets a reply, so the
    // transfer stays running until it is paused.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    DownTask running = DownTask::fromUrl(QStringLiteral("http://127.0.0.1:%1/slow.txt").arg(silent.serverPort()));
    await(service.resume(running));
    auto listed = service.find(running.id);
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->status, DownStatus::resumed);
    EXPECT_EQ(await(service.sceneAction(*listed))->status, DownStatus::suspended);
    // The status changes to suspended before the transfer is sure to have ended, so wait for it
    // before tapping again.
    ASSERT_TRUE(waitUntil([&] { return !service.isTransferring(running.id); }));
    // sceneAction() chooses by the status of the task passed to it, so the paused state is set
    // here for the second tap.
    listed->status = DownStatus::suspended;
    EXPECT_EQ(await(service.sceneAction(*listed))->status, DownStatus::resumed);
    // Stops the resumed transfer while the silent server still exists.
    service.pause(running.id);
}

// Writes PNGs of the export prompt and the save-as dialog into READER_GRAB_DIR.
TEST_F(ExportOpsTest, GrabDialogs)
{
    const QString dir = qEnvironmentVariable("READER_GRAB_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "READER_GRAB_DIR not set";
    QDir().mkpath(dir);
    // 1 of 3 chapters cached, so that the export opens the uncached prompt before the save dialog.
    auto b = storedBook(QStringLiteral("三体"), 3, 1);
    showHost();
    auto *win = qobject_cast<QQuickWindow *>(window.get());
    ASSERT_TRUE(win);
    // The ASSERT inside leaves this lambda, not the test, so a failed grab is reported and the run
    // continues.
    auto shoot = [&](const char *file) {
        drainEvents(20);
        EXPECT_TRUE(waitSettled(win)); // the open transition
        const QImage image = win->grabWindow();
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(dir + QLatin1Char('/') + QLatin1String(file)));
    };
    auto exported = launch(done(BookOnRead::exportBook(b)));
    // Waits until the dialog is open; a picture taken earlier could show the bare window.
    ASSERT_TRUE(dialog("choiceDialog"));
    shoot("exportops-uncached-prompt.png");
    choose("common_continue");
    ASSERT_TRUE(dialog("saveFileDialog"));
    shoot("exportops-save-as.png");
    // Cancels so that the task ends before the window is torn down, and no book is saved.
    answerSave(QString());
    ASSERT_TRUE(waitUntil([&] { return exported->has_value(); }));
}
