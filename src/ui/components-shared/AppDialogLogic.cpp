/*
 * Runs the app's notices and request dialogs apart from their drawing. A notice gets one logic
 * object, which show() hands to the view through a signal and then waits on until it reports
 * closed. The view drives that object: it loads title and content, starts the count-downs and
 * passes back the user's answer, of which the first one counts. Requests instead carry their own
 * state and are matched by type to a dialog file. Both kinds queue while no view listens, and
 * attach() releases them.
 */
#include "ui/components-shared/AppDialogLogic.h"

#include "business/dbm/DbmRegistry.h"
#include "business/dbm/RecordDbm.h"
#include "business/network/NM.h"
#include "common/Async.h"
#include "context/AppContext.h"
#include "ui/components-shared/AppTranslation.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QJsonDocument>
#include <QLoggingCategory>

AppDialogLogic::AppDialogLogic(DialogOptions options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    // One tick a second makes the counts equal to the seconds left.
    m_confirmTimer.setInterval(1000);
    m_cancelTimer.setInterval(1000);
    connect(&m_confirmTimer, &QTimer::timeout, this, &AppDialogLogic::tickConfirm);
    connect(&m_cancelTimer, &QTimer::timeout, this, &AppDialogLogic::tickCancel);
    m_changes.reset();
}

namespace {

// Off unless enabled: drivers of the app binary wait for a dialog's confirm button by it.
Q_LOGGING_CATEGORY(lcDialog, "com.brevan.reader.dialog", QtWarningMsg)

QString withCountdown(const QString &text, int count)
{
    // "OK" with 3 left gives "OK(3S)"; at 0 the plain text returns.
    return count > 0 ? text + QStringLiteral("(%1S)").arg(count) : text;
}

} // namespace

QString AppDialogLogic::cancelText() const
{
    const QString text = m_options.cancelButtonText.isEmpty() ? AppTranslation::text(QStringLiteral("common_cancel"))
                                                              : m_options.cancelButtonText;
    return withCountdown(text, m_cancelCountdown);
}

QString AppDialogLogic::confirmText() const
{
    const QString text = m_options.confirmButtonText.isEmpty() ? AppTranslation::text(QStringLiteral("common_confirm"))
                                                               : m_options.confirmButtonText;
    return withCountdown(text, m_confirmCountdown);
}

// Can be called again: both counts restart from the options, with a negative skip taken as 0. A
// skip of 3 shows 3, 2, 1 and reaches 0 after three seconds. Setting m_viewed also decides who
// deletes this object at the end of show().
void AppDialogLogic::setupTimer()
{
    m_viewed = true;
    cancelTimers();
    m_confirmCountdown = int(std::max<qint64>(0, m_options.confirmButtonSkip));
    m_cancelCountdown = int(std::max<qint64>(0, m_options.cancelButtonSkip));
    if (m_confirmCountdown > 0)
        m_confirmTimer.start();
    else
        logConfirmable();
    if (m_cancelCountdown > 0)
        m_cancelTimer.start();
    m_changes.update();
}

// The view may also call this with the count already at 0; the first branch then only stops the
// timer, so the count never goes negative and the log line comes once per count-down.
void AppDialogLogic::tickConfirm()
{
    if (m_confirmCountdown < 1) {
        m_confirmTimer.stop();
    } else if (--m_confirmCountdown < 1) {
        m_confirmTimer.stop();
        logConfirmable();
    }
    m_changes.update();
}

void AppDialogLogic::logConfirmable() const
{
    qCInfo(lcDialog).noquote() << "--> dialog confirmable:"
                               << (m_options.id.isEmpty() ? m_options.title : m_options.id);
}

void AppDialogLogic::tickCancel()
{
    if (m_cancelCountdown < 1)
        m_cancelTimer.stop();
    else if (--m_cancelCountdown < 1)
        m_cancelTimer.stop();
    m_changes.update();
}

void AppDialogLogic::cancelTimers()
{
    m_confirmTimer.stop();
    m_cancelTimer.stop();
}

