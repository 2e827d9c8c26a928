// The Wayland backend against weston: each test starts its own Xvfb and
// weston (x11 backend, kiosk shell), opens the launcher's window through
// openWindow, maps it by presenting one frame with the renderer on lavapipe
// (validation on), and drives input with XTEST into weston's X window.
#include "fixtures/wayland_harness.h"
#include "gfx/draw_list.h"
#include "gfx/renderer.h"
#include "platform/linux/backend.h"
#include "platform/surface_target.h"
#include "platform/window.h"
#include "platform/window_internal.h"
#include "tests/gfx/renderer_fixture.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace platform {
namespace {

using x11test::pumpUntil;

constexpr unsigned long kKeyA = 0x61, kShiftL = 0xffe1;
constexpr unsigned long kKeyC = 0x63, kKeyL = 0x6c, kKeyX = 0x78, kControlL = 0xffe3;
constexpr unsigned long kKeypad1 = 0xffb1, kKeypad8 = 0xffb8, kNumLock = 0xff7f;
constexpr unsigned long kSemicolon = 0x3b, kCapsLock = 0xffe5;

class WestonTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
        unsetenv("PCT_LAUNCHER_VIDEO");
        unsetenv("DISPLAY");
        unsetenv("XCURSOR_SIZE");
        resetWindowStateForTests();
        weston = std::make_unique<wltest::Weston>();
        ASSERT_EQ(weston->error(), "");
        weston->exportEnvironment();
    }
    void TearDown() override {
        if (rendering) {
            gfx::destroyRenderer();
            EXPECT_EQ(gfx::rendererTestHooks.debugMessages, 0) << "the validation layer reported";
        }
        closeWindow();
        weston.reset();
        resetWindowStateForTests();
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("XDG_RUNTIME_DIR");
    }

    // Opens the window and maps it with one presented frame.
    void openMapped() {
        std::string error;
        ASSERT_TRUE(openWindow("HBT Launcher", 1100, 700, 920, 600, error)) << error;
        ASSERT_STREQ(backend->name(), "Wayland");
        rendertest::useLavapipeWithValidation();
        // Kept loaded: unloading it after each renderer strands memory its
        // globals still own, which the leak check would count.
        static void* driver = dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE);
        (void)driver;
        gfx::rendererTestHooks = gfx::RendererTestHooks{};
        rendertest::resetGlyphAtlas();
        ASSERT_TRUE(gfx::initRenderer(surfaceTarget(), input.width, input.height, error)) << error;
        rendering = true;
        presentFrame();
        showWindow();
    }
    void presentFrame() {
        gfx::waitForPresent();
        gfx::beginDrawList(float(input.width), float(input.height));
        gfx::endDrawList();
        gfx::render(0xff402010u, input.width, input.height);
        gfx::present(true);
    }
    static void pump() { waitEvents(0.005); }
    bool until(const std::function<bool()>& done) {
        return pumpUntil(done, [] { pump(); });
    }
    // Moves until the launcher sees the pointer there.
    bool pointAt(int x, int y) {
        return pumpUntil(
            [&] {
                if (input.mouseX == float(x) && input.mouseY == float(y)) return true;
                weston->moveTo(x, y);
                return false;
            },
            [] { waitEvents(0.1); });
    }

    // weston gives the keyboard with a click; the frame input is cleared.
    bool takeKeyboard() {
        if (!pointAt(400, 300)) return false;
        weston->button(1, true);
        weston->button(1, false);
        until([] { return input.released(MouseButton::Left); });
        clearFrameInput();
        return true;
    }

    std::unique_ptr<wltest::Weston> weston;
    bool rendering = false;
};

TEST_F(WestonTest, OpensAFullscreenToplevelTheRendererDrawsInto) {
    openMapped();
    const SurfaceTarget* t = surfaceTarget();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->kind, SurfaceTarget::Wayland);
    EXPECT_NE(t->display, nullptr);
    EXPECT_NE(t->surface, nullptr);
    EXPECT_EQ(t->window, 0u);
    EXPECT_EQ(backend->parentWindowHandle(), "");
    // Weston 10 lists no xdg-activation: a minimised window could not come back.
    EXPECT_FALSE(canActivateWindow());
    // The kiosk shell makes it fill the output, which counts as maximized.
    EXPECT_EQ(input.width, wltest::Weston::kWidth);
    EXPECT_EQ(input.height, wltest::Weston::kHeight);
    EXPECT_TRUE(input.maximized);
    EXPECT_EQ(input.scale, 1.0f);
    EXPECT_EQ(input.refreshRate, 60.0f);
    for (int i = 0; i < 3; ++i) {
        pump();
        presentFrame();
    }
}

TEST_F(WestonTest, PointerButtonsAndWheelReachTheRecord) {
    openMapped();
    ASSERT_TRUE(pointAt(300, 200));
    EXPECT_TRUE(input.mouseInside);
    clearFrameInput();
    weston->button(1, true);
    ASSERT_TRUE(until([] { return input.down(MouseButton::Left); }));
    EXPECT_TRUE(input.pressed(MouseButton::Left));
    weston->button(1, false);
    ASSERT_TRUE(until([] { return input.released(MouseButton::Left); }));
    EXPECT_FALSE(input.down(MouseButton::Left));
    weston->button(3, true);
    ASSERT_TRUE(until([] { return input.down(MouseButton::Right); }));
    weston->button(3, false);
    clearFrameInput();
    // One wheel click up (X button 4) is one notch up.
    weston->button(4, true);
    weston->button(4, false);
    ASSERT_TRUE(until([] { return input.scroll != 0; }));
    EXPECT_EQ(input.scroll, 1.0f);
}

