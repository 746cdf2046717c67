#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace benchsupport {

// READER_BENCH_SMOKE=1 (the test run) runs each benchmark for one short pass: it shows that the
// program starts and its benchmarks run, not how fast they are.
inline bool smoke()
{
    const char *value = std::getenv("READER_BENCH_SMOKE");
    return value && *value && std::string_view(value) != "0";
}

// A benchmark's own minimum time and iteration count, cut to the least in a smoke run.
inline double minTime(double seconds)
{
    return smoke() ? 1e-6 : seconds;
}
inline benchmark::IterationCount iterations(benchmark::IterationCount n)
{
    return smoke() ? 1 : n;
}

// Console output that keeps each run's mean wall time by name and notes runs that failed.
class TimesReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.error_occurred) {
                m_failed = true;
                continue;
            }
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                const double toNs = 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
                m_ns[run.benchmark_name()] = run.GetAdjustedRealTime() * toNs;
                m_cpuNs[run.benchmark_name()] = run.GetAdjustedCPUTime() * toNs;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // The mean wall time in ns of the first run whose name starts with `prefix`; 0 when none ran.
    double ns(std::string_view prefix) const { return find(m_ns, prefix); }
    // The same run's mean CPU time in ns: the benchmark's thread, or the process where it measures that.
    double cpuNs(std::string_view prefix) const { return find(m_cpuNs, prefix); }
    bool failed() const { return m_failed || m_ns.empty(); }

private:
    static double find(const std::map<std::string, double> &times, std::string_view prefix)
    {
        for (const auto &[name, ns] : times)
            if (std::string_view(name).substr(0, prefix.size()) == prefix)
                return ns;
        return 0;
    }
    std::map<std::string, double> m_ns;
    std::map<std::string, double> m_cpuNs;
    bool m_failed = false;
};

// The median of the values (the mean of the middle two for an even count); 0 for none.
inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// One line: what is compared, its ratio, the aim and whether it is met.
inline void printRatio(const char *what, double measured, double baseline, double aim)
{
    if (measured <= 0 || baseline <= 0) {
        std::printf("%-48s not run       aim <= %.2f\n", what, aim);
        return;
    }
    const double ratio = measured / baseline;
    std::printf("%-48s ratio %6.2f  aim <= %.2f  %s\n", what, ratio, aim, ratio <= aim ? "met" : "NOT MET");
}

// One line for a ratio shown for reading only: runs timed apart, which a change of the machine's
// speed between them moves; the aim is checked on a paired measure of the same work.
inline void printRatioForReading(const char *what, double measured, double baseline)
{
    if (measured > 0 && baseline > 0)
        std::printf("%-48s ratio %6.2f  (for reading; the aim is on the paired line)\n", what, measured / baseline);
}

// One line for an absolute aim: the value, its unit and the bound it must stay under.
inline void printBound(const char *what, double value, const char *unit, double aim)
{
    if (value <= 0) {
        std::printf("%-48s not run       aim < %.2f %s\n", what, aim, unit);
        return;
    }
    std::printf("%-48s %6.2f %-4s aim < %.2f %s  %s\n", what, value, unit, aim, unit, value < aim ? "met" : "NOT MET");
}

// Runs the benchmarks selected on the command line through `reporter`; non-zero when one failed
// or none ran.
inline int runAll(int argc, char **argv, TimesReporter &reporter)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.failed() ? 1 : 0;
}

} // namespace benchsupport
