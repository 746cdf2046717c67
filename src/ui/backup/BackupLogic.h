#pragma once

#include "router/ScreenController.h"
#include "ui/backup/BackupModels.h"

#include <QQmlEngine>
#include <QUrl>

class SyncService;

// The backup page: the local backup and its restore, and the WebDAV accounts with their
// uploads and downloads. The work is the SyncService's; this collects the user's choices and
// tells the outcome.
class BackupLogic : public ScreenController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("registered by the route")
    Q_PROPERTY(QString lastBackup READ lastBackup NOTIFY lastBackupChanged FINAL)
    Q_PROPERTY(WebDavAccountModel *accounts READ accounts CONSTANT FINAL)
    Q_PROPERTY(BackupChoiceModel *choices READ choices CONSTANT FINAL)
    Q_PROPERTY(bool working READ working NOTIFY workingChanged FINAL)
    Q_PROPERTY(bool testing READ testing NOTIFY testingChanged FINAL)
    Q_PROPERTY(QString testResult READ testResult NOTIFY testResultChanged FINAL)
    Q_PROPERTY(bool testPassed READ testPassed NOTIFY testResultChanged FINAL)
    Q_PROPERTY(bool onWifiOrWire READ onWifiOrWire NOTIFY onWifiOrWireChanged FINAL)

public:
    // The row that stands for the iCloud container in upload() and download().
    static constexpr int kICloudRow = -1;

    explicit BackupLogic(QObject *parent = nullptr);

    // "yyyy-MM-dd HH:mm:ss" of the last backup in local time; empty when there was none.
    QString lastBackup() const;
    WebDavAccountModel *accounts() { return &m_accounts; }
    BackupChoiceModel *choices() { return &m_choices; }
    bool working() const { return m_working; }
    bool testing() const { return m_testing; }
    QString testResult() const { return m_testResult; }
    bool testPassed() const { return m_testPassed; }
    bool onWifiOrWire() const { return m_onWifiOrWire; }

    // The text a failed connection test shows: what went wrong, in words a user acts on.
    static QString testFailureText(const QString &error, int status);

    // Writes the backup of the ticked parts and offers it in the save-as dialog.
    Q_INVOKABLE void backup();
    // Restores the picked archive over the data folder; then only the restart remains.
    Q_INVOKABLE void restore(const QUrl &zip);
    Q_INVOKABLE void testAccount(const QString &name, const QString &url, const QString &user, const QString &password);
    Q_INVOKABLE void clearTest();
    // Saves the account of `row` (a new one when -1) and reads the list afresh.
    Q_INVOKABLE void saveAccount(
        int row, const QString &name, const QString &url, const QString &user, const QString &password);
    Q_INVOKABLE void removeAccount(int row);
    // The fields of the account of `row` for its edit dialog: name, url, user, password; empty
    // ones for a new account.
    Q_INVOKABLE QStringList accountAt(int row) const;
    // Whether the route was opened by the shelf's iCloud command.
    Q_INVOKABLE bool asksICloud(int routeId) const;
    // Asks the network afresh, before the upload / download choice opens.
    Q_INVOKABLE void checkLink();
    Q_INVOKABLE void upload(int row);
    Q_INVOKABLE void download(int row);
    // Ends the process (after a restore or a download that replaced the data).
    Q_INVOKABLE void quitForRestart();

    ScreenTask loadWebdav();

Q_SIGNALS:
    void lastBackupChanged();
    void workingChanged();
    void testingChanged();
    void testResultChanged();
    void onWifiOrWireChanged();
    // The data folder was replaced: the restart dialog with `message`; `canCancel` when the app
    // can go on without restarting.
    void restartAsked(const QString &message, bool canCancel);

protected:
    void onReady() override;

private:
    ScreenTask backupTask();
    ScreenTask restoreTask(QString path);
    ScreenTask testTask(WebDavItem item);
    ScreenTask saveTask(WebDavItem item, bool added);
    ScreenTask removeTask(qint64 id);
    ScreenTask transferTask(int row, bool up);
    void setWorking(bool on);
    void rebuildAccounts();

    SyncService *m_service = nullptr;
    WebDavAccountModel m_accounts;
    BackupChoiceModel m_choices;
    bool m_working = false;
    bool m_testing = false;
    QString m_testResult;
    bool m_testPassed = false;
    bool m_onWifiOrWire = true;
};
