// The Wayland backend's event loop: how fast a wake from another thread ends
// the wait and what an idle wait costs with the window open on weston (in a
// private Xvfb), and how many pointer-motion events per second dispatch
// writes into the input record (a flood from the stand-in compositor, since
// weston's input comes through X at its own pace).
#include "bench/window_loop.h"
#include "fixtures/wayland_harness.h"
#include "fixtures/x11_harness.h"
#include "platform/sysutil.h"
#include "platform/window.h"
#include "platform/window_internal.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// The window open on weston, shared by the wake and idle benchmarks.
struct OnWeston {
    std::unique_ptr<wltest::Weston> weston;
    std::string error;
    OnWeston() {
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
        setenv("PCT_LAUNCHER_VIDEO", "wayland", 1);
        weston = std::make_unique<wltest::Weston>();
        error = weston->error();
        if (!error.empty()) return;
        weston->exportEnvironment();
        if (!platform::openWindow("bench", 800, 600, 400, 300, error)) return;
        error.clear();
        for (int i = 0; i < 50; ++i) platform::waitEvents(0.01);
    }
};

// The window open on a fresh stand-in compositor, for one benchmark.
struct OnStandin {
    wltest::RuntimeDir runtime;
    std::unique_ptr<x11test::Peer> standin;
    std::string error;
    OnStandin() {
        platform::closeWindow();
        platform::resetWindowStateForTests();
        setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        setenv("WAYLAND_DISPLAY", "pct-bench", 1);
        standin = std::make_unique<x11test::Peer>(
            std::vector<std::string>{HBT_WAYLAND_STANDIN, "--socket=pct-bench"});
        if (standin->readLine(nullptr) != "ready") {
            error = "no stand-in compositor";
            return;
        }
        platform::openWindow("bench", 800, 600, 400, 300, error);
    }
    ~OnStandin() { platform::closeWindow(); }
};

OnWeston& onWeston() {
    static OnWeston w;
    return w;
}

void BM_WaylandWakeLatency(benchmark::State& state) {
    if (!onWeston().error.empty()) return state.SkipWithError(onWeston().error.c_str());
    windowbench::measureWakeLatency(state);
}
BENCHMARK(BM_WaylandWakeLatency)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_WaylandIdleWait5s(benchmark::State& state) {
    if (!onWeston().error.empty()) return state.SkipWithError(onWeston().error.c_str());
    windowbench::measureIdleWait(state, 5);
}
BENCHMARK(BM_WaylandIdleWait5s)->Iterations(1)->Unit(benchmark::kSecond);

void BM_WaylandMotionDispatch(benchmark::State& state) {
    OnStandin on;
    if (!on.error.empty()) return state.SkipWithError(on.error.c_str());
    x11test::Peer& standin = *on.standin;
    auto pump = [] { platform::waitEvents(0.01); };
    standin.send("pointer_enter 5 5");
    standin.waitFor("done", pump);
    constexpr int kEvents = 100000;
    std::int64_t total = 0;
    for (auto _ : state) {
        platform::input.mouseY = 0;
        standin.send("motion " + std::to_string(kEvents));
        while (platform::input.mouseY != 333) platform::waitEvents(0.1);
        standin.waitFor("done", pump);
        total += kEvents;
    }
    state.SetItemsProcessed(total);
}
BENCHMARK(BM_WaylandMotionDispatch)->Unit(benchmark::kMillisecond);

// A second of waiting after the compositor dropped the connection: the dead
// descriptor is no longer polled, so the wait sleeps instead of spinning.
void BM_WaylandIdleAfterLoss1s(benchmark::State& state) {
    OnStandin on;
    if (!on.error.empty()) return state.SkipWithError(on.error.c_str());
    x11test::Peer& standin = *on.standin;
    standin.send("disconnect");
    while (!platform::input.displayLost) platform::waitEvents(0.01);
    windowbench::measureIdleWait(state, 1);
}
BENCHMARK(BM_WaylandIdleAfterLoss1s)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
