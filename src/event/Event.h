#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <typeinfo>

// Base of every event carried by the app-wide bus.
class AppEvent
{
public:
    virtual ~AppEvent();
    // The event's text form, as printed in logs.
    virtual QString toString() const;
};

class EventBus;

// A listener's hold on the bus: cancels on destruction (or on cancel()). Move-only.
class Subscription
{
public:
    Subscription() = default;
    Subscription(Subscription &&) noexcept = default;
    Subscription &operator=(Subscription &&other) noexcept;
    Subscription(const Subscription &) = delete;
    Subscription &operator=(const Subscription &) = delete;
    ~Subscription();

    void cancel();
    bool active() const;

    struct State;

private:
    friend class EventBus;
    explicit Subscription(std::shared_ptr<State> state);
    std::shared_ptr<State> m_state;
};

// One broadcast stream of events. fire() only queues: listeners present at firing time
// run later on the bus's (UI) thread, in firing order, never inside fire().
class EventBus
{
public:
    EventBus();
    ~EventBus();

    template <typename E> void fire(E event) { post(std::make_shared<const E>(std::move(event))); }

    // Listens to events that are instances of E (subclasses included); AppEvent gives every event.
    template <typename E> [[nodiscard]] Subscription on(std::function<void(const E &)> listener)
    {
        return subscribe([listener = std::move(listener)](const AppEvent &e) {
            if (const auto *typed = dynamic_cast<const E *>(&e))
                listener(*typed);
        });
    }

    void post(std::shared_ptr<const AppEvent> event);
    [[nodiscard]] Subscription subscribe(std::function<void(const AppEvent &)> listener);

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

class Event
{
public:
    // The bus of the current application context.
    static EventBus &bus();
};
