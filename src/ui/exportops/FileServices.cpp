/*
 * Turns picked files into stored books, sources, rules, voices, fonts, images and themes, and also
 * restores backups, cleans up after a version change, loads fonts and sweeps the cache. dealFiles
 * passes its paths one after another to a single Importer: deal settles the type, importAs picks
 * the handler, and the result comes back as a FileOutcome for the closing toast and dialog.
 * Handlers report trouble by throwing or by filling the outcome's reason, and deal turns both into
 * a reason, so one bad file does not end the batch. An archive leads back into deal for its
 * unpacked files, with a depth counter as the limit. Copying and unpacking run on a worker through
 * offThread.
 */
#include "ui/exportops/FileServices.h"

#include "business/book/BookUtils.h"
#include "business/dbm/BookDbm.h"
#include "business/dbm/BookSourceDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/dbm/ReplaceRuleDbm.h"
#include "business/dbm/RoleRuleDbm.h"
#include "business/dbm/RssSourceDbm.h"
#include "business/dbm/RuleFiles.h"
#include "business/dbm/SearchBookDbm.h"
#include "business/dbm/TtsVoiceDbm.h"
#include "business/dbm/TxtTocRuleDbm.h"
#include "business/encoding/Encoding.h"
#include "business/localbook/BookOnEpub.h"
#include "business/localbook/BookOnTxt.h"
#include "business/localbook/LocalBookCheck.h"
#include "business/localbook/LocalBookError.h"
#include "business/model/Feeds.h"
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsRead.h"
#include "business/prefs/PrefsSystem.h"
#include "business/sync/SyncService.h"
#include "business/tts/TtsVoices.h"
#include "common/Async.h"
#include "common/Version.h"
#include "common/WriteNotice.h"
#include "context/AppContext.h"
#include "context/CheckedSaveFile.h"
#include "core/StringExt.h"
#include "event/Event.h"
#include "fs/ArchiveExtract.h"
#include "fs/Folder.h"
#include "fs/FsEntities.h"
#include "fs/PathGuard.h"
#include "fs/Utils.h"
#include "router/ControllerRegistry.h"
#include "ui/components-shared/AppDialogLogic.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/components-shared/Toast.h"
#include "window/AppExit.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImageReader>
#include <QTemporaryDir>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <algorithm>
#include <map>
#include <memory>

namespace {

using FileServices::FileOutcome;

// Suffixes are kept in lower case and without the dot, because typeOfExtension compares them with
// a lower-cased QFileInfo suffix.
const QStringList kFontSuffixes { QStringLiteral("otf"), QStringLiteral("ttf"), QStringLiteral("woff"),
    QStringLiteral("woff2"), QStringLiteral("eot") };
const QStringList kImageSuffixes { QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
    QStringLiteral("gif"), QStringLiteral("bmp"), QStringLiteral("wbmp"), QStringLiteral("webp") };
// Bundles inside bundles are opened to this depth.
constexpr int kMaxBundleDepth = 3;

QString tr(const char *key)
{
    return AppTranslation::text(QString::fromLatin1(key));
}

// The message travels as UTF-8 inside the exception, which is why the catches in deal and
// offThread read it back with fromUtf8. It may be called on a worker as long as offThread runs the
// work.
[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        fail(f.errorString());
    // The size is tested before readAll, so an oversized file is refused without being loaded into
    // memory.
    if (f.size() > RuleFiles::maxBytes)
        fail(QStringLiteral("larger than %1 bytes").arg(RuleFiles::maxBytes));
    return f.readAll();
}

// The JSON text of a rule or list file, its charset guessed.
QByteArray jsonText(const QString &path)
{
    const QFileInfo info(path);
    if (info.size() > RuleFiles::maxBytes)
        fail(QStringLiteral("larger than %1 bytes").arg(RuleFiles::maxBytes));
    return FileExt::getFileContent(path).toUtf8();
}

// True when every key is present with a value; a key that holds JSON null counts as absent.
bool hasFields(const ojson &object, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const auto it = object.find(key);
        if (it == object.end() || it->is_null())
            return false;
    }
    return true;
}

// The kind a list file's first object decides.
std::optional<ImportType> sniff(const std::vector<ojson> &objects)
{
    if (objects.empty() || !objects.front().is_object())
        return std::nullopt;
    // Only the first object is looked at, and the order of the tests decides when several fit: an
    // object with "name", "url" and "rule" is a tts voice, since that pair is tested before "name"
    // with "rule".
    const ojson &o = objects.front();
    if (hasFields(o, { "pattern", "replacement" }))
        return ImportType::rule;
    if (hasFields(o, { "bookSourceUrl", "bookSourceName" }))
        return ImportType::source;
    if (hasFields(o, { "name", "url" }))
        return ImportType::tts;
    if (hasFields(o, { "name", "regex", "activate" }))
        return ImportType::role;
    if (hasFields(o, { "name", "rule" }))
        return ImportType::txtTocRule;
    if (hasFields(o, { "sourceName", "sourceUrl" }))
        return ImportType::rssSource;
    if (hasFields(o, { "bookList" }))
        return ImportType::bookList;
    return std::nullopt;
}

