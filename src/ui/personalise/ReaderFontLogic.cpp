/*
 * Lists preset and imported fonts and stores the chosen one in one of two preferences. m_global
 * decides which preference current reads and setFont writes, so the route argument is applied
 * before the base onReady runs. Changes of mode or font call refreshActive, since the active row
 * is found by comparing keys with current.
 */
#include "ui/personalise/ReaderFontLogic.h"

#include "business/prefs/PrefsRead.h"
#include "business/prefs/PrefsSystem.h"
#include "common/Tr.h"
#include "router/Router.h"
#include "ui/exportops/FileServices.h"

#include <QFileInfo>

ReaderFontLogic::ReaderFontLogic(int routeId, QObject *parent)
    : AssetPageLogic(LocalAssets::Kind::font, parent)
    , m_routeId(routeId)
{
}

void ReaderFontLogic::onReady()
{
    if (m_routeId > 0) {
        const QVariant argument = Router::instance().arguments(m_routeId);
        // Only a boolean chooses the interface font.
        if (argument.typeId() == QMetaType::Bool)
            setGlobal(argument.toBool());
    }
    AssetPageLogic::onReady();
}

void ReaderFontLogic::setGlobal(bool global)
{
    if (m_global == global)
        return;
    // The flag has to change before refreshActive, because isActive compares against the
    // preference it selects.
    m_global = global;
    refreshActive();
    Q_EMIT globalChanged();
}

int ReaderFontLogic::presetCount() const
{
    return int(ReadFont::keys().size());
}

QString ReaderFontLogic::current() const
{
    return m_global ? PrefsSystem::globalFontName() : PrefsReadLayoutOld::fontName();
}

void ReaderFontLogic::setFont(const QString &key)
{
    if (key.isEmpty())
        return;
    // Preset keys name no file, so only other keys go through the loader. Loading comes before the
    // write, so code reacting to the preference finds it already attempted.
    if (!ReadFont::isPreset(key))
        FileServices::fontLoaderFor(key).load();
    if (m_global)
        PrefsSystem::globalFontName(key);
    else
        PrefsReadLayoutOld::fontName(key);
    refreshActive();
}

std::vector<AssetListModel::Row> ReaderFontLogic::rowsFor(const QStringList &files) const
{
    std::vector<AssetListModel::Row> rows;
    // Presets must come first and from the same key list as presetCount, which marks where the
    // imported rows begin. The "system" key gets an empty family, meaning the default font.
    for (const QString &key : ReadFont::keys())
        rows.push_back({ key, ReadFont::getName(key), key == QLatin1String("system") ? QString() : key, {}, false });
    for (const QString &name : files) {
        // The file's own family name; the row shows in the default font when it did not load.
        FileServices::FontLoader &font = FileServices::fontLoaderFor(name);
        const QString family = font.load() ? font.family() : QString();
        rows.push_back({ name, QFileInfo(name).completeBaseName(), family, {}, true });
    }
    return rows;
}

std::vector<std::string> ReaderFontLogic::watchedKeys() const
{
    // Both keys are watched in either mode, so the list stays valid when m_global changes.
    return { PrefsSystem::Key::globalFontName, PrefsReadLayoutOld::Key::fontName };
}
