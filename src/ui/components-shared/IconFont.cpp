#include "ui/components-shared/IconFont.h"

#include <QFontDatabase>
#include <QtGlobal>

QString IconFont::family()
{
    return QStringLiteral("Material Icons");
}

bool IconFont::ensureLoaded()
{
    static const bool loaded = [] {
        const int id = QFontDatabase::addApplicationFont(
            QStringLiteral(":/qt/qml/Reader/Shared/fonts/MaterialIcons-Regular.ttf"));
        if (id < 0)
            qWarning("The icon font could not be read from the resources");
        return id >= 0;
    }();
    return loaded;
}