// A name in the book folder for `source`: its own name, or, when a different file already has
// it, the first free "name (n).ext". Answers the name and whether that file already holds it.
std::pair<QString, bool> bookName(const QString &source, const QString &folder)
{
    const QFileInfo info(source);
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    // The plain name is tried first, then "a (2).txt" up to "a (999).txt" for a source called
    // "a.txt". If different files hold all of these names, the function throws.
    for (int n = 1; n < 1000; ++n) {
        const QString name = n == 1 ? info.fileName() : base + QStringLiteral(" (%1)").arg(n) + suffix;
        const QFileInfo there(QDir(folder).filePath(name));
        if (!there.exists())
            return { name, false };
        // The source is itself the file in the book folder, perhaps reached through a link, so
        // there is nothing to copy.
        if (there.canonicalFilePath() == info.canonicalFilePath())
            return { name, true };
        // Equal size is a cheap first test before the contents are compared. It lets a second
        // import of the same book find the stored copy instead of making a numbered one. A folder,
        // or a file that cannot be opened, counts as different and the next number is tried.
        if (there.isFile() && there.size() == info.size()) {
            QFile a(source), b(there.filePath());
            if (a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly)) {
                bool same = true;
                // Both files have the same size, so reading them in step by blocks of 1 MiB (1 <<
                // 20 bytes) brings them to their ends together. Two empty files count as the same,
                // because the loop never starts.
                while (same && !a.atEnd())
                    same = a.read(1 << 20) == b.read(1 << 20);
                if (same)
                    return { name, true };
            }
        }
    }
    fail(QStringLiteral("no free name in the book folder for ") + info.fileName());
}

// What a copy into the book folder kept: the name, or why nothing was written.
struct Copied {
    // When this and writeError are both empty, the source could not be read or the target path was
    // refused; book then reports an unreadable file.
    QString name;
    QString writeError; // set when the file was readable but could not be written
};

// Copies `source` into `folder`, never over a different file; a failed copy leaves no half book.
Copied copyInto(const QString &source, const QString &folder)
{
    if (!QFileInfo(source).isFile())
        return {};
    const auto [name, present] = bookName(source, folder);
    if (present)
        return { name, {} };
    const std::optional<QString> target = PathGuard::inside(folder, name);
    if (!target)
        return {};
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    CheckedSaveFile out(*target);
    bool written = out.open();
    // An empty chunk ends the loop both at the end of the file and on a read error, so in.error()
    // has to be asked afterwards to tell a complete copy from a broken one.
    for (QByteArray chunk; written && !(chunk = in.read(1 << 20)).isEmpty();)
        written = out.write(chunk);
    if (written && in.error() != QFileDevice::NoError) {
        out.cancel(); // the source failed, not the disk
        return {};
    }
    // A failed open or write skips the commit, so a partly written book is never committed.
    if (!written || !out.commit())
        return { {}, out.errorString() };
    return { name, {} };
}

// Copies a font or image into its folder under its cleaned name, replacing a file of that name.
QString copyReplacing(const QString &source, const QString &folder)
{
    // The suffix is lower-cased, so "Serif.TTF" and "Serif.ttf" end up as one file and the later
    // import wins. Unlike books, no numbered name is looked for.
    const QFileInfo info(source);
    const QString name = StringExt::clean(info.completeBaseName()) + QLatin1Char('.') + info.suffix().toLower();
    const std::optional<QString> target = PathGuard::inside(folder, name);
    if (!target)
        fail(QStringLiteral("bad file name ") + info.fileName());
    // writeWhole answers an empty string on success. readBytes throws by itself when the source is
    // unreadable or too large, before anything is written.
    if (const QString error = CheckedSaveFile::writeWhole(*target, readBytes(source)); !error.isEmpty())
        fail(error);
    return name;
}

bool looksLikeFont(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // The decision rests on the first bytes, not on the suffix. The signatures are built with an
    // explicit length of 4 because the first one contains zero bytes and would be cut short as a
    // plain C string.
    const QByteArray head = f.read(64);
    for (const char *magic : { "\x00\x01\x00\x00", "OTTO", "true", "typ1", "wOFF", "wOF2", "ttcf" })
        if (head.startsWith(QByteArray(magic, 4)))
            return true;
    // This signature sits at offsets 34 and 35, so at least 36 bytes must have been read before
    // at() may be called.
    return head.size() >= 36 && head.at(34) == 'L' && head.at(35) == 'P'; // EOT
}

bool looksLikeImage(const QString &path)
{
    QImageReader reader(path);
    // The content decides, not the suffix, so a readable PNG named ".jpg" is accepted.
    reader.setDecideFormatFromContent(true);
    if (reader.canRead())
        return true;
    // A format without its plugin here is taken on trust.
    const QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
    // Reached when Qt cannot read the content. If Qt lists the suffix as supported, the file is
    // refused as damaged or misnamed; otherwise it passes unless it is empty.
    return !QImageReader::supportedImageFormats().contains(suffix) && QFileInfo(path).size() > 0;
}

// Moves a pack's single top folder up into the pack folder, as often as there is one.
void liftSingleFolder(const QString &target)
{
    // Each round removes one level: with "pack/a/b/model", the first round gives "pack/b/model"
    // and the second "pack/model". The loop stops at a folder with several entries or a lone file,
    // and after 8 rounds at the latest.
    for (int i = 0; i < 8; ++i) {
        const QFileInfoList entries
            = QDir(target).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        // Hidden and system entries are listed too. If they were left out, a folder could look
        // like the single entry, and the hidden files beside it would be deleted with the pack
        // folder below.
        if (entries.size() != 1 || !entries.front().isDir())
            return;
        // The inner folder cannot take its parent's name while the parent exists, so it waits
        // beside it under a "_1" name until the emptied parent is gone. If that name is already in
        // use, the pack stays as it is.
        const QString aside = target + QStringLiteral("_1");
        if (QFileInfo::exists(aside) || !QDir().rename(entries.front().filePath(), aside))
            return;
        if (!QDir(target).removeRecursively() || !QDir().rename(aside, target))
            return;
    }
}

