// Json::parse against nlohmann-json on the two shapes the launcher reads most:
// a PC-check report (nested objects of strings, numbers and flags) and a long
// array. Compare the two rows of each document for the ratio.
#include "launcher/json.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

namespace {

// A report like doctor.py's: tools, packages, checks, environment and log.
std::string makeReport(std::size_t targetBytes) {
    // The fixed seed makes each run of a build parse the same text, so timings from separate runs
    // can be compared.
    std::mt19937 rng(7);
    // Both ends are included: num(100, 999) takes the generator's value modulo 900, giving 0 to
    // 899, and adds 100.
    auto num = [&](int lo, int hi) {
        return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1));
    };
    std::string s = "{\"schema\":3,\"ok\":false,\"generated\":1718035200.125,";
    s += "\"platform\":{\"os\":\"linux\",\"distro\":\"Debian GNU/Linux 12 (bookworm)\",";
    s += "\"kernel\":\"6.1.0-18-amd64\",\"arch\":\"x86_64\",\"cpus\":16,\"memory_gb\":31.25,";
    s += "\"disk_free_gb\":120.5,\"session\":\"wayland\",\"desktop\":\"GNOME\"},";
    s += "\"python\":{\"path\":\"/usr/bin/python3\",\"version\":\"3.11.2\",\"ok\":true},";
    const char* tools[] = {
        "cmake", "ninja", "clang", "clang++", "lld", "git",   "python3",          "pkg-config",
        "make",  "gcc",   "g++",   "ld",      "ar",  "strip", "glslangValidator", "spirv-opt"};
    s += "\"tools\":{";
    for (std::size_t i = 0; i < std::size(tools); ++i) {
        if (i) s += ',';
        // False for every fifth tool from the first (0, 5, 10, 15), so both flag values occur.
        s += "\"" + std::string(tools[i]) + "\":{\"found\":" + (i % 5 ? "true" : "false");
        s += ",\"path\":\"/usr/bin/" + std::string(tools[i]) + "\",\"version\":\"" +
             std::to_string(num(1, 17)) + "." + std::to_string(num(0, 9)) + "." +
             std::to_string(num(0, 30)) + "\"";
        // The std::string wrapper is needed: without it both sides of the + would be plain
        // character pointers, which can't be added.
        s += ",\"required\":\"3.20\",\"ok\":" + std::string(i % 7 ? "true" : "false");
        // Starting at 100 keeps three digits after the point, 0.100 to 0.999.
        s += ",\"seconds\":0." + std::to_string(num(100, 999)) + ",\"note\":\"\"}";
    }
    s += "},\"checks\":[";
    for (int i = 0; i < 40; ++i) {
        if (i) s += ',';
        // Each check mixes the costlier cases: escaped quotes inside a string, and an integer, a
        // decimal and a negative exponent in one array, such as [12,7.5,-3e-3].
        s += "{\"id\":\"check_" + std::to_string(i) + "\",\"status\":\"" +
             (i % 4 ? "good" : "warning") +
             "\",\"title\":\"The build folder is on a drive with enough space\",\"detail\":\"Needs "
             "about 3 GB; " +
             std::to_string(num(1, 900)) + " GB free on \\\"/home\\\"\",\"values\":[" +
             std::to_string(num(0, 99)) + "," + std::to_string(num(0, 99)) + ".5,-" +
             std::to_string(num(1, 9)) + "e-3]}";
    }
    s +=
        "],\"env\":{\"PATH\":\"/usr/local/bin:/usr/bin:/bin:/usr/games\",\"LANG\":\"en_US.UTF-8\",";
    s += "\"XDG_SESSION_TYPE\":\"wayland\",\"HOME\":\"/home/player\"},\"packages\":[";
    // Packages pad the report to the wanted size; the 2 stands for the closing "]}". The size is
    // tested before each entry, so the text ends at or just past targetBytes, by less than one
    // entry. A small target leaves the array empty but still valid.
    for (int i = 0; s.size() + 2 < targetBytes; ++i) {
        if (i) s += ',';
        s += "{\"name\":\"lib" + std::string(1, static_cast<char>('a' + i % 26)) + "pkg" +
             std::to_string(i) + "-dev\",\"installed\":" + (i % 3 ? "true" : "false") +
             ",\"version\":\"2:1." + std::to_string(num(0, 20)) + "." + std::to_string(num(0, 9)) +
             "-2+deb12u" + std::to_string(num(1, 5)) +
             "\",\"size_kb\":" + std::to_string(num(10, 90000)) +
             ",\"needed_by\":[\"build\",\"gfx\"],\"summary\":\"X11 client-side " +
             "library (development headers) \\u2014 caf\\u00e9\"}";
    }
    s += "]}";
    return s;
}

