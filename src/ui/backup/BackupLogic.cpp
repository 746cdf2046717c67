/*
 * Turns the actions of the backup page into coroutine tasks that await the SyncService, the
 * account table or a WebDavClient, and reports the outcome through toasts, property signals or
 * restartAsked. One working flag keeps the local backup and restore from overlapping, while
 * uploads and downloads rely on the busy result of the service. Account edits are written to the
 * table first and the service reloads its list after that. The account model is rebuilt when the
 * service emits itemsChanged.
 */
#include "ui/backup/BackupLogic.h"

#include "business/dbm/DbmRegistry.h"
#include "business/dbm/RecordDbm.h"
#include "business/network/NM.h"
#include "business/network/NMReason.h"
#include "business/prefs/PrefsOther.h"
#include "business/sync/SyncService.h"
#include "business/sync/WebDavClient.h"
#include "context/AppContext.h"
#include "fs/Folder.h"
#include "router/ControllerRegistry.h"
#include "router/Router.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/components-shared/ScreenLog.h"
#include "ui/components-shared/Toast.h"
#include "ui/exportops/ShareFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>

namespace {

QString tr(const char *key)
{
    return AppTranslation::text(QString::fromLatin1(key));
}

// With 3 files done and 1 failed, the translated text receives m = 3 and n = 1 and follows the
// done text and a colon.
QString resultLine(const char *doneKey, const NetSynchro::Result &result)
{
    return tr(doneKey) + QStringLiteral(": ")
        + AppTranslation::text(QStringLiteral("backup_netdisk_result"),
            { { QStringLiteral("m"), QString::number(result.succeeded) },
                { QStringLiteral("n"), QString::number(result.failed) } });
}

} // namespace

BackupLogic::BackupLogic(QObject *parent)
    : ScreenController(parent)
    , m_accounts(this)
    , m_choices(this)
{
    m_service = ControllerRegistry::instance().find<SyncService>();
    if (!m_service) {
        // A page opened before the home shell registered the service (tests): one of its own.
        m_service = new SyncService;
        ControllerRegistry::instance().put(m_service, {}, true);
    }
    // rebuildAccounts has no other caller: the model stays empty until the service emits this
    // signal, which is why onReady starts a load.
    connect(m_service, &SyncService::itemsChanged, this, &BackupLogic::rebuildAccounts);
}

void BackupLogic::onReady()
{
    loadWebdav();
}

