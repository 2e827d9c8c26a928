// Home and the task screen in-process on a copy of the demo port, with the
// port's own scripts and stand-in game as real processes and the root pass
// choosing the screen: Ctrl+L and Show details slide the log panel, Cancel
// asks and a stopped build can start again, Try again brings the new
// task's card in with its shake, and Play counts the time played until a
// game that ends badly leaves the last-run panel.
#include "gfx/draw_list.h"
#include "launcher/app.h"
#include "platform/sysutil.h"
#include "platform/window.h"
#include "screens/nav.h"
#include "screens/screens_internal.h"
#include "tests/launcher/app_test_util.h"
#include "tests/screens/screen_world.h"
#include "ui/core.h"
#include "ui/core_internal.h"
#include "ui/scroll.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace fs = std::filesystem;

namespace {

using screens::nav;

class TaskSession : public screentest::DemoPortTest {
protected:
    void SetUp() override {
        setUpDemoPort(HBT_DEMO_PORT);
        if (IsSkipped() || HasFatalFailure()) return;
        world.app.backgroundCheck = false;
        setenv("PCT_DEMO_GAME_SECONDS", "1", 1);
        platform::input.width = 1100;
        platform::input.height = 700;
        world.app.setIso(disc, false);
        ASSERT_TRUE(world.app.disc.ok) << world.app.disc.message;
    }

