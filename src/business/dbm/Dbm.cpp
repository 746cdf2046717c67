#include "Dbm.h"

#include "Folder.h"

#include <QCoroTimer>
#include <QTimer>

namespace {
std::unique_ptr<Dbm> &sharedSlot()
{
    static std::unique_ptr<Dbm> slot;
    return slot;
}
std::unique_ptr<Dbm> &contentSlot()
{
    static std::unique_ptr<Dbm> slot;
    return slot;
}
} // namespace

Dbm::Dbm(std::optional<QString> path)
    : m_db(std::make_unique<ReaderDatabase>(std::move(path)))
{
}

Dbm &Dbm::_getShared()
{
    auto &slot = sharedSlot();
    if (!slot)
        slot = std::make_unique<Dbm>();
    return *slot;
}

Dbm &Dbm::_getContentDbm()
{
    auto &slot = contentSlot();
    if (!slot)
        slot = std::make_unique<Dbm>(Folder::content().filePath(QStringLiteral("content.sqlite")));
    return *slot;
}

QCoro::Task<void> Dbm::repair()
{
    try {
        co_await m_db->customStatement(QStringLiteral("pragma journal_mode = DELETE;"));
        co_await m_db->customStatement(QStringLiteral("VACUUM;"));
    } catch (const std::exception &) {
    }
    try {
        co_await m_db->close();
    } catch (const std::exception &) {
    }
}

QCoro::Task<void> Dbm::repairAll(std::chrono::milliseconds settle)
{
    if (auto &slot = sharedSlot()) {
        co_await slot->repair();
        slot.reset();
    }
    if (auto &slot = contentSlot()) {
        co_await slot->repair();
        slot.reset();
    }
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(settle);
    co_await timer;
}
