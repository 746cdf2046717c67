/*
 * Keeps one reading record in step across WebDAV accounts, writes and restores backup archives of
 * the data folder, and runs single file syncs for a caller. A record pass reads the local file,
 * fetches each enabled account's copy, imports the newest if it beats the local time, exports
 * afresh and uploads to reachable accounts that are behind. Passes are guarded by AutoSynchro's
 * own flag and start time, while restore and file sync share m_busy. Disk work goes to worker
 * threads that hand errors back as values. Since an owner can be destroyed while a coroutine is
 * suspended, members are touched afterwards only through a QPointer check.
 */
#include "business/sync/SyncService.h"

#include "business/bookprops/ReadRecordFile.h"
#include "business/dbm/BookRemovalDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/dbm/RecordDbm.h"
#include "business/network/NM.h"
#include "business/network/NMReason.h"
#include "business/prefs/KeyValueBox.h"
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsOther.h"
#include "business/prefs/PrefsSystem.h"
#include "business/sync/BackupArchive.h"
#include "business/sync/WebDavClient.h"
#include "common/Async.h"
#include "common/WriteNotice.h"
#include "context/AppContext.h"
#include "context/CheckedSaveFile.h"
#include "core/BoundedJson.h"
#include "fs/FsEntities.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

Q_LOGGING_CATEGORY(lcSync, "com.brevan.reader.sync")

constexpr WriteNotice::Kind kSyncKinds[]
    = { WriteNotice::Kind::syncFetch, WriteNotice::Kind::syncRecord, WriteNotice::Kind::syncUpload };

// The failures of one read-record sync. Each kind is told to the user once, and again only after
// a sync without failures. The text names an account by its label, never by its credentials.
struct SyncFailures {
    // Set by the first tell() and not reset within the pass, so a single failing account is enough
    // to keep sync() from marking the notice kinds as succeeded.
    bool any = false;
    void tell(WriteNotice::Kind kind, const QString &text)
    {
        any = true;
        WriteNotice::failed(kind, text);
    }
};

// The accounts, their passwords open; passwords an older version left in the clear are sealed
// first (a locked secret store leaves them for the next load).
QCoro::Task<std::vector<WebDavItem>> loadAccounts()
{
    // Sealing has its own try block so that its failure costs a log line only. The read of the
    // accounts stands outside it: an error there ends the caller's work.
    try {
        if (const qint64 sealed = co_await Dbm::webdavItem()->sealPlainPasswords(); sealed > 0)
            qCInfo(lcSync).noquote() << "--> webdav: sealed the plain password of" << sealed << "accounts";
    } catch (const std::exception &e) {
        qCWarning(lcSync).noquote() << "--> webdav: plain passwords are kept until the next load:" << e.what();
    }
    co_return co_await Dbm::webdavItem()->gets();
}

// A read record's bytes and its update time, or why it is refused.
struct Record {
    QByteArray bytes;
    // Set only when every check in recordOf() passed, so its presence is the test for a usable
    // record throughout the sync.
    std::optional<qint64> updateTime;
    QString error;
    // True only when no file existed. takeRemote() then undoes a failed import by deleting the
    // file, as there are no earlier bytes to write back.
    bool missing = false;
};

// The checks run in order and the first to fail supplies the error. {"list":[],"update_time":5}
// yields the time 5, while a time of 5.5 or "5" is refused. The bytes are kept on refusal too, so
// that a damaged local file can be put back exactly as it was.
Record recordOf(QByteArray bytes)
{
    Record r;
    r.bytes = std::move(bytes);
    // Caught before parsing so that a file of blanks is reported as empty and not with a parser
    // message.
    if (r.bytes.trimmed().isEmpty()) {
        r.error = QStringLiteral("it is empty");
        return r;
    }
    QString error;
    const auto doc = BoundedJson::parse(r.bytes, &error);
    if (!doc)
        r.error = QStringLiteral("it is not JSON: ") + error;
    else if (!doc->is_object())
        r.error = QStringLiteral("it is not a JSON object");
    else if (const auto list = doc->find("list"); list == doc->end() || !list->is_array())
        r.error = QStringLiteral("its list is not an array");
    else if (const auto time = doc->find("update_time"); time == doc->end() || !time->is_number_integer())
        r.error = QStringLiteral("its update_time is not a whole number");
    else
        r.updateTime = time->get<qint64>();
    return r;
}

