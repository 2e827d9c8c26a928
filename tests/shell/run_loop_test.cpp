// The run loop's rules on a fake clock, the numbered screenshot names, the
// developer hotkeys, the statistics panel's lines inside it, and the loops
// themselves in-process on a bare model: the capture loop's limit and the
// minimised window that still notices the game's end.
#include "fixtures/font_world.h"
#include "fixtures/test_files.h"
#include "gfx/draw_list.h"
#include "gfx/renderer.h"
#include "i18n/i18n.h"
#include "launcher/app.h"
#include "platform/sysutil.h"
#include "platform/window.h"
#include "screens/nav.h"
#include "shell/cli.h"
#include "shell/run_loop.h"
#include "shell/screenshot.h"
#include "shell/shell_internal.h"
#include "tests/gfx/renderer_fixture.h"
#include "text/glyph_atlas.h"
#include "text/glyph_cache.h"
#include "ui/core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using launcher::FrameSignals;

struct DueCase {
    const char* name;
    FrameSignals signals;
    bool due;
    double idle;  // idleTimeout when not due
};

const DueCase kDueCases[] = {
    {"nothing happens: sleep without limit", {.now = 5}, false, -1},
    {"new input", {.dirty = true, .now = 5}, true, -1},
    {"a frame owed after input", {.extraFrames = 1, .now = 5}, true, -1},
    {"an animation", {.animating = true, .now = 5}, true, -1},
    {"the limited wait ran out", {.timerExpired = true, .now = 5}, true, -1},
    {"wake-up time passed", {.wakeAt = 4.5, .now = 5}, true, 0},
    {"wake-up time reached exactly", {.wakeAt = 5, .now = 5}, true, 0},
    {"wake-up time ahead: sleep until it", {.wakeAt = 5.25, .now = 5}, false, 0.25},
    {"suspended draws nothing, even with input",
     {.suspended = true, .dirty = true, .animating = true, .wakeAt = 5.25, .now = 5},
     false,
     -1},
};

TEST(FrameRules, DueAndIdleTimeout) {
    for (const DueCase& c : kDueCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(launcher::frameDue(c.signals), c.due);
        EXPECT_DOUBLE_EQ(launcher::idleTimeout(c.signals), c.idle);
    }
}

TEST(FrameRules, DueFramesWaitOneRefreshIntervalUnlessTheWindowSystemAsked) {
    struct Row {
        const char* name;
        FrameSignals signals;
        double start;
    } rows[] = {
        {"the first frame: at once", {.now = 5, .lastFrame = 0}, 5},
        {"a wake 4 ms after a frame at 60 Hz",
         {.dirty = true, .now = 5.004, .lastFrame = 5},
         5 + 1.0 / 60},
        {"an expired timer at 50 Hz",
         {.timerExpired = true, .now = 5.001, .lastFrame = 5, .refreshRate = 50},
         5.02},
        {"an animation at 144 Hz",
         {.animating = true, .now = 5, .lastFrame = 5, .refreshRate = 144},
         5 + 1.0 / 144},
        {"no rate known: 60 Hz",
         {.dirty = true, .now = 5, .lastFrame = 5, .refreshRate = 0},
         5 + 1.0 / 60},
        {"the interval has passed: at once", {.dirty = true, .now = 7, .lastFrame = 5}, 7},
        {"input right after a frame: at once",
         {.dirty = true, .now = 5.001, .windowChanged = true, .lastFrame = 5},
         5.001},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_NEAR(launcher::frameStartTime(r.signals), r.start, 1e-12);
    }
}

