// The launcher program in a temporary copy of the demo port: scripted
// screenshots on lavapipe (validation on) read back by an independent PNG
// reader, the self-test, and the window on a private Xvfb (closed through
// WM_DELETE_WINDOW, read back, its display taken away mid-run). Every run
// fails on a validation message in its stderr.
#include "fixtures/spawn.h"
#include "fixtures/test_files.h"
#include "fixtures/wayland_harness.h"
#include "fixtures/x11_harness.h"
#include "tests/shell/launcher_world.h"
#include "ui/palette.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>
// Last: X.h defines None and Bool as macros.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace fs = std::filesystem;

namespace {

using Args = std::vector<std::string>;
using Env = testfiles::EnvVars;
using testfiles::readText;

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

using launchtest::Launch;
using launchtest::lavapipeManifest;
using launchtest::World;

using launchtest::decode;
using launchtest::Picture;

// Each channel within `tolerance` of the colour's.
bool near(std::uint32_t got, std::uint32_t want, int tolerance) {
    for (int shift = 0; shift < 24; shift += 8) {
        if (std::abs(int(got >> shift & 0xFF) - int(want >> shift & 0xFF)) > tolerance)
            return false;
    }
    return true;
}

// The backdrop's gradient of the theme: its top colour in the top-left
// corner, the background at the bottom-right, where the glows are faint and
// no collage reaches.
void expectBackdrop(const Picture& p, const ui::Palette& theme) {
    EXPECT_PRED3(near, p.at(0, 0), theme.backdropTop, 2);
    EXPECT_PRED3(near, p.at(p.w - 1, p.h - 1), theme.background, 6);
}

class Screenshot : public testing::Test {
protected:
    void SetUp() override {
        if (lavapipeManifest().empty()) GTEST_SKIP() << "no lavapipe";
        ASSERT_TRUE(world.ready());
    }
    std::string shot(const char* name) const { return (world.root() / name).string(); }
    World world;
};

// Without options beyond the file: the fresh check, 3.0 s, the dark theme.
TEST_F(Screenshot, BackdropInBothThemesAtScalesOneAndTwo) {
    struct Row {
        Args options;
        double wait;
        int w, h;
        const ui::Palette& theme;
    } rows[] = {
        {{}, 3.0, 1100, 700, ui::darkPalette},
        {{"--theme", "light", "--scale", "2", "--wait", "0.5"}, 0.5, 2200, 1400, ui::lightPalette},
        {{"--theme", "dark", "--scale", "2", "--wait", "0.5"}, 0.5, 2200, 1400, ui::darkPalette},
        {{"--theme", "light", "--wait", "0.5"}, 0.5, 1100, 700, ui::lightPalette},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.options));
        Args args = {"--screenshot", shot("a.png")};
        args.insert(args.end(), row.options.begin(), row.options.end());
        const Launch r = world.run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        // Never before the wait; later when this run's PC check answers later.
        const std::string head = "screenshot: " + shot("a.png") + " (";
        ASSERT_EQ(r.out.rfind(head, 0), 0u) << r.out;
        EXPECT_GE(std::atof(r.out.c_str() + head.size()), row.wait) << r.out;
        Picture p;
        ASSERT_TRUE(decode(shot("a.png"), p));
        EXPECT_EQ(p.w, row.w);
        EXPECT_EQ(p.h, row.h);
        expectBackdrop(p, row.theme);
    }
}

