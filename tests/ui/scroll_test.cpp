// Scroll areas, the log view and the page pieces.
#include "text/layout.h"
#include "ui/page.h"
#include "ui/scroll.h"
#include "ui/widgets.h"
#include "ui_fixture.h"

#include <cmath>
#include <deque>
#include <limits>
#include <string>

namespace {

using text::FontRole;
using uitest::Toolkit;

class Scroll : public Toolkit {
protected:
    void SetUp() override {
        Toolkit::SetUp();
        ui::scrollStates.clear();
    }
    void TearDown() override {
        ui::scrollStates.clear();
        Toolkit::TearDown();
    }
    static constexpr ui::Vec2 kPos{100, 100}, kSize{300, 200};
    const ui::Id id = ui::idOf("area");

    // An area of `content` pixels of content; returns the offset shown.
    float area(float content, bool follow = false) {
        float shown = 0;
        frame([&] {
            shown = ui::beginScroll(id, follow, kPos, kSize);
            EXPECT_EQ(gfx::drawList.offset.y, -std::round(shown));
            ui::endScroll(id, kPos.y + content);
        });
        return shown;
    }
    ui::ScrollState& st() { return ui::scrollStates[id]; }
    static void wheel(float notches) { platform::input.scroll = notches; }
};

TEST_F(Scroll, WheelMovesSeventyTwoPerNotchOnlyWhileOver) {
    area(1000);
    wheel(-1);  // towards the user: content moves up
    area(1000);
    EXPECT_EQ(st().target, 0);  // the pointer is not over the area
    pointAt(200, 200);
    wheel(-1);
    area(1000);
    EXPECT_EQ(st().target, 72);
    EXPECT_NEAR(st().lastScroll, now - 1.0 / 60.0, 1e-9);
    wheel(-100);
    area(1000);
    EXPECT_EQ(st().target, 800);  // clamped to content - view
    wheel(3);
    ui::ctx.scale = 2;
    area(1000);
    EXPECT_EQ(st().target, 800 - 3 * 144);
}

TEST_F(Scroll, WheelIgnoredUnderAModalLayerOrWhileDisabled) {
    pointAt(200, 200);
    area(1000);
    wheel(-1);
    frame([&] {
        ui::beginDisabled();
        ui::beginScroll(id, false, kPos, kSize);
        ui::endScroll(id, kPos.y + 1000);
        ui::endDisabled();
    });
    EXPECT_EQ(st().target, 0);
    auto underOverlay = [&] {
        ui::beginScroll(id, false, kPos, kSize);
        ui::endScroll(id, kPos.y + 1000);
        ui::pushLayer(3, true);
        ui::popLayer();
    };
    frame(underOverlay);
    wheel(-1);
    frame(underOverlay);
    EXPECT_EQ(st().target, 0);
}

TEST_F(Scroll, ShortContentHasNoOffsetAndNoScrollbar) {
    pointAt(200, 200);
    area(150);
    wheel(-5);
    EXPECT_EQ(area(150), 0);
    EXPECT_TRUE(instancesOf(gfx::InstanceKind::Rect).empty());
    EXPECT_EQ(ui::ctx.wakeAt, 0.0);
}

TEST_F(Scroll, FollowingTheTailStaysOneFrameBehindUntilScrolledUp) {
    float content = 400;
    area(content, true);  // the first frame does not know the height yet
    for (int i = 0; i < 120; ++i) area(content, true);
    EXPECT_EQ(st().target, 200);
    EXPECT_EQ(st().shown, 200);
    content += 19;
    area(content, true);  // measures the new end
    EXPECT_EQ(st().target, 200);
    area(content, true);
    EXPECT_EQ(st().target, 219);
    EXPECT_TRUE(st().atBottom);
    pointAt(200, 200);
    wheel(1);
    area(content, true);
    EXPECT_FALSE(st().atBottom);
    content += 19;
    area(content, true);
    area(content, true);
    EXPECT_EQ(st().target, 219 - 72);
    // Back to within 2s of the end follows again.
    wheel(-2);
    area(content, true);
    EXPECT_TRUE(st().atBottom);
}

TEST_F(Scroll, AreaShownAgainStartsAtTheTopAndGlidesToTheTail) {
    for (int i = 0; i < 120; ++i) area(1000, true);
    EXPECT_EQ(st().shown, 800);
    frame([] {});
    EXPECT_EQ(area(1000, true), 0);
    EXPECT_EQ(st().visibility, 0);
    const float next = area(1000, true);
    EXPECT_GT(next, 0);
    EXPECT_LT(next, 800);
    EXPECT_NEAR(next, 800 * (1 - std::exp(-18.0f / 60.0f)), 1e-2);
}

// resumeScroll puts back an area that was away where it was left, and
// leaves one that was drawn in the previous frame alone.
TEST_F(Scroll, AResumedAreaStartsWhereItWasLeft) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        const char* what;
        bool away;  // not drawn in the previous frame
        float offset, keptContent, content;
        float shown;  // in the frame after resumeScroll
    } rows[] = {
        {"away: where it was", true, 300, 1000, 1000, 300},
        {"away, the content shorter now: clamped next frame", true, 700, 1000, 600, 700},
        {"away, a NaN offset: the top", true, nan, 1000, 1000, 0},
        {"drawn last frame: as it is", false, 300, 1000, 1000, 120},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ui::scrollStates.clear();
        pointAt(200, 200);
        wheel(-100);
        area(1000);
        st().shown = st().target = 120;
        if (r.away) frame([] {});
        float shown = -1;
        frame([&] {
            ui::resumeScroll(id, r.offset, r.keptContent);
            shown = ui::beginScroll(id, false, kPos, kSize);
            ui::endScroll(id, kPos.y + r.content);
        });
        EXPECT_EQ(shown, r.shown);
        // The next frame heads for what the content allows now.
        area(r.content);
        EXPECT_EQ(st().target, std::min(r.shown, std::max(0.0f, r.content - kSize.y)));
    }
}

