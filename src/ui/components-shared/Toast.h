#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QTimer>

class QJSEngine;

// The one toast and progress overlay of the app: short notices and a progress mask that
// can be shown from anywhere.
class Toast : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    Q_PROPERTY(QString kind READ kind NOTIFY messageChanged)
    Q_PROPERTY(bool showing READ showing NOTIFY messageChanged)
    Q_PROPERTY(QString progressText READ progressText NOTIFY progressChanged)
    Q_PROPERTY(bool progressShowing READ progressShowing NOTIFY progressChanged)
    Q_PROPERTY(double progressValue READ progressValue NOTIFY progressChanged)
public:
    static Toast *instance();
    static Toast *create(QQmlEngine *, QJSEngine *);

    Q_INVOKABLE void toast(const QString &text) { show(text, QStringLiteral("toast")); }
    Q_INVOKABLE void success(const QString &text) { show(text, QStringLiteral("success")); }
    Q_INVOKABLE void error(const QString &text) { show(text, QStringLiteral("error")); }
    Q_INVOKABLE void info(const QString &text) { show(text, QStringLiteral("info")); }
    // A mask with a spinner and text until dismissProgress(); a second call changes the text.
    Q_INVOKABLE void progress(const QString &text);
    // The same with a share done, from 0 to 1.
    void progress(const QString &text, double value);
    Q_INVOKABLE void dismissProgress();
    Q_INVOKABLE void dismiss();

    QString message() const { return m_message; }
    QString kind() const { return m_kind; }
    bool showing() const { return m_showing; }
    QString progressText() const { return m_progressText; }
    bool progressShowing() const { return m_progressShowing; }
    // Below 0 when the progress has no share.
    double progressValue() const { return m_progressValue; }

    // How long a notice stays (tests shorten it).
    void setDuration(int ms) { m_timer.setInterval(ms); }
    // Shows the toasts services ask for (`ServiceSignals::toastAsked`); start-up calls it once.
    static void showServiceToasts();

Q_SIGNALS:
    void messageChanged();
    void progressChanged();

private:
    explicit Toast(QObject *parent = nullptr);
    void show(const QString &text, const QString &kind);

    QString m_message;
    QString m_kind;
    bool m_showing = false;
    QString m_progressText;
    bool m_progressShowing = false;
    double m_progressValue = -1;
    QTimer m_timer;
};
