// Spinner, status icons, progress bars and rolling counters.
#include "text/layout.h"
#include "ui/widgets.h"
#include "ui_fixture.h"

#include <cmath>
#include <cstring>
#include <functional>

namespace {

using text::FontRole;
using ui::Status;
using uitest::Toolkit;

class StatusWidgets : public Toolkit {
protected:
    void SetUp() override {
        Toolkit::SetUp();
        useFonts();
    }
    static std::vector<gfx::Instance> rects() { return instancesOf(gfx::InstanceKind::Rect); }
};

TEST_F(StatusWidgets, SpinnerFollowsTheAnimationClockAndAsksForFrames) {
    frame([] { ui::spinner(0xFFFFFFFF, 50, 50, 10, 2); }, 0.1f);
    std::vector<gfx::Instance> arcs = instancesOf(gfx::InstanceKind::Arc);
    ASSERT_EQ(arcs.size(), 1u);
    const double f = double(0.1f);
    const double a = 2.6 * f;
    EXPECT_NEAR(arcs[0].uv[0], 5.2 * f + 0.6 * std::sin(a), 1e-5);
    EXPECT_NEAR(arcs[0].uv[1], ((std::sin(a) * 0.5 + 0.5) * 0.55 + 0.35) * M_PI, 1e-5);
    EXPECT_TRUE(ui::ctx.animating);
    // Culled entirely: still asks for frames.
    frame([] { ui::spinner(0xFFFFFFFF, -500, -500, 10, 2); });
    EXPECT_TRUE(instancesOf(gfx::InstanceKind::Arc).empty());
    EXPECT_TRUE(ui::ctx.animating);
}

// With reduced motion the looping marks of activity stand still and ask for
// no frame: the same instances whatever the animation clock says.
TEST_F(StatusWidgets, LoopsHoldStillWithReducedMotion) {
    const ui::Id bar = ui::idOf("bar");
    struct Row {
        const char* name;
        std::function<void()> draw;
    } rows[] = {
        {"spinner", [] { ui::spinner(0xFFFFFFFF, 50, 50, 10, 2); }},
        {"checking icon", [] { ui::drawStatusIcon(Status::Checking, 0, 50, 50, 12, 1); }},
        {"running icon", [] { ui::drawStatusIcon(Status::Running, 0, 50, 50, 12, 1); }},
        {"indeterminate bar",
         [bar] {
             ui::progressBar(bar, 0xFF0000FF, 0xFF00FF00, {100, 10}, {400, 8}, -1);
         }},
        {"determinate bar's shimmer",
         [bar] {
             ui::progressBar(bar, 0xFF0000FF, 0xFF00FF00, {100, 10}, {400, 8}, 0.6f);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        platform::input.reduceMotion = false;
        frame(row.draw, 0.3f);
        const std::vector<gfx::Instance> moving = gfx::drawList.main;
        frame(row.draw, 0.3f);
        EXPECT_TRUE(ui::ctx.animating);
        EXPECT_NE(std::memcmp(moving.data(), gfx::drawList.main.data(),
                              moving.size() * sizeof(gfx::Instance)),
                  0);
        platform::input.reduceMotion = true;
        frame(row.draw, 0.3f);
        const std::vector<gfx::Instance> still = gfx::drawList.main;
        EXPECT_FALSE(ui::ctx.animating);
        frame(row.draw, 0.7f);
        EXPECT_FALSE(ui::ctx.animating);
        ASSERT_EQ(gfx::drawList.main.size(), still.size());
        EXPECT_EQ(std::memcmp(still.data(), gfx::drawList.main.data(),
                              still.size() * sizeof(gfx::Instance)),
                  0);
        EXPECT_FALSE(still.empty());
    }
}

TEST_F(StatusWidgets, DrawStatusIconAppearance) {
    frame([] { ui::drawStatusIcon(Status::Good, 0, 50, 50, 12, 0.01f); });
    EXPECT_TRUE(gfx::drawList.main.empty());
    frame([] { ui::drawStatusIcon(Status::Good, 0, 50, 50, 12, 1); });
    ASSERT_EQ(rects().size(), 1u);
    EXPECT_FLOAT_EQ(rects()[0].rect[2] - rects()[0].rect[0], 24);  // radius = size
    EXPECT_EQ(rects()[0].color0, ui::withAlphaByte(ui::palette.success, 41));
    EXPECT_EQ(instancesOf(gfx::InstanceKind::Line).size(), 2u);  // the whole check mark
    // Pop-in: at p = 0.5 the radius is 0.6 + 0.4 x (1 + 2.4u^3 + 1.4u^2) of the size, u = -0.5.
    frame([] { ui::drawStatusIcon(Status::Failed, 0, 50, 50, 10, 0.5f); });
    const float u = -0.5f;
    const float r = 10 * (0.6f + 0.4f * (1 + 2.4f * u * u * u + 1.4f * u * u));
    ASSERT_EQ(rects().size(), 1u);
    EXPECT_NEAR(rects()[0].rect[2] - rects()[0].rect[0], 2 * r, 1e-4);
    // Opacity clamp(1.6 p): 0.8 of the disc's alpha 41.
    EXPECT_EQ(rects()[0].color0 >> 24, uint32_t(41.0f / 255 * 0.8f * 255 + 0.5f));
    frame([] { ui::drawStatusIcon(static_cast<Status>(6), 0, 50, 50, 10, 1); });
    EXPECT_TRUE(gfx::drawList.main.empty());
}

TEST_F(StatusWidgets, MissingShowsItsStepNumber) {
    frame([] { ui::drawStatusIcon(Status::Missing, 0, 50, 50, 12, 1); });
    EXPECT_EQ(instancesOf(gfx::InstanceKind::Arc).size(), 1u);
    EXPECT_TRUE(instancesOf(gfx::InstanceKind::Glyph).empty());
    frame([] { ui::drawStatusIcon(Status::Missing, 12, 50, 50, 12, 1); });
    std::vector<gfx::Instance> glyphs = instancesOf(gfx::InstanceKind::Glyph);
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_EQ(glyphs[0].color0, ui::palette.text2);
    // Centred: the text's box is centred on cx within a pixel.
    const float width = text::measure(FontRole::Strong, "12", 0.95f * 12);
    EXPECT_NEAR(glyphs[0].rect[0], 50 - width / 2, 2.0f);
}

TEST_F(StatusWidgets, CheckMarkDrawsOnAfterTheFirstFifteenPercent) {
    frame([] { ui::drawStatusIcon(Status::Good, 0, 50, 50, 12, 0.15f); });
    EXPECT_TRUE(instancesOf(gfx::InstanceKind::Line).empty());
    frame([] { ui::drawStatusIcon(Status::Good, 0, 50, 50, 12, 0.2f); });
    EXPECT_EQ(instancesOf(gfx::InstanceKind::Line).size(), 1u);
    // The cross: its first stroke is there from the start, a dot at t = 0.
    frame([] { ui::drawStatusIcon(Status::Failed, 0, 50, 50, 12, 0.15f); });
    std::vector<gfx::Instance> lines = instancesOf(gfx::InstanceKind::Line);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].uv[0], lines[0].uv[2]);
}

TEST_F(StatusWidgets, StatusChangeCrossFades) {
    const ui::Id id = ui::idOf("step");
    Status status = Status::Running;
    auto draw = [&] { ui::statusIcon(id, status, 0, 50, 50, 12); };
    frame(draw);
    // First shown: full size at once.
    ASSERT_EQ(rects().size(), 1u);
    EXPECT_FLOAT_EQ(rects()[0].rect[2] - rects()[0].rect[0], 24);
    EXPECT_EQ(rects()[0].color0, ui::withAlphaByte(ui::palette.accent, 36));
    status = Status::Good;
    const float dt = 0.05f;
    frame(draw, dt);
    const ui::WidgetState& st = ui::widgetStates[id];
    EXPECT_EQ(st.previous, int(Status::Running));
    EXPECT_EQ(st.current, int(Status::Good));
    EXPECT_NEAR(st.value, dt / 0.45f, 1e-6);
    EXPECT_EQ(rects().size(), 2u);  // old disc fading out under the new one
    // The old icon is gone after 1 / 2.2 of the fade.
    int frames = 1;
    while (rects().size() == 2 && frames < 20) {
        frame(draw, dt);
        ++frames;
    }
    EXPECT_EQ(frames, 5);  // the fifth step (v = 0.556) is the first past 1 / 2.2
    while (ui::ctx.animating && frames < 40) {
        frame(draw, dt);
        ++frames;
    }
    EXPECT_EQ(st.value, 1.0f);
    EXPECT_EQ(st.previous, int(Status::Running));  // kept, but no longer drawn
    frame(draw, dt);
    EXPECT_FALSE(ui::ctx.animating);
}

// The streak sweeps back and forth inside the track, 1.5 s each way from
// mid-track, so no moment (the 3.0 s of a default screenshot included)
// shows an empty track.
TEST_F(StatusWidgets, IndeterminateStreakSweepsBackAndForthInsideTheTrack) {
    const ui::Id id = ui::idOf("bar");
    auto draw = [&] { ui::progressBar(id, 0xFF0000FF, 0xFF00FF00, {100, 10}, {400, 8}, -1); };
    const float ws = 0.32f * 400, travel = 400 - ws;
    // animClock after each frame, and where the streak's left edge is then.
    struct Row {
        double clock;
        float left;
    } rows[] = {
        {0.75, 100 + travel},     // the right end
        {1.5, 100 + travel / 2},  // mid-track, going back
        {2.25, 100},              // the left end
        {3.0, 100 + travel / 2},  // mid-track again: the default picture
        {3.75, 100 + travel},     // the right end again
    };
    frame(draw, 0.75f);
    double clock = 0.75;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.clock);
        if (r.clock > clock) frame(draw, float(r.clock - clock));
        clock = r.clock;
        const std::vector<gfx::Instance> rs = rects();
        ASSERT_EQ(rs.size(), 3u);  // track, streak, streak head
        EXPECT_NEAR(rs[1].rect[0], r.left, 1e-2);
        EXPECT_EQ(rs[1].color0, 0x000000FFu);
        EXPECT_EQ(rs[1].clip[0], 100);
    }
    // Every moment of two cycles: whole inside the track.
    for (int i = 0; i < 240; ++i) {
        frame(draw, 1.0f / 40);
        const std::vector<gfx::Instance> rs = rects();
        ASSERT_EQ(rs.size(), 3u);
        for (std::size_t k = 1; k < 3; ++k) {
            EXPECT_GE(rs[k].rect[0], 100 - 1e-3) << i;
            EXPECT_LE(rs[k].rect[2], 500 + 1e-3) << i;
        }
    }
    EXPECT_TRUE(ui::ctx.animating);
}

