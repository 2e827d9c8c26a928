// The sheet overlay: the panel's width by kind, scale and window, the slide
// with and without motion, the ways it closes, and the screen below taking
// input again while the panel slides out.
#include "gfx/draw_list.h"
#include "platform/window.h"
#include "screens/nav.h"
#include "screens/screens_internal.h"
#include "tests/screens/overlay_frames.h"
#include "ui/widgets.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using screens::nav;
using screens::Sheet;
using screentest::World;

class SheetTest : public screentest::OverlayTest {};

TEST_F(SheetTest, ThePanelsWidthByKindScaleAndWindow) {
    struct Row {
        int sheet;
        float scale, window;
        float width;
    } rows[] = {
        {Sheet::Saves, 1, 1100, 480},       {Sheet::GameSettings, 1, 1100, 680},
        {Sheet::Settings, 2, 920, 828},     {Sheet::GameSettings, 2, 920, 864.8f},
        {Sheet::Help, 2, 2200, 960},        {Sheet::BuildFolder, 1, 500, 450},
        {Sheet::GameSettings, 1, 1, 0.94f}, {Sheet::Saves, 1, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.sheet) + " at " + std::to_string(r.window));
        ui::ctx.scale = r.scale;
        EXPECT_NEAR(screens::sheetPanelWidth(r.sheet, r.window), r.width, 1e-3);
    }
    ui::ctx.scale = 1;
}

TEST_F(SheetTest, WithoutMotionThePanelIsOpenAtOnceAtTheWindowsRightEdge) {
    struct Row {
        float scale;
        int width, height;
        float left;
    } rows[] = {{1, 1100, 700, 620}, {2, 2200, 1400, 1240}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.scale);
        platform::input.width = r.width;
        platform::input.height = r.height;
        nav.sheet = Sheet::Saves;
        world.frame([&] {
            ui::ctx.scale = r.scale;
            overlays(world.app);
        });
        EXPECT_EQ(nav.sheetSpring.x, 1.0f);
        // The body's column starts 32 inside the panel, 104 below the title bar.
        const ui::ItemRecord backUp = world.item("Back up now");
        EXPECT_FLOAT_EQ(backUp.box.position.x, r.left + 32 * r.scale);
        const ui::ItemRecord close = world.item("#closesheet");
        EXPECT_FLOAT_EQ(close.box.position.x, r.width - 56 * r.scale);
        EXPECT_FLOAT_EQ(close.box.position.y, 68 * r.scale);
        EXPECT_FLOAT_EQ(close.box.size.x, 34 * r.scale);
        nav.sheet = Sheet::None;
        world.frame([&] {
            ui::ctx.scale = r.scale;
            overlays(world.app);
        });
        EXPECT_EQ(nav.sheetDrawn, Sheet::None);
    }
}

TEST_F(SheetTest, WithMotionItSpringsInAndTheContentTrails) {
    world.app.reduceMotion = false;
    nav.sheet = Sheet::Help;
    frame();
    const float o = nav.sheetSpring.x;
    ASSERT_GT(o, 0.0f);
    ASSERT_LT(o, 1.0f);
    const float panelLeft = World::kWidth - o * 480;
    const ui::ItemRecord report = world.item("Make a report");
    EXPECT_NEAR(report.box.position.x, panelLeft + 32 + std::round(40 * (1 - o)), 0.01);
    frames(120);
    EXPECT_EQ(nav.sheetSpring.x, 1.0f);
    EXPECT_FLOAT_EQ(world.item("Make a report").box.position.x, 620 + 32);

    // Closing keeps the kind drawn until the panel has gone.
    nav.sheet = Sheet::None;
    frame();
    EXPECT_EQ(nav.sheetDrawn, Sheet::Help);
    frames(120);
    EXPECT_EQ(nav.sheetDrawn, Sheet::None);
}

TEST_F(SheetTest, TheScrimAndTheCloseButtonCloseItAClickInThePanelDoesNot) {
    nav.sheet = Sheet::Help;
    frame();
    clickAt(700, 650);  // the panel below the body
    EXPECT_EQ(nav.sheet, Sheet::Help);
    clickAt(300, 400);  // the scrim
    EXPECT_EQ(nav.sheet, Sheet::None);
    nav.sheet = Sheet::Help;
    frame();
    ASSERT_TRUE(click("#closesheet"));
    EXPECT_EQ(nav.sheet, Sheet::None);
    // Switching the kind while open changes the body at once.
    nav.sheet = Sheet::Help;
    frame();
    nav.sheet = Sheet::Settings;
    frame();
    EXPECT_EQ(nav.sheetDrawn, Sheet::Settings);
    EXPECT_EQ(world.item("Add a shortcut to the desktop").enabled, true);
}

