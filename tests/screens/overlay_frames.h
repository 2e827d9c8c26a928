// Frames of the three overlays alone (the sheet, the dialogs, the toasts),
// drawn as the root pass draws them over the whole window, with the motion
// factor the App's reduce-motion setting gives: the tests of the sheets and
// dialogs drive these instead of the whole root pass.
#pragma once

#include "launcher/app.h"
#include "platform/window.h"
#include "screens/nav.h"
#include "screens/screens_internal.h"
#include "tests/screens/screen_world.h"

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

namespace screentest {

class OverlayTest : public testing::Test {
protected:
    static void SetUpTestSuite() { World::useFonts(); }
    void SetUp() override {
        ASSERT_TRUE(world.ready());
        world.app.reduceMotion = true;  // sheets and dialogs open and close at once
    }

    static void overlays(launcher::App& app) {
        ui::ctx.motion = app.reduceMotion ? 0 : 1;
        const screens::Vec2 window{float(platform::input.width), float(platform::input.height)};
        screens::drawSheet({}, window);
        screens::drawDialogs({}, window);
        screens::drawToasts({}, window);
    }
    void frame() {
        world.frame([this] { overlays(world.app); });
    }
    void frames(int n) {
        world.frames(n, [this] { overlays(world.app); });
    }
    bool click(std::string_view label) {
        return world.click(label, [this] { overlays(world.app); });
    }
    // A press and release at the point, over three frames.
    void clickAt(float x, float y) {
        World::pointAt(x, y);
        frame();
        platform::input.buttonDown[0] = platform::input.buttonPressed[0] = true;
        frame();
        platform::input.buttonDown[0] = false;
        platform::input.buttonReleased[0] = true;
        frame();
    }
    // A task that is not done, as the App holds it while a script runs.
    void runningTask(const char* kind, const char* title) {
        world.app.task = std::make_unique<launcher::Task>();
        world.app.task->kind = kind;
        world.app.task->title = title;
    }

    World world;
};

}  // namespace screentest
