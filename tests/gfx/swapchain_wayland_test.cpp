// The Wayland window target: an xdg-shell toplevel in the test's own weston,
// drawn through a swapchain on lavapipe with the validation layer on.
#include "fixtures/test_files.h"
#include "fixtures/wayland_harness.h"
#include "renderer_fixture.h"
#include "xdg-shell-client-protocol.h"

#include <wayland-client.h>

#include <cstring>

namespace {

// State shared between the fixture and the listeners, which get a pointer to it as their data. A
// pointer still null tells TearDown that SetUp stopped before making that object.
struct Client {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    xdg_wm_base* wmBase = nullptr;
    wl_surface* surface = nullptr;
    xdg_surface* xdgSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    bool configured = false;
    int width = 0;
    int height = 0;
};

// Runs inside the first roundtrip of SetUp, once for each global the compositor offers. The
// versions asked for, 4 and 1, must not be higher than the ones on offer.
void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t) {
    auto* c = static_cast<Client*>(data);
    if (std::strcmp(interface, wl_compositor_interface.name) == 0)
        c->compositor = static_cast<wl_compositor*>(
            wl_registry_bind(registry, name, &wl_compositor_interface, 4));
    else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0)
        c->wmBase =
            static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
}
void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener registryListener = {onGlobal, onGlobalRemove};

// A compositor may treat a client that leaves its ping unanswered as hung.
void onPing(void*, xdg_wm_base* base, std::uint32_t serial) {
    xdg_wm_base_pong(base, serial);
}
const xdg_wm_base_listener wmBaseListener = {onPing};

// xdg-shell allows no buffer on the surface until the first configure has been acknowledged, so
// the flag tells SetUp that the renderer may start.
void onSurfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial) {
    xdg_surface_ack_configure(surface, serial);
    static_cast<Client*>(data)->configured = true;
}
const xdg_surface_listener surfaceListener = {onSurfaceConfigure};

void onToplevelConfigure(void* data, xdg_toplevel*, std::int32_t width, std::int32_t height,
                         wl_array*) {
    auto* c = static_cast<Client*>(data);
    // A size of 0 by 0 leaves the choice to the client; the fields then stay 0 and SetUp puts in
    // its own size.
    if (width > 0 && height > 0) {
        c->width = width;
        c->height = height;
    }
}
void onToplevelClose(void*, xdg_toplevel*) {}
const xdg_toplevel_listener toplevelListener = {onToplevelConfigure, onToplevelClose};

class WaylandSwapchainTest : public rendertest::RendererTest {
protected:
    wltest::Weston weston{320, 240};
    testfiles::EnvGuard env{{"XDG_RUNTIME_DIR", "WAYLAND_DISPLAY"}};
    Client client;
    platform::SurfaceTarget target;

    void SetUp() override {
        RendererTest::SetUp();
        // The client side looks for its runtime folder too.
        ::setenv("XDG_RUNTIME_DIR", weston.runtimeDir().c_str(), 1);
        ::unsetenv("WAYLAND_DISPLAY");
        ASSERT_EQ(weston.error(), "");
        const std::string socket = weston.runtimeDir() + "/" + weston.socket();
        client.display = wl_display_connect(socket.c_str());
        ASSERT_NE(client.display, nullptr);
        client.registry = wl_display_get_registry(client.display);
        wl_registry_add_listener(client.registry, &registryListener, &client);
        // The registry request is only queued so far. The roundtrip sends it and waits for the
        // replies, so onGlobal has run before the two checks below.
        wl_display_roundtrip(client.display);
        ASSERT_NE(client.compositor, nullptr);
        ASSERT_NE(client.wmBase, nullptr);
        xdg_wm_base_add_listener(client.wmBase, &wmBaseListener, &client);
        client.surface = wl_compositor_create_surface(client.compositor);
        client.xdgSurface = xdg_wm_base_get_xdg_surface(client.wmBase, client.surface);
        xdg_surface_add_listener(client.xdgSurface, &surfaceListener, &client);
        client.toplevel = xdg_surface_get_toplevel(client.xdgSurface);
        xdg_toplevel_add_listener(client.toplevel, &toplevelListener, &client);
        // A commit without a buffer asks for the first configure. The loop has a limit, so a
        // compositor that answers but doesn't configure the window ends in the assertion.
        wl_surface_commit(client.surface);
        for (int i = 0; i < 50 && !client.configured; ++i) wl_display_roundtrip(client.display);
        ASSERT_TRUE(client.configured);
        if (client.width == 0) client.width = kWidth, client.height = kHeight;
    }

