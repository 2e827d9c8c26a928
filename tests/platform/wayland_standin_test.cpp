// The Wayland backend against the stand-in compositor of wayland_standin:
// what weston 10 cannot show (fractional scale, cursor shapes, the icon,
// activation, the suspended state of xdg_wm_base 6, odd configures, broken
// keymaps, an endless drop, a dropped connection). Each test starts its own
// stand-in on a private runtime folder and reads back what the client asked.
#include "fixtures/wayland_harness.h"
#include "fixtures/x11_harness.h"
#include "platform/linux/backend.h"
#include "platform/surface_target.h"
#include "platform/window.h"
#include "platform/window_internal.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xcursor/Xcursor.h>
// clang-format on
#undef CursorShape

namespace platform {
namespace {

using x11test::Peer;
using x11test::pumpUntil;

class StandinTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
        setenv("PCT_LAUNCHER_VIDEO", "wayland", 1);
        setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        setenv("WAYLAND_DISPLAY", "pct-standin", 1);
        unsetenv("DISPLAY");
        unsetenv("XCURSOR_SIZE");
        resetWindowStateForTests();
    }
    void TearDown() override {
        closeWindow();
        if (peer) peer->stop();
        resetWindowStateForTests();
        unsetenv("PCT_LAUNCHER_VIDEO");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("XDG_RUNTIME_DIR");
    }

    // Starts the stand-in with these options and waits until it listens.
    void start(std::vector<std::string> options) {
        options.insert(options.begin(), {HBT_WAYLAND_STANDIN, "--socket=pct-standin"});
        peer = std::make_unique<Peer>(options);
        ASSERT_EQ(peer->readLine(nullptr), "ready");
    }
    void open() {
        std::string error;
        ASSERT_TRUE(openWindow("HBT Launcher", 1100, 700, 920, 600, error)) << error;
    }
    static void pump() { waitEvents(0.005); }
    // The stand-in's next line starting with `prefix`, pumping the client meanwhile.
    std::string seen(const std::string& prefix) {
        return peer->waitFor(prefix, [] { pump(); });
    }
    // Sends a command and waits until the stand-in has sent its events.
    void tell(const std::string& line) {
        peer->send(line);
        std::string verb = line.substr(0, line.find(' '));
        ASSERT_EQ(seen("done " + verb), "done " + verb);
        for (int i = 0; i < 5; ++i) pump();
    }
    bool until(const std::function<bool()>& done) {
        return pumpUntil(done, [] { pump(); });
    }

    wltest::RuntimeDir runtime;
    std::unique_ptr<Peer> peer;
};

TEST_F(StandinTest, ACompositorWithoutASeatIsRefused) {
    start({"--no-seat"});
    std::string error;
    EXPECT_FALSE(openWindow("t", 1100, 700, 920, 600, error));
    EXPECT_EQ(error, "could not open a window (the Wayland compositor lacks xdg-shell)");
    EXPECT_EQ(backend, nullptr);
}

// A listening socket at `path` that nobody serves; -1 on failure.
int listenOn(const std::string& path) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    if (fd >= 0 &&
        (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 4) != 0)) {
        close(fd);
        fd = -1;
    }
    return fd;
}

// A socket that accepts and then stays silent, or sends half a message:
// the open gives up on Wayland and the window opens on X11.
TEST_F(StandinTest, ASilentOrGarbledCompositorFallsBackToX11) {
    x11test::Xvfb xvfb;
    ASSERT_FALSE(xvfb.display().empty());
    setenv("DISPLAY", xvfb.display().c_str(), 1);
    unsetenv("PCT_LAUNCHER_VIDEO");
    const std::string path = runtime.path() + "/pct-standin";
    for (const char* sent : {"", "\x01\x00"}) {
        SCOPED_TRACE(std::strlen(sent));
        resetWindowStateForTests();
        int listener = listenOn(path);
        ASSERT_GE(listener, 0);
        // Accepts the client, sends the bytes, then holds the line open.
        int accepted = -1;
        std::thread server([&] {
            accepted = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (accepted >= 0 && *sent) [[maybe_unused]]
                ssize_t n = write(accepted, sent, std::strlen(sent));
        });
        std::string error;
        EXPECT_TRUE(openWindow("t", 1100, 700, 920, 600, error)) << error;
        ASSERT_NE(backend, nullptr);
        EXPECT_STREQ(backend->name(), "X11");
        closeWindow();
        server.join();
        if (accepted >= 0) close(accepted);
        close(listener);
        unlink(path.c_str());
    }
    unsetenv("DISPLAY");
    // Alone it is the open's error, said as such.
    setenv("PCT_LAUNCHER_VIDEO", "wayland", 1);
    int listener = listenOn(path);
    ASSERT_GE(listener, 0);
    std::string error;
    EXPECT_FALSE(openWindow("t", 1100, 700, 920, 600, error));
    EXPECT_EQ(error, "could not open a window (the Wayland compositor does not answer)");
    EXPECT_FALSE(input.displayLost);
    close(listener);
}

