// Captured output of a child printing 1,000,000 short lines: how fast the
// lines reach the owner through takeLines, and the launcher's peak memory.
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "launcher/process.h"

namespace {

constexpr std::int64_t kLines = 1000000;
const std::vector<std::string> kArgs = {"seq", std::to_string(kLines)};

double maxRssMiB() {
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

// Before any child ran: the benchmark's own footprint.
const double kStartRssMiB = maxRssMiB();

int wakeFd = -1;
void wakeUi() {
    const std::uint64_t one = 1;
    if (write(wakeFd, &one, sizeof one) < 0) {}
}

// ru_maxrss only grows: run one benchmark per process (--benchmark_filter)
// to see its own peak.
void finish(benchmark::State& state, std::int64_t lines, std::int64_t takes) {
    state.SetItemsProcessed(lines);
    state.counters["takes_per_run"] =
        benchmark::Counter(double(takes) / double(state.iterations()));
    state.counters["maxrss_MiB"] = maxRssMiB();
    state.counters["start_rss_MiB"] = kStartRssMiB;
}

// Runs the child once per iteration and takes its lines until it has ended,
// calling wait() between takes; false (with the error set) when a start
// failed or lines were lost.
template <class Wait>
bool runChildren(benchmark::State& state, std::int64_t& total, std::int64_t& takes, Wait wait) {
    for (auto _ : state) {
        launcher::Process p;
        std::string error;
        if (!p.start(kArgs, {}, error)) {
            state.SkipWithError(error.c_str());
            return false;
        }
        std::int64_t got = 0;
        for (;;) {
            const bool more = p.running();
            auto lines = p.takeLines();
            ++takes;
            got += std::int64_t(lines.size());
            if (!more) break;
            wait();
        }
        if (got != kLines) state.SkipWithError("lines lost");
        total += got;
    }
    return true;
}

// The owner polls once per 16 ms frame, as the UI does with nothing else to wake it.
void BM_TakeLinesFramePoll(benchmark::State& state) {
    std::int64_t total = 0, takes = 0;
    if (!runChildren(state, total, takes,
                     [] { std::this_thread::sleep_for(std::chrono::milliseconds(16)); }))
        return;
    finish(state, total, takes);
}

// The owner sleeps on an eventfd that the wake hook writes, as the window's
// event wait does, and takes lines on every wake-up.
void BM_TakeLinesWakeHook(benchmark::State& state) {
    wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    launcher::Process::setWakeHook(&wakeUi);
    std::int64_t total = 0, takes = 0;
    runChildren(state, total, takes, [] {
        struct pollfd pfd {
            wakeFd, POLLIN, 0
        };
        poll(&pfd, 1, 1000);
        std::uint64_t drained;
        if (read(wakeFd, &drained, sizeof drained) < 0) {}
    });
    launcher::Process::setWakeHook(nullptr);
    close(wakeFd);
    wakeFd = -1;
    finish(state, total, takes);
}

// Reference: the same child read straight from a pipe, counting newlines.
void BM_RawPipeBaseline(benchmark::State& state) {
    std::int64_t total = 0;
    for (auto _ : state) {
        std::FILE* f = popen("seq 1000000", "r");
        if (!f) {
            state.SkipWithError("popen failed");
            return;
        }
        char buf[4096];
        std::int64_t got = 0;
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            for (size_t i = 0; i < n; ++i) got += buf[i] == '\n';
        pclose(f);
        total += got;
    }
    state.SetItemsProcessed(total);
}

}  // namespace

BENCHMARK(BM_TakeLinesWakeHook)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TakeLinesFramePoll)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawPipeBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
