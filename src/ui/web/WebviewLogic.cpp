/*
 * Backs the web view page: it turns typed text and page events into state, and decides which links
 * the view may follow. Page events meet in pageChanged(), which updates the address and title,
 * lets checkUrl() refresh the favourite mark and, after a finished load, writes the history. Links
 * start in decide(), which has to reply at once; one that needs a question is ignored there, asked
 * about in ask() and then handled by the matching answer method. If it should open in the page
 * after all, followOnce() sends it round again with a one-time pass. Work that awaits may outlive
 * the controller, so members are used afterwards only with care.
 */
#include "ui/web/WebviewLogic.h"

#include "CookieStore.h"
#include "JsEngine.h"
#include "business/dbm/BookSourceDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/dbm/SiteDbm.h"
#include "business/download/DownloadService.h"
#include "business/network/NM.h"
#include "business/network/NMReason.h"
#include "business/prefs/PrefsOther.h"
#include "business/webbook/BookOnWeb.h"
#include "business/webbook/Readability.h"
#include "business/webbook/WebEngine.h"
#include "common/Async.h"
#include "common/Tr.h"
#include "core/BoundedJson.h"
#include "core/JsonFaultText.h"
#include "router/BookExtra.h"
#include "router/NavigationExt.h"
#include "router/Router.h"

#include <QDesktopServices>
#include <QLoggingCategory>
#include <QUrlQuery>

Q_LOGGING_CATEGORY(lcWeb, "com.brevan.reader.web")

