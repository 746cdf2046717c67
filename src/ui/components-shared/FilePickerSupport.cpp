#include "ui/components-shared/FilePickerSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformtheme.h>

// The router's category: drivers of the app binary follow the screens by it.
Q_LOGGING_CATEGORY(lcPickerRoute, "com.brevan.reader.route", QtWarningMsg)

bool FilePickerSupport::nativeDialogs()
{
    if (QCoreApplication::testAttribute(Qt::AA_DontUseNativeDialogs))
        return false;
    const QPlatformTheme *theme = QGuiApplicationPrivate::platformTheme();
    return theme && theme->usePlatformNativeDialog(QPlatformTheme::FileDialog);
}

QUrl FilePickerSupport::homeFolder()
{
    return QUrl::fromLocalFile(QDir::homePath());
}

QUrl FilePickerSupport::folderOf(const QString &text)
{
    QString path = text.trimmed();
    if (path.startsWith(QLatin1String("file:")))
        path = QUrl(path).toLocalFile();
    else if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        path = QDir::homePath() + path.mid(1);
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isAbsolute() || !info.isDir())
        return {};
    return QUrl::fromLocalFile(info.canonicalFilePath());
}

void FilePickerSupport::logShown(const QString &kind)
{
    qCInfo(lcPickerRoute).noquote() << "picker:" << kind << "shown";
}
