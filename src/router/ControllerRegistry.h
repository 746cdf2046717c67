#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

// The registry of screen controllers of the application context, by type name and optional tag. A
// controller registered lazily is made at its first lookup; one registered while a route
// is being built belongs to that route and goes with it.
class ControllerRegistry
{
public:
    using Factory = std::function<QObject *()>;

    ~ControllerRegistry();
    // The registry of the current application context.
    static ControllerRegistry &instance();

    // Registers a factory; does nothing when the key is already registered.
    void lazyPut(const QString &type, Factory factory, const QString &tag = {}, bool permanent = false);
    // Registers a made controller (the registry owns it).
    void put(const QString &type, QObject *controller, const QString &tag = {}, bool permanent = false);
    // The controller, made now when it was registered lazily; null when not registered.
    QObject *find(const QString &type, const QString &tag = {});
    template <typename T> T *find(const QString &type, const QString &tag = {})
    {
        return dynamic_cast<T *>(find(type, tag));
    }
    bool isRegistered(const QString &type, const QString &tag = {}) const;
    bool isMade(const QString &type, const QString &tag = {}) const;
    // Closes (calls its onClose() when it has one) and deletes the controller.
    void remove(const QString &type, const QString &tag = {});
    // Everything registered by the bindings of one route.
    void removeOwnedBy(int routeId);
    void clear();
    int size() const { return int(m_entries.size()); }

    // The route whose binding runs now (0: none); set by the router.
    int currentOwner = 0;

private:
    struct Entry {
        Factory factory;
        QPointer<QObject> object;
        int owner = 0;
        bool permanent = false;
    };
    static QString keyOf(const QString &type, const QString &tag)
    {
        return tag.isEmpty() ? type : type + QLatin1Char('#') + tag;
    }
    void dispose(Entry &entry);
    QHash<QString, Entry> m_entries;
};