TEST(FrameRules, TimeoutClamps) {
    struct Row {
        double timeout;
        bool busy;
        double quitAfter, elapsed;
        double expected;
    } rows[] = {
        {-1, false, -1, 0, -1},  // idle: no limit
        {-1, true, -1, 0, 1},    // a check, task or game: at least one frame a second
        {0.3, true, -1, 0, 0.3},
        {4, true, -1, 0, 1},
        {-1, false, 10, 7.5, 2.5},  // the quit-after time left
        {0.5, true, 10, 9.8, 0.2 - 0.0},
        {-1, false, 10, 12, 0},  // past the limit: no wait at all
        {-1, false, 0, 3, -1},   // quit-after 0: no limit
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message()
                     << r.timeout << " busy " << r.busy << " quit " << r.quitAfter);
        EXPECT_NEAR(launcher::clampTimeout(r.timeout, r.busy, r.quitAfter, r.elapsed), r.expected,
                    1e-9);
    }
}

TEST(FrameRules, SummarySaysToTheEndOnlyForAFinishedFreshCheck) {
    EXPECT_STREQ(launcher::doctorRanText(true, false, false), "to the end");
    // A first check without a cache still running: not finished.
    EXPECT_STREQ(launcher::doctorRanText(false, true, false), "on");
    // The cached report while the fresh check runs.
    EXPECT_STREQ(launcher::doctorRanText(true, true, true), "on");
    EXPECT_STREQ(launcher::doctorRanText(false, false, false), "on");
}

TEST(ScreenshotNames, NumberGoesBeforeTheFileNamesExtension) {
    struct Row {
        const char* output;
        int n;
        const char* expected;
    } rows[] = {
        {"shot.png", 0, "shot-000.png"}, {"out/shot.png", 7, "out/shot-007.png"},
        {"shot", 12, "shot-012"},        {"./shot", 1, "./shot-001"},
        {"../out/a", 2, "../out/a-002"}, {"v1.2/shot", 3, "v1.2/shot-003"},
        {"a.b.png", 4, "a.b-004.png"},   {".hidden", 5, ".hidden-005"},
        {"x.png", 1234, "x-1234.png"},   {"", 0, "-000"},
    };
    for (const Row& r : rows) {
        launcher::ScreenshotOptions o;
        o.output = r.output;
        EXPECT_EQ(launcher::numberedScreenshotPath(o, r.n), r.expected) << r.output;
    }
}

// The loops on a bare App (no window, no renderer: frames are drawn into
// the draw list and the render call skips them).
class BareLoop : public testing::Test {
protected:
    void SetUp() override {
        launcher::frameLoop = {};
        launcher::frameLoop.app = &app;
        platform::input = {};
        platform::input.width = 320;
        platform::input.height = 200;
        screens::resetNavigation(app, {});
    }
    void TearDown() override {
        launcher::frameLoop = {};
        launcher::screenshotTimeLimit = 10800;
    }
    launcher::App app;
};

TEST_F(BareLoop, CtrlShiftF11TogglesTheStatisticsAndPlainF11DoesNot) {
    auto press = [](bool ctrl, bool shift) {
        platform::input.keyPressed[int(platform::KeyCode::F11)] = true;
        platform::input.keyMods[int(platform::KeyCode::F11)] =
            (ctrl ? platform::kModControl : 0) | (shift ? platform::kModShift : 0);
        launcher::drawFrame();
    };
    press(false, false);
    EXPECT_FALSE(launcher::frameLoop.statsOverlay);
    press(true, false);
    EXPECT_FALSE(launcher::frameLoop.statsOverlay);
    press(true, true);
    EXPECT_TRUE(launcher::frameLoop.statsOverlay);
    // The key edge was cleared with the frame: the next frame keeps it.
    launcher::drawFrame();
    EXPECT_TRUE(launcher::frameLoop.statsOverlay);
    press(true, true);
    EXPECT_FALSE(launcher::frameLoop.statsOverlay);
}

TEST_F(BareLoop, AQuickCtrlShiftF11StillTogglesTheStatistics) {
    // The modifiers go up before the frame that sees the key.
    platform::onModifiers(true, true);
    platform::onKey(0xFFC8, true);
    platform::onKey(0xFFC8, false);
    platform::onModifiers(false, false);
    launcher::drawFrame();
    EXPECT_TRUE(launcher::frameLoop.statsOverlay);
}

