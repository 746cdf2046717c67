#pragma once

#include "TestUtil.h"

#include <exception>
#include <optional>

// QCoro::waitFor never returns when the awaited task throws; these wrappers catch inside a
// coroutine and rethrow on the waiting side.
namespace catching {

template <typename T> QCoro::Task<std::pair<std::optional<T>, std::exception_ptr>> capture(QCoro::Task<T> task)
{
    try {
        T value = co_await std::move(task);
        co_return std::make_pair(std::optional<T>(std::move(value)), std::exception_ptr());
    } catch (...) {
        co_return std::make_pair(std::optional<T>(), std::current_exception());
    }
}

struct Failure {
    std::exception_ptr error;
};

inline QCoro::Task<Failure> captureVoid(QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        co_return Failure { std::current_exception() };
    }
    co_return Failure {};
}

template <typename T> T await(QCoro::Task<T> &&task)
{
    auto [value, error] = QCoro::waitFor(capture(std::move(task)));
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

inline void await(QCoro::Task<void> &&task)
{
    if (auto failure = QCoro::waitFor(captureVoid(std::move(task))); failure.error)
        std::rethrow_exception(failure.error);
}

} // namespace catching
