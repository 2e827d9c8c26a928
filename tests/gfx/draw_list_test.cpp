/*
 * Checks how draw calls turn into stored instances. The calls work on one global, gfx::drawList:
 * beginDrawList empties it and resets the clip, offset and opacity stacks, the pushed values then
 * apply to whatever is drawn next, and endDrawList moves the overlay's instances behind those of
 * the main layer. The tests read drawList.main directly, so they also fix which slot of an
 * instance holds which value for each kind of shape. The last tests group instances into runs by
 * their kind bits, which needs no draw list.
 */
#include "gfx/draw_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using gfx::drawList;
using gfx::InstanceKind;

// Starts each test with an empty list and a clip of x 0..200, y 0..100, whatever the test before
// left on the stacks.
class DrawListTest : public ::testing::Test {
protected:
    void SetUp() override { gfx::beginDrawList(200, 100); }
    // Needs at least one instance in main. It doesn't see overlay instances before endDrawList,
    // and the reference may dangle after the next draw, because the vector can grow.
    const gfx::Instance& last() const { return drawList.main.back(); }
};

// Compares any four floats in a row, so it also serves for radii, uv and params, where they are
// not the edges of a rectangle.
void expectRect(const float* got, float x0, float y0, float x1, float y1) {
    EXPECT_FLOAT_EQ(got[0], x0);
    EXPECT_FLOAT_EQ(got[1], y0);
    EXPECT_FLOAT_EQ(got[2], x1);
    EXPECT_FLOAT_EQ(got[3], y1);
}

// A shape is dropped when its edge, moved out by the margin, only touches the clip. On the left, 9
// + 1 = 10 meets the clip's side and is culled, while 9.5 + 1 = 10.5 is kept; on the right, 101 -
// 1 = 100 is culled and 100.5 - 1 = 99.5 is kept.
TEST_F(DrawListTest, CullsAtTheMarginOnEverySideAndKeepsHalfAPixelMore) {
    // Clip x 10..100, y 20..80; fillRect has cull margin 1.
    struct Case {
        const char* name;
        gfx::Vec2 position;
        gfx::Vec2 size;
        bool kept;
    };
    const Case cases[] = {
        {.name = "left touching", .position = {0, 30}, .size = {9, 10}, .kept = false},
        {.name = "left half pixel in", .position = {0, 30}, .size = {9.5f, 10}, .kept = true},
        {.name = "top touching", .position = {20, 0}, .size = {10, 19}, .kept = false},
        {.name = "top half pixel in", .position = {20, 0}, .size = {10, 19.5f}, .kept = true},
        {.name = "right touching", .position = {101, 30}, .size = {10, 10}, .kept = false},
        {.name = "right half pixel in", .position = {100.5f, 30}, .size = {10, 10}, .kept = true},
        {.name = "bottom touching", .position = {20, 81}, .size = {10, 10}, .kept = false},
        {.name = "bottom half pixel in", .position = {20, 80.5f}, .size = {10, 10}, .kept = true},
    };
    for (const Case& c : cases) {
        // Restarting the list also drops the clip of the previous case, which is never popped
        // here.
        gfx::beginDrawList(200, 100);
        gfx::pushClipAbsolute({10, 20}, {90, 60});
        gfx::fillRect(0xFF0000FFu, c.position, c.size, {});
        EXPECT_EQ(drawList.main.size(), c.kept ? 1u : 0u) << c.name;
        // The stored clip holds edges, not a size: 10 + 90 = 100 and 20 + 60 = 80.
        if (c.kept) expectRect(drawList.main[0].clip, 10, 20, 100, 80);
    }
}

TEST_F(DrawListTest, OffsetMovesTheCullTestToo) {
    gfx::pushClipAbsolute({10, 0}, {90, 100});
    gfx::pushOffset(1, 0);
    gfx::fillRect(0xFFFFFFFFu, {-1, 0}, {9, 10}, {});  // window x -> 0..9: culled
    EXPECT_TRUE(drawList.main.empty());
    // This is the case that proves the offset counts: without it the right edge would be 9, and 9
    // + 1 only touches the clip at 10. With it the edge is 10, and 10 + 1 = 11 lies inside.
    gfx::fillRect(0xFFFFFFFFu, {0, 0}, {9, 10}, {});  // 1..10: kept
    ASSERT_EQ(drawList.main.size(), 1u);
    expectRect(last().rect, 1, 0, 10, 10);
}