// The files under a folder, at any depth, without macOS's resource copies.
QStringList bundleFiles(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.contains(QLatin1String("__MACOSX/")) || QFileInfo(path).fileName() == QLatin1String(".DS_Store"))
            continue;
        files << path;
    }
    // Sorting makes the import order, and with it the order of the results, independent of how the
    // file system lists the folder.
    files.sort();
    return files;
}

// Runs work on a pool thread and answers its value with an empty error, or a default value with
// the exception's text. The work must therefore return something default-constructible and not
// void, which is why some callers return a plain true.
template <typename F> auto offThread(F work) -> QCoro::Task<std::pair<decltype(work()), QString>>
{
    // The exception is caught on the worker itself, so the awaiting coroutine gets its message as
    // an ordinary string. work is captured by value and does not depend on the caller's variables.
    const auto guarded = [work]() -> std::pair<decltype(work()), QString> {
        try {
            return { work(), {} };
        } catch (const std::exception &e) {
            return { {}, QString::fromUtf8(e.what()) };
        }
    };
    co_return co_await QtConcurrent::run(guarded);
}

// Imports one file at a time; keeps whether a failed write already told the user.
struct Importer {
    // Set once WriteNotice has reported a failed write, for any file of the batch. showOutcome
    // then leaves out its own error toast if nothing at all was imported.
    bool told = false;
    // How many archives are open around the current file: 0 for a picked file, 1 for a file inside
    // a picked archive.
    int depth = 0;

    // The type comes from the caller if given, else from the extension, else, for a .json file,
    // from its content. inner receives the outcomes of an archive's files; it is a reference, so
    // the caller has to keep it alive until the task is done.
    QCoro::Task<FileOutcome> deal(
        QString given, QString prefix, std::optional<ImportType> forced, std::vector<FileOutcome> &inner)
    {
        FileOutcome out;
        out.path = given;
        // An empty path means that no local file was found; the name shown is then taken from the
        // text as it was given.
        const QString path = FileServices::localPathOf(given);
        out.name = prefix + QFileInfo(path.isEmpty() ? given : path).fileName();
        if (path.isEmpty()) {
            out.reason = tr("import_missing");
            co_return out;
        }
        try {
            std::optional<ImportType> type = forced ? forced : FileServices::typeOfExtension(path);
            std::vector<ojson> objects;
            // With a type given by the caller nothing is parsed here, and objects stays empty; the
            // handlers take that as the sign to read the file themselves.
            if (!type && QFileInfo(path).suffix().compare(QLatin1String("json"), Qt::CaseInsensitive) == 0) {
                objects = RuleFiles::readObjects(jsonText(path));
                type = sniff(objects);
            }
            if (!type) {
                out.reason = tr("import_unknown");
                co_return out;
            }
            out.type = type;
            // The parsed objects are moved along so that source and voice files need not be parsed
            // a second time.
            out.count = co_await importAs(*type, path, std::move(objects), out, inner);
        } catch (const std::exception &e) {
            out.count = 0;
            out.reason = QString::fromUtf8(e.what());
        }
        // From here on an empty reason means a count of at least 1. outcomeLine and showOutcome
        // rely on this to tell success from failure.
        if (out.count < 1 && out.reason.isEmpty())
            out.reason = tr("import_nothing");
        if (!out.reason.isEmpty())
            qWarning().noquote() << "--> not imported:" << out.name << "-" << out.reason;
        co_return out;
    }

    QCoro::Task<int> importAs(
        ImportType type, QString path, std::vector<ojson> sniffed, FileOutcome &out, std::vector<FileOutcome> &inner)
    {
        // There is no default branch, so a compiler that checks switches over enums can point out
        // a type that has no handler yet.
        switch (type) {
        case ImportType::txt:
        case ImportType::epub:
            co_return co_await book(type, path, out);
        case ImportType::source:
            // sniffed is empty only when the caller chose the type; such a file must first pass
            // the array test in forcedArray.
            co_return co_await sources(sniffed.empty() ? forcedArray(path) : std::move(sniffed));
        case ImportType::rule:
            co_return int(co_await RuleFiles::importReplaceRules(*Dbm::replaceRule(), jsonText(path)));
        case ImportType::txtTocRule:
            co_return int(co_await RuleFiles::importTxtTocRules(*Dbm::txtTocRule(), jsonText(path)));
        case ImportType::rssSource:
            co_return int(co_await RuleFiles::importRssSources(*Dbm::rssSource(), jsonText(path)));
        case ImportType::role:
            co_return int(co_await RuleFiles::importRoleRules(*Dbm::roleRule(), jsonText(path)));
        case ImportType::tts:
            co_return co_await voices(sniffed.empty() ? RuleFiles::readObjects(jsonText(path)) : std::move(sniffed));
        case ImportType::bookList:
            co_return co_await bookList(path);
        case ImportType::font:
        case ImportType::image:
            co_return co_await fontOrImage(type, path);
        case ImportType::onnx:
            co_return co_await voicePack(path);
        case ImportType::theme:
            co_return co_await theme(path);
        case ImportType::zip:
            co_return co_await zip(path, out, inner);
        }
        co_return 0;
    }