// Runs on a worker thread, so each failure comes back inside the Record and none as an exception
// from here. The refusals made here carry no bytes, which tells takeRemote() that it has nothing
// to write back.
Record readLocal(const QString &path, qint64 maxBytes)
{
    QFile file(path);
    if (!file.exists())
        return { {}, std::nullopt, {}, true };
    if (!file.open(QIODevice::ReadOnly))
        return { {}, std::nullopt, file.errorString(), false };
    // read(n) allocates n bytes first: ask for no more than the file holds (one more to see growth).
    if (file.size() > maxBytes)
        return { {}, std::nullopt, QStringLiteral("it is too large"), false };
    QByteArray bytes = file.read(std::min(file.size(), maxBytes) + 1);
    // Reached with too many bytes only if the file grew after the size check: with a cap and a
    // size of 10, 11 bytes are asked for, and receiving all 11 means refusal.
    if (bytes.size() > maxBytes)
        return { {}, std::nullopt, QStringLiteral("it is too large"), false };
    return recordOf(std::move(bytes));
}

// The path and the cap are evaluated in the lambda's capture, on the calling thread, so the worker
// uses fixed copies and does not consult the context's settings.
QCoro::Task<Record> readLocalRecord()
{
    QFuture<Record> reading = QtConcurrent::run(
        [path = ReadRecordFile::path(), cap = AutoSynchro::maxRecordBytes.get()] { return readLocal(path, cap); });
    co_return co_await reading;
}

// Answers with the error text, empty when the file was written.
QCoro::Task<QString> writeLocalRecord(QByteArray bytes)
{
    QFuture<QString> writing = QtConcurrent::run(
        [path = ReadRecordFile::path(), bytes] { return CheckedSaveFile::writeWhole(path, bytes); });
    co_return co_await writing;
}

// One account's side of a sync.
struct Remote {
    WebDavItem account;
    // True once the account answered the download, even with no file or a refused record. Only
    // such accounts are uploaded to, so one that failed to answer keeps what it holds.
    bool reachable = false;
    std::optional<qint64> updateTime; // none: no usable record there
    // Filled together with updateTime, hence empty whenever that is unset.
    QByteArray bytes;
};

// Network errors are recorded in `failures` and not thrown, so one bad account does not stop the
// others. `failures` is a reference held across suspensions: it must outlive the task, which
// sync() ensures by keeping it in its own frame and awaiting the whole pass.
QCoro::Task<Remote> fetchRemote(WebDavItem account, SyncFailures &failures)
{
    Remote remote;
    remote.account = account;
    WebDavClient client(account);
    if (!client.addressError().isEmpty()) {
        qCWarning(lcSync).noquote() << "--> readRecordSync: account" << client.label()
                                    << "skipped:" << client.addressError();
        failures.tell(WriteNotice::Kind::syncFetch, client.label() + QStringLiteral(": ") + client.addressError());
        co_return remote;
    }
    // Read once, so that the limit enforced and the limit named in the message are the same
    // number.
    const qint64 cap = AutoSynchro::maxRecordBytes;
    try {
        const std::optional<QByteArray> bytes = co_await client.get(AutoSynchro::remotePath, cap);
        // Set before looking at the result, because an account without the file is still one to
        // upload to.
        remote.reachable = true;
        if (!bytes)
            co_return remote;
        Record record = recordOf(*bytes);
        // A refused record leaves updateTime unset while reachable stays true, so the upload step
        // replaces it with the local record.
        if (!record.updateTime) {
            qCWarning(lcSync).noquote() << "--> readRecordSync: the read record of" << client.label()
                                        << "is refused:" << record.error;
            failures.tell(WriteNotice::Kind::syncRecord, client.label() + QStringLiteral(": ") + record.error);
            co_return remote;
        }
        remote.updateTime = record.updateTime;
        remote.bytes = std::move(record.bytes);
    } catch (const NMError &e) {
        // A record over the cap arrives here as an error, with reachable still false. It is
        // therefore not overwritten, unlike a record that was read but refused.
        const QString reason
            = e.kind == NMErrorKind::tooLarge ? QStringLiteral("it is larger than %1 bytes").arg(cap) : e.message;
        qCWarning(lcSync).noquote() << "--> readRecordSync: the read record of" << client.label()
                                    << "cannot be read:" << reason;
        failures.tell(WriteNotice::Kind::syncFetch,
            client.label() + QStringLiteral(": ") + (e.kind == NMErrorKind::tooLarge ? reason : nmReasonOf(e)));
    }
    co_return remote;
}

