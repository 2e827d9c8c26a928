// The pieces several screens share: the button row, the default-button rule,
// the entrance and the hairline.
#include "gfx/draw_list.h"
#include "platform/window.h"
#include "screens/nav.h"
#include "screens/pieces.h"
#include "tests/screens/screen_world.h"
#include "ui/page.h"
#include "ui/palette.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using screens::ButtonRow;
using screentest::World;

TEST(ButtonRowTest, FillsFromTheRightThenFromTheLeft) {
    // A footer 600 wide: two buttons from the right with gaps of 10, then one
    // from the left with a gap of 8, then one wider than what is left.
    ButtonRow row{.x = 100, .y = 500, .w = 600, .h = 60};
    EXPECT_EQ(screens::placeRight(row, 150, 40, 10), (gfx::Box{{550, 510}, {150, 40}}));
    EXPECT_EQ(row.w, 440);
    EXPECT_EQ(screens::placeRight(row, 120, 40, 10), (gfx::Box{{420, 510}, {120, 40}}));
    EXPECT_EQ(row.w, 310);
    EXPECT_EQ(screens::placeLeft(row, 100, 40, 8), (gfx::Box{{100, 510}, {100, 40}}));
    EXPECT_EQ(row.x, 208);
    EXPECT_EQ(row.w, 202);
    // Too wide: it takes what is left, and no gap remains.
    EXPECT_EQ(screens::placeRight(row, 500, 40, 10), (gfx::Box{{208, 510}, {202, 40}}));
    EXPECT_EQ(row.w, 0);
    EXPECT_EQ(screens::placeRight(row, 80, 40, 10).size.x, 0);
    // A last gap larger than what is left takes only what is left.
    ButtonRow narrow{.x = 0, .y = 0, .w = 105, .h = 40};
    screens::placeRight(narrow, 100, 40, 10);
    EXPECT_EQ(narrow.w, 0);
}

TEST(DefaultButton, EnterPressesItOnlyWhenNothingElseTakesEnter) {
    struct Row {
        const char* name;
        bool enter;
        bool focusRing;
        int disabledDepth;
        int layer, topLayer;
        bool presses;
        bool captured = false;
    } rows[] = {
        {"Enter on the top layer", true, false, 0, 0, 0, true},
        {"no Enter", false, false, 0, 0, 0, false},
        {"the focused widget takes it", true, true, 0, 0, 0, false},
        {"inside a disabled region", true, false, 1, 0, 0, false},
        {"a sheet is on top", true, false, 0, 0, 2, false},
        {"the dialog's own layer", true, false, 0, 3, 3, true},
        {"a key capture takes it as its binding", true, false, 0, 0, 0, false, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        platform::input = platform::InputState{};
        platform::input.keyPressed[int(platform::KeyCode::Enter)] = r.enter;
        ui::ctx.focusVisible = r.focusRing;
        ui::ctx.disabledDepth = r.disabledDepth;
        ui::ctx.layer = r.layer;
        ui::ctx.topLayer = r.topLayer;
        ui::ctx.captured = r.captured;
        EXPECT_EQ(screens::enterPressesDefault(), r.presses);
    }
    ui::resetContext();
    platform::input = platform::InputState{};
}

TEST(Entrance, ACubicEaseOutFromTheRootChange) {
    ui::resetContext();
    screens::nav = screens::NavState{};
    screens::nav.root = screens::Root::Home;
    screens::nav.rootChangedAt = 10;
    ui::ctx.animClock = 10.225;  // half of 0.45 s after a delay of 0
    ui::ctx.scale = 2;
    // The root's entrance runs from the root change; another screen's from now.
    EXPECT_EQ(screens::entranceBase(screens::Root::Home), 10);
    EXPECT_EQ(screens::entranceBase(screens::Root::Task), 10.225);
    EXPECT_NEAR(ui::appearAmount(10, 0), 1 - 0.125, 1e-6);
    EXPECT_TRUE(ui::ctx.animating);
    EXPECT_EQ(ui::appearAmount(10, 0.3), 0);  // not started: t clamps to 0
    ui::ctx.animating = false;
    EXPECT_EQ(ui::appearAmount(9, 0), 1);  // arrived: no more frames asked
    EXPECT_FALSE(ui::ctx.animating);

    gfx::beginDrawList(100, 100);
    ui::beginAppearAt(10, 0, 12);
    EXPECT_NEAR(gfx::drawList.opacity, 0.875f, 1e-6);
    EXPECT_EQ(gfx::drawList.offset, (gfx::Vec2{0, 3}));  // round(12 x 2 x 0.125)
    ui::endAppear();
    EXPECT_TRUE(gfx::stacksBalanced());
    EXPECT_EQ(gfx::drawList.offset, (gfx::Vec2{0, 0}));
    // Motion off: at its end at once.
    ui::ctx.motion = 0;
    EXPECT_EQ(ui::appearAmount(10, 5), 1);
    ui::resetContext();
    screens::nav = screens::NavState{};
}

TEST(Hairline, OneWindowPixelHighAtEveryScale) {
    ui::palette = ui::darkPalette;
    ui::ctx.scale = 2;
    gfx::beginDrawList(300, 200);
    screens::hairline(10, 50.5f, 200, 0.06f);
    ASSERT_EQ(gfx::drawList.main.size(), 1u);
    const gfx::Instance& line = gfx::drawList.main[0];
    EXPECT_EQ(line.rect[1], 50.5f);
    EXPECT_EQ(line.rect[3] - line.rect[1], 1);
    EXPECT_EQ(line.rect[2] - line.rect[0], 200);
    EXPECT_EQ(line.color0, ui::withAlpha(ui::palette.tint, 0.06f));
    ui::resetContext();
}

}  // namespace
