#pragma once

#include <QNetworkCookie>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtPlugin>

#include <functional>
#include <memory>
#include <optional>

// A page of the web engine driven from code: loads addresses, reports when a load starts and
// ends, runs scripts in the app's own world.
class HiddenWebPage
{
public:
    struct Events {
        std::function<void()> started;
        // No error: loaded. An error: the load failed or the server answered 400 or above.
        std::function<void(const std::optional<QString> &error)> ended;
    };
    virtual ~HiddenWebPage() = default;
    virtual void load(const QUrl &url) = 0;
    virtual QUrl url() const = 0;
    // `done` is not called once the page is gone.
    virtual void runScript(const QString &script, std::function<void(const QVariant &)> done) = 0;
};

// An off-the-record profile of hidden pages: nothing kept on disk, images from the network
// blocked, and every request the filter refuses blocked.
class HiddenWebProfile
{
public:
    virtual ~HiddenWebProfile() = default;
    virtual std::unique_ptr<HiddenWebPage> makePage(HiddenWebPage::Events events) = 0;
};

// The web engine lives in a plugin, loaded when a web page is first needed, so that a start
// without web pages never loads it.
class WebEngine
{
public:
    virtual ~WebEngine() = default;
    // `script` runs in the app's world of every main frame at document creation.
    virtual std::unique_ptr<HiddenWebProfile> makeProfile(
        std::function<bool(const QUrl &)> filter, const QString &script)
        = 0;
    // Calls `changed` for each cookie of the web view profile `profile` now and whenever one is
    // added or removed, while `receiver` lives; false when `profile` is not a web view profile.
    virtual bool watchCookies(
        QObject *profile, QObject *receiver, std::function<void(const QNetworkCookie &, bool added)> changed)
        = 0;

    // The engine, its plugin loaded on first call; a WebBookError when the plugin cannot load.
    static WebEngine &get();
    // Sets up what the engine needs from the graphics stack before it first loads (also through
    // a QML import): a GL context to share when the app was started without one. Called by get().
    static void prepareGraphics();
    // Whether the plugin is loaded in this process.
    static bool loaded();
};

#define ReaderWebEngine_iid "com.brevan.reader.WebEngine/1"
Q_DECLARE_INTERFACE(WebEngine, ReaderWebEngine_iid)
