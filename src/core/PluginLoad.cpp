/*
 * Takes the first candidate folder that holds the file and asks QPluginLoader for its root object.
 * If neither has it, the bare name still goes to the loader, whose own library paths may yet
 * provide it.
 */
#include "core/PluginLoad.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>

QObject *loadAppPlugin(const QString &name, const QString &buildDir, QString &error)
{
    QString file = name;
    bool found = false;
    for (const QString &dir : { QCoreApplication::applicationDirPath(), buildDir }) {
        const QString path = QDir(dir).filePath(name);
        if (QFileInfo::exists(path)) {
            file = path;
            found = true;
            break;
        }
    }
    auto *loader = new QPluginLoader(file); // kept: the plugin stays loaded
    QObject *instance = loader->instance();
    if (!instance)
        error = found
            ? loader->errorString()
            : QStringLiteral("%1 is neither beside the app nor in %2 (%3)").arg(name, buildDir, loader->errorString());
    return instance;
}