    // A book-source file named as such must hold an array.
    static std::vector<ojson> forcedArray(const QString &path)
    {
        const QByteArray text = jsonText(path);
        const QByteArray trimmed = text.trimmed();
        // trimmed() strips white space but not a byte order mark, so a marked file needs its own
        // test. The check looks at the opening characters alone; the parsing is left to
        // readObjects.
        if (!trimmed.startsWith('[') && !trimmed.startsWith("\xEF\xBB\xBF["))
            fail(QStringLiteral("a book-source file holds a JSON array"));
        return RuleFiles::readObjects(text);
    }

    QCoro::Task<int> book(ImportType type, QString path, FileOutcome &out)
    {
        Toast::instance()->dismissProgress();
        // The check runs on the user's own file before the copy, so a faulty book does not get
        // into the book folder.
        if (const std::optional<LocalBookError> fault = co_await LocalBookCheck::check(path)) {
            out.reason = LocalFaults::message(fault->fault, QFileInfo(path).fileName());
            co_return 0;
        }
        const QString folder = Folder::book().directory();
        // The lambda holds copies of both paths because it runs on another thread.
        const auto copy = [path, folder] { return copyInto(path, folder); };
        const auto [copied, error] = co_await offThread(copy);
        if (!error.isEmpty())
            fail(error);
        if (!copied.writeError.isEmpty()) {
            // The call stands before told in the condition: the other way round, an earlier notice
            // would short-circuit it and this failure would not be passed to WriteNotice.
            told = WriteNotice::failed(WriteNotice::Kind::import, copied.writeError) || told;
            out.reason = copied.writeError;
            co_return 0;
        }
        if (copied.name.isEmpty())
            fail(QStringLiteral("cannot read the file"));
        // The record is built from the name inside the book folder, which may differ from the
        // picked one, such as "a (2).txt" for "a.txt".
        Book b = type == ImportType::txt ? bookFromTxt(copied.name) : bookFromEpub(copied.name);
        b.durChapterTime = 0;
        try {
            co_await Dbm::book()->add(b);
        } catch (const std::exception &e) {
            // The notice is given here, and the rethrow lets deal record the reason. The copied
            // file stays in the book folder; when the same file is imported again, bookName
            // recognises it and just the record is added.
            told = WriteNotice::failed(WriteNotice::Kind::import, QString::fromUtf8(e.what())) || told;
            throw;
        }
        // Reached once both the file and its record are stored, so success is not reported for a
        // book that has only one of the two.
        WriteNotice::succeeded(WriteNotice::Kind::import);
        out.bookUrls << b.bookUrl;
        co_return 1;
    }

    static QCoro::Task<int> sources(std::vector<ojson> objects)
    {
        // All items are checked before the single upsert. If the third of five is bad, the error
        // names item 3, counted from 1, and none of the five is stored.
        std::vector<BookSource> list;
        for (size_t i = 0; i < objects.size(); ++i) {
            if (!objects[i].is_object())
                fail(QStringLiteral("item %1 is not an object").arg(i + 1));
            BookSource s = BookSource::fromJson(objects[i]);
            if (s.bookSourceUrl.isEmpty())
                fail(QStringLiteral("item %1 has no bookSourceUrl").arg(i + 1));
            // The values of these two fields in the file are dropped, so an imported source starts
            // from zero.
            s.respondTime = 0;
            s.weight = 0;
            list.push_back(std::move(s));
        }
        const int count = int(list.size());
        // An empty array skips the database and gives 0, which deal reports as nothing imported.
        if (count > 0)
            co_await Dbm::source()->upsert(std::move(list));
        co_return count;
    }

    static QCoro::Task<int> voices(std::vector<ojson> objects)
    {
        std::vector<TtsVoice> list;
        for (const ojson &o : objects) {
            TtsVoice v = TtsVoices::fromJson(o);
            // The api is set to http whatever the file says, and before fillId, so the id is
            // filled on the voice in its final form.
            v.api = TtsApi::http;
            v.fillId();
            list.push_back(std::move(v));
        }
        co_await Dbm::ttsVoice()->addAll(list);
        co_return int(list.size());
    }

    static QCoro::Task<int> bookList(QString path)
    {
        ojson root;
        try {
            // The parser's exception is caught and thrown again with a prefix, so the user reads
            // that the file is not JSON and not just a bare parser message.
            root = ojson::parse(jsonText(path).toStdString());
        } catch (const std::exception &e) {
            fail(QStringLiteral("not JSON: ") + QString::fromUtf8(e.what()));
        }
        if (!root.is_object())
            co_return 0;
        int count = 0;
        const auto it = root.find("bookList");
        if (it == root.end() || !it->is_array())
            co_return 0;
        // Items are handled one by one, and a malformed one is passed over; this differs from
        // sources, where one bad item stops the whole file.
        for (const ojson &item : *it) {
            if (!item.is_object())
                continue;
            if (const auto b = item.find("book"); b != item.end() && b->is_object()) {
                co_await BookUtils::shift(std::make_shared<Book>(Book::fromJson(*b)), true);
                // Only books add to the count: two items with a book and a source each give 2, not
                // 4.
                ++count;
            }
            if (const auto s = item.find("source"); s != item.end() && s->is_object()) {
                BookSource source = BookSource::fromJson(*s);
                // A source without a URL is left out quietly, and the item's book is kept.
                if (!source.bookSourceUrl.isEmpty())
                    co_await Dbm::source()->upsert({ source });
            }
        }
        co_return count;
    }