TEST_F(Scroll, ThumbDragMovesWithoutGlideAndKeepsTheBarShown) {
    // view 200 of content 1000: thumb 40 tall at the track's top.
    area(1000);
    const float thumbX = kPos.x + kSize.x - 7;
    pointAt(thumbX, 110);
    area(1000);
    area(1000);
    leftDown();
    area(1000);
    ASSERT_TRUE(st().dragging);
    platform::input.buttonPressed[0] = false;
    pointAt(thumbX, 110 + 80);  // half of the 160 px of travel
    area(1000);
    EXPECT_EQ(st().shown, 400);
    EXPECT_EQ(st().target, 400);
    const double moved = st().lastScroll;
    EXPECT_DOUBLE_EQ(ui::ctx.wakeAt, moved + 1);
    pointAt(thumbX, 110 + 10000);  // far below: clamped to the end
    area(1000);
    EXPECT_EQ(st().shown, 800);
    leftUp();
    area(1000);
    EXPECT_FALSE(st().dragging);
    pointerLeaves();
    area(1000);
    EXPECT_GT(st().visibility, 0.5f);
    // More than a second later with the pointer away, the bar fades out.
    for (int i = 0; i < 200; ++i) area(1000);
    EXPECT_EQ(st().visibility, 0);
    EXPECT_TRUE(instancesOf(gfx::InstanceKind::Rect).empty());
}

TEST_F(Scroll, ThumbTallerThanATinyViewStillDragsWithinRange) {
    frame([&] {
        ui::beginScroll(id, false, kPos, {300, 20});
        ui::endScroll(id, kPos.y + 100);
    });
    pointAt(kPos.x + 300 - 7, 105);
    auto tiny = [&] {
        ui::beginScroll(id, false, kPos, {300, 20});
        ui::endScroll(id, kPos.y + 100);
    };
    frame(tiny);
    frame(tiny);
    leftDown();
    frame(tiny);
    platform::input.buttonPressed[0] = false;
    pointAt(kPos.x + 300 - 7, 115);
    frame(tiny);
    EXPECT_GE(st().shown, 0);
    EXPECT_LE(st().shown, 80);
    EXPECT_GT(st().shown, 0);
}

