#pragma once

#include <QObject>
#include <QString>

#include <stdexcept>

// Loads a plugin of the app on first use: the file `name`, looked for beside the app, then in
// `buildDir` (programs run from the build tree). The plugin is never unloaded while the process
// lives. The plugin's root object, or nullptr with `error` set.
QObject *loadAppPlugin(const QString &name, const QString &buildDir, QString &error);

// A plugin of the app that cannot load; its text names the library and the loader's reason.
struct AppPluginError : std::runtime_error {
    explicit AppPluginError(const QString &text)
        : std::runtime_error(text.toStdString())
    {
    }
};

// The plugin's root object as `Interface`; throws `Error` (made from a text) when it cannot load.
template <class Interface, class Error>
Interface &appPlugin(const QString &name, const QString &buildDir, const QString &what)
{
    QString error;
    QObject *instance = loadAppPlugin(name, buildDir, error);
    auto *plugin = qobject_cast<Interface *>(instance);
    if (!plugin)
        throw Error(what + QStringLiteral(" not available: ")
            + (instance ? QStringLiteral("its plugin is of another version") : error));
    return *plugin;
}
