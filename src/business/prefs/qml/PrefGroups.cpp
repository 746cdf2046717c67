#include "business/prefs/qml/PrefGroups.h"

#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsKeys.h"
#include "context/AppContext.h"

#include <QColor>

#include <map>
#include <type_traits>

namespace {

// Enumerations show as their index in QML.
template <typename T> QVariant toVariant(const T &value)
{
    if constexpr (std::is_enum_v<T>)
        return QVariant(int(value));
    else
        return QVariant::fromValue(value);
}

template <typename T> T fromVariant(const QVariant &value)
{
    if constexpr (std::is_enum_v<T>)
        return static_cast<T>(value.toInt());
    else
        return value.value<T>();
}

} // namespace

PrefGroup::PrefGroup(std::vector<Entry> entries, QObject *parent)
    : QQmlPropertyMap(parent)
    , m_entries(std::move(entries))
{
    refresh();
}

PrefGroup::~PrefGroup()
{
    detach();
}

void PrefGroup::detach()
{
    if (m_box)
        for (int id : m_listeners)
            m_box->removeListener(id);
    m_listeners.clear();
    m_box = nullptr;
}

void PrefGroup::refresh()
{
    detach();
    KeyValueBox &box = Prefs::instance().box;
    m_box = &box;
    for (const Entry &e : m_entries) {
        insert(e.name, e.read());
        // The map notifies a property's bindings only when its value changed.
        m_listeners.push_back(box.listenKey(e.key, [this, &e](const ordered_json &) { insert(e.name, e.read()); }));
    }
}

QVariant PrefGroup::updateValue(const QString &key, const QVariant &input)
{
    for (const Entry &e : m_entries) {
        if (e.name == key) {
            if (!m_box)
                refresh();
            e.write(input);
            return e.read();
        }
    }
    return input;
}

PrefGroups::PrefGroups()
{
    std::map<QString, std::vector<PrefGroup::Entry>> entries;
#define READER_PREF_ENTRY(group, Accessors, name, Type, key)                                                           \
    entries[QStringLiteral(#group)].push_back(                                                                         \
        PrefGroup::Entry { QStringLiteral(#name), key, [] { return toVariant<Type>(Accessors::name()); },              \
            [](const QVariant &v) { Accessors::name(fromVariant<Type>(v)); } });
    READER_PREF_KEYS(READER_PREF_ENTRY)
#undef READER_PREF_ENTRY
#define READER_PREF_GROUP(group)                                                                                       \
    m_groups.emplace_back(QStringLiteral(#group), new PrefGroup(std::move(entries[QStringLiteral(#group)]), this));
    READER_PREF_GROUPS(READER_PREF_GROUP)
#undef READER_PREF_GROUP
}

PrefGroups::~PrefGroups() = default;

PrefGroups &PrefGroups::instance()
{
    return AppContext::current().get<PrefGroups>();
}

PrefGroups *PrefGroups::create(QQmlEngine *, QJSEngine *)
{
    PrefGroups *groups = &instance();
    QQmlEngine::setObjectOwnership(groups, QQmlEngine::CppOwnership);
    return groups;
}

PrefGroup *PrefGroups::group(const QString &name) const
{
    for (const auto &[n, g] : m_groups)
        if (n == name)
            return g;
    return nullptr;
}

void PrefGroups::refresh()
{
    for (const auto &[n, g] : m_groups)
        g->refresh();
}