TEST_F(Scroll, BadHeightsAreNoContent) {
    frame([&] {
        ui::beginScroll(id, true, kPos, kSize);
        ui::endScroll(id, std::nanf(""));
    });
    EXPECT_EQ(area(1e30f, true), 0);
    EXPECT_TRUE(std::isfinite(st().target));
}

class LogView : public Scroll {
protected:
    void SetUp() override {
        Scroll::SetUp();
        useFonts();
    }
    void draw(const std::deque<std::string>& lines) {
        frame([&] { ui::logView(id, lines, {0, 0}, {600, 400}); });
    }
    // Baselines (rounded glyph tops aside) of the drawn lines: one x-height
    // probe per line, the first glyph of each.
    static std::vector<uint32_t> lineColours() {
        std::vector<uint32_t> colours;
        float lastY = -1e9f;
        for (const gfx::Instance& g : instancesOf(gfx::InstanceKind::Glyph)) {
            if (g.rect[1] > lastY + 5) colours.push_back(g.color0);
            lastY = g.rect[1];
        }
        return colours;
    }
};

TEST_F(LogView, ErrorLinesAreMarkedByPlainSubstrings) {
    const std::deque<std::string> lines = {
        "[build] compiling",
        "plain output",
        "",
        "stage FAILED here",
        "Terrors",
        "an ERROR",
        "error",
        "FAILE",
        "err",
    };
    draw(lines);
    const ui::Palette& p = ui::palette;
    // The empty line draws nothing; the others in order.
    const std::vector<uint32_t> want = {p.text2,  p.text3,  p.danger, p.danger,
                                        p.danger, p.danger, p.text3,  p.text3};
    EXPECT_EQ(lineColours(), want);
}

TEST_F(LogView, FourThousandLinesDrawOnlyTheVisibleOnesPlusTwo) {
    std::deque<std::string> lines;
    for (int i = 0; i < 4000; ++i) lines.push_back("[" + std::to_string(i) + "]");
    draw(lines);  // content height unknown in the first frame: at the top
    const std::size_t visible = std::size_t(std::floor((400 - 20) / std::ceil(19.0f)));
    EXPECT_EQ(ui::logLinesDrawn, visible + 2);
    EXPECT_EQ(lineColours().size(), visible);  // the two extra lie below the clip
    for (int i = 0; i < 200; ++i) draw(lines);
    // Following the tail: the last 20 lines fill the view exactly.
    EXPECT_EQ(ui::logLinesDrawn, 4000u - 3980u);
    EXPECT_EQ(lineColours().size(), 4000u - 3980u);
    // In the middle, half a line down: a partial line at each end, and still
    // only the view plus two laid out.
    ui::scrollStates[id].target = 1000 * 19 + 9;
    ui::scrollStates[id].atBottom = false;  // as a wheel scroll would
    for (int i = 0; i < 100; ++i) draw(lines);
    EXPECT_EQ(ui::logLinesDrawn, visible + 2);
    EXPECT_EQ(lineColours().size(), visible + 1);
    EXPECT_EQ(st().content, 4000 * 19);
    std::size_t glyphs = instancesOf(gfx::InstanceKind::Glyph).size();
    EXPECT_LT(glyphs, (visible + 2) * 7);
}

// An unbounded view (infinite height or width) shows every line, each cut
// to a bounded length, instead of converting infinity to a count.
TEST_F(LogView, AnInfiniteViewShowsEveryLine) {
    std::deque<std::string> lines;
    for (int i = 0; i < 30; ++i) lines.push_back("line " + std::to_string(i));
    const float inf = std::numeric_limits<float>::infinity();
    for (ui::Vec2 size : {ui::Vec2{600, inf}, ui::Vec2{inf, inf}}) {
        SCOPED_TRACE(size.x);
        frame([&] { ui::logView(id, lines, {0, 0}, size); });
        EXPECT_EQ(ui::logLinesDrawn, 30u);
    }
}

