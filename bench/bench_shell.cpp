// The launcher program as a whole, in a copy of the demo port on lavapipe:
// start-up to the first saved frame (--screenshot --frames 1, the whole
// process) beside the floor of a bare exec'd Vulkan program, and an idle
// --hidden run on a private Xvfb with the frames and process CPU of its
// summary line.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/gfx/xvfb.h"
#include "tests/support/spawn.h"
#include "tests/support/test_files.h"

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
    // Runs `argv` to its end in the demo's environment; its stdout, and its
    // exit status in `status`.
    std::string exec(const std::vector<std::string>& argv, const std::string& display,
                     int& status) const {
        const std::string manifest = lavapipeManifest();
        const testfiles::EnvVars vars = {{"HOME", tmp.path.string()},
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
        const std::string out = (tmp.path / "out.txt").string();
        const pid_t pid = testfiles::spawnWithFiles(argv, testfiles::environmentWith(vars),
                                                    tmp.path.string(), out, "/dev/null");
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

// Ten seconds of an idle hidden run once the PC check has answered: the
// frames drawn and the process CPU of its summary line.
void BM_HiddenIdle(benchmark::State& state) {
    rendertest::Xvfb xvfb("1280x800x24");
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
