// One world for the toolkit tests: a virtual clock, synthetic input written
// into the input record, and frames run through the draw list and the toolkit
// exactly as the shell runs them.
#pragma once

#include "fixtures/font_world.h"
#include "gfx/draw_list.h"
#include "platform/window.h"
#include "text/fonts.h"
#include "ui/core.h"
#include "ui/core_internal.h"
#include "ui/palette.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace uitest {

class Toolkit : public ::testing::Test {
protected:
    static constexpr float kWidth = 800, kHeight = 600;

    void SetUp() override { resetWorld(); }

    // A fixed set of font files (a private fontconfig world), started once
    // for the whole test binary and shut down at its exit.
    static void useFonts() {
        static std::unique_ptr<fontworld::FontWorld> world;
        if (!world) {
            world = std::make_unique<fontworld::FontWorld>(std::initializer_list<const char*>{
                fontworld::interRegular, fontworld::interSemiBold, fontworld::dejavuSansMono,
                fontworld::dejavuSans, fontworld::dejavuSansBold});
            ASSERT_TRUE(world->start()) << world->error;
        }
    }
    void TearDown() override { resetWorld(); }

    static void resetWorld() {
        ui::frameGuardHandler = [](const char* stack) { unbalanced = stack; };
        unbalanced = nullptr;
        ui::resetContext();
        platform::input = platform::InputState{};
        ui::palette = ui::darkPalette;
        gfx::beginDrawList(kWidth, kHeight);
    }

    // One frame: the input set up before it is seen by this frame only. The
    // frame must end with every stack balanced unless the test names the
    // stack it leaves unbalanced in `expectUnbalanced` (cleared after it).
    void frame(const std::function<void()>& body, float dt = 1.0f / 60.0f) {
        gfx::beginDrawList(viewWidth, viewHeight);
        ui::beginFrame(dt, now);
        body();
        unbalanced = nullptr;
        ui::endFrame();
        EXPECT_STREQ(unbalanced, expectUnbalanced) << "the stack the frame left unbalanced";
        expectUnbalanced = nullptr;
        gfx::endDrawList();
        platform::clearFrameInput();
        now += dt;
    }

    static void pointAt(float x, float y) {
        platform::input.mouseInside = true;
        platform::input.mouseX = x;
        platform::input.mouseY = y;
    }
    static void pointerLeaves() {
        platform::input.mouseInside = false;
        platform::input.mouseX = platform::input.mouseY = platform::kPointerOutside;
    }
    static void leftDown() {
        platform::input.buttonDown[0] = true;
        platform::input.buttonPressed[0] = true;
    }
    static void leftUp() {
        platform::input.buttonDown[0] = false;
        platform::input.buttonReleased[0] = true;
    }
    // A key press of this frame, with the modifiers held when it went down.
    static void press(platform::KeyCode key, std::uint8_t mods = 0) {
        platform::input.keyPressed[static_cast<int>(key)] = true;
        platform::input.keyMods[static_cast<int>(key)] |= mods;
    }

    // Instances of one kind in the last frame (main, then overlay after it).
    static std::vector<gfx::Instance> instancesOf(gfx::InstanceKind kind) {
        std::vector<gfx::Instance> out;
        for (const gfx::Instance& i : gfx::drawList.main) {
            if (i.kind == kind) out.push_back(i);
        }
        return out;
    }

    double now = 100.0;
    const char* expectUnbalanced = nullptr;
    // What endFrame reported: the stack left unbalanced, null for none.
    static inline const char* unbalanced = nullptr;
    // The window the frames draw into.
    float viewWidth = kWidth, viewHeight = kHeight;
};

}  // namespace uitest
