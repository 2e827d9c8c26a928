// The backdrop's CPU side per frame at 1100 x 700: the whole scene with the
// home collage (fonts started for the caption) at scales 1 and 2, the setup
// screen's plain scene, and the collage's large dot field two ways in the
// same run: the scene's own (rows and columns limited to the discs that show
// and lie in the clip) beside the literal walk over every grid position with
// the draw list's culling as the yardstick. Counters: instances per frame.
// Run with --benchmark_repetitions=N --benchmark_enable_random_interleaving
// for medians and minima.
#include "gfx/draw_list.h"
#include "screens/backdrop_internal.h"
#include "screens/screens_internal.h"
#include "text/fonts.h"
#include "ui/core.h"
#include "ui/palette.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr float kWidth = 1100, kHeight = 700;

bool startFonts() {
    static const bool ready = [] {
        std::string error;
        return text::initFonts(error);
    }();
    return ready;
}

double minimum(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

void scene(benchmark::State& state, float blend) {
    if (!startFonts()) {
        state.SkipWithError("no fonts");
        return;
    }
    const float s = float(state.range(0));
    ui::ctx.scale = s;
    ui::ctx.motion = 1;
    ui::palette = ui::darkPalette;
    double now = 0;
    for (auto _ : state) {
        ui::ctx.now = now;
        gfx::beginDrawList(kWidth * s, kHeight * s);
        screens::drawBackdrop(true, {0, 0}, {kWidth * s, kHeight * s}, blend);
        gfx::endDrawList();
        benchmark::DoNotOptimize(gfx::drawList.main.data());
        now += 1.0 / 30;
    }
    state.counters["instances"] = double(gfx::drawList.main.size());
}

void BM_BackdropHome(benchmark::State& state) {
    scene(state, 1);
}
BENCHMARK(BM_BackdropHome)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", minimum);

void BM_BackdropSetup(benchmark::State& state) {
    scene(state, 0);
}
BENCHMARK(BM_BackdropSetup)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", minimum);

// The collage's large field as the scene draws it.
screens::DotField largeField(float s, float t) {
    const float w = kWidth * s, h = kHeight * s;
    return {.position = {0.47f * w, 0.06f * h},
            .size = {0.53f * w, 0.8f * h},
            .step = 14 * s,
            .centre = {0.78f * w, 0.4f * h},
            .falloff = 0.75f * std::min(w, h),
            .largest = 5.5f * s,
            .pulse = std::sin(0.4f * t),
            .colour = ui::withAlphaByte(ui::darkPalette.backdropGlow, 140)};
}

// Every grid position, the radius of each, a disc wherever it exceeds the
// smallest; the draw list culls what lies outside the clip.
void literalField(const screens::DotField& f, float s) {
    const float d = f.step;
    const float pulse = 0.85f + 0.15f * (0.5f + 0.5f * f.pulse);
    for (int k = 0;; ++k) {
        const float y = f.position.y - d + float(k) * d;
        if (!(y < f.position.y + f.size.y + d)) break;
        const float shift = int((y - f.position.y) / d) % 2 != 0 ? d / 2 : 0;
        for (float x = f.position.x - d + shift; x < f.position.x + f.size.x + d; x += d) {
            const float dist = std::hypot(x - f.centre.x, y - f.centre.y);
            const float r = std::clamp(1 - dist / f.falloff, 0.0f, 1.0f) * f.largest * pulse;
            if (r > 0.6f * s) gfx::fillCircle(f.colour, x, y, r);
        }
    }
}

template <bool literal>
void field(benchmark::State& state) {
    const float s = float(state.range(0));
    float t = 0;
    for (auto _ : state) {
        const screens::DotField f = largeField(s, t);
        gfx::beginDrawList(kWidth * s, kHeight * s);
        gfx::pushClip(f.position, f.size);
        if (literal)
            literalField(f, s);
        else
            screens::drawDotField(f, s);
        gfx::popClip();
        benchmark::DoNotOptimize(gfx::drawList.main.data());
        t += 1.0f / 30;
    }
    state.counters["instances"] = double(gfx::drawList.main.size());
}

void BM_DotFieldScene(benchmark::State& state) {
    field<false>(state);
}
void BM_DotFieldLiteral(benchmark::State& state) {
    field<true>(state);
}
BENCHMARK(BM_DotFieldScene)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", minimum);
BENCHMARK(BM_DotFieldLiteral)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", minimum);

}  // namespace

BENCHMARK_MAIN();