TEST_F(StatusWidgets, DeterminateBarJumpsOnFirstShowThenGlides) {
    const ui::Id id = ui::idOf("bar");
    float fraction = 0.0005f;
    auto draw = [&] { ui::progressBar(id, 0xFF0000FF, 0xFF00FF00, {0, 0}, {400, 8}, fraction); };
    frame(draw);
    EXPECT_EQ(rects().size(), 1u);  // the track alone
    EXPECT_TRUE(instancesOf(gfx::InstanceKind::Shadow).empty());
    frame([] {});  // away one frame: shown fresh next time
    fraction = 0.01f;
    frame(draw);
    std::vector<gfx::Instance> r = rects();
    ASSERT_GE(r.size(), 2u);
    EXPECT_FLOAT_EQ(r[1].rect[2] - r[1].rect[0], 8);  // at least its height
    EXPECT_EQ(r[1].color0, 0xFF0000FFu);
    EXPECT_EQ(r[1].color1, 0xFF00FF00u);
    fraction = 0.5f;
    frame(draw);
    const float shown = ui::widgetStates[id].value;
    EXPECT_NEAR(shown, (0.01f - 0.5f) * std::exp(-6.0f / 60.0f) + 0.5f, 1e-5);
    EXPECT_FLOAT_EQ(rects()[1].rect[2] - rects()[1].rect[0], shown * 400);
    fraction = 3;  // above 1 fills the bar
    platform::input.reduceMotion = true;
    frame(draw);
    EXPECT_EQ(ui::widgetStates[id].value, 1.0f);
    fraction = std::nanf("");
    frame(draw);
    EXPECT_EQ(ui::widgetStates[id].value, 0.0f);
}