TEST_F(Screenshot, FramesAndIntervalsAreNumbered) {
    // The final picture's time below is the wait's alone.
    ASSERT_TRUE(world.answerPcCheckAtStart());
    Launch r = world.run({"--screenshot", shot("f.png"), "--frames", "3", "--size", "64x48"});
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char* name : {"f-000.png", "f-001.png", "f-002.png"}) {
        Picture p;
        EXPECT_TRUE(decode(shot(name), p)) << name;
        EXPECT_EQ(p.w, 64);
    }
    EXPECT_FALSE(fs::exists(shot("f.png")));
    EXPECT_FALSE(fs::exists(shot("f-003.png")));

    r = world.run(
        {"--screenshot", shot("e.png"), "--every", "0.5", "--wait", "1.2", "--size", "64x48"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The first at the loop's first frame, then every half second of the
    // virtual clock, then the final one once ready.
    EXPECT_EQ(r.out.rfind("screenshot: " + shot("e-000.png") + " (0.0 s)\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find(shot("e-002.png") + " (1.0 s)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("screenshot: " + shot("e.png") + " (1.2 s)\n"), std::string::npos);
    EXPECT_TRUE(fs::exists(shot("e.png")));
}

// A screenshot run rasterises only the frames it saves. What the frames in
// between put into the glyph and image atlases (the backdrop's pictures, the
// text of the first frames) still reaches the saved picture: its bytes are
// those of the same run rasterising every frame.
TEST_F(Screenshot, SavedPicturesAreThoseOfARunThatRasterisesEveryFrame) {
    ASSERT_TRUE(world.addProgram(HBT_EVERY_FRAME_LAUNCHER, "EveryFrame"));
    ASSERT_TRUE(world.answerPcCheckAtStart());
    struct Row {
        const char* name;
        Args options;
    } rows[] = {
        {"home with the backdrop, and interval pictures",
         {"--screen", "home", "--wait", "0.3", "--every", "0.15"}},
        {"a setup step", {"--step", "1", "--wait", "0.2"}},
        {"the task screen", {"--demo", "running", "--wait", "0.2"}},
        {"a sheet", {"--screen", "sheet:settings", "--wait", "0.2"}},
        {"a dialog", {"--screen", "dialog:cancel", "--demo", "running", "--wait", "0.2"}},
        {"three frames across a sheet's slide",
         {"--screen", "home", "--then", "sheet:help", "--at", "0.1", "--frames", "3"}},
    };
    // The pictures a run saved, by name, with their bytes.
    const auto saved = [](const Launch& r, const fs::path& folder) {
        std::vector<std::pair<std::string, std::string>> out;
        const std::string head = "screenshot: " + folder.string() + "/";
        for (std::size_t at = 0; (at = r.out.find(head, at)) != std::string::npos; ++at) {
            const std::size_t from = at + head.size();
            const std::string name = r.out.substr(from, r.out.find(' ', from) - from);
            out.emplace_back(name, readText(folder / name));
        }
        return out;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::pair<std::string, std::string>> pictures[2];
        for (int every = 0; every < 2; ++every) {
            const fs::path folder = world.root() / (every ? "every" : "saved");
            fs::create_directories(folder);
            Args args = {"--screenshot", (folder / "a.png").string()};
            args.insert(args.end(), row.options.begin(), row.options.end());
            const Launch r = world.run(args, {}, every ? "EveryFrame" : "HBTLauncher");
            ASSERT_EQ(r.status, 0) << r.err;
            pictures[every] = saved(r, folder);
        }
        ASSERT_FALSE(pictures[0].empty());
        ASSERT_EQ(pictures[0].size(), pictures[1].size());
        for (std::size_t i = 0; i < pictures[0].size(); ++i) {
            EXPECT_EQ(pictures[0][i].first, pictures[1][i].first);
            EXPECT_GT(pictures[0][i].second.size(), 1100u * 700u * 4u);
            EXPECT_TRUE(pictures[0][i].second == pictures[1][i].second)
                << pictures[0][i].first << " differs";
        }
    }
}

TEST_F(Screenshot, APathThatCannotBeWrittenFailsWithoutAPicture) {
    ASSERT_TRUE(testfiles::writeFile(world.root() / "blocker", "a file in the way\n"));
    struct Row {
        std::string path, why;
    } rows[] = {{shot("missing/a.png"), "(No such file or directory)\n"},
                {shot("blocker/a.png"), "(Not a directory)\n"},
                {"", "no file name was given\n"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        const Launch r = world.run({"--screenshot", row.path, "--wait", "0", "--size", "64x48"});
        EXPECT_EQ(r.status, 1);
        // One line that names the picture and says why.
        EXPECT_EQ(r.err.rfind("error: could not save " + row.path + ": ", 0), 0u) << r.err;
        EXPECT_TRUE(r.err.ends_with(row.why)) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.out, "");
    }
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(world.root(), ec))
        EXPECT_NE(e.path().extension(), ".png") << e.path();
}

// A device, a link to one of the launcher's own descriptors (its stdin is
// /dev/null here), or another account's link to one of the user's files at
// the picture's name: refused, left as it was.
TEST_F(Screenshot, ANameThatHoldsNoPictureFileIsRefused) {
    const fs::path victim = world.root() / "home" / ".bashrc";
    ASSERT_TRUE(testfiles::writeFile(victim, "alias ll='ls -l'\n"));
    struct Case {
        const char* name;
        fs::path target;
        uid_t linkOwner;
    };
    const Case cases[] = {
        {"null.png", "/dev/null", ::geteuid()},
        {"stdin.png", "/proc/self/fd/0", ::geteuid()},
        {"planted.png", victim, 12345},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path link = shot(c.name);
        fs::create_symlink(c.target, link);
        ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, gid_t(-1)), 0);
        const Launch r =
            world.run({"--screenshot", link.string(), "--wait", "0", "--size", "64x48"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "error: cannot write " + link.string() + " (not a regular file)\n");
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link), c.target);
    }
    EXPECT_EQ(readText(victim), "alias ll='ls -l'\n");
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// Frames into a missing folder: the first failure ends the run.
TEST_F(Screenshot, ManyFramesIntoAMissingFolderStopAtTheFirst) {
    const std::string path = shot("missing/f.png");
    const Launch r = world.run({"--screenshot", path, "--frames", "100000", "--size", "64x48"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("error: could not save " + shot("missing/f-000.png") + ": ", 0), 0u)
        << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err.substr(0, 500);
}

// A run whose picture is due after the run's own limit is refused at once.
TEST_F(Screenshot, AWaitPastTheRunsLimitIsAUsageError) {
    const Launch r = world.run({"--screenshot", shot("w.png"), "--wait", "20000"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("--wait needs seconds from 0 to 10800 (a screenshot run stops after "
                         "10800 s), not \"20000\""),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(shot("w.png")));
}

TEST_F(Screenshot, ABuildThatFailsGivesStatusOne) {
    const Launch ok = world.run({"--screenshot", shot("ok.png"), "--size", "64x48", "--iso",
                                 (world.game() / "DEMO.iso").string(), "--action", "build"});
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_TRUE(fs::exists(shot("ok.png")));
    ASSERT_TRUE(testfiles::writeFile(world.game() / "tools" / "build.py",
                                     "import sys\nprint('compiler exploded')\nsys.exit(3)\n"));
    const Launch bad = world.run({"--screenshot", shot("bad.png"), "--size", "64x48", "--iso",
                                  (world.game() / "DEMO.iso").string(), "--action", "build"});
    EXPECT_EQ(bad.status, 1) << bad.err;
}

// --- the title bar in pictures ---

// A colour drawn at `alpha` (0..1 of 255) over `below`, per channel.
std::uint32_t over(std::uint32_t colour, std::uint32_t below) {
    const double a = double(colour >> 24) / 255;
    std::uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const double c = double((colour >> shift) & 0xFF), b = double((below >> shift) & 0xFF);
        out |= std::uint32_t(std::lround(c * a + b * (1 - a))) << shift;
    }
    return out;
}

void expectNear(std::uint32_t got, std::uint32_t want, const std::string& what) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int g = int((got >> shift) & 0xFF), w = int((want >> shift) & 0xFF);
        EXPECT_NEAR(g, w, 2) << what << std::hex << ": got " << got << ", want " << want;
    }
}

