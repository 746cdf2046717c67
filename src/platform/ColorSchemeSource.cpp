#include "platform/ColorSchemeSource.h"

#include "context/AppContext.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>

namespace {
// Variants may arrive nested (the older Read method wraps the value once more).
QVariant unwrap(QVariant v)
{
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

PortalColorScheme::PortalColorScheme(const QDBusConnection &bus, QObject *parent)
    : ColorSchemeSource(parent)
    , m_bus(bus)
{
    if (!m_bus.isConnected()) {
        m_ready = true;
        return;
    }
    if (!m_bus.connect(
            kService, kPath, kInterface, QStringLiteral("SettingChanged"), this, SLOT(onSettingChanged(QDBusMessage))))
        qDebug().noquote() << "--> colour scheme portal: cannot follow changes";
    read(QStringLiteral("ReadOne"));
}

void PortalColorScheme::read(const QString &method)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    call << kNamespace << kKey;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, 3000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, method] {
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        if (reply.type() == QDBusMessage::ErrorMessage) {
            // Portals before version 2 have only Read.
            if (method == QLatin1String("ReadOne")
                && reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")) {
                read(QStringLiteral("Read"));
                return;
            }
            qDebug().noquote() << "--> colour scheme portal:" << reply.errorMessage();
        } else if (!reply.arguments().isEmpty()) {
            apply(reply.arguments().constFirst());
        }
        if (!m_ready) {
            m_ready = true;
            Q_EMIT readyChanged();
        }
    });
}

void PortalColorScheme::onSettingChanged(const QDBusMessage &message)
{
    const QVariantList args = message.arguments();
    if (args.size() == 3 && args.at(0).toString() == kNamespace && args.at(1).toString() == kKey)
        apply(args.at(2));
}

void PortalColorScheme::apply(const QVariant &raw)
{
    const QVariant v = unwrap(raw);
    bool ok = false;
    const uint number = v.toUInt(&ok);
    const Scheme scheme = ok ? fromPortalValue(number) : Scheme::noPreference;
    if (scheme == m_scheme)
        return;
    m_scheme = scheme;
    Q_EMIT schemeChanged();
}