TEST_F(BareLoop, FirstFrameAfterAnIdleWaitStepsOneRefreshInterval) {
    platform::input.refreshRate = 50;
    launcher::frameLoop.timingValid = false;
    launcher::frameLoop.lastFrameTime = -100;  // a long idle time
    launcher::drawFrame();
    EXPECT_NEAR(ui::ctx.dt, 0.02, 1e-6);
    EXPECT_EQ(launcher::frameLoop.frameCount, 1);
    // Input in a frame owes one more frame.
    platform::input.dirty = true;
    launcher::drawFrame();
    EXPECT_EQ(launcher::frameLoop.extraFrames, 1);
    EXPECT_FALSE(platform::input.dirty);
    launcher::drawFrame();
    EXPECT_EQ(launcher::frameLoop.extraFrames, 0);
}

TEST_F(BareLoop, AScreenThatNeverBecomesReadyStopsAtTheLimitWithStatusOne) {
    testfiles::TempDir tmp;
    launcher::ScreenshotOptions shot;
    shot.output = (tmp.path / "never.png").string();
    launcher::frameLoop.shot = &shot;
    app.doctorRunning = true;  // a PC check that hangs
    launcher::screenshotTimeLimit = 0.25;
    testing::internal::CaptureStderr();
    const int status = launcher::captureLoop(app, shot);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.find("error: the screen was not ready after"), std::string::npos) << err;
    EXPECT_GT(launcher::frameLoop.virtualClock, 0.25);
    EXPECT_LT(launcher::frameLoop.virtualClock, 0.3);
    EXPECT_FALSE(std::filesystem::exists(shot.output));
}