// The hairline under the bar and the divider are the tint over what lies
// below them; the window buttons' icons are drawn in text2.
TEST_F(Screenshot, TitleBarHairlineDividerAndIcons) {
    struct Row {
        const char* theme;
        int scale;
        const ui::Palette& palette;
    } rows[] = {{"dark", 1, ui::darkPalette},
                {"light", 1, ui::lightPalette},
                {"dark", 2, ui::darkPalette},
                {"light", 2, ui::lightPalette}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.theme << " at scale " << row.scale);
        const Launch r = world.run({"--screenshot", shot("bar.png"), "--wait", "0.3", "--theme",
                                    row.theme, "--scale", std::to_string(row.scale)});
        ASSERT_EQ(r.status, 0) << r.err;
        Picture p;
        ASSERT_TRUE(decode(shot("bar.png"), p));
        const int s = row.scale;
        const std::uint32_t tint = row.palette.tint;
        // In the empty middle of the bar: row 43 (87) is the hairline.
        const int x = 500 * s, bottom = 44 * s - 1;
        expectNear(p.at(x, bottom), over(ui::withAlpha(tint, 0.04f), p.at(x, bottom - 1)),
                   "hairline");
        expectNear(p.at(x, bottom + 1), p.at(x, bottom - 1), "below the hairline");
        // The divider: one pixel wide at x 952 (1904), 14 logical pixels from the top.
        const int dx = 952 * s, dy = 22 * s;
        expectNear(p.at(dx, dy), over(ui::withAlpha(tint, 0.08f), p.at(dx - 1, dy)), "divider");
        expectNear(p.at(dx + 1, dy), p.at(dx - 1, dy), "beside the divider");
        expectNear(p.at(dx, 12 * s), p.at(dx - 1, 12 * s), "above the divider");
        // Each button's most covered pixel lies on the way from the
        // background to text2, most of the way there.
        const std::uint32_t bg = p.at(dx - 1, dy), ink = row.palette.text2;
        for (int centre : {1077, 1031, 985}) {
            int best = -1;
            std::uint32_t strongest = bg;
            for (int yy = (22 - 6) * s; yy <= (22 + 6) * s; ++yy)
                for (int xx = (centre - 6) * s; xx <= (centre + 6) * s; ++xx) {
                    const std::uint32_t c = p.at(xx, yy);
                    const int d = std::abs(int(c & 0xFF) - int(bg & 0xFF)) +
                                  std::abs(int((c >> 8) & 0xFF) - int((bg >> 8) & 0xFF)) +
                                  std::abs(int((c >> 16) & 0xFF) - int((bg >> 16) & 0xFF));
                    if (d > best) {
                        best = d;
                        strongest = c;
                    }
                }
            // The share of text2 the green channel shows, then every channel.
            const double span = double(int((ink >> 8) & 0xFF) - int((bg >> 8) & 0xFF));
            ASSERT_GT(std::abs(span), 20);
            const double share =
                (double((strongest >> 8) & 0xFF) - double((bg >> 8) & 0xFF)) / span;
            EXPECT_GT(share, 0.5) << centre;
            const std::uint32_t mixed = ui::mixColor(bg, ink, float(share));
            expectNear(strongest, mixed, "icon " + std::to_string(centre));
        }
    }
}

// --- self-test ---

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        out.push_back(text.substr(start, nl - start));
    return out;
}

class SelfTest : public Screenshot {};

TEST_F(SelfTest, HealthyDemoPortPassesEveryCheck) {
    const Launch r = world.run({"--self-test", "--iso", (world.game() / "DEMO.iso").string()});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<std::string> l = lines(r.out);
    ASSERT_EQ(l.size(), 10u) << r.out;
    EXPECT_EQ(l[0], "[ok] repository: " + world.game().string());
    EXPECT_EQ(l[1].rfind("[ok] python: ", 0), 0u);
    EXPECT_EQ(l[2], "[ok] scripts: all in tools");
    EXPECT_EQ(l[3], "[ok] doctor.py --json");
    EXPECT_EQ(l[4].rfind("[ok] doctor's next step: ", 0), 0u);
    EXPECT_NE(l[4], "[ok] doctor's next step: ");
    EXPECT_EQ(l[5].rfind("[ok] disc: ", 0), 0u);
    EXPECT_EQ(l[6], "[ok] disc check refuses a missing file");
    EXPECT_EQ(l[7].rfind("[ok] disc check refuses a text file: ", 0), 0u);
    EXPECT_EQ(l[8].rfind("[ok] renderer: ", 0), 0u);
    EXPECT_NE(l[8].find(" (Vulkan 1."), std::string::npos);
    EXPECT_EQ(l[8].substr(l[8].size() - 10), ", FreeType");
    EXPECT_EQ(l[9], "self-test ok");
}