// Each kind keeps its scroll place across closing, reopening and switching
// to another kind; the toolkit alone would start it at the top again.
TEST_F(SheetTest, EachKindKeepsItsScrollPlaceWhileItIsNotDrawn) {
    const auto top = [&](const char* label) { return world.item(label).box.position.y; };
    const auto scrollDown = [&](float notches) {
        World::pointAt(900, 400);
        platform::input.scroll = -notches;
        frame();
        frames(3);
    };
    nav.sheet = Sheet::Help;
    frame();
    const float atTop = top("Make a report");
    scrollDown(2);
    const float scrolled = top("Make a report");
    ASSERT_LT(scrolled, atTop - 100);

    nav.sheet = Sheet::None;
    frames(10);
    ASSERT_EQ(nav.sheetDrawn, Sheet::None);
    nav.sheet = Sheet::Help;
    frame();
    EXPECT_FLOAT_EQ(top("Make a report"), scrolled);

    // Another kind starts at its own place, and Help is where it was after it.
    nav.sheet = Sheet::Settings;
    frame();
    const float settingsTop = top("minimize");
    scrollDown(1);
    const float settingsScrolled = top("minimize");
    ASSERT_LT(settingsScrolled, settingsTop - 50);
    nav.sheet = Sheet::Help;
    frame();
    EXPECT_FLOAT_EQ(top("Make a report"), scrolled);
    nav.sheet = Sheet::Settings;
    frame();
    EXPECT_FLOAT_EQ(top("minimize"), settingsScrolled);

    // A new run starts every kind at the top.
    screens::resetNavigation(world.app, {});
    world.app.reduceMotion = true;
    frames(3);
    nav.sheet = Sheet::Help;
    frame();
    EXPECT_FLOAT_EQ(top("Make a report"), atTop);
}

TEST_F(SheetTest, TheScreenBelowTakesInputAgainWhileThePanelSlidesOut) {
    world.app.reduceMotion = false;
    int clicks = 0;
    const auto screen = [&] {
        if (ui::button("Below", ui::ButtonStyle::Secondary, 0, true, text::FontRole::Body,
                       {100, 300}, {120, 40}))
            ++clicks;
        overlays(world.app);
    };
    // The input layers and the hover are settled one frame late: the pointer
    // rests a frame before the press.
    const auto clickBelow = [&] {
        World::pointAt(160, 320);
        world.frames(2, screen);
        platform::input.buttonDown[0] = platform::input.buttonPressed[0] = true;
        world.frame(screen);
        platform::input.buttonDown[0] = false;
        platform::input.buttonReleased[0] = true;
        world.frame(screen);
    };
    nav.sheet = Sheet::Saves;
    world.frames(120, screen);
    clickBelow();
    EXPECT_EQ(clicks, 0);  // the scrim took it and closed the sheet
    EXPECT_EQ(nav.sheet, Sheet::None);
    ASSERT_EQ(nav.sheetDrawn, Sheet::Saves);  // still sliding out
    clickBelow();
    EXPECT_EQ(clicks, 1);
}

TEST_F(SheetTest, TinyAndHugeWindowsNeverBreakTheFrame) {
    for (const auto& [w, h] : {std::pair{1, 1}, {16384, 700}, {920, 600}, {0, 0}}) {
        for (int sheet : {Sheet::Saves, Sheet::Settings, Sheet::Help, Sheet::BuildFolder,
                          Sheet::GameSettings}) {
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " sheet " +
                         std::to_string(sheet));
            platform::input.width = w;
            platform::input.height = h;
            nav.sheet = sheet;
            frame();
            EXPECT_EQ(nav.sheetDrawn, sheet);
            for (const ui::ItemRecord& r : ui::itemLog.items) {
                EXPECT_GE(r.box.size.x, 0) << r.label;
                EXPECT_GE(r.box.size.y, 0) << r.label;
            }
        }
    }
}

}  // namespace
