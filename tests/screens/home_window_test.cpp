// Home in the launcher's own window on a private Xvfb, driven with XTEST:
// Play starts the stand-in game, which ends with status 5, and "Open the
// log" on the last-run panel hands the game's log to a recording xdg-open on
// PATH. The buttons are found by their colours on the screen: Play's accent
// fill, the panel's danger stripe.
#include "fixtures/spawn.h"
#include "fixtures/test_files.h"
#include "fixtures/x11_harness.h"
#include "tests/platform/stub_programs.h"
#include "ui/palette.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// Last: X.h defines None and Bool as macros.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace fs = std::filesystem;

namespace {

std::string lavapipeManifest() {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/usr/share/vulkan/icd.d", ec))
        if (e.path().filename().string().rfind("lvp_icd", 0) == 0) return e.path().string();
    return "";
}

struct Rgb {
    int r, g, b;
};
int distance(Rgb a, std::uint32_t palette) {
    return std::abs(a.r - int(palette & 0xFF)) + std::abs(a.g - int(palette >> 8 & 0xFF)) +
           std::abs(a.b - int(palette >> 16 & 0xFF));
}

// Polls `done` every 50 ms for up to `seconds`.
bool waitUntil(const std::function<bool()>& done, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

class HomeWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (lavapipeManifest().empty()) GTEST_SKIP() << "no lavapipe";
        if (testfiles::hostPython().empty()) GTEST_SKIP() << "no Python 3.8";
        ASSERT_FALSE(tmp.path.empty());
        root = fs::canonical(tmp.path);
        game = root / "game";
        std::error_code ec;
        fs::copy(HBT_DEMO_PORT, game, fs::copy_options::recursive, ec);
        ASSERT_FALSE(ec) << ec.message();
        fs::remove_all(game / "build", ec);
        fs::remove_all(game / "tools" / "__pycache__", ec);
        fs::copy_file(HBT_LAUNCHER_BINARY, game / "HBTLauncher", ec);
        ASSERT_FALSE(ec) << ec.message();
        const std::string disc = std::string("'" HBT_DEMO_DISC_MAKER "' '") +
                                 (game / "DEMO.iso").string() + "' >/dev/null";
        ASSERT_EQ(std::system(disc.c_str()), 0);
        bin = root / "bin";
        records = root / "records";
        fs::create_directories(bin);
        fs::create_directories(records);
        stubs::installRecorder(bin, "xdg-open");
        ASSERT_FALSE(xvfb.display().empty());
        display = XOpenDisplay(xvfb.display().c_str());
        ASSERT_NE(display, nullptr);
    }
    void TearDown() override {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            int status = 0;
            waitpid(pid, &status, 0);
        }
        if (display) XCloseDisplay(display);
    }

    std::vector<std::string> environment() const {
        const char* asan = std::getenv("ASAN_OPTIONS");
        return testfiles::environmentWith(
            {{"HOME", (root / "home").string()},
             {"XDG_CONFIG_HOME", (root / "home" / ".config").string()},
             {"XDG_DATA_HOME", (root / "home" / ".local" / "share").string()},
             {"XDG_RUNTIME_DIR", ""},
             {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"},
             {"PCT_DATA_DIR", (root / "data").string()},
             {"PCT_BUILD_DIR", ""},
             {"PCT_INSTALL_DIR", ""},
             {"PCT_DEMO_BUILD_SECONDS", "0"},
             {"PCT_DEMO_GAME", "exit:5"},
             {"PATH", bin.string() + ":/usr/bin:/bin"},
             {stubs::kRecordVar, records.string()},
             {"DISPLAY", xvfb.display()},
             {"WAYLAND_DISPLAY", ""},
             {"PCT_LAUNCHER_VIDEO", "x11"},
             {"VK_DRIVER_FILES", lavapipeManifest()},
             {"VK_ICD_FILENAMES", lavapipeManifest()},
             // The Vulkan driver and fontconfig hold allocations at exit
             // that no suppression can name.
             {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":detect_leaks=0"}});
    }
    int runToEnd(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {(game / "HBTLauncher").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        const pid_t p =
            testfiles::spawnWithFiles(argv, environment(), game.string(),
                                      (root / "out.txt").string(), (root / "err.txt").string());
        int status = 0;
        waitpid(p, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // The first and last row of the first run of `colour`, at least
    // `minRows` long, down the column x.
    bool findRun(Window w, int x, std::uint32_t colour, int tolerance, int minRows, int& top,
                 int& bottom) {
        top = bottom = -1;
        XImage* image = XGetImage(display, w, x, 0, 1, 700, AllPlanes, ZPixmap);
        if (!image) return false;
        int start = -1;
        for (int y = 0; y <= 700 && top < 0; ++y) {
            bool near = false;
            if (y < 700) {
                const unsigned long p = XGetPixel(image, 0, y);
                near = distance({int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF)}, colour) <=
                       tolerance;
            }
            if (near && start < 0) start = y;
            if (!near && start >= 0) {
                if (y - start >= minRows) {
                    top = start;
                    bottom = y - 1;
                }
                start = -1;
            }
        }
        XDestroyImage(image);
        return top >= 0;
    }
    void click(Window w, int x, int y) {
        int rx = 0, ry = 0;
        Window child;
        XTranslateCoordinates(display, w, DefaultRootWindow(display), x, y, &rx, &ry, &child);
        XTestFakeMotionEvent(display, DefaultScreen(display), rx, ry, CurrentTime);
        XFlush(display);
        // The launcher sees the pointer in one frame and the press in a later one.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XFlush(display);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XFlush(display);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }

    testfiles::TempDir tmp;
    fs::path root, game, bin, records;
    x11test::Xvfb xvfb{"1280x800x24"};
    Display* display = nullptr;
    pid_t pid = -1;
};

TEST_F(HomeWindow, PlayThenOpenTheLogOfTheGameThatEndedBadly) {
    ASSERT_EQ(runToEnd({"--build", "--iso", "DEMO.iso"}), 0);
    ASSERT_TRUE(testfiles::writeText(game / "build" / "launcher.ini", "after_launch=stay\n"));
    const fs::path gameLog = game / "build" / "run" / "launcher_game.log";

    pid = testfiles::spawnWithFiles({(game / "HBTLauncher").string()}, environment(), game.string(),
                                    (root / "out.txt").string(), (root / "err.txt").string());
    Window w = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            w = x11test::findWindow(display, "CRN: Harbor Bay Tales - Launcher");
            XWindowAttributes a;
            return w && XGetWindowAttributes(display, w, &a) && a.map_state == IsViewable;
        },
        60));
    // Home's column starts at 7% of the width; Play is the accent-filled
    // button there once the fresh check has answered (disabled it is dimmer).
    const int left = 77;
    int top = -1, bottom = -1;
    ASSERT_TRUE(waitUntil(
        [&] { return findRun(w, left + 12, ui::darkPalette.accent, 60, 30, top, bottom); }, 60))
        << "no Play button on Home";
    ASSERT_TRUE(waitUntil(
        [&] {
            click(w, left + 30, (top + bottom) / 2);
            return fs::exists(gameLog);
        },
        60))
        << "Play did not start the game";

    // The game ends at once with status 5: the last-run panel's stripe, and
    // "Open the log" 44 px above its bottom, 16 px in.
    int panelTop = -1, panelBottom = -1;
    ASSERT_TRUE(waitUntil(
        [&] { return findRun(w, left + 1, ui::darkPalette.danger, 40, 60, panelTop, panelBottom); },
        30))
        << "no last-run panel";
    // A loaded machine may draw a frame slower than the click takes, and a
    // press seen in the frame that first sees the pointer is no click:
    // click again until the desktop is asked.
    ASSERT_TRUE(waitUntil(
        [&] {
            click(w, left + 16 + 30, panelBottom + 1 - 44 + 17);
            return !stubs::records(records).empty();
        },
        60))
        << "Open the log asked nothing of the desktop";
    const std::vector<stubs::Record> opened = stubs::waitForRecords(records, "xdg-open", 1);
    ASSERT_GE(opened.size(), 1u);
    EXPECT_EQ(opened[0].argv, (std::vector<std::string>{"xdg-open", gameLog.string()}));
    EXPECT_EQ(opened[0].firstArgKind, "file");
}

}  // namespace