// An array of numbers, strings and flags, like a long list result.
std::string makeArray(std::size_t targetBytes) {
    std::mt19937 rng(11);
    std::string s = "[";
    // The 1 is the closing bracket; as in makeReport, the last element may overshoot the target.
    for (int i = 0; s.size() + 1 < targetBytes; ++i) {
        if (i) s += ',';
        // The five kinds take turns, so neighbouring elements differ in type. std::to_string
        // writes no leading zeros, which JSON forbids in an integer part.
        switch (i % 5) {
        case 0: s += std::to_string(rng() % 100000); break;
        case 1: s += std::to_string(rng() % 10000) + "." + std::to_string(rng() % 1000); break;
        case 2: s += "\"item-" + std::to_string(rng() % 100000) + "\""; break;
        case 3: s += (rng() & 1) ? "true" : "false"; break;
        // Gives values such as -42e-3, with exponents from 0 to -8; -0e-3 is valid JSON too.
        default: s += "-" + std::to_string(rng() % 1000) + "e-" + std::to_string(rng() % 9); break;
        }
    }
    s += "]";
    return s;
}

// Built on the first call and kept, so all users share one text and later calls cost nothing.
const std::string& report() {
    static const std::string text = makeReport(100 * 1024);
    return text;
}

const std::string& bigArray() {
    static const std::string text = makeArray(1024 * 1024);
    return text;
}

// The tree is also destroyed inside the loop, so the time covers parsing and freeing, here and in
// nlohmannParse.
void launcherParse(benchmark::State& state, const std::string& text) {
    bool ok = false;
    for (auto _ : state) {
        launcher::Json j = launcher::Json::parse(text, &ok);
        // Keeps the compiler from discarding a result that nothing else reads.
        benchmark::DoNotOptimize(j);
    }
    // Tested after the loop to stay out of the timing; the text never changes, so the last result
    // stands for all.
    if (!ok) state.SkipWithError("launcher::Json rejected the document");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void nlohmannParse(benchmark::State& state, const std::string& text) {
    bool ok = false;
    for (auto _ : state) {
        // No callback, and false turns exceptions off: bad input gives a discarded value, which
        // the next line tests.
        nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
        ok = !j.is_discarded();
        benchmark::DoNotOptimize(j);
    }
    if (!ok) state.SkipWithError("nlohmann rejected the document");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_Report_Launcher(benchmark::State& state) {
    launcherParse(state, report());
}
void BM_Report_Nlohmann(benchmark::State& state) {
    nlohmannParse(state, report());
}
void BM_Array_Launcher(benchmark::State& state) {
    launcherParse(state, bigArray());
}
void BM_Array_Nlohmann(benchmark::State& state) {
    nlohmannParse(state, bigArray());
}

void BM_Event_Launcher(benchmark::State& state) {
    const std::string text = "{\"event\":\"progress\",\"stage\":\"build\",\"done\":3,\"total\":10}";
    for (auto _ : state) {
        launcher::Json j = launcher::Json::parse(text);
        benchmark::DoNotOptimize(j);
    }
}

// The text must stay identical to the one in BM_Event_Launcher, or the two rows no longer compare.
void BM_Event_Nlohmann(benchmark::State& state) {
    const std::string text = "{\"event\":\"progress\",\"stage\":\"build\",\"done\":3,\"total\":10}";
    for (auto _ : state) {
        nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
        benchmark::DoNotOptimize(j);
    }
}

BENCHMARK(BM_Report_Launcher)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Report_Nlohmann)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Array_Launcher)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Array_Nlohmann)->Unit(benchmark::kMicrosecond);
// With no unit set, these short parses are reported in nanoseconds, the library's default.
BENCHMARK(BM_Event_Launcher);
BENCHMARK(BM_Event_Nlohmann);

}  // namespace

int main(int argc, char** argv) {
    // Asking for the sizes also builds both texts here, before any benchmark is timed.
    std::printf("report %zu bytes, array %zu bytes\n", report().size(), bigArray().size());
    // Removes the flags the library knows from argv, so it must run before the check for
    // unrecognized ones.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
