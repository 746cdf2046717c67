#include "context/AppContext.h"

#include "context/Clock.h"

#include <atomic>

namespace {
// The one process-wide pointer: which context the static forwards reach.
std::atomic<AppContext *> s_current { nullptr };
} // namespace

AppContext::AppContext(std::unique_ptr<Clock> clock)
    : m_clock(clock ? std::move(clock) : std::make_unique<Clock>())
{
    m_previous = s_current.exchange(this);
}

AppContext::~AppContext()
{
    // Newest first; a service destroyed here may still reach the older ones (or make a new
    // one, which is then destroyed next).
    for (;;) {
        std::shared_ptr<void> last;
        {
            std::lock_guard lock(m_mutex);
            if (m_slots.empty())
                break;
            last = std::move(m_slots.back().object);
            m_index.erase(m_slots.back().key);
            m_slots.pop_back();
        }
        last.reset();
    }
    AppContext *self = this;
    if (!s_current.compare_exchange_strong(self, m_previous))
        qWarning("an application context was destroyed while a newer one was current");
}

AppContext &AppContext::current()
{
    AppContext *c = s_current.load();
    if (!c)
        qFatal("no application context: build one in main() or in the test");
    return *c;
}

AppContext *AppContext::currentOrNull()
{
    return s_current.load();
}

void AppContext::setClock(std::unique_ptr<Clock> clock)
{
    m_clock = clock ? std::move(clock) : std::make_unique<Clock>();
}

std::shared_ptr<void> AppContext::takeLocked(const Key &key)
{
    if (m_index.erase(key) == 0)
        return nullptr;
    for (auto it = m_slots.begin(); it != m_slots.end(); ++it) {
        if (!(it->key < key) && !(key < it->key)) {
            std::shared_ptr<void> object = std::move(it->object);
            m_slots.erase(it);
            return object;
        }
    }
    return nullptr;
}
