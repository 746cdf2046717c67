/*
 * Compares the synced files of a local folder with a remote listing and copies the differences in
 * one direction per run; the remote side is a WebDAV server or a plain local folder. A run takes
 * its lists from getDifferentFiles(), hands them to transfer(), which calls the back end's virtual
 * file operations from several coroutines at once, and ends with saveStatus(). What saveStatus()
 * stores is the memory of the next comparison: a local file has no eTag of its own and borrows the
 * one recorded last. The failure of a single file is collected in the Result and the run goes on,
 * while a failed listing ends it.
 */
#include "business/sync/NetSynchro.h"

#include "business/network/NM.h"
#include "business/network/NMReason.h"
#include "business/prefs/KeyValueBox.h"
#include "business/prefs/PrefsOther.h"
#include "context/AppContext.h"
#include "context/CheckedSaveFile.h"
#include "fs/FsEntities.h"
#include "fs/PathGuard.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkInformation>
#include <QNetworkInterface>
#include <QPointer>

#include <algorithm>
#include <exception>
#include <map>
#include <unordered_map>

namespace {

Q_LOGGING_CATEGORY(lcNetSync, "com.brevan.reader.sync")

QString reasonOf(const std::exception_ptr &error)
{
    // Rethrown only to sort the stored exception by type, so `error` must not be null. The last
    // handler keeps an exception of a foreign type from escaping into the worker that asks for the
    // text.
    try {
        std::rethrow_exception(error);
    } catch (const NMError &e) {
        return nmReasonOf(e);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// A plain, case-sensitive comparison of the start of the path: a prefix without a closing slash
// would also take neighbours whose names merely begin the same way.
bool isSynced(const QString &relative)
{
    for (const QString &p : FsEntities::canNetSyncPrefixes())
        if (relative.startsWith(p))
            return true;
    return false;
}

// None for a missing file; saveStatus() stores that as a JSON null, which the next comparison
// never takes for a matching time.
std::optional<qint64> modifiedMs(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    return info.lastModified().toMSecsSinceEpoch();
}

// The instances of the WebDAV accounts, per application context.
struct ICloudSlot {
    // Filled by the first call of ICloudSync::shared() in this context and destroyed along with
    // the slot.
    std::unique_ptr<ICloudSync> sync;
};

// `owner` is the QObject parent of the instances, so they go when the context drops this map.
// `byId` only watches them: an entry turns null when its instance is deleted, and forAccount()
// then builds a new one.
struct WebDavSyncMap {
    std::map<qint64, QPointer<WebDavSync>> byId;
    std::unique_ptr<QObject> owner = std::make_unique<QObject>();
};

} // namespace

// Leaves eTag unset, since the disk knows none; getDifferentFiles() fills it from the status
// store. The file is taken to exist and is not checked here.
SynchroFile SynchroFile::fromFile(const QString &localDir, const QString &absolutePath)
{
    const QFileInfo info(absolutePath);
    SynchroFile f;
    f.localPath = absolutePath;
    f.path = QDir(localDir).relativeFilePath(absolutePath);
    f.size = info.size();
    f.modified = info.lastModified();
    f.exists = true;
    return f;
}

NetSynchro::NetSynchro(qint64 index, QString localDir, QObject *parent)
    : QObject(parent)
    , m_index(index)
    , m_localDir(std::move(localDir))
{
}

NetSynchro::~NetSynchro() = default;

// The index keeps the accounts apart: account 7 uses "net_sync_7", and the local container, built
// with index -1, uses "net_sync_-1". Changing the name makes every file look unknown at the next
// comparison.
KeyValueBox &NetSynchro::storage()
{
    return KeyValueBox::open(QStringLiteral("net_sync_") + QString::number(m_index), m_localDir);
}

// Besides driving the property, this flag is what upload() and download() test to refuse a second
// run. The signal goes out on a real change only.
void NetSynchro::setUploading(bool on)
{
    if (m_uploading != on) {
        m_uploading = on;
        Q_EMIT uploadingChanged();
    }
}

void NetSynchro::setDownloading(bool on)
{
    if (m_downloading != on) {
        m_downloading = on;
        Q_EMIT downloadingChanged();
    }
}

// The exact comparison is enough here: it only drops repeated values, such as the ones recompute()
// reports again at the end of a file.
void NetSynchro::setUploadProgress(double value)
{
    if (m_uploadProgress != value) {
        m_uploadProgress = value;
        Q_EMIT uploadProgressChanged();
    }
}

void NetSynchro::setDownloadProgress(double value)
{
    if (m_downloadProgress != value) {
        m_downloadProgress = value;
        Q_EMIT downloadProgressChanged();
    }
}

QCoro::Task<std::optional<SynchroFile>> NetSynchro::getRemoteFile(QString path)
{
    // Fetches the complete listing to find one entry, so a caller that needs several files does
    // better to call getRemoteFiles() once. The path must match exactly, case included.
    for (SynchroFile &f : co_await getRemoteFiles())
        if (f.path == path)
            co_return std::move(f);
    co_return std::nullopt;
}

std::vector<SynchroFile> NetSynchro::getLocalFiles() const
{
    std::vector<SynchroFile> files;
    const QDir root(m_localDir);
    QDirIterator it(
        m_localDir, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = root.relativeFilePath(path);
        if (isSynced(relative) && !it.fileInfo().isSymLink())
            files.push_back(SynchroFile::fromFile(m_localDir, path));
    }
    // The directory iterator promises no order; sorting gives the same list, and so the same order
    // of transfers, for the same files.
    std::sort(files.begin(), files.end(), [](const SynchroFile &a, const SynchroFile &b) { return a.path < b.path; });
    return files;
}

// Compares both sides by feature(). With 120 bytes and eTag "a1" recorded and unchanged, both
// sides give "120|a1" and the file is in neither list. A local edit to 130 bytes gives "130|a1", a
// new eTag on the server "120|b2"; either way the features differ and the file lands in both
// lists. The lists are therefore two views of one difference, and a caller acts on the one for its
// direction.
QCoro::Task<NetSynchro::Diff> NetSynchro::getDifferentFiles()
{
    std::vector<SynchroFile> local = getLocalFiles();
    std::vector<SynchroFile> remote = co_await getRemoteFiles();
    // Holds pointers into `remote`, so that vector must not grow or be moved from while the map is
    // in use.
    std::unordered_map<QString, const SynchroFile *> remoteByPath;
    for (const SynchroFile &r : remote)
        remoteByPath.emplace(r.path, &r);
    KeyValueBox &status = storage();
    Diff diff;
    std::unordered_map<QString, QString> localFeature;
    for (SynchroFile &l : local) {
        const std::string key = l.path.toStdString();
        // Without a stored string the eTag stays unset and the feature ends in a bare "|", which
        // cannot equal that of a remote file with an eTag. If the server gives no eTag, both sides
        // end that way and the size decides.
        if (const auto stored = status.read(key); stored && stored->is_string())
            l.eTag = QString::fromStdString(stored->get<std::string>());
        const auto storedTime = status.read(key + "-lastModified");
        // The local eTag is only the recorded one, so a local edit that keeps the length would go
        // unnoticed by feature(). The recorded modification time reveals it and puts the file on
        // the upload list.
        const bool sameTime = storedTime && storedTime->is_number_integer()
            && storedTime->get<qint64>() == l.modified.toMSecsSinceEpoch();
        localFeature.emplace(l.path, l.feature());
        const auto twin = remoteByPath.find(l.path);
        if (!(twin != remoteByPath.end() && twin->second->feature() == l.feature() && sameTime))
            diff.upload.push_back(l);
    }
    for (SynchroFile &r : remote) {
        const auto twin = localFeature.find(r.path);
        // From here on `exists` of a remote entry means that a local file has the same path,
        // whatever the back end had set. upload() deletes the entries where it is false.
        r.exists = twin != localFeature.end();
        if (!(r.exists && twin->second == r.feature()))
            diff.download.push_back(r);
    }
    co_return diff;
}

// Call it once the local files are in their final state, because the modification time is read
// from disk here. Each path takes two keys, "a/b.txt" and "a/b.txt-lastModified"; a missing eTag
// is stored as an empty string. Records of paths outside `remote` are left as they are.
void NetSynchro::saveStatus(const std::vector<SynchroFile> &remote)
{
    KeyValueBox &status = storage();
    for (const SynchroFile &r : remote) {
        const std::string key = r.path.toStdString();
        status.write(key, r.eTag.value_or(QString()).toStdString());
        const auto time = modifiedMs(QDir(m_localDir).filePath(r.path));
        status.write(key + "-lastModified", time ? ordered_json(*time) : ordered_json(nullptr));
    }
    status.flush();
}

QCoro::Task<void> NetSynchro::transfer(
    std::vector<SynchroFile> files, std::function<void(double)> setProgress, Operation operation, Result &result)
{
    // Held through a shared_ptr, because the progress callbacks given to the back end carry a copy
    // and may be kept there. `fractions` runs parallel to `files`, and `next` is the first file
    // that no worker has taken.
    struct Shared {
        std::vector<SynchroFile> files;
        std::vector<double> fractions;
        qint64 total = 0;
        size_t next = 0;
    };
    auto shared = std::make_shared<Shared>();
    shared->files = std::move(files);
    shared->fractions.assign(shared->files.size(), 0.0);
    for (const SynchroFile &f : shared->files)
        shared->total += f.size;
    // Progress is weighted by bytes: with files of 300 and 100 bytes, the first half sent and the
    // second complete, it is (150 + 100) / 400 = 0.625. The 1.0 in the divisor avoids a division
    // by zero when there are no bytes at all, and `sent` keeps the value from going above 1.
    const auto recompute = [shared, setProgress] {
        double sent = 0;
        for (size_t i = 0; i < shared->files.size(); ++i)
            sent += double(shared->files[i].size) * shared->fractions[i];
        if (setProgress)
            setProgress(sent / std::max({ double(shared->total), 1.0, sent }));
    };
    // Captures nothing on purpose: a coroutine keeps copies of its parameters in its own frame,
    // but captures stay in the lambda object. `result` is a bare pointer, valid because transfer()
    // awaits the workers before it returns.
    const auto worker = [](std::shared_ptr<Shared> shared, Operation operation, std::function<void()> recompute,
                            Result *result) -> QCoro::Task<void> {
        while (shared->next < shared->files.size()) {
            // Nothing is awaited between the test and the increment, so workers running on one
            // thread cannot take the same file.
            const size_t i = shared->next++;
            std::exception_ptr error;
            try {
                co_await operation(shared->files[i], [shared, i, recompute](double fraction) {
                    shared->fractions[i] = std::clamp(fraction, 0.0, 1.0);
                    recompute();
                });
            } catch (...) {
                // Kept rather than passed on, so that one bad file does not end the worker and
                // leave the rest of the queue to the others.
                error = std::current_exception();
            }
            // A failed file counts as complete too; otherwise the bar would stop short of its end.
            shared->fractions[i] = 1;
            recompute();
            if (error) {
                ++result->failed;
                const QString reason = reasonOf(error);
                // download() looks for this "path: " start to tell which files failed, so the two
                // places must change together.
                result->failures << shared->files[i].path + QStringLiteral(": ") + reason;
                qCWarning(lcNetSync).noquote() << "--> sync: " << shared->files[i].path << "failed:" << reason;
            } else {
                ++result->succeeded;
            }
        }
    };
    std::vector<QCoro::Task<void>> workers;
    // Two files with a limit of 4 make two workers. An empty list still makes one, which finds
    // nothing to do and ends; a limit of 0 or less also gives one.
    const int count = std::max(1, std::min<int>(maxParallel, int(shared->files.size())));
    for (int i = 0; i < count; ++i)
        workers.push_back(worker(shared, operation, recompute, &result));
    // A QCoro task starts when it is called, so the workers are already under way and awaiting
    // them in turn does not put them in sequence.
    for (QCoro::Task<void> &w : workers)
        co_await w;
    recompute();
}

QCoro::Task<NetSynchro::Result> NetSynchro::upload()
{
    Result result;
    // Both flags are tested, since the two directions use the same files and the same status
    // store. The flag is set below before the first co_await, so a second call made while this one
    // waits is refused.
    if (m_uploading || m_downloading) {
        result.busy = true;
        result.error
            = m_uploading ? QStringLiteral("backup_netdisk_uploading") : QStringLiteral("backup_netdisk_downloading");
        co_return result;
    }
    QPointer<NetSynchro> self(this);
    setUploadProgress(0);
    setUploading(true);
    try {
        Diff diff = co_await getDifferentFiles();
        std::vector<SynchroFile> stale;
        // Entries without a local twin are files deleted here since they were sent; removing them
        // is what carries a local deletion over to the remote side.
        for (const SynchroFile &r : diff.download)
            if (!r.exists)
                stale.push_back(r);
        // Counted apart so that deletions do not raise `succeeded`; only their failures are
        // carried over.
        Result removal;
        co_await transfer(
            std::move(stale), {}, [this](SynchroFile f, Progress) { return removeFile(std::move(f)); }, removal);
        result.failed += removal.failed;
        result.failures += removal.failures;
        co_await transfer(
            std::move(diff.upload), [this](double v) { setUploadProgress(v); },
            [this](SynchroFile f, Progress p) { return uploadFile(std::move(f), std::move(p)); }, result);
        // Listed again because the eTags of the files just sent are known only from the remote
        // side.
        saveStatus(co_await getRemoteFiles());
    } catch (...) {
        // Failures of single files do not come this way, as transfer() has turned them into
        // entries of `failures`. Counts gathered before the stop stay in the result.
        result.error = reasonOf(std::current_exception());
        qCWarning(lcNetSync).noquote() << "--> sync: upload stopped:" << result.error;
    }
    // The object may have been deleted while the run waited, so the closing signals are sent only
    // if it is still there. The value 1 is set here because transfer() reports 0 for a list
    // without bytes.
    if (self) {
        setUploadProgress(1);
        setUploading(false);
    }
    co_return result;
}

// Acts on `diff.download` alone: a local file that the remote side lacks is kept. The stores are
// prepared first, then files are replaced, then the status is written.
QCoro::Task<NetSynchro::Result> NetSynchro::download()
{
    Result result;
    if (m_uploading || m_downloading) {
        result.busy = true;
        result.error
            = m_uploading ? QStringLiteral("backup_netdisk_uploading") : QStringLiteral("backup_netdisk_downloading");
        co_return result;
    }
    QPointer<NetSynchro> self(this);
    setDownloadProgress(0);
    setDownloading(true);
    try {
        Diff diff = co_await getDifferentFiles();
        // Judged from the list of files to fetch, before one has arrived, by the exact ending
        // ".sqlite".
        result.hasDatabase = std::any_of(diff.download.begin(), diff.download.end(),
            [](const SynchroFile &f) { return f.path.endsWith(QLatin1String(".sqlite")); });
        if (result.hasDatabase && closeDatabases.get()) {
            try {
                co_await closeDatabases.get()();
            } catch (const std::exception &e) {
                // Nothing was fetched; the database may be closed: only a restart goes on.
                qCWarning(lcNetSync).noquote() << "--> sync: the database cannot be closed:" << e.what();
                throw std::runtime_error("backup_netdisk_dbFailure");
            }
        }
        // Comes after the closing of the databases, so a refusal there leaves the stores unfrozen;
        // with nothing to fetch they are not frozen either.
        if (!diff.download.empty() && freezeStores.get())
            freezeStores.get()();
        std::vector<SynchroFile> fetched;
        Result counts;
        for (const SynchroFile &f : diff.download)
            fetched.push_back(f);
        co_await transfer(
            diff.download, [this](double v) { setDownloadProgress(v); },
            [this](SynchroFile f, Progress p) { return downloadFile(std::move(f), QString(), std::move(p)); }, counts);
        result.succeeded = counts.succeeded;
        result.failed = counts.failed;
        result.failures = counts.failures;
        // Only the files that arrived get a status: a failed one is fetched again next time.
        std::erase_if(fetched, [&](const SynchroFile &f) {
            // The ": " belongs to the comparison: without it, a failure line of "a.txt.bak" would
            // also mark "a.txt" as failed.
            return std::any_of(counts.failures.begin(), counts.failures.end(),
                [&](const QString &line) { return line.startsWith(f.path + QStringLiteral(": ")); });
        });
        saveStatus(fetched);
    } catch (...) {
        result.error = reasonOf(std::current_exception());
        qCWarning(lcNetSync).noquote() << "--> sync: download stopped:" << result.error;
    }
    if (self) {
        setDownloadProgress(1);
        setDownloading(false);
    }
    co_return result;
}

// ---- WebDAV ----

WebDavSync::WebDavSync(WebDavItem item, QString localDir, QObject *parent)
    : NetSynchro(item.id, std::move(localDir), parent)
    , m_item(item)
    , m_client(item)
{
}

// Only the URL, user and password decide whether the instance is kept; a new display name is
// written into the existing one. After a change of those three, an idle old instance is deleted by
// the event loop, so callers should ask again instead of storing the pointer.
WebDavSync *WebDavSync::forAccount(const WebDavItem &item)
{
    WebDavSyncMap &map = AppContext::current().get<WebDavSyncMap>();
    // A reference into the map, created null for an unknown id; the assignment at the end
    // therefore replaces the entry itself.
    QPointer<WebDavSync> &slot = map.byId[item.id];
    if (slot) {
        const WebDavItem &had = slot->item();
        const bool same = had.url == item.url && had.username == item.username && had.password == item.password;
        if (same) {
            slot->m_item.name = item.name;
            return slot;
        }
        // A run of the old one goes on to its end; the new client serves from now on.
        if (!slot->uploading() && !slot->downloading())
            slot->deleteLater();
    }
    slot = new WebDavSync(item, FsEntities::doc(), map.owner.get());
    return slot;
}

std::vector<WebDavSync *> WebDavSync::forAccounts(const std::vector<WebDavItem> &items)
{
    std::vector<WebDavSync *> out;
    // The order of the items is kept, and equal items with one id give the same pointer twice.
    for (const WebDavItem &item : items)
        out.push_back(forAccount(item));
    return out;
}

QCoro::Task<void> WebDavSync::setup()
{
    storage();
    // Checked before the first request, so a bad address is reported with its own text and not as
    // a network error.
    if (const QString error = m_client.addressError(); !error.isEmpty())
        throw std::runtime_error(error.toStdString());
    const std::vector<WebDavEntry> root = co_await m_client.list(QString());
    const bool has = std::any_of(
        root.begin(), root.end(), [](const WebDavEntry &e) { return e.isDir && e.path == kRemoteFolder; });
    // Made only when absent, since a WebDAV server answers MKCOL on an existing collection with an
    // error.
    if (!has)
        co_await m_client.mkcol(kRemoteFolder + QLatin1Char('/'));
}

QCoro::Task<std::vector<SynchroFile>> WebDavSync::getRemoteFiles()
{
    std::vector<SynchroFile> files;
    // The closing slash matters: it keeps out a neighbour such as "com.brevan.reader.old/x", and
    // cutting it off with the folder turns "com.brevan.reader/books/a.epub" into "books/a.epub",
    // the form that pairs with local paths.
    const QString prefix = kRemoteFolder + QLatin1Char('/');
    for (const WebDavEntry &e : co_await m_client.listAll(kRemoteFolder)) {
        if (e.isDir || e.size < 1 || !e.path.startsWith(prefix))
            continue;
        SynchroFile f;
        f.path = e.path.mid(prefix.size());
        const auto local = PathGuard::inside(localDir(), f.path);
        if (!local)
            continue; // a name that would land outside the data folder
        f.localPath = *local;
        f.size = e.size;
        f.eTag = e.eTag;
        // The fallback cannot make a file look changed, because the comparison uses the size and
        // eTag of a remote file and not its time.
        f.modified = e.modified.isValid() ? e.modified : AppContext::current().clock().now();
        f.exists = true;
        files.push_back(std::move(f));
    }
    co_return files;
}

QCoro::Task<void> WebDavSync::uploadFile(SynchroFile file, Progress onProgress)
{
    co_await m_client.putFile(remotePath(file.path), file.localPath, std::move(onProgress));
}

QCoro::Task<void> WebDavSync::downloadFile(SynchroFile file, QString target, Progress onProgress)
{
    const QString to = target.isEmpty() ? file.localPath : target;
    // The listing may name a folder that does not exist on this device yet.
    QDir().mkpath(QFileInfo(to).absolutePath());
    co_await m_client.getFile(remotePath(file.path), to, maxFileBytes, std::move(onProgress));
}

QCoro::Task<void> WebDavSync::removeFile(SynchroFile file)
{
    co_await m_client.remove(remotePath(file.path));
}

// ---- the local container ----

ICloudSync::ICloudSync(QString container, QString localDir, QObject *parent)
    : NetSynchro(-1, std::move(localDir), parent)
    , m_container(std::move(container))
{
}

// Upload, download and removal get their container path here, so a relative path that PathGuard
// refuses ends in an exception before a file is touched.
QString ICloudSync::inContainer(const QString &path) const
{
    const auto inside = PathGuard::inside(m_container, path);
    if (!inside)
        throw std::runtime_error("invalid relativePath");
    return *inside;
}

// The first call in a context builds the instance and loads the saved time. Only this instance
// writes the time back to the preferences; one made through the constructor keeps it in memory.
ICloudSync *ICloudSync::shared()
{
    ICloudSlot &slot = AppContext::current().get<ICloudSlot>();
    if (!slot.sync) {
        slot.sync = std::make_unique<ICloudSync>(QDir(FsEntities::support()).filePath(kContainerId), FsEntities::doc());
        slot.sync->m_lastSync = PrefsOther::lastSync();
        slot.sync->m_keepsPref = true;
    }
    return slot.sync.get();
}

// Runs after each file copied in either direction, not once per run. Removals and failed copies do
// not move the time.
void ICloudSync::finish()
{
    m_lastSync = AppContext::current().clock().now().toMSecsSinceEpoch();
    if (m_keepsPref)
        PrefsOther::lastSync(m_lastSync);
}

QCoro::Task<void> ICloudSync::setup()
{
    storage();
    // mkpath() also succeeds when the folder is already there, so setup() can be repeated.
    if (!QDir().mkpath(m_container))
        throw std::runtime_error(QString("cannot make the container " + m_container).toStdString());
    // Nothing is awaited, but this statement makes the function a coroutine; the exceptions above
    // thus reach the caller at its co_await.
    co_return;
}

QCoro::Task<std::vector<SynchroFile>> ICloudSync::getRemoteFiles()
{
    std::vector<SynchroFile> files;
    QDirIterator it(m_container, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        if (info.size() < 1 || info.isSymLink())
            continue;
        SynchroFile f;
        f.path = QDir(m_container).relativeFilePath(path);
        // Checked against the data folder and not the container, because `localPath` is where a
        // download will write.
        const auto local = PathGuard::inside(localDir(), f.path);
        if (!local)
            continue;
        f.localPath = *local;
        f.size = info.size();
        f.modified = info.lastModified();
        // The container has no eTags: its modification time stands in, so unchanged files are known.
        f.eTag = QString::number(info.lastModified().toMSecsSinceEpoch());
        files.push_back(std::move(f));
    }
    std::sort(files.begin(), files.end(), [](const SynchroFile &a, const SynchroFile &b) { return a.path < b.path; });
    co_return files;
}

namespace {

// Holds the complete file in memory between reading and writing. The error text of the save
// becomes an exception, which transfer() records as the failure of that one file.
void copyWhole(const QString &from, const QString &to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error(QString("cannot read " + from + ": " + in.errorString()).toStdString());
    QDir().mkpath(QFileInfo(to).absolutePath());
    if (const QString error = CheckedSaveFile::writeWhole(to, in.readAll()); !error.isEmpty())
        throw std::runtime_error(error.toStdString());
}

} // namespace

// The copy is a single step, so progress is reported once, as 1, and also before an error is
// passed on. finish() is reached only after a successful copy.
QCoro::Task<void> ICloudSync::uploadFile(SynchroFile file, Progress onProgress)
{
    try {
        copyWhole(file.localPath, inContainer(file.path));
    } catch (...) {
        if (onProgress)
            onProgress(1);
        throw;
    }
    if (onProgress)
        onProgress(1);
    finish();
    co_return;
}

QCoro::Task<void> ICloudSync::downloadFile(SynchroFile file, QString target, Progress onProgress)
{
    try {
        // As with WebDAV, an empty target means the file's own place in the data folder.
        copyWhole(inContainer(file.path), target.isEmpty() ? file.localPath : target);
    } catch (...) {
        if (onProgress)
            onProgress(1);
        throw;
    }
    if (onProgress)
        onProgress(1);
    finish();
    co_return;
}

QCoro::Task<void> ICloudSync::removeFile(SynchroFile file)
{
    const QString path = inContainer(file.path);
    // A folder goes with all its contents. A path that no longer exists counts as removed, so
    // repeating a deletion does no harm; only something that is there and stays raises the error.
    if (QFileInfo(path).isDir() ? !QDir(path).removeRecursively() : (QFile::exists(path) && !QFile::remove(path)))
        throw std::runtime_error(QString("cannot delete " + path).toStdString());
    co_return;
}

bool NetSynchro::onWifiOrWire()
{
    if (linkProbe)
        return linkProbe();
    using Medium = QNetworkInformation::TransportMedium;
    // A known medium settles the question, so a cellular link returns false here without the scan
    // below. An unknown one falls through to the interfaces.
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::TransportMedium))
        if (const QNetworkInformation *info = QNetworkInformation::instance(); info
            && info->supports(QNetworkInformation::Feature::TransportMedium)
            && info->transportMedium() != Medium::Unknown)
            return info->transportMedium() == Medium::WiFi || info->transportMedium() == Medium::Ethernet;
    // No backend that knows the medium: any Wi-Fi or Ethernet interface that is up with an address.
    for (const QNetworkInterface &nic : QNetworkInterface::allInterfaces()) {
        const auto flags = nic.flags();
        if ((flags & QNetworkInterface::IsUp) && (flags & QNetworkInterface::IsRunning)
            && !(flags & QNetworkInterface::IsLoopBack) && !nic.addressEntries().isEmpty()
            && (nic.type() == QNetworkInterface::Wifi || nic.type() == QNetworkInterface::Ethernet))
            return true;
    }
    // With no fitting interface the answer is no, so an unclear connection is treated like mobile
    // data.
    return false;
}
