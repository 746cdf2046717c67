#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

namespace benchsupport {

// Runs the benchmark loop over `body` and returns the mean wall time of one iteration in ns.
template <typename F> double meanWallNs(benchmark::State &state, F &&body)
{
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        body();
    const auto spent = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
    return double(spent.count()) / double(state.iterations());
}

} // namespace benchsupport
