#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlPropertyMap>
#include <QVariant>

#include <functional>
#include <string>
#include <vector>

class KeyValueBox;

// One group of the preference table as QML properties (`PrefGroups.readLayout.fontSize`).
// A write of a key, from anywhere, notifies only the bindings of its own property; a write
// from QML goes through the typed accessor, so the stored value keeps its bounds.
class PrefGroup : public QQmlPropertyMap
{
public:
    struct Entry {
        QString name;
        std::string key;
        std::function<QVariant()> read;
        std::function<void(const QVariant &)> write;
    };
    PrefGroup(std::vector<Entry> entries, QObject *parent);
    ~PrefGroup() override;

    // Listens to the preferences of the current context and reads every value afresh (after
    // the container was reopened, e.g. by a restore).
    void refresh();

protected:
    QVariant updateValue(const QString &key, const QVariant &input) override;

private:
    void detach();
    std::vector<Entry> m_entries;
    QPointer<KeyValueBox> m_box;
    std::vector<int> m_listeners;
};

// The groups of the preference table, one set per application context.
class PrefGroups : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QQmlPropertyMap *readLayout READ readLayout CONSTANT)
    Q_PROPERTY(QQmlPropertyMap *readStatus READ readStatus CONSTANT)
    Q_PROPERTY(QQmlPropertyMap *readTheme READ readTheme CONSTANT)
    Q_PROPERTY(QQmlPropertyMap *system READ system CONSTANT)

public:
    PrefGroups();
    ~PrefGroups() override;
    static PrefGroups &instance();
    static PrefGroups *create(QQmlEngine *, QJSEngine *);

    PrefGroup *group(const QString &name) const;
    QQmlPropertyMap *readLayout() const { return group(QStringLiteral("readLayout")); }
    QQmlPropertyMap *readStatus() const { return group(QStringLiteral("readStatus")); }
    QQmlPropertyMap *readTheme() const { return group(QStringLiteral("readTheme")); }
    QQmlPropertyMap *system() const { return group(QStringLiteral("system")); }

    // Reads every group afresh.
    Q_INVOKABLE void refresh();

private:
    std::vector<std::pair<QString, PrefGroup *>> m_groups;
};
