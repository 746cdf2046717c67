/*
 * Serves the tap-zone editor straight from the reader preferences: nothing is cached, so each
 * getter walks the zone table and calls the stored getter again. Writes go through choose(), which
 * keeps the menu reachable. Preference writes, locale changes and choose() itself end in
 * m_changes.update(), which covers the properties QML reads.
 */
#include "ui/components-shared/TapAreaLogic.h"

#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsRead.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/components-shared/Toast.h"

#include <QPointer>

#include <array>

namespace {

using Getter = TapAreaAction (*)();
using Setter = void (*)(TapAreaAction);

struct Zone {
    Getter get;
    Setter set;
    const char *key;
};

// Makes one table row from a preference entry. The casts pick the getter and the setter out of two
// overloads with the same name, and the entry's further arguments are dropped.
#define READER_TAP_ZONE_ENTRY(group, Class, name, key, ...)                                                            \
    Zone { static_cast<Getter>(&Class::name), static_cast<Setter>(&Class::name), key },

const std::array<Zone, 9> &zones()
{
    static const std::array<Zone, 9> list { READER_PREFS_READ_ACTION(READER_TAP_ZONE_ENTRY) };
    return list;
}

#undef READER_TAP_ZONE_ENTRY

QString labelOf(TapAreaAction action)
{
    return AppTranslation::text(
        QStringLiteral("pref_read_action_") + QLatin1String(enumName(action, PrefsEnums::tapAreaActions())));
}

} // namespace

TapAreaLogic::TapAreaLogic(QObject *parent)
    : QObject(parent)
{
    // The listener holds a guarded pointer, so a call that comes after this object is gone does
    // nothing.
    QPointer<TapAreaLogic> self(this);
    m_listener = Prefs::instance().box.listen([self] {
        if (self)
            self->m_changes.update();
    });
    connect(AppTranslation::instance(), &AppTranslation::localeChanged, this, [this] { m_changes.update(); });
    m_changes.reset();
}

TapAreaLogic::~TapAreaLogic()
{
    // Preferences may already be torn down at exit, and then there is no box to leave.
    if (Prefs::isSetUp())
        Prefs::instance().box.removeListener(m_listener);
}

QList<int> TapAreaLogic::actions() const
{
    QList<int> out;
    for (const Zone &z : zones())
        out << int(z.get());
    return out;
}

QStringList TapAreaLogic::labels() const
{
    QStringList out;
    for (const Zone &z : zones())
        out << labelOf(z.get());
    return out;
}

QStringList TapAreaLogic::actionLabels() const
{
    QStringList out;
    for (const auto &m : PrefsEnums::tapAreaActions())
        out << labelOf(m.value);
    return out;
}

int TapAreaLogic::marginTop() const
{
    return int(PrefsReadLayoutOld::marginTop());
}

int TapAreaLogic::marginBottom() const
{
    return int(PrefsReadLayoutOld::marginBottom());
}

bool TapAreaLogic::hasMenu() const
{
    for (const Zone &z : zones()) {
        if (z.get() == TapAreaAction::menu)
            return true;
    }
    return false;
}

// `action` is a position in tapAreaActions(), the order actionLabels() offers. The choice is
// written first and hasMenu() then reads the stored result: if only zone 4 had the menu, choose(4,
// other) finds none, puts the menu back in zone 4 and answers false. An index out of range also
// answers false, but writes nothing and shows no toast.
bool TapAreaLogic::choose(int zone, int action)
{
    const auto &members = PrefsEnums::tapAreaActions();
    if (zone < 0 || zone >= int(zones().size()) || action < 0 || action >= int(members.size()))
        return false;
    const TapAreaAction chosen = members[size_t(action)].value;
    zones()[size_t(zone)].set(chosen);
    bool kept = true;
    if (chosen != TapAreaAction::menu && !hasMenu()) {
        Toast::instance()->error(AppTranslation::text(QStringLiteral("pref_tapArea_mustMenu")));
        zones()[size_t(zone)].set(TapAreaAction::menu);
        kept = false;
    }
    m_changes.update();
    return kept;
}
