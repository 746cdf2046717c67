#pragma once

#include "business/model/Feeds.h"
#include "common/DialogRequest.h"
#include "context/ContextSetting.h"
#include "ui/components-shared/ChangedProperties.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QSet>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>

// The state of one shown notice, help text or update prompt: title, content, the buttons'
// count-downs and what confirming does.
class AppDialogLogic : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by AppDialogs")
    Q_PROPERTY(QString dialogId READ dialogId CONSTANT FINAL)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged FINAL)
    Q_PROPERTY(QString content READ content NOTIFY contentChanged FINAL)
    Q_PROPERTY(int messageType READ messageType CONSTANT FINAL)
    Q_PROPERTY(QString messageUrl READ messageUrl CONSTANT FINAL)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged FINAL)
    Q_PROPERTY(bool showCancel READ showCancel NOTIFY showCancelChanged FINAL)
    Q_PROPERTY(bool showConfirm READ showConfirm NOTIFY showConfirmChanged FINAL)
    Q_PROPERTY(QString cancelText READ cancelText NOTIFY cancelTextChanged FINAL)
    Q_PROPERTY(QString confirmText READ confirmText NOTIFY confirmTextChanged FINAL)
    Q_PROPERTY(int cancelCountdown READ cancelCountdown NOTIFY cancelCountdownChanged FINAL)
    Q_PROPERTY(int confirmCountdown READ confirmCountdown NOTIFY confirmCountdownChanged FINAL)
public:
    explicit AppDialogLogic(DialogOptions options, QObject *parent = nullptr);

    const DialogOptions &options() const { return m_options; }
    QString dialogId() const { return m_options.id; }
    QString title() const { return m_title; }
    QString content() const { return m_content; }
    int messageType() const { return int(m_options.messageType); }
    QString messageUrl() const { return m_options.messageUrl; }
    bool loading() const { return m_loading; }
    bool showCancel() const { return m_options.updateType < 3 && m_options.showCancelButton; }
    bool showConfirm() const { return m_options.showConfirmButton; }
    QString cancelText() const;
    QString confirmText() const;
    int cancelCountdown() const { return m_cancelCountdown; }
    int confirmCountdown() const { return m_confirmCountdown; }

    // Starts the count-downs: each button enables once its count reaches 0.
    Q_INVOKABLE void setupTimer();
    // One second of the count-downs.
    Q_INVOKABLE void tickConfirm();
    Q_INVOKABLE void tickCancel();
    // Title and content (fetching messageUrl for text and markdown).
    Q_INVOKABLE void reload();
    Q_INVOKABLE void confirm();
    Q_INVOKABLE void dismiss(bool result);
    // The dialog has left the screen (its exit transition is over).
    Q_INVOKABLE void hidden();
    // Opens a web link of the content with the system; other schemes are ignored.
    Q_INVOKABLE void openLink(const QString &link);
    void cancelTimers();
    // A view has drawn this dialog (and holds it until the view goes).
    bool viewed() const { return m_viewed; }

Q_SIGNALS:
    void titleChanged();
    void contentChanged();
    void loadingChanged();
    void showCancelChanged();
    void showConfirmChanged();
    void cancelTextChanged();
    void confirmTextChanged();
    void cancelCountdownChanged();
    void confirmCountdownChanged();
    void closed(bool result);
    // A web link to open with the system (`AppDialogs` hands it on).
    void linkOpened(const QUrl &url);
    // A forced update was confirmed: the app ends.
    void exitAsked();

private:
    QCoro::Task<void> fetch();
    void logConfirmable() const;

    DialogOptions m_options;
    QString m_title;
    QString m_content;
    bool m_loading = false;
    bool m_closed = false;
    bool m_viewed = false;
    int m_confirmCountdown = 0;
    int m_cancelCountdown = 0;
    QTimer m_confirmTimer;
    QTimer m_cancelTimer;
    ChangedProperties m_changes { this, staticMetaObject };
};

// A request as the dialog files type it.
struct DialogRequestForeign {
    Q_GADGET
    QML_FOREIGN(DialogRequest)
    QML_NAMED_ELEMENT(DialogRequest)
    QML_UNCREATABLE("made by the service that asks")
};

// The app's one dialog host: services' requests (`showRequest`, which start-up connects their
// signals to) and remote notices (`AppDialogs::show`, one id at a time; a closed notice's id
// stays blocked for a short while). The view (`AppDialogHost`, made after the first frame) draws
// each in its file; what comes before it attaches waits for it.
class AppDialogs : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static inline ContextSetting<std::chrono::milliseconds> blockAfterClose { std::chrono::milliseconds(500) };

    static AppDialogs *instance();
    static AppDialogs *create(QQmlEngine *, QJSEngine *);

    // True when the user confirmed; false when cancelled, closed otherwise or not shown.
    QCoro::Task<bool> show(DialogOptions options, bool verify = false);
    bool isShowing(const QString &id) const { return m_showing.contains(id); }

    // The dialog file that shows requests of `Kind` (and of kinds derived from it).
    template <typename Kind> void setDialogFile(const QUrl &file) { m_files.insert(&Kind::staticMetaObject, file); }
    QUrl dialogFileOf(const DialogRequest &request) const;

    // Shows `request` in its kind's file (a kind without one is dismissed).
    void showRequest(DialogRequest *request);
    // The view is there: what waited for it is shown now.
    Q_INVOKABLE void attach();
    // Shows a yes-or-no question as a notice with cancel and confirm.
    void confirm(ConfirmAsk *request);
    // A request's dialog has left the screen: a request still unanswered (null once its asker
    // let it go) is dismissed.
    Q_INVOKABLE void hidden(const QString &dialogId, DialogRequest *request);

Q_SIGNALS:
    // The host draws the dialog of this logic.
    void requested(AppDialogLogic *logic);
    // The host draws `file` with `request` as its required property.
    void requestShown(DialogRequest *request, const QUrl &file);
    // What a notice's confirm asks of the desktop; start-up connects them.
    void linkOpened(const QUrl &url);
    void exitAsked();

private:
    AppDialogs() = default;
    friend class AppContext;
    QSet<QString> m_showing;
    QHash<const QMetaObject *, QUrl> m_files;
    // Asked for before a view attached.
    QList<QPointer<AppDialogLogic>> m_waitingNotices;
    QList<QPointer<DialogRequest>> m_waitingRequests;
};
