// The game settings sheet's body per frame at 1100 x 700, scale 1, on the
// largest description the model takes (4096 key settings with partners):
// each on its own page (4096 tabs, one row) and all on one page (4096 rows,
// each looking up its partner). Beside them, in the same run, the partner
// look-ups alone two ways: a scan of the list per row (what `find` does) and
// the body's index built once per frame. Counters: tabs or rows drawn.
// Run with --benchmark_repetitions=N --benchmark_enable_random_interleaving
// for medians and minima.
#include "gfx/draw_list.h"
#include "launcher/app.h"
#include "screens/game_sheet_state.h"
#include "screens/screens_internal.h"
#include "text/fonts.h"
#include "ui/core.h"
#include "ui/palette.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kSettings = 4096;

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

// Key settings k0..k4095, each the partner of another, on pages P0..P4095
// or all on P0.
launcher::Json description(bool ownPages) {
    std::string json = R"({"settings":[)";
    for (int i = 0; i < kSettings; ++i) {
        const std::string n = std::to_string(i);
        json += (i ? "," : "") + std::string(R"({"key":"k)") + n +
                R"(","type":"key","group":"g","optional":true,"partner":"k)" +
                std::to_string(kSettings - 1 - i) + R"(","page":{"en":"P)" +
                (ownPages ? n : std::string("0")) + R"("},"label":{"en":"Binding )" + n +
                R"("},"section":{"en":"S"}})";
    }
    json += "]}";
    return launcher::Json::parse(json);
}

void body(benchmark::State& state, bool ownPages) {
    if (!startFonts()) {
        state.SkipWithError("no fonts");
        return;
    }
    launcher::App app;
    app.gameSettings.schema = description(ownPages);
    screens::gameSheet = {};
    screens::setGameSheetPage(ownPages ? "P4000" : "P0");
    ui::ctx.scale = 1;
    ui::palette = ui::darkPalette;
    double now = 0;
    for (auto _ : state) {
        gfx::beginDrawList(1100, 700);
        ui::beginFrame(1.0f / 60, now);
        benchmark::DoNotOptimize(screens::gameSettingsSheet(app, {452, 148}, {616, 0}));
        ui::endFrame();
        gfx::endDrawList();
        now += 1.0 / 60;
    }
    state.counters["instances"] = double(gfx::drawList.main.size());
}

void BM_SheetOwnPages(benchmark::State& state) {
    body(state, true);
}
BENCHMARK(BM_SheetOwnPages)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", minimum);

void BM_SheetOnePage(benchmark::State& state) {
    body(state, false);
}
BENCHMARK(BM_SheetOnePage)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", minimum);

void BM_PartnersByScan(benchmark::State& state) {
    launcher::GameSettings gs;
    gs.schema = description(false);
    const launcher::Json::Array& settings = *gs.schema["settings"].array;
    for (auto _ : state) {
        std::size_t found = 0;
        for (const launcher::Json& s : settings)
            found += gs.find(launcher::textOf(s["partner"])) != nullptr;
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_PartnersByScan)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", minimum);

void BM_PartnersByIndex(benchmark::State& state) {
    const launcher::Json schema = description(false);
    const launcher::Json::Array& settings = *schema["settings"].array;
    for (auto _ : state) {
        std::unordered_map<std::string_view, const launcher::Json*> index;
        index.reserve(settings.size());
        for (const launcher::Json& s : settings) index.emplace(launcher::textOf(s["key"]), &s);
        std::size_t found = 0;
        for (const launcher::Json& s : settings)
            found += index.count(launcher::textOf(s["partner"]));
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_PartnersByIndex)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", minimum);

}  // namespace

BENCHMARK_MAIN();
