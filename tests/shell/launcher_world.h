// The launcher program in a temporary copy of the demo port, as the tests
// that run it whole share it: the launcher beside the port's tools and the
// demo disc, a private HOME and data folder, no display and no session bus,
// lavapipe with validation on. Runs are waited for, with their status,
// stdout and stderr; a run that reports a validation message fails the test.
// The including target defines HBT_DEMO_PORT, HBT_LAUNCHER_BINARY,
// HBT_DEMO_DISC_MAKER and HBT_PNG_READER (tests/shell/png/decode_png.py).
#pragma once

#include "fixtures/spawn.h"
#include "fixtures/test_files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace launchtest {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using Env = testfiles::EnvVars;
using testfiles::readText;

// The Vulkan driver manifest of lavapipe, or empty when it is not installed.
inline std::string lavapipeManifest() {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/usr/share/vulkan/icd.d", ec))
        if (e.path().filename().string().rfind("lvp_icd", 0) == 0) return e.path().string();
    return "";
}

struct Launch {
    pid_t pid = -1;
    int status = -1;
    std::string out, err;
};

// The demo port with the launcher beside its tools and the demo disc.
class World {
public:
    World() {
        if (tmp_.path.empty()) return;
        root_ = fs::canonical(tmp_.path);
        game_ = root_ / "game";
        std::error_code ec;
        fs::copy(HBT_DEMO_PORT, game_, fs::copy_options::recursive, ec);
        if (ec) return;
        fs::remove_all(game_ / "build", ec);
        fs::remove_all(game_ / "tools" / "__pycache__", ec);
        fs::copy_file(HBT_LAUNCHER_BINARY, game_ / "HBTLauncher", ec);
        if (ec || !testfiles::askNoFreeSpace(game_)) return;
        fs::create_directories(root_ / "home", ec);
        const std::string disc = std::string("'" HBT_DEMO_DISC_MAKER "' '") +
                                 (game_ / "DEMO.iso").string() + "' >/dev/null";
        ready_ = std::system(disc.c_str()) == 0;
    }
    bool ready() const { return ready_; }
    // The launcher's reduced-motion setting: the backdrop stands still, so a
    // window draws only when something happens. Tests that time their input
    // by frames, or a tool by the run's length, use it so the software
    // rasteriser's animated frames cannot starve them on a loaded machine.
    bool stillBackdrop() const {
        return testfiles::writeFile(game_ / "build" / "launcher.ini", "reduce_motion=1\n");
    }
    // The PC check is refused at start-up (a script others may write), so
    // its answer is there before the first frame: a run is ready at the same
    // virtual time however fast the check would have run.
    bool answerPcCheckAtStart() const {
        std::error_code ec;
        fs::permissions(game_ / "tools" / "doctor.py", fs::perms::others_write,
                        fs::perm_options::add, ec);
        return !ec;
    }
    const fs::path& root() const { return root_; }
    const fs::path& game() const { return game_; }

    std::vector<std::string> environment(const Env& extra) const {
        Env vars = {{"HOME", (root_ / "home").string()},
                    {"XDG_CONFIG_HOME", (root_ / "home" / ".config").string()},
                    {"XDG_DATA_HOME", (root_ / "home" / ".local" / "share").string()},
                    {"XDG_RUNTIME_DIR", ""},
                    {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"},
                    {"PCT_DATA_DIR", (root_ / "data").string()},
                    {"PCT_BUILD_DIR", ""},
                    {"PCT_INSTALL_DIR", ""},
                    {"PCT_SELFTEST_NO_GPU", ""},
                    {"PCT_DEMO_BUILD_SECONDS", "1"},
                    {"DISPLAY", ""},
                    {"WAYLAND_DISPLAY", ""},
                    {"PCT_LAUNCHER_VIDEO", ""},
                    {"VK_DRIVER_FILES", lavapipeManifest()},
                    {"VK_ICD_FILENAMES", lavapipeManifest()},
                    {"PCT_LAUNCHER_VK_DEBUG", "1"}};
        // Under the sanitizers the launcher's own leaks are checked in-process
        // (run_loop_test): here the Vulkan driver and fontconfig, unloaded or
        // left at exit, hold allocations no suppression can name.
        const char* asan = std::getenv("ASAN_OPTIONS");
        vars.emplace_back("ASAN_OPTIONS", std::string(asan ? asan : "") + ":detect_leaks=0");
        vars.insert(vars.end(), extra.begin(), extra.end());
        return testfiles::environmentWith(vars);
    }

    // Another build of the launcher beside the first, under `name`.
    bool addProgram(const fs::path& from, const std::string& name) const {
        std::error_code ec;
        fs::copy_file(from, game_ / name, fs::copy_options::overwrite_existing, ec);
        return !ec;
    }

    Launch start(const Args& args, const Env& extra = {},
                 const std::string& program = "HBTLauncher") const {
        std::vector<std::string> argStrings = {(game_ / program).string()};
        argStrings.insert(argStrings.end(), args.begin(), args.end());
        Launch r;
        r.pid = testfiles::spawnWithFiles(argStrings, environment(extra), root_.string(),
                                          (root_ / "stdout.txt").string(),
                                          (root_ / "stderr.txt").string());
        return r;
    }

    // Waits for the run's end. A hang is killed after ten minutes: far
    // beyond what any run here takes on a machine loaded twice over.
    void finish(Launch& r) const {
        const auto start = std::chrono::steady_clock::now();
        int status = 0;
        while (waitpid(r.pid, &status, WNOHANG) != r.pid) {
            if (std::chrono::steady_clock::now() - start > std::chrono::minutes(10)) {
                ::kill(r.pid, SIGKILL);
                waitpid(r.pid, &status, 0);
                ADD_FAILURE() << "the launcher did not end";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.out = readText(root_ / "stdout.txt");
        r.err = readText(root_ / "stderr.txt");
        EXPECT_EQ(r.err.find("Validation"), std::string::npos) << r.err;
    }

    Launch run(const Args& args, const Env& extra = {},
               const std::string& program = "HBTLauncher") const {
        Launch r = start(args, extra, program);
        finish(r);
        return r;
    }

private:
    testfiles::TempDir tmp_;
    fs::path root_, game_;
    bool ready_ = false;
};

// A picture read back: RGBA bytes, rows from the top.
struct Picture {
    int w = 0, h = 0;
    std::vector<std::uint8_t> pixels;
    std::uint32_t at(int x, int y) const {
        const std::size_t i = (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4;
        return std::uint32_t(pixels[i]) | std::uint32_t(pixels[i + 1]) << 8 |
               std::uint32_t(pixels[i + 2]) << 16 | std::uint32_t(pixels[i + 3]) << 24;
    }
};

// Through the independent reader of tests/shell/png.
inline bool decode(const fs::path& file, Picture& p) {
    const fs::path out = file.string() + ".raw";
    const std::string cmd =
        "/usr/bin/python3 '" HBT_PNG_READER "' '" + file.string() + "' '" + out.string() + "'";
    const int rc = std::system(cmd.c_str());
    if (rc == -1 || !WIFEXITED(rc) || WEXITSTATUS(rc) != 0) return false;
    const std::string all = readText(out);
    const std::size_t nl = all.find('\n');
    if (nl == std::string::npos || std::sscanf(all.c_str(), "%d %d", &p.w, &p.h) != 2) return false;
    p.pixels.assign(all.begin() + static_cast<std::ptrdiff_t>(nl + 1), all.end());
    return p.pixels.size() == std::size_t(p.w) * std::size_t(p.h) * 4;
}

}  // namespace launchtest