TEST_F(StandinTest, AConnectionLostWhileOpeningIsOnlyTheOpeningsError) {
    start({"--drop-on-commit"});
    std::string error;
    EXPECT_FALSE(openWindow("t", 1100, 700, 920, 600, error));
    EXPECT_EQ(error,
              "could not open a window (the Wayland compositor never configured the window)");
    // Another backend could still open the window: nothing says it is lost.
    EXPECT_FALSE(input.displayLost);
    EXPECT_EQ(backend, nullptr);
}

TEST_F(StandinTest, TheToplevelAsksForClientSideDecoration) {
    start({"--decoration"});
    open();
    EXPECT_EQ(seen("title"), "title HBT Launcher");
    EXPECT_EQ(seen("app_id"), "app_id crn-pct-launcher");
    EXPECT_EQ(seen("min"), "min 920 600");
    EXPECT_EQ(seen("decoration_mode"), "decoration_mode 1");
    // The compositor's answer (server side here) changes nothing: the
    // launcher draws its frame regardless.
    tell("configure 1200 800 4");
    EXPECT_EQ(input.width, 1200);
}

TEST_F(StandinTest, AZeroConfigureAtPreferredScale150KeepsTheLogicalSize) {
    start({"--fractional=150"});
    open();
    EXPECT_EQ(input.scale, 1.25f);
    EXPECT_EQ(input.width, 1375);
    EXPECT_EQ(input.height, 875);
    EXPECT_EQ(seen("viewport"), "viewport 1100 700");
    // Only the preferred scale counts: an output of scale 2 changes nothing.
    tell("output_scale 2");
    tell("enter");
    EXPECT_EQ(input.scale, 1.25f);
    tell("scale 240");
    EXPECT_EQ(input.scale, 2.0f);
    EXPECT_EQ(input.width, 2200);
    // Absurd scales are refused and the window keeps its size.
    tell("scale 120000");
    tell("scale 0");
    EXPECT_EQ(input.scale, 2.0f);
    EXPECT_EQ(input.width, 2200);
}

TEST_F(StandinTest, WithoutFractionalScaleTheEnteredOutputsScaleCounts) {
    start({"--first=1000x600"});
    open();
    EXPECT_EQ(input.width, 1000);
    EXPECT_EQ(input.refreshRate, 59.94f);  // the current mode, in millihertz / 1000
    tell("output_scale 2");
    EXPECT_EQ(input.scale, 1.0f);  // not on that output yet
    tell("enter");
    EXPECT_EQ(input.scale, 2.0f);
    EXPECT_EQ(input.width, 2000);
    EXPECT_EQ(input.height, 1200);
    EXPECT_EQ(seen("buffer_scale"), "buffer_scale 2");
    tell("leave");
    EXPECT_EQ(input.scale, 1.0f);
    EXPECT_EQ(input.width, 1000);
    tell("output_scale 1000");  // refused with a log line
    tell("enter");
    EXPECT_EQ(input.scale, 2.0f);
}

TEST_F(StandinTest, ConfigureStatesMaximizeSuspendAndFocus) {
    start({});
    open();
    EXPECT_EQ(input.width, 1100);
    struct Case {
        const char* configure;
        int width, height;
        bool maximized, focused, suspended;
    } cases[] = {
        {"configure 1600 1000 1 4", 1600, 1000, true, true, false},
        {"configure 0 0 4", 1100, 700, false, true, false},  // back to the windowed size
        {"configure 1200 800 4", 1200, 800, false, true, false},
        {"configure 0 0 9", 1200, 800, false, false, true},  // suspended, read by number
        {"configure 0 0 4", 1200, 800, false, true, false},
        {"configure 100000 -5 4", 1200, 800, false, true, false},  // absurd: ignored
        {"configure 0 0 2", 1200, 800, true, false, false},        // fullscreen
        // A drag below the minimum size (weston allows it) stays at the minimum.
        {"configure 700 400 4", 920, 600, false, true, false},
        {"configure 0 0 4", 920, 600, false, true, false},
    };
    for (const Case& c : cases) {
        tell(c.configure);
        EXPECT_EQ(input.width, c.width) << c.configure;
        EXPECT_EQ(input.height, c.height) << c.configure;
        EXPECT_EQ(input.maximized, c.maximized) << c.configure;
        EXPECT_EQ(input.focused, c.focused) << c.configure;
        EXPECT_EQ(input.suspended, c.suspended) << c.configure;
    }
}

