#pragma once

#include "context/AppContext.h"

#include <type_traits>
#include <utility>

// A setting of the current context, spelled like a static variable: `NM::receiveTimeout =
// 50ms` changes it for the current context only, and a fresh context starts from the
// default again. The object itself holds only the default.
template <typename T> class ContextSetting
{
public:
    explicit ContextSetting(T defaultValue)
        : m_default(std::move(defaultValue))
    {
    }
    ContextSetting(const ContextSetting &) = delete;

    T &get() const
    {
        AppContext &c = AppContext::current();
        return c.get<Holder>([this] { return std::make_unique<Holder>(Holder { m_default }); }, this).value;
    }
    operator const T &() const { return get(); }
    ContextSetting &operator=(T value)
    {
        get() = std::move(value);
        return *this;
    }
    const T *operator->() const { return &get(); }

    // For hooks (std::function): tests and calls read like the plain variable.
    explicit operator bool() const requires std::is_constructible_v<bool, const T &>
    {
        return static_cast<bool>(get());
    }
    template <typename... A> decltype(auto) operator()(A &&...args) const requires std::is_invocable_v<const T &, A...>
    {
        const T copy = get(); // may be replaced while it runs
        return copy(std::forward<A>(args)...);
    }

    const T &defaultValue() const { return m_default; }

private:
    struct Holder {
        T value;
    };
    const T m_default;
};
