// What the tests that render a page of the toolkit or a screen offscreen
// share: lavapipe with validation for the whole test, one frame rendered and
// read back, and the picture written on request to HBT_UI_PNG_DIR for a
// person to look at.
#pragma once

#include "shell/png.h"
#include "tests/gfx/renderer_fixture.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace pagetest {

// The renderer opens and closes the Vulkan loader, which opens and closes
// the driver and the layer: what those keep in their own globals would look
// leaked once unmapped, so the three stay mapped for the whole run.
inline void startValidatedRendering() {
    static const bool pinned = [] {
        for (const char* name :
             {"libvulkan.so.1", "libvulkan_lvp.so", "libVkLayer_khronos_validation.so"}) {
            ::dlopen(name, RTLD_NOW | RTLD_LOCAL);  // never closed; missing ones fail later
        }
        return true;
    }();
    (void)pinned;
    rendertest::useLavapipeWithValidation();
    gfx::rendererTestHooks = gfx::RendererTestHooks{};
}

// Destroys the renderer; the test fails when the validation layer reported.
inline void endValidatedRendering() {
    gfx::destroyRenderer();
    EXPECT_EQ(gfx::rendererTestHooks.debugMessages, 0) << "the validation layer reported";
}

// Renders the finished draw list of a w x h window and reads it back, rows
// from the top; written as <name>.png when HBT_UI_PNG_DIR is set.
inline std::vector<std::uint8_t> renderPage(std::uint32_t clear, int w, int h,
                                            const std::string& name) {
    EXPECT_TRUE(gfx::rendererTestHooks.validationEnabled);
    std::vector<std::uint8_t> pixels;
    int rw = 0, rh = 0;
    gfx::waitForPresent();
    gfx::render(clear, w, h);
    EXPECT_TRUE(gfx::readPixels(pixels, rw, rh));
    gfx::present(false);
    EXPECT_EQ(rw, w);
    EXPECT_EQ(rh, h);
    const char* dir = std::getenv("HBT_UI_PNG_DIR");
    if (dir && *dir && !pixels.empty()) {
        const std::string file = std::string(dir) + "/" + name + ".png";
        EXPECT_TRUE(launcher::writePng(file, w, h, pixels.data())) << file;
    }
    return pixels;
}

}  // namespace pagetest