// Copies the remote record over the local one and applies it; on a failure the local file is
// put back (removed when there was none; an oversized one is left to the export that follows)
// and the failure only logged.
QCoro::Task<void> takeRemote(Remote remote, Record previous, SyncFailures &failures)
{
    const QString label = WebDavClient(remote.account).label();
    // The import takes no bytes as an argument, so the remote record has to be on disk first. If
    // this write fails, nothing has been imported and there is nothing to roll back.
    if (const QString error = co_await writeLocalRecord(remote.bytes); !error.isEmpty()) {
        qCWarning(lcSync).noquote() << "--> readRecordSync:" << error;
        failures.tell(WriteNotice::Kind::syncRecord, error);
        co_return;
    }
    try {
        co_await ReadRecordFile::importReadRecord();
        qCInfo(lcSync).noquote() << "--> readRecordSync: imported the read record of" << label;
        co_return;
    } catch (const std::exception &e) {
        qCWarning(lcSync).noquote() << "--> readRecordSync: the read record of" << label
                                    << "cannot be imported:" << e.what();
        failures.tell(WriteNotice::Kind::syncRecord, label + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
    // The roll-back stands after the handler because C++ forbids co_await inside a catch block.
    // The successful path has already returned. When the earlier file existed but yielded no
    // bytes, the imported file stays in place.
    if (previous.missing)
        QFile::remove(ReadRecordFile::path());
    else if (!previous.bytes.isEmpty())
        co_await writeLocalRecord(previous.bytes);
}

// A failed upload is recorded and swallowed, so the loop in syncOnce() goes on to the next
// account.
QCoro::Task<void> upload(WebDavItem account, QByteArray bytes, SyncFailures &failures)
{
    WebDavClient client(account);
    try {
        co_await client.put(AutoSynchro::remotePath, bytes);
        qCInfo(lcSync).noquote() << "--> readRecordSync: uploaded the read record to" << client.label();
    } catch (const NMError &e) {
        qCWarning(lcSync).noquote() << "--> readRecordSync: the read record cannot be uploaded to" << client.label()
                                    << ":" << e.message;
        failures.tell(WriteNotice::Kind::syncUpload, client.label() + QStringLiteral(": ") + nmReasonOf(e));
    }
}

// Suppose the local time is 100 and four accounts hold 150, 90, no file, and no answer. The 150
// record is imported. If the export then writes 150, the second and third accounts are uploaded
// to, the first is already level and the fourth is left alone.
QCoro::Task<void> syncOnce(SyncFailures &failures)
{
    const Record before = co_await readLocalRecord();
    // A missing or unusable local record counts as time 0, so any remote record with a positive
    // time beats it.
    const qint64 localTime = before.updateTime.value_or(0);

    std::vector<WebDavItem> accounts = co_await loadAccounts();
    std::vector<Remote> remotes;
    for (WebDavItem &account : accounts)
        if (account.enable != 0)
            remotes.push_back(co_await fetchRemote(std::move(account), failures));

    // Points into `remotes`, which must not grow from here on. takeRemote() receives its own copy.
    const Remote *newest = nullptr;
    // Both comparisons are strict: a remote record as old as the local one is not imported, and of
    // two equally new ones the earlier account in the list wins.
    for (const Remote &r : remotes)
        if (r.updateTime && *r.updateTime > localTime && (!newest || *r.updateTime > *newest->updateTime))
            newest = &r;
    if (newest)
        co_await takeRemote(*newest, before, failures);

    // Runs whether or not something was imported, and after a failed import too, so that the file
    // uploaded below is a fresh export.
    co_await ReadRecordFile::exportReadRecord(true);
    // The export is read back through the same checks as a remote record. If it fails them the
    // pass ends here, and no account receives a broken file.
    const Record after = co_await readLocalRecord();
    if (!after.updateTime) {
        qCWarning(lcSync).noquote() << "--> readRecordSync: the local read record cannot be read:" << after.error;
        failures.tell(WriteNotice::Kind::syncRecord, ReadRecordFile::kFileName + QStringLiteral(": ") + after.error);
        co_return;
    }
    for (const Remote &r : remotes)
        if (r.reachable && (!r.updateTime || *r.updateTime < *after.updateTime))
            co_await upload(r.account, after.bytes, failures);
}

} // namespace

// The path includes a folder, which WebDavClient::put() creates when the account does not have it
// yet.
const QString AutoSynchro::remotePath = QStringLiteral("com.brevan.reader/") + ReadRecordFile::kFileName;

AutoSynchro::AutoSynchro(QObject *parent)
    : QObject(parent)
{
    connect(&m_timer, &QTimer::timeout, this, &AutoSynchro::syncDetached);
}

void AutoSynchro::start()
{
    // Must be set before syncDetached() below, since sync() answers false while it is unset.
    m_started = true;
    // The period is read at this moment; a later change of the setting takes effect with the next
    // start().
    m_timer.start(period.get());
    syncDetached();
}

// A pass already under way is not cancelled, because sync() looks at m_started only on entry.
void AutoSynchro::stop()
{
    m_started = false;
    m_timer.stop();
}

void AutoSynchro::syncDetached()
{
    // The pointer is passed as a parameter and not captured: parameters are copied into the
    // coroutine's frame, whereas captures would die with the temporary lambda at the first
    // suspension.
    Async::detach([](QPointer<AutoSynchro> self) -> QCoro::Task<void> {
        if (self)
            co_await self->sync();
    }(this));
}

QCoro::Task<bool> AutoSynchro::sync()
{
    const qint64 now = AppContext::current().clock().now().toMSecsSinceEpoch();
    // The interval counts from start to start: after a pass begun at 0 ms, a call at 59,999 is
    // refused and one at 60,000 runs. Refused calls do not move the mark. stop() does not clear it
    // either, so a restart within the minute skips its first pass.
    if (!m_started || m_running || (m_lastStartMs && now - *m_lastStartMs < kMinIntervalMs))
        co_return false;
    // Both marks are set before the first co_await, so a second call made while this one is
    // suspended already sees them.
    m_lastStartMs = now;
    m_running = true;
    QPointer<AutoSynchro> self(this);
    SyncFailures failures;
    try {
        co_await syncOnce(failures);
    } catch (const std::exception &e) {
        qCWarning(lcSync).noquote() << "--> readRecordSync error:" << e.what();
        failures.tell(WriteNotice::Kind::syncRecord, QString::fromUtf8(e.what()));
    }
    // Only a pass without failures reports success, and then for all three kinds, which allows
    // each to be told again later.
    if (!failures.any)
        for (const WriteNotice::Kind kind : kSyncKinds)
            WriteNotice::succeeded(kind);
    if (self)
        self->m_running = false;
    // True means that a pass ran, not that it went without failures.
    co_return true;
}

const QStringList &SyncService::backupNames()
{
    static const QStringList names { QStringLiteral("data"), QStringLiteral("book"), QStringLiteral("content"),
        QStringLiteral("font"), QStringLiteral("image"), QStringLiteral("theme"), QStringLiteral(".cookies"),
        QStringLiteral("GetStorage") };
    return names;
}

// The time fields have fixed widths and run from year to second, so the names sort by age as plain
// text. Two moments within one second give the same name.
QString SyncService::backupFileName(const QDateTime &when)
{
    return QStringLiteral("BeiFen(ShuFan)-") + when.toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral(".zip");
}

SyncService::SyncService(QObject *parent)
    : QObject(parent)
    , m_readRecordSync(new AutoSynchro(this))
{
}

// With the preference off the synchro stays stopped, and syncReadRecordNow() then writes the local
// file only.
void SyncService::onRegistered()
{
    if (PrefsSystem::autoSync())
        m_readRecordSync->start();
}

void SyncService::finishPendingRestore()
{
    // The folder and the ".restore" name must match those in restore(), or an interrupted swap
    // would not be found. Errors are only logged, so that start-up goes on.
    const QString dir = FsEntities::doc();
    try {
        if (BackupArchive::resumePending(QDir(dir).filePath(QStringLiteral(".restore")), dir))
            qCInfo(lcSync).noquote() << "--> restore: finished the swap that was cut short";
    } catch (const std::exception &e) {
        qCWarning(lcSync).noquote() << "--> restore: the swap that was cut short cannot be finished:" << e.what();
    }
}

void SyncService::syncReadRecordNow()
{
    // The sync has an export of its own, but it may refuse to run when stopped, already running or
    // started under a minute ago. This separate export writes the file even then.
    Async::detach(ReadRecordFile::exportReadRecord(true));
    m_readRecordSync->syncDetached();
}

void SyncService::setBusy(bool on)
{
    if (m_busy != on) {
        m_busy = on;
        Q_EMIT busyChanged();
    }
}

QCoro::Task<void> SyncService::loadWebdav()
{
    QPointer<SyncService> self(this);
    std::vector<WebDavItem> items = co_await loadAccounts();
    if (!self)
        co_return;
    // Members are touched only after the check above, as the service may be gone once the accounts
    // are loaded. The signal comes last, when m_items and WebDavSync are both up to date.
    m_items = std::move(items);
    WebDavSync::forAccounts(m_items);
    Q_EMIT itemsChanged();
}

QCoro::Task<QString> SyncService::backup(QStringList names, QString target)
{
    // Rebuilt from backupNames(), which fixes the order and drops duplicates and unknown names.
    // "font", "x", "book" becomes book, font, and with the prepended entry below data, book, font.
    QStringList chosen;
    for (const QString &name : backupNames())
        if (names.contains(name))
            chosen << name;
    if (!chosen.contains(QStringLiteral("data")))
        chosen.prepend(QStringLiteral("data"));
    try {
        // The clean-up runs before the archive is written, so the removed entries do not end up in
        // it.
        co_await Dbm::bookRemoval()->removeExpiredHistories();
        co_await Dbm::bookRemoval()->removeUnlinkLocalBooks();
        // The databases are compacted and closed so that their files are whole; the next use opens them again.
        co_await Dbm::repairAll(std::chrono::milliseconds(0));
        // Preferences still held in memory must reach the disk before the worker reads the folder.
        Prefs::instance().box.flush();
        // Exceptions do not cross QtConcurrent: the worker hands back its error as text.
        QFuture<std::pair<int, QString>> writing
            = QtConcurrent::run([dir = FsEntities::doc(), chosen, target]() -> std::pair<int, QString> {
                  try {
                      return { BackupArchive::write(dir, chosen, target), QString() };
                  } catch (const std::exception &e) {
                      return { 0, QString::fromUtf8(e.what()) };
                  }
              });
        const auto [count, error] = co_await writing;
        // Thrown again on this side so that worker errors and database errors share one handler.
        if (!error.isEmpty())
            throw std::runtime_error(error.toStdString());
        qCInfo(lcSync).noquote() << "--> backup:" << count << "files to" << target;
    } catch (const std::exception &e) {
        qCWarning(lcSync).noquote() << "--> backup failed:" << e.what();
        co_return QString::fromUtf8(e.what());
    }
    co_return QString();
}

QCoro::Task<QString> SyncService::restore(QString zipPath)
{
    // No suspension lies between this test and setBusy(true), so two calls cannot both get past
    // it.
    if (m_busy)
        co_return QStringLiteral("backup_netdisk_busy");
    setBusy(true);
    QPointer<SyncService> self(this);
    QString error;
    const QString dir = FsEntities::doc();
    const QString work = QDir(dir).filePath(QStringLiteral(".restore"));
    // While false, the work folder holds nothing but extracted copies and the handler may delete
    // it. Once the swap has begun it may hold the user's old files, so the handler leaves it
    // alone.
    bool swapping = false;
    try {
        // A swap that could not be undone is the next start's: its files must stay as they are.
        if (BackupArchive::pending(work))
            throw std::runtime_error("a restore that was cut short is finished at the next start");
        QFuture<std::pair<QStringList, QString>> reading = QtConcurrent::run(
            [zipPath, staging = BackupArchive::stagingOf(work)]() -> std::pair<QStringList, QString> {
                try {
                    return { BackupArchive::extract(zipPath, staging), QString() };
                } catch (const std::exception &e) {
                    return { {}, QString::fromUtf8(e.what()) };
                }
            });
        const auto [files, readError] = co_await reading;
        if (!readError.isEmpty())
            throw std::runtime_error(readError.toStdString());
        // Done while the stores are still open: a refusal here leaves the application usable
        // without a restart.
        BackupArchive::checkPlaces(dir, files);
        // From here on the stores are shut in turn, so that no open database or preference file is
        // replaced under its user.
        co_await Dbm::repairAll(std::chrono::milliseconds(0));
        Dbm::closeAll();
        KeyValueBox::closeAll();
        if (NetSynchro::freezeStores)
            NetSynchro::freezeStores();
        // Set before the swap and not after it, because the stores are closed by now even if
        // swapIn() throws.
        m_restartNeeded = true;
        swapping = true;
        BackupArchive::swapIn(work, dir, files);
        qCInfo(lcSync).noquote() << "--> restore:" << files.size() << "files from" << zipPath;
    } catch (const std::exception &e) {
        // A failed swap has put the old files back itself, or left its journal to the next start.
        if (!swapping && !BackupArchive::pending(work))
            QDir(work).removeRecursively();
        error = QString::fromUtf8(e.what());
        qCWarning(lcSync).noquote() << "--> restore failed:" << error;
    }
    if (self)
        setBusy(false);
    co_return error;
}

QCoro::Task<NetSynchro::Result> SyncService::upload(NetSynchro *synchro)
{
    co_return co_await runLocked(synchro, true);
}

QCoro::Task<NetSynchro::Result> SyncService::download(NetSynchro *synchro)
{
    co_return co_await runLocked(synchro, false);
}

// The shared path of upload() and download(). A refusal is marked by `busy`, which lets callers
// tell it from a transfer that failed.
QCoro::Task<NetSynchro::Result> SyncService::runLocked(NetSynchro *synchro, bool up)
{
    if (m_busy) {
        NetSynchro::Result refused;
        refused.busy = true;
        refused.error = QStringLiteral("backup_netdisk_busy");
        co_return refused;
    }
    setBusy(true);
    QPointer<SyncService> self(this);
    QPointer<NetSynchro> guard(synchro);
    // Replaced as a whole by a finished transfer. If setup or the transfer throws, it keeps its
    // defaults and gains only the error text.
    NetSynchro::Result result;
    try {
        co_await synchro->setup();
        result = up ? co_await synchro->upload() : co_await synchro->download();
    } catch (const NMError &e) {
        result.error = nmReasonOf(e);
    } catch (const std::exception &e) {
        result.error = QString::fromUtf8(e.what());
    }
    if (self)
        setBusy(false);
    co_return result;
}
