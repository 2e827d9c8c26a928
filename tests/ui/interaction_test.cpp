// Hover, press, click, keyboard focus, layers, disabled regions and tooltips,
// frame by frame with synthetic input.
#include "ui_fixture.h"

#include <cmath>
#include <string>

namespace {

using platform::KeyCode;
using uitest::Toolkit;

// Covers x 100 to 220 and y 100 to 140; the pointer position (150, 120) used by many tests lies
// inside.
constexpr ui::Vec2 kPos{100, 100}, kSize{120, 40};

// Drives one widget through whole frames. Hover is settled from the candidate of the frame before,
// so a test that needs a hovered widget runs a frame first and checks or presses in the next.
class Frame : public Toolkit {
protected:
    // One widget drawn at kPos; returns its interaction of the frame.
    ui::Interaction widget(std::string_view label = "w", bool focusable = true,
                           bool enabled = true) {
        return ui::interact(ui::idOf(label), focusable, enabled, kPos, kSize);
    }
    ui::Interaction frameWith(std::string_view label = "w") {
        ui::Interaction r;
        frame([&] { r = widget(label); });
        return r;
    }
};

TEST_F(Frame, HoverArrivesOneFrameAfterThePointer) {
    pointAt(150, 120);
    // This frame just records the widget as the candidate under the pointer; the next one turns it
    // into the hovered widget.
    EXPECT_FALSE(frameWith().hovered);
    ui::Interaction second = frameWith();
    EXPECT_TRUE(second.hovered);
    EXPECT_EQ(ui::ctx.cursor, 1);  // Pointer
    // Hover amount: exponential at rate 22 from zero, one frame of 1/60 s.
    EXPECT_NEAR(second.state->hover, 1 - std::exp(-22.0f / 60.0f), 1e-6);
    pointerLeaves();
    // Leaving has no such delay: the widget was the last candidate, but the pointer is no longer
    // inside it.
    EXPECT_FALSE(frameWith().hovered);
    EXPECT_EQ(ui::ctx.cursor, 0);
}

TEST_F(Frame, LaterWidgetWinsTheHover) {
    pointAt(150, 120);
    ui::Interaction below, above;
    auto both = [&] {
        below = ui::interact(ui::idOf("below"), false, true, kPos, kSize);
        // Spans x 140 to 180 and y 110 to 150, so the pointer is inside both. The later call
        // replaces the earlier candidate, which matches what is seen on top.
        above = ui::interact(ui::idOf("above"), false, true, {140, 110}, {40, 40});
    };
    frame(both);
    frame(both);
    EXPECT_FALSE(below.hovered);
    EXPECT_TRUE(above.hovered);
}

TEST_F(Frame, RectangleIsHalfOpenAndTheClipCuts) {
    // x = 220 is the first column outside. With a half-open range, two widgets that share an edge
    // cannot both contain the pointer.
    pointAt(kPos.x + kSize.x, 120);  // on the far edge: outside
    frameWith();
    EXPECT_FALSE(frameWith().hovered);
    pointAt(150, 120);
    ui::Interaction r;
    auto clipped = [&] {
        // The clip ends at x = 140. The pointer at 150 is inside the widget's rectangle but in the
        // part that is cut away.
        gfx::pushClip({0, 0}, {140, 600});
        r = widget();
        gfx::popClip();
    };
    frame(clipped);
    frame(clipped);
    EXPECT_FALSE(r.hovered);
    // The draw offset moves the hit rectangle with the drawing.
    auto moved = [&] {
        // Shifts the rectangle to x 60 to 180, so a pointer at 70 hits it only because of the
        // offset.
        gfx::pushOffset(-40, 0);
        r = widget();
        gfx::popOffset();
    };
    pointAt(70, 120);
    frame(moved);
    frame(moved);
    EXPECT_TRUE(r.hovered);
}

TEST_F(Frame, ClickIsPressAndReleaseOverTheWidget) {
    pointAt(150, 120);
    frameWith();
    frameWith();
    // The two frames before this are needed: a press counts for the widget that is hovered at that
    // moment.
    leftDown();
    ui::Interaction down = frameWith();
    EXPECT_TRUE(down.pressed);
    EXPECT_TRUE(down.held);
    EXPECT_FALSE(down.clicked);
    EXPECT_EQ(ui::ctx.active, ui::idOf("w"));
    EXPECT_EQ(ui::ctx.focused, ui::idOf("w"));
    // No new press here. The widget stays held through ctx.active until the button is let go.
    EXPECT_TRUE(frameWith().held);
    leftUp();
    ui::Interaction up = frameWith();
    EXPECT_TRUE(up.clicked);
    EXPECT_FALSE(up.held);
    EXPECT_EQ(ui::ctx.active, 0u);
    EXPECT_FALSE(frameWith().clicked);
}

TEST_F(Frame, ReleaseAwayFromTheWidgetIsNoClick) {
    pointAt(150, 120);
    frameWith();
    frameWith();
    leftDown();
    frameWith();
    // The press made the widget active, and it stays so while the pointer is away. A click needs
    // both: the widget active and the pointer over it at the release.
    pointAt(500, 500);
    frameWith();
    leftUp();
    EXPECT_FALSE(frameWith().clicked);
    // Pressed elsewhere, released over it: no click either.
    leftDown();
    frameWith();
    pointAt(150, 120);
    // Two frames over the widget, so that the one-frame delay of hover cannot be the reason why
    // the click is missing.
    frameWith();
    frameWith();
    leftUp();
    EXPECT_FALSE(frameWith().clicked);
}

TEST_F(Frame, WidgetDrawnTwiceInAFrameGetsOneClick) {
    pointAt(150, 120);
    ui::Interaction first, second;
    auto twice = [&] {
        first = widget();
        second = widget();
    };
    frame(twice);
    frame(twice);
    EXPECT_TRUE(first.hovered);
    EXPECT_TRUE(second.hovered);
    // Equal ids share one entry of the state store, so both copies point to the same state.
    EXPECT_EQ(first.state, second.state);
    EXPECT_FALSE(second.state->fresh);
    leftDown();
    frame(twice);
    leftUp();
    frame(twice);
    EXPECT_TRUE(first.clicked);
    EXPECT_FALSE(second.clicked);  // the first copy took the release
    EXPECT_EQ(ui::ctx.active, 0u);
}

TEST_F(Frame, RightClickWhileHovered) {
    pointAt(150, 120);
    frameWith();
    // The frame before made the widget the candidate, so it is hovered when this press is read.
    // The flag is set directly, and index 1 is the right button.
    platform::input.buttonPressed[1] = true;
    ui::Interaction r = frameWith();
    EXPECT_TRUE(r.rightClicked);
    EXPECT_FALSE(r.clicked);
}

TEST_F(Frame, ActiveIsDroppedWhenTheButtonIsNoLongerHeld) {
    // No widget with this id is drawn, so no interact call could clear it. Without the check in
    // the frame itself, a widget that vanished while pressed would stay active for good.
    ui::ctx.active = 42;
    frame([] {});
    EXPECT_EQ(ui::ctx.active, 0u);
}

class Focus : public Frame {
protected:
    // Five widgets, of which a, b and c can take the focus, in the order of the calls. The last
    // two must stay out of the list that Tab walks.
    void three() {
        for (const char* l : {"a", "b", "c"}) ui::interact(ui::idOf(l), true, true, {0, 0}, {1, 1});
        ui::interact(ui::idOf("not focusable"), false, true, {0, 0}, {1, 1});
        ui::interact(ui::idOf("disabled"), true, false, {0, 0}, {1, 1});
    }
};

TEST_F(Focus, TabWalksThePreviousFramesOrderAndWraps) {
    // Fills the list of focusables. Tab is handled against the list of the frame before, so
    // without this frame there would be nothing to walk.
    frame([&] { three(); });
    press(KeyCode::Tab);
    frame([&] { three(); });
    EXPECT_EQ(ui::ctx.focused, ui::idOf("a"));
    EXPECT_TRUE(ui::ctx.focusVisible);
    press(KeyCode::Tab);
    frame([&] { three(); });
    press(KeyCode::Tab);
    frame([&] { three(); });
    EXPECT_EQ(ui::ctx.focused, ui::idOf("c"));
    press(KeyCode::Tab);
    frame([&] { three(); });
    EXPECT_EQ(ui::ctx.focused, ui::idOf("a"));
    press(KeyCode::Tab, platform::kModShift);
    frame([&] { three(); });
    EXPECT_EQ(ui::ctx.focused, ui::idOf("c"));
}

TEST_F(Focus, TabStepsPastTheCopiesOfACollidingId) {
    auto twiceB = [] {
        // The list holds a, b, b, c. A plain step from the first b lands on the second, which is
        // the same id, and the focus would never reach c.
        for (const char* l : {"a", "b", "b", "c"}) {
            ui::interact(ui::idOf(l), true, true, {0, 0}, {1, 1});
        }
    };
    frame(twiceB);
    ui::ctx.focused = ui::idOf("b");
    press(KeyCode::Tab);
    frame(twiceB);
    EXPECT_EQ(ui::ctx.focused, ui::idOf("c"));
    ui::ctx.focused = ui::idOf("b");
    press(KeyCode::Tab, platform::kModShift);
    frame(twiceB);
    EXPECT_EQ(ui::ctx.focused, ui::idOf("a"));
    // A list of one id twice: Tab stays on it.
    auto onlyB = [] {
        ui::interact(ui::idOf("b"), true, true, {0, 0}, {1, 1});
        ui::interact(ui::idOf("b"), true, true, {0, 0}, {1, 1});
    };
    // Here every entry is the focused id, so a search for a different one has to end after one
    // round instead of looping.
    frame(onlyB);
    press(KeyCode::Tab);
    frame(onlyB);
    EXPECT_EQ(ui::ctx.focused, ui::idOf("b"));
}

TEST_F(Focus, ShiftTabWithNothingFocusedTakesTheLast) {
    frame([&] { three(); });
    press(KeyCode::Tab, platform::kModShift);
    frame([&] { three(); });
    EXPECT_EQ(ui::ctx.focused, ui::idOf("c"));
}

TEST_F(Focus, TabReadsTheShiftOfItsOwnPress) {
    // Shift+Tab with Shift let go before the frame: still backwards, and a
    // Tab followed by a Shift press in the same frame still forwards.
    frame([&] { three(); });
    ui::ctx.focused = ui::idOf("b");
    // Shift goes down, Tab is pressed and released, and Shift goes up, all before one frame. At
    // the frame Shift reads as up, so the direction has to come from the modifiers stored with the
    // press.
    platform::onModifiers(false, true);
    platform::onKey(0xFE20, true);  // ISO_Left_Tab
    platform::onKey(0xFE20, false);
    platform::onModifiers(false, false);
    frame([&] { three(); });
    EXPECT_EQ(ui::ctx.focused, ui::idOf("a"));
    // The reverse order: a plain Tab, then Shift goes down. From a this must go forward to b;
    // reading Shift at the frame would wrap back to c.
    platform::onKey(0xFF09, true);
    platform::onModifiers(false, true);
    frame([&] { three(); });
    EXPECT_EQ(ui::ctx.focused, ui::idOf("b"));
}

TEST_F(Focus, TabWithNoFocusablesDoesNothing) {
    frame([] {});
    press(KeyCode::Tab);
    frame([] {});
    EXPECT_EQ(ui::ctx.focused, 0u);
    EXPECT_FALSE(ui::ctx.focusVisible);
}

TEST_F(Focus, LeftClickAnywhereHidesTheRing) {
    frame([&] { three(); });
    press(KeyCode::Tab);
    frame([&] { three(); });
    ASSERT_TRUE(ui::ctx.focusVisible);
    pointAt(700, 500);
    leftDown();
    frame([&] { three(); });
    EXPECT_FALSE(ui::ctx.focusVisible);
    EXPECT_EQ(ui::ctx.focused, ui::idOf("a"));  // focus stays, only the ring hides
}

TEST_F(Focus, EnterOrSpaceClicksTheFocusedWidgetWithTheRing) {
    frameWith();
    press(KeyCode::Tab);
    ui::Interaction r = frameWith();
    EXPECT_TRUE(r.focused);
    // The focus amount starts to grow in the same frame in which Tab sets the focus.
    EXPECT_GT(r.state->focus, 0.0f);
    press(KeyCode::Enter);
    // The flash is set to 1 and smoothed once within this frame, so the state already holds
    // exp(-14 / 60) = 0.79.
    r = frameWith();
    EXPECT_TRUE(r.clicked);
    // The press flash jumps to 1 and starts to decay at rate 14.
    EXPECT_NEAR(r.state->press, std::exp(-14.0f / 60.0f), 1e-5);
    press(KeyCode::Space);
    EXPECT_TRUE(frameWith().clicked);
    // Without the ring (hidden by a click elsewhere) Enter does nothing.
    pointAt(700, 500);
    leftDown();
    frameWith();
    leftUp();
    frameWith();
    // The widget still has the focus, as a click elsewhere hides just the ring. Enter must not
    // trigger something the user cannot see is focused.
    press(KeyCode::Enter);
    EXPECT_FALSE(frameWith().clicked);
}

TEST_F(Frame, OverlayLayerStopsWidgetsBelowFromTheNextFrame) {
    pointAt(150, 120);
    bool overlay = false;
    ui::Interaction r;
    auto screen = [&] {
        r = widget();
        if (overlay) {
            // An empty layer is enough: pushing it raises maxLayer, and the next frame takes that
            // as its topLayer. The widget in layer 0 is then below it.
            ui::pushLayer(2, true);
            ui::popLayer();
        }
    };
    frame(screen);
    frame(screen);
    EXPECT_TRUE(r.hovered);
    overlay = true;
    frame(screen);
    EXPECT_TRUE(r.hovered);  // this frame still: the layer counts from the next one
    frame(screen);
    EXPECT_FALSE(r.hovered);
    EXPECT_EQ(ui::ctx.topLayer, 2);
    overlay = false;
    frame(screen);  // the overlay is gone; topLayer still 2 in this frame
    EXPECT_FALSE(r.hovered);
    // topLayer is back to 0 from this frame on, so the widget can become the candidate; hover
    // follows one frame later.
    frame(screen);  // candidate again
    frame(screen);
    EXPECT_TRUE(r.hovered);
}

TEST_F(Frame, DisabledWidgetsNeitherHoverNorFocusNorClick) {
    pointAt(150, 120);
    ui::Interaction r;
    auto disabled = [&] {
        ui::beginDisabled();
        r = widget();
        // The direct pointer test obeys the disabled region too, although the pointer is inside
        // the rectangle.
        EXPECT_FALSE(ui::mouseIn(kPos, kSize));
        ui::endDisabled();
    };
    frame(disabled);
    frame(disabled);
    EXPECT_FALSE(r.hovered);
    EXPECT_TRUE(ui::ctx.focusables.empty());
    ui::Interaction off;
    // The same rule, reached through the enabled argument instead of a surrounding region.
    frame([&] { off = widget("w", true, false); });
    EXPECT_FALSE(off.hovered);
    EXPECT_TRUE(ui::ctx.focusables.empty());
}

TEST_F(Frame, BlockHoverShieldsWidgetsDrawnBefore) {
    pointAt(150, 120);
    ui::Interaction r;
    auto screen = [&] {
        r = widget();
        // The later call wins the hover, so this takes the candidate away from the widget. It
        // stores an id of its own, which no widget matches.
        ui::blockHover({0, 0}, {kWidth, kHeight});
    };
    frame(screen);
    frame(screen);
    EXPECT_FALSE(r.hovered);
    EXPECT_EQ(ui::ctx.lastHover, ui::hoverBlockerId);
}

TEST_F(Frame, WidgetBackAfterAnAbsenceStartsUnhovered) {
    pointAt(150, 120);
    frameWith();
    ui::Interaction r = frameWith();
    // r.state points into the store, so the check below sees this frame's value. The hover amount
    // was 0.31 after one hovered frame and is 1 - exp(-44 / 60) = 0.52 after two.
    frameWith();
    EXPECT_GT(r.state->hover, 0.5f);
    frame([] {});  // not drawn
    r = frameWith();
    EXPECT_TRUE(r.state->fresh);
    EXPECT_FALSE(r.hovered);  // the blank frame had no candidate
    EXPECT_EQ(r.state->hover, 0.0f);
}

TEST_F(Frame, BeginFrameTakesReducedMotionAndCountsClocks) {
    platform::input.reduceMotion = true;
    frame([] {}, 0.05f);
    EXPECT_EQ(ui::ctx.motion, 0.0f);
    EXPECT_EQ(ui::ctx.frame, 1u);
    platform::input.reduceMotion = false;
    frame([] {}, 0.1f);
    EXPECT_EQ(ui::ctx.motion, 1.0f);
    // The steps are floats summed in a double, so the expected value widens each one first; 0.15
    // would differ in the last digits.
    EXPECT_DOUBLE_EQ(ui::ctx.animClock, double(0.05f) + double(0.1f));
    // The time at which the second frame began: it includes the first step of 0.05 but not the
    // frame's own 0.1.
    EXPECT_NEAR(ui::ctx.now, 100.05, 1e-6);
}

TEST_F(Frame, BeginFrameDiscardsWhatTheLastFrameLeftOnTheStacks) {
    // Three stacks are left open, yet the report names one. The id stack is checked before the
    // layers and the disabled depth.
    expectUnbalanced = "id";
    frame([] {
        ui::pushId("left open");
        ui::pushLayer(3, false);
        ui::beginDisabled();
    });
    frame([] {
        EXPECT_TRUE(ui::ctx.idStack.empty());
        EXPECT_TRUE(ui::layerStack.empty());
        EXPECT_EQ(ui::ctx.layer, 0);
        EXPECT_EQ(ui::ctx.disabledDepth, 0);
    });
}

class Tooltips : public Frame {
protected:
    // interact comes first, as setTooltip accepts a request just from the widget that is hovered.
    void hoverFrame(ui::Vec2 pos = kPos) {
        frame([&] {
            ui::Id id = ui::idOf("tipped");
            ui::interact(id, true, true, pos, kSize);
            ui::setTooltip(id, "Open the folder", pos, kSize);
        });
    }
    // Nothing else in these tests draws a shadow, so a Shadow instance stands for a visible
    // tooltip.
    static std::vector<gfx::Instance> overlayShadows() {
        return instancesOf(gfx::InstanceKind::Shadow);
    }
};

TEST_F(Tooltips, ShownAfterTheDelayWithAWakeUpForIt) {
    pointAt(150, 120);
    hoverFrame();  // candidate
    const double asked = now;
    hoverFrame();  // hovered: the tooltip asks from here
    EXPECT_EQ(ui::ctx.tooltip.start, asked);
    // The wake-up makes an idle program draw again when the delay of 0.55 s is over, even if no
    // input arrives.
    EXPECT_DOUBLE_EQ(ui::ctx.wakeAt, asked + 0.55);
    EXPECT_TRUE(overlayShadows().empty());
    // 0.55 s is exactly 33 frames of 1/60 s, so the summed time may fall a hair short of it. The
    // 1e-9 keeps that rounding from adding a frame to the loop.
    while (now < asked + 0.55 - 1e-9) {
        hoverFrame();
        EXPECT_TRUE(overlayShadows().empty()) << now - asked;
    }
    hoverFrame();
    ASSERT_EQ(overlayShadows().size(), 1u);
    EXPECT_EQ(ui::ctx.wakeAt, 0.0);
}

TEST_F(Tooltips, MovingToAnotherWidgetClearsIt) {
    pointAt(150, 120);
    hoverFrame();
    hoverFrame();
    ASSERT_NE(ui::ctx.tooltip.id, 0u);
    pointAt(500, 500);
    auto other = [&] {
        ui::interact(ui::idOf("tipped"), true, true, kPos, kSize);
        // Contains the pointer at (500, 500). The first of the two frames makes it the candidate,
        // the second the hovered widget, and by then the old request must be gone.
        ui::interact(ui::idOf("other"), true, true, {480, 480}, {40, 40});
    };
    frame(other);
    frame(other);
    EXPECT_EQ(ui::ctx.tooltip.id, 0u);
    EXPECT_TRUE(ui::ctx.tooltip.text.empty());
}

TEST_F(Tooltips, FlipsAboveNearTheBottomAndStaysInsideOnTheRight) {
    const ui::Vec2 low{780, 560};
    pointAt(790, 570);
    // One second in all: the 0.55 s delay, then enough frames for the fade and the rise to end, so
    // the exact positions below hold.
    for (int i = 0; i < 60; ++i) hoverFrame(low);
    std::vector<gfx::Instance> rects = instancesOf(gfx::InstanceKind::Rect);
    ASSERT_FALSE(rects.empty());
    const gfx::Instance& box = rects.back();
    // Above the anchor: bottom edge 8 px above its top.
    EXPECT_FLOAT_EQ(box.rect[3], low.y - 8);
    // The box is 28 high: 560 - 8 - 28 = 524. Below the anchor it would have ended at 560 + 40 + 8
    // + 28 = 636.
    EXPECT_FLOAT_EQ(box.rect[1], low.y - 8 - 28);
    // Right edge clamped 6 px inside the window.
    EXPECT_FLOAT_EQ(box.rect[2], kWidth - 6);
}

TEST_F(Tooltips, FadesInAndRisesIntoPlace) {
    pointAt(150, 120);
    hoverFrame();
    const double asked = now;
    while (now < asked + 0.55 - 1e-9) hoverFrame();
    // The scope opened below is still open when the tooltip is drawn, and the frame guard reports
    // it. The state must still be found under tooltipStateId.
    expectUnbalanced = "id";
    frame([&] {
        ui::Id id = ui::idOf("tipped");
        ui::interact(id, true, true, kPos, kSize);
        ui::setTooltip(id, "Open the folder", kPos, kSize);
        ui::pushId("left open by a screen");  // the tooltip's state is not in its scope
    });
    // One step from zero, about 0.31. The box is then (1 - 0.31) * 4 = 2.77 px too low, at 150.77,
    // which rounds to 151.
    const float a = ui::widgetStates[ui::tooltipStateId].value;
    EXPECT_NEAR(a, 1 - std::exp(-22.0f / 60.0f), 1e-6);
    std::vector<gfx::Instance> rects = instancesOf(gfx::InstanceKind::Rect);
    ASSERT_EQ(rects.size(), 1u);
    // Below the anchor, 4s lower while faded, corners on whole pixels.
    EXPECT_FLOAT_EQ(rects[0].rect[1], std::floor(kPos.y + kSize.y + 8 + (1 - a) * 4 + 0.5f));
    EXPECT_EQ(rects[0].color0 >> 24, ui::alphaByte(a));
    EXPECT_EQ(rects[0].color0 & 0xFFFFFF, ui::palette.surface4 & 0xFFFFFF);
    // The height stays 28 during the rise, so both edges have to be rounded alike.
    EXPECT_FLOAT_EQ(rects[0].rect[3] - rects[0].rect[1], 28);
    EXPECT_TRUE(ui::ctx.animating);
}

TEST_F(Tooltips, OnlyTheHoveredWidgetMayAsk) {
    pointAt(700, 500);
    // The widget was not passed to interact and the pointer is elsewhere, so the request has to be
    // dropped.
    frame([] { ui::setTooltip(ui::idOf("tipped"), "x", kPos, kSize); });
    EXPECT_EQ(ui::ctx.tooltip.id, 0u);
}

// --- frame guards ---

struct GuardCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*body)();
    const char* stack;  // what endFrame names; null: balanced
};

