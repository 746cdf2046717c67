/*
 * Answers a file picker's questions from Qt's platform theme and the file system, and keeps no
 * state. Typed folder text is resolved to a canonical file URL or to an empty one. For the log,
 * two recursive walks gather button labels: the outer one finds the button boxes, the inner one
 * collects the texts within each.
 */
#include "ui/components-shared/FilePickerSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQuickItem>
#include <QQuickWindow>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformtheme.h>

// The router's category: drivers of the app binary follow the screens by it.
Q_LOGGING_CATEGORY(lcPickerRoute, "com.brevan.reader.route", QtWarningMsg)

bool FilePickerSupport::nativeDialogs()
{
    if (QCoreApplication::testAttribute(Qt::AA_DontUseNativeDialogs))
        return false;
    // The theme comes from Qt's private headers, which promise no compatibility between Qt
    // versions, and it can be null.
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
    // "~/Books" becomes the home path plus "/Books"; "~other/Books" is left as it is, counts as
    // relative and is refused below.
    if (path.startsWith(QLatin1String("file:")))
        path = QUrl(path).toLocalFile();
    else if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        path = QDir::homePath() + path.mid(1);
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isAbsolute() || !info.isDir())
        return {};
    // Symbolic links and ".." are resolved, so different spellings of one folder give the same
    // URL.
    return QUrl::fromLocalFile(info.canonicalFilePath());
}

namespace {

// The texts of the shown buttons under `item`, mnemonic marks dropped.
void buttonTexts(const QQuickItem *item, QStringList &out)
{
    for (const QQuickItem *child : item->childItems()) {
        if (!child->isVisible())
            continue;
        // An item that is no button adds nothing, but its children are still searched.
        QString text = child->inherits("QQuickAbstractButton") ? child->property("text").toString() : QString();
        if (!text.remove(QLatin1Char('&')).isEmpty())
            out << text;
        buttonTexts(child, out);
    }
}

// The same for every shown button box under `item`.
void buttonBoxTexts(const QQuickItem *item, QStringList &out)
{
    for (const QQuickItem *child : item->childItems()) {
        if (!child->isVisible())
            continue;
        // A box's subtree is left to buttonTexts() alone, so its buttons are not listed twice.
        if (child->inherits("QQuickDialogButtonBox"))
            buttonTexts(child, out);
        else
            buttonBoxTexts(child, out);
    }
}

} // namespace

void FilePickerSupport::logShown(const QString &kind, QQuickWindow *window)
{
    QStringList buttons;
    if (window)
        buttonBoxTexts(window->contentItem(), buttons);
    qCInfo(lcPickerRoute).noquote()
        << QStringLiteral("picker: %1 shown, buttons: %2").arg(kind, buttons.join(QStringLiteral(", ")));
}
