#pragma once

#include "event/Event.h"
#include "router/ScreenController.h"
#include "ui/components-shared/ChangedProperties.h"
#include "ui/rules/RuleRowsModel.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

// What differs between the rule lists besides their records.
struct RuleListKeys {
    QStringList routes; // the list reloads while one of these is current
    QString titleKey, addKey, exportKind, exportTip, urlLabel, urlHint, urlTips;
};

// The part of a rule list the page talks to: selection, edit mode, rows, imports and export.
// RuleList<Record, Key> holds the records; each list adds its own row actions.
class RuleListBase : public ScreenController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
    Q_PROPERTY(RuleRowsModel *rows READ rows CONSTANT FINAL)
    Q_PROPERTY(bool editMode READ editMode NOTIFY editModeChanged FINAL)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectedCountChanged FINAL)
    Q_PROPERTY(int total READ total NOTIFY totalChanged FINAL)
    Q_PROPERTY(bool allSelected READ allSelected NOTIFY allSelectedChanged FINAL)
    Q_PROPERTY(QString titleKey READ titleKey CONSTANT FINAL)
    Q_PROPERTY(QString addKey READ addKey CONSTANT FINAL)
    Q_PROPERTY(QString urlLabelKey READ urlLabelKey CONSTANT FINAL)
    Q_PROPERTY(QString urlHintKey READ urlHintKey CONSTANT FINAL)
    Q_PROPERTY(QString urlTipsKey READ urlTipsKey CONSTANT FINAL)
    Q_PROPERTY(QVariantMap pendingImport READ pendingImport NOTIFY importChanged FINAL)
    // The replace rules' search and selection switch; the other lists have none.
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged FINAL)
    Q_PROPERTY(bool selectionIsEnabled READ selectionIsEnabled NOTIFY selectionIsEnabledChanged FINAL)

public:
    RuleListBase(RuleListKeys keys, QList<QByteArray> roles, QObject *parent = nullptr);

    RuleRowsModel *rows() const { return m_rows; }
    bool editMode() const { return m_editMode; }
    virtual int selectedCount() const = 0;
    virtual int total() const = 0;
    bool allSelected() const { return total() > 0 && selectedCount() >= total(); }
    QString titleKey() const { return m_keys.titleKey; }
    QString addKey() const { return m_keys.addKey; }
    QString urlLabelKey() const { return m_keys.urlLabel; }
    QString urlHintKey() const { return m_keys.urlHint; }
    QString urlTipsKey() const { return m_keys.urlTips; }
    const RuleListKeys &keys() const { return m_keys; }
    // What an import read, before it is stored: {count, names, scripts, skipped}; empty when none waits.
    QVariantMap pendingImport() const { return m_pendingSummary; }

    // Row operations by displayed row.
    Q_INVOKABLE virtual void tapRow(int row) = 0;
    Q_INVOKABLE virtual void checkRow(int row, bool on) = 0;
    Q_INVOKABLE virtual void deleteRow(int row) = 0;
    // A row-menu entry ("edit", "copy", "delete", "pin", ...).
    Q_INVOKABLE virtual void rowAction(int row, const QString &action) = 0;
    Q_INVOKABLE virtual void addRule() { }
    // The row's enable switch.
    Q_INVOKABLE virtual void setRowEnabled(int row, bool on)
    {
        Q_UNUSED(row);
        Q_UNUSED(on);
    }
    Q_INVOKABLE virtual void toggleEnabledForSelection() { }
    virtual QString searchText() const { return {}; }
    virtual void setSearchText(const QString &text) { Q_UNUSED(text); }
    virtual bool selectionIsEnabled() const { return true; }
    Q_INVOKABLE virtual void toggleSelectAll() = 0;
    Q_INVOKABLE void toggleEdit();
    // Leaves the page (the chapter-title rules return their choice).
    Q_INVOKABLE virtual void leave();
    Q_INVOKABLE void changeEdit();

    Q_INVOKABLE void removeSelection();
    Q_INVOKABLE void exportSelection();
    // Fetches a rule file (http and https only) and asks before it is stored (askImport).
    Q_INVOKABLE void loadFromUrl(const QString &url);
    // Reads local rule files and asks before they are stored.
    Q_INVOKABLE void localImport(const QList<QUrl> &files);
    Q_INVOKABLE void qrImport();
    Q_INVOKABLE void confirmImport();
    Q_INVOKABLE void cancelImport();

    // The awaitable forms of the above (tests and the page's tasks).
    virtual QCoro::Task<void> reload() = 0;
    virtual QCoro::Task<void> removeSelectionTask() = 0;
    virtual QCoro::Task<bool> exportTask() = 0;
    // True when records were read and now wait for confirmImport.
    QCoro::Task<bool> fetchImport(QString url);
    bool readImportFiles(const QList<QUrl> &files);
    QCoro::Task<bool> storeImport();

Q_SIGNALS:
    void editModeChanged();
    void selectedCountChanged();
    void totalChanged();
    void allSelectedChanged();
    void searchTextChanged();
    void selectionIsEnabledChanged();
    void importChanged();
    void askImport();

protected:
    void onReady() override;
    void onClose() override;
    // Subscribes to the list's data event.
    virtual Subscription subscribeData(std::function<void()> reload) = 0;
    // Reads the records of a body fetched by URL / of a local file into the pending import;
    // the summary of what was read. Throws on a damaged body.
    virtual QVariantMap readPending(const QByteArray &bytes, bool fromFile, bool append) = 0;
    virtual QCoro::Task<void> storePending() = 0;
    virtual void dropPending() = 0;
    // Shown after a stored local import.
    virtual QString fileImportNotice() const { return {}; }
    // Writes the export file and offers it; whether it was saved.
    QCoro::Task<bool> shareExport(QByteArray bytes, qsizetype count);
    void setPendingSummary(QVariantMap summary);
    // Whether the list's route is current.
    bool isCurrent() const;
    // Fires the signals of the list's values (counts, search, selection switch) that changed.
    void notifyValues() { m_changes.update(); }
    // Takes the values as they are: at the end of the list's constructor, once they can be read.
    void settleValues() { m_changes.reset(); }

    RuleRowsModel *m_rows;
    bool m_editMode = false;

private:
    ScreenTask runReload();
    ScreenTask runRemove();
    ScreenTask runExport();
    ScreenTask runFetch(QString url);
    ScreenTask runStore();
    ScreenTask runQr();

    RuleListKeys m_keys;
    QVariantMap m_pendingSummary;
    bool m_pendingFromFile = false;
    Subscription m_dataSub;
    Subscription m_routeSub;
    ChangedProperties m_changes { this, staticMetaObject, { "editModeChanged", "importChanged" } };
};

// Counts and names what an import holds, and whether any record carries a script.
QVariantMap importSummary(const QStringList &names, const QStringList &texts, int skipped);