TEST_F(LogView, MillionLinesAndEnormousLinesStayCheap) {
    std::deque<std::string> lines(1000000, "x");
    lines.back() = std::string(1 << 20, 'E');
    for (int i = 0; i < 3; ++i) draw(lines);
    EXPECT_LE(ui::logLinesDrawn, 22u);
    // A long line is cut to what can show (no more glyphs than fit twice over).
    const float cw = text::measure(FontRole::Mono, "M", 12.5f);
    const std::size_t fit = std::size_t(std::floor((600 - 28) / cw));
    EXPECT_LE(instancesOf(gfx::InstanceKind::Glyph).size(), 2 * fit + 4 + 30);
    draw({});
}

class Page : public Toolkit {
protected:
    void SetUp() override {
        Toolkit::SetUp();
        useFonts();
    }
};

TEST_F(Page, AppearStaggersByIndex) {
    const double start = 0;
    float opacity0 = -1, opacity5 = -1, offset5 = -1;
    frame(
        [&] {
            ui::beginAppear(0, start, 12);
            opacity0 = gfx::drawList.opacity;
            ui::endAppear();
            ui::beginAppear(5, start, 12);
            opacity5 = gfx::drawList.opacity;
            offset5 = gfx::drawList.offset.y;
            ui::endAppear();
        },
        0.2f);
    // animClock 0.2: index 0 is 0.2 / 0.45 in, index 5 just starting.
    const double e0 = 0.2 / 0.45;
    EXPECT_NEAR(opacity0, 1 - std::pow(1 - e0, 3), 1e-5);
    EXPECT_NEAR(opacity5, 0, 1e-5);
    EXPECT_EQ(offset5, 12);
    EXPECT_TRUE(ui::ctx.animating);
    platform::input.reduceMotion = true;
    frame([&] {
        ui::beginAppear(5, start, 12);
        opacity5 = gfx::drawList.opacity;
        offset5 = gfx::drawList.offset.y;
        ui::endAppear();
    });
    EXPECT_EQ(opacity5, 1);
    EXPECT_EQ(offset5, 0);
    EXPECT_FALSE(ui::ctx.animating);
}

TEST_F(Page, HeadingLeavesEighteenBelow) {
    const text::Metrics m = text::metrics(FontRole::Strong, 30);
    float below = 0;
    frame([&] { below = ui::pageHeading("", 0, "Saves", {40, 50}, {700, 0}, ""); });
    EXPECT_EQ(below, 50 + m.ascent + m.descent + 8 + 18);
    const std::vector<gfx::Instance> glyphs = instancesOf(gfx::InstanceKind::Glyph);
    ASSERT_EQ(glyphs.size(), 5u);  // the title only
    frame([&] {
        below =
            ui::pageHeading("STEP 2", ui::palette.accent, "Saves", {40, 50}, {700, 0}, "One\nTwo");
    });
    EXPECT_EQ(below, 50 + 22 + m.ascent + m.descent + 8 + 2 * std::ceil(14.5f * 1.45f) + 4 + 18);
}

TEST_F(Page, LabelValueRowHeights) {
    float h = 0;
    frame([&] { h = ui::labelValueRow("Folder", "/home/me/games", 0, {0, 0}, {600, 0}); });
    EXPECT_EQ(h, 30);
    frame([&] { h = ui::labelValueRow("Notes", "a\nb\nc", 0, {0, 0}, {600, 0}); });
    EXPECT_EQ(h, 3 * std::ceil(14.5f * 1.4f) + 6);
    frame([&] { h = ui::labelValueRow("Empty", "", 0, {0, 0}, {600, 0}); });
    EXPECT_EQ(h, 30);
    ui::ctx.scale = 2;
    frame([&] { h = ui::labelValueRow("Folder", "x", 0, {0, 0}, {600, 0}); });
    EXPECT_EQ(h, 60);
}

}  // namespace
