/*
 * Finds changes by polling: the constructor lists the watched properties once, and each look reads
 * them from the object and compares them with the stored values. reset() stores without firing,
 * while update() stores first and then fires. The object is held by a plain pointer, so it must be
 * alive at each look.
 */
#include "ui/components-shared/ChangedProperties.h"

#include <algorithm>

ChangedProperties::ChangedProperties(
    QObject *object, const QMetaObject &meta, std::initializer_list<const char *> ownSignals)
    : m_object(object)
{
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        if (!property.hasNotifySignal())
            continue;
        const QByteArray signal = property.notifySignal().name();
        if (std::any_of(ownSignals.begin(), ownSignals.end(), [&](const char *own) { return signal == own; }))
            continue;
        m_watched.push_back({ property, property.notifySignalIndex(), {} });
    }
}

void ChangedProperties::reset()
{
    for (Watched &watched : m_watched)
        watched.value = watched.property.read(m_object);
    m_baseline = true;
}

void ChangedProperties::update()
{
    std::vector<int> fire;
    for (Watched &watched : m_watched) {
        QVariant now = watched.property.read(m_object);
        if (m_baseline && now == watched.value)
            continue;
        watched.value = std::move(now);
        if (std::find(fire.begin(), fire.end(), watched.signal) == fire.end())
            fire.push_back(watched.signal);
    }
    m_baseline = true;
    const QMetaObject *meta = m_object->metaObject();
    // Fired only after all values are stored, so a slot that calls update() again compares with
    // the new values and does not repeat the same change.
    for (int signal : fire)
        meta->method(signal).invoke(m_object, Qt::DirectConnection);
}
