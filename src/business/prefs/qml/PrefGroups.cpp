/*
 * Exposes the preference table to QML as groups of properties and keeps them in step with the
 * stored values. The table is expanded into entries that carry a reader and a writer for their
 * key. A QML write runs through updateValue into the store and returns as the value then stored;
 * other changes arrive through the box's listener and onChange.
 */
#include "business/prefs/qml/PrefGroups.h"

#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsKeys.h"
#include "business/prefs/qml/PrefQmlValue.h"
#include "context/AppContext.h"

#include <map>

PrefGroup::PrefGroup(std::vector<Entry> entries, QObject *parent)
    : QQmlPropertyMap(parent)
    , m_entries(std::move(entries))
{
    // All properties in one insert: each single insert of a new key builds the meta-object again.
    QVariantHash values;
    values.reserve(qsizetype(m_entries.size()));
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        m_byKey.emplace(m_entries[i].key, i);
        values.insert(m_entries[i].name, m_entries[i].read());
    }
    // Has to come before freeze(), which bars new properties but still lets onChange update
    // existing ones.
    insert(values);
    // No property beyond the table's (a misspelt name in QML stays undefined).
    freeze();
    KeyValueBox &box = Prefs::instance().box;
    m_box = &box;
    m_listener = box.listen([this] { onChange(); });
}

PrefGroup::~PrefGroup()
{
    // The listener captures this, so it must be removed before the group is gone. m_box is null if
    // the box was destroyed first.
    if (m_box)
        m_box->removeListener(m_listener);
}

void PrefGroup::onChange()
{
    const auto it = m_byKey.find(m_box->lastChange().first);
    if (it == m_byKey.end())
        return;
    // The map notifies a property's bindings only when its value changed.
    const Entry &e = m_entries[it->second];
    insert(e.name, e.read());
}

QVariant PrefGroup::updateValue(const QString &key, const QVariant &input)
{
    for (const Entry &e : m_entries) {
        if (e.name == key) {
            e.write(input);
            // Reads back and does not echo the input, so the property shows what was really
            // stored, or the old value after a refusal.
            return e.read();
        }
    }
    return value(key);
}

PrefGroups::PrefGroups()
{
    std::map<QString, std::vector<PrefGroup::Entry>> entries;
#define READER_PREF_ENTRY(group, Class, name, key, access, ...)                                                        \
    entries[QStringLiteral(#group)].push_back(                                                                         \
        PrefGroup::Entry { QStringLiteral(#name), key, [] { return PrefQml::toQml(PrefForm::get<__VA_ARGS__>(key)); }, \
            [](const QVariant &v) { return PrefQml::write<__VA_ARGS__>(key, v); } });
    // Entries of a group that READER_PREF_GROUPS does not list are dropped with the local map.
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
    // Without this the QML engine would take ownership and delete an object that belongs to the
    // AppContext.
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
