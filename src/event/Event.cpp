/*
 * Delivers events to subscribers through the Qt event loop. The bus keeps weak references to
 * subscription states and the Subscription handle owns them, so dropping the handle ends the
 * subscription. Posting takes strong references to the live states and queues one call on the
 * delivery thread, which checks each state again before calling its listener.
 */
#include "event/Event.h"

#include "context/AppContext.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <vector>

AppEvent::~AppEvent() = default;

QString AppEvent::toString() const
{
    return QStringLiteral("Instance of '%1'").arg(QString::fromLatin1(typeid(*this).name()));
}

struct Subscription::State {
    std::function<void(const AppEvent &)> listener;
    bool active = true;
};

Subscription::Subscription(std::shared_ptr<State> state)
    : m_state(std::move(state))
{
}

Subscription &Subscription::operator=(Subscription &&other) noexcept
{
    if (this != &other) {
        cancel();
        m_state = std::move(other.m_state);
    }
    return *this;
}

Subscription::~Subscription()
{
    cancel();
}

void Subscription::cancel()
{
    if (m_state) {
        // A queued delivery may still hold this state, so releasing the pointer is not enough: the
        // flag stops the call, and clearing the listener drops its captures.
        m_state->active = false;
        m_state->listener = nullptr;
        m_state.reset();
    }
}

bool Subscription::active() const
{
    return m_state && m_state->active;
}

struct EventBus::Impl {
    QObject context; // delivery runs on the thread that owns it
    std::vector<std::weak_ptr<Subscription::State>> listeners;
};

EventBus::EventBus()
    : d(std::make_unique<Impl>())
{
    // A bus created on a worker thread still delivers on the application's thread.
    if (auto *app = QCoreApplication::instance())
        d->context.moveToThread(app->thread());
}

EventBus::~EventBus() = default;

void EventBus::post(std::shared_ptr<const AppEvent> event)
{
    // Snapshot the listeners present now; later subscribers do not get this event.
    std::vector<std::shared_ptr<Subscription::State>> targets;
    targets.reserve(d->listeners.size());
    auto &ls = d->listeners;
    for (auto it = ls.begin(); it != ls.end();) {
        if (auto s = it->lock(); s && s->active) {
            targets.push_back(std::move(s));
            ++it;
        } else {
            it = ls.erase(it);
        }
    }
    if (targets.empty())
        return;
    // Queued even when posted from the delivery thread, so listeners do not run inside post(). If
    // the bus is destroyed first, its context object goes and the call is dropped.
    QMetaObject::invokeMethod(
        &d->context,
        [targets = std::move(targets), event = std::move(event)] {
            for (const auto &s : targets) {
                if (s->active && s->listener) {
                    auto listener = s->listener; // a listener may cancel itself
                    listener(*event);
                }
            }
        },
        Qt::QueuedConnection);
}

Subscription EventBus::subscribe(std::function<void(const AppEvent &)> listener)
{
    auto state = std::make_shared<Subscription::State>();
    state->listener = std::move(listener);
    // Stored weakly: the caller must keep the returned Subscription, or its destructor cancels at
    // once.
    d->listeners.push_back(state);
    return Subscription(std::move(state));
}

EventBus &AppContext::bus()
{
    return get<EventBus>();
}

EventBus &Event::bus()
{
    return AppContext::current().bus();
}