// The alpha is the top byte and is rounded after scaling: 0x80 is 128 x 0.5 = 64 (0x40), and 0xFF
// is 255 x 0.5 = 127.5, which becomes 128 (0x80). The border colour is scaled like the two fill
// colours, but its alpha is 0 here and stays 0.
TEST_F(DrawListTest, OpacityScalesAlphaAndLeavesColourBytes) {
    gfx::pushOpacity(0.5f);
    gfx::drawRect(0x80112233u, 0xFF445566u, 0x00778899u, 0, {0, 0}, {10, 10}, {}, 1);
    ASSERT_EQ(drawList.main.size(), 1u);
    EXPECT_EQ(last().color0, 0x40112233u);
    EXPECT_EQ(last().color1, 0x80445566u);
    EXPECT_EQ(last().border_color, 0x00778899u);
    gfx::popOpacity();
    // At opacity 1 the colours must come through bit for bit, including alphas next to the ends of
    // the range, 0x01 and 0xFE.
    gfx::drawRect(0x80112233u, 0x01445566u, 0xFE778899u, 0, {0, 0}, {10, 10}, {}, 1);
    EXPECT_EQ(last().color0, 0x80112233u);
    EXPECT_EQ(last().color1, 0x01445566u);
    EXPECT_EQ(last().border_color, 0xFE778899u);
}

TEST_F(DrawListTest, OpacityNestsMultipliesClampsAndCullsAtZero) {
    gfx::pushOpacity(2.0f);  // clamped to 1
    EXPECT_FLOAT_EQ(drawList.opacity, 1.0f);
    gfx::pushOpacity(0.5f);
    gfx::pushOpacity(0.5f);
    EXPECT_FLOAT_EQ(drawList.opacity, 0.25f);
    gfx::fillRect(0xFF000000u, {0, 0}, {5, 5}, {});
    EXPECT_EQ(last().color0 >> 24, 64u);  // 255 x 0.25 = 63.75, rounded
    // A negative opacity counts as 0, and at 0 a draw adds nothing. The NaN pushed on top of it
    // must not make drawing possible again, so the count stays at the one instance from before.
    gfx::pushOpacity(-1.0f);
    gfx::fillRect(0xFF000000u, {0, 0}, {5, 5}, {});
    gfx::pushOpacity(std::numeric_limits<float>::quiet_NaN());
    gfx::fillRect(0xFF000000u, {0, 0}, {5, 5}, {});
    EXPECT_EQ(drawList.main.size(), 1u);
    // Four of the five pushes are undone. The one that remains is the 2.0 that was clamped, so the
    // opacity reads 1.
    for (int i = 0; i < 4; ++i) gfx::popOpacity();
    EXPECT_FLOAT_EQ(drawList.opacity, 1.0f);
}

TEST_F(DrawListTest, ImageAlphaIsTruncatedThenTakesTheOpacity) {
    gfx::drawImage({0, 0, 1, 1}, nullptr, {0, 0}, {10, 10}, 0.5f);
    ASSERT_EQ(drawList.main.size(), 1u);
    EXPECT_EQ(last().color0, 0x7FFFFFFFu);  // 127, not 128
    EXPECT_EQ(last().color1, 0u);
    gfx::pushOpacity(0.5f);
    // An alpha above 1 counts as 1, so only the opacity lowers it. Truncation applies to the
    // image's own alpha, rounding to the opacity step, which is why 0.5 gives 127 by one way and
    // 128 by the other.
    gfx::drawImage({0, 0, 1, 1}, nullptr, {0, 0}, {10, 10}, 3.0f);
    EXPECT_EQ(last().color0, 0x80FFFFFFu);  // 255 x 0.5 = 127.5, rounded
    EXPECT_EQ(gfx::imageColor(1.0f), 0x80FFFFFFu);
}