const GuardCase kGuardCases[] = {
    {"balanced pairs",
     [] {
         gfx::pushClip({0, 0}, {10, 10});
         gfx::pushOpacity(0.5f);
         gfx::pushOffset(1, 2);
         ui::pushId("a");
         ui::pushLayer(2, true);
         ui::beginDisabled();
         ui::endDisabled();
         ui::popLayer();
         ui::popId();
         gfx::popOffset();
         gfx::popOpacity();
         gfx::popClip();
     },
     nullptr},
    {"clip left pushed",
     [] {
         gfx::pushClip({0, 0}, {10, 10});
     },
     "clip"},
    {"opacity left pushed", [] { gfx::pushOpacity(0.5f); }, "opacity"},
    {"offset left pushed", [] { gfx::pushOffset(1, 2); }, "offset"},
    {"id left pushed", [] { ui::pushId("a"); }, "id"},
    {"layer left pushed", [] { ui::pushLayer(2, false); }, "layer"},
    {"disabled left open", [] { ui::beginDisabled(); }, "disabled"},
    {"clip popped empty", [] { gfx::popClip(); }, "clip"},
    {"opacity popped empty", [] { gfx::popOpacity(); }, "opacity"},
    {"offset popped empty", [] { gfx::popOffset(); }, "offset"},
    {"id popped empty", [] { ui::popId(); }, "id"},
    {"layer popped empty", [] { ui::popLayer(); }, "layer"},
    {"disabled ended at depth 0", [] { ui::endDisabled(); }, "disabled"},
    // One screen's extra pop undoes the next one's push: the stack ends empty
    // and the frame is still unbalanced.
    {"an extra pop hidden by a later push",
     [] {
         // This pop finds the stack empty. The depth is 0 before and after the three calls, so the
         // guard has to remember the failed pop and cannot rely on the final depth.
         gfx::popOpacity();
         gfx::pushOpacity(0.5f);
         gfx::popOpacity();
     },
     "opacity"},
    {"the draw list is named before the toolkit",
     [] {
         // Pushed first but not the one reported: the order of the checks decides, not the order
         // of the pushes.
         ui::pushId("a");
         gfx::pushOffset(1, 1);
     },
     "offset"},
};