    static QCoro::Task<int> fontOrImage(ImportType type, QString path)
    {
        const bool font = type == ImportType::font;
        const QString folder = (font ? Folder::font() : Folder::image()).directory();
        // The content test runs on the worker together with the copy, so a file that fails it
        // never replaces an existing font or image of the same name.
        const auto copy = [path, folder, font] {
            if (font ? !looksLikeFont(path) : !looksLikeImage(path))
                fail(AppTranslation::text(font ? QStringLiteral("import_notFont") : QStringLiteral("import_notImage")));
            return copyReplacing(path, folder);
        };
        const auto [name, error] = co_await offThread(copy);
        if (!error.isEmpty())
            fail(error);
        // Fired after the copy has succeeded, so a listener that lists the folder finds the new
        // file.
        Event::bus().fire(FileEvent(std::nullopt, type));
        co_return 1;
    }

    static QCoro::Task<int> voicePack(QString path)
    {
        // Everything from the first dot on is cut, so "voice.tar.bz2" unpacks into the folder
        // "voice". A name that begins with a dot leaves nothing and is refused.
        const QString name = QFileInfo(path).fileName().section(QLatin1Char('.'), 0, 0);
        if (name.isEmpty())
            fail(QStringLiteral("no pack name in ") + QFileInfo(path).fileName());
        const QString target = QDir(Folder::onnx().directory()).filePath(name);
        const auto unpack = [path, target] {
            ArchiveExtract::extract(path, target);
            liftSingleFolder(target);
            return true;
        };
        const auto [done, error] = co_await offThread(unpack);
        if (!error.isEmpty())
            fail(error);
        Event::bus().fire(FileEvent(std::nullopt, ImportType::onnx));
        co_return 1;
    }

    static QCoro::Task<int> theme(QString path)
    {
        // The theme reader is a hook held by unpackTheme. With no function in it, the import fails
        // with a message; calling an empty std::function would throw bad_function_call instead.
        const std::function<void(const QString &)> read = FileServices::unpackTheme.get();
        if (!read)
            fail(QStringLiteral("reader themes cannot be imported here"));
        const auto unpack = [path, read] {
            read(path);
            return true;
        };
        const auto [done, error] = co_await offThread(unpack);
        if (!error.isEmpty()) {
            qWarning().noquote() << "dealThemeFile error: " + error;
            fail(error);
        }
        co_return 1;
    }

    QCoro::Task<int> zip(QString path, FileOutcome &out, std::vector<FileOutcome> &inner)
    {
        Toast::instance()->dismissProgress();
        // The names are listed before anything is unpacked, because a backup must go to the
        // restore as a whole and not be imported file by file.
        const auto list = [path] { return ArchiveExtract::listFiles(path); };
        const auto [names, listError] = co_await offThread(list);
        if (!listError.isEmpty())
            fail(listError);
        if (FileServices::isBackup(names))
            co_return co_await FileServices::restoreFromImport(path);
        // A picked archive sees depth 0, the ones nested in it 1 and 2, and all three are opened;
        // a fourth level sees 3 and is refused. A backup has already been sent to the restore by
        // then, at whatever depth.
        if (depth >= kMaxBundleDepth)
            fail(QStringLiteral("archives nested too deeply"));
        Toast::instance()->toast(tr("import_unzip"));
        // QTemporaryDir deletes its folder when destroyed. The pointer lives in this coroutine
        // until the end, so the unpacked files last through the loop below.
        auto work = std::make_shared<QTemporaryDir>(Folder::temp().directory() + QStringLiteral("/unzip-XXXXXX"));
        if (!work->isValid())
            fail(work->errorString());
        const QString folder = work->path();
        const auto unpack = [path, folder] {
            ArchiveExtract::extract(path, folder);
            return bundleFiles(folder);
        };
        const auto [files, error] = co_await offThread(unpack);
        if (!error.isEmpty())
            fail(error);
        // Raised for the time of the loop so that nested archives see the higher value. deal turns
        // a handler's std exceptions into reasons, so the matching decrement is still reached when
        // a file fails.
        ++depth;
        const QString prefix = out.name + QStringLiteral(" › ");
        for (const QString &file : files) {
            std::vector<FileOutcome> deeper;
            // No type is passed on: the files in an archive are each judged by their own extension
            // or content.
            FileOutcome f = co_await deal(file, prefix, std::nullopt, deeper);
            // The relative path replaces the bare file name, so "x/a.txt" and "y/a.txt" can be
            // told apart in the results.
            f.name = prefix + QDir(folder).relativeFilePath(file);
            inner.push_back(std::move(f));
            // The outcomes of a nested archive follow directly after its own line, which keeps the
            // list flat and in reading order.
            for (FileOutcome &d : deeper)
                inner.push_back(std::move(d));
        }
        --depth;
        // The archive itself counts as one import even when files in it failed; those have
        // outcomes with their own reasons.
        co_return 1;
    }
};

// The line of one file in the results dialog.
QString outcomeLine(const FileOutcome &f)
{
    if (f.reason.isEmpty() && f.type)
        return f.name + QStringLiteral(" — ") + AppTranslation::text(FileServices::typeKey(*f.type))
            + QStringLiteral(": ") + QString::number(f.count);
    return f.name + QStringLiteral(" — ") + f.reason;
}