// The Saves sheet asks for the backup list as it opens: the final picture
// waits for the list as it waits for the PC check, so a run whose frames come
// fast shows the list and not "Loading...". Other tasks do not hold it (the
// task screen is pictured while its task runs).
TEST_F(BareLoop, TheFinalPictureWaitsForTheBackupList) {
    launcher::ScreenshotOptions shot;
    shot.wait = 0;
    app.doctorDone = true;
    struct Row {
        const char* name;
        const char* kind;  // null: no task
        bool done;
        bool ready;
    } rows[] = {
        {"no task", nullptr, false, true},
        {"the backup list being read", "backup_list", false, false},
        {"the backup list read", "backup_list", true, true},
        {"a build running", "build", false, true},
        {"a backup being made", "backup", false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        app.task.reset();
        if (row.kind) {
            app.task = std::make_unique<launcher::Task>();
            app.task->kind = row.kind;
            app.task->done = row.done;
        }
        EXPECT_EQ(launcher::screenshotReady(app, shot, 0.5, true, false), row.ready);
    }
    // The Game sheet's settings probe holds the picture the same way.
    app.task.reset();
    app.gameSettings.probe = std::make_unique<launcher::Process>();
    EXPECT_FALSE(launcher::screenshotReady(app, shot, 0.5, true, false));
    app.gameSettings.probe.reset();
    EXPECT_TRUE(launcher::screenshotReady(app, shot, 0.5, true, false));
    // The loop itself: a list that never comes is never pictured.
    app.task = std::make_unique<launcher::Task>();
    app.task->kind = "backup_list";
    testfiles::TempDir tmp;
    shot.output = (tmp.path / "saves.png").string();
    launcher::frameLoop.shot = &shot;
    launcher::screenshotTimeLimit = 0.25;
    testing::internal::CaptureStderr();
    EXPECT_EQ(launcher::captureLoop(app, shot), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("error: the screen was not ready after"), std::string::npos) << err;
    app.task.reset();
}

// A PC check that answers after the wait (a loaded machine) leaves the
// screen's animations time to land before the picture is taken.
TEST_F(BareLoop, AResultArrivingLateIsPicturedOnceItHasLanded) {
    launcher::ScreenshotOptions shot;
    app.doctorDone = true;
    struct Row {
        const char* name;
        double wait, settledAt, t;
        bool ready;
    } rows[] = {
        // name, wait, settled at, t, ready
        {"early result, at the wait", 0.5, 0.02, 0.5, true},
        {"late result, just in", 0.5, 1.2, 1.2, false},
        {"late result, still landing", 0.5, 1.2, 1.4, false},
        {"late result, landed", 0.5, 1.2, 1.46, true},
        {"result in the first half of the wait", 3, 1.9, 3, true},
        {"default wait, late result", 3, 2.9, 3.1, false},
        {"default wait, landed", 3, 2.9, 3.95, true},
        {"no wait at all", 0, 5, 5, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        shot.wait = row.wait;
        EXPECT_EQ(launcher::screenshotReady(app, shot, row.t, true, false, row.settledAt),
                  row.ready);
    }
}

TEST_F(BareLoop, APictureThatCannotBeSavedGivesStatusOne) {
    launcher::ScreenshotOptions shot;
    shot.output = "/nonexistent-folder/shot.png";
    shot.wait = 0;
    launcher::frameLoop.shot = &shot;
    app.doctorDone = true;
    testing::internal::CaptureStderr();
    const int status = launcher::captureLoop(app, shot);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    // No renderer here: the frame was never drawn, and the message says so.
    EXPECT_EQ(err,
              "error: could not save /nonexistent-folder/shot.png: the renderer could not draw a "
              "320 x 200 frame\n");
}

// The capture loop on an offscreen renderer (lavapipe, validation on).
class RenderedLoop : public BareLoop {
protected:
    void SetUp() override {
        BareLoop::SetUp();
        rendertest::useLavapipeWithValidation();
        gfx::rendererTestHooks = gfx::RendererTestHooks{};
        rendertest::resetGlyphAtlas();
        platform::input.width = 48;
        platform::input.height = 32;
        std::string error;
        ASSERT_TRUE(gfx::initRenderer(nullptr, 48, 32, error)) << error;
        launcher::frameLoop.shot = &shot;
        app.doctorDone = true;
        shot.output = (tmp.path / "shot.png").string();
        shot.wait = 0;
        launcher::drawFrame();  // the start-up frame, as a run draws it
    }
    void TearDown() override {
        gfx::destroyRenderer();
        EXPECT_EQ(gfx::rendererTestHooks.debugMessages, 0) << "the validation layer reported";
        launcher::screenshotPictureLimit = launcher::kMaxFrames;
        BareLoop::TearDown();
    }
    // Runs the loop; its status, with what it printed.
    int run(std::string& out, std::string& err) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int status = launcher::captureLoop(app, shot);
        err = testing::internal::GetCapturedStderr();
        out = testing::internal::GetCapturedStdout();
        return status;
    }
    testfiles::TempDir tmp{"shots"};
    launcher::ScreenshotOptions shot;
};

// A frame slower than the renderer's 1 s wait is waited for, not skipped:
// the hook stands for that wait running out.
TEST_F(RenderedLoop, AFrameThatTakesLongIsWaitedForAndSaved) {
    gfx::rendererTestHooks.forceFenceTimeout = true;
    std::string out, err;
    EXPECT_EQ(run(out, err), 0) << err;
    EXPECT_EQ(err, "");
    EXPECT_EQ(out.rfind("screenshot: " + shot.output, 0), 0u) << out;
    EXPECT_TRUE(std::filesystem::exists(shot.output));
}

// --size 1x1 --scale 0.5: nothing to draw, and the message says why.
TEST_F(RenderedLoop, APictureOfNoPixelsIsExplained) {
    platform::input.width = 0;
    platform::input.height = 0;
    std::string out, err;
    EXPECT_EQ(run(out, err), 1);
    EXPECT_EQ(err, "error: could not save " + shot.output +
                       ": the picture would be 0 x 0 pixels (--size times --scale must give at "
                       "least 1)\n");
    EXPECT_EQ(out, "");
}

// The first picture that cannot be saved ends the run.
TEST_F(RenderedLoop, TheFirstFailedSaveEndsTheRun) {
    shot.output = (tmp.path / "missing" / "f.png").string();
    shot.frames = 1000;
    std::string out, err;
    EXPECT_EQ(run(out, err), 1);
    EXPECT_EQ(err.rfind("error: could not save " + (tmp.path / "missing" / "f-000.png").string() +
                            ": cannot write ",
                        0),
              0u)
        << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(launcher::frameLoop.frameCount, 2);  // the start-up frame and one more
}

// A tiny --every takes one picture a frame, and no more than the limit.
TEST_F(RenderedLoop, IntervalPicturesAreOneAFrameAndBounded) {
    shot.every = 0.0001;
    shot.wait = 0.2;  // twelve frames
    launcher::screenshotPictureLimit = 5;
    std::string out, err;
    EXPECT_EQ(run(out, err), 0) << err;
    std::vector<std::string> saved;
    for (std::size_t at = 0; (at = out.find("screenshot: ", at)) != std::string::npos; ++at)
        saved.push_back(out.substr(at + 12, out.find(' ', at + 12) - at - 12));
    std::vector<std::string> expected;
    for (int n = 0; n < 5; ++n) expected.push_back(launcher::numberedScreenshotPath(shot, n));
    expected.push_back(shot.output);
    EXPECT_EQ(saved, expected) << out;
    // One a frame: the five came from five frames after the start-up one.
    EXPECT_GE(launcher::frameLoop.frameCount, 6);
    EXPECT_FALSE(std::filesystem::exists(launcher::numberedScreenshotPath(shot, 5)));
}

// A task that prints as fast as Python can wakes the loop hundreds of times
// a second; the frames still come at most once a refresh interval.
TEST_F(BareLoop, AFloodingTaskDrawsAtMostOneFrameARefreshInterval) {
    const std::string& python = testfiles::hostPython();
    if (python.empty()) GTEST_SKIP() << "no python3 >= 3.8 on PATH";
    testfiles::TempDir tmp;
    std::error_code ec;
    std::filesystem::copy(HBT_DEMO_PORT, tmp.path / "install",
                          std::filesystem::copy_options::recursive, ec);
    ASSERT_FALSE(ec) << ec.message();
    const std::pair<const char*, std::string> vars[] = {
        {"PCT_DATA_DIR", (tmp.path / "data").string()},
        {"PCT_DEMO_MODE", "flood"},
        {"PCT_DEMO_SCRIPT", "report.py"},
        {"PCT_DEMO_FLOOD_LINES", "5000000"},
        {"PCT_DEMO_FLOOD_EVENTS", "10000"}};
    for (const auto& [name, value] : vars) ::setenv(name, value.c_str(), 1);
    app.installDir = tmp.path / "install";
    app.buildDir = app.installDir / "build";
    app.pythonCommand = {python};
    app.setupError = "no PC check here";
    app.makeReport();
    ASSERT_TRUE(app.task && app.task->process);
    // Wait for the flood before the loop starts.
    for (int i = 0; i < 1000 && !app.task->process->hasLines(); ++i) platform::sleepSeconds(0.005);
    ASSERT_TRUE(app.task->process->hasLines());

    platform::input.refreshRate = 50;
    platform::input.dirty = false;
    platform::createWakeDescriptor();
    launcher::Process::setWakeHook(platform::wake);
    const double start = platform::now();
    EXPECT_EQ(launcher::runWindowLoop(app, false, 1.5, start), 0);
    const double elapsed = platform::now() - start;
    launcher::Process::setWakeHook(nullptr);
    const bool flooding = app.task && !app.task->done;
    const std::size_t logLines = app.task ? app.task->log.size() : 0;
    app.task.reset();
    for (const auto& [name, value] : vars) ::unsetenv(name);

    EXPECT_TRUE(flooding) << "the flood ended before the loop did";
    EXPECT_EQ(logLines, launcher::Task::kMaxLogLines);
    // The first frame at once, then at least 20 ms apart.
    EXPECT_LE(double(launcher::frameLoop.frameCount), elapsed * 50 + 2);
    EXPECT_GE(launcher::frameLoop.frameCount, 5);
}

TEST_F(BareLoop, AMinimisedWindowStillNoticesTheGamesEnd) {
    app.game = std::make_unique<launcher::Process>();
    std::string error;
    ASSERT_TRUE(app.game->start({"/bin/sleep", "0.2"}, {}, error)) << error;
    app.gameRunning = true;
    screens::nav.minimizedForGame = true;
    screens::nav.wasPlaying = true;
    platform::input.suspended = true;
    platform::input.dirty = false;
    launcher::Process::setWakeHook(platform::wake);
    platform::createWakeDescriptor();
    const double start = platform::now();
    EXPECT_EQ(launcher::runWindowLoop(app, false, 2.5, start), 0);
    launcher::Process::setWakeHook(nullptr);
    EXPECT_FALSE(app.gameRunning);
    EXPECT_TRUE(app.gameEnded);
    EXPECT_FALSE(screens::nav.minimizedForGame);   // it asked for the window back
    EXPECT_EQ(launcher::frameLoop.frameCount, 0);  // and drew nothing meanwhile
}

}  // namespace

