/*
 * Builds three sets of stored keys, for the status line, the page layout and the theme, in which a
 * key can be looked up. The spelling must match the stored key exactly, since a key that differs
 * is just not found. Each call builds its set anew, so a caller that tests many keys does better
 * to keep the result.
 */
#include "business/prefs/PrefsDefines.h"

QSet<QString> PkrStatus::keys()
{
    return { QStringLiteral("statusHeadLeft"), QStringLiteral("statusHeadRight"), QStringLiteral("statusFootLeft"),
        QStringLiteral("statusFootRight"), QStringLiteral("showBatteryValue") };
}

QSet<QString> PkrLayout::keys()
{
    static const char *const names[] = { "cleanMode", "cleanUseFullscreen", "disableMenu", "systemStatusBar",
        "lingdongIsland", "flip", "flipVertical", "flipReverse", "flipAutoMode", "flipAutoSpeed", "leftHandMode",
        "splitChTitle", "fontName", "fontSize", "fontWeight", "letterSpacing", "lineSpacing", "textIndent",
        "titleSpacing", "paragraphSpacing", "column", "columnSpacing", "marginLeft", "marginTop", "marginRight",
        "marginBottom", "statusTop", "statusBottom", "pagingAlgorithm", "highlightTalk", "narrationButton" };
    QSet<QString> out;
    for (const char *n : names)
        out.insert(QString::fromLatin1(n));
    return out;
}

QSet<QString> PkrTheme::keys()
{
    // These are stored keys, not accessor names: the accessor lightChapterImage, for instance, is
    // stored as lightFirstBackdrop.
    return { QStringLiteral("lightForegroundColor"), QStringLiteral("darkForegroundColor"),
        QStringLiteral("lightBackgroundColor"), QStringLiteral("darkBackgroundColor"),
        QStringLiteral("lightFirstBackdrop"), QStringLiteral("darkFirstBackdrop"),
        QStringLiteral("lightContentBackdrop"), QStringLiteral("darkContentBackdrop") };
}
