/*
 * Keeps one current icon name and lets the rows' active check compare against it, so no row stores
 * the mark. A choice goes to the window first, then to the preference, then to the mark, which
 * leaves the last two unchanged when the window throws.
 */
#include "ui/personalise/AppIconLogic.h"

#include "business/permissions/AppConstants.h"
#include "business/prefs/PrefsSystem.h"
#include "common/Tr.h"
#include "ui/components-shared/Toast.h"
#include "window/MyWindow.h"

#include <QDebug>

#include <exception>

AppIconLogic::AppIconLogic(QObject *parent)
    : ScreenController(parent)
{
    m_items.isActive = [this](const QString &key) { return key == m_current; };
    std::vector<AssetListModel::Row> rows;
    for (const QString &name : AppIconNames::values())
        rows.push_back({ name, name, {}, QStringLiteral("qrc") + MyWindow::appIconPath(name), false });
    m_items.setRows(std::move(rows));
}

void AppIconLogic::onReady()
{
    setCurrent(PrefsSystem::iconName());
}

void AppIconLogic::setIconName(const QString &name)
{
    // Choosing the default icon while it is marked yields the same name again, so setCurrent()
    // returns early without a signal.
    const QString target = name == m_current ? MyWindow::kDefaultIconName : name;
    try {
        MyWindow::setAppIcon(target);
    } catch (const std::exception &e) {
        qWarning().noquote() << "--> app icon:" << e.what();
        Toast::instance()->error(Tr::text(QStringLiteral("common_unsupported")));
        return;
    }
    PrefsSystem::iconName(target);
    setCurrent(target);
}

void AppIconLogic::setCurrent(const QString &name)
{
    if (m_current == name)
        return;
    m_current = name;
    // The name must be assigned first, because views answering this refresh read it through
    // isActive.
    m_items.refreshActive();
    Q_EMIT currentChanged();
}