TEST_F(StandinTest, FramePressesGoToTheCompositorInSurfaceCoordinates) {
    start({"--fractional=150"});
    open();
    FrameRegions regions;
    regions.caption = {0, 0, 1375, 50};
    setFrameRegions(regions);
    // Window pixels are surface coordinates x 1.25.
    tell("pointer_enter 400 20");
    EXPECT_EQ(input.mouseInside, false);  // over the caption
    tell("button 273 1");
    EXPECT_EQ(seen("menu"), "menu 400 20");
    EXPECT_FALSE(input.down(MouseButton::Right));
    tell("button 273 0");
    tell("button 272 1");
    EXPECT_EQ(seen("move"), "move");
    EXPECT_FALSE(input.down(MouseButton::Left));
    tell("button 272 0");
    tell("pointer_enter 2 300");  // the left edge
    tell("button 272 1");
    EXPECT_EQ(seen("resize"), "resize 4");
    tell("button 272 0");
    toggleMaximize();
    EXPECT_EQ(seen("maximize"), "maximize");
    minimizeWindow();
    EXPECT_EQ(seen("minimize"), "minimize");
}

TEST_F(StandinTest, TheIconHasThreePremultipliedSizes) {
    start({"--icon"});
    open();
    for (int size : {32, 64, 128}) {
        std::string line = seen("icon_buffer");
        EXPECT_EQ(
            line.rfind("icon_buffer " + std::to_string(size) + " " + std::to_string(size) + " 1 ",
                       0),
            0u)
            << line;
        // The corner is outside the rounded square: fully transparent, so
        // premultiplied it is all zero. The centre is the white triangle, the
        // square beside it opaque and bluish.
        EXPECT_EQ(line.substr(line.size() - 8), "00000000") << line;
        EXPECT_EQ(line.substr(line.size() - 26, 8), "ffffffff") << line;
        auto side = static_cast<std::uint32_t>(
            std::strtoul(line.substr(line.size() - 17, 8).c_str(), nullptr, 16));
        EXPECT_EQ(side >> 24, 0xFFu) << line;
        EXPECT_LT((side >> 16) & 0xFF, 120u) << line;
        EXPECT_GT(side & 0xFF, 190u) << line;
    }
    EXPECT_EQ(seen("icon_set"), "icon_set icon");
}

TEST_F(StandinTest, CursorShapesFollowTheRequest) {
    start({"--cursor-shape"});
    open();
    tell("pointer_enter 500 400");
    EXPECT_EQ(seen("shape"), "shape 1");
    setCursor(CursorShape::Text);
    EXPECT_EQ(seen("shape"), "shape 9");
    setCursor(CursorShape::Pointer);
    EXPECT_EQ(seen("shape"), "shape 4");
    // Over the left edge the frame's resize cursor wins.
    tell("pointer_enter 1 400");
    EXPECT_EQ(seen("shape"), "shape 25");
}

TEST_F(StandinTest, TheThemedCursorIsLoadedAtTheCursorScale) {
    setenv("XCURSOR_THEME", "Adwaita", 1);
    XcursorImage* expected = XcursorLibraryLoadImage("default", "Adwaita", 48);
    ASSERT_NE(expected, nullptr) << "the Adwaita cursor theme is missing";
    start({"--fractional=240"});
    open();
    tell("pointer_enter 500 400");
    // Scale 2 and no XCURSOR_SIZE: the theme at 24 x 2, the hotspot halved.
    EXPECT_EQ(seen("cursor_scale"), "cursor_scale 2");
    EXPECT_EQ(seen("cursor_buffer"), "cursor_buffer " + std::to_string(expected->width) + " " +
                                         std::to_string(expected->height));
    EXPECT_EQ(seen("cursor "), "cursor surface " + std::to_string(expected->xhot / 2) + " " +
                                   std::to_string(expected->yhot / 2));
    XcursorImageDestroy(expected);
    unsetenv("XCURSOR_THEME");
}

