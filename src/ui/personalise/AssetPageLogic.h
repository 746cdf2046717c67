#pragma once

#include "event/Event.h"
#include "router/ScreenController.h"
#include "ui/exportops/LocalAssets.h"
#include "ui/personalise/AssetListModel.h"

#include <QList>
#include <QQmlEngine>
#include <QStringList>
#include <QUrl>

#include <string>
#include <vector>

// What the font, image, cover and image-picker pages share: the list of the folder's files,
// kept current through FileEvent and the preference keys the page edits, and the import that
// refuses files that do not decode and asks before a file replaces another of the same name.
class AssetPageLogic : public ScreenController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a page's controller")
    Q_PROPERTY(AssetListModel *items READ items CONSTANT FINAL)
    Q_PROPERTY(int fileCount READ fileCount NOTIFY fileCountChanged FINAL)
    // Names of picked files that would replace a different file; the page asks about them.
    Q_PROPERTY(QStringList conflicts READ conflicts NOTIFY conflictsChanged FINAL)
    Q_PROPERTY(QString conflictNames READ conflictNames NOTIFY conflictsChanged FINAL)
public:
    ~AssetPageLogic() override;

    AssetListModel *items() { return &m_items; }
    int fileCount() const { return int(m_files.size()); }
    const QStringList &files() const { return m_files; }
    QStringList conflicts() const;
    QString conflictNames() const { return conflicts().join(QLatin1Char('\n')); }

    // Imports the picked files; refused ones are named in an error toast.
    Q_INVOKABLE void importFiles(const QList<QUrl> &files);
    // The answer to the question about the conflicts.
    Q_INVOKABLE void replaceConflicts();
    Q_INVOKABLE void keepConflicts();
    // Deletes a file of the folder (after the page asked); preferences naming it keep the name.
    Q_INVOKABLE bool removeFile(const QString &name);
    // Lists the folder again.
    Q_INVOKABLE void reload();

Q_SIGNALS:
    void fileCountChanged();
    void conflictsChanged();

protected:
    AssetPageLogic(LocalAssets::Kind kind, QObject *parent);
    // The rows of the list for the folder's files.
    virtual std::vector<AssetListModel::Row> rowsFor(const QStringList &files) const = 0;
    // Whether a key is chosen now.
    virtual bool isActive(const QString &key) const = 0;
    // The preference keys whose writes move the check marks.
    virtual std::vector<std::string> watchedKeys() const = 0;
    // Marks the chosen rows again.
    void refreshActive() { m_items.refreshActive(); }
    void onReady() override;
    void onClose() override;

private:
    void report(const LocalAssets::ImportResult &result);
    void stopListening();

    LocalAssets::Kind m_kind;
    AssetListModel m_items;
    QStringList m_files;
    QList<QUrl> m_conflicts;
    Subscription m_fileEvents;
    std::vector<int> m_listeners;
};