TEST_F(StatusWidgets, RollingNumberFromNineToTen) {
    const ui::Id id = ui::idOf("count");
    int value = 9;
    float width = 0;
    auto draw = [&] {
        width = ui::rollingNumber(id, FontRole::Strong, 0xFFFFFFFF, value, 20, 100, 50);
    };
    frame(draw);
    float cw = 0;
    for (char c = '0'; c <= '9'; ++c)
        cw = std::max(cw, text::measure(FontRole::Strong, std::string_view(&c, 1), 20));
    EXPECT_FLOAT_EQ(width, cw);
    EXPECT_EQ(instancesOf(gfx::InstanceKind::Glyph).size(), 1u);
    value = 10;
    frame(draw);
    EXPECT_FLOAT_EQ(width, 2 * cw);  // two cells from the start
    const float u = ui::widgetStates[id].value;
    ASSERT_GT(u, 9.0f);
    ASSERT_LT(u, 10.0f);
    // The tens cell: a 0 fading in at alpha u / 10 and rolling towards 1.
    std::vector<gfx::Instance> glyphs = instancesOf(gfx::InstanceKind::Glyph);
    ASSERT_GE(glyphs.size(), 3u);
    const float t = u - 9;
    const float e = (3 - 2 * t) * t * t;
    EXPECT_EQ(glyphs[0].color0 >> 24, ui::alphaByte(u / 10 * (1 - e) * (1 - e)));
    EXPECT_TRUE(ui::ctx.animating);
    for (int i = 0; i < 300 && ui::ctx.animating; ++i) frame(draw);
    EXPECT_EQ(ui::widgetStates[id].value, 10.0f);
    glyphs = instancesOf(gfx::InstanceKind::Glyph);
    EXPECT_EQ(glyphs.size(), 2u);  // "1" and "0" at rest
}

TEST_F(StatusWidgets, RollingNumberJumpsWithReducedMotionAndClampsNegatives) {
    const ui::Id id = ui::idOf("count");
    int value = 5;
    auto draw = [&] { ui::rollingNumber(id, FontRole::Strong, 0xFFFFFFFF, value, 20, 100, 50); };
    frame(draw);
    value = 1234;
    platform::input.reduceMotion = true;
    frame(draw);
    EXPECT_EQ(ui::widgetStates[id].value, 1234.0f);
    EXPECT_EQ(instancesOf(gfx::InstanceKind::Glyph).size(), 4u);
    value = -7;
    frame(draw);
    EXPECT_EQ(instancesOf(gfx::InstanceKind::Glyph).size(), 1u);  // shows 0
    value = 2147483647;
    frame(draw);
    EXPECT_EQ(instancesOf(gfx::InstanceKind::Glyph).size(), 10u);
}

}  // namespace