TEST_F(DrawListTest, ClipStackIntersectsEscapesAndReportsLocalRects) {
    gfx::pushClip({10, 10}, {100, 50});
    gfx::pushOffset(5, 5);
    // The new clip is moved by the offset and then cut by the one below it: x 55..155 with 10..110
    // gives 55..110, and y 5..105 with 10..60 gives 10..60.
    gfx::pushClip({50, 0}, {100, 100});  // window 55..155 x 5..105
    EXPECT_EQ(drawList.clip, (gfx::Rect{55, 10, 110, 60}));
    // clipRect takes the offset off again and gives a size: 55 - 5 = 50 and 10 - 5 = 5 for the
    // position, 110 - 55 = 55 and 60 - 10 = 50 for the size.
    EXPECT_EQ(gfx::clipRect(), (gfx::Box{{50, 5}, {55, 50}}));
    // An absolute clip ignores both the offset and the enclosing clip; it lies wholly outside the
    // latter and still isn't empty.
    gfx::pushClipAbsolute({1, 2}, {3, 4});
    EXPECT_EQ(drawList.clip, (gfx::Rect{1, 2, 4, 6}));
    gfx::popClip();
    gfx::pushClip({200, 200}, {10, 10});  // disjoint: empty
    // Clips that don't meet give a size of exactly zero, never a negative one.
    EXPECT_EQ(gfx::clipRect().size, (gfx::Vec2{0, 0}));
    gfx::popClip();
    gfx::popClip();
    gfx::popClip();
    EXPECT_EQ(drawList.clip, (gfx::Rect{0, 0, 200, 100}));
}

// The three pushes are left open on purpose of the check: beginDrawList must clear them, and the
// pops that follow then find empty stacks and keep the new frame's defaults.
TEST_F(DrawListTest, PopsOnEmptyStacksChangeNothing) {
    gfx::pushClip({1, 1}, {2, 2});
    gfx::pushOpacity(0.5f);
    gfx::pushOffset(3, 4);
    gfx::beginDrawList(50, 60);  // drops what the last frame left
    EXPECT_TRUE(gfx::stacksBalanced());
    gfx::popClip();
    gfx::popOpacity();
    gfx::popOffset();
    EXPECT_EQ(drawList.clip, (gfx::Rect{0, 0, 50, 60}));
    EXPECT_FLOAT_EQ(drawList.opacity, 1.0f);
    EXPECT_EQ(drawList.offset, (gfx::Vec2{0, 0}));
    EXPECT_EQ(drawList.viewport, (gfx::Vec2{50, 60}));
}

TEST_F(DrawListTest, OverlayComesAfterMainInItsOwnOrder) {
    // The colours act as serial numbers for the order check below. Their alpha byte is 0, which
    // shows that only a zero opacity, not a transparent colour, keeps an instance out.
    gfx::fillRect(1, {0, 0}, {1, 1}, {});
    EXPECT_EQ(gfx::setLayer(gfx::Layer::Overlay), gfx::Layer::Main);
    gfx::fillRect(2, {0, 0}, {1, 1}, {});
    gfx::fillRect(3, {0, 0}, {1, 1}, {});
    EXPECT_EQ(gfx::setLayer(gfx::Layer::Main), gfx::Layer::Overlay);
    gfx::fillRect(4, {0, 0}, {1, 1}, {});
    gfx::setLayer(gfx::Layer(7));  // unknown layers count as Main
    gfx::fillRect(5, {0, 0}, {1, 1}, {});
    EXPECT_EQ(drawList.overlay.size(), 2u);
    // Until this call the overlay lives in its own vector. It is appended to main and emptied, so
    // 2 and 3 come last although 4 and 5 were drawn after them.
    gfx::endDrawList();
    EXPECT_TRUE(drawList.overlay.empty());
    std::vector<std::uint32_t> order;
    for (const gfx::Instance& i : drawList.main) order.push_back(i.color0);
    EXPECT_EQ(order, (std::vector<std::uint32_t>{1, 4, 5, 2, 3}));
}

