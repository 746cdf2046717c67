#pragma once

#include "router/ScreenController.h"
#include "ui/components-shared/ChangedProperties.h"
#include "ui/web/WebQuestion.h"

#include "business/model/Story.h"
#include "context/ContextSetting.h"
#include "models/BookSource.h"

#include <QCoroTask>
#include <QHash>
#include <QNetworkCookie>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <vector>

// The in-app browser: address, title, history, favourites, the page's cookies for the app's
// jar, and what to do with links to books and rule files. The page draws the web view and
// reports its events; the controller answers them.
class WebviewLogic : public ScreenController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("registered by the route or its embedder")
    Q_PROPERTY(QString pageUrl READ pageUrl NOTIFY pageUrlChanged FINAL)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged FINAL)
    Q_PROPERTY(QString addressText READ addressText NOTIFY addressTextChanged FINAL)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged FINAL)
    Q_PROPERTY(bool canRead READ canRead NOTIFY canReadChanged FINAL)
    Q_PROPERTY(bool canGoForward READ canGoForward NOTIFY canGoForwardChanged FINAL)
    Q_PROPERTY(bool favourite READ favourite NOTIFY favouriteChanged FINAL)
    Q_PROPERTY(bool newAddress READ newAddress NOTIFY newAddressChanged FINAL)
    Q_PROPERTY(bool compact READ compact NOTIFY compactChanged FINAL)
    Q_PROPERTY(bool transcode READ transcode NOTIFY transcodeChanged FINAL)
    Q_PROPERTY(bool readonly READ readonly NOTIFY readonlyChanged FINAL)
    Q_PROPERTY(QString initialHtml READ initialHtml NOTIFY initialHtmlChanged FINAL)
    Q_PROPERTY(QString parserScript READ parserScript CONSTANT FINAL)

public:
    // What the web view does with a navigation.
    enum Decision { Accept = 0, Ignore = 1 };
    Q_ENUM(Decision)

    // Hands a URL of a non-web scheme to the desktop; false when nothing there opens it.
    static inline ContextSetting<std::function<bool(const QUrl &)>> openExternal { nullptr };

    explicit WebviewLogic(QObject *parent = nullptr);
    ~WebviewLogic() override;

    QString pageUrl() const { return m_pageUrl; }
    QString title() const { return m_title; }
    QString addressText() const { return m_addressText; }
    double progress() const { return m_progress; }
    bool canRead() const { return m_canRead; }
    bool canGoForward() const { return m_canGoForward; }
    bool favourite() const { return m_favourite; }
    bool newAddress() const { return m_newAddress; }
    bool compact() const { return m_compact; }
    bool transcode() const { return m_transcode; }
    bool readonly() const { return m_readonly; }
    QString initialHtml() const { return m_initialHtml; }
    QString parserScript() const;
    const Story &story() const { return m_story; }

    // Reads the parameters ("url", "title", "readonly", "compact", "transcode") and a text
    // argument (the first page's HTML).
    void init(const QVariantMap &parameters, const QVariant &argument);
    Q_INVOKABLE void initFromRoute(int routeId);

    // A URL, or a web search for a text without a scheme.
    QCoro::Task<void> loadUrl(QString text);
    Q_INVOKABLE void submit(const QString &text);
    Q_INVOKABLE void onChanged(const QString &text);
    Q_INVOKABLE void setAddressFocused(bool focused);
    Q_INVOKABLE void goBack(bool canGoBack);
    Q_INVOKABLE void goBrowse();
    Q_INVOKABLE void toDownload();
    Q_INVOKABLE void close();
    Q_INVOKABLE void toggleFav();
    Q_INVOKABLE void read();

    // Events of the web view.
    Q_INVOKABLE void onLoadStart(const QUrl &url);
    Q_INVOKABLE void onLoadEnd(const QUrl &url, const QString &pageTitle, bool canGoForward);
    Q_INVOKABLE void onProgressChanged(int percent);
    Q_INVOKABLE void onUrlChanged(const QUrl &url, const QString &pageTitle, bool canGoForward);
    // The page parser's answer for the page.
    Q_INVOKABLE void onStory(const QVariant &answer);
    // The web view's cookie store; its cookies go into the app's jar after each load.
    Q_INVOKABLE void attachProfile(QObject *profile);

    // Whether the web view follows a navigation; links that need an answer are ignored and
    // asked about (`questionAsked`), then acted on by the answer.
    Q_INVOKABLE int decide(const QUrl &url, bool mainFrame);
    // A site asks for a permission (`feature` as the web view names it, `what` in words); the
    // answer comes back in `permissionAnswered`.
    Q_INVOKABLE void askPermission(const QUrl &origin, int feature, const QString &what);
    void answerExternal(const QUrl &url, bool agreed);
    void answerDownload(const QUrl &url, bool agreed);
    void answerImport(bool agreed);

    // A name for a file of the URL: its last path segment, decoded, without separators or "..".
    static QString cleanFileName(const QString &url, const QString &fallback);
    // The file of a JSON link: the link itself, or its "src" parameter for other schemes.
    static QString importSource(const QString &url);

    QCoro::Task<void> saveCookies(QUrl url);
    QCoro::Task<void> importJson(QString url);

Q_SIGNALS:
    void pageUrlChanged();
    void titleChanged();
    void addressTextChanged();
    void progressChanged();
    void canReadChanged();
    void canGoForwardChanged();
    void favouriteChanged();
    void newAddressChanged();
    void compactChanged();
    void transcodeChanged();
    void readonlyChanged();
    void initialHtmlChanged();
    // The page shows a URL or an HTML text.
    void navigate(const QUrl &url);
    void loadHtml(const QString &html);
    void goBackRequested();
    void goForwardRequested();
    void reloadRequested();
    // A question for the user (start-up connects it to the dialog host).
    void questionAsked(WebQuestion *request);
    void permissionAnswered(const QUrl &origin, int feature, bool granted);
    // A download started: the sinking book icon.
    void downloadStarted();
    void toast(const QString &text);

private:
    ScreenTask run(QCoro::Task<void> task);
    ScreenTask runToggleFav();
    ScreenTask runRead();
    QCoro::Task<void> storeSources(std::vector<BookSource> sources);
    // Asks, then acts on the answer as the question's kind says.
    QCoro::Task<void> ask(WebQuestion::Kind kind, QUrl subject, QString text, int feature = 0);
    // Lets the web view follow the URL after the user declined to handle it otherwise.
    void followOnce(const QUrl &url);
    QCoro::Task<void> checkUrl();
    QCoro::Task<void> pageChanged(QString url, QString pageTitle, bool canGoForward, bool record);

    QString m_pageUrl;
    QString m_shownUrl;
    QString m_title;
    QString m_addressText;
    QString m_initialHtml;
    double m_progress = 0;
    bool m_canRead = false;
    bool m_canGoForward = false;
    bool m_favourite = false;
    bool m_newAddress = false;
    bool m_compact = false;
    bool m_transcode = false;
    bool m_readonly = false;
    bool m_addressFocused = false;
    Story m_story = Story::empty();
    // A link the user chose to open in the page after a question: followed once.
    QString m_allowOnce;
    // The JSON link waiting for the import answer, its downloaded file and its sources.
    QUrl m_importUrl;
    std::vector<BookSource> m_importSources;
    QPointer<QObject> m_profile; // the web view profile whose cookies are watched
    QHash<QString, QNetworkCookie> m_cookies;
    ChangedProperties m_changes { this, staticMetaObject };
};
