#pragma once

#include "business/source/SourceDialogs.h"
#include "ui/components-shared/ChangedProperties.h"
#include "ui/sources/SourceListModel.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>

#include <vector>

// The sources that were running when the process died: switch them off, delete or export them,
// or forget their crash records. Made by the crash dialog for its note.
class SourceCrashLogic : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(SourceListModel *model READ model CONSTANT FINAL)
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)

public:
    explicit SourceCrashLogic(QObject *parent = nullptr);

    SourceListModel *model() { return &m_model; }
    int count() const { return int(m_sources.size()); }
    const std::vector<BookSource> &sources() const { return m_sources; }
    void setSources(std::vector<BookSource> sources);
    // The note's sources (none without a note).
    Q_INVOKABLE void load(SourceCrashNote *note);

    QCoro::Task<void> toggleTask(QString url);
    QCoro::Task<void> removeTask(QString url);
    QCoro::Task<void> disableAllTask();
    // Writes the listed sources to the export file and hands it to the export exit.
    QCoro::Task<bool> exportTask();

    Q_INVOKABLE void toggle(const QString &url);
    Q_INVOKABLE void remove(const QString &url);
    Q_INVOKABLE void disableAll();
    Q_INVOKABLE void exportList();
    // Forgets every crash record, then asks to close the dialog; the sources stay as they are.
    Q_INVOKABLE void deleteRecords();
    QCoro::Task<void> deleteRecordsTask();

Q_SIGNALS:
    void countChanged();
    void closeAsked();

private:
    void run(QCoro::Task<void> task);
    void rebuild();

    SourceListModel m_model;
    std::vector<BookSource> m_sources;
    ChangedProperties m_changes { this, staticMetaObject };
};
