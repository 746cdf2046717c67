/*
 * Keeps a page's rows in step with a folder and with the chosen preferences. Preference writes
 * only refresh the marks, while file events of the page's kind list the folder again. An import
 * adds name clashes to a pending list that stays until the page replaces or keeps them. Closing
 * and destruction share one cleanup, since the callbacks capture this object.
 */
#include "ui/personalise/AssetPageLogic.h"

#include "business/prefs/Prefs.h"
#include "common/Tr.h"
#include "event/AppEvents.h"
#include "ui/components-shared/Toast.h"

#include <QFileInfo>

AssetPageLogic::AssetPageLogic(LocalAssets::Kind kind, QObject *parent)
    : ScreenController(parent)
    , m_kind(kind)
{
    // isActive() is pure virtual here, so the lambda delays the call until a row is read, after
    // the derived constructor has run.
    m_items.isActive = [this](const QString &key) { return isActive(key); };
}

AssetPageLogic::~AssetPageLogic()
{
    stopListening();
}

void AssetPageLogic::onReady()
{
    for (const std::string &key : watchedKeys())
        m_listeners.push_back(Prefs::instance().box.listenKey(key, [this](const ordered_json &) { refreshActive(); }));
    reload();
    const ImportType type = m_kind == LocalAssets::Kind::font ? ImportType::font : ImportType::image;
    m_fileEvents = Event::bus().on<FileEvent>([this, type](const FileEvent &event) {
        if (event.data == type)
            reload();
    });
}

void AssetPageLogic::onClose()
{
    stopListening();
}

void AssetPageLogic::stopListening()
{
    m_fileEvents.cancel();
    // The ids are removed only while the preferences are set up, but forgotten either way, so a
    // second cleanup removes none twice.
    if (Prefs::isSetUp())
        for (int id : m_listeners)
            Prefs::instance().box.removeListener(id);
    m_listeners.clear();
}

void AssetPageLogic::reload()
{
    const QStringList files = LocalAssets::list(m_kind);
    // Compared before m_files is overwritten. Swapping one file for another keeps the count, so
    // the rows are rebuilt without fileCountChanged.
    const bool countChanged = files.size() != m_files.size();
    m_files = files;
    m_items.setRows(rowsFor(m_files));
    if (countChanged)
        Q_EMIT fileCountChanged();
}

QStringList AssetPageLogic::conflicts() const
{
    QStringList names;
    for (const QUrl &url : m_conflicts)
        names.append(QFileInfo(url.toLocalFile()).fileName());
    return names;
}

void AssetPageLogic::importFiles(const QList<QUrl> &files)
{
    const LocalAssets::ImportResult result = LocalAssets::importFiles(m_kind, files);
    // Clashes from an earlier import that is still unanswered stay in the list, and one answer
    // covers them all.
    for (const QString &path : result.conflicts)
        m_conflicts.append(QUrl::fromLocalFile(path));
    report(result);
    if (!result.conflicts.isEmpty())
        Q_EMIT conflictsChanged();
}

void AssetPageLogic::replaceConflicts()
{
    // The pending list is emptied before the import, so the page sees the question as answered
    // whatever the import reports.
    const QList<QUrl> files = std::exchange(m_conflicts, {});
    Q_EMIT conflictsChanged();
    report(LocalAssets::importFiles(m_kind, files, true));
}

void AssetPageLogic::keepConflicts()
{
    if (std::exchange(m_conflicts, {}).isEmpty())
        return;
    Q_EMIT conflictsChanged();
}

void AssetPageLogic::report(const LocalAssets::ImportResult &result)
{
    if (!result.refused.isEmpty())
        Toast::instance()->error(Tr::text(QStringLiteral("pref_personalise_importRefused")) + QStringLiteral(": ")
            + result.refused.join(QStringLiteral(", ")));
    // FileEvent reloads the list when the page is open; a direct call keeps it right without one.
    if (!result.imported.isEmpty())
        reload();
}

bool AssetPageLogic::removeFile(const QString &name)
{
    const bool removed = LocalAssets::remove(m_kind, name);
    if (!removed)
        Toast::instance()->error(Tr::text(QStringLiteral("common_failure")) + QStringLiteral(": ") + name);
    // Runs after a failure too, so the rows show what the folder holds now.
    reload();
    return removed;
}
