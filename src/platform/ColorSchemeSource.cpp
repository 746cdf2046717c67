/*
 * Asks the settings portal for the colour scheme from a pool thread and turns the answers into a
 * scheme on the object's own thread. The set-up subscribes to changes, queues the hand-over of the
 * connection, then sends the read. The reply, a failure and a missing bus each end in markReady,
 * while replies and change signals both pass through apply.
 */
#include "platform/ColorSchemeSource.h"

#include "context/AppContext.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDebug>
#include <QtConcurrent/QtConcurrentRun>

namespace {
// Variants may arrive nested (the older Read method wraps the value once more).
QVariant unwrap(QVariant v)
{
    // A variant in a variant around 1 takes two turns and yields 1; the loop stops after four
    // layers however deep the nesting goes.
    for (int i = 0; i < 4 && v.canConvert<QDBusVariant>() && v.metaType() == QMetaType::fromType<QDBusVariant>(); ++i)
        v = qvariant_cast<QDBusVariant>(v).variant();
    return v;
}
} // namespace

ColorSchemeSource *ColorSchemeSource::instance()
{
    return &AppContext::current().get<ColorSchemeSource>(
        []() -> std::unique_ptr<ColorSchemeSource> { return std::make_unique<PortalColorScheme>(); });
}

void ColorSchemeSource::setInstance(ColorSchemeSource *source)
{
    AppContext::current().put(std::unique_ptr<ColorSchemeSource>(source));
}

ColorSchemeSource::Scheme ColorSchemeSource::fromPortalValue(quint32 value)
{
    switch (value) {
    case 1:
        return Scheme::preferDark;
    case 2:
        return Scheme::preferLight;
    default:
        return Scheme::noPreference;
    }
}

PortalColorScheme::PortalColorScheme(QObject *parent)
    : PortalColorScheme([] { return QDBusConnection::sessionBus(); }, parent)
{
}

// A closed connection becomes an empty function, which the main constructor takes as having no
// bus.
PortalColorScheme::PortalColorScheme(const QDBusConnection &bus, QObject *parent)
    : PortalColorScheme(bus.isConnected() ? std::function<QDBusConnection()>([bus] { return bus; }) : nullptr, parent)
{
}

PortalColorScheme::PortalColorScheme(std::function<QDBusConnection()> bus, QObject *parent)
    : ColorSchemeSource(parent)
{
    if (!bus) {
        // Nobody can be connected yet, so no readyChanged goes out; check ready() before waiting
        // for the signal.
        m_ready = true;
        return;
    }
    m_setUp = QtConcurrent::run([this, makeBus = std::move(bus)] {
        QDBusConnection connection = makeBus();
        // Changes are followed before the read, so none falls between the two.
        const bool following = connection.isConnected()
            && connection.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QDBusMessage)));
        // Handed over before the read goes out: a read that fails reads again on it.
        QMetaObject::invokeMethod(
            this,
            [this, connection, following] {
                m_bus = connection;
                if (connection.isConnected() && !following)
                    qDebug().noquote() << "--> colour scheme portal: cannot follow changes";
            },
            Qt::QueuedConnection);
        // Queued behind the hand-over above, so m_bus is set before readiness is announced.
        if (!connection.isConnected() || !read(connection, QStringLiteral("ReadOne")))
            QMetaObject::invokeMethod(this, &PortalColorScheme::markReady, Qt::QueuedConnection);
    });
}

PortalColorScheme::~PortalColorScheme()
{
    // Calls the job queued on this object but not yet delivered are dropped by QObject's
    // destructor.
    m_setUp.waitForFinished();
}

bool PortalColorScheme::read(const QDBusConnection &bus, const QString &method)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    call << kNamespace << kKey;
    // True only means the call was sent; no answer within three seconds arrives as a failure.
    return bus.callWithCallback(call, this, SLOT(onRead(QDBusMessage)), SLOT(onReadFailed(QDBusError)), 3000);
}

void PortalColorScheme::onRead(const QDBusMessage &reply)
{
    if (!reply.arguments().isEmpty())
        apply(reply.arguments().constFirst());
    markReady();
}

void PortalColorScheme::onReadFailed(const QDBusError &error)
{
    // Portals before version 2 have only Read.
    if (!m_olderRead && error.name() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")) {
        // Set before asking again, so a portal that knows neither method ends in markReady instead
        // of a loop.
        m_olderRead = true;
        if (read(m_bus, QStringLiteral("Read")))
            return;
    } else {
        qDebug().noquote() << "--> colour scheme portal:" << error.message();
    }
    markReady();
}

void PortalColorScheme::markReady()
{
    if (m_ready)
        return;
    m_ready = true;
    Q_EMIT readyChanged();
}

void PortalColorScheme::onSettingChanged(const QDBusMessage &message)
{
    const QVariantList args = message.arguments();
    // The subscription does not filter by setting, so changes to other settings are dropped here.
    if (args.size() == 3 && args.at(0).toString() == kNamespace && args.at(1).toString() == kKey)
        apply(args.at(2));
}

void PortalColorScheme::apply(const QVariant &raw)
{
    const QVariant v = unwrap(raw);
    bool ok = false;
    const uint number = v.toUInt(&ok);
    // A value that is no number also clears a scheme learnt earlier. With preferDark set, a 2
    // gives preferLight and a signal; a second 2 stops at the comparison.
    const Scheme scheme = ok ? fromPortalValue(number) : Scheme::noPreference;
    if (scheme == m_scheme)
        return;
    m_scheme = scheme;
    Q_EMIT schemeChanged();
}
