// Measures of the window's event loop that every window-system benchmark
// shares: how fast a wake from another thread ends an unlimited wait, and
// what an idle wait costs. Call them with the window open.
#pragma once

#include "platform/sysutil.h"
#include "platform/window.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace windowbench {

using Clock = std::chrono::steady_clock;

// 10,000 wakes, one at a time: median, 99th percentile and worst in µs.
inline void measureWakeLatency(benchmark::State& state) {
    constexpr int kWakes = 10000;
    std::vector<double> us;
    us.reserve(kWakes);
    for (auto _ : state) {
        us.clear();
        std::atomic<int> go{0};
        std::atomic<Clock::rep> sentAt{0};
        std::thread worker([&] {
            for (int i = 1; i <= kWakes; ++i) {
                while (go.load(std::memory_order_acquire) != i) {}
                sentAt.store(Clock::now().time_since_epoch().count(), std::memory_order_release);
                platform::wake();
            }
        });
        for (int i = 1; i <= kWakes; ++i) {
            go.store(i, std::memory_order_release);
            platform::waitEvents(-1);
            auto back = Clock::now().time_since_epoch().count();
            us.push_back(std::chrono::duration<double, std::micro>(
                             Clock::duration(back - sentAt.load(std::memory_order_acquire)))
                             .count());
        }
        worker.join();
    }
    std::sort(us.begin(), us.end());
    state.counters["median_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[us.size() * 99 / 100];
    state.counters["max_us"] = us.back();
}

// Waits out `seconds` in each iteration: the CPU time it cost and how often
// the wait returned early (each a wake-up that nothing asked for).
inline void measureIdleWait(benchmark::State& state, int seconds) {
    double cpu = 0;
    int passes = 0;
    for (auto _ : state) {
        platform::pollEvents();
        double cpu0 = platform::cpuSeconds();
        auto end = Clock::now() + std::chrono::seconds(seconds);
        for (auto t = Clock::now(); t < end; t = Clock::now()) {
            platform::waitEvents(std::chrono::duration<double>(end - t).count());
            ++passes;
        }
        cpu = platform::cpuSeconds() - cpu0;
    }
    state.counters["cpu_ms"] = cpu * 1000;
    state.counters["wakeups"] = passes - 1;
}

}  // namespace windowbench
