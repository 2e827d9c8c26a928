// The setup wizard in a real window on a private Xvfb, in-process on a copy
// of the demo port: an Xdnd drag from the stand-in source lights the drop
// zone and the drop verifies the disc; XTEST clicks walk the steps with a
// recording zenity answering the disc chooser, up to a build that leaves
// build/hbt behind. The stand-in window manager maps the window; there is
// no session bus.
#include "fixtures/x11_harness.h"
#include "gfx/draw_list.h"
#include "launcher/app.h"
#include "platform/surface_target.h"
#include "platform/sysutil.h"
#include "platform/window.h"
#include "platform/window_internal.h"
#include "screens/nav.h"
#include "screens/setup.h"
#include "tests/launcher/app_test_util.h"
#include "tests/platform/stub_programs.h"
#include "tests/screens/screen_world.h"
#include "ui/core.h"
#include "ui/core_internal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
// Last: X.h defines None and Bool as macros.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace fs = std::filesystem;

namespace {

using screens::nav;
using screens::SetupStep;

class SetupWindow : public screentest::DemoPortTest {
protected:
    void SetUp() override {
        setUpDemoPort(HBT_DEMO_PORT);
        if (IsSkipped() || HasFatalFailure()) return;
        recordOnPath();
    }
    void TearDown() override {
        if (peer) XCloseDisplay(peer);
        platform::closeWindow();
        platform::resetWindowStateForTests();
        wm.reset();
        xvfb.reset();
        DemoPortTest::TearDown();
    }

    // The window on a fresh Xvfb, mapped by the stand-in window manager, and
    // a connection of the test's own for XTEST.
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
        ASSERT_EQ(wm->waitFor("MAPREQUEST", [] { platform::waitEvents(0.01); }), "MAPREQUEST");
        peer = XOpenDisplay(xvfb->display().c_str());
        ASSERT_NE(peer, nullptr);
        for (int i = 0; i < 50 && platform::input.width != 1100; ++i) frame();
    }
    Window window() const { return static_cast<Window>(platform::surfaceTarget()->window); }

    // One frame of the run loop: events, the model, the root pass, then the
    // deferred action.
    void frame() {
        platform::waitEvents(0.005);
        world.app.poll(platform::now());
        const float w = float(platform::input.width), h = float(platform::input.height);
        gfx::beginDrawList(w, h);
        ui::beginFrame(1.0f / 60, platform::now());
        screens::drawUi(world.app);
        ui::endFrame();
        EXPECT_TRUE(gfx::stacksBalanced());
        gfx::endDrawList();
        platform::clearFrameInput();
        screens::runPendingAction();
    }
    bool framesUntil(const std::function<bool()>& done, int limit = 2000) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            frame();
        }
        return done();
    }
    void checkPc() {
        world.app.runDoctor();
        ASSERT_TRUE(framesUntil([&] { return world.app.doctorDone && !world.app.doctorRunning; }));
    }

    static ui::Id idOn(int step, const char* label, const char* inside = nullptr) {
        if (step >= 0) ui::pushId(step);
        if (inside) ui::pushId(inside);
        const ui::Id id = ui::idOf(label);
        if (inside) ui::popId();
        if (step >= 0) ui::popId();
        return id;
    }
    static const ui::ItemRecord* record(ui::Id id) {
        for (const ui::ItemRecord& r : ui::itemLog.items)
            if (r.id == id) return &r;
        return nullptr;
    }
    // An XTEST click in the middle of the widget, seen by the launcher's
    // own event handling.
    void click(ui::Id id, const char* what) {
        const ui::ItemRecord* r = record(id);
        ASSERT_TRUE(r) << what << " is not drawn";
        ASSERT_TRUE(r->enabled) << what << " is disabled";
        const int x = int(r->box.position.x + r->box.size.x / 2);
        const int y = int(r->box.position.y + r->box.size.y / 2);
        int rx = 0, ry = 0;
        Window child;
        XTranslateCoordinates(peer, window(), DefaultRootWindow(peer), x, y, &rx, &ry, &child);
        XTestFakeMotionEvent(peer, DefaultScreen(peer), rx, ry, CurrentTime);
        XFlush(peer);
        ASSERT_TRUE(framesUntil([&] { return int(platform::input.mouseX) == x; }, 200)) << what;
        frame();
        XTestFakeButtonEvent(peer, 1, True, CurrentTime);
        XFlush(peer);
        ASSERT_TRUE(framesUntil([] { return platform::input.buttonDown[0]; }, 200)) << what;
        XTestFakeButtonEvent(peer, 1, False, CurrentTime);
        XFlush(peer);
        ASSERT_TRUE(framesUntil([] { return !platform::input.buttonDown[0]; }, 200)) << what;
        frame();
    }
    bool shows(int page) {
        return framesUntil([&] { return nav.setupPage == page && nav.previousSetupPage != page; },
                           600) &&
               framesUntil([&] { return !ui::ctx.animating; }, 600);
    }

    std::unique_ptr<x11test::Xvfb> xvfb;
    std::unique_ptr<x11test::Peer> wm;
    Display* peer = nullptr;
};

