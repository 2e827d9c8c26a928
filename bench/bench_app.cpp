// The model under a flooding task: the stand-in port's report script, in its
// flood mode, prints log lines and progress events as fast as Python can
// write them, and a frame loop calls App::poll and builds a toolkit frame
// with the task's log in a log view.
// Reported: the cost of one frame (mean and worst), lines per second from the
// start of the task to its end, and the model's memory (the task log is
// capped at 4000 lines, so neither it nor the peak RSS may grow with the
// amount printed).
#include "fixtures/test_files.h"
#include "gfx/draw_list.h"
#include "launcher/app.h"
#include "text/fonts.h"
#include "ui/core.h"
#include "ui/scroll.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

long peakRssKiB() {
    struct rusage ru {};
    ::getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

// Args: lines printed, milliseconds between frames (0: poll back to back).
void BM_TaskFlood(benchmark::State& state) {
    const std::string& python = testfiles::hostPython();
    if (python.empty()) {
        state.SkipWithError("no python3 >= 3.8 on PATH");
        return;
    }
    static const bool fonts = [] {
        std::string error;
        return text::initFonts(error);
    }();
    if (!fonts) return state.SkipWithError("no fonts");
    const int lines = static_cast<int>(state.range(0));
    const auto frame = std::chrono::milliseconds(state.range(1));
    constexpr int kEvents = 10000;
    testfiles::TempDir tmp;
    const fs::path install = tmp.path / "install";
    fs::copy(HBT_DEMO_PORT, install, fs::copy_options::recursive);
    ::setenv("PCT_DATA_DIR", (tmp.path / "data").c_str(), 1);
    ::setenv("PCT_DEMO_MODE", "flood", 1);
    ::setenv("PCT_DEMO_SCRIPT", "report.py", 1);
    ::setenv("PCT_DEMO_FLOOD_LINES", std::to_string(lines).c_str(), 1);
    ::setenv("PCT_DEMO_FLOOD_EVENTS", std::to_string(kEvents).c_str(), 1);
    const std::string lastLine = "flood line " + std::to_string(lines) + " of " +
                                 std::to_string(lines) +
                                 ": the quick brown fox jumps over the lazy dog";

    double pollSum = 0, pollWorst = 0, seconds = 0;
    long frames = 0, received = 0;
    std::size_t logLines = 0, logBytes = 0;
    const long rssBefore = peakRssKiB();
    for (auto _ : state) {
        launcher::App app;
        app.installDir = install;
        app.buildDir = install / "build";
        app.pythonCommand = {python};
        app.setupError = "no PC check in the benchmark";
        const auto start = Clock::now();
        app.makeReport();
        while (app.task && !app.task->done) {
            const auto t0 = Clock::now();
            const double now = std::chrono::duration<double>(t0 - start).count() + 1.0;
            app.poll(now);
            // The frame shows the task's log, as the window's task screen will.
            gfx::beginDrawList(1100, 700);
            ui::beginFrame(1.0f / 60, now);
            if (app.task) ui::logView(ui::idOf("log"), app.task->log, {40, 200}, {1020, 440});
            ui::endFrame();
            gfx::endDrawList();
            benchmark::DoNotOptimize(gfx::drawList.main.data());
            const double cost = std::chrono::duration<double>(Clock::now() - t0).count();
            pollSum += cost;
            pollWorst = std::max(pollWorst, cost);
            ++frames;
            if (frame.count() > 0) std::this_thread::sleep_for(frame);
        }
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        if (!app.task || !app.task->error.empty() ||
            std::find(app.task->log.begin(), app.task->log.end(), lastLine) ==
                app.task->log.end()) {
            state.SkipWithError("the flood did not arrive whole");
            return;
        }
        logLines = app.task->log.size();
        logBytes = 0;
        for (const std::string& l : app.task->log) logBytes += l.size();
        received += lines + kEvents;
    }
    for (const char* name :
         {"PCT_DEMO_MODE", "PCT_DEMO_SCRIPT", "PCT_DEMO_FLOOD_LINES", "PCT_DEMO_FLOOD_EVENTS"})
        ::unsetenv(name);
    state.counters["frame_mean_us"] = pollSum / static_cast<double>(frames) * 1e6;
    state.counters["frame_worst_us"] = pollWorst * 1e6;
    state.counters["frames"] =
        static_cast<double>(frames) / static_cast<double>(state.iterations());
    state.counters["lines_per_s"] = static_cast<double>(received) / seconds;
    state.counters["log_lines"] = static_cast<double>(logLines);
    state.counters["log_KiB"] = static_cast<double>(logBytes) / 1024.0;
    state.counters["peak_rss_MiB"] = static_cast<double>(peakRssKiB()) / 1024.0;
    state.counters["rss_growth_MiB"] = static_cast<double>(peakRssKiB() - rssBefore) / 1024.0;
}
// The first row warms the process up, so that the later rows' RSS growth
// shows what the flood itself costs.
BENCHMARK(BM_TaskFlood)
    ->Args({100000, 0})
    ->Args({100000, 16})
    ->Args({1000000, 16})
    ->Args({100000, 16})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One line through the event protocol: a plain log line at the cap, and a
// progress event.
void BM_OnTaskLine(benchmark::State& state) {
    launcher::App app;
    launcher::Task t;
    for (int i = 0; i < 4000; ++i) app.onTaskLine(t, "warm up line");
    const std::string plain =
        "flood line 12345 of 100000: the quick brown fox jumps over the lazy dog";
    const std::string event = R"(@pct {"progress": 1234, "total": 10000, "note": "flood"})";
    const bool isEvent = state.range(0) != 0;
    for (auto _ : state) app.onTaskLine(t, isEvent ? event : plain);
    benchmark::DoNotOptimize(t.progress);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OnTaskLine)->Arg(0)->Arg(1);

// A frame in which nothing changed, while a quiet task and a quiet PC check run.
void BM_PollIdle(benchmark::State& state) {
    const std::string& python = testfiles::hostPython();
    if (python.empty()) {
        state.SkipWithError("no python3 >= 3.8 on PATH");
        return;
    }
    testfiles::TempDir tmp;
    const fs::path install = tmp.path / "install";
    testfiles::writeText(install / "tools" / "quiet.py", "import time\ntime.sleep(600)\n");
    testfiles::writeText(install / "tools" / "doctor.py", "import time\ntime.sleep(600)\n");
    launcher::App app;
    app.installDir = install;
    app.buildDir = install / "build";
    app.pythonCommand = {python};
    app.runDoctor();
    app.startTask("report", "Making a report", {launcher::scriptPath(install, "quiet.py")});
    double now = 1;
    for (auto _ : state) app.poll(now += 0.016);
    if (!app.task || app.task->done || !app.doctorRunning)
        state.SkipWithError("the quiet processes ended");
}
BENCHMARK(BM_PollIdle);

// The trust check before each script runs, on a copy of the stand-in port's
// tools folder. Arg 0: the script alone (one stat, the rule before modules
// were looked at); 1: the script, every module beside it and the bytecode
// folder.
void BM_UntrustedScript(benchmark::State& state) {
    testfiles::TempDir tmp;
    const fs::path install = tmp.path / "install";
    std::error_code ec;
    fs::create_directories(install, ec);
    fs::copy(fs::path(HBT_DEMO_PORT) / "tools", install / "tools", fs::copy_options::recursive, ec);
    ::setenv("XDG_CACHE_HOME", (tmp.path / "cache").c_str(), 1);
    const fs::path script = launcher::scriptPath(install, "doctor.py");
    const bool whole = state.range(0) == 1;
    for (auto _ : state) {
        if (whole) {
            benchmark::DoNotOptimize(launcher::untrustedScript(script));
        } else {
            struct stat st {};
            benchmark::DoNotOptimize(::stat(script.c_str(), &st));
        }
    }
    if (ec || !launcher::untrustedScript(script).empty()) state.SkipWithError("no trusted copy");
}
BENCHMARK(BM_UntrustedScript)->Arg(0)->Arg(1);

// The walk of a bundled interpreter's tree at start, on a copy of the host's
// standard library (about 1500 entries).
void BM_InterpreterTree(benchmark::State& state) {
    testfiles::TempDir tmp;
    const fs::path tree = tmp.path / "python";
    std::error_code ec;
    fs::create_directories(tree / "lib", ec);
    fs::copy("/usr/lib/python3.11", tree / "lib" / "python3.11",
             fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    std::size_t entries = 0;
    for (fs::recursive_directory_iterator it(tree, ec), end; !ec && it != end; it.increment(ec))
        ++entries;
    for (auto _ : state) benchmark::DoNotOptimize(launcher::firstUntrustedInTree(tree, false));
    state.counters["entries"] = static_cast<double>(entries);
    if (entries < 100) state.SkipWithError("no standard library to copy");
}
BENCHMARK(BM_InterpreterTree);

}  // namespace

BENCHMARK_MAIN();
