#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <optional>

// Keeps the screen on while held: asks the desktop's screen saver (org.freedesktop.ScreenSaver
// Inhibit / UnInhibit over the session bus) not to blank the screen. Without a screen-saver
// service the calls do nothing; the wanted state is kept and tried again on the next take.
class ScreenSaverInhibitor : public QObject
{
    Q_OBJECT
public:
    explicit ScreenSaverInhibitor(
        const QDBusConnection &bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);
    ~ScreenSaverInhibitor() override;

    // Takes the lock; a second take while held does nothing.
    void acquire(const QString &reason);
    // Lets it go; nothing when not held.
    void release();
    // Whether the lock is wanted now (whatever the desktop answered).
    bool held() const { return m_held; }
    // The desktop's cookie once it has answered the take.
    std::optional<quint32> cookie() const { return m_cookie; }

    static inline const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
    static inline const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
    static inline const QString kInterface = QStringLiteral("org.freedesktop.ScreenSaver");

Q_SIGNALS:
    // The desktop answered a take or a release (or failed to).
    void answered();

private:
    void unInhibit(quint32 cookie);

    QDBusConnection m_bus;
    bool m_held = false;
    bool m_pending = false;
    std::optional<quint32> m_cookie;
};