void showOutcome(const FileServices::ImportBatch &batch, bool told)
{
    Toast *toasts = Toast::instance();
    const std::vector<FileServices::ImportResult> results = batch.results();
    QStringList failures;
    bool rules = false;
    for (const FileOutcome &f : batch.files) {
        if (!f.reason.isEmpty())
            failures << outcomeLine(f);
        rules = rules || (f.type == ImportType::rule && f.count > 0);
    }
    // The cases run from nothing imported, through partly imported, to complete. A partial success
    // uses the error toast but begins with what was imported.
    if (results.empty() && told)
        ; // the failed write's notice says why
    else if (results.empty())
        toasts->error((QStringList { tr("error_import") } + failures).join(u'\n'));
    else if (!failures.isEmpty())
        toasts->error((QStringList { FileServices::messageOfResults(results) } + failures).join(u'\n'));
    else
        toasts->success(FileServices::messageOfResults(results));

    // The running number gives each dialog an id of its own, so a second import does not reuse the
    // id of a dialog that may still be open.
    static int shown = 0;
    // One file without a failure gets by with the toast. An archive brings the outcomes of its
    // files into the batch, so even a single picked archive can open the dialog.
    if (batch.files.size() > 1 || !failures.isEmpty()) {
        DialogOptions d;
        d.id = QStringLiteral("import-results-%1").arg(++shown);
        d.title = tr("import_results");
        QStringList lines;
        for (const FileOutcome &f : batch.files)
            lines << outcomeLine(f);
        if (rules)
            lines << QString() << tr("mine_replaceRule_importTips");
        d.message = lines.join(u'\n');
        d.showCancelButton = false;
        d.confirmButtonText = tr("common_iSee");
        // The dialog is detached so that the import ends without waiting for it. The options go in
        // as a parameter, which the coroutine frame keeps; a capture would be lost with the
        // temporary lambda at the end of this statement.
        Async::detach([](DialogOptions o) -> QCoro::Task<void> { co_await AppDialogs::instance()->show(o); }(d));
    } else if (rules) {
        DialogOptions d;
        d.id = QStringLiteral("import-rule-tips-%1").arg(++shown);
        d.title = tr("common_prompt");
        d.message = tr("mine_replaceRule_importTips");
        d.showCancelButton = false;
        d.confirmButtonText = tr("common_iSee");
        Async::detach([](DialogOptions o) -> QCoro::Task<void> { co_await AppDialogs::instance()->show(o); }(d));
    }
}

} // namespace