TEST_F(DrawListTest, RectFieldsAndTheConveniencePrimitives) {
    gfx::drawRect(0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 1, {1, 2}, {30, 40}, {1, 2, 3, 4}, 2);
    // Read before the next draw, since the reference points into the vector.
    const gfx::Instance& r = last();
    EXPECT_EQ(r.kind, InstanceKind::Rect);
    expectRect(r.rect, 1, 2, 31, 42);
    expectRect(r.radii, 1, 2, 3, 4);
    // The first slot is the border width and the last one tells whether the gradient runs
    // horizontally.
    expectRect(r.params, 2, 0, 0, 1);
    expectRect(r.uv, 0, 0, 0, 0);
    gfx::drawRect(1, 1, 1, 2, {0, 0}, {1, 1}, {}, 0);  // only flag 1 is horizontal
    EXPECT_FLOAT_EQ(last().params[3], 0.0f);
    gfx::strokeRect(0xFFABCDEFu, {0, 0}, {10, 10}, 3, {5, 5, 5, 5});
    // A stroke has no fill: both fill colours are 0 and only the border colour is set.
    EXPECT_EQ(last().color0, 0u);
    EXPECT_EQ(last().color1, 0u);
    EXPECT_EQ(last().border_color, 0xFFABCDEFu);
    expectRect(last().params, 3, 0, 0, 0);
    gfx::fillGradient(7, 8, 1, {0, 0}, {10, 10}, {});
    EXPECT_EQ(last().color0, 7u);
    EXPECT_EQ(last().color1, 8u);
    EXPECT_FLOAT_EQ(last().params[3], 1.0f);
    // A circle is a square rectangle whose four radii equal its own: centre 50 and radius 10 give
    // 40..60.
    gfx::fillCircle(9, 50, 50, 10);
    expectRect(last().rect, 40, 40, 60, 60);
    expectRect(last().radii, 10, 10, 10, 10);
    EXPECT_EQ(last().color1, 9u);
    // A shape with no width or no height, or a negative one, adds nothing, whichever call it comes
    // through.
    size_t before = drawList.main.size();
    gfx::fillCircle(9, 50, 50, 0);
    gfx::fillRect(9, {0, 0}, {0, 5}, {});
    gfx::strokeRect(9, {0, 0}, {5, -1}, 1, {});
    gfx::drawImage({0, 0, 1, 1}, nullptr, {0, 0}, {5, 0}, 1);
    EXPECT_EQ(drawList.main.size(), before);
}

TEST_F(DrawListTest, ShadowLineArcGlyphFields) {
    gfx::pushClipAbsolute({100, 0}, {100, 100});
    // The margin decides only whether the shadow is kept: 90 + 13 = 103 passes the clip's left
    // side at 100, yet the stored rectangle stays 80..90.
    gfx::drawShadow(0x80000000u, {80, 10}, {10, 10}, 4, 6);  // far edge 90 + 13 reaches 100
    ASSERT_EQ(drawList.main.size(), 1u);
    EXPECT_EQ(last().kind, InstanceKind::Shadow);
    expectRect(last().rect, 80, 10, 90, 20);  // not grown
    expectRect(last().radii, 6, 6, 6, 6);
    EXPECT_FLOAT_EQ(last().params[1], 4);
    gfx::popClip();

    // The ends may come in any order. The rectangle is built from the smaller and larger
    // coordinates, padded by 2 (4 - 2 = 2 up to 10 + 2 = 12), while uv keeps the ends as they were
    // given.
    gfx::drawLine(1, 10, 20, 4, 8, 2);  // h = 2
    EXPECT_EQ(last().kind, InstanceKind::Line);
    expectRect(last().rect, 2, 6, 12, 22);
    expectRect(last().uv, 10, 20, 4, 8);
    EXPECT_FLOAT_EQ(last().params[2], 2);

    // The half side is half the thickness, the radius and 1, so 50 - 13 = 37 and 50 + 13 = 63. A
    // sweep of 10 is cut to a full turn, 6.2831855; uv holds start, sweep, radius and thickness.
    gfx::drawArc(1, 50, 50, 10, 4, 1.5f, 10);  // h = 2 + 10 + 1
    EXPECT_EQ(last().kind, InstanceKind::Arc);
    expectRect(last().rect, 37, 37, 63, 63);
    expectRect(last().uv, 1.5f, 6.2831855f, 10, 4);
    size_t before = drawList.main.size();
    // A sweep of zero or less draws nothing; it is not turned into an arc the other way round.
    gfx::drawArc(1, 50, 50, 10, 4, 0, 0);
    gfx::drawArc(1, 50, 50, 10, 4, 0, -1);
    EXPECT_EQ(drawList.main.size(), before);

    gfx::drawGlyphQuad({1, 2, 3, 4}, 0xFF00FF00u, {5, 6}, {2, 2}, 3);
    EXPECT_EQ(last().kind, InstanceKind::Glyph);
    expectRect(last().uv, 1, 2, 3, 4);
    EXPECT_FLOAT_EQ(last().params[1], 3);
    // A negative blur is stored as 0.
    gfx::drawGlyphQuad({1, 2, 3, 4}, 0xFF00FF00u, {5, 6}, {2, 2}, -2);
    EXPECT_FLOAT_EQ(last().params[1], 0);
}

