// The toast overlay: expiry, the newest at the bottom with the older ones
// stacked above, the pill's place and colours, the fade-out's wake-up and
// the text cut to the window.
#include "gfx/draw_list.h"
#include "platform/window.h"
#include "screens/nav.h"
#include "screens/screens_internal.h"
#include "tests/screens/screen_world.h"
#include "ui/palette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using screens::nav;
using screentest::World;

// The pills of the last frame (rectangles 42 s high with 21 s corners), in
// drawing order: newest first.
std::vector<gfx::Instance> pills(float s) {
    std::vector<gfx::Instance> out;
    for (const gfx::Instance& i : gfx::drawList.main)
        if (i.kind == gfx::InstanceKind::Rect &&
            std::fabs(i.rect[3] - i.rect[1] - 42 * s) < 0.01f &&
            std::fabs(i.radii[0] - 21 * s) < 0.01f)
            out.push_back(i);
    return out;
}

// The dots: 8 s squares with 4 s corners.
std::vector<gfx::Instance> dots(float s) {
    std::vector<gfx::Instance> out;
    for (const gfx::Instance& i : gfx::drawList.main)
        if (i.kind == gfx::InstanceKind::Rect && std::fabs(i.rect[2] - i.rect[0] - 8 * s) < 0.01f &&
            std::fabs(i.radii[0] - 4 * s) < 0.01f)
            out.push_back(i);
    return out;
}

class ToastTest : public testing::Test {
protected:
    static void SetUpTestSuite() { World::useFonts(); }
    void SetUp() override { ASSERT_TRUE(world.ready()); }
    // One frame of the toast overlay alone at the world's clock, in a draw
    // list of the window's size.
    void frame(float s = 1, float w = World::kWidth, float h = World::kHeight, float motion = 1) {
        gfx::beginDrawList(w, h);
        ui::beginFrame(1.0f / 60, world.now);
        ui::ctx.scale = s;
        ui::ctx.motion = motion;
        screens::drawToasts({0, 0}, {w, h});
        EXPECT_EQ(ui::unbalancedStack(), nullptr);
        ui::endFrame();
        gfx::endDrawList();
    }
    void post(const std::string& text, double age, std::uint32_t colour = 0) {
        nav.toasts.push_back({.text = text, .time = world.now - age, .colour = colour});
    }
    World world;
};

TEST_F(ToastTest, AToastStaysSixSeconds) {
    struct Row {
        double age;
        bool kept;
    } rows[] = {{1, true}, {5.99, true}, {6.01, false}, {60, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.age);
        nav.toasts.clear();
        post("Saves backed up", r.age, 0xFF00FF00);
        frame();
        EXPECT_EQ(nav.toasts.size(), r.kept ? 1u : 0u);
        EXPECT_EQ(pills(1).size(), r.kept ? 1u : 0u);
    }
    // Only the expired one goes; the others keep their order.
    nav.toasts.clear();
    post("old", 7, 1);
    post("middle", 3, 2);
    post("new", 1, 3);
    frame();
    ASSERT_EQ(nav.toasts.size(), 2u);
    EXPECT_EQ(nav.toasts[0].text, "middle");
    EXPECT_EQ(nav.toasts[1].text, "new");
}

TEST_F(ToastTest, ThreeAtMostTheNewestAtTheBottom) {
    ui::ctx.now = world.now;
    for (const char* text : {"one", "two", "three", "four"}) screens::pushToast(text, 0);
    ASSERT_EQ(nav.toasts.size(), 3u);
    EXPECT_EQ(nav.toasts.front().text, "two");
    for (screens::Toast& t : nav.toasts) t.time = world.now - 1;  // in place, not fading
    frame();
    const std::vector<gfx::Instance> p = pills(1);
    ASSERT_EQ(p.size(), 3u);
    // Newest first, 28 above the bottom; each older one 52 higher.
    EXPECT_FLOAT_EQ(p[0].rect[3], World::kHeight - 28);
    EXPECT_FLOAT_EQ(p[1].rect[3], World::kHeight - 28 - 52);
    EXPECT_FLOAT_EQ(p[2].rect[3], World::kHeight - 28 - 104);
    for (const gfx::Instance& i : p) EXPECT_FLOAT_EQ((i.rect[0] + i.rect[2]) / 2, 550);
}

