// The window's event loop on a private Xvfb: how fast a wake from another
// thread ends the wait, what an idle wait costs with the window open, and how
// many pointer-motion events per second dispatch writes into the input record.
#include "bench/window_loop.h"
#include "fixtures/x11_harness.h"
#include "platform/linux/backend.h"
#include "platform/surface_target.h"
#include "platform/sysutil.h"
#include "platform/window.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>
// clang-format off
#include <X11/Xlib.h>
// clang-format on
#undef CursorShape

namespace {

// One server and one open, shown window for all three benchmarks.
struct World {
    std::unique_ptr<x11test::Xvfb> xvfb;
    Display* peer = nullptr;
    std::string error;

    World() {
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
        setenv("PCT_LAUNCHER_VIDEO", "x11", 1);
        xvfb = std::make_unique<x11test::Xvfb>();
        if (xvfb->display().empty()) {
            error = "Xvfb did not start";
            return;
        }
        setenv("DISPLAY", xvfb->display().c_str(), 1);
        if (!platform::openWindow("bench", 800, 600, 400, 300, error)) return;
        platform::showWindow();
        peer = XOpenDisplay(xvfb->display().c_str());
        // Let the map and expose settle.
        for (int i = 0; i < 50; ++i) platform::waitEvents(0.01);
    }
    ~World() {
        if (peer) XCloseDisplay(peer);
        platform::closeWindow();
    }
    Window window() const { return static_cast<Window>(platform::surfaceTarget()->window); }
};

World& world() {
    static World w;
    return w;
}

void BM_WakeLatency(benchmark::State& state) {
    if (!world().error.empty()) return state.SkipWithError(world().error.c_str());
    windowbench::measureWakeLatency(state);
}
BENCHMARK(BM_WakeLatency)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_IdleWait5s(benchmark::State& state) {
    if (!world().error.empty()) return state.SkipWithError(world().error.c_str());
    windowbench::measureIdleWait(state, 5);
}
BENCHMARK(BM_IdleWait5s)->Iterations(1)->Unit(benchmark::kSecond);

void BM_MotionDispatch(benchmark::State& state) {
    if (!world().error.empty()) return state.SkipWithError(world().error.c_str());
    constexpr int kEvents = 100000;
    Display* peer = world().peer;
    Window w = world().window();
    std::int64_t total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kEvents; ++i) {
            XEvent e{};
            e.xmotion.type = MotionNotify;
            e.xmotion.window = w;
            e.xmotion.x = 10 + i % 500;
            e.xmotion.y = i + 1 == kEvents ? 333 : 10 + i % 300;
            XSendEvent(peer, w, False, PointerMotionMask, &e);
        }
        XSync(peer, False);
        platform::input.mouseY = 0;
        state.ResumeTiming();
        while (platform::input.mouseY != 333) platform::waitEvents(0.1);
        total += kEvents;
    }
    state.SetItemsProcessed(total);
}
BENCHMARK(BM_MotionDispatch)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