TEST_F(DrawListTest, OffsetTranslatesStoredPointsButNotAnglesOrRadii) {
    gfx::pushOffset(10, 20);
    gfx::drawLine(1, 0, 0, 5, 5, 2);
    expectRect(last().uv, 10, 20, 15, 25);
    // The four corners are split over two slots, the first two in uv and the last two in radii,
    // all moved by the offset. The rectangle is their bounding box: y reaches 28 because the
    // lowest corner is at 8 + 20.
    gfx::fillQuad({{{0, 0}, {10, 0}, {10, 5}, {0, 8}}}, 0xFF0000FFu);
    EXPECT_EQ(last().kind, InstanceKind::Quad);
    expectRect(last().rect, 10, 20, 20, 28);
    expectRect(last().uv, 10, 20, 20, 20);
    expectRect(last().radii, 20, 25, 10, 28);
    const gfx::QuadCorners mask = {{{1, 1}, {2, 1}, {2, 2}, {1, 2}}};
    // An image needs uv for its texture, so the mask's corners go into radii and params instead. A
    // white color1 marks that a mask is present; without one it is 0.
    gfx::drawImage({0.1f, 0.2f, 0.3f, 0.4f}, &mask, {0, 0}, {4, 4}, 1);
    EXPECT_EQ(last().kind, InstanceKind::Image);
    expectRect(last().uv, 0.1f, 0.2f, 0.3f, 0.4f);
    expectRect(last().radii, 11, 21, 12, 21);
    expectRect(last().params, 12, 22, 11, 22);
    EXPECT_EQ(last().color1, 0xFFFFFFFFu);
    // Only the arc's rectangle moves with the offset. Its uv holds angles and lengths, which a
    // shift must leave alone.
    gfx::drawArc(1, 0, 0, 5, 2, 0.25f, 1);
    expectRect(last().uv, 0.25f, 1, 5, 2);
    expectRect(last().rect, 10 - 7, 20 - 7, 10 + 7, 20 + 7);
}

TEST_F(DrawListTest, NonFiniteNumbersAddNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    gfx::fillRect(1, {nan, 0}, {5, 5}, {});
    gfx::fillRect(1, {0, 0}, {inf, 5}, {});
    gfx::fillRect(1, {0, 0}, {5, 5}, {nan, 0, 0, 0});
    gfx::drawRect(1, 1, 1, 0, {0, 0}, {5, 5}, {}, inf);
    gfx::drawShadow(1, {0, 0}, {5, 5}, nan, 0);
    gfx::drawLine(1, 0, nan, 5, 5, 1);
    gfx::drawLine(1, 0, 0, 5, 5, inf);
    gfx::drawArc(1, 5, 5, 3, 1, nan, 1);
    gfx::drawArc(1, 5, 5, 3, 1, 0, nan);
    gfx::fillQuad({{{0, 0}, {1, 0}, {inf, 1}, {0, 1}}}, 1);
    const gfx::QuadCorners mask = {{{0, 0}, {1, 0}, {1, nan}, {0, 1}}};
    gfx::drawImage({0, 0, 1, 1}, &mask, {0, 0}, {4, 4}, 1);
    gfx::drawImage({0, 0, nan, 1}, nullptr, {0, 0}, {4, 4}, 1);
    // This is the one call of the group that adds an instance, hence the count of 1 below, with
    // alpha 0 and white colour bytes.
    gfx::drawImage({0, 0, 1, 1}, nullptr, {0, 0}, {4, 4}, nan);  // alpha NaN reads as 0
    gfx::drawGlyphQuad({0, 0, 1, 1}, 1, {0, 0}, {1, 1}, nan);
    ASSERT_EQ(drawList.main.size(), 1u);
    EXPECT_EQ(last().color0, 0x00FFFFFFu);
    // A clip pushed with NaN never makes the stored clip non-finite.
    gfx::pushClip({nan, 0}, {5, inf});
    // The check below covers every stored clip, so it holds whether or not this rectangle is kept.
    gfx::fillRect(1, {0, 0}, {5, 5}, {});
    gfx::popClip();
    for (const gfx::Instance& i : drawList.main)
        for (float v : i.clip) EXPECT_TRUE(std::isfinite(v));
}

