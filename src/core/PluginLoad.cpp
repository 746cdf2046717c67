#include "core/PluginLoad.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>

QObject *loadAppPlugin(const QString &name, const QString &buildDir, QString &error)
{
    QString file = name;
    for (const QString &dir : { QCoreApplication::applicationDirPath(), buildDir }) {
        const QString path = QDir(dir).filePath(name);
        if (QFileInfo::exists(path)) {
            file = path;
            break;
        }
    }
    auto *loader = new QPluginLoader(file); // kept: the plugin stays loaded
    QObject *instance = loader->instance();
    if (!instance)
        error = loader->errorString();
    return instance;
}
