// Captured output of a child printing 1,000,000 lines: how fast the lines
// reach the owner through takeLines, and the launcher's peak memory. Two
// children: 75-byte lines, as a build's log prints (too long for the string's
// inline buffer), and seq's 1-7 byte lines. Python's `for line in p.stdout`
// reads the same children in the same run, as the rate to reach, and in
// rounds interleaved with the capture.
#include "launcher/process.h"

#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::int64_t kLines = 1000000;

// 74 characters and the newline.
constexpr char kLongLine[] =
    "[ 42%] Building CXX object src/game/CMakeFiles/hbt.dir/recomp/func_0041.cp";
static_assert(sizeof kLongLine == 75);

// The 75-byte lines come from a file written once, read by cat, so that the
// child is never the slower side.
struct LongLinesFile {
    std::string path;
    LongLinesFile() {
        const char* base = std::getenv("TMPDIR");
        path = std::string(base && *base ? base : "/tmp") + "/hbt-bench-lines-" +
               std::to_string(getpid());
        // Written in blocks, so that the file does not count in maxrss_MiB.
        constexpr std::int64_t kBlockLines = 1000;
        std::string block;
        for (std::int64_t i = 0; i < kBlockLines; ++i) {
            block.append(kLongLine, 74);
            block.push_back('\n');
        }
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return;
        for (std::int64_t i = 0; i < kLines / kBlockLines; ++i)
            std::fwrite(block.data(), 1, block.size(), f);
        std::fclose(f);
    }
    ~LongLinesFile() { std::remove(path.c_str()); }
};

// The shell command of each child, by the benchmark's argument.
std::string childCommand(std::int64_t kind) {
    static const LongLinesFile file;
    if (kind == 0) return "cat '" + file.path + "'";
    return "seq " + std::to_string(kLines);
}

std::vector<std::string> childArgs(std::int64_t kind) {
    return {"sh", "-c", childCommand(kind)};
}

void labelKind(benchmark::State& state) {
    state.SetLabel(state.range(0) == 0 ? "75-byte lines" : "seq lines");
}

