/*
 * Opens the preferences container and hands out one accessor object per application context. The
 * first prefs() call sets up whatever is still absent, so calling setup() beforehand is optional;
 * reset() drops the accessor and closes the containers, and the next use opens them again.
 */
#include "business/prefs/Prefs.h"

#include "business/prefs/PrefsSystem.h"
#include "context/AppContext.h"
#include "fs/FsEntities.h"

#include <memory>

// The preferences of one application context: the container once set up, the accessor
// object once used.
struct Prefs::Slot {
    KeyValueBox *box = nullptr;
    std::unique_ptr<Prefs> prefs;
};

Prefs::Slot &Prefs::slot()
{
    return AppContext::current().get<Slot>();
}

QCoro::Task<void> Prefs::setup()
{
    setupSync();
    co_return;
}

void Prefs::setupSync()
{
    slot().box = &KeyValueBox::open(QStringLiteral("GetStorage"), FsEntities::doc());
}

void Prefs::reset()
{
    Slot &s = slot();
    s.prefs.reset();
    s.box = nullptr;
    KeyValueBox::closeAll();
}

bool Prefs::isSetUp()
{
    AppContext *c = AppContext::currentOrNull();
    const Slot *s = c ? c->find<Slot>() : nullptr;
    return s && s->box;
}

Prefs &AppContext::prefs()
{
    Prefs::Slot &s = Prefs::slot();
    if (!s.prefs) {
        if (!s.box)
            Prefs::setupSync();
        // Stored before listening starts, so a nested prefs() call would find this object instead
        // of building a second.
        s.prefs.reset(new Prefs(*s.box));
        PrefsSystem::startListening();
    }
    return *s.prefs;
}

Prefs &Prefs::instance()
{
    return AppContext::current().prefs();
}

Prefs::Prefs(KeyValueBox &box)
    : box(box)
{
}

std::optional<quint32> Prefs::readColor(const std::string &key) const
{
    const auto v = box_read<long long>(key);
    if (!v)
        return std::nullopt;
    // Keeps the low 32 bits, so -1 and 4294967295 both read as 0xFFFFFFFF.
    return static_cast<quint32>(*v);
}
