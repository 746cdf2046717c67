/*
 * Stores controllers in a map keyed by type and tag, each entry holding a factory, an object or
 * both. Registering only fills the map; findEntry runs a factory at the first lookup, and entries
 * that leave the map go through dispose. An entry registered while currentOwner is set carries
 * that route's id, by which removeOwnedBy later finds it.
 */
#include "router/ControllerRegistry.h"

#include "context/AppContext.h"
#include "router/ScreenController.h"

#include <QList>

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
    std::map<EntryKey, Entry> gone;
    // The map is emptied before any controller is closed, so a close() that calls back into the
    // registry can't disturb the loop.
    gone.swap(m_entries);
    for (auto &[key, e] : gone)
        dispose(e, true);
}

void ControllerRegistry::lazyPutEntry(std::type_index type, const QString &tag, bool permanent, Factory factory)
{
    const EntryKey key { type, tag };
    if (m_entries.contains(key))
        return;
    // Owner 0 stands for no route, so a permanent entry doesn't go with the route that registered
    // it.
    m_entries.emplace(key, Entry { std::move(factory), nullptr, nullptr, permanent ? 0 : currentOwner, permanent });
}

void ControllerRegistry::putEntry(std::type_index type, const QString &tag, bool permanent, Made made)
{
    const EntryKey key { type, tag };
    auto it = m_entries.find(key);
    if (it != m_entries.end()) {
        Entry old = std::move(it->second);
        m_entries.erase(it);
        dispose(old, false);
    }
    m_entries.emplace(key, Entry { nullptr, made.object, made.typed, permanent ? 0 : currentOwner, permanent });
}

void *ControllerRegistry::findEntry(std::type_index type, const QString &tag)
{
    const EntryKey key { type, tag };
    auto it = m_entries.find(key);
    if (it == m_entries.end())
        return nullptr;
    // A lazy entry keeps its factory, so if its object was deleted elsewhere the next lookup makes
    // a new one.
    if (!it->second.object && it->second.factory) {
        Factory factory = it->second.factory; // the factory may register others
        const Made made = factory();
        // The factory may have removed this very key, so the entry is looked up again; with no
        // entry left to own it, the new object is deleted.
        it = m_entries.find(key);
        if (it == m_entries.end()) {
            delete made.object;
            return nullptr;
        }
        it->second.object = made.object;
        it->second.typed = made.typed;
    }
    // object is a QPointer and turns null when the controller is deleted; typed is a raw pointer
    // and would dangle, so it is given out only while object lives.
    return it->second.object ? it->second.typed : nullptr;
}

QObject *ControllerRegistry::objectOf(std::type_index type, const QString &tag) const
{
    const auto it = m_entries.find(EntryKey { type, tag });
    return it == m_entries.end() ? nullptr : it->second.object.data();
}

QObject *ControllerRegistry::findOwned(std::type_index type, int owner)
{
    // If the route registered this type under several tags, the smallest tag wins, as the map is
    // sorted by type and then tag.
    for (const auto &[key, entry] : m_entries) {
        if (key.type == type && entry.owner == owner) {
            const QString tag = key.tag; // the lookup may make the controller, which may register others
            return findEntry(type, tag) ? objectOf(type, tag) : nullptr;
        }
    }
    return nullptr;
}

bool ControllerRegistry::isMade(std::type_index type, const QString &tag) const
{
    return objectOf(type, tag) != nullptr;
}

void ControllerRegistry::dispose(Entry &entry, bool now)
{
    if (QObject *o = entry.object) {
        if (auto *screen = qobject_cast<ScreenController *>(o))
            screen->close();
        // deleteLater lets code still running in the controller return first; it needs an event
        // loop, hence the direct delete for `now`.
        if (now)
            delete o;
        else
            o->deleteLater();
    }
    entry.object = nullptr;
    entry.typed = nullptr;
}

void ControllerRegistry::remove(std::type_index type, const QString &tag)
{
    auto it = m_entries.find(EntryKey { type, tag });
    if (it == m_entries.end())
        return;
    Entry e = std::move(it->second);
    m_entries.erase(it);
    dispose(e, false);
}

void ControllerRegistry::removeOwnedBy(int routeId)
{
    if (routeId == 0)
        return;
    QList<Entry> gone;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (!it->second.permanent && it->second.owner == routeId) {
            // Disposed only after the loop, since a close() that removes controllers could erase
            // the entry the iterator stands on.
            gone.append(std::move(it->second));
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
    for (Entry &e : gone)
        dispose(e, false);
}

void ControllerRegistry::clear()
{
    std::map<EntryKey, Entry> gone;
    gone.swap(m_entries);
    for (auto &[key, e] : gone)
        dispose(e, false);
}
