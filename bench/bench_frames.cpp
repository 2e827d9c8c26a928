// What the rasteriser costs for whole screens: the root UI pass of Home,
// of the Help sheet over Home and of the task screen during a build's output
// flood (a full log) is run until it settles, and that draw list is then
// rendered offscreen on lavapipe again and again. Each figure is the process
// CPU (lavapipe's threads are the rasteriser) from gfx::render until the
// device is idle, per frame, with each of the renderer's draw modes.
// Counters: the median and minimum in milliseconds of the rounds, instances
// and draws of the frame. Arguments: screen, scale, draw mode.
//
//     bench_frames --benchmark_filter='ScreenFrame/0/1/'
//
// The draw list is the launcher's own, so a build of another commit with this
// file gives the "before" of a change.
#include "gfx/draw_list.h"
#include "gfx/renderer_internal.h"
#include "launcher/app.h"
#include "launcher/json.h"
#include "platform/window.h"
#include "screens/nav.h"
#include "screens/screens_internal.h"
#include "text/fonts.h"
#include "text/glyph_atlas.h"
#include "text/glyph_cache.h"
#include "ui/core.h"
#include "ui/core_internal.h"
#include "ui/palette.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1100, kHeight = 700;
constexpr int kRounds = 7;

void chooseLavapipe() {
    if (std::getenv("VK_DRIVER_FILES") || std::getenv("VK_ICD_FILENAMES")) return;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/usr/share/vulkan/icd.d", ec))
        if (e.path().filename().string().rfind("lvp_icd", 0) == 0)
            ::setenv("VK_DRIVER_FILES", e.path().c_str(), 1);
}

double processCpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
            double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3);
}

enum Screen { Home, Help, Task };
// gfx::DrawMode: the renderer's runs, the one-draw variants, the one shader
// of every path (the renderer before its variants).
const char* const kModeNames[] = {"runs", "one variant", "all paths"};
const char* const kScreenNames[] = {"Home", "Help", "Task"};

// A model that shows Home with Play (a current build, a good disc), or the
// task screen with a build half done and its log full.
launcher::App& model(Screen screen) {
    static launcher::App app;
    app.disc.ok = app.discChecked = true;
    app.doctor = launcher::Json::parse(R"({"next":"play","build":{"current":true}})");
    app.doctorDone = true;
    app.theme = std::getenv("BENCH_LIGHT") ? "light" : "dark";
    app.task.reset();
    if (screen == Task) {
        screens::applyDemo(app, "running");
        for (int i = 0; i < 4000; ++i)
            app.task->log.push_back("[" + std::to_string(i) +
                                    "/3400] Compiling CXX object src/game/recomp/func_" +
                                    std::to_string(i * 7919) + ".cpp.o");
    }
    return app;
}

// The screen's frames until it has settled (sheets slid in, entrances done).
void settle(Screen screen, float scale) {
    launcher::App& app = model(screen);
    platform::InputState& in = platform::input;
    in = platform::InputState{};
    in.width = int(kWidth * scale);
    in.height = int(kHeight * scale);
    in.scale = scale;
    in.focused = true;
    ui::resetContext();
    ui::ctx.scale = scale;
    screens::resetNavigation(app, {});
    if (screen == Help) screens::openScreen(app, "sheet:help");
    if (screen == Task) screens::nav.logDetails = true;
    double now = 10;
    for (int i = 0; i < 150; ++i) {
        text::resetAtlasIfNeeded();
        gfx::beginDrawList(float(in.width), float(in.height));
        ui::beginFrame(1.0f / 60, now);
        screens::drawUi(app);
        ui::endFrame();
        platform::clearFrameInput();
        gfx::endDrawList();
        now += 1.0 / 60;
    }
}

bool rendererUp() {
    static const bool up = [] {
        chooseLavapipe();
        ::unsetenv("PCT_LAUNCHER_VK_DEBUG");
        std::string error;
        if (!text::initFonts(error)) {
            std::fprintf(stderr, "bench_frames: %s\n", error.c_str());
            return false;
        }
        if (!gfx::initRenderer(nullptr, kWidth, kHeight, error)) {
            std::fprintf(stderr, "bench_frames: %s\n", error.c_str());
            return false;
        }
        gfx::waitForEveryFrame(true);
        return true;
    }();
    return up;
}

// One frame of the draw list as it stands: its rasteriser CPU in ms.
double renderOnce(int width, int height) {
    gfx::waitForPresent();
    const double t0 = processCpuMs();
    gfx::render(ui::palette.background, width, height);
    gfx::vkDeviceWaitIdle(gfx::renderer.device);
    const double t1 = processCpuMs();
    gfx::present(true);
    return t1 - t0;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_ScreenFrame(benchmark::State& state) {
    if (!rendererUp()) return state.SkipWithError("no renderer or no fonts");
    const Screen screen = Screen(state.range(0));
    const float scale = float(state.range(1));
    gfx::rendererTestHooks.drawMode = gfx::DrawMode(state.range(2));
    std::vector<double> cpu;
    for (auto _ : state) {
        settle(screen, scale);
        // The first render uploads the atlases and makes what the frame
        // needs; it is not part of the figure.
        renderOnce(platform::input.width, platform::input.height);
        for (int round = 0; round < kRounds; ++round)
            cpu.push_back(renderOnce(platform::input.width, platform::input.height));
    }
    state.SetLabel(std::string(kScreenNames[screen]) + ", " + kModeNames[state.range(2)]);
    state.counters["cpu_median_ms"] = median(cpu);
    state.counters["cpu_min_ms"] = *std::min_element(cpu.begin(), cpu.end());
    state.counters["instances"] = gfx::renderInfo.instances;
    state.counters["draws"] = gfx::renderInfo.drawCalls;
}

}  // namespace

void screensAndModes(benchmark::internal::Benchmark* b) {
    for (int mode : {0, 1, 2}) {
        for (int screen : {Home, Help, Task}) b->Args({screen, 1, mode});
        b->Args({Home, 2, mode});
    }
}
BENCHMARK(BM_ScreenFrame)
    ->Apply(screensAndModes)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