// Links another account planted in the build folder, pointing at the user's
// own files: the report and the disc line go into files of their own.
TEST_F(SelfTest, PlantedLinksInTheBuildFolderAreNotWrittenThrough) {
    const fs::path home = world.root() / "home";
    const fs::path build = world.game() / "build";
    fs::create_directories(build);
    const struct {
        const char* link;
        const char* victim;
    } planted[] = {{"launcher_state.json", ".bashrc"}, {"hbt.ini", ".profile"}};
    for (const auto& p : planted) {
        ASSERT_TRUE(testfiles::writeFile(home / p.victim, "export A=1\r\n"));
        fs::create_symlink(home / p.victim, build / p.link);
        ASSERT_EQ(::lchown((build / p.link).c_str(), 12345, 12345), 0);
    }
    const Launch r = world.run({"--self-test", "--iso", (world.game() / "DEMO.iso").string()});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    for (const auto& p : planted) {
        SCOPED_TRACE(p.link);
        EXPECT_EQ(readText(home / p.victim), "export A=1\r\n");
        EXPECT_FALSE(fs::is_symlink(build / p.link));
    }
    EXPECT_NE(readText(build / "hbt.ini").find("iso="), std::string::npos);
    EXPECT_NE(readText(build / "launcher_state.json").find("\"next\""), std::string::npos);
}

// The PC check's text reaches the terminal escaped: no control sequence
// runs, and a NUL does not cut the line.
TEST_F(SelfTest, OutsideTextIsEscaped) {
    ASSERT_TRUE(
        testfiles::writeFile(world.game() / "tools" / "doctor.py",
                             "import json\nprint(json.dumps({'next': '\\x1b[2Jbuild\\x00x'}))\n"));
    const Launch r = world.run({"--self-test"});
    const std::vector<std::string> l = lines(r.out);
    ASSERT_GE(l.size(), 5u) << r.out;
    EXPECT_EQ(l[4], "[ok] doctor's next step: \\x1b[2Jbuild\\x00x");
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
}

TEST_F(SelfTest, NoRendererFailsUnlessSkippedAndFontsAreCheckedAlone) {
    struct Row {
        const char* noGpu;
        int status;
        const char* rendererLine;
    } rows[] = {
        {"", 1, "[FAIL] renderer: no Vulkan 1.1 driver"},
        {"0", 1, "[FAIL] renderer: no Vulkan 1.1 driver"},
        {"1", 0, "[skip] renderer: no Vulkan 1.1 driver"},
        {"10", 0, "[skip] renderer: no Vulkan 1.1 driver"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.noGpu);
        const Launch r = world.run({"--self-test"}, {{"VK_DRIVER_FILES", "/nonexistent/icd.json"},
                                                     {"VK_ICD_FILENAMES", "/nonexistent/icd.json"},
                                                     {"PCT_SELFTEST_NO_GPU", row.noGpu}});
        EXPECT_EQ(r.status, row.status) << r.out;
        const std::vector<std::string> l = lines(r.out);
        ASSERT_EQ(l.size(), 10u) << r.out;
        EXPECT_EQ(l[7].rfind(row.rendererLine, 0), 0u) << l[7];
        EXPECT_EQ(l[8], "[ok] fonts: FreeType");
        EXPECT_EQ(l[9], row.status == 0 ? "self-test ok" : "self-test FAILED");
    }
}

TEST_F(SelfTest, ACachedReportDecidesNothingWhenTheFreshCheckCannotStart) {
    // A report of an earlier run that says all is well, and a game folder
    // whose scripts are incomplete, so this run's check cannot start.
    ASSERT_TRUE(testfiles::writeFile(world.game() / "build" / "launcher_state.json",
                                     "{\"next\": \"play\"}\n"));
    fs::remove(world.game() / "tools" / "report.py");
    const auto begin = std::chrono::steady_clock::now();
    const Launch r = world.run({"--self-test"});
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_EQ(r.status, 1);
    const std::vector<std::string> l = lines(r.out);
    ASSERT_GE(l.size(), 5u) << r.out;
    EXPECT_EQ(l[2].rfind("[FAIL] ", 0), 0u) << l[2];
    EXPECT_EQ(l[3].rfind("[FAIL] doctor.py --json: ", 0), 0u) << l[3];
    EXPECT_EQ(l[4], "[FAIL] doctor's next step: ");
    // Not the whole minute's wait for a check that never started (a bound
    // against a hang, not a speed figure).
    EXPECT_LT(seconds, 50);
}

// --- the window ---

bool viewable(Display* d, Window w) {
    XWindowAttributes a;
    return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

class WindowRun : public Screenshot {
protected:
    void SetUp() override {
        Screenshot::SetUp();
        if (IsSkipped()) return;
        ASSERT_FALSE(xvfb.display().empty());
        display = XOpenDisplay(xvfb.display().c_str());
        ASSERT_NE(display, nullptr);
    }
    void TearDown() override {
        if (display && !displayGone) XCloseDisplay(display);
    }
    // Polls until the launcher's window is shown (a hang fails after 60 s).
    Window waitForWindow() {
        for (int i = 0; i < 6000; ++i) {
            Window w = x11test::findWindow(display, "CRN: Harbor Bay Tales - Launcher");
            if (w && viewable(display, w)) return w;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return 0;
    }
    // What a window manager sends when the user closes the window.
    void sendDeleteWindow(Window w) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, w, False, NoEventMask, &e);
        XFlush(display);
    }
    x11test::Xvfb xvfb{"1280x800x24"};
    Display* display = nullptr;
    bool displayGone = false;
};