TEST_F(StandinTest, ActivationSendsTheLastInputSerialOnlyOnceThereIsOne) {
    start({"--activation"});
    open();
    activateWindow();
    EXPECT_EQ(seen("token_commit"), "token_commit serial=none");
    EXPECT_EQ(seen("activate"), "activate token-1");
    tell("pointer_enter 500 400");
    tell("button 272 1");
    tell("button 272 0");
    activateWindow();
    std::string line = seen("token_commit");
    EXPECT_NE(line, "token_commit serial=none");
    EXPECT_EQ(seen("activate"), "activate token-1");
}

TEST_F(StandinTest, OnlyACompositorWithActivationCanRaiseTheWindowAgain) {
    EXPECT_FALSE(canActivateWindow());  // no window yet
    start({});
    open();
    EXPECT_FALSE(canActivateWindow());
    closeWindow();
    peer->stop();
    start({"--activation"});
    open();
    EXPECT_TRUE(canActivateWindow());
}

TEST_F(StandinTest, BrokenKeymapsAreRefusedAndAGoodOneWorks) {
    start({});
    open();
    ::testing::internal::CaptureStderr();
    tell("keymap huge");
    tell("keymap short");  // larger than its file: reading it would fault
    tell("keymap bad");
    tell("key 30 1");  // no keymap yet: ignored
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("refused a keymap of"), std::string::npos) << log;
    EXPECT_NE(log.find("refused a keymap of 262144 bytes in a file of 4096 bytes"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("does not compile"), std::string::npos) << log;
    EXPECT_FALSE(input.pressed(KeyCode::A));
    tell("keymap good");
    tell("key 30 1");
    EXPECT_TRUE(input.pressed(KeyCode::A));
    tell("key 30 0");
    tell("keymap bad");  // keeps the good one
    clearFrameInput();
    tell("key 48 1");
    EXPECT_TRUE(input.pressed(KeyCode::B));
}

TEST_F(StandinTest, AZeroRepeatDelayStillRepeats) {
    start({});
    open();
    tell("keymap good");
    tell("repeat 50 0");
    tell("key 30 1");
    clearFrameInput();
    EXPECT_TRUE(until([] { return input.pressed(KeyCode::A); }));
    tell("key 30 0");
}

TEST_F(StandinTest, ShiftPressedAndReleasedUnderAHeldLetterKeepsItRepeating) {
    start({});
    open();
    tell("keymap good");
    tell("repeat 50 10");
    tell("key 30 1");
    tell("key 42 1");  // Shift does not repeat: the letter goes on
    clearFrameInput();
    EXPECT_TRUE(until([] { return input.pressed(KeyCode::A); }));
    tell("key 42 0");
    clearFrameInput();
    EXPECT_TRUE(until([] { return input.pressed(KeyCode::A); }));
    tell("key 30 0");
}

TEST_F(StandinTest, ADropIsReadAndFinished) {
    start({});
    open();
    tell("drag text/uri-list");
    EXPECT_EQ(seen("accept"), "accept text/uri-list");
    EXPECT_TRUE(input.dragOver);
    tell("drop");
    EXPECT_EQ(seen("finish"), "finish");
    ASSERT_EQ(input.droppedFiles.size(), 2u);
    EXPECT_EQ(input.droppedFiles[0], "/tmp/a b");
    EXPECT_FALSE(input.dragOver);
}

TEST_F(StandinTest, ADragWithoutUriListIsNeverOver) {
    start({});
    open();
    tell("drag text/plain");
    EXPECT_EQ(seen("accept"), "accept none");
    EXPECT_FALSE(input.dragOver);
    tell("drop");
    EXPECT_TRUE(input.droppedFiles.empty());
}

TEST_F(StandinTest, AnEndlessDropStopsAtTheCapWithWholeLines) {
    start({});
    open();
    tell("endless");
    tell("drag text/uri-list");
    tell("drop");
    ASSERT_FALSE(input.droppedFiles.empty());
    EXPECT_LT(input.droppedFiles.size(), 4u * 1024 * 1024 / 20);
    EXPECT_EQ(input.droppedFiles.back().string().rfind("/tmp/endless/entry-", 0), 0u);
    // The window goes on working.
    tell("configure 1300 800 4");
    EXPECT_EQ(input.width, 1300);
}

TEST_F(StandinTest, ADroppedConnectionMarksTheDisplayLost) {
    start({});
    open();
    tell("disconnect");
    EXPECT_TRUE(until([] { return input.displayLost; }));
    EXPECT_FALSE(input.closeRequested);
    EXPECT_EQ(backend->fd(), -1);
}

}  // namespace
}  // namespace platform
