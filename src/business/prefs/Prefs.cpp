#include "Prefs.h"

#include "FsEntities.h"

#include <memory>

namespace {
std::unique_ptr<Prefs> g_instance;
KeyValueBox *g_box = nullptr;
} // namespace

QCoro::Task<void> Prefs::setup()
{
    setupSync();
    co_return;
}

void Prefs::setupSync()
{
    g_box = &KeyValueBox::open(QStringLiteral("GetStorage"), FsEntities::doc);
}

void Prefs::reset()
{
    g_instance.reset();
    g_box = nullptr;
    KeyValueBox::closeAll();
}

bool Prefs::isSetUp()
{
    return g_box != nullptr;
}

Prefs &Prefs::instance()
{
    if (!g_instance) {
        if (!g_box)
            setupSync();
        g_instance.reset(new Prefs(*g_box));
        for (const auto &start : onCreated)
            start(*g_instance);
    }
    return *g_instance;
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
    return static_cast<quint32>(*v);
}
