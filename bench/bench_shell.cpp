// The launcher program as a whole, in a copy of the demo port on lavapipe:
// start-up to the first saved frame (--screenshot --frames 1, the whole
// process) beside the floor of one offscreen frame of the renderer alone in
// a fresh process, and an idle --hidden run on a private Xvfb with the
// frames and process CPU of its summary line.
#include "fixtures/spawn.h"
#include "fixtures/test_files.h"
#include "fixtures/x11_harness.h"
#include "gfx/renderer.h"

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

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
    // Runs the launcher to its end; its stdout.
    std::string run(const std::vector<std::string>& args, const std::string& display = "") const {
        std::vector<std::string> argv = {(game / "HBTLauncher").string()};
        argv.insert(argv.end(), args.begin(), args.end());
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
        int status = 0;
        if (pid > 0) waitpid(pid, &status, 0);
        return testfiles::readText(out);
    }
};

Demo& demo() {
    static Demo d;
    return d;
}

void BM_StartupToFirstFrame(benchmark::State& state) {
    if (!demo().ready) return state.SkipWithError("no demo folder");
    const std::string shot = (demo().tmp.path / "first.png").string();
    for (auto _ : state) demo().run({"--screenshot", shot, "--frames", "1"});
}
BENCHMARK(BM_StartupToFirstFrame)
    ->Iterations(1)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The floor: a fresh process that creates an instance, a device and one
// offscreen 1100 x 700 frame, and reads it back.
void BM_VulkanFloor(benchmark::State& state) {
    for (auto _ : state) {
        const pid_t pid = fork();
        if (pid == 0) {
            const std::string manifest = lavapipeManifest();
            setenv("VK_DRIVER_FILES", manifest.c_str(), 1);
            setenv("VK_ICD_FILENAMES", manifest.c_str(), 1);
            std::string error;
            if (!gfx::initRenderer(nullptr, 1100, 700, error)) _exit(1);
            gfx::render(0xFF000000u, 1100, 700);
            std::vector<std::uint8_t> pixels;
            int w = 0, h = 0;
            const bool ok = gfx::readPixels(pixels, w, h);
            gfx::destroyRenderer();
            _exit(ok ? 0 : 1);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("no renderer");
    }
}
BENCHMARK(BM_VulkanFloor)
    ->Iterations(1)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Ten seconds of an idle hidden run once the PC check has answered: the
// frames drawn and the process CPU of its summary line.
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