double maxRssMiB() {
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

// Before any child ran: the benchmark's own footprint.
const double kStartRssMiB = maxRssMiB();

int wakeFd = -1;
void wakeUi() {
    const std::uint64_t one = 1;
    if (write(wakeFd, &one, sizeof one) < 0) {}
}

// ru_maxrss only grows: run one benchmark per process (--benchmark_filter)
// to see its own peak.
void finish(benchmark::State& state, std::int64_t lines, std::int64_t takes) {
    state.SetItemsProcessed(lines);
    state.counters["takes_per_run"] =
        benchmark::Counter(double(takes) / double(state.iterations()));
    state.counters["maxrss_MiB"] = maxRssMiB();
    state.counters["start_rss_MiB"] = kStartRssMiB;
}

// Runs the child once per iteration and takes its lines until it has ended,
// calling wait() between takes; false (with the error set) when a start
// failed or lines were lost.
template <class Wait>
bool runChildren(benchmark::State& state, std::int64_t& total, std::int64_t& takes, Wait wait) {
    labelKind(state);
    const std::vector<std::string> args = childArgs(state.range(0));
    for (auto _ : state) {
        launcher::Process p;
        std::string error;
        if (!p.start(args, {}, error)) {
            state.SkipWithError(error.c_str());
            return false;
        }
        std::int64_t got = 0;
        for (;;) {
            const bool more = p.running();
            auto lines = p.takeLines();
            ++takes;
            got += std::int64_t(lines.size());
            if (!more) break;
            wait();
        }
        if (got != kLines) state.SkipWithError("lines lost");
        total += got;
    }
    return true;
}

// The owner polls once per 16 ms frame, as the UI does with nothing else to wake it.
void BM_TakeLinesFramePoll(benchmark::State& state) {
    std::int64_t total = 0, takes = 0;
    if (!runChildren(state, total, takes,
                     [] { std::this_thread::sleep_for(std::chrono::milliseconds(16)); }))
        return;
    finish(state, total, takes);
}

// The owner sleeps on an eventfd that the wake hook writes, as the window's
// event wait does, and takes lines on every wake-up.
void BM_TakeLinesWakeHook(benchmark::State& state) {
    wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    launcher::Process::setWakeHook(&wakeUi);
    std::int64_t total = 0, takes = 0;
    runChildren(state, total, takes, [] {
        struct pollfd pfd {
            wakeFd, POLLIN, 0
        };
        poll(&pfd, 1, 1000);
        std::uint64_t drained;
        if (read(wakeFd, &drained, sizeof drained) < 0) {}
    });
    launcher::Process::setWakeHook(nullptr);
    close(wakeFd);
    wakeFd = -1;
    finish(state, total, takes);
}

// Reference: the same child read straight from a pipe, counting newlines.
void BM_RawPipeBaseline(benchmark::State& state) {
    labelKind(state);
    const std::string command = childCommand(state.range(0));
    std::int64_t total = 0;
    for (auto _ : state) {
        std::FILE* f = popen(command.c_str(), "r");
        if (!f) {
            state.SkipWithError("popen failed");
            return;
        }
        char buf[4096];
        std::int64_t got = 0;
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            for (size_t i = 0; i < n; ++i) got += buf[i] == '\n';
        pclose(f);
        total += got;
    }
    state.SetItemsProcessed(total);
}

// Python reading the child line by line, timed inside Python from the start
// of the child to its last line, as the launcher's runs are: the seconds, or
// -1 when it failed.
double pythonForLineSeconds(std::int64_t kind) {
    static const std::string script =
        "import subprocess, sys, time\n"
        "t = time.perf_counter()\n"
        "p = subprocess.Popen(['sh', '-c', sys.argv[1]], stdout=subprocess.PIPE)\n"
        "n = 0\n"
        "for line in p.stdout:\n"
        "    n += 1\n"
        "p.wait()\n"
        "print(n, time.perf_counter() - t)\n";
    launcher::Process p;
    std::string error;
    if (!p.start({"/usr/bin/python3", "-c", script, childCommand(kind)}, {}, error)) return -1;
    p.wait();
    const std::vector<std::string> out = p.takeLines();
    long long lines = 0;
    double seconds = 0;
    if (out.size() != 1 || std::sscanf(out[0].c_str(), "%lld %lf", &lines, &seconds) != 2 ||
        lines != kLines)
        return -1;
    return seconds;
}

// Reference: Python reading the same child line by line.
void BM_PythonForLine(benchmark::State& state) {
    labelKind(state);
    std::int64_t total = 0;
    for (auto _ : state) {
        const double seconds = pythonForLineSeconds(state.range(0));
        if (seconds < 0) return state.SkipWithError("python reference failed");
        state.SetIterationTime(seconds);
        total += kLines;
    }
    state.SetItemsProcessed(total);
}

// The wake-hook capture and Python's line reading of the same child in ten
// rounds, each running both: the rate against Python's (above 1 is faster)
// at the median and in the slowest round, with both sides' medians and
// minima in ms.
void BM_CaptureBesidePython(benchmark::State& state) {
    labelKind(state);
    wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    launcher::Process::setWakeHook(&wakeUi);
    const std::vector<std::string> args = childArgs(state.range(0));
    std::vector<double> ours, python, ratios;
    for (auto _ : state) {
        for (int round = 0; round < 10; ++round) {
            const double py = pythonForLineSeconds(state.range(0));
            if (py < 0) return state.SkipWithError("python reference failed");
            const auto t0 = std::chrono::steady_clock::now();
            launcher::Process p;
            std::string error;
            if (!p.start(args, {}, error)) return state.SkipWithError(error.c_str());
            std::int64_t got = 0;
            for (;;) {
                const bool more = p.running();
                got += std::int64_t(p.takeLines().size());
                if (!more) break;
                struct pollfd pfd {
                    wakeFd, POLLIN, 0
                };
                poll(&pfd, 1, 1000);
                std::uint64_t drained;
                if (read(wakeFd, &drained, sizeof drained) < 0) {}
            }
            const double t =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            if (got != kLines) return state.SkipWithError("lines lost");
            ours.push_back(t * 1000);
            python.push_back(py * 1000);
            ratios.push_back(py / t);
        }
    }
    launcher::Process::setWakeHook(nullptr);
    close(wakeFd);
    wakeFd = -1;
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    state.counters["rate_median"] = median(ratios);
    state.counters["rate_worst"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["ours_median_ms"] = median(ours);
    state.counters["ours_min_ms"] = *std::min_element(ours.begin(), ours.end());
    state.counters["python_median_ms"] = median(python);
    state.counters["python_min_ms"] = *std::min_element(python.begin(), python.end());
}

}  // namespace

BENCHMARK(BM_TakeLinesWakeHook)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PythonForLine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_TakeLinesFramePoll)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawPipeBaseline)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CaptureBesidePython)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
