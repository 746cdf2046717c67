// The keyed task queue running 500 tasks of 10 ms each at a limit of 8, next to the ideal time
// of that load (ceil(500 / 8) x 10 ms) measured by the same timers without a queue, so the
// ratio shows what the queue's bookkeeping and event-loop yields add.
#include "bench/support/BenchMain.h"
#include "business/queue/ConcurrentQueue.h"
#include "context/AppContext.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>

#include <QCoroTimer>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;

constexpr int kTasks = 500;
constexpr int kLimit = 8;
constexpr auto kLatency = 10ms;

QCoro::Task<int> work(int i)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(kLatency);
    co_await timer;
    co_return i;
}

void BM_QueueRuns500TasksAtLimit8(benchmark::State &state)
{
    for (auto _ : state) {
        ConcurrentQueue queue(30s, true, kLimit);
        QEventLoop loop;
        auto sub = queue.on(QueueEventAction::finished, [&loop](const QVariant &) { loop.quit(); });
        for (int i = 0; i < kTasks; ++i) {
            std::function<QCoro::Task<int>()> task = [i] { return work(i); };
            queue.add<int>(std::move(task), QString::number(i));
        }
        loop.exec();
    }
    state.counters["ideal_ms"] = double((kTasks + kLimit - 1) / kLimit) * double(kLatency.count());
}
BENCHMARK(BM_QueueRuns500TasksAtLimit8)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baseline: the same timers in waves of 8, each wave started when the last one has ended.
void BM_BareWavesOf8Timers(benchmark::State &state)
{
    for (auto _ : state) {
        QEventLoop loop;
        int left = kTasks;
        int running = 0;
        std::function<void()> startWave = [&] {
            for (; running < kLimit && left > 0; ++running, --left) {
                QTimer::singleShot(kLatency, [&] {
                    if (--running == 0) {
                        if (left == 0)
                            loop.quit();
                        else
                            startWave();
                    }
                });
            }
        };
        startWave();
        loop.exec();
    }
}
BENCHMARK(BM_BareWavesOf8Timers)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    AppContext context; // the task time-outs run on its clock
    // The per-task log line is not what is measured.
    QLoggingCategory::setFilterRules(QStringLiteral("com.brevan.reader.queue.info=false"));
    benchsupport::TimesReporter reporter;
    const int status = benchsupport::runAll(argc, argv, reporter);
    benchsupport::printRatio("500 queued tasks / bare waves of 8 timers", reporter.ns("BM_QueueRuns500TasksAtLimit8"),
        reporter.ns("BM_BareWavesOf8Timers"), 1.2);
    return status;
}
