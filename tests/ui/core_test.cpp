// Ids, the per-id state store, smoothing, springs, layers and redraw requests.
#include "ui/core.h"
#include "ui/core_internal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string_view>

namespace {

// The ui context and the state store are globals, so each test resets them before and after
// itself. No frame is run here: the tests write ctx.frame, ctx.dt and ctx.motion by hand.
class Core : public ::testing::Test {
protected:
    void SetUp() override { ui::resetContext(); }
    void TearDown() override { ui::resetContext(); }
};

TEST_F(Core, IdsOfTheTopScope) {
    EXPECT_EQ(ui::idOf(""), 0x55C5E55DFB685F30ull);
    EXPECT_EQ(ui::idOf("#tooltip"), 0x827F7D35B54D9564ull);
    EXPECT_EQ(ui::idOf("#tooltip"), ui::tooltipStateId);
}

TEST_F(Core, IdIsFnv1aOverEveryByteFromTheScopeSeed) {
    // Written out: seed ^ basis, then (h ^ b) * prime per byte.
    std::string_view label("Close##setup\0x", 14);
    // Seed ^ basis is 0x55C5E55DFB685F30, the hash before its first byte. The bytes are read as
    // unsigned char so that values from 0x80 up would not be sign-extended.
    uint64_t h = 0x9E3779B97F4A7C15ull ^ 0xCBF29CE484222325ull;
    for (unsigned char b : label) h = (h ^ b) * 0x100000001B3ull;
    EXPECT_EQ(ui::idOf(label), h);
    // Embedded NUL and bytes after it count.
    EXPECT_NE(ui::idOf(label), ui::idOf(label.substr(0, 12)));
}

TEST_F(Core, HashSuffixIsPartOfTheIdButNotShown) {
    EXPECT_NE(ui::idOf("Close##setup"), ui::idOf("Close##done"));
    EXPECT_EQ(ui::visibleLabel("Close##setup"), "Close");
    EXPECT_EQ(ui::visibleLabel("Close##done"), "Close");
    // The cut is at the first "##"; a single # stays, before it or at the end of the label.
    EXPECT_EQ(ui::visibleLabel("a#b##c##d"), "a#b");
    EXPECT_EQ(ui::visibleLabel("##only"), "");
    EXPECT_EQ(ui::visibleLabel("plain#"), "plain#");
}

TEST_F(Core, IndexMixesIntoTheStartValue) {
    uint64_t parent = 0x9E3779B97F4A7C15ull;
    for (int index : {0, 1, 7, -1, -123456}) {
        // The index keeps its sign when widened and the sum wraps modulo 2^64: index -1 starts
        // from parent - 0x9E3779B1 + 1. The + 1 makes index 0 start from parent + 1, apart from
        // the id without an index.
        uint64_t h =
            (parent + uint64_t(int64_t(index)) * 0x9E3779B1ull + 1) ^ 0xCBF29CE484222325ull;
        for (unsigned char b : std::string_view("row")) h = (h ^ b) * 0x100000001B3ull;
        EXPECT_EQ(ui::idOf("row", index), h) << index;
    }
    EXPECT_NE(ui::idOf("row", 0), ui::idOf("row"));
}

TEST_F(Core, ScopesNestAndPopBackToTheParent) {
    ui::Id top = ui::idOf("ok");
    ui::pushId("dialog");
    ui::Id scopeId = ui::idOf("ok");
    EXPECT_NE(scopeId, top);
    // Inside the scope the seed is the scope's id.
    uint64_t h = ui::ctx.idStack.back() ^ 0xCBF29CE484222325ull;
    for (unsigned char b : std::string_view("ok")) h = (h ^ b) * 0x100000001B3ull;
    EXPECT_EQ(scopeId, h);
    ui::pushId(3);
    // An integer scope gets the id of "#" with that index in the enclosing scope. The lambda steps
    // out to "dialog" to compute it, then pushes 3 again so that the pops below still match.
    EXPECT_EQ(ui::ctx.idStack.back(), [] {
        ui::popId();
        ui::Id want = ui::idOf("#", 3);
        ui::pushId(3);
        return want;
    }());
    ui::popId();
    ui::popId();
    ui::popId();  // nothing left: no effect
    EXPECT_TRUE(ui::ctx.idStack.empty());
    EXPECT_EQ(ui::idOf("ok"), top);
}

TEST_F(Core, StateIsFreshAfterAFrameAway) {
    ui::Id id = ui::idOf("button");
    auto lookAt = [&](uint64_t frame) -> ui::WidgetState& {
        ui::ctx.frame = frame;
        return ui::widgetState(id);
    };
    ui::WidgetState& first = lookAt(1);
    EXPECT_TRUE(first.fresh);
    EXPECT_EQ(first.current, -1);
    first.hover = 0.8f;
    first.spring.initialised = true;
    first.current = 4;
    EXPECT_FALSE(ui::widgetState(id).fresh);  // second lookup in the same frame
    EXPECT_FALSE(lookAt(2).fresh);
    EXPECT_FLOAT_EQ(lookAt(2).hover, 0.8f);
    // Skipped in frame 3, drawn again in frame 4: starts from rest.
    ui::WidgetState& back = lookAt(4);
    EXPECT_TRUE(back.fresh);
    EXPECT_EQ(back.hover, 0.0f);
    EXPECT_FALSE(back.spring.initialised);
    EXPECT_EQ(back.current, -1);
    EXPECT_EQ(back.previous, -1);
    EXPECT_EQ(back.lastFrame, 4u);
}

TEST_F(Core, CollectionEvery120FramesDropsEntriesUnseenFor600) {
    ui::ctx.frame = 600;
    ui::widgetState(1001);
    ui::ctx.frame = 599;
    // The frame is set back just to stamp this entry 599, one older than the other.
    ui::widgetState(1002);
    ui::ctx.frame = 1199;
    ui::collectWidgetStates();  // not a multiple of 120: nothing happens
    EXPECT_EQ(ui::widgetStates.size(), 2u);
    ui::ctx.frame = 1200;
    ui::collectWidgetStates();
    // count() reads the store directly; widgetState() would create a missing entry and hide that
    // it was dropped.
    EXPECT_EQ(ui::widgetStates.count(1001), 1u);  // 600 + 600 is not below 1200
    EXPECT_EQ(ui::widgetStates.count(1002), 0u);
}

TEST_F(Core, SmoothToIsExponentialInTheTimeStep) {
    ui::ctx.dt = 0.05f;
    float v = 0;
    ui::smoothTo(v, 1.0f, 22.0f);
    // The gap shrinks by exp(-rate * dt), here exp(-1.1) = 0.333, so v ends near 0.667.
    EXPECT_FLOAT_EQ(v, 1.0f - std::exp(-22.0f * 0.05f));
    EXPECT_TRUE(ui::ctx.animating);
    // Within 0.002 of the target it lands and asks for nothing.
    ui::ctx.animating = false;
    v = 0.9985f;
    ui::smoothTo(v, 1.0f, 22.0f);
    EXPECT_EQ(v, 1.0f);
    EXPECT_FALSE(ui::ctx.animating);
    // A step that ends within 0.002 lands too.
    v = 0.01f;
    ui::ctx.dt = 0.1f;
    ui::smoothTo(v, 0.0f, 40.0f);
    EXPECT_EQ(v, 0.0f);
    EXPECT_FALSE(ui::ctx.animating);
}

TEST_F(Core, SmoothToLandsWhereFloatStepsStall) {
    // One ulp at 75620 is 0.0078: the exponential step rounds back onto the
    // same value, which is never within 0.002 of the target.
    ui::ctx.dt = 1.0f / 60.0f;
    // One step at rate 18 covers 1 - exp(-0.3) = 0.26 of the gap, here 0.002. That is under half
    // an ulp, so v would stay put and ask for frames forever without a rule for landing.
    float v = 75620.0f - 0.0078125f;
    ui::smoothTo(v, 75620.0f, 18.0f);
    EXPECT_EQ(v, 75620.0f);
    EXPECT_FALSE(ui::ctx.animating);
    v = 0;
    int frames = 0;
    // Clearing the flag before each step lets the loop condition tell whether this step asked for
    // another frame. The count limit keeps a stall from hanging the test.
    do {
        ui::ctx.animating = false;
        ui::smoothTo(v, 75620.0f, 18.0f);
    } while (ui::ctx.animating && ++frames < 10000);
    EXPECT_LT(frames, 200);
    EXPECT_EQ(v, 75620.0f);
}

TEST_F(Core, ReducedMotionLandsAtOnce) {
    ui::ctx.motion = 0;
    ui::ctx.dt = 0.016f;
    float v = 0;
    ui::smoothTo(v, 5.0f, 1.0f);
    EXPECT_EQ(v, 5.0f);
    ui::Spring s;
    // The first call only places the spring; the second has a distance to go and must still report
    // no motion.
    ui::springTo(s, 0.0f, 420, 0.82f);
    EXPECT_FALSE(ui::springTo(s, 3.0f, 420, 0.82f));
    EXPECT_EQ(s.x, 3.0f);
    EXPECT_EQ(s.v, 0.0f);
    EXPECT_FALSE(ui::ctx.animating);
}

TEST_F(Core, SmoothToRecoversFromANanValue) {
    ui::ctx.dt = 0.016f;
    float v = std::nanf("");
    ui::smoothTo(v, 0.5f, 6.0f);
    // A NaN fails every ordered comparison with the target and survives the exponential step, so
    // it has to be replaced by the target outright.
    EXPECT_EQ(v, 0.5f);
}

TEST_F(Core, SpringSubStepsAreCountedInWholeSteps) {
    // A sub-step is 1/240 s and a started one counts. 0.1f lies slightly above 0.1, yet must give
    // 24 and not 25.
    EXPECT_EQ(ui::springSubSteps(0.1f), 24);
    EXPECT_EQ(ui::springSubSteps(1.0f / 60.0f), 4);
    EXPECT_EQ(ui::springSubSteps(1.0f / 240.0f), 1);
    EXPECT_EQ(ui::springSubSteps(0.001f), 1);
    EXPECT_EQ(ui::springSubSteps(0.01f), 3);  // 2.4 steps: two whole and a part
    EXPECT_EQ(ui::springSubSteps(0.0f), 0);
    EXPECT_EQ(ui::springSubSteps(-1.0f), 0);
    EXPECT_EQ(ui::springSubSteps(std::nanf("")), 0);
    EXPECT_EQ(ui::springSubSteps(1e30f), ui::maxSpringSubSteps);
}

// The semi-implicit Euler of the spring, written out with the widgets'
// damping coefficients.
struct SpringCase {
    // Stiffness, damping ratio and the damping coefficient they give, c = 2 * zeta * sqrt(k): 2 *
    // 0.82 * 20.494 = 33.61 for the first case.
    float k, zeta, c;
};

TEST_F(Core, SpringStepsMatchTheWidgetConstants) {
    const SpringCase cases[] = {
        {.k = 420, .zeta = 0.82f, .c = 33.61f},      // segmented control
        {.k = 500, .zeta = 0.70f, .c = 31.30495f},   // switch
        {.k = 520, .zeta = 0.60f, .c = 27.364212f},  // option row
    };
    for (const SpringCase& sc : cases) {
        ui::ctx.dt = 0.1f;
        ui::Spring s;
        EXPECT_FALSE(ui::springTo(s, 0.0f, sc.k, sc.zeta));  // first call: jumps, at rest
        EXPECT_TRUE(s.initialised);
        EXPECT_TRUE(ui::springTo(s, 1.0f, sc.k, sc.zeta));
        double x = 0, v = 0;
        for (int i = 0; i < 24; ++i) {
            // The last sub-step takes what is left of the frame, so the steps add up to dt.
            double h = i < 23 ? 1.0 / 240.0 : 0.1 - 23.0 / 240.0;
            v += ((1.0 - x) * sc.k - sc.c * v) * h;
            x += v * h;
        }
        EXPECT_NEAR(s.x, x, 2e-4) << sc.k;
        EXPECT_NEAR(s.v, v, 2e-3) << sc.k;
        EXPECT_EQ(s.target, 1.0f);
        EXPECT_TRUE(ui::ctx.animating);
    }
}

TEST_F(Core, SpringOvershootsAndSettles) {
    ui::ctx.dt = 1.0f / 60.0f;
    ui::Spring s;
    ui::springTo(s, 0.0f, 500, 0.70f);
    float peak = 0;
    int frames = 0;
    // springTo returns true while the spring moves. For zeta 0.7 the ideal overshoot is exp(-pi *
    // 0.7 / sqrt(1 - 0.49)) = 0.046, a peak near 1.046.
    while (ui::springTo(s, 1.0f, 500, 0.70f) && frames < 1000) {
        peak = std::max(peak, s.x);
        ++frames;
    }
    EXPECT_GT(peak, 1.0f);  // underdamped: a slight overshoot
    EXPECT_LT(peak, 1.2f);
    EXPECT_LT(frames, 200);
    EXPECT_EQ(s.x, 1.0f);
    EXPECT_EQ(s.v, 0.0f);
}

TEST_F(Core, LayersAndDisabledRegions) {
    ui::ctx.topLayer = 2;
    EXPECT_FALSE(ui::canInteract());
    ui::pushLayer(3, true);
    EXPECT_TRUE(ui::canInteract());
    EXPECT_EQ(ui::ctx.maxLayer, 3);
    ui::pushLayer(2, false);
    EXPECT_EQ(ui::ctx.maxLayer, 3);
    ui::beginDisabled();
    // Layer 2 equals topLayer and would be allowed; the disabled region alone blocks it.
    EXPECT_FALSE(ui::canInteract());
    ui::endDisabled();
    ui::endDisabled();  // unbalanced: stays at 0
    EXPECT_EQ(ui::ctx.disabledDepth, 0);
    ui::popLayer();
    ui::popLayer();
    ui::popLayer();  // nothing saved: no change
    EXPECT_EQ(ui::ctx.layer, 0);
}

TEST_F(Core, WakeAtKeepsTheEarliestRequest) {
    ui::requestWakeAt(5.0);
    ui::requestWakeAt(7.0);
    EXPECT_EQ(ui::ctx.wakeAt, 5.0);
    ui::requestWakeAt(2.5);
    EXPECT_EQ(ui::ctx.wakeAt, 2.5);
}

TEST_F(Core, IntegerScaleIsTheHairline) {
    for (auto [scale, want] :
         {std::pair{1.0f, 1.0f}, {0.5f, 1.0f}, {1.75f, 1.0f}, {2.0f, 2.0f}, {3.5f, 3.0f}}) {
        ui::ctx.scale = scale;
        // Rounded down to whole pixels but at least 1, so a hairline does not vanish at scale 0.5.
        EXPECT_EQ(ui::integerScale(), want) << scale;
    }
}

}  // namespace
