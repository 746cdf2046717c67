/*
 * Implements the hidden-page interfaces on top of Qt WebEngine, as a plugin. A Profile sets up the
 * request blocker, the settings and the injected script once, and the pages it makes share them. A
 * Page translates load signals into the started and ended events and runs scripts in the same
 * world as the injected one. Lifetimes nest: pages must go before their profile, and the profile
 * before its blocker. Watching cookies is separate and works on a profile owned by the caller.
 */
#include "business/webbook/WebEngine.h"

#include <QPointer>
#include <QWebEngineCookieStore>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QtWebEngineQuick/QQuickWebEngineProfile>

namespace {

// Blocks images from the network, and every request the filter refuses.
class RequestBlocker : public QWebEngineUrlRequestInterceptor
{
public:
    explicit RequestBlocker(std::function<bool(const QUrl &)> filter)
        : m_filter(std::move(filter))
    {
    }
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        const QUrl url = info.requestUrl();
        const QString scheme = url.scheme().toLower();
        const bool network = scheme == QLatin1String("http") || scheme == QLatin1String("https");
        // Tested before the filter, so a filter cannot let a network image through. Images of
        // other schemes, such as data, are left to the filter.
        if (network && info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeImage) {
            info.block(true);
            return;
        }
        // The filter sees requests of every scheme, not just http and https; without one, nothing
        // more is blocked.
        if (m_filter && !m_filter(url))
            info.block(true);
    }

private:
    std::function<bool(const QUrl &)> m_filter;
};

std::optional<QString> loadError(const QWebEngineLoadingInfo &info)
{
    const QString url = info.url().toString();
    // Comes before the status check, so an error answer counts as a failure whatever the load
    // status says. A missing page gives "HTTP 404: " and its address.
    if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain && info.errorCode() >= 400)
        return QStringLiteral("HTTP %1: %2").arg(info.errorCode()).arg(url);
    if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus) {
        const QString reason = info.errorString().isEmpty() ? QStringLiteral("load failed") : info.errorString();
        return reason + QStringLiteral(": ") + url;
    }
    return std::nullopt;
}

class Page : public HiddenWebPage
{
public:
    // Both handlers in `events` must be set, since they are called without a check.
    Page(QWebEngineProfile *profile, Events events)
        : m_page(profile)
    {
        m_page.setAudioMuted(true);
        QObject::connect(&m_page, &QWebEnginePage::loadingChanged, &m_page,
            [events = std::move(events)](const QWebEngineLoadingInfo &info) {
                switch (info.status()) {
                case QWebEngineLoadingInfo::LoadStartedStatus:
                    events.started();
                    break;
                case QWebEngineLoadingInfo::LoadSucceededStatus:
                case QWebEngineLoadingInfo::LoadFailedStatus:
                    events.ended(loadError(info));
                    break;
                // A stopped load reports no end, so whoever waits for one needs a time limit of
                // its own, as Readability has.
                case QWebEngineLoadingInfo::LoadStoppedStatus:
                    break;
                }
            });
    }
    void load(const QUrl &url) override { m_page.load(url); }
    QUrl url() const override { return m_page.url(); }
    void runScript(const QString &script, std::function<void(const QVariant &)> done) override
    {
        QPointer<QWebEnginePage> alive(&m_page);
        // The world must be the one the profile injects its script into, or the functions defined
        // there would not be found.
        m_page.runJavaScript(
            script, QWebEngineScript::ApplicationWorld, [alive, done = std::move(done)](const QVariant &result) {
                if (alive)
                    done(result);
            });
    }

private:
    QWebEnginePage m_page;
};

class Profile : public HiddenWebProfile
{
public:
    Profile(std::function<bool(const QUrl &)> filter, const QString &script)
        : m_blocker(std::move(filter))
    {
        // The profile does not take ownership of the interceptor, which is why it is a member
        // declared ahead of the profile.
        m_profile.setUrlRequestInterceptor(&m_blocker);
        m_profile.setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        QWebEngineSettings *settings = m_profile.settings();
        // Stops pages from fetching images by themselves; the blocker refuses any network image
        // still requested.
        settings->setAttribute(QWebEngineSettings::AutoLoadImages, false);
        settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, true);

        // The app's script lives in its own world, out of reach of the page's scripts.
        QWebEngineScript story;
        story.setName(QStringLiteral("story"));
        story.setSourceCode(script);
        // Injected before the page's own content is parsed, so its functions are already there
        // when the load finishes and runScript calls them.
        story.setInjectionPoint(QWebEngineScript::DocumentCreation);
        story.setWorldId(QWebEngineScript::ApplicationWorld);
        story.setRunsOnSubFrames(false);
        m_profile.scripts()->insert(story);
    }
    std::unique_ptr<HiddenWebPage> makePage(HiddenWebPage::Events events) override
    {
        // The page keeps a plain pointer to m_profile, so the caller must drop every page before
        // this object.
        return std::make_unique<Page>(&m_profile, std::move(events));
    }

private:
    RequestBlocker m_blocker;
    QWebEngineProfile m_profile; // off the record; goes before its interceptor
};

} // namespace

class WebEnginePlugin : public QObject, public WebEngine
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ReaderWebEngine_iid)
    Q_INTERFACES(WebEngine)

public:
    std::unique_ptr<HiddenWebProfile> makeProfile(
        std::function<bool(const QUrl &)> filter, const QString &script) override
    {
        // Each call makes a separate profile, with its own cookies, cache and filter.
        return std::make_unique<Profile>(std::move(filter), script);
    }

    bool watchCookies(
        QObject *profile, QObject *receiver, std::function<void(const QNetworkCookie &, bool added)> changed) override
    {
        // Null and objects of other types both fail the cast and leave nothing connected.
        auto *p = qobject_cast<QQuickWebEngineProfile *>(profile);
        if (!p)
            return false;
        QWebEngineCookieStore *store = p->cookieStore();
        // With `receiver` as context, the connections end when it is destroyed. Each call adds its
        // own pair, so watching the same profile twice reports every change twice.
        connect(store, &QWebEngineCookieStore::cookieAdded, receiver,
            [changed](const QNetworkCookie &c) { changed(c, true); });
        connect(store, &QWebEngineCookieStore::cookieRemoved, receiver,
            [changed](const QNetworkCookie &c) { changed(c, false); });
        // Comes after the connections because the cookies already stored are delivered through
        // cookieAdded; they reach `changed` with true, just like new ones.
        store->loadAllCookies();
        return true;
    }
};

#include "WebEnginePlugin.moc"
