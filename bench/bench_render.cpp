// Frame cost on lavapipe, offscreen at 1100 x 700, for 1 000, 10 000 and
// 50 000 instances of each kind, in three parts measured apart:
//   Build  - filling the draw list through the primitives (CPU);
//   Submit - gfx::render: atlas check, instance copy, recording, submit (CPU);
//   Device - from the submit until the frame's work is done (lavapipe's
//            threads, i.e. this machine's CPU cores standing in for a GPU);
// and Frame, the frame's whole CPU side: build, render and present.
// The empty frame is the floor of the last two.
#include "gfx/draw_list.h"
#include "gfx/image_atlas.h"
#include "gfx/renderer_internal.h"
#include "text/glyph_atlas.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr int kWidth = 1100;
constexpr int kHeight = 700;
constexpr std::uint32_t kClear = 0xFF201810u;

enum Kind { Rect, Glyph, Shadow, Line, Arc, Quad, Image, KindCount };
const char* const kKindNames[KindCount] = {"Rect", "Glyph", "Shadow", "Line",
                                           "Arc",  "Quad",  "Image"};

// Small shapes spread over the window in a grid, as a busy screen has them.
void build(Kind kind, int count) {
    gfx::beginDrawList(kWidth, kHeight);
    for (int i = 0; i < count; ++i) {
        float x = float((i * 37) % (kWidth - 30)), y = float((i * 23) % (kHeight - 20));
        switch (kind) {
        case Rect:
            gfx::drawRect(0xFF3060C0u, 0xFF60C030u, 0xFFFFFFFFu, 1, {x, y}, {24, 16}, {4, 4, 4, 4},
                          1);
            break;
        case Glyph: gfx::drawGlyphQuad({0, 0, 8, 12}, 0xFFFFFFFFu, {x, y}, {8, 12}, 0); break;
        case Shadow: gfx::drawShadow(0x80000000u, {x, y}, {24, 16}, 3, 4); break;
        case Line: gfx::drawLine(0xFFFFFFFFu, x, y, x + 20, y + 12, 1.5f); break;
        case Arc: gfx::drawArc(0xFFFFFFFFu, x + 10, y + 10, 8, 2, 0.5f, 4); break;
        case Quad:
            gfx::fillQuad({{{x, y}, {x + 20, y + 2}, {x + 18, y + 16}, {x + 2, y + 14}}},
                          0xFF00FFFFu);
            break;
        case Image: gfx::drawImage({0, 0, 0.01f, 0.01f}, nullptr, {x, y}, {24, 16}, 1); break;
        default: break;
        }
    }
    gfx::endDrawList();
}

// Lavapipe, as the figures are for it, unless the caller chose a driver.
void chooseLavapipe() {
    if (std::getenv("VK_DRIVER_FILES") || std::getenv("VK_ICD_FILENAMES")) return;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/usr/share/vulkan/icd.d", ec))
        if (e.path().filename().string().rfind("lvp_icd", 0) == 0)
            ::setenv("VK_DRIVER_FILES", e.path().c_str(), 1);
}

bool rendererUp() {
    static bool up = [] {
        chooseLavapipe();
        // Atlases as the launcher has them: glyphs at 1024, pictures at 3072.
        text::GlyphAtlas& g = text::glyphAtlas;
        g.size = 1024;
        g.pixels.assign(1024 * 1024, 0);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 8; ++x) g.pixels[std::size_t(y) * 1024 + x] = 200;
        g.generation = 1;
        g.dirtyX1 = g.dirtyY1 = 1024;
        gfx::glyphTexture = &g;
        gfx::ImageAtlas& a = gfx::imageAtlas;
        a.size = 3072;
        a.pixels.assign(std::size_t(3072) * 3072, 0xFF808080u);
        a.generation = 1;
        std::string error;
        if (!gfx::initRenderer(nullptr, kWidth, kHeight, error)) {
            std::fprintf(stderr, "bench_render: %s\n", error.c_str());
            return false;
        }
        // The first frame uploads both atlases; it is not part of any figure.
        gfx::beginDrawList(kWidth, kHeight);
        gfx::render(kClear, kWidth, kHeight);
        gfx::present(true);
        gfx::vkDeviceWaitIdle(gfx::renderer.device);
        return true;
    }();
    return up;
}

void finishFrame() {
    gfx::present(true);
    gfx::vkDeviceWaitIdle(gfx::renderer.device);
}

void BM_Build(benchmark::State& state) {
    Kind kind = Kind(state.range(0));
    int count = int(state.range(1));
    for (auto _ : state) {
        build(kind, count);
        benchmark::DoNotOptimize(gfx::drawList.main.data());
    }
    state.SetLabel(kKindNames[kind]);
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_Submit(benchmark::State& state) {
    if (!rendererUp()) return state.SkipWithError("no renderer");
    Kind kind = Kind(state.range(0));
    int count = int(state.range(1));
    build(kind, count);
    for (auto _ : state) {
        gfx::render(kClear, kWidth, kHeight);
        state.PauseTiming();
        finishFrame();
        state.ResumeTiming();
    }
    state.SetLabel(count ? kKindNames[kind] : "empty");
    state.counters["drawn"] = gfx::renderInfo.instances;
}

void BM_Device(benchmark::State& state) {
    if (!rendererUp()) return state.SkipWithError("no renderer");
    Kind kind = Kind(state.range(0));
    int count = int(state.range(1));
    build(kind, count);
    for (auto _ : state) {
        state.PauseTiming();
        gfx::render(kClear, kWidth, kHeight);
        state.ResumeTiming();
        gfx::vkDeviceWaitIdle(gfx::renderer.device);
        state.PauseTiming();
        gfx::present(true);
        state.ResumeTiming();
    }
    state.SetLabel(count ? kKindNames[kind] : "empty");
}

// The frame's whole CPU side as the launcher pays it: the draw list built,
// rendered and presented; only the wait for the device is left out.
void BM_Frame(benchmark::State& state) {
    if (!rendererUp()) return state.SkipWithError("no renderer");
    Kind kind = Kind(state.range(0));
    int count = int(state.range(1));
    for (auto _ : state) {
        build(kind, count);
        gfx::render(kClear, kWidth, kHeight);
        gfx::present(true);
        state.PauseTiming();
        gfx::vkDeviceWaitIdle(gfx::renderer.device);
        state.ResumeTiming();
    }
    state.SetLabel(count ? kKindNames[kind] : "empty");
    state.counters["drawn"] = gfx::renderInfo.instances;
}

void kindsAndCounts(benchmark::internal::Benchmark* b) {
    for (int kind = 0; kind < KindCount; ++kind)
        for (int count : {1000, 10000, 50000}) b->Args({kind, count});
}

}  // namespace

BENCHMARK(BM_Build)->Apply(kindsAndCounts)->Unit(benchmark::kMicrosecond);
// A fixed count: every iteration also waits for the device, which the timed
// part of Submit leaves out, so a time-based count would run for minutes.
BENCHMARK(BM_Submit)
    ->Args({0, 0})
    ->Apply(kindsAndCounts)
    ->Iterations(5)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Frame)
    ->Args({0, 0})
    ->Apply(kindsAndCounts)
    ->Iterations(5)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Device)
    ->Args({0, 0})
    ->Apply(kindsAndCounts)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
