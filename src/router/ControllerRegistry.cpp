#include "ControllerRegistry.h"

#include "AppContext.h"

#include <QMetaMethod>

ControllerRegistry &AppContext::controllers()
{
    return get<ControllerRegistry>();
}

ControllerRegistry &ControllerRegistry::instance()
{
    return AppContext::current().controllers();
}

ControllerRegistry::~ControllerRegistry()
{
    // Nothing runs the event loop for this registry any more: close and delete at once.
    const QList<Entry> gone = m_entries.values();
    m_entries.clear();
    for (const Entry &e : gone) {
        if (QObject *o = e.object) {
            if (o->metaObject()->indexOfMethod("onClose()") >= 0)
                QMetaObject::invokeMethod(o, "onClose", Qt::DirectConnection);
            delete o;
        }
    }
}

void ControllerRegistry::lazyPut(const QString &type, Factory factory, const QString &tag, bool permanent)
{
    const QString key = keyOf(type, tag);
    if (m_entries.contains(key))
        return;
    m_entries.insert(key, Entry { std::move(factory), nullptr, permanent ? 0 : currentOwner, permanent });
}

void ControllerRegistry::put(const QString &type, QObject *controller, const QString &tag, bool permanent)
{
    const QString key = keyOf(type, tag);
    auto it = m_entries.find(key);
    if (it != m_entries.end())
        dispose(*it);
    m_entries.insert(key, Entry { nullptr, controller, permanent ? 0 : currentOwner, permanent });
}

QObject *ControllerRegistry::find(const QString &type, const QString &tag)
{
    auto it = m_entries.find(keyOf(type, tag));
    if (it == m_entries.end())
        return nullptr;
    if (!it->object && it->factory)
        it->object = it->factory();
    return it->object;
}

bool ControllerRegistry::isRegistered(const QString &type, const QString &tag) const
{
    return m_entries.contains(keyOf(type, tag));
}

bool ControllerRegistry::isMade(const QString &type, const QString &tag) const
{
    const auto it = m_entries.constFind(keyOf(type, tag));
    return it != m_entries.constEnd() && it->object;
}

void ControllerRegistry::dispose(Entry &entry)
{
    if (QObject *o = entry.object) {
        const QMetaObject *mo = o->metaObject();
        if (mo->indexOfMethod("onClose()") >= 0)
            QMetaObject::invokeMethod(o, "onClose", Qt::DirectConnection);
        o->deleteLater();
    }
    entry.object = nullptr;
}

void ControllerRegistry::remove(const QString &type, const QString &tag)
{
    auto it = m_entries.find(keyOf(type, tag));
    if (it == m_entries.end())
        return;
    Entry e = *it;
    m_entries.erase(it);
    dispose(e);
}

void ControllerRegistry::removeOwnedBy(int routeId)
{
    if (routeId == 0)
        return;
    QList<Entry> gone;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (!it->permanent && it->owner == routeId) {
            gone.append(*it);
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
    for (Entry &e : gone)
        dispose(e);
}

void ControllerRegistry::clear()
{
    QList<Entry> gone = m_entries.values();
    m_entries.clear();
    for (Entry &e : gone)
        dispose(e);
}