TEST_F(ToastTest, ThePillAtScaleTwoAndItsDotInTheToastsColour) {
    post("Disc verified: DEMO.iso", 1, ui::palette.success);
    frame(2, 2200, 1400);
    const std::vector<gfx::Instance> p = pills(2);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_FLOAT_EQ(p[0].rect[3], 1400 - 56);
    EXPECT_FLOAT_EQ(p[0].rect[3] - p[0].rect[1], 84);
    const std::vector<gfx::Instance> d = dots(2);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].color0, ui::palette.success);
    EXPECT_FLOAT_EQ((d[0].rect[0] + d[0].rect[2]) / 2, p[0].rect[0] + 44);
    EXPECT_FLOAT_EQ((d[0].rect[1] + d[0].rect[3]) / 2, p[0].rect[1] + 42);
}

TEST_F(ToastTest, ItRisesIntoPlaceAndLiftsWhileFading) {
    // A quarter into its rise (the curve at 0.775): 5.4 below its place;
    // half faded: 4 above, and the ones above it close half the gap.
    post("older", 1);
    post("newest", 0.0875);
    frame();
    std::vector<gfx::Instance> p = pills(1);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_NEAR(p[0].rect[3], World::kHeight - 28 + 5.4, 0.01);
    EXPECT_FLOAT_EQ(p[1].rect[3], World::kHeight - 28 - 52);
    EXPECT_TRUE(ui::ctx.animating);

    nav.toasts.clear();
    post("older", 1);
    post("fading", 6 - 0.175);
    frame();
    p = pills(1);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_NEAR(p[0].rect[3], World::kHeight - 28 - 4, 0.01);
    EXPECT_NEAR(p[1].rect[3], World::kHeight - 28 - 26, 0.01);

    // Without motion it is in place at once.
    nav.toasts.clear();
    post("newest", 0);
    frame(1, World::kWidth, World::kHeight, 0);
    p = pills(1);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_FLOAT_EQ(p[0].rect[3], World::kHeight - 28);
}

TEST_F(ToastTest, AWakeUpAtTheStartOfTheFadeOut) {
    post("first", 1);
    post("second", 0.5);
    const double first = nav.toasts[0].time;
    frame();
    EXPECT_DOUBLE_EQ(ui::ctx.wakeAt, first + 5.65);
    // An earlier wake-up asked for by someone else stays.
    ui::requestWakeAt(first + 1);
    screens::drawToasts({0, 0}, {World::kWidth, World::kHeight});
    EXPECT_DOUBLE_EQ(ui::ctx.wakeAt, first + 1);
    // In place and not fading: no frame is owed.
    nav.toasts.clear();
    post("steady", 2);
    frame();
    EXPECT_FALSE(ui::ctx.animating);
}

TEST_F(ToastTest, ALongTextIsCutToTheWindow) {
    post(std::string(10240, 'w'), 1);
    for (const auto& [w, limit] : {std::pair{1100.0f, 640.0f}, {700.0f, 580.0f}}) {
        frame(1, w, World::kHeight);
        const std::vector<gfx::Instance> p = pills(1);
        ASSERT_EQ(p.size(), 1u);
        EXPECT_LE(p[0].rect[2] - p[0].rect[0], limit + 62 + 0.01f);
        EXPECT_GT(p[0].rect[2] - p[0].rect[0], limit + 62 - 40);
    }
    // Windows too small for any text, or very wide: nothing breaks.
    frame(1, 1, 1);
    frame(1, 16384, World::kHeight);
    const std::vector<gfx::Instance> p = pills(1);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_LE(p[0].rect[2] - p[0].rect[0], 640 + 62 + 0.01f);
    EXPECT_EQ(nav.toasts.size(), 1u);
}

}  // namespace
