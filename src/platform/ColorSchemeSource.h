#pragma once

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFuture>
#include <QObject>

#include <functional>
#include <memory>

// The desktop's light/dark preference.
class ColorSchemeSource : public QObject
{
    Q_OBJECT
public:
    enum class Scheme { noPreference = 0, preferDark = 1, preferLight = 2 };

    using QObject::QObject;
    virtual Scheme scheme() const = 0;
    bool prefersDark() const { return scheme() == Scheme::preferDark; }

    // The source of the current application context (the settings portal unless replaced).
    static ColorSchemeSource *instance();
    // Replaces it in the current context, which takes ownership; tests install a fake.
    static void setInstance(ColorSchemeSource *source);

    // The portal's number to a scheme; unknown numbers mean no preference.
    static Scheme fromPortalValue(quint32 value);

Q_SIGNALS:
    void schemeChanged();
};

// Reads "org.freedesktop.appearance" / "color-scheme" from the freedesktop settings portal and
// follows its SettingChanged signal. Without a portal it reports no preference. Each step is a
// round trip to the bus (the session bus's connection, the signal's match rule, the read), so
// they are made on the thread pool; the answers come to this object's thread.
class PortalColorScheme : public ColorSchemeSource
{
    Q_OBJECT
public:
    // On the session bus.
    explicit PortalColorScheme(QObject *parent = nullptr);
    explicit PortalColorScheme(const QDBusConnection &bus, QObject *parent = nullptr);
    // On the bus `bus` returns, called on the thread pool.
    explicit PortalColorScheme(std::function<QDBusConnection()> bus, QObject *parent = nullptr);
    // Waits for the set-up, which hands this object to the bus as the receiver of its answers.
    ~PortalColorScheme() override;
    Scheme scheme() const override { return m_scheme; }
    // Whether the first read has answered (or failed).
    bool ready() const { return m_ready; }

    static inline const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
    static inline const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
    static inline const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
    static inline const QString kKey = QStringLiteral("color-scheme");

Q_SIGNALS:
    void readyChanged();

private Q_SLOTS:
    void onSettingChanged(const QDBusMessage &message);
    void onRead(const QDBusMessage &reply);
    void onReadFailed(const QDBusError &error);

private:
    bool read(const QDBusConnection &bus, const QString &method);
    void apply(const QVariant &value);
    void markReady();

    QFuture<void> m_setUp;
    QDBusConnection m_bus { QString() }; // on this object's thread, once set up
    Scheme m_scheme = Scheme::noPreference;
    bool m_ready = false;
    bool m_olderRead = false; // the portal had no ReadOne: Read was asked instead
};

// A scheme set by hand (tests, platforms without a portal).
class FakeColorScheme : public ColorSchemeSource
{
    Q_OBJECT
public:
    using ColorSchemeSource::ColorSchemeSource;
    Scheme scheme() const override { return m_scheme; }
    void setScheme(Scheme scheme)
    {
        if (m_scheme == scheme)
            return;
        m_scheme = scheme;
        Q_EMIT schemeChanged();
    }

private:
    Scheme m_scheme = Scheme::noPreference;
};
