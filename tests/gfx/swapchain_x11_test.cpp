// The window target: a plain Xlib window in the test's own Xvfb, drawn through
// a swapchain on lavapipe with the validation layer on.
#include "fixtures/x11_harness.h"
#include "renderer_fixture.h"

#include <X11/Xlib.h>

namespace {

// Xlib's default handler ends the process on a protocol error. With this one the test goes on,
// which the case of the destroyed window relies on.
int ignoreXErrors(Display*, XErrorEvent*) {
    return 0;
}

class SwapchainTest : public rendertest::RendererTest {
protected:
    x11test::Xvfb xvfb{"320x240x24"};
    Display* display = nullptr;
    ::Window window = 0;
    platform::SurfaceTarget target;

    void SetUp() override {
        RendererTest::SetUp();
        ASSERT_FALSE(xvfb.display().empty()) << "Xvfb did not start";
        display = XOpenDisplay(xvfb.display().c_str());
        ASSERT_NE(display, nullptr);
        // Set for the whole process, not for this display alone.
        XSetErrorHandler(ignoreXErrors);
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, kWidth, kHeight, 0,
                                     0, 0);
        XMapWindow(display, window);
        // Waits until the server has handled the requests, so the window exists before the
        // renderer makes a surface for it.
        XSync(display, False);
        target.kind = platform::SurfaceTarget::Xlib;
        target.display = display;
        target.window = window;
    }

    void TearDown() override {
        RendererTest::TearDown();  // the renderer goes before its window
        if (display) {
            // Zero when SetUp stopped early or the test has already destroyed the window itself.
            if (window) XDestroyWindow(display, window);
            XCloseDisplay(display);
        }
    }

    void start() {
        std::string error;
        ASSERT_TRUE(gfx::initRenderer(&target, kWidth, kHeight, error)) << error;
        ASSERT_TRUE(gfx::rendererTestHooks.validationEnabled);
    }
};

TEST_F(SwapchainTest, DrawsReadsBackBeforePresentAndNotAfter) {
    start();
    ASSERT_NE(gfx::renderer.swapchain, VK_NULL_HANDLE);
    EXPECT_GE(gfx::renderer.images.size(), 2u);
    gfx::fillRect(0xFF0000FFu, {10, 10}, {20, 20}, {});  // red
    gfx::endDrawList();
    gfx::waitForPresent();
    gfx::render(0xFF00FF00u, kWidth, kHeight);  // green clear
    // Set by render and needed by readPixels: a frame can be read between render and present, as
    // the last check of this test confirms from the other side.
    ASSERT_TRUE(gfx::renderer.presentPending);
    std::vector<std::uint8_t> px;
    int w = 0, h = 0;
    ASSERT_TRUE(gfx::readPixels(px, w, h));
    ASSERT_EQ(px.size(), std::size_t(w) * h * 4);
    // RGBA whatever the swapchain's byte order (lavapipe's is BGRA).
    std::size_t inside = (std::size_t(15) * w + 15) * 4, outside = (std::size_t(40) * w + 40) * 4;
    EXPECT_EQ(px[inside + 0], 255);
    EXPECT_EQ(px[inside + 2], 0);
    EXPECT_EQ(px[outside + 0], 0);
    EXPECT_EQ(px[outside + 1], 255);
    EXPECT_EQ(px[outside + 3], 255);
    gfx::present(true);
    EXPECT_EQ(gfx::renderer.presentId, 1u);
    EXPECT_FALSE(gfx::readPixels(px, w, h));  // handed to present
}

TEST_F(SwapchainTest, ResizedWindowGetsANewSwapchain) {
    start();
    // Some frames at the old size first, so there is a working swapchain to replace.
    for (int i = 0; i < 3; ++i) {
        gfx::waitForPresent();
        gfx::render(0xFF000000u, kWidth, kHeight);
        gfx::present(true);
    }
    XResizeWindow(display, window, 100, 30);
    // The server must have applied the resize before the next render asks the surface for its
    // size.
    XSync(display, False);
    gfx::waitForPresent();
    gfx::render(0xFF000000u, 100, 30);
    EXPECT_EQ(gfx::renderer.width, 100);
    EXPECT_EQ(gfx::renderer.height, 30);
    std::vector<std::uint8_t> px;
    int w = 0, h = 0;
    EXPECT_TRUE(gfx::readPixels(px, w, h));
    EXPECT_EQ(w, 100);
    gfx::present(true);
    // A minimised window's zero size skips frames without error.
    gfx::render(0xFF000000u, 0, 0);
    EXPECT_FALSE(gfx::renderer.frameRendered);
    gfx::present(true);
    // A zero size must not be taken for a lost device: the renderer stays up, ready for the window
    // to return.
    EXPECT_NE(gfx::renderer.device, VK_NULL_HANDLE);
}

TEST_F(SwapchainTest, VsyncChangeRebuildsTheSwapchain) {
    start();
    gfx::render(0xFF000000u, kWidth, kHeight);
    gfx::present(false);
    // The change of vsync is only noted by present; the next render does the rebuild and clears
    // the flag, in time to draw that same frame.
    EXPECT_TRUE(gfx::renderer.rebuildSwapchain);
    gfx::waitForPresent();
    gfx::render(0xFF000000u, kWidth, kHeight);
    EXPECT_FALSE(gfx::renderer.rebuildSwapchain);
    EXPECT_TRUE(gfx::renderer.frameRendered);
    gfx::present(false);
}

TEST_F(SwapchainTest, NoDeviceThatCanDrawIntoTheWindow) {
    // Asks for an extension no driver offers, so every device is turned down and the error is the
    // one for the window, not for a failed call.
    gfx::rendererTestHooks.extraDeviceExtension = "VK_HBT_not_an_extension";
    std::string error;
    EXPECT_FALSE(gfx::initRenderer(&target, kWidth, kHeight, error));
    EXPECT_EQ(error, "no Vulkan device can draw into this window");
}

TEST_F(SwapchainTest, ASurfaceWithoutFormatsIsFormatNotSupported) {
    gfx::rendererTestHooks.noSurfaceFormats = true;
    std::string error;
    EXPECT_FALSE(gfx::initRenderer(&target, kWidth, kHeight, error));
    // -11 is VK_ERROR_FORMAT_NOT_SUPPORTED. The check below makes sure that a failed start leaves
    // no device behind.
    EXPECT_EQ(error, "Vulkan: vkGetPhysicalDeviceSurfaceFormatsKHR failed (-11)");
    EXPECT_EQ(gfx::renderer.device, VK_NULL_HANDLE);
}

TEST_F(SwapchainTest, WindowThatGoesAwayStopsFramesWithoutACrash) {
    start();
    gfx::render(0xFF000000u, kWidth, kHeight);
    gfx::present(true);
    XDestroyWindow(display, window);
    XSync(display, False);
    // Tells TearDown that there is no window left to destroy.
    window = 0;
    // The frames may fail, so nothing is asserted about them; what counts is that every call
    // returns. Several rounds also cover the calls made after the first failure.
    for (int i = 0; i < 4; ++i) {
        gfx::waitForPresent();
        gfx::render(0xFF000000u, kWidth, kHeight);
        gfx::present(true);
    }
    std::vector<std::uint8_t> px;
    int w, h;
    EXPECT_FALSE(gfx::readPixels(px, w, h));
}

}  // namespace
