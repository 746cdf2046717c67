/*
 * Flattens a colour scheme into a name-to-colour map, falling back to the app's scheme when there
 * is no reader or it has no panel scheme.
 */
#include "ui/read3rd/PanelColors.h"

#include "ui/components-shared/AppTheme.h"
#include "ui/read3rd/Reader3rdLogic.h"

QVariantMap panelColorsOf(const Reader3rdLogic *logic)
{
    // The reference keeps the temporary optional alive, which scheme may point into until the
    // function returns.
    const auto &own = logic ? logic->themes()->panelScheme() : std::nullopt;
    const MaterialColors::ColorScheme &scheme = own ? *own : AppTheme::instance()->scheme();
    QVariantMap colors;
    for (const auto &[role, color] : scheme.roles())
        colors.insert(QString::fromLatin1(role), color);
    colors.insert(QStringLiteral("dark"), scheme.dark);
    return colors;
}
