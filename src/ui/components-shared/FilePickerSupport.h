#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QUrl>

// What FilePicker asks of the platform and the file system: whether the platform shows file
// dialogs of its own, and where the app's own picker of several files goes.
class FilePickerSupport : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static FilePickerSupport *create(QQmlEngine *, QJSEngine *) { return new FilePickerSupport; }

    // Whether file dialogs are the platform's own (which pick several files); Qt's fallback
    // dialog picks one.
    Q_INVOKABLE static bool nativeDialogs();
    Q_INVOKABLE static QUrl homeFolder();
    // The folder that `text` names (a path, "~/…" or a file URL); empty when it names none.
    Q_INVOKABLE static QUrl folderOf(const QString &text);
    Q_INVOKABLE static QString pathOf(const QUrl &url) { return url.toLocalFile(); }
    // Logged under the route category, so that drivers of the app see a picker on screen, with
    // the texts of the dialog buttons shown in `window` (Qt's own in Qt's dialog).
    Q_INVOKABLE static void logShown(const QString &kind, QQuickWindow *window = nullptr);
};