namespace FileServices {

std::vector<ImportResult> ImportBatch::results() const
{
    std::vector<ImportResult> out;
    // Files without a type or with a count below 1 are left out, so an empty answer means that
    // nothing was imported.
    for (const FileOutcome &f : files)
        if (f.type && f.count >= 1)
            out.push_back({ *f.type, f.count });
    return out;
}

QStringList ImportBatch::bookUrls() const
{
    QStringList out;
    for (const FileOutcome &f : files)
        out << f.bookUrls;
    return out;
}

const std::vector<ImportType> &supportedTypes()
{
    static const std::vector<ImportType> types { ImportType::txt, ImportType::source, ImportType::rule,
        ImportType::txtTocRule, ImportType::font, ImportType::image, ImportType::tts, ImportType::role,
        ImportType::onnx, ImportType::theme, ImportType::bookList, ImportType::zip };
    return types;
}

QString typeKey(ImportType type)
{
    // Only what follows the first dot of the type's text goes into the key: a text such as
    // "ImportType.txt" gives "import_type_txt".
    return QStringLiteral("import_type_") + toString(type).section(QLatin1Char('.'), 1);
}

QStringList extensionsOf(ImportType type)
{
    switch (type) {
    case ImportType::txt:
        return { QStringLiteral("txt") };
    case ImportType::epub:
        return { QStringLiteral("epub") };
    case ImportType::font:
        return kFontSuffixes;
    case ImportType::image:
        return kImageSuffixes;
    case ImportType::onnx:
        return { QStringLiteral("bzip"), QStringLiteral("tar"), QStringLiteral("bz2") };
    case ImportType::theme:
        return { QStringLiteral("theme") };
    case ImportType::zip:
        return { QStringLiteral("zip") };
    // The remaining types share the json suffix, so for them the extension alone cannot decide the
    // type.
    default:
        return { QStringLiteral("json") };
    }
}

std::optional<ImportType> typeOfExtension(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    // The json types are left out on purpose of this loop: a .json file gets no answer here, and
    // deal goes on to look at its content. No suffix belongs to two of the listed types, so their
    // order does not matter.
    for (ImportType type : { ImportType::txt, ImportType::epub, ImportType::font, ImportType::image, ImportType::onnx,
             ImportType::theme, ImportType::zip })
        if (extensionsOf(type).contains(suffix))
            return type;
    return std::nullopt;
}

// Answers the path of an existing file for a plain path, a file URL or a percent-encoded path, and
// an empty string for everything else.
QString localPathOf(const QString &given)
{
    if (given.isEmpty())
        return {};
    QString path = given;
    if (path.startsWith(QLatin1String("file://"), Qt::CaseInsensitive))
        path = QUrl(path).toLocalFile();
    // Other URLs, such as http ones, are refused here before any file is looked up.
    if (path.isEmpty() || path.contains(QLatin1String("://")))
        return {};
    // The path is tried as it stands before it is decoded, so a file really named "a%20b.txt" is
    // found; only if there is none is "a b.txt" tried.
    if (QFileInfo(path).isFile())
        return path;
    const QString decoded = QUrl::fromPercentEncoding(path.toUtf8());
    return QFileInfo(decoded).isFile() ? decoded : QString();
}

QString messageOfResults(const std::vector<ImportResult> &results)
{
    QStringList lines { AppTranslation::text(QStringLiteral("shelf_importSuccess")) };
    // Going through the enum values gives one line per type in a fixed order: two rule files with
    // 3 and 4 rules appear as a single 7. The loop ends at zip, so a type with a higher value
    // would not be listed.
    for (int kind = 0; kind <= int(ImportType::zip); ++kind) {
        int sum = 0;
        bool any = false;
        for (const ImportResult &r : results)
            if (int(r.importType) == kind) {
                sum += r.count;
                any = true;
            }
        if (any)
            lines << QStringLiteral("[") + AppTranslation::text(typeKey(ImportType(kind))) + QStringLiteral("]: ")
                    + QString::number(sum);
    }
    return lines.join(u'\n');
}

bool isBackup(const QStringList &names)
{
    bool prefs = false, db = false;
    // Only the last part of each path is compared, so both files may lie in subfolders.
    // restoreFromImport is stricter, and a backup packed one folder too deep gets its error
    // message there.
    for (const QString &name : names) {
        const QString base = name.section(QLatin1Char('/'), -1);
        prefs = prefs || base == QLatin1String("GetStorage.gs");
        db = db || base == QLatin1String("reader.sqlite");
    }
    return prefs && db;
}

// With toast off, the loading overlay and the closing summary are left out, but handlers can still
// show notices of their own.
QCoro::Task<ImportBatch> dealFiles(QStringList paths, std::optional<ImportType> importType, bool toast)
{
    ImportBatch batch;
    if (paths.isEmpty())
        co_return batch;
    Toast *toasts = Toast::instance();
    if (toast)
        toasts->progress(AppTranslation::text(QStringLiteral("common_loading")));
    // One Importer serves the whole batch, so its told flag covers every file by the time the
    // summary is made.
    Importer importer;
    for (const QString &given : paths) {
        std::vector<FileOutcome> inner;
        // Each file is awaited before the next one starts, so the imports do not overlap and the
        // outcomes keep the order of the picked paths.
        FileOutcome outcome = co_await importer.deal(given, QString(), importType, inner);
        batch.files.push_back(std::move(outcome));
        for (FileOutcome &f : inner)
            batch.files.push_back(std::move(f));
    }
    if (toast) {
        toasts->dismissProgress();
        showOutcome(batch, importer.told);
    }
    co_return batch;
}

QCoro::Task<int> restoreFromImport(QString path)
{
    // The archive must hold the preferences file at its top, as a backup of the data folder does.
    const auto list = [path] { return ArchiveExtract::listFiles(path); };
    const auto [names, listError] = co_await offThread(list);
    // contains compares the full entry name, so the preferences file must be at the top, while the
    // database may lie in any folder of the archive.
    const bool whole = names.contains(QStringLiteral("GetStorage.gs"))
        && std::any_of(names.cbegin(), names.cend(),
            [](const QString &n) { return n.section(QLatin1Char('/'), -1) == QLatin1String("reader.sqlite"); });
    if (!listError.isEmpty() || !whole) {
        const QString reason
            = listError.isEmpty() ? AppTranslation::text(QStringLiteral("backup_restore_notBackup")) : listError;
        Toast::instance()->error(tr("backup_restore_failure") + QStringLiteral(": ") + reason);
        co_return 0;
    }
    DialogOptions ask;
    ask.id = QStringLiteral("import-restore");
    ask.title = tr("backup_restore_detected");
    ask.message = tr("backup_restore_tips");
    ask.cancelButtonText = tr("common_cancel");
    ask.confirmButtonText = tr("backup_restore_confirm");
    // Declining answers 1, not 0: the file was dealt with, and a 0 would make deal report it as a
    // failed import.
    if (!co_await AppDialogs::instance()->show(ask))
        co_return 1;

    // The one restore: staged, checked and swapped in under the sync service's lock.
    SyncService *sync = ControllerRegistry::instance().find<SyncService>();
    // A service made here is put into the registry and not kept local, so later lookups find this
    // same one.
    if (!sync) {
        sync = new SyncService;
        ControllerRegistry::instance().put(sync, {}, true);
    }
    Toast::instance()->progress(QString());
    // The answer is a translation key, empty on success; that is why it goes through the
    // translation before it is shown.
    const QString error = co_await sync->restore(path);
    Toast::instance()->dismissProgress();
    if (!error.isEmpty()) {
        // Nothing was replaced: the app goes on as it was.
        Toast::instance()->error(tr("backup_restore_failure") + QStringLiteral(": ") + AppTranslation::text(error));
        co_return 0;
    }
    DialogOptions reboot;
    reboot.id = QStringLiteral("import-reboot");
    reboot.title = tr("common_prompt");
    reboot.message = tr("backup_restore_success");
    reboot.showCancelButton = false;
    reboot.confirmButtonText = tr("backup_restore_reboot");
    // Detached, so the import returns while the dialog is still open. The dialog's answer is not
    // looked at: the app exits however it is closed.
    Async::detach([](DialogOptions o) -> QCoro::Task<void> {
        co_await AppDialogs::instance()->show(o);
        AppExit::exit(0);
    }(reboot));
    co_return 1;
}

QCoro::Task<void> versionCheck(QString version, QString buildNumber)
{
    const QString lastVersion = PrefsSystem::lastVersion();
    // A build number that is no integer (a hand-made build) counts as 0 for the fixes below,
    // and a change of its text as a change of build.
    bool ok = false, lastOk = false;
    const int build = buildNumber.toInt(&ok);
    const int lastBuild = PrefsSystem::lastBuildNumber().toInt(&lastOk);
    // Two whole numbers are compared by value, so "07" and "7" are the same build; as soon as one
    // of them is no number, the texts are compared.
    const bool buildChanged = ok && lastOk ? lastBuild != build : PrefsSystem::lastBuildNumber() != buildNumber;
    const Version last(lastVersion);
    if (last < Version(QStringLiteral("2.2.1")))
        PrefsReadControl::speechVoice(QString());
    const Version fixed(QStringLiteral("2.2.9"));
    // Coming from 2.2.8, or from 2.2.9 with build 5, the step runs; from 2.2.9 with build 6 or a
    // later version it does not.
    if (last < fixed || (last == fixed && lastBuild < 6)) {
        co_await Dbm::source()->resetAllWeight();
        co_await Dbm::searchBook()->deleteAll();
    }
    // A changed build counts in both directions, higher or lower, while the version has to be
    // newer than the stored one.
    if (last < Version(version) || buildChanged) {
        for (const char *folder : { "web", "own", "reader" })
            co_await Utils::removeDocumentSubDir(QString::fromLatin1(folder));
        co_await Utils::removeReaderH5();
    }
    // Both values are stored last. If one of the steps above throws, the old values remain and the
    // next call goes through the steps again.
    PrefsSystem::lastVersion(version);
    PrefsSystem::lastBuildNumber(buildNumber);
}

QCoro::Task<void> versionCheck()
{
    // The build text is constant, so once "1" is stored, calls through this overload depend on the
    // version alone.
    return versionCheck(QCoreApplication::applicationVersion(), QStringLiteral("1"));
}

QCoro::Task<std::vector<ImportResult>> localImportFiles(
    QStringList picked, std::optional<ImportType> importType, bool toast)
{
    // dealFiles would return silently for an empty list, so the message for an empty pick has to
    // come from here.
    if (picked.isEmpty()) {
        if (toast)
            Toast::instance()->error(tr("error_import"));
        co_return {};
    }
    const ImportBatch batch = co_await dealFiles(std::move(picked), importType, toast);
    co_return batch.results();
}

QCoro::Task<void> localImportFonts(QStringList picked)
{
    co_await localImportFiles(std::move(picked), ImportType::font);
}

QCoro::Task<void> localImportImages(QStringList picked)
{
    // An empty pick ends here without a message.
    if (!picked.isEmpty())
        co_await dealFiles(std::move(picked), ImportType::image, true);
}

FontLoader::FontLoader(QString fileName)
    : m_family(std::move(fileName))
{
}

bool FontLoader::load()
{
    // The first attempt is final, also when it failed: a font file added later is not picked up by
    // a loader that has already answered false.
    if (m_result)
        return *m_result;
    // Set to false before the checks, so each early return below leaves a stored failure behind.
    m_result = false;
    // The font database needs a GUI application.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()) || m_family.contains(QLatin1Char('/'))
        || m_family.contains(QLatin1Char('\\')))
        return false;
    const auto path = PathGuard::inside(Folder::font().directory(), m_family);
    QFile file(path.value_or(QString()));
    // path is tested first, so the empty name from value_or is never opened.
    if (!path || !file.open(QIODevice::ReadOnly))
        return false;
    m_id = QFontDatabase::addApplicationFontFromData(file.readAll());
    const QStringList families = m_id >= 0 ? QFontDatabase::applicationFontFamilies(m_id) : QStringList();
    if (families.isEmpty()) {
        // Data that was accepted but names no family is of no use, so its registration is taken
        // back before the loader reports failure.
        if (m_id >= 0)
            QFontDatabase::removeApplicationFont(m_id);
        m_id = -1;
        return false;
    }
    // Makes the file name usable as a family name: a QFont asking for "abc.ttf" gets the first
    // family found in that file.
    QFont::insertSubstitution(m_family, families.first());
    m_result = true;
    return true;
}

