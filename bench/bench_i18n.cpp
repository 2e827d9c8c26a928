// translate() runs on every measure and draw of every frame.

#include "i18n/i18n.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Sets the language for the whole run and times translate() on one fixed text; the result is built
// and destroyed inside the loop, so the string's allocation and release count towards the figure.
void run(benchmark::State& state, i18n::Language language, const std::string& text) {
    i18n::setLanguage(language);
    benchmark::DoNotOptimize(i18n::translate(text));  // builds the catalogue
    for (auto _ : state) {
        std::string out = i18n::translate(text);
        benchmark::DoNotOptimize(out);
    }
    // The language outlives this call, so it is put back to English; each benchmark still sets its
    // own on entry and relies on no order.
    i18n::setLanguage(i18n::English);
}

void BM_ExactHitShort(benchmark::State& s) {
    run(s, i18n::Spanish, "Build the game");
}
void BM_ExactHitLong(benchmark::State& s) {
    run(s, i18n::Spanish,
        "Your saves are kept apart from the game, so updates and rebuilds never touch them.");
}
void BM_TemplateHit(benchmark::State& s) {
    run(s, i18n::Spanish, "Built 5 hours ago");
}
void BM_TemplateHitLastInTable(benchmark::State& s) {
    run(s, i18n::Spanish, "Playing  ·  Game");
}
// One text with three parts and several numbers, against the single number in BM_TemplateHit.
void BM_TemplateHitDetailLine(benchmark::State& s) {
    run(s, i18n::Spanish, "1m 15s so far  ·  12 of 340 steps  ·  about 2m 05s left in this step");
}
void BM_Miss(benchmark::State& s) {
    run(s, i18n::Spanish, "Some text nobody translated");
}
void BM_MissShortNumber(benchmark::State& s) {
    run(s, i18n::Spanish, "12:34");
}
// Baselines: the copy that every call returns anyway.
void BM_EnglishShort(benchmark::State& s) {
    run(s, i18n::English, "Build the game");
}
// Same sentence as BM_ExactHitLong, so the gap between the two is what Spanish adds; it exceeds
// std::string's usual inline buffer, which the 14 characters of "Build the game" fit.
void BM_EnglishLong(benchmark::State& s) {
    run(s, i18n::English,
        "Your saves are kept apart from the game, so updates and rebuilds never touch them.");
}

BENCHMARK(BM_ExactHitShort);
BENCHMARK(BM_ExactHitLong);
BENCHMARK(BM_TemplateHit);
BENCHMARK(BM_TemplateHitLastInTable);
BENCHMARK(BM_TemplateHitDetailLine);
BENCHMARK(BM_Miss);
BENCHMARK(BM_MissShortNumber);
BENCHMARK(BM_EnglishShort);
BENCHMARK(BM_EnglishLong);

}  // namespace

BENCHMARK_MAIN();
