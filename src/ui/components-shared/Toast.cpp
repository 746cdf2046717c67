/*
 * Holds the state of one notice and one progress mask, which QML shows through property bindings.
 * A notice is replaced by the next one and ends by timer, while the progress mask has no timer and
 * stays until dismissProgress(). Services reach it through a signal, so they need not know the UI.
 */
#include "ui/components-shared/Toast.h"

#include "common/ServiceSignals.h"
#include "context/AppContext.h"
#include "ui/components-shared/ScreenLog.h"

Toast *Toast::instance()
{
    return &AppContext::current().get<Toast>([] { return std::unique_ptr<Toast>(new Toast); });
}

void Toast::showServiceToasts()
{
    QObject::connect(&ServiceSignals::current(), &ServiceSignals::toastAsked, instance(),
        [](const QString &text, int durationMs, bool info) {
            Toast *toast = instance();
            // Set before the notice is shown, because show() starts the timer with this interval.
            toast->setDuration(durationMs);
            if (info)
                toast->info(text);
            else
                toast->toast(text);
        });
}

Toast *Toast::create(QQmlEngine *, QJSEngine *)
{
    Toast *t = instance();
    // The app context owns the object, so the QML engine must not delete it.
    QQmlEngine::setObjectOwnership(t, QQmlEngine::CppOwnership);
    return t;
}

Toast::Toast(QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(2000);
    connect(&m_timer, &QTimer::timeout, this, &Toast::dismiss);
}

void Toast::show(const QString &text, const QString &kind)
{
    m_message = text;
    m_kind = kind;
    m_showing = true;
    qCInfo(lcScreen).noquote() << "toast:" << kind << text;
    Q_EMIT messageChanged();
    // Starting a running timer restarts it, so a second notice gets its full time and is not cut
    // short by the first.
    m_timer.start();
}

void Toast::dismiss()
{
    if (!m_showing)
        return;
    m_showing = false;
    Q_EMIT messageChanged();
}

void Toast::progress(const QString &text)
{
    progress(text, -1);
}

void Toast::progress(const QString &text, double value)
{
    m_progressText = text;
    m_progressValue = value;
    m_progressShowing = true;
    Q_EMIT progressChanged();
}

void Toast::dismissProgress()
{
    if (!m_progressShowing)
        return;
    m_progressShowing = false;
    Q_EMIT progressChanged();
}
