#include "business/webbook/WebEngine.h"

#include "business/webbook/Readability.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>

namespace {

QString pluginFile()
{
    const QString name = QStringLiteral(READER_WEBENGINE_PLUGIN_NAME);
    // Beside the app first; the build folder for programs run from the build tree.
    for (const QString &dir : { QCoreApplication::applicationDirPath(), QStringLiteral(READER_WEBENGINE_PLUGIN_DIR) }) {
        const QString path = QDir(dir).filePath(name);
        if (QFileInfo::exists(path))
            return path;
    }
    return name;
}

WebEngine *s_engine = nullptr;

} // namespace

WebEngine &WebEngine::get()
{
    if (s_engine)
        return *s_engine;
    // The loader stays: the plugin is never unloaded while the process lives.
    static QPluginLoader *loader = new QPluginLoader;
    loader->setFileName(pluginFile());
    QObject *instance = loader->instance();
    s_engine = qobject_cast<WebEngine *>(instance);
    if (!s_engine)
        throw WebBookError(QStringLiteral("web pages are not available: ")
            + (instance ? QStringLiteral("the web engine plugin is of another version") : loader->errorString()));
    return *s_engine;
}

bool WebEngine::loaded()
{
    return s_engine != nullptr;
}