    // Called by the test after SetUp, when the surface has its role and size. The last check keeps
    // a run without the validation layer from passing unnoticed.
    void start() {
        target.kind = platform::SurfaceTarget::Wayland;
        target.display = client.display;
        target.surface = client.surface;
        std::string error;
        ASSERT_TRUE(gfx::initRenderer(&target, client.width, client.height, error)) << error;
        ASSERT_TRUE(gfx::rendererTestHooks.validationEnabled);
    }

    void TearDown() override {
        RendererTest::TearDown();  // the renderer goes before its surface
        // Children go before what they were made from: the protocol wants the toplevel destroyed
        // before its xdg_surface, and that before the wl_surface. The connection closes last, as
        // the requests above travel over it.
        if (client.toplevel) xdg_toplevel_destroy(client.toplevel);
        if (client.xdgSurface) xdg_surface_destroy(client.xdgSurface);
        if (client.surface) wl_surface_destroy(client.surface);
        if (client.wmBase) xdg_wm_base_destroy(client.wmBase);
        if (client.compositor) wl_compositor_destroy(client.compositor);
        if (client.registry) wl_registry_destroy(client.registry);
        if (client.display) wl_display_disconnect(client.display);
    }
};

TEST_F(WaylandSwapchainTest, DrawsReadsBackAndPresents) {
    start();
    int w = client.width, h = client.height;
    // Each round follows the same order: wait, render, read, present. Reading comes before
    // present, since the image is handed over there.
    for (int i = 0; i < 3; ++i) {
        gfx::beginDrawList(float(w), float(h));
        gfx::fillRect(0xFF0000FFu, {10, 10}, {20, 20}, {});
        gfx::endDrawList();
        gfx::waitForPresent();
        gfx::render(0xFFFF0000u, w, h);  // blue clear
        ASSERT_TRUE(gfx::renderer.frameRendered) << "frame " << i;
        std::vector<std::uint8_t> px;
        int rw = 0, rh = 0;
        EXPECT_TRUE(gfx::renderer.transferSrcSupported);
        if (gfx::renderer.transferSrcSupported) {
            ASSERT_TRUE(gfx::readPixels(px, rw, rh));
            // Four bytes per pixel, row by row. Pixel (15, 15) lies in the red rectangle and (40,
            // 40) is clear of it, so the first must have full red and no blue, and the second the
            // reverse.
            std::size_t inside = (std::size_t(15) * rw + 15) * 4;
            std::size_t outside = (std::size_t(40) * rw + 40) * 4;
            EXPECT_EQ(px[inside], 255);
            EXPECT_EQ(px[inside + 2], 0);
            EXPECT_EQ(px[outside], 0);
            EXPECT_EQ(px[outside + 2], 255);
        }
        gfx::present(true);
        // Runs the listeners for events already queued, without blocking for new ones.
        wl_display_dispatch_pending(client.display);
    }
    EXPECT_EQ(gfx::renderer.width, w);
    EXPECT_GE(gfx::renderer.presentId, 1u);
}

TEST_F(WaylandSwapchainTest, NewWindowSizeGetsANewSwapchain) {
    start();
    // A frame at the window's first size, so the swapchain is in use before the size changes.
    gfx::render(0xFF000000u, client.width, client.height);
    gfx::present(true);
    // Wayland surfaces take the size the client asks for.
    gfx::waitForPresent();
    // The new size reaches the renderer through this call alone; by the time it returns, the
    // swapchain has been replaced and the frame drawn.
    gfx::render(0xFF000000u, 100, 50);
    EXPECT_EQ(gfx::renderer.width, 100);
    EXPECT_EQ(gfx::renderer.height, 50);
    EXPECT_TRUE(gfx::renderer.frameRendered);
    gfx::present(true);
    wl_display_dispatch_pending(client.display);
}

}  // namespace