    void frame() {
        const double now = platform::now();
        world.app.poll(now);
        gfx::beginDrawList(1100, 700);
        ui::beginFrame(1.0f / 60, now);
        screens::drawUi(world.app);
        ui::endFrame();
        EXPECT_TRUE(gfx::stacksBalanced());
        gfx::endDrawList();
        platform::clearFrameInput();
    }
    // Frames until `done` holds (false after 20 s).
    bool framesUntil(const std::function<bool()>& done) {
        const double until = platform::now() + 20;
        while (!done()) {
            if (platform::now() > until) return false;
            frame();
        }
        return true;
    }
    const ui::ItemRecord* item(std::string_view label) const {
        for (const ui::ItemRecord& r : ui::itemLog.items)
            if (r.label == label || ui::visibleLabel(r.label) == label) return &r;
        return nullptr;
    }
    bool click(std::string_view label) {
        const ui::ItemRecord* r = item(label);
        if (!r || !r->enabled) {
            ADD_FAILURE() << "no enabled \"" << label << "\" to click";
            return false;
        }
        platform::input.mouseInside = true;
        platform::input.mouseX = r->box.position.x + r->box.size.x / 2;
        platform::input.mouseY = r->box.position.y + r->box.size.y / 2;
        frame();
        platform::input.buttonDown[0] = platform::input.buttonPressed[0] = true;
        frame();
        platform::input.buttonDown[0] = false;
        platform::input.buttonReleased[0] = true;
        frame();
        return true;
    }
    bool taskDone() const { return !world.app.task || world.app.task->done; }
    // A fresh report of the port's own check, so Home has its Play row.
    void freshCheck() {
        world.app.backgroundCheck = true;
        world.app.runDoctor();
        ASSERT_TRUE(framesUntil([&] { return !world.app.doctorRunning; }));
        ASSERT_EQ(world.app.doctor.type, launcher::Json::Type::Object) << world.app.doctorError;
    }
};

TEST_F(TaskSession, CtrlLAndShowDetailsSlideTheLogPanel) {
    setenv("PCT_DEMO_MODE", "hang", 1);
    setenv("PCT_DEMO_SCRIPT", "build.py", 1);
    world.app.startBuild();
    ASSERT_TRUE(framesUntil([&] { return nav.root == screens::Root::Task && item("Cancel"); }));
    const float shut = screens::taskScreenMemory.detailsPanel.x;
    EXPECT_EQ(shut, 0);
    // Control went down with the key: it counts though it is up again.
    platform::input.keyPressed[static_cast<int>(platform::KeyCode::L)] = true;
    platform::input.keyMods[static_cast<int>(platform::KeyCode::L)] = platform::kModControl;
    frame();
    EXPECT_TRUE(nav.logDetails);
    ASSERT_TRUE(framesUntil([] { return screens::taskScreenMemory.detailsPanel.x > 0.5f; }));
    ASSERT_TRUE(framesUntil(
        [] { return !ui::ctx.animating || screens::taskScreenMemory.detailsPanel.x == 1; }));
    ASSERT_TRUE(click("Hide details"));
    EXPECT_FALSE(nav.logDetails);
    ASSERT_TRUE(framesUntil([] { return screens::taskScreenMemory.detailsPanel.x == 0; }));
    ASSERT_TRUE(click("Show details"));
    EXPECT_TRUE(nav.logDetails);
}

TEST_F(TaskSession, CancelAsksThenTheStoppedBuildStartsAgain) {
    // The script ignores SIGTERM, so it lives until the grace's SIGKILL and
    // the frame after the cancel finds it still stopping, however slow the
    // build (a sanitizer's) draws.
    setenv("PCT_DEMO_MODE", "ignore-term", 1);
    setenv("PCT_DEMO_SCRIPT", "build.py", 1);
    world.app.startBuild();
    ASSERT_TRUE(framesUntil([&] {
        for (const std::string& line : world.app.task->log)
            if (line.find("SIGTERM is ignored") != std::string::npos) return true;
        return false;
    }));
    ASSERT_TRUE(framesUntil([&] { return item("Cancel") != nullptr; }));
    ASSERT_TRUE(click("Cancel"));
    EXPECT_EQ(nav.dialog, screens::Dialog::StopTask);
    EXPECT_FALSE(world.app.task->cancelled);
    nav.dialog = screens::Dialog::None;
    world.app.cancelTask();  // what the dialog's Stop does
    frame();
    ASSERT_TRUE(item("Stopping...")) << "the button reads Stopping... until the script ends";
    EXPECT_FALSE(item("Stopping...")->enabled);
    ASSERT_TRUE(framesUntil([&] { return taskDone(); }));
    frame();
    ASSERT_TRUE(world.app.task);
    EXPECT_STREQ(screens::taskStateWord(*world.app.task), "STOPPED");
    EXPECT_TRUE(item("OK##done"));
    const std::uint64_t stopped = world.app.task->serial;
    unsetenv("PCT_DEMO_MODE");
    ASSERT_TRUE(click("Start again"));
    ASSERT_TRUE(world.app.task);
    EXPECT_NE(world.app.task->serial, stopped);
    EXPECT_EQ(world.app.task->kind, "build");
}

TEST_F(TaskSession, TryAgainShowsTheNewFailuresEntranceAndShake) {
    setenv("PCT_DEMO_MODE", "fail:disk_full", 1);
    setenv("PCT_DEMO_SCRIPT", "build.py", 1);
    world.app.startBuild();
    ASSERT_TRUE(framesUntil([&] { return taskDone(); }));
    frame();
    ASSERT_TRUE(item("Try again"));
    // Let the first card come to rest.
    for (int i = 0; i < 60; ++i) frame();
    const double firstEnd = screens::taskScreenMemory.taskEndSeenAt;
    ASSERT_TRUE(click("Try again"));
    ASSERT_TRUE(world.app.task);
    ASSERT_TRUE(framesUntil([&] { return taskDone(); }));
    frame();
    const double secondEnd = screens::taskScreenMemory.taskEndSeenAt;
    EXPECT_GT(secondEnd, firstEnd);
    EXPECT_GT(secondEnd, ui::ctx.animClock - 0.1);  // just arrived: entering and shaking
    EXPECT_TRUE(ui::ctx.animating);
}

TEST_F(TaskSession, PlayCountsTheTimeAndABadEndLeavesTheLastRunPanel) {
    world.app.startBuild();
    ASSERT_TRUE(framesUntil([&] { return taskDone(); }));
    ASSERT_TRUE(world.app.task);
    ASSERT_TRUE(world.app.task->error.empty()) << world.app.task->message;
    world.app.task.reset();
    freshCheck();
    ASSERT_TRUE(framesUntil([&] { return nav.root == screens::Root::Home && item("Play"); }));
    ASSERT_TRUE(item("Play")->enabled);

    nav.screenshot = true;  // no window to minimise here
    world.app.afterLaunch = "stay";
    ASSERT_TRUE(click("Play"));
    ASSERT_TRUE(world.app.gameRunning);
    frame();
    EXPECT_DOUBLE_EQ(ui::ctx.wakeAt, std::floor(ui::ctx.now) + 1);  // "Playing  ·  1s", "2s", ...
    EXPECT_FALSE(item("Play"));
    ASSERT_TRUE(framesUntil([&] { return world.app.gameEnded; }));
    frame();
    EXPECT_EQ(world.app.gameExitStatus, 0);
    EXPECT_FALSE(item("Dismiss"));

    setenv("PCT_DEMO_GAME", "exit:5", 1);
    ASSERT_TRUE(click("Play"));
    ASSERT_TRUE(framesUntil([&] { return world.app.gameEnded; }));
    frame();
    EXPECT_EQ(world.app.gameExitStatus, 5);
    EXPECT_TRUE(item("Open the log"));
    EXPECT_TRUE(item("Dismiss"));
}

}  // namespace
