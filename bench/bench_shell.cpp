// The launcher program as a whole, in a copy of the demo port on lavapipe:
// start-up to the first saved frame (--screenshot --frames 1, the whole
// process) beside the floor of a bare exec'd Vulkan program; an idle shown
// window on Xvfb beside one on weston, once start-up has settled; and an
// idle --hidden run on a private Xvfb with the frames and process CPU of its
// summary line.
#include "fixtures/spawn.h"
#include "fixtures/test_files.h"
#include "fixtures/wayland_harness.h"
#include "fixtures/x11_harness.h"
#include "gfx/renderer.h"

#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

std::string lavapipeManifest() {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/usr/share/vulkan/icd.d", ec))
        if (e.path().filename().string().rfind("lvp_icd", 0) == 0) return e.path().string();
    return "";
}

// The demo port with the launcher beside its tools.
struct Demo {
    testfiles::TempDir tmp;
    fs::path game;
    bool ready = false;
    Demo() {
        game = tmp.path / "game";
        std::error_code ec;
        fs::copy(HBT_DEMO_PORT, game, fs::copy_options::recursive, ec);
        fs::remove_all(game / "build", ec);
        fs::copy_file(HBT_LAUNCHER_BINARY, game / "HBTLauncher", ec);
        ready = !ec;
    }
    // Starts `argv` in the demo's environment with `extra` on top; its pid.
    pid_t spawn(const std::vector<std::string>& argv, const std::string& display,
                const testfiles::EnvVars& extra = {}) const {
        const std::string manifest = lavapipeManifest();
        testfiles::EnvVars vars = {{"HOME", tmp.path.string()},
                                   {"PCT_DATA_DIR", (tmp.path / "data").string()},
                                   {"DISPLAY", display},
                                   {"WAYLAND_DISPLAY", ""},
                                   {"PCT_LAUNCHER_VIDEO", display.empty() ? "" : "x11"},
                                   {"VK_DRIVER_FILES", manifest},
                                   {"VK_ICD_FILENAMES", manifest},
                                   {"PCT_LAUNCHER_VK_DEBUG", ""},
                                   // Debian's interpreter: a wrapper such as a
                                   // pyenv shim would be most of the start-up.
                                   {"PATH", "/usr/bin:/bin"}};
        vars.insert(vars.end(), extra.begin(), extra.end());
        return testfiles::spawnWithFiles(argv, testfiles::environmentWith(vars), tmp.path.string(),
                                         (tmp.path / "out.txt").string(), "/dev/null");
    }
    // Runs `argv` to its end in the demo's environment; its stdout, and its
    // exit status in `status`.
    std::string exec(const std::vector<std::string>& argv, const std::string& display,
                     int& status) const {
        const pid_t pid = spawn(argv, display);
        const std::string out = (tmp.path / "out.txt").string();
        status = -1;
        if (pid > 0) waitpid(pid, &status, 0);
        return testfiles::readText(out);
    }
    // Runs the launcher to its end; its stdout.
    std::string run(const std::vector<std::string>& args, const std::string& display = "") const {
        std::vector<std::string> argv = {(game / "HBTLauncher").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        int status = 0;
        return exec(argv, display, status);
    }
};

Demo& demo() {
    static Demo d;
    return d;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Start-up to the first saved frame (--screenshot --frames 1, the whole
// process) beside its floor, a bare exec'd program that makes an instance
// and a device, clears one 1100 x 700 image and reads it back; ten rounds,
// the two interleaved.
void BM_StartupBesideFloor(benchmark::State& state) {
    if (!demo().ready) return state.SkipWithError("no demo folder");
    const std::string shot = (demo().tmp.path / "first.png").string();
    std::vector<double> launcher, floor;
    for (auto _ : state) {
        for (int round = 0; round < 10; ++round) {
            int status = 0;
            auto t0 = Clock::now();
            demo().exec({HBT_VULKAN_FLOOR}, "", status);
            auto t1 = Clock::now();
            if (status != 0) return state.SkipWithError("the floor program failed");
            demo().run({"--screenshot", shot, "--frames", "1"});
            auto t2 = Clock::now();
            floor.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            launcher.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        }
    }
    state.counters["launcher_median_ms"] = median(launcher);
    state.counters["launcher_min_ms"] = *std::min_element(launcher.begin(), launcher.end());
    state.counters["floor_median_ms"] = median(floor);
    state.counters["floor_min_ms"] = *std::min_element(floor.begin(), floor.end());
    state.counters["beyond_floor_median_ms"] = median(launcher) - median(floor);
}
BENCHMARK(BM_StartupBesideFloor)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The CPU time of every thread of a process so far, in seconds (clock-tick
// resolution), and its threads' context switches (each a wake-up or a
// preemption).
struct ProcessUse {
    double cpu = 0;
    long long wakeups = 0;
};

ProcessUse processUse(pid_t pid) {
    ProcessUse use;
    const double tick = double(sysconf(_SC_CLK_TCK));
    std::error_code ec;
    const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& t : fs::directory_iterator(tasks, ec)) {
        const std::string stat = testfiles::readText(t.path() / "stat");
        const std::size_t close = stat.rfind(')');
        unsigned long long user = 0, system = 0;
        if (close != std::string::npos &&
            std::sscanf(stat.c_str() + close + 1,
                        " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user,
                        &system) == 2)
            use.cpu += double(user + system) / tick;
        const std::string status = testfiles::readText(t.path() / "status");
        for (const char* key : {"voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:"}) {
            const std::size_t at = status.find(std::string("\n") + key);
            long long n = 0;
            if (at != std::string::npos &&
                std::sscanf(status.c_str() + at + 1 + std::strlen(key), "%lld", &n) == 1)
                use.wakeups += n;
        }
    }
    return use;
}

// The shown window once start-up has settled (the PC check answered, the
// first frames drawn: a second in which the process used no clock tick), for
// five seconds: its CPU time and wake-ups. Negative when it never settled.
// The first second always holds the start-up.
ProcessUse idleWindow(const testfiles::EnvVars& env) {
    const pid_t pid = demo().spawn({(demo().game / "HBTLauncher").string()}, "", env);
    ProcessUse result{-1, -1};
    if (pid <= 0) return result;
    ProcessUse last = processUse(pid);
    for (int i = 0; i < 40; ++i) {
        usleep(1000000);
        const ProcessUse now = processUse(pid);
        const bool settled = i > 0 && now.cpu - last.cpu < 0.002;
        last = now;
        if (!settled) continue;
        usleep(5000000);
        const ProcessUse end = processUse(pid);
        result = {end.cpu - last.cpu, end.wakeups - last.wakeups};
        break;
    }
    ::kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    return result;
}

// An idle shown window on Xvfb and on weston (in its own Xvfb), three
// rounds, the two interleaved: CPU time and wake-ups in five seconds.
void BM_WindowIdle(benchmark::State& state) {
    if (!demo().ready) return state.SkipWithError("no demo folder");
    x11test::Xvfb xvfb("1280x800x24");
    wltest::Weston weston;
    if (xvfb.display().empty() || !weston.error().empty())
        return state.SkipWithError("no Xvfb or no weston");
    const testfiles::EnvVars onX11 = {{"DISPLAY", xvfb.display()}, {"PCT_LAUNCHER_VIDEO", "x11"}};
    const testfiles::EnvVars onWayland = {{"WAYLAND_DISPLAY", weston.socket()},
                                          {"XDG_RUNTIME_DIR", weston.runtimeDir()},
                                          {"PCT_LAUNCHER_VIDEO", "wayland"}};
    std::vector<double> x11Cpu, waylandCpu, x11Wakeups, waylandWakeups;
    for (auto _ : state) {
        for (int round = 0; round < 3; ++round) {
            const ProcessUse x = idleWindow(onX11);
            const ProcessUse w = idleWindow(onWayland);
            if (x.cpu < 0 || w.cpu < 0) return state.SkipWithError("the window never settled");
            x11Cpu.push_back(x.cpu * 1000);
            waylandCpu.push_back(w.cpu * 1000);
            x11Wakeups.push_back(double(x.wakeups));
            waylandWakeups.push_back(double(w.wakeups));
        }
    }
    state.counters["x11_cpu_median_ms"] = median(x11Cpu);
    state.counters["x11_cpu_min_ms"] = *std::min_element(x11Cpu.begin(), x11Cpu.end());
    state.counters["x11_wakeups_median"] = median(x11Wakeups);
    state.counters["wayland_cpu_median_ms"] = median(waylandCpu);
    state.counters["wayland_cpu_min_ms"] = *std::min_element(waylandCpu.begin(), waylandCpu.end());
    state.counters["wayland_wakeups_median"] = median(waylandWakeups);
}
BENCHMARK(BM_WindowIdle)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// Ten seconds of a hidden run from its first frame on, the PC check's
// answer included (BM_WindowIdle is the settled window): the frames drawn
// and the process CPU of its summary line.
void BM_HiddenIdle(benchmark::State& state) {
    x11test::Xvfb xvfb("1280x800x24");
    if (!demo().ready || xvfb.display().empty()) return state.SkipWithError("no Xvfb");
    long long frames = 0;
    double cpu = 0, average = 0, worst = 0, renderer = 0, seconds = 0;
    for (auto _ : state) {
        const std::string out = demo().run({"--hidden", "--quit-after", "10"}, xvfb.display());
        if (std::sscanf(out.c_str(),
                        "frames drawn: %lld in %lf s; frame %lf ms average (renderer %lf), %lf ms "
                        "worst; process CPU %lf ms",
                        &frames, &seconds, &average, &renderer, &worst, &cpu) != 6)
            state.SkipWithError(("no summary: " + out).c_str());
    }
    state.counters["frames"] = double(frames);
    state.counters["cpu_ms"] = cpu;
    state.counters["frame_avg_ms"] = average;
    state.counters["frame_worst_ms"] = worst;
}
BENCHMARK(BM_HiddenIdle)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