namespace {

// Schemes that decide() leaves to the web view; a link of another scheme leads to a question or a
// rule import. The scheme is lower-cased before the lookup, so entries must be lower case.
const QStringList kWebSchemes { QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file"),
    QStringLiteral("chrome"), QStringLiteral("data"), QStringLiteral("javascript"), QStringLiteral("about") };

bool isHttp(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// The extension of the URL text's last path segment, lower case ("" when none).
QString extensionOf(const QString &url)
{
    const QString lower = url.toLower();
    const qsizetype slash = lower.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = lower.lastIndexOf(QLatin1Char('.'));
    return dot > slash ? lower.mid(dot) : QString();
}

bool domainMatches(const QString &host, QString domain)
{
    // A cookie without a domain fits every host.
    if (domain.isEmpty())
        return true;
    if (domain.startsWith(QLatin1Char('.')))
        domain = domain.mid(1);
    return host.compare(domain, Qt::CaseInsensitive) == 0
        || host.endsWith(QLatin1Char('.') + domain, Qt::CaseInsensitive);
}

// The book sources of a JSON text: one source or a list of them. Throws on damaged input.
std::vector<BookSource> sourcesOf(const QByteArray &bytes)
{
    QString error;
    const auto json = BoundedJson::parse(std::string_view(bytes.constData(), size_t(bytes.size())), &error);
    if (!json)
        throw std::runtime_error(BoundedJson::withoutTag(error).toStdString());
    std::vector<BookSource> list;
    // Entries that are no objects or have no URL are dropped silently, so a list with some bad
    // entries still yields the good ones; only an empty result is an error.
    auto take = [&](const ojson &v) {
        if (!v.is_object())
            return;
        BookSource s = BookSource::fromJson(v);
        if (!s.bookSourceUrl.isEmpty())
            list.push_back(std::move(s));
    };
    if (json->is_array())
        for (const ojson &v : *json)
            take(v);
    else
        take(*json);
    if (list.empty())
        throw std::runtime_error("the file holds no book source");
    return list;
}

} // namespace

WebviewLogic::WebviewLogic(QObject *parent)
    : ScreenController(parent)
{
    // Before the page, whose view loads the engine.
    WebEngine::prepareGraphics();
    m_changes.reset();
}

WebviewLogic::~WebviewLogic() = default;

QString WebviewLogic::parserScript() const
{
    return QString::fromUtf8(JsEngine::storyJs());
}

void WebviewLogic::init(const QVariantMap &parameters, const QVariant &argument)
{
    // A missing parameter leaves the member's default alone; a present one is true only for the
    // exact text "true".
    auto flag = [&](const char *name, bool &out) {
        const QString key = QString::fromLatin1(name);
        if (parameters.contains(key))
            out = parameters.value(key).toString() == QLatin1String("true");
    };
    m_pageUrl = parameters.value(QStringLiteral("url")).toString();
    m_title = parameters.value(QStringLiteral("title")).toString();
    flag("readonly", m_readonly);
    flag("compact", m_compact);
    flag("transcode", m_transcode);
    if (argument.typeId() == QMetaType::QString)
        m_initialHtml = argument.toString();
    m_addressText = m_pageUrl;
    m_changes.update();
}

void WebviewLogic::initFromRoute(int routeId)
{
    init(Router::instance().parameters(routeId), Router::instance().arguments(routeId));
}

ScreenTask WebviewLogic::run(QCoro::Task<void> task)
{
    co_await std::move(task);
}

QCoro::Task<void> WebviewLogic::loadUrl(QString text)
{
    // The controller can be destroyed during the await below; the guard is tested before members
    // or signals are touched again.
    QPointer<WebviewLogic> self(this);
    text = text.trimmed();
    if (text.isEmpty())
        co_return;
    QUrl url(text);
    // Text without a scheme is searched for, even if it looks like a host: "example.com" goes into
    // the engine's "{query}" place just as "dune" does.
    if (url.scheme().isEmpty() || !url.isValid()) {
        const Site engine = co_await Dbm::engine()->getDefault(PrefsOther::defaultEngine());
        if (!self)
            co_return;
        QString target = engine.url;
        target.replace(QStringLiteral("{query}"), text);
        url = QUrl(target);
    }
    Q_EMIT navigate(url);
}

void WebviewLogic::submit(const QString &text)
{
    run(loadUrl(text));
}

void WebviewLogic::onChanged(const QString &text)
{
    // Only the typed address changes here. m_shownUrl stays at the loaded page, and checkUrl()
    // compares the two to set m_newAddress, on which goBrowse() chooses between loading and
    // reloading.
    m_pageUrl = text;
    m_addressText = text;
    run(checkUrl());
}

void WebviewLogic::setAddressFocused(bool focused)
{
    m_addressFocused = focused;
    // The address field shows the URL while it is being edited and the page title otherwise.
    m_addressText = focused ? m_pageUrl : m_title;
    m_changes.update();
}

void WebviewLogic::goBack(bool canGoBack)
{
    if (canGoBack)
        Q_EMIT goBackRequested();
    else
        close();
}

void WebviewLogic::goBrowse()
{
    if (m_newAddress)
        run(loadUrl(m_pageUrl));
    else
        Q_EMIT reloadRequested();
}

void WebviewLogic::toDownload()
{
    Router::instance().pushNamed(QStringLiteral("/mine/download"));
}

void WebviewLogic::close()
{
    Router::instance().pop();
}

QCoro::Task<void> WebviewLogic::checkUrl()
{
    QPointer<WebviewLogic> self(this);
    // Before the first page there is nothing shown, so the favourite lookup is skipped.
    if (!m_shownUrl.isEmpty()) {
        const bool fav = co_await Dbm::favorite()->has(m_pageUrl);
        if (!self)
            co_return;
        m_favourite = fav;
    }
    // Compared after the await, so typing that happened meanwhile counts.
    m_newAddress = m_pageUrl != m_shownUrl;
    qCDebug(lcWeb).noquote() << "--> fav: " << m_favourite << ", new: " << m_newAddress << ", curUrl: " << m_shownUrl;
    m_changes.update();
}

QCoro::Task<void> WebviewLogic::pageChanged(QString url, QString pageTitle, bool canGoForward, bool record)
{
    if (pageTitle == QLatin1String("about:blank"))
        pageTitle.clear();
    m_title = pageTitle.isEmpty() ? url : pageTitle;
    m_addressText = m_addressFocused ? url : m_title;
    m_pageUrl = url;
    m_shownUrl = url;
    m_canGoForward = canGoForward;
    m_changes.update();
    // A later event may change m_title while checkUrl() waits, so the history entry uses this
    // copy. After that await only locals and parameters are used, which is why no check for a
    // destroyed controller is needed; keep it so when adding steps.
    const QString title = m_title;
    co_await checkUrl();
    if (record && !url.isEmpty())
        co_await Dbm::history()->add(Site::repeatable(title, url));
}

void WebviewLogic::onLoadStart(const QUrl &url)
{
    // The former page's story must not be offered for the new page; onStory() turns this on again.
    // The change is published by the update() in pageChanged().
    m_canRead = false;
    // The new title is not known yet, so the old one is kept, and nothing is recorded until the
    // load ends.
    run(pageChanged(url.toString(), m_title, m_canGoForward, false));
}

void WebviewLogic::onLoadEnd(const QUrl &url, const QString &pageTitle, bool canGoForward)
{
    qCDebug(lcWeb).noquote() << "--> onLoadStop url: " + url.toString();
    // Only a finished load is recorded; starts and plain URL changes pass false, so one visit does
    // not fill the history with several entries.
    run(pageChanged(url.toString(), pageTitle, canGoForward, true));
    if (url.isValid())
        run(saveCookies(url));
}

void WebviewLogic::onProgressChanged(int percent)
{
    // Turns percent into a fraction, 45 into 0.45; the floating-point divisor prevents an integer
    // division that would give 0 up to 99.
    m_progress = percent / 100.0;
    m_changes.update();
}

void WebviewLogic::onUrlChanged(const QUrl &url, const QString &pageTitle, bool canGoForward)
{
    run(pageChanged(url.toString(), pageTitle, canGoForward, false));
}

void WebviewLogic::onStory(const QVariant &answer)
{
    // Cleared first, so that an answer that is no text, is damaged or describes no book leaves
    // reading off. After a failed parse m_story still holds the earlier story, so m_canRead must
    // be consulted before using it.
    m_canRead = false;
    try {
        if (answer.typeId() != QMetaType::QString)
            throw std::runtime_error("the page parser gave no text");
        const QByteArray text = answer.toString().toUtf8();
        QString error;
        const auto json = BoundedJson::parse(std::string_view(text.constData(), size_t(text.size())), &error);
        if (!json)
            throw std::runtime_error(error.toStdString());
        m_story = Story::fromJson(*json);
        m_canRead = m_story.isBook;
    } catch (const std::exception &e) {
        qCDebug(lcWeb) << "--> error: " << e.what();
    }
    m_changes.update();
}

void WebviewLogic::attachProfile(QObject *profile)
{
    // The page may call this repeatedly; a profile already watched is not watched twice.
    if (!profile || m_profile == profile)
        return;
    try {
        // Domain, path and name together identify a cookie, so a new value under the same key
        // replaces the old one instead of standing beside it.
        const bool attached = WebEngine::get().watchCookies(profile, this, [this](const QNetworkCookie &c, bool added) {
            const QString key
                = c.domain() + QLatin1Char('\n') + c.path() + QLatin1Char('\n') + QString::fromUtf8(c.name());
            if (added)
                m_cookies.insert(key, c);
            else
                m_cookies.remove(key);
        });
        // Remembered only on success, so a failed attempt can be repeated with the same profile.
        if (attached)
            m_profile = profile;
    } catch (const WebBookError &e) {
        qCWarning(lcWeb) << "--> cookies not watched:" << e.message();
    }
}

QCoro::Task<void> WebviewLogic::saveCookies(QUrl url)
{
    QList<QNetworkCookie> list;
    for (const QNetworkCookie &c : std::as_const(m_cookies))
        if (domainMatches(url.host(), c.domain())
            && url.path().startsWith(c.path().isEmpty() ? QStringLiteral("/") : c.path()))
            list << c;
    if (list.isEmpty())
        co_return;
    try {
        CookieStore::addCookies(url, list);
    } catch (const std::exception &e) {
        qCWarning(lcWeb) << "--> save cookie error: " << e.what();
    }
}

void WebviewLogic::toggleFav()
{
    runToggleFav();
}

ScreenTask WebviewLogic::runToggleFav()
{
    // The favourite is the page being shown, not an address still being typed.
    const QString url = m_shownUrl;
    if (url.isEmpty())
        co_return;
    if (m_favourite)
        co_await Dbm::favorite()->removeUrl(url);
    else
        co_await Dbm::favorite()->add(Site::unique(m_title, url));
    m_favourite = !m_favourite;
    m_changes.update();
}

void WebviewLogic::read()
{
    runRead();
}

ScreenTask WebviewLogic::runRead()
{
    // A story that cannot be turned into a book or opened is only logged; the user stays on the
    // page.
    try {
        const Book book = co_await BookOnWeb::fromStory(m_story, m_pageUrl);
        co_await NavigationExt::gotoRead(BookExtra::routeArgument(book));
    } catch (const std::exception &e) {
        qCDebug(lcWeb) << "--> read error: " << e.what();
    }
}

// ---- links that need an answer ----

int WebviewLogic::decide(const QUrl &url, bool mainFrame)
{
    const QString text = url.toString();
    // The pass from followOnce() is used up by the first matching navigation, so the same link
    // clicked later is asked about again. It is tested before all other rules, otherwise the link
    // would raise its question once more.
    if (!m_allowOnce.isEmpty() && text == m_allowOnce) {
        m_allowOnce.clear();
        return Accept;
    }
    const QString ext = extensionOf(text);
    const bool webScheme = kWebSchemes.contains(url.scheme().toLower());
    // A rule file handed over through another scheme's "src" parameter is imported, not opened.
    if (!webScheme && ext == QLatin1String(".json") && !importSource(text).isEmpty()) {
        run(importJson(text));
        return Ignore;
    }
    // Applies to embedded frames too, since this test comes before the one for the main frame.
    if (!webScheme) {
        run(ask(WebQuestion::External, url, text));
        return Ignore;
    }
    // Book and rule files are caught only when the whole page would navigate to them; frames load
    // theirs without a question.
    if (!mainFrame)
        return Accept;
    if (ext == QLatin1String(".txt") || ext == QLatin1String(".epub")) {
        run(ask(
            WebQuestion::Download, url, Tr::text(QStringLiteral("web_download_txt")) + QStringLiteral("\n\n") + text));
        return Ignore;
    }
    if (ext == QLatin1String(".json")) {
        run(importJson(text));
        return Ignore;
    }
    return Accept;
}

void WebviewLogic::followOnce(const QUrl &url)
{
    // Set before the signal, because the navigation it causes may reach decide() straight away.
    // There is a single slot: a second call replaces a pass not yet used.
    m_allowOnce = url.toString();
    Q_EMIT navigate(url);
}

void WebviewLogic::answerExternal(const QUrl &url, bool agreed)
{
    if (!agreed)
        return;
    const auto open = openExternal.get();
    const bool opened = open ? open(url) : QDesktopServices::openUrl(url);
    // Nothing on the desktop takes it: the web view tries it itself.
    if (!opened)
        followOnce(url);
}

void WebviewLogic::answerDownload(const QUrl &url, bool agreed)
{
    // Refusing the download means opening the link in the page. So does agreeing for a link that
    // is not http or https, such as a "file" URL, which is not given to the download service.
    if (!agreed || !isHttp(url)) {
        followOnce(url);
        return;
    }
    try {
        DownTask task = DownTask::fromUrl(url.toString());
        // The download is not awaited, so the signal below tells that it was started, not that it
        // is complete.
        run(DownloadService::shared().resume(std::move(task)));
        Q_EMIT downloadStarted();
    } catch (const std::exception &e) {
        qCWarning(lcWeb) << "--> download error: " << e.what();
        followOnce(url);
    }
}

QString WebviewLogic::cleanFileName(const QString &url, const QString &fallback)
{
    QString path = QUrl(url).path(QUrl::FullyDecoded);
    if (path.isEmpty())
        path = url;
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    QString name = path.mid(cut + 1);
    name.remove(QChar(0));
    // One pass is not enough: "a....txt" becomes "a..txt" first and "a.txt" only on the second
    // round.
    while (name.contains(QLatin1String("..")))
        name.replace(QLatin1String(".."), QLatin1String("."));
    if (name.isEmpty() || name == QLatin1String("."))
        return fallback;
    return name;
}

QString WebviewLogic::importSource(const QString &url)
{
    const QUrl u(url);
    if (u.scheme().toLower().startsWith(QLatin1String("http")))
        return url;
    // Without a "src" parameter the result is empty, which decide() reads as no rule file.
    return QUrlQuery(u).queryItemValue(QStringLiteral("src"), QUrl::FullyDecoded);
}

QCoro::Task<void> WebviewLogic::importJson(QString url)
{
    QPointer<WebviewLogic> self(this);
    const QUrl link(url);
    const QString source = importSource(url);
    // A "file" link ending in ".json" lands here: it has no "src", so it gets its pass and opens
    // in the page.
    if (!isHttp(QUrl(source))) {
        // Only web files are fetched; any other link is the page's own business.
        followOnce(link);
        co_return;
    }
    QString summary;
    try {
        NM nm;
        NMOptions options;
        options.responseType = NMResponseType::bytes;
        // Caps the file at 8 MiB (8 × 1,048,576 bytes).
        options.maxBytes = 8 << 20;
        const NMResponse answer = co_await nm.fetch(QStringLiteral("GET"), QUrl(source), {}, options);
        if (!self)
            co_return;
        // Parsed before the question, so that the user sees what would be imported; the sources
        // wait here for answerImport(). If parsing throws, the member keeps its former content.
        m_importSources = sourcesOf(answer.raw);
        QStringList names;
        for (const BookSource &s : m_importSources)
            names << (s.bookSourceName.isEmpty() ? s.bookSourceUrl : s.bookSourceName);
        // Gives the full count but at most ten names, with an ellipsis when there are more.
        summary = QString::number(names.size()) + QStringLiteral(": ") + names.mid(0, 10).join(QStringLiteral(", "))
            + (names.size() > 10 ? QStringLiteral(", …") : QString());
    } catch (const NMError &e) {
        if (self)
            Q_EMIT toast(nmReasonOf(e));
        co_return;
    } catch (const std::exception &e) {
        qCWarning(lcWeb) << "--> e: " << e.what();
        if (self)
            Q_EMIT toast(
                Tr::text(QStringLiteral("source_parseError")) + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        co_return;
    }
    // No await lies between storing the sources and this line, so link and sources belong to the
    // same file.
    m_importUrl = link;
    co_await ask(
        WebQuestion::Import, link, Tr::text(QStringLiteral("web_download_json")) + QStringLiteral("\n\n") + summary);
}

void WebviewLogic::askPermission(const QUrl &origin, int feature, const QString &what)
{
    run(ask(WebQuestion::Permission, origin, origin.toString() + QLatin1Char('\n') + what, feature));
}

QCoro::Task<void> WebviewLogic::ask(WebQuestion::Kind kind, QUrl subject, QString text, int feature)
{
    // The title and the confirm button of each kind.
    static constexpr std::pair<const char *, const char *> kWords[] = {
        { "common_prompt", "common_continue" },
        { "web_download_title", "web_download_confirm" },
        { "web_download_title", "web_download_confirmImport" },
        { "common_prompt", "common_agree" },
    };
    // The table is indexed by the kind, so its rows must follow the order of WebQuestion::Kind; a
    // new kind needs a row here and a case below.
    const auto &[title, confirm] = kWords[kind];
    QPointer<WebviewLogic> self(this);
    const bool yes = co_await askThrough(this, &WebviewLogic::questionAsked,
        new WebQuestion(
            kind, subject, Tr::text(QString::fromLatin1(title)), text, Tr::text(QString::fromLatin1(confirm))));
    if (!self)
        co_return;
    switch (kind) {
    case WebQuestion::External:
        answerExternal(subject, yes);
        break;
    case WebQuestion::Download:
        answerDownload(subject, yes);
        break;
    case WebQuestion::Import:
        answerImport(yes);
        break;
    case WebQuestion::Permission:
        // `feature` goes through unchanged, so the page can match the answer to its request.
        Q_EMIT permissionAnswered(subject, feature, yes);
        break;
    }
}

void WebviewLogic::answerImport(bool agreed)
{
    // Both members are emptied as they are read, so a repeated call finds no link and no sources
    // and does nothing.
    const QUrl link = std::exchange(m_importUrl, QUrl());
    std::vector<BookSource> sources = std::exchange(m_importSources, {});
    if (!agreed) {
        // Declining the import shows the JSON link in the page instead.
        if (link.isValid())
            followOnce(link);
        return;
    }
    if (!sources.empty())
        run(storeSources(std::move(sources)));
}

QCoro::Task<void> WebviewLogic::storeSources(std::vector<BookSource> sources)
{
    QPointer<WebviewLogic> self(this);
    // Counted before the move, after which the vector's size can no longer be relied on.
    const int count = int(sources.size());
    co_await Dbm::source()->upsert(std::move(sources));
    if (self)
        Q_EMIT toast(Tr::text(QStringLiteral("common_success")) + QStringLiteral(" (") + QString::number(count)
            + QLatin1Char(')'));
}