TEST_F(WindowRun, OpensShowsTheBackdropAndClosesOnDeleteWindow) {
    Launch r = world.start({}, {{"DISPLAY", xvfb.display()}, {"PCT_LAUNCHER_VIDEO", "x11"}});
    const Window w = waitForWindow();
    ASSERT_NE(w, 0u);
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(display, w, &a));
    EXPECT_EQ(a.width, 1100);
    EXPECT_EQ(a.height, 700);
    XSizeHints hints;
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(display, w, &hints, &supplied));
    EXPECT_EQ(hints.min_width, 920);
    EXPECT_EQ(hints.min_height, 600);

    // The backdrop's top colour in the corner once the shown window has been
    // drawn (an unmapped window keeps no contents on Xvfb, so the first frame
    // may be redrawn).
    const std::uint32_t top = ui::darkPalette.backdropTop;
    const std::uint32_t want = ((top & 0xFF) << 16) | (top & 0xFF00) | ((top >> 16) & 0xFF);
    std::uint32_t pixel = 0;
    for (int i = 0; i < 500 && !near(pixel, want, 2); ++i) {
        XImage* image = XGetImage(display, w, 0, 0, 1, 1, AllPlanes, ZPixmap);
        ASSERT_NE(image, nullptr);
        pixel = std::uint32_t(XGetPixel(image, 0, 0) & 0xFFFFFF);
        XDestroyImage(image);
        if (!near(pixel, want, 2)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_PRED3(near, pixel, want, 2);

    sendDeleteWindow(w);
    world.finish(r);
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(WindowRun, ResizedToTheMinimumAndTo16384WideItKeepsRunning) {
    Launch r = world.start({}, {{"DISPLAY", xvfb.display()}, {"PCT_LAUNCHER_VIDEO", "x11"}});
    const Window w = waitForWindow();
    ASSERT_NE(w, 0u);
    for (auto [width, height] : {std::pair{920u, 600u}, {16384u, 700u}, {1100u, 700u}}) {
        XResizeWindow(display, w, width, height);
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    // Still there and still answering: it closes as asked.
    ASSERT_EQ(waitpid(r.pid, nullptr, WNOHANG), 0);
    sendDeleteWindow(w);
    world.finish(r);
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(WindowRun, ADisplayThatGoesAwayEndsTheRunWithAnError) {
    Launch r = world.start({}, {{"DISPLAY", xvfb.display()}, {"PCT_LAUNCHER_VIDEO", "x11"}});
    ASSERT_NE(waitForWindow(), 0u);
    XCloseDisplay(display);
    displayGone = true;
    xvfb.kill();
    world.finish(r);
    EXPECT_EQ(r.status, 1) << r.err;
    // Each message once, and nothing from Xlib: no request reaches the dead
    // connection during teardown.
    EXPECT_EQ(occurrences(r.err, "error: the connection to the display was lost\n"), 1u) << r.err;
    EXPECT_EQ(occurrences(r.err, "X11: the connection to the display was lost\n"), 1u) << r.err;
    EXPECT_EQ(r.err.find("Xlib"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("would exceed"), std::string::npos) << r.err;
}

TEST_F(WindowRun, HiddenRunPrintsItsSummary) {
    // A PC check that outlasts the run: the summary says it was still on.
    ASSERT_TRUE(testfiles::writeFile(world.game() / "tools" / "doctor.py",
                                     "import time\ntime.sleep(60)\n"));
    ASSERT_TRUE(world.stillBackdrop());
    const Launch r = world.run({"--hidden", "--quit-after", "1"},
                               {{"DISPLAY", xvfb.display()}, {"PCT_LAUNCHER_VIDEO", "x11"}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("frames drawn: ", 0), 0u) << r.out;
    // The run's length as measured: the second asked for, and a loaded
    // machine's last frame may add a tenth or so.
    EXPECT_TRUE(std::regex_search(r.out, std::regex(" in 1\\.[0-9] s; frame "))) << r.out;
    EXPECT_NE(r.out.find("(doctor.py ran on)\n"), std::string::npos) << r.out;
    EXPECT_EQ(x11test::findWindow(display, "CRN: Harbor Bay Tales - Launcher"),
              0u);  // closed again
}

// A session bus that takes the connection and never answers: the window
// still opens (the portal's settings count as absent) and the run ends.
TEST_F(WindowRun, ASilentSessionBusDoesNotHoldUpTheWindow) {
    const std::string path = (world.root() / "silent-bus").string();
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 16), 0);
    const Launch r = world.run({"--hidden", "--quit-after", "1"},
                               {{"DISPLAY", xvfb.display()},
                                {"PCT_LAUNCHER_VIDEO", "x11"},
                                {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + path}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("frames drawn: ", 0), 0u) << r.out;
    ::close(listener);
}

// A script that starts a child of its own (in its process group), writes
// both ids to `pids`, and on SIGTERM notes it in `log` and exits.
std::string lingeringScript(const fs::path& pids, const fs::path& log) {
    return "import os, signal, subprocess, sys, time\n"
           "child = subprocess.Popen(['sleep', '120'])\n"
           "def stop(sig, frame):\n"
           "    open('" +
           log.string() +
           "', 'a').write('stopped by %d\\n' % sig)\n"
           "    sys.exit(0)\n"
           "signal.signal(signal.SIGTERM, stop)\n"
           "open('" +
           pids.string() +
           ".part', 'w').write('%d %d' % (os.getpid(), child.pid))\n"
           "os.rename('" +
           pids.string() + ".part', '" + pids.string() +
           "')\n"
           "while True:\n"
           "    time.sleep(0.1)\n";
}

// True once `pid` has ended (gone, or a zombie no one has reaped yet); false
// after 30 s.
bool ends(pid_t pid) {
    for (int i = 0; i < 3000; ++i) {
        if (::kill(pid, 0) != 0) return true;
        if (readText("/proc/" + std::to_string(pid) + "/stat").find(") Z") != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// SIGTERM, SIGINT or SIGHUP in a windowed, hidden or screenshot run: the
// running script's whole group is stopped (a child of the script too, which
// no parent-death signal reaches), the run tears down and ends with
// 128 + the signal. The build task gets its SIGTERM first.
TEST_F(WindowRun, StopSignalsStopTheScriptsAndEndTheRun) {
    const fs::path pids = world.root() / "pids";
    const fs::path log = world.root() / "script.log";
    const std::string iso = (world.game() / "DEMO.iso").string();
    struct Case {
        const char* name;
        Args args;
        const char* script;
        int signal;
        bool task;  // the build task, stopped with SIGTERM before the teardown
    };
    const Case cases[] = {
        {"window, SIGTERM", {}, "doctor.py", SIGTERM, false},
        {"hidden, SIGINT", {"--hidden", "--quit-after", "120"}, "doctor.py", SIGINT, false},
        {"screenshot building, SIGHUP",
         {"--screenshot", shot("b.png"), "--size", "64x48", "--iso", iso, "--action", "build"},
         "build.py",
         SIGHUP,
         true},
    };
    const fs::path tools = world.game() / "tools";
    const std::string doctor = readText(tools / "doctor.py");
    const std::string build = readText(tools / "build.py");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        fs::remove(pids, ec);
        fs::remove(log, ec);
        ASSERT_TRUE(testfiles::writeFile(tools / "doctor.py", doctor));
        ASSERT_TRUE(testfiles::writeFile(tools / "build.py", build));
        ASSERT_TRUE(testfiles::writeFile(tools / c.script, lingeringScript(pids, log)));
        Launch r =
            world.start(c.args, {{"DISPLAY", xvfb.display()}, {"PCT_LAUNCHER_VIDEO", "x11"}});
        for (int i = 0; i < 6000 && !fs::exists(pids); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        pid_t script = 0, child = 0;
        ASSERT_EQ(std::sscanf(readText(pids).c_str(), "%d %d", &script, &child), 2);
        ::kill(r.pid, c.signal);
        world.finish(r);
        EXPECT_EQ(r.status, 128 + c.signal) << r.err;
        EXPECT_TRUE(ends(script));
        EXPECT_TRUE(ends(child)) << "the script's child outlived the launcher";
        if (c.task) {
            EXPECT_EQ(readText(log), "stopped by 15\n");
        }
        ::kill(child, SIGKILL);
        ::kill(script, SIGKILL);
    }
}

// A stop signal while the start waits on a display server that answered the
// probe and never answers the connection proper: the PC check's whole group
// is stopped and the launcher ends with 128 + the signal, as from the loop.
TEST_F(WindowRun, StopSignalsEndTheStartWhileTheDisplayDoesNotAnswer) {
    const fs::path pids = world.root() / "pids";
    const fs::path tools = world.game() / "tools";
    const std::string doctor = readText(tools / "doctor.py");
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        std::error_code ec;
        fs::remove(pids, ec);
        ASSERT_TRUE(testfiles::writeFile(tools / "doctor.py",
                                         lingeringScript(pids, world.root() / "script.log")));
        x11test::SilentXServer server(x11test::SilentXServer::Mode::FirstAnswered);
        ASSERT_FALSE(server.display().empty()) << "no free port";
        Launch r = world.start({}, {{"DISPLAY", server.display()}, {"PCT_LAUNCHER_VIDEO", "x11"}});
        // The probe's connection and the one that waits.
        for (int i = 0; i < 6000 && (!fs::exists(pids) || server.accepted() < 2); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(server.accepted(), 2);
        pid_t script = 0, child = 0;
        ASSERT_EQ(std::sscanf(readText(pids).c_str(), "%d %d", &script, &child), 2);
        ::kill(r.pid, sig);
        world.finish(r);
        EXPECT_EQ(r.status, 128 + sig) << r.err;
        EXPECT_TRUE(ends(script));
        EXPECT_TRUE(ends(child)) << "the check's child outlived the launcher";
        ::kill(child, SIGKILL);
        ::kill(script, SIGKILL);
    }
    ASSERT_TRUE(testfiles::writeFile(tools / "doctor.py", doctor));
}

// The title bar's controls clicked with XTEST, under the stand-in window
// manager that records the requests it gets.
class WindowFrame : public WindowRun {
protected:
    void SetUp() override {
        WindowRun::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testfiles::EnvGuard keepDisplay{{"DISPLAY"}};
        setenv("DISPLAY", xvfb.display().c_str(), 1);
        wm = std::make_unique<x11test::Peer>(std::vector<std::string>{HBT_X11_STANDIN, "wm"});
        ASSERT_EQ(wm->readLine([] {}), "READY");
        ASSERT_TRUE(world.stillBackdrop());
    }
    // Window coordinates to the pointer, through the server.
    void pointAt(Window w, int x, int y) {
        int rx = 0, ry = 0;
        Window child;
        XTranslateCoordinates(display, w, DefaultRootWindow(display), x, y, &rx, &ry, &child);
        XTestFakeMotionEvent(display, DefaultScreen(display), rx, ry, CurrentTime);
        XFlush(display);
        // The launcher must see the pointer in one frame and the press in a
        // later one; frames come slowly from a software rasteriser that other
        // tests keep busy.
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    }
    void button(bool down) {
        XTestFakeButtonEvent(display, 1, down, CurrentTime);
        XFlush(display);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
    void click(Window w, int x, int y) {
        pointAt(w, x, y);
        button(true);
        button(false);
    }
    std::unique_ptr<x11test::Peer> wm;
};

TEST_F(WindowFrame, CaptionDragMaximizeAndClose) {
    Launch r = world.start({}, {{"DISPLAY", xvfb.display()}, {"PCT_LAUNCHER_VIDEO", "x11"}});
    const Window w = waitForWindow();
    ASSERT_NE(w, 0u);
    pointAt(w, 450, 22);  // the empty middle of the caption
    button(true);
    EXPECT_EQ(wm->waitFor("MOVERESIZE", [] {}).rfind("MOVERESIZE ", 0), 0u);
    button(false);
    click(w, 1031, 22);
    const std::string state = wm->waitFor("STATE", [] {});
    EXPECT_NE(state.find(" maximized "), std::string::npos) << state;
    click(w, 1077, 22);
    world.finish(r);
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(WindowFrame, MinimizeAsksForTheIconicState) {
    Launch r = world.start({}, {{"DISPLAY", xvfb.display()}, {"PCT_LAUNCHER_VIDEO", "x11"}});
    const Window w = waitForWindow();
    ASSERT_NE(w, 0u);
    click(w, 985, 22);
    EXPECT_EQ(wm->waitFor("CHANGE_STATE", [] {}), "CHANGE_STATE 3");
    // Minimised, it still closes as the window manager asks.
    char hex[32];
    std::snprintf(hex, sizeof hex, "%lx", w);
    wm->send(std::string("close ") + hex);
    world.finish(r);
    EXPECT_EQ(r.status, 0) << r.err;
}

// The same loop on Wayland: weston (x11 backend in its own Xvfb).
TEST_F(Screenshot, HiddenRunOnWayland) {
    wltest::Weston weston;
    ASSERT_EQ(weston.error(), "");
    // A PC check that outlasts the run, so the summary does not depend on
    // how fast a loaded machine runs the real one.
    ASSERT_TRUE(testfiles::writeFile(world.game() / "tools" / "doctor.py",
                                     "import time\ntime.sleep(60)\n"));
    ASSERT_TRUE(world.stillBackdrop());
    const Launch r =
        world.run({"--hidden", "--quit-after", "1"}, {{"WAYLAND_DISPLAY", weston.socket()},
                                                      {"XDG_RUNTIME_DIR", weston.runtimeDir()},
                                                      {"PCT_LAUNCHER_VIDEO", "wayland"}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("frames drawn: ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("(doctor.py ran on)\n"), std::string::npos) << r.out;
}

// A window on Wayland, read back from weston's output, and the compositor
// going away under it.
TEST_F(Screenshot, WindowOnWaylandLosingItsCompositor) {
    wltest::Weston weston;
    ASSERT_EQ(weston.error(), "");
    Launch r = world.start({}, {{"WAYLAND_DISPLAY", weston.socket()},
                                {"XDG_RUNTIME_DIR", weston.runtimeDir()},
                                {"PCT_LAUNCHER_VIDEO", "wayland"}});
    // Where the window lands in the output is weston's choice: its centre
    // shows the dark backdrop left of the collage, a colour between the
    // gradient's two ends lifted a little by the glows.
    const ui::Palette& dark = ui::darkPalette;
    auto backdropColour = [&](unsigned long xrgb) {
        for (int c = 0; c < 3; ++c) {
            const int v = int(xrgb >> (16 - 8 * c) & 0xFF);
            const int a = int(dark.background >> (8 * c) & 0xFF);
            const int b = int(dark.backdropTop >> (8 * c) & 0xFF);
            if (v < std::min(a, b) - 2 || v > std::max(a, b) + 12) return false;
        }
        return true;
    };
    unsigned long pixel = 0;
    for (int i = 0; i < 3000 && !backdropColour(pixel); ++i) {
        pixel = weston.pixel(wltest::Weston::kWidth / 2, wltest::Weston::kHeight / 2);
        if (!backdropColour(pixel)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(backdropColour(pixel)) << std::hex << pixel;
    weston.kill();
    world.finish(r);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("error: the connection to the display was lost\n"), std::string::npos)
        << r.err;
}

// --- the setup wizard in pictures ---

// Each channel, alpha included, a fifth of the way to 255 (the rail fill's end).
std::uint32_t lightened(std::uint32_t c) {
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const double v = double((c >> shift) & 0xFF);
        out |= std::uint32_t(v + (255 - v) * 0.2 + 0.5) << shift;
    }
    return out;
}

// The rail and the card on the default 1100 x 700 window: the column is 800
// wide from x 150, the rail's steps 240 apart from x 190, its line 18 below
// the rail's top at 70 (the title bar is 44 high), the card from y 148.
struct SetupPicture {
    const Picture& p;
    int s;
    int px(double logical) const { return int(logical * s); }
    std::uint32_t at(double x, double y) const { return p.at(px(x), px(y)); }
    // The success gradient of the line halfway between two steps.
    bool filledBetween(int step) const {
        const std::uint32_t got = at(310 + 240 * step, 89), a = ui::darkPalette.success;
        return near(got, a, 4) || near(got, lightened(a), 4) ||
               (got & 0xFF00) > (a & 0xFF00) - 0x0400;  // along the gradient, green stays high
    }
    // The accent highlight between the step's name and its summary.
    bool highlighted(int step) const {
        return near(at(190 + 240 * step, 103), ui::darkPalette.accent, 3);
    }
    // The badge at the card's top right: its ring or disc leaves the card's
    // own fill around its centre.
    bool badgeDrawn() const {
        const std::uint32_t card = at(860, 188);
        int marked = 0;
        for (int dy = -14; dy <= 14; ++dy)
            for (int dx = -14; dx <= 14; ++dx) marked += !near(at(910 + dx, 188 + dy), card, 6);
        return marked > 40;
    }
    // The verified drop zone's left border (success at alpha 89) along at
    // least 100 rows of the column where the zone begins.
    bool verifiedBorder() const {
        const std::uint32_t success = ui::darkPalette.success;
        int run = 0, best = 0;
        for (int y = px(150); y < px(620); ++y) {
            const std::uint32_t c = p.at(px(186), y);
            const std::uint32_t fill = p.at(px(196), y);
            run = near(c, over(ui::withAlphaByte(success, 89), fill), 14) && !near(c, fill, 6)
                      ? run + 1
                      : 0;
            best = std::max(best, run);
        }
        return best >= 100 * s;
    }
};

// The setup pages on a fresh copy of the demo port, at one scale and
// language; PNG files kept in HBT_SETUP_PNG_DIR when it names a folder.
void checkSetupPictures(const World& world, int scale, bool spanish) {
    const auto shot = [&](const char* name) { return (world.root() / name).string(); };
    // No compiler on PATH: only the host's Python.
    const fs::path noCompiler = world.root() / "no-compiler";
    fs::create_directories(noCompiler);
    fs::create_symlink("/usr/bin/python3", noCompiler / "python3");
    const std::string disc = (world.game() / "DEMO.iso").string();
    const fs::path other = world.root() / "elsewhere";
    fs::create_directories(other);
    struct Row {
        const char* name;
        Args options;
        Env env;
        int shown;  // -1: Build tools or Game, by the host's compiler
        bool fill;
        bool verified;
        bool bothScales = false;  // also at scale 2 in Spanish
    };
    const Row rows[] = {
        {"fresh folder step", {"--step", "0"}, {}, 0, false, false, true},
        {"fresh disc step", {"--step", "1"}, {}, 1, false, false},
        {"fresh build tools step", {"--step", "2"}, {}, 2, false, false},
        {"fresh game step", {"--step", "3"}, {}, 3, false, false},
        {"another folder picked",
         {"--step", "0", "--pick-build-dir", other.string()},
         {},
         0,
         false,
         false},
        // --iso keeps the disc in hbt.ini: the rows below have one.
        {"chosen disc on its step", {"--step", "1", "--iso", disc}, {}, 1, true, true, true},
        {"chosen disc, then on by itself", {"--iso", disc, "--wait", "1.6"}, {}, -1, true, false},
        {"no compiler",
         {"--iso", disc, "--wait", "1.6"},
         {{"PATH", noCompiler.string()}},
         2,
         true,
         false,
         true},
    };
    const char* keep = std::getenv("HBT_SETUP_PNG_DIR");
    {
        ASSERT_TRUE(testfiles::writeFile(world.game() / "build" / "hbt.ini",
                                         spanish ? "ui.language=1\n" : "ui.language=0\n"));
        for (const Row& row : rows) {
            if (scale == 2 && !row.bothScales) continue;
            SCOPED_TRACE(testing::Message() << row.name << " at scale " << scale
                                            << (spanish ? " in Spanish" : " in English"));
            Args args = {"--screenshot", shot("setup.png"), "--scale", std::to_string(scale)};
            args.insert(args.end(), row.options.begin(), row.options.end());
            if (std::find(args.begin(), args.end(), "--wait") == args.end())
                args.insert(args.end(), {"--wait", "0.5"});
            const Launch r = world.run(args, row.env);
            ASSERT_EQ(r.status, 0) << r.err;
            Picture p;
            ASSERT_TRUE(decode(shot("setup.png"), p));
            if (keep && *keep)
                fs::copy_file(shot("setup.png"),
                              fs::path(keep) /
                                  (std::string(row.name) + "-" + std::to_string(scale) +
                                   (spanish ? "-es" : "-en") + ".png"),
                              fs::copy_options::overwrite_existing);
            const SetupPicture pic{p, scale};
            if (row.shown >= 0)
                EXPECT_TRUE(pic.highlighted(row.shown));
            else
                EXPECT_TRUE(pic.highlighted(2) || pic.highlighted(3));
            EXPECT_EQ(pic.filledBetween(0), row.fill);
            EXPECT_TRUE(pic.badgeDrawn());
            if (row.verified) {
                EXPECT_TRUE(pic.verifiedBorder());
            }
        }
    }
}

TEST_F(Screenshot, SetupStepsInEnglishAtScaleOne) {
    checkSetupPictures(world, 1, false);
}

TEST_F(Screenshot, SetupStepsInSpanishAtScaleTwo) {
    checkSetupPictures(world, 2, true);
}

TEST_F(Screenshot, SetupGameStepAfterAHeadlessBuild) {
    const std::string disc = (world.game() / "DEMO.iso").string();
    // After a headless build the Game step says it is current: the fill
    // reaches the last step.
    const Launch built = world.run({"--build", "--iso", disc});
    ASSERT_EQ(built.status, 0) << built.err;
    const Launch r =
        world.run({"--screenshot", shot("built.png"), "--screen", "setup:game", "--wait", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    Picture p;
    ASSERT_TRUE(decode(shot("built.png"), p));
    const SetupPicture pic{p, 1};
    EXPECT_TRUE(pic.highlighted(3));
    EXPECT_TRUE(pic.filledBetween(0));
    EXPECT_TRUE(pic.filledBetween(2));
}

}  // namespace