TEST_F(DrawListTest, InstancesStartZeroedAndBeginKeepsStorage) {
    // The pointer leads into the list, so it is compared before the fills below, which may move
    // the storage.
    gfx::Instance* inst = gfx::addInstance(InstanceKind::Glyph, {1, 2}, {3, 4}, 0);
    ASSERT_NE(inst, nullptr);
    gfx::Instance expected{};
    expected.rect[0] = 1;
    expected.rect[1] = 2;
    expected.rect[2] = 4;
    expected.rect[3] = 6;
    expected.clip[2] = 200;
    expected.clip[3] = 100;
    expected.kind = InstanceKind::Glyph;
    // Comparing raw bytes also catches fields that no draw call sets: a reused slot must not keep
    // values from an earlier frame.
    EXPECT_EQ(std::memcmp(inst, &expected, sizeof expected), 0);
    for (int i = 0; i < 100; ++i) gfx::fillRect(1, {0, 0}, {1, 1}, {});
    size_t capacity = drawList.main.capacity();
    gfx::beginDrawList(10, 10);
    EXPECT_TRUE(drawList.main.empty());
    EXPECT_EQ(drawList.main.capacity(), capacity);
}

// A text run through the glyph path gives exactly the instances that
// drawGlyphQuad gives glyph by glyph: kept, culled and dropped alike.
TEST(GlyphRun, GivesTheInstancesOfDrawGlyphQuad) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Glyph {
        gfx::Vec2 position, size;
    };
    // Each case draws the same glyphs twice, singly and as a run, and the glyphs are chosen to
    // fall on both sides of a decision.
    struct Case {
        const char* name;
        float opacity;
        gfx::Vec2 offset;
        float blur;
        std::vector<Glyph> glyphs;
    };
    // The clip is x 10..100, y 20..80 before the offset.
    const Case cases[] = {
        {"all inside", 1, {0, 0}, 0, {{{12, 30}, {5, 9}}, {{20, 30}, {6, 9}}, {{30, 31}, {4, 7}}}},
        {"cut at the left and the right",
         1,
         {0, 0},
         0,
         {{{2, 30}, {8, 9}}, {{9, 30}, {6, 9}}, {{95, 30}, {5, 9}}, {{100, 30}, {5, 9}}}},
        {"above and below",
         1,
         {0, 0},
         0,
         {{{20, 11}, {5, 9}}, {{30, 40}, {5, 9}}, {{40, 80}, {5, 9}}}},
        {"within the blur's margin", 1, {0, 0}, 2, {{{2, 30}, {6, 9}}, {{1, 30}, {6, 9}}}},
        {"a glyph not a number",
         1,
         {0, 0},
         0,
         {{{20, 30}, {5, 9}}, {{nan, 30}, {5, 9}}, {{40, 30}, {5, 9}}}},
        {"an infinite glyph", 1, {0, 0}, 0, {{{20, inf}, {5, 9}}, {{40, 30}, {5, 9}}}},
        {"zero opacity", 0, {0, 0}, 0, {{{20, 30}, {5, 9}}}},
        {"half opacity, offset", 0.5f, {-15, 3}, 0, {{{20, 30}, {5, 9}}, {{24, 30}, {5, 9}}}},
    };
    const gfx::Rect texels{1, 2, 6, 11};
    const std::uint32_t colour = 0xC0102030u;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both passes start from the same state. The clip is pushed before the offset, so it stays
        // at x 10..100: with offset -15 the glyph at 20 ends at 10 and is culled, while the one at
        // 24 covers 9..14 and is kept.
        auto world = [&] {
            gfx::beginDrawList(200, 100);
            gfx::pushClip({10, 20}, {90, 60});
            gfx::pushOpacity(c.opacity);
            gfx::pushOffset(c.offset.x, c.offset.y);
        };
        world();
        for (const Glyph& g : c.glyphs)
            gfx::drawGlyphQuad(texels, colour, g.position, g.size, c.blur);
        // A copy, because the next world() empties the list.
        const std::vector<gfx::Instance> expected = drawList.main;
        world();
        // The caller works out the cull margin for a run. Blur 2 gives 3: a glyph ending at 8
        // reaches 11 and is kept, one ending at 7 reaches just 10 and is dropped.
        gfx::GlyphRun run = gfx::beginGlyphRun(c.glyphs.size(), c.blur > 0 ? 1 + c.blur : 0);
        // A run takes its values ready-made, so the opacity and the lower limit on the blur are
        // applied here rather than inside, as drawGlyphQuad does.
        for (const Glyph& g : c.glyphs)
            gfx::addRunGlyph(run, g.position, g.size, texels, gfx::withOpacity(colour),
                             std::max(0.0f, c.blur));
        gfx::endGlyphRun(run);
        ASSERT_EQ(drawList.main.size(), expected.size());
        // With zero opacity both lists are empty, and memcmp must not be given the null pointer
        // that an empty vector may return.
        if (!expected.empty()) {
            EXPECT_EQ(std::memcmp(drawList.main.data(), expected.data(),
                                  expected.size() * sizeof(gfx::Instance)),
                      0);
        }
    }
}

}  // namespace

