// The commands in-process on a copy of the demo port: the window on a
// private Xvfb with the stand-in window manager recording what it is asked,
// a recording zenity on PATH and no session bus. Play minimises the window
// and the root pass's restore raises it once the stand-in game has ended;
// the chosen folder is checked by the port's own script and then opens the
// build-folder dialog.
#include "fixtures/x11_harness.h"
#include "gfx/draw_list.h"
#include "launcher/app.h"
#include "platform/sysutil.h"
#include "platform/window.h"
#include "platform/window_internal.h"
#include "screens/nav.h"
#include "tests/launcher/app_test_util.h"
#include "tests/platform/stub_programs.h"
#include "tests/screens/screen_world.h"
#include "ui/core.h"
#include "ui/core_internal.h"
#include "ui/palette.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

using screens::nav;

class Session : public screentest::DemoPortTest {
protected:
    void SetUp() override {
        setUpDemoPort(HBT_DEMO_PORT);
        if (IsSkipped() || HasFatalFailure()) return;
        recordOnPath();
        world.app.backgroundCheck = false;
        setenv("PCT_DEMO_GAME_SECONDS", "2", 1);
        platform::input.width = 1100;
        platform::input.height = 700;
    }
    void TearDown() override {
        platform::closeWindow();
        platform::resetWindowStateForTests();
        wm.reset();
        xvfb.reset();
        DemoPortTest::TearDown();
    }

    void frame() {
        gfx::beginDrawList(1100, 700);
        ui::beginFrame(1.0f / 60, platform::now());
        screens::drawUi(world.app);
        ui::endFrame();
        EXPECT_TRUE(gfx::stacksBalanced());
        gfx::endDrawList();
        platform::clearFrameInput();
    }
    // The window, shown on a fresh Xvfb under the stand-in window manager.
    void openWindow() {
        xvfb = std::make_unique<x11test::Xvfb>();
        ASSERT_FALSE(xvfb->display().empty());
        setenv("DISPLAY", xvfb->display().c_str(), 1);
        setenv("PCT_LAUNCHER_VIDEO", "x11", 1);
        unsetenv("WAYLAND_DISPLAY");
        wm = std::make_unique<x11test::Peer>(std::vector<std::string>{HBT_X11_STANDIN, "wm"});
        ASSERT_EQ(wm->readLine([] {}), "READY");
        std::string error;
        ASSERT_TRUE(platform::openWindow("HBT Launcher", 1100, 700, 920, 600, error)) << error;
        platform::showWindow();
        ASSERT_EQ(wm->waitFor("MAPREQUEST", pump()), "MAPREQUEST");
    }
    std::function<void()> pump() {
        return [this] {
            platform::waitEvents(0.02);
            world.app.poll(platform::now());
            screens::restoreAfterGame(world.app);
        };
    }
    void runToEnd() {
        ASSERT_TRUE(
            apptest::pollUntil(world.app, [&] { return !world.app.task || world.app.task->done; }));
        // A background check that ends well is not kept.
        if (world.app.task) {
            ASSERT_EQ(world.app.task->error, "") << world.app.task->message;
        }
    }

    std::unique_ptr<x11test::Xvfb> xvfb;
    std::unique_ptr<x11test::Peer> wm;
};

TEST_F(Session, PlayMinimisesAndTheEndOfTheGameRaisesTheWindow) {
    launcher::App& app = world.app;
    app.setIso(disc, false);
    ASSERT_TRUE(app.disc.ok) << app.disc.message;
    app.startBuild();
    runToEnd();
    app.task.reset();
    openWindow();

    app.afterLaunch = "minimize";
    screens::play(app);
    ASSERT_TRUE(app.gameRunning);
    EXPECT_TRUE(nav.minimizedForGame);
    // IconicState, then, only once the game has ended, the request to come back.
    EXPECT_EQ(wm->waitFor("CHANGE_STATE", pump()), "CHANGE_STATE 3");
    const std::string active = wm->waitFor("ACTIVE", pump(), 30);
    EXPECT_EQ(active.rfind("ACTIVE ", 0), 0u) << active;
    EXPECT_FALSE(app.gameRunning);
    EXPECT_TRUE(app.gameEnded);
    EXPECT_FALSE(nav.minimizedForGame);
}

TEST_F(Session, TheChosenFolderIsCheckedThenOffered) {
    launcher::App& app = world.app;
    const fs::path games = world.root / "games";
    fs::create_directories(games);
    stubs::installRecorder(bin, "zenity", "printf '%s\\n' '" + games.string() + "'");
    screens::chooseBuildDir(app.buildDir);
    screens::runPendingAction();
    ASSERT_TRUE(app.task);
    EXPECT_EQ(app.task->kind, "build_dir_check");
    EXPECT_TRUE(nav.checkBuildDirAnswer);
    frame();  // still checking: nothing opens
    EXPECT_EQ(nav.dialog, screens::Dialog::None);
    runToEnd();
    frame();
    EXPECT_EQ(nav.dialog, screens::Dialog::BuildFolder);
    EXPECT_FALSE(nav.checkBuildDirAnswer);
    EXPECT_EQ(launcher::textOf(app.buildDirCheck["path"]), games.string());
}

TEST_F(Session, TheDiscChooserAndADropOnTheDemoDisc) {
    launcher::App& app = world.app;
    stubs::installRecorder(bin, "zenity", "printf '%s\\n' '" + disc.string() + "'");
    screens::chooseIso();
    screens::runPendingAction();
    EXPECT_TRUE(app.disc.ok);
    frame();
    EXPECT_TRUE(nav.toasts.empty());
    EXPECT_FALSE(nav.setupForced);

    app.disc = {};
    platform::input.droppedFiles = {disc};
    frame();
    EXPECT_TRUE(app.disc.ok);
    ASSERT_EQ(nav.toasts.size(), 1u);
    EXPECT_EQ(nav.toasts[0].text, "Disc verified: DEMO.iso");
    EXPECT_EQ(nav.toasts[0].colour, ui::palette.success);
}

}  // namespace