TEST_F(SetupWindow, ADragLightsTheDropZoneAndTheDropVerifies) {
    openWindow();
    checkPc();
    ASSERT_EQ(nav.root, screens::Root::Setup);
    ASSERT_TRUE(shows(SetupStep::Disc));

    const fs::path list = world.root / "drop.txt";
    std::ofstream(list) << "file://" << disc.string() << "\r\n";
    char hex[32];
    std::snprintf(hex, sizeof hex, "%lx", window());
    x11test::Peer source({HBT_X11_STANDIN, "xdnd", hex, "uri", list.string()});
    ASSERT_EQ(source.readLine([this] { frame(); }), "READY");
    EXPECT_EQ(source.waitFor("STATUS", [this] { frame(); }), "STATUS 1 copy");
    const ui::Id zone = idOn(SetupStep::Disc, "#dropzone");
    // The zone grows toward its full drag amount while the file is over it.
    ASSERT_TRUE(framesUntil([&] { return ui::ctx.widgetStates[zone].value == 1; }, 300));
    EXPECT_TRUE(platform::input.dragOver);

    source.send("drop");
    EXPECT_EQ(source.waitFor("FINISHED", [this] { frame(); }), "FINISHED 1 copy");
    ASSERT_TRUE(framesUntil([&] { return world.app.disc.ok; }, 300));
    EXPECT_EQ(world.app.isoPath, disc);
    EXPECT_FALSE(platform::input.dragOver);
}

TEST_F(SetupWindow, ClicksWalkTheStepsToABuild) {
    // The libraries the build needs are missing; the compiler is there.
    const fs::path doctor = world.install / "tools" / "doctor.py";
    std::string script = testfiles::readText(doctor);
    const std::string from = "downloads = {\"ok\": True,";
    ASSERT_NE(script.find(from), std::string::npos);
    script.replace(script.find(from), from.size(), "downloads = {\"ok\": False,");
    ASSERT_TRUE(testfiles::writeFile(doctor, script));
    stubs::installRecorder(bin, "zenity", "printf '%s\\n' '" + disc.string() + "'");

    openWindow();
    checkPc();
    ASSERT_TRUE(shows(SetupStep::Disc));

    click(ui::idOf("#railstep", SetupStep::Folder), "the rail's Folder step");
    ASSERT_TRUE(shows(SetupStep::Folder));
    EXPECT_TRUE(nav.folderAcknowledged);
    click(idOn(SetupStep::Folder, "Looks good"), "Looks good");
    ASSERT_TRUE(shows(SetupStep::Disc));

    click(idOn(SetupStep::Disc, "Choose your .iso"), "Choose your .iso");
    ASSERT_TRUE(framesUntil([&] { return world.app.disc.ok; }, 300)) << world.app.disc.message;
    EXPECT_EQ(world.app.isoPath, disc);
    const std::vector<stubs::Record> asked = stubs::records(rec);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].argv.at(0), "zenity");

    // Verified: the Disc step holds, then Build tools, where nothing leads on
    // while the libraries are missing.
    ASSERT_TRUE(shows(SetupStep::BuildTools));
    ASSERT_TRUE(framesUntil([&] { return world.app.doctorDone && !world.app.doctorRunning; }));
    frame();
    const ui::ItemRecord* next = record(idOn(SetupStep::BuildTools, "Continue"));
    ASSERT_TRUE(next);
    EXPECT_FALSE(next->enabled);

    click(ui::idOf("#railstep", SetupStep::Game), "the rail's Game step");
    ASSERT_TRUE(shows(SetupStep::Game));
    click(idOn(SetupStep::Game, "Fastest game", "#opt"), "Fastest game");
    EXPECT_EQ(world.app.opt, "pgo");
    EXPECT_NE(testfiles::readText(world.build / "launcher.ini").find("opt=pgo\n"),
              std::string::npos);

    click(idOn(SetupStep::Game, "Build the game"), "Build the game");
    ASSERT_TRUE(world.app.task);
    EXPECT_EQ(world.app.task->kind, "build");
    ASSERT_TRUE(framesUntil([&] { return world.app.task && world.app.task->done; }, 6000));
    EXPECT_EQ(world.app.task->error, "") << world.app.task->message;
    EXPECT_TRUE(fs::exists(world.build / "hbt"));
}

}  // namespace