// Each kind has its own bit, and blurred glyphs have a separate one, bit 7. Blur changes nothing
// for a shadow, a negative blur counts as none, and an unknown kind is treated as a rectangle;
// kind 7 in particular must not land on the bit of the blurred glyphs.
TEST(DrawRuns, KindBitsOfEveryKindAndOfBlurredGlyphs) {
    struct Case {
        gfx::InstanceKind kind;
        float blur;
        std::uint32_t bits;
    } const cases[] = {
        {gfx::InstanceKind::Rect, 0, 1u << 0},   {gfx::InstanceKind::Glyph, 0, 1u << 1},
        {gfx::InstanceKind::Glyph, 2, 1u << 7},  {gfx::InstanceKind::Shadow, 2, 1u << 2},
        {gfx::InstanceKind::Line, 0, 1u << 3},   {gfx::InstanceKind::Arc, 0, 1u << 4},
        {gfx::InstanceKind::Quad, 0, 1u << 5},   {gfx::InstanceKind::Image, 0, 1u << 6},
        {gfx::InstanceKind(7), 0, 1u << 0},      {gfx::InstanceKind(0xFFFFFFFFu), 0, 1u << 0},
        {gfx::InstanceKind::Glyph, -1, 1u << 1},
    };
    for (const Case& c : cases) {
        gfx::Instance i{};
        i.kind = c.kind;
        i.params[1] = c.blur;
        EXPECT_EQ(gfx::kindBits(i), c.bits)
            << "kind " << std::uint32_t(c.kind) << " blur " << c.blur;
        EXPECT_EQ(gfx::kindBits(i) & ~gfx::kAllKindBits, 0u);
    }
}

// Only neighbours are joined. The 1 at index 6 opens a run of its own instead of joining the
// first, because merging across others would change the drawing order. Each run starts where the
// one before ends: 0 + 2 = 2, 2 + 1 = 3, 3 + 3 = 6.
TEST(DrawRuns, ConsecutiveInstancesOfTheSameBitsShareARunInOrder) {
    std::vector<gfx::DrawRun> runs;
    for (std::uint32_t bits : {1u, 1u, 2u, 128u, 128u, 128u, 1u, 4u}) gfx::extendRuns(runs, bits);
    ASSERT_EQ(runs.size(), 5u);
    const gfx::DrawRun want[] = {{0, 2, 1}, {2, 1, 2}, {3, 3, 128}, {6, 1, 1}, {7, 1, 4}};
    for (std::size_t k = 0; k < runs.size(); ++k) {
        EXPECT_EQ(runs[k].first, want[k].first) << k;
        EXPECT_EQ(runs[k].count, want[k].count) << k;
        EXPECT_EQ(runs[k].kinds, want[k].kinds) << k;
    }
}