QString BackupLogic::lastBackup() const
{
    const std::optional<qint64> when = PrefsOther::lastBackup();
    if (!when)
        return {};
    return QDateTime::fromMSecsSinceEpoch(*when).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Status 401 gives the wrong-password text followed by " (401)". With another status, or 0 when no
// response came, the error passes through unchanged.
QString BackupLogic::testFailureText(const QString &error, int status)
{
    if (status == 401 || status == 403)
        return tr("backup_webdav_wrongPassword") + QStringLiteral(" (") + QString::number(status) + QLatin1Char(')');
    return error;
}

void BackupLogic::setWorking(bool on)
{
    if (m_working != on) {
        m_working = on;
        Q_EMIT workingChanged();
    }
}

void BackupLogic::rebuildAccounts()
{
    std::vector<WebDavItem> items = m_service->items();
    // The synchros are collected before the items are moved away, and copied one by one because a
    // vector of derived pointers does not convert to a vector of base pointers.
    std::vector<NetSynchro *> synchros;
    for (WebDavSync *s : WebDavSync::forAccounts(items))
        synchros.push_back(s);
    m_accounts.reset(std::move(items), std::move(synchros));
    qCInfo(lcScreen).noquote() << "--> webdav accounts listed:" << m_accounts.count();
}

ScreenTask BackupLogic::loadWebdav()
{
    co_await m_service->loadWebdav();
}

// A call during a running backup or restore is dropped, since both tasks share m_working.
void BackupLogic::backup()
{
    if (!m_working)
        backupTask();
}

ScreenTask BackupLogic::backupTask()
{
    setWorking(true);
    Toast::instance()->progress(tr("backup_back_doing"));
    const QString path
        = QDir(Folder::temp().directory()).filePath(SyncService::backupFileName(AppContext::current().clock().now()));
    const QString error = co_await m_service->backup(m_choices.chosenNames(), path);
    Toast::instance()->dismissProgress();
    if (!error.isEmpty()) {
        // A failed backup may have left a partial archive in the temp folder.
        QFile::remove(path);
        setWorking(false);
        Toast::instance()->error(tr("backup_back_failure") + QStringLiteral(": ") + error);
        co_return;
    }
    // The page stays in the working state until the save dialog is answered, so no second backup
    // or restore can start meanwhile.
    const bool saved = co_await shareFile(path);
    setWorking(false);
    if (saved) {
        qCInfo(lcScreen).noquote() << "--> backup saved";
        // The time is stored before the signal, because lastBackup() reads the preference again
        // when the page reacts.
        PrefsOther::lastBackup(AppContext::current().clock().now().toMSecsSinceEpoch());
        Q_EMIT lastBackupChanged();
        Toast::instance()->success(tr("backup_back_success"));
    } else {
        // The time of the last backup stays: nothing was kept.
        Toast::instance()->error(tr("backup_back_failure"));
    }
}

void BackupLogic::restore(const QUrl &zip)
{
    if (m_working)
        return;
    // A file URL becomes a plain path and other schemes keep their full text. An empty URL yields
    // an empty path, which counts as a cancelled pick.
    const QString path = zip.isLocalFile() ? zip.toLocalFile() : zip.toString();
    if (path.isEmpty()) {
        Toast::instance()->info(tr("backup_restore_cancel"));
        return;
    }
    restoreTask(path);
}

// The path is taken by value: the coroutine outlives the string in restore(), so a reference could
// dangle after the first suspension.
ScreenTask BackupLogic::restoreTask(QString path)
{
    setWorking(true);
    Toast::instance()->progress(tr("backup_back_doing"));
    const QString error = co_await m_service->restore(path);
    Toast::instance()->dismissProgress();
    setWorking(false);
    // The busy error is a translation key and not a readable message, so it is matched before the
    // branches that show the error as it stands.
    if (error == QLatin1String("backup_netdisk_busy")) {
        Toast::instance()->error(tr("backup_netdisk_busy"));
        co_return;
    }
    if (!error.isEmpty() && m_service->restartNeeded()) {
        // The old files are back, but the stores were closed for the swap.
        Q_EMIT restartAsked(tr("backup_restore_failure") + QStringLiteral(": ") + error, false);
        co_return;
    }
    if (!error.isEmpty()) {
        // Nothing was replaced: the app goes on as it was.
        Toast::instance()->error(tr("backup_restore_failure") + QStringLiteral(": ") + error);
        co_return;
    }
    qCInfo(lcScreen).noquote() << "--> restore done, restart asked";
    Q_EMIT restartAsked(tr("backup_restore_success"), false);
}

void BackupLogic::clearTest()
{
    m_testResult.clear();
    m_testPassed = false;
    Q_EMIT testResultChanged();
}

// Only the address is trimmed. Spaces in the user name or password may belong to them and are
// kept.
void BackupLogic::testAccount(const QString &name, const QString &url, const QString &user, const QString &password)
{
    WebDavItem item;
    item.name = name;
    item.url = url.trimmed();
    item.username = user;
    item.password = password;
    testTask(item);
}

ScreenTask BackupLogic::testTask(WebDavItem item)
{
    m_testing = true;
    Q_EMIT testingChanged();
    // The earlier result disappears while the new test runs.
    clearTest();
    WebDavClient client(item);
    // An address error skips the network call and becomes the failure text, with the status left
    // at 0.
    QString failure = client.addressError();
    int status = 0;
    if (failure.isEmpty()) {
        try {
            co_await client.ping();
        } catch (const NMError &e) {
            // A request that failed without a response keeps status 0, so testFailureText shows
            // the reason and not the password hint.
            status = e.response ? e.response->statusCode : 0;
            failure = nmReasonOf(e);
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
    }
    m_testing = false;
    Q_EMIT testingChanged();
    // Both properties notify through testResultChanged, so both are set before it is emitted.
    m_testPassed = failure.isEmpty();
    m_testResult = m_testPassed
        ? tr("common_success")
        : tr("backup_netdisk_testFail") + QStringLiteral(": ") + testFailureText(failure, status);
    qCInfo(lcScreen).noquote() << "--> webdav test:" << (m_testPassed ? "passed" : "failed") << status;
    Q_EMIT testResultChanged();
}

void BackupLogic::saveAccount(
    int row, const QString &name, const QString &url, const QString &user, const QString &password)
{
    // An existing account is copied first, so that fields the dialog does not edit, its id among
    // them, survive the update.
    WebDavItem item;
    if (const WebDavItem *had = m_accounts.item(row))
        item = *had;
    else
        item.id = -2;
    item.name = name;
    item.url = url.trimmed();
    item.username = user;
    item.password = password;
    // Saving enables the account, an edited one included, whatever the field held before.
    item.enable = 1;
    // The same lookup decides between insert and update: row -1 finds no item and is added as new.
    saveTask(item, m_accounts.item(row) == nullptr);
}

ScreenTask BackupLogic::saveTask(WebDavItem item, bool added)
{
    if (added)
        co_await Dbm::webdavItem()->add(item);
    else
        co_await Dbm::webdavItem()->update(item);
    // The reload waits for the write, so that the list read here includes the change.
    co_await m_service->loadWebdav();
}

// The id is handed over by value, because the item pointer leads into the model and is lost at its
// next reset. An unknown row does nothing.
void BackupLogic::removeAccount(int row)
{
    if (const WebDavItem *item = m_accounts.item(row))
        removeTask(item->id);
}

ScreenTask BackupLogic::removeTask(qint64 id)
{
    co_await Dbm::webdavItem()->remove(id);
    co_await m_service->loadWebdav();
}

QStringList BackupLogic::accountAt(int row) const
{
    // A row without an account falls back to a default item, so the dialog still receives its four
    // fields.
    const WebDavItem *item = m_accounts.item(row);
    const WebDavItem none;
    const WebDavItem &a = item ? *item : none;
    return { a.name, a.url, a.username, a.password };
}

bool BackupLogic::asksICloud(int routeId) const
{
    // The router is asked only for a positive id, and a missing parameter converts to false.
    return routeId > 0 && Router::instance().parameters(routeId).value(QStringLiteral("iCloud")).toBool();
}

void BackupLogic::checkLink()
{
    if (const bool on = NetSynchro::onWifiOrWire(); on != m_onWifiOrWire) {
        m_onWifiOrWire = on;
        Q_EMIT onWifiOrWireChanged();
    }
}

void BackupLogic::upload(int row)
{
    transferTask(row, true);
}

void BackupLogic::download(int row)
{
    transferTask(row, false);
}

// Results are sorted out in a fixed order: busy, database failure, other errors, then the tally of
// files. Each of the first three ends the task, so the tally is shown only for a transfer that ran
// without an overall error.
ScreenTask BackupLogic::transferTask(int row, bool up)
{
    // An out-of-range row, or a synchro destroyed since the last reset, gives null and the call
    // ends silently.
    NetSynchro *sync = row == kICloudRow ? ICloudSync::shared() : m_accounts.synchro(row);
    if (!sync)
        co_return;
    Toast::instance()->toast(tr(up ? "common_beginUpload" : "common_beginDownload"));
    const NetSynchro::Result result = up ? co_await m_service->upload(sync) : co_await m_service->download(sync);
    // As in restoreTask, the busy error is a key to translate.
    if (result.busy) {
        Toast::instance()->error(tr(result.error.toLatin1().constData()));
        co_return;
    }
    if (result.error == QLatin1String("backup_netdisk_dbFailure")) {
        Q_EMIT restartAsked(tr("backup_netdisk_dbFailure"), false);
        co_return;
    }
    if (!result.error.isEmpty()) {
        Toast::instance()->error(
            tr(up ? "backup_netdisk_uploaded" : "backup_netdisk_downloaded") + QStringLiteral(": ") + result.error);
        co_return;
    }
    const QString line = resultLine(up ? "backup_netdisk_uploaded" : "backup_netdisk_downloaded", result);
    qCInfo(lcScreen).noquote() << "-->" << (up ? "upload" : "download") << result.succeeded << result.failed;
    // One failed file is enough for the error toast, which adds at most the first three failure
    // texts to keep it short.
    if (result.failed)
        Toast::instance()->error(line + QLatin1Char('\n') + result.failures.mid(0, 3).join(QLatin1Char('\n')));
    else
        Toast::instance()->success(line);
    // A download that brought in at least one file asks for a restart. If a database was among
    // them, hasDatabase is true and canCancel becomes false; with other files only, the user may
    // go on.
    if (!up && result.succeeded > 0)
        Q_EMIT restartAsked(tr("backup_netdisk_successTips"), !result.hasDatabase);
}

void BackupLogic::quitForRestart()
{
    QCoreApplication::exit(0);
}