TEST_F(Frame, EveryFrameEndsWithItsStacksChecked) {
    for (const GuardCase& c : kGuardCases) {
        SCOPED_TRACE(c.name);
        // Tells the fixture which stack name to expect; null means that the frame must end without
        // a report.
        expectUnbalanced = c.stack;
        frame(c.body);
        // The next frame starts clean, whatever the last one left.
        frame([] {});
    }
}

TEST_F(Frame, TheProductStopsOrLogsOnceAtAnUnbalancedFrame) {
    // With no handler set, endFrame takes the product's own path: abort or log, depending on the
    // build.
    ui::frameGuardHandler = nullptr;
    auto unbalancedFrame = [this] {
        gfx::beginDrawList(kWidth, kHeight);
        ui::beginFrame(1.0f / 60, now);
        gfx::pushClip({0, 0}, {5, 5});
        ui::endFrame();
    };
    if (ui::frameGuardsAbort) {
        // The death test runs the frame in a child process, so the abort does not end the test
        // program.
        EXPECT_DEATH(unbalancedFrame(), "frame ended with the clip stack unbalanced");
    } else {
        ::testing::internal::CaptureStderr();
        unbalancedFrame();
        // A second bad frame must add nothing, or a screen with this mistake would write a line
        // per frame. The comparison below allows exactly one line.
        unbalancedFrame();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, "error: a frame ended with the clip stack unbalanced\n");
    }
}

TEST(FrameGuard, DebugBuildsAbortWithTheStacksName) {
    // Passing true asks for the abort directly, so this path is tested whatever
    // ui::frameGuardsAbort is in the build.
    EXPECT_DEATH(ui::reportUnbalancedFrame("layer", true),
                 "a frame ended with the layer stack unbalanced");
}

}  // namespace