FontLoader &fontLoaderFor(const QString &fileName)
{
    // The loaders live until the program ends, so the returned reference stays valid and a font is
    // registered at most once per file name. The map has no lock, so calls must stay on one
    // thread.
    static std::map<QString, std::unique_ptr<FontLoader>> loaders;
    std::unique_ptr<FontLoader> &loader = loaders[fileName];
    if (!loader)
        loader = std::make_unique<FontLoader>(fileName);
    return *loader;
}

QCoro::Task<int> cleanUpExpiredCache(int days)
{
    const QString folder = FsEntities::cache();
    if (folder.isEmpty())
        co_return 0;
    // The time is taken once, before the worker starts, so all files are measured against the same
    // moment.
    const QDateTime now = AppContext::current().clock().now();
    const auto work = [folder, now, days] {
        int removed = 0;
        // Only files are visited, so folders that become empty stay in place.
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            // With days at 7, a file goes once it is 8 full days old, that is 691200 seconds. A
            // modification time in the future gives a negative age, so the file is kept as long as
            // days is not negative.
            const QFileInfo info(it.next());
            // Whole days of age: 7 days and 23 hours is 7.
            if (info.lastModified().secsTo(now) / 86400 <= days)
                continue;
            // A file that cannot be removed is logged and not counted, and the sweep goes on with
            // the next one.
            if (QFile::remove(info.filePath()))
                ++removed;
            else
                qWarning().noquote() << "--> delete expired cache error: " + info.filePath();
        }
        return removed;
    };
    co_return co_await QtConcurrent::run(work);
}

} // namespace FileServices