TEST_F(WestonTest, KeysThroughTheKeymapRepeatUntilReleased) {
    openMapped();
    ASSERT_TRUE(takeKeyboard());
    weston->key(kShiftL, true);
    ASSERT_TRUE(until([] { return input.shift; }));
    weston->key(kShiftL, false);
    ASSERT_TRUE(until([] { return !input.shift; }));

    weston->key(kKeyA, true);
    ASSERT_TRUE(until([] { return input.pressed(KeyCode::A); }));
    // Held: the timer delivers it again, press after press.
    for (int repeat = 0; repeat < 3; ++repeat) {
        clearFrameInput();
        ASSERT_TRUE(until([] { return input.pressed(KeyCode::A); })) << "repeat " << repeat;
    }
    weston->key(kKeyA, false);
    // Events keep their order: once Shift went down and up, the release of
    // A has been handled.
    weston->key(kShiftL, true);
    ASSERT_TRUE(until([] { return input.shift; }));
    weston->key(kShiftL, false);
    ASSERT_TRUE(until([] { return !input.shift; }));
    clearFrameInput();
    // Released: the timer is disarmed, so nothing repeats any more.
    pollfd p{backend->repeatTimerFd(), POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 300), 0);
    pump();
    EXPECT_FALSE(input.pressed(KeyCode::A));
}

TEST_F(WestonTest, AKeyKeepsTheModifiersOfItsEventAndTheKeypadGivesItsDigits) {
    openMapped();
    ASSERT_TRUE(takeKeyboard());
    // Ctrl+L with Control up again before the frame, then a plain key.
    weston->key(kControlL, true);
    weston->key(kKeyL, true);
    weston->key(kKeyL, false);
    weston->key(kControlL, false);
    weston->key(kKeyX, true);
    weston->key(kKeyX, false);
    ASSERT_TRUE(until([] { return input.pressed(KeyCode::X) && !input.ctrl; }));
    EXPECT_TRUE(input.pressed(KeyCode::L, kModControl));
    EXPECT_FALSE(input.pressed(KeyCode::X, kModControl));
    // The keypad's 1 and 8 by their digits with Num Lock off and on; a
    // punctuation key and Caps Lock (twice, to leave it off).
    const std::pair<unsigned long, KeyCode> keys[] = {
        {kKeypad1, KeyCode::Numpad1},     {kKeypad8, KeyCode::Numpad8},
        {kNumLock, KeyCode(-1)},          {kKeypad1, KeyCode::Numpad1},
        {kKeypad8, KeyCode::Numpad8},     {kNumLock, KeyCode(-1)},
        {kSemicolon, KeyCode::Semicolon}, {kCapsLock, KeyCode::CapsLock},
        {kCapsLock, KeyCode::CapsLock},
    };
    for (const auto& [sym, code] : keys) {
        clearFrameInput();
        weston->key(sym, true);
        weston->key(sym, false);
        weston->key(kKeyC, true);  // a marker behind it
        weston->key(kKeyC, false);
        ASSERT_TRUE(until([] { return input.pressed(KeyCode::C); })) << std::hex << sym;
        if (code == KeyCode(-1)) continue;
        EXPECT_TRUE(input.pressed(code)) << std::hex << sym;
        EXPECT_FALSE(input.pressed(KeyCode::End) || input.pressed(KeyCode::Up)) << std::hex << sym;
    }
}

TEST_F(WestonTest, ALostCompositorMarksTheDisplayLostOnceAndIsNoLongerPolled) {
    openMapped();
    gfx::destroyRenderer();
    rendering = false;
    ::testing::internal::CaptureStderr();
    weston->kill();
    ASSERT_TRUE(until([] { return input.displayLost; }));
    for (int i = 0; i < 20; ++i) waitEvents(0.001);
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(input.closeRequested);
    EXPECT_EQ(backend->fd(), -1);
    EXPECT_EQ(backend->repeatTimerFd(), -1);
    std::size_t first = log.find("the connection to the compositor was lost");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("the connection to the compositor was lost", first + 1), std::string::npos);
    // The window operations are now no-ops rather than calls on a dead connection.
    toggleMaximize();
    activateWindow();
    setCursor(CursorShape::Text);
    closeWindow();
    EXPECT_EQ(backend, nullptr);
}

// Without weston: the message names each backend's failure in order.
TEST(WaylandOpen, TheJoinedErrorListsEveryCandidate) {
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    wltest::RuntimeDir empty;
    setenv("XDG_RUNTIME_DIR", empty.path().c_str(), 1);
    unsetenv("DISPLAY");
    struct Case {
        const char* video;
        const char* wayland;
        const char* message;
    } cases[] = {
        {nullptr, "missing-0", "could not open a window (no Wayland display; no X display)"},
        {nullptr, "", "could not open a window (no X display; no Wayland display)"},
        {nullptr, nullptr, "could not open a window (no X display; no Wayland display)"},
        {"wayland", nullptr, "could not open a window (no Wayland display)"},
        {"Wayland", "missing-0", "could not open a window (no Wayland display; no X display)"},
    };
    for (const Case& c : cases) {
        resetWindowStateForTests();
        if (c.video)
            setenv("PCT_LAUNCHER_VIDEO", c.video, 1);
        else
            unsetenv("PCT_LAUNCHER_VIDEO");
        if (c.wayland)
            setenv("WAYLAND_DISPLAY", c.wayland, 1);
        else
            unsetenv("WAYLAND_DISPLAY");
        std::string error;
        EXPECT_FALSE(openWindow("t", 100, 100, 50, 50, error));
        EXPECT_EQ(error, c.message)
            << (c.video ? c.video : "-") << " " << (c.wayland ? c.wayland : "-");
        EXPECT_EQ(backend, nullptr);
    }
    unsetenv("PCT_LAUNCHER_VIDEO");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace platform