// The statistics panel with large figures and the reduced-motion note, in
// both languages and at both scales: every glyph lies inside the panel, and
// the panel inside the window.
TEST(StatsPanel, EveryLineFitsInsideThePanel) {
    fontworld::FontWorld fonts({fontworld::dejavuSans, fontworld::dejavuSansMono});
    ASSERT_TRUE(fonts.start()) << fonts.error;
    launcher::frameLoop = {};
    launcher::frameLoop.frameMs = 123.45f;
    launcher::frameLoop.renderMs = 67.89f;
    launcher::frameLoop.apartMs = 1666.7f;
    gfx::renderInfo.instances = 123456;
    gfx::renderInfo.drawCalls = 1;
    gfx::renderInfo.uploadedBytes = 16777216;
    gfx::renderInfo.cpuDevice = true;
    text::clearGlyphCache();
    text::resetAtlas(4096);  // a four-digit side
    platform::input = {};
    platform::input.refreshRate = 144;
    platform::input.reduceMotion = true;
    for (const i18n::Language language : {i18n::English, i18n::Spanish}) {
        for (const float scale : {1.0f, 2.0f}) {
            SCOPED_TRACE(testing::Message() << "language " << language << ", scale " << scale);
            i18n::setLanguage(language);
            ui::ctx.scale = scale;
            const float width = 920 * scale;
            gfx::beginDrawList(width, 600 * scale);
            launcher::drawStatsPanel();
            const std::vector<gfx::Instance>& list = gfx::drawList.overlay;
            ASSERT_FALSE(list.empty());
            ASSERT_EQ(list[0].kind, gfx::InstanceKind::Rect);
            const float* panel = list[0].rect;
            EXPECT_GE(panel[0], 0);
            EXPECT_FLOAT_EQ(panel[2], width - 16 * scale);  // the right margin stays
            int glyphs = 0;
            for (const gfx::Instance& g : list) {
                if (g.kind != gfx::InstanceKind::Glyph) continue;
                ++glyphs;
                EXPECT_GE(g.rect[0], panel[0] + 10 * scale - 1);
                EXPECT_LE(g.rect[2], panel[2] - 4 * scale) << "a glyph past the panel's edge";
                EXPECT_GE(g.rect[1], panel[1]);
                EXPECT_LE(g.rect[3], panel[3]);
            }
            EXPECT_GT(glyphs, 100);
        }
    }
    i18n::setLanguage(i18n::English);
    ui::ctx.scale = 1;
    gfx::renderInfo = {};
    text::clearGlyphCache();
    platform::input = {};
    launcher::frameLoop = {};
}
