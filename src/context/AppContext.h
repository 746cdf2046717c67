#pragma once

#include <QtGlobal>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <typeindex>
#include <utility>
#include <vector>

#include "context/Clock.h"

class ControllerRegistry;
class Dbm;
class EventBus;
class JsEngine;
class NMSession;
class Prefs;
class Router;
class SecretStore;

// The application context: the one owner of the long-lived services. main() builds one,
// every test builds its own; nothing else holds a service beyond a call.
//
// The static names the code uses (Event::bus(), Prefs::instance(), Dbm::_getShared(),
// JsEngine::shared(), Router::instance(), ...) forward to the context that is current now:
// the one built last and not yet destroyed. A service is made on its first use and destroyed
// with its context, in the reverse order of making, so a service outlives those made after
// it (a service that needs another one asks for it in its constructor).
//
// Each typed accessor below is defined by the library that owns the service, so the context
// links nothing above it.
class AppContext
{
public:
    // Uses the system clock unless one is given.
    explicit AppContext(std::unique_ptr<Clock> clock = nullptr);
    ~AppContext();
    AppContext(const AppContext &) = delete;
    AppContext &operator=(const AppContext &) = delete;

    // The current context; a use without one is a programming error and ends the process.
    static AppContext &current();
    static AppContext *currentOrNull();

    Clock &clock() { return *m_clock; }
    void setClock(std::unique_ptr<Clock> clock);

    // The services (each defined in its own library).
    Prefs &prefs(); // business/prefs
    EventBus &bus(); // event
    Dbm &mainDbm(); // business/dbm: "reader.sqlite"
    Dbm &contentDbm(); // business/dbm: "content.sqlite"
    NMSession &http(); // business/network: cookie jar, time-outs, log printer
    Router &router(); // router
    ControllerRegistry &controllers(); // router
    SecretStore &secrets(); // platform
    JsEngine &jsEngine(); // packages/source_analyzer

    // The service of type T (with an optional tag for several of one type), or null.
    template <typename T> T *find(const void *tag = nullptr)
    {
        std::lock_guard lock(m_mutex);
        auto it = m_index.find(Key { std::type_index(typeid(T)), tag });
        return it == m_index.end() ? nullptr : static_cast<T *>(it->second);
    }

    // The service of type T, made by `make` (returning std::unique_ptr<T>) when missing.
    template <typename T, typename Make> T &get(Make &&make, const void *tag = nullptr)
    {
        std::lock_guard lock(m_mutex);
        if (T *found = findLocked<T>(tag))
            return *found;
        std::unique_ptr<T> made = std::forward<Make>(make)();
        T *raw = made.get();
        insertLocked<T>(std::shared_ptr<T>(std::move(made)), tag);
        return *raw;
    }
    template <typename T> T &get(const void *tag = nullptr)
    {
        return get<T>([] { return std::make_unique<T>(); }, tag);
    }

    // Installs a service in place of the one there (which is destroyed).
    template <typename T> T &put(std::unique_ptr<T> service, const void *tag = nullptr)
    {
        std::shared_ptr<T> old = take<T>(tag);
        std::lock_guard lock(m_mutex);
        T *raw = service.get();
        insertLocked<T>(std::shared_ptr<T>(std::move(service)), tag);
        return *raw;
    }

    // Removes a service without destroying it: the caller holds the last reference.
    template <typename T> std::shared_ptr<T> take(const void *tag = nullptr)
    {
        std::lock_guard lock(m_mutex);
        std::shared_ptr<void> gone = takeLocked(Key { std::type_index(typeid(T)), tag });
        return std::static_pointer_cast<T>(gone);
    }

private:
    struct Key {
        std::type_index type;
        const void *tag;
        bool operator<(const Key &o) const { return type < o.type || (type == o.type && tag < o.tag); }
    };
    struct Slot {
        Key key;
        std::shared_ptr<void> object;
    };

    template <typename T> T *findLocked(const void *tag)
    {
        auto it = m_index.find(Key { std::type_index(typeid(T)), tag });
        return it == m_index.end() ? nullptr : static_cast<T *>(it->second);
    }
    template <typename T> void insertLocked(std::shared_ptr<T> object, const void *tag)
    {
        const Key key { std::type_index(typeid(T)), tag };
        m_index[key] = object.get();
        m_slots.push_back(Slot { key, std::shared_ptr<void>(std::move(object)) });
    }
    std::shared_ptr<void> takeLocked(const Key &key);

    std::recursive_mutex m_mutex;
    std::vector<Slot> m_slots; // in the order of making
    std::map<Key, void *> m_index;
    std::unique_ptr<Clock> m_clock;
    AppContext *m_previous = nullptr;
};
