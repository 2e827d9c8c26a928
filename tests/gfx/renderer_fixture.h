// What every renderer test shares: lavapipe as the only driver, the Khronos
// validation layer on through the renderer's own debug mode, and a check
// after each test that the layer said nothing.
#pragma once

#include "gfx/draw_list.h"
#include "gfx/image_atlas.h"
#include "gfx/renderer_internal.h"
#include "text/glyph_atlas.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace rendertest {

// The lavapipe manifest of this machine, found by name so the test does not
// depend on the architecture's file name.
inline std::string lavapipeManifest() {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/usr/share/vulkan/icd.d", ec))
        if (e.path().filename().string().rfind("lvp_icd", 0) == 0) return e.path().string();
    return "";
}

// Lavapipe only, validation on. Called before any renderer is created.
// The driver and the layer are also held open here, so the loader's unloading
// them at instance destruction does not unmap them: the leak checker then
// still sees their names, and its suppressions (lsan.supp) can name them.
inline void useLavapipeWithValidation() {
    static const bool held = [] {
        for (const char* lib : {"libvulkan_lvp.so", "libVkLayer_khronos_validation.so"})
            ::dlopen(lib, RTLD_NOW | RTLD_NODELETE);
        return true;
    }();
    (void)held;
    std::string manifest = lavapipeManifest();
    ::setenv("VK_DRIVER_FILES", manifest.c_str(), 1);
    ::setenv("VK_ICD_FILENAMES", manifest.c_str(), 1);
    ::setenv("PCT_LAUNCHER_VK_DEBUG", "1", 1);
    ::unsetenv("PCT_LAUNCHER_VK_DEVICE");
    ::unsetenv("VK_LAYER_PATH");
}

// A glyph atlas of side 1024 with no coverage, wholly dirty, as the text
// engine leaves it after start-up.
inline void resetGlyphAtlas(int side = 1024) {
    text::GlyphAtlas& a = text::glyphAtlas;
    a = text::GlyphAtlas{};
    a.size = side;
    a.pixels.assign(std::size_t(side) * std::size_t(side), 0);
    a.generation += 1;
    a.dirtyX1 = side;
    a.dirtyY1 = side;
    gfx::glyphTexture = &a;
}

class RendererTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 48;

    void SetUp() override {
        useLavapipeWithValidation();
        gfx::rendererTestHooks = gfx::RendererTestHooks{};
        resetGlyphAtlas();
        gfx::imageAtlas = gfx::ImageAtlas{};
        gfx::beginDrawList(kWidth, kHeight);
    }

    void TearDown() override {
        gfx::destroyRenderer();
        EXPECT_EQ(gfx::rendererTestHooks.debugMessages, 0) << "the validation layer reported";
    }

    // Creates the offscreen renderer and checks that validation is on.
    void startOffscreen(int width = kWidth, int height = kHeight) {
        std::string error;
        ASSERT_TRUE(gfx::initRenderer(nullptr, width, height, error)) << error;
        ASSERT_TRUE(gfx::rendererTestHooks.validationEnabled);
    }

    // One frame of the current draw list, read back, then presented; the
    // draw list is emptied for the next frame.
    std::vector<std::uint8_t> frame(std::uint32_t clear, int width = kWidth, int height = kHeight) {
        gfx::waitForPresent();
        gfx::endDrawList();
        gfx::render(clear, width, height);
        std::vector<std::uint8_t> pixels;
        int w = 0, h = 0;
        bool read = gfx::readPixels(pixels, w, h);
        gfx::present(true);
        gfx::beginDrawList(float(width), float(height));  // the next frame starts empty
        if (!read) return {};
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
        return pixels;
    }
};

}  // namespace rendertest
