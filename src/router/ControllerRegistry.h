#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <concepts>
#include <functional>
#include <map>
#include <type_traits>
#include <typeindex>
#include <utility>

// The registry of controllers of the application context, found by type and an optional tag.
// The key type is the controller's own class or an interface it implements (put<ReaderReuse>(
// reader)); a lookup gives a pointer of the key type. A controller registered lazily is made at
// its first lookup; one registered while a route is being built belongs to that route and goes
// with it. A screen controller (ScreenController) is closed before it is deleted.
class ControllerRegistry
{
public:
    ~ControllerRegistry();
    // The registry of the current application context.
    static ControllerRegistry &instance();

    // Registers a factory returning a new controller; does nothing when the key is registered.
    template <typename Key, typename Make> void lazyPut(Make make, const QString &tag = {}, bool permanent = false)
    {
        using Impl = std::remove_pointer_t<std::invoke_result_t<Make &>>;
        static_assert(std::derived_from<Impl, QObject> && std::derived_from<Impl, Key>);
        lazyPutEntry(typeid(Key), tag, permanent, [make = std::move(make)]() mutable {
            Impl *made = make();
            return Made { made, static_cast<Key *>(made) };
        });
    }
    // Registers a made controller (the registry owns it) in place of one under the same key.
    template <typename Key = void, typename Impl>
    void put(Impl *controller, const QString &tag = {}, bool permanent = false)
    {
        using K = std::conditional_t<std::is_void_v<Key>, Impl, Key>;
        static_assert(std::derived_from<Impl, QObject> && std::derived_from<Impl, K>);
        putEntry(typeid(K), tag, permanent, Made { controller, static_cast<K *>(controller) });
    }
    // The controller, made now when it was registered lazily; null when not registered.
    template <typename Key> Key *find(const QString &tag = {})
    {
        return static_cast<Key *>(findEntry(typeid(Key), tag));
    }
    // The controller as an object (for the page), made now when registered lazily.
    template <typename Key> QObject *findObject(const QString &tag = {})
    {
        return findEntry(typeid(Key), tag) ? objectOf(typeid(Key), tag) : nullptr;
    }
    // The controller of key Key (under any tag) that the bindings of route `owner` registered.
    template <typename Key> QObject *findObjectOwnedBy(int owner) { return findOwned(typeid(Key), owner); }
    template <typename Key> bool isRegistered(const QString &tag = {}) const
    {
        return m_entries.contains(EntryKey { typeid(Key), tag });
    }
    template <typename Key> bool isMade(const QString &tag = {}) const { return isMade(typeid(Key), tag); }
    // Closes and deletes the controller.
    template <typename Key> void remove(const QString &tag = {}) { remove(typeid(Key), tag); }

    // Everything registered by the bindings of one route.
    void removeOwnedBy(int routeId);
    void clear();
    int size() const { return int(m_entries.size()); }

    // The route whose binding runs now (0: none); set by the router.
    int currentOwner = 0;

private:
    struct Made {
        QObject *object = nullptr;
        void *typed = nullptr;
    };
    using Factory = std::function<Made()>;
    struct EntryKey {
        std::type_index type;
        QString tag;
        bool operator<(const EntryKey &o) const { return type < o.type || (type == o.type && tag < o.tag); }
    };
    struct Entry {
        Factory factory;
        QPointer<QObject> object;
        void *typed = nullptr;
        int owner = 0;
        bool permanent = false;
    };

    void lazyPutEntry(std::type_index type, const QString &tag, bool permanent, Factory factory);
    void putEntry(std::type_index type, const QString &tag, bool permanent, Made made);
    void *findEntry(std::type_index type, const QString &tag);
    QObject *objectOf(std::type_index type, const QString &tag) const;
    QObject *findOwned(std::type_index type, int owner);
    bool isMade(std::type_index type, const QString &tag) const;
    void remove(std::type_index type, const QString &tag);
    static void dispose(Entry &entry, bool now);
    std::map<EntryKey, Entry> m_entries;
};
