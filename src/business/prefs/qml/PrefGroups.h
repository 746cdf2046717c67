#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlPropertyMap>
#include <QVariant>

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

class KeyValueBox;

// One group of the preference table as QML properties (`PrefGroups.readLayout.fontSize`).
// The container tells the group of every change of one of its keys, whatever made it (a
// typed setter, a write from QML, a restore, a reload of the file), and only the bindings of
// that key's property run again, and only when its value changed. A write from QML goes
// through the key's form, so the stored value keeps its bounds; a value of the wrong kind is
// refused and the property keeps the stored value.
class PrefGroup : public QQmlPropertyMap
{
public:
    struct Entry {
        QString name;
        std::string key;
        std::function<QVariant()> read;
        // False when the value was refused.
        std::function<bool(const QVariant &)> write;
    };
    PrefGroup(std::vector<Entry> entries, QObject *parent);
    ~PrefGroup() override;

    const std::vector<Entry> &entries() const { return m_entries; }

protected:
    QVariant updateValue(const QString &key, const QVariant &input) override;

private:
    void onChange();
    std::vector<Entry> m_entries;
    std::unordered_map<std::string, std::size_t> m_byKey;
    QPointer<KeyValueBox> m_box;
    int m_listener = 0;
};

// The groups of the preference table, one set per application context.
class PrefGroups : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // A group is a map read by key (`PrefGroups.other[key]`, `PrefGroups.other.drawer`): QML gets
    // it as a value, not as a type with declared properties.
    Q_PROPERTY(QVariant system READ systemValue CONSTANT)
    Q_PROPERTY(QVariant network READ networkValue CONSTANT)
    Q_PROPERTY(QVariant readLayout READ readLayoutValue CONSTANT)
    Q_PROPERTY(QVariant readStatus READ readStatusValue CONSTANT)
    Q_PROPERTY(QVariant readTheme READ readThemeValue CONSTANT)
    Q_PROPERTY(QVariant readControl READ readControlValue CONSTANT)
    Q_PROPERTY(QVariant readAction READ readActionValue CONSTANT)
    Q_PROPERTY(QVariant other READ otherValue CONSTANT)

public:
    PrefGroups();
    ~PrefGroups() override;
    static PrefGroups &instance();
    static PrefGroups *create(QQmlEngine *, QJSEngine *);

    PrefGroup *group(const QString &name) const;
    QQmlPropertyMap *system() const { return group(QStringLiteral("system")); }
    QQmlPropertyMap *network() const { return group(QStringLiteral("network")); }
    QQmlPropertyMap *readLayout() const { return group(QStringLiteral("readLayout")); }
    QQmlPropertyMap *readStatus() const { return group(QStringLiteral("readStatus")); }
    QQmlPropertyMap *readTheme() const { return group(QStringLiteral("readTheme")); }
    QQmlPropertyMap *readControl() const { return group(QStringLiteral("readControl")); }
    QQmlPropertyMap *readAction() const { return group(QStringLiteral("readAction")); }
    QQmlPropertyMap *other() const { return group(QStringLiteral("other")); }

    QVariant systemValue() const { return QVariant::fromValue<QObject *>(system()); }
    QVariant networkValue() const { return QVariant::fromValue<QObject *>(network()); }
    QVariant readLayoutValue() const { return QVariant::fromValue<QObject *>(readLayout()); }
    QVariant readStatusValue() const { return QVariant::fromValue<QObject *>(readStatus()); }
    QVariant readThemeValue() const { return QVariant::fromValue<QObject *>(readTheme()); }
    QVariant readControlValue() const { return QVariant::fromValue<QObject *>(readControl()); }
    QVariant readActionValue() const { return QVariant::fromValue<QObject *>(readAction()); }
    QVariant otherValue() const { return QVariant::fromValue<QObject *>(other()); }

private:
    std::vector<std::pair<QString, PrefGroup *>> m_groups;
};