void AppDialogLogic::reload()
{
    m_title = m_options.title;
    if (m_title.isEmpty())
        m_title = AppTranslation::text(
            m_options.type == 2 ? QStringLiteral("update_title") : QStringLiteral("common_prompt"));
    // Runs only while there is no content, so a reload after the text is in place does not compose
    // the message again. An update of type 0 leaves a single button to acknowledge it.
    if (m_options.type == 2 && m_content.isEmpty()) {
        if (m_options.appVersion.isEmpty())
            m_options.appVersion = QCoreApplication::applicationVersion();
        m_options.message = m_options.updateText();
        if (m_options.updateType == 0) {
            m_options.showCancelButton = false;
            m_options.confirmButtonText = AppTranslation::text(QStringLiteral("common_iSee"));
        }
    }
    // HTML (type 2) is fetched like text and shown as rich text: no script runs.
    const bool text = m_options.messageType >= 0 && m_options.messageType <= 2;
    // A URL wins over the message given in the options. The fetch is detached, so reload() returns
    // while the content is still on its way.
    if (text && !m_options.messageUrl.isEmpty())
        Async::detach(fetch());
    else if (text)
        m_content = m_options.message;
    m_changes.update();
}

QCoro::Task<void> AppDialogLogic::fetch()
{
    // The object may be deleted while the request is pending, so this pointer is checked before
    // any member is touched again.
    QPointer<AppDialogLogic> self(this);
    m_loading = true;
    m_changes.update();
    QString body;
    bool ok = true;
    try {
        NM nm;
        const QVariant answer = co_await nm.get(m_options.messageUrl);
        // A string answer is shown unchanged; any other answer, such as a parsed JSON object, is
        // turned back into JSON text.
        body = answer.typeId() == QMetaType::QString ? answer.toString()
                                                     : QString::fromUtf8(QJsonDocument::fromVariant(answer).toJson());
    } catch (...) {
        ok = false;
    }
    if (!self)
        co_return;
    m_loading = false;
    m_content = ok ? body : AppTranslation::text(QStringLiteral("common_loadFailure"));
    m_changes.update();
}

// Closes first, then acts: show() still holds the logic for blockAfterClose, so the signals below
// reach AppDialogs. An explicit jump link takes precedence over the store page.
void AppDialogLogic::confirm()
{
    dismiss(true);
    if (!m_options.jumpUrl.isEmpty())
        openLink(m_options.jumpUrl);
    else if (m_options.updateType > 0)
        openLink(NetLink::storeURL().url);
    if (m_options.updateType == 3)
        Q_EMIT exitAsked();
}

void AppDialogLogic::openLink(const QString &link)
{
    const QUrl url(link);
    // Only web links go to the system.
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return;
    Q_EMIT linkOpened(url);
}

// The first result stands. Later calls only stop the timers, so closed is emitted once.
void AppDialogLogic::dismiss(bool result)
{
    cancelTimers();
    if (m_closed)
        return;
    m_closed = true;
    Q_EMIT closed(result);
}

// Leaving the screen without an answer counts as a refusal; after confirm() the false here changes
// nothing.
void AppDialogLogic::hidden()
{
    dismiss(false);
    qCInfo(lcDialog).noquote() << "--> dialog hidden:" << (m_options.id.isEmpty() ? m_options.title : m_options.id);
}

AppDialogs *AppDialogs::instance()
{
    return &AppContext::current().get<AppDialogs>([] { return std::unique_ptr<AppDialogs>(new AppDialogs); });
}

AppDialogs *AppDialogs::create(QQmlEngine *, QJSEngine *)
{
    AppDialogs *d = instance();
    QQmlEngine::setObjectOwnership(d, QQmlEngine::CppOwnership);
    return d;
}

// Searches from the concrete type up to its bases, so a file set for a derived kind wins over one
// set for its base.
QUrl AppDialogs::dialogFileOf(const DialogRequest &request) const
{
    for (const QMetaObject *kind = request.metaObject(); kind; kind = kind->superClass())
        if (const auto it = m_files.constFind(kind); it != m_files.constEnd())
            return *it;
    return {};
}

void AppDialogs::showRequest(DialogRequest *request)
{
    const QUrl file = dialogFileOf(*request);
    if (file.isEmpty()) {
        qCWarning(lcDialog).noquote() << "--> dialog without a file:" << request->metaObject()->className();
        request->dismiss();
        return;
    }
    QQmlEngine::setObjectOwnership(request, QQmlEngine::CppOwnership);
    // With no listener the signal would be lost, so the request waits, held weakly, until
    // attach().
    if (!isSignalConnected(QMetaMethod::fromSignal(&AppDialogs::requestShown))) {
        m_waitingRequests.append(request);
        return;
    }
    qCInfo(lcDialog).noquote() << "--> dialog shown:" << request->dialogId();
    Q_EMIT requestShown(request, file);
}

// The view must connect to both signals before calling this, since showRequest() would otherwise
// queue the requests again. Each list is emptied before its loop, so anything queued meanwhile
// lands in a fresh list.
void AppDialogs::attach()
{
    for (const QPointer<AppDialogLogic> &logic : std::exchange(m_waitingNotices, {}))
        if (logic)
            Q_EMIT requested(logic);
    for (const QPointer<DialogRequest> &request : std::exchange(m_waitingRequests, {}))
        if (request && !request->isFinished())
            showRequest(request);
}

void AppDialogs::confirm(ConfirmAsk *request)
{
    DialogOptions d;
    d.id = request->dialogId();
    d.title = request->title();
    d.message = request->text();
    d.cancelButtonText = AppTranslation::text(QStringLiteral("common_cancel"));
    d.confirmButtonText = AppTranslation::text(QStringLiteral("common_confirm"));
    // The values go in as parameters, which the coroutine keeps in its frame; captures would die
    // with the temporary lambda at the first suspension. If the host is gone, or the id is already
    // showing, the request is answered with false.
    Async::detach([](QPointer<AppDialogs> self, DialogOptions d, QPointer<ConfirmAsk> request) -> QCoro::Task<void> {
        bool confirmed = false;
        if (self)
            confirmed = co_await self->show(std::move(d));
        if (request)
            request->confirm(confirmed);
    }(this, std::move(d), request));
}

void AppDialogs::hidden(const QString &dialogId, DialogRequest *request)
{
    if (request)
        request->dismiss();
    qCInfo(lcDialog).noquote() << "--> dialog hidden:" << dialogId;
}

QCoro::Task<bool> AppDialogs::show(DialogOptions options, bool verify)
{
    QPointer<AppDialogs> self(this);
    const QString id = options.id;
    if (m_showing.contains(id))
        co_return false;
    if (verify) {
        const auto records = Dbm::dialogRecord();
        const bool pass = co_await verifyDialogOptions(options, *records);
        if (!pass || !self)
            co_return false;
    }
    m_showing.insert(id);
    const qint64 start = AppContext::current().clock().now().toMSecsSinceEpoch();
    auto logic = std::make_unique<AppDialogLogic>(options);
    // The logic has no parent, so the QML engine could claim and delete it once a view receives
    // it; C++ keeps it while show() still needs it.
    QQmlEngine::setObjectOwnership(logic.get(), QQmlEngine::CppOwnership);
    bool result = false;
    bool done = false;
    // The captured locals live in the coroutine frame. The logic emits closed only once, and that
    // is before show() goes on, so no late call reaches them after the frame has gone.
    connect(logic.get(), &AppDialogLogic::closed, logic.get(), [&](bool r) {
        result = r;
        done = true;
    });
    connect(logic.get(), &AppDialogLogic::linkOpened, this, &AppDialogs::linkOpened);
    connect(logic.get(), &AppDialogLogic::exitAsked, this, &AppDialogs::exitAsked);
    if (isSignalConnected(QMetaMethod::fromSignal(&AppDialogs::requested)))
        Q_EMIT requested(logic.get());
    else
        m_waitingNotices.append(logic.get());
    // The view may answer while the signal above is being emitted; waiting for closed then would
    // never end.
    if (!done)
        co_await qCoro(logic.get(), &AppDialogLogic::closed);
    // The closing time is taken before the pause below, and the write is detached so that the
    // database does not delay the answer.
    if (options.record) {
        DialogRecord record = *options.record;
        record.recordClose(start, AppContext::current().clock().now().toMSecsSinceEpoch());
        const auto records = Dbm::dialogRecord();
        Async::detach([](std::shared_ptr<DialogRecordDbm> dbm, DialogRecord r) -> QCoro::Task<void> {
            co_await dbm->update(r);
        }(records, record));
    }
    const std::chrono::milliseconds block = blockAfterClose;
    // The id stays in m_showing during the pause, so with the default 500 ms a repeat asked for
    // 200 ms after closing returns false. The caller's own answer waits for it too.
    co_await QCoro::sleepFor(block);
    // A view that drew the dialog may still be closing: the engine deletes the logic once the
    // view has let it go.
    if (logic->viewed())
        QQmlEngine::setObjectOwnership(logic.release(), QQmlEngine::JavaScriptOwnership);
    else
        logic.reset();
    if (self)
        m_showing.remove(id);
    co_return result;
}
