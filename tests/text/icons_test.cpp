// The icon painter: bitmap sides per size, stroke snapping (odd widths on
// pixel centres, even widths on pixel edges, none from 25 px on), the
// bitmap's centring, and every icon of the table painting something.

#include "text/icons.h"
#include "text/icons_internal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

struct Painted {
    text::GlyphBitmap b;
    std::uint8_t at(int x, int y) const {
        return b.coverage[static_cast<std::size_t>(y) * b.width + x];
    }
};

Painted paint(std::uint32_t cp, int px) {
    Painted p;
    EXPECT_TRUE(text::rasterizeIcon(cp, px, p.b)) << std::hex << cp;
    return p;
}

TEST(Icons, SidesPerSize) {
    struct Case {
        int px;
        int side;
    };
    for (const Case c : {Case{1, 7}, Case{4, 7}, Case{5, 8}, Case{16, 22}, Case{20, 26},
                         Case{24, 31}, Case{30, 38}, Case{511, 616}}) {
        const Painted p = paint(text::icon::Minimize, c.px);
        EXPECT_EQ(p.b.width, c.side) << c.px;
        EXPECT_EQ(p.b.height, c.side) << c.px;
        EXPECT_EQ(p.b.left, -(c.side / 2)) << c.px;
        EXPECT_EQ(p.b.top, -(c.side / 2)) << c.px;
        EXPECT_EQ(p.b.coverage.size(), static_cast<std::size_t>(c.side) * c.side);
    }
}

TEST(Icons, SizesBelowFivePaintAtFour) {
    const Painted four = paint(text::icon::Settings, 4);
    for (int px : {1, 2, 3})
        EXPECT_EQ(paint(text::icon::Settings, px).b.coverage, four.b.coverage) << px;
}

TEST(Icons, OddStrokesLieOnPixelCentres) {
    // 16 px: scale 0.8, centre 11, line width 1: the minimise line is at
    // y = 11.5 and covers row 11 alone.
    const Painted p = paint(text::icon::Minimize, 16);
    for (int x = 8; x <= 14; ++x) {
        EXPECT_EQ(p.at(x, 11), 255) << x;
        EXPECT_EQ(p.at(x, 10), 0) << x;
        EXPECT_EQ(p.at(x, 12), 0) << x;
    }
}

TEST(Icons, EvenStrokesLieOnPixelEdges) {
    // 20 px: scale 1, centre 13, line width 2: rows 12 and 13 exactly.
    const Painted h = paint(text::icon::Minimize, 20);
    for (int x = 8; x <= 18; ++x) {
        EXPECT_EQ(h.at(x, 12), 255) << x;
        EXPECT_EQ(h.at(x, 13), 255) << x;
        EXPECT_EQ(h.at(x, 11), 0) << x;
        EXPECT_EQ(h.at(x, 14), 0) << x;
    }
    // The download arrow's vertical stroke covers columns 12 and 13 exactly.
    const Painted v = paint(text::icon::Download, 20);
    for (int y = 6; y <= 10; ++y) {
        EXPECT_EQ(v.at(12, y), 255) << y;
        EXPECT_EQ(v.at(13, y), 255) << y;
        EXPECT_EQ(v.at(11, y), 0) << y;
        EXPECT_EQ(v.at(14, y), 0) << y;
    }
}

TEST(Icons, LargeSizesAreNotSnapped) {
    // 30 px: centre 19, width 2.25, no snapping: rows 18 and 19 full, the
    // rows beside them an eighth covered.
    const Painted p = paint(text::icon::Minimize, 30);
    EXPECT_EQ(p.at(19, 18), 255);
    EXPECT_EQ(p.at(19, 19), 255);
    EXPECT_EQ(p.at(19, 17), 32);
    EXPECT_EQ(p.at(19, 20), 32);
    EXPECT_EQ(p.at(19, 16), 0);
}

TEST(Icons, DiagonalStrokesKeepTheirExactEnds) {
    text::IconBuilder b;
    b.scale = 0.8f;
    b.centre = 11;
    b.lineWidth = 1;
    b.snap = true;
    b.oddWidth = true;
    ASSERT_TRUE(text::buildIcon(text::icon::Close, b));  // (6, 6)-(18, 18) and (18, 6)-(6, 18)
    EXPECT_FLOAT_EQ(b.shapes[0].a.x, 6.2f);
    EXPECT_FLOAT_EQ(b.shapes[0].b.y, 15.8f);
    b.shapes.clear();
    ASSERT_TRUE(
        text::buildIcon(text::icon::Minimize, b));  // horizontal: both ends snapped together
    EXPECT_FLOAT_EQ(b.shapes[0].a.y, 11.5f);
    EXPECT_FLOAT_EQ(b.shapes[0].b.y, 11.5f);
}

TEST(Icons, ArrowHeadsRunBackFromTheTip) {
    text::IconBuilder b;
    b.scale = 1;
    b.centre = 12;
    b.lineWidth = 2;
    b.arrowHead({12, 12}, {0, -2}, 3);  // pointing up, length 3
    ASSERT_EQ(b.shapes.size(), 2u);
    const float d = 3 * 0.70710678f;
    EXPECT_FLOAT_EQ(b.shapes[0].a.y, 12);
    EXPECT_NEAR(b.shapes[0].b.y, 12 + d, 1e-5);
    EXPECT_NEAR(b.shapes[1].b.y, 12 + d, 1e-5);
    EXPECT_NEAR(b.shapes[0].b.x + b.shapes[1].b.x, 24, 1e-5);  // mirrored about the shaft
    EXPECT_NEAR(std::abs(b.shapes[0].b.x - 12), d, 1e-5);
}

TEST(Icons, EveryIconPaintsInsideItsBitmap) {
    for (std::uint32_t cp : text::iconCodePoints) {
        for (int px : {12, 16, 20, 32}) {
            const Painted p = paint(cp, px);
            int inked = 0, strong = 0;
            for (std::uint8_t c : p.b.coverage) {
                inked += c > 0;
                strong += c >= 128;
            }
            // Thin diagonals are never fully covered, but some of their
            // texels are mostly.
            EXPECT_GT(strong, 0) << std::hex << cp << " at " << std::dec << px;
            // Line icons: ink covers well under the whole square.
            EXPECT_LT(inked, p.b.width * p.b.height * 3 / 4) << std::hex << cp;
            // The outermost ring of texels stays empty (the grid's margin).
            for (int i = 0; i < p.b.width; ++i) {
                EXPECT_EQ(p.at(i, 0), 0) << std::hex << cp;
                EXPECT_EQ(p.at(0, i), 0) << std::hex << cp;
            }
        }
    }
}

// Every shape at every pixel, as the painter is specified; the painter
// itself skips pixels a shape cannot reach and must give the same bytes.
TEST(Icons, SameBytesAsEvaluatingEveryShapeEverywhere) {
    for (std::uint32_t cp : text::iconCodePoints) {
        for (int px : {4, 11, 16, 20, 25, 37}) {
            text::IconBuilder b;
            ASSERT_TRUE(text::setUpIcon(cp, px, b));
            std::vector<std::uint8_t> want(std::size_t(b.side) * b.side);
            for (int y = 0; y < b.side; ++y)
                for (int x = 0; x < b.side; ++x) {
                    float c = 0;
                    for (const text::IconShape& s : b.shapes)
                        c = std::max(
                            c, std::clamp(0.5f - text::iconShapeDistance({x + 0.5f, y + 0.5f}, s),
                                          0.0f, 1.0f));
                    want[std::size_t(y) * b.side + x] =
                        static_cast<std::uint8_t>(c * 255.0f + 0.5f);
                }
            EXPECT_EQ(paint(cp, px).b.coverage, want) << std::hex << cp << std::dec << " at " << px;
        }
    }
}

// The gear's teeth at 0° and 180° lie on one row band: the left tooth's
// column of coverage mirrors the right one's, and the top and bottom teeth's
// rows mirror each other, at every snapped size.
TEST(Icons, GearTeethAreSymmetric) {
    constexpr std::uint32_t gear = 0xE713;
    for (int size = 5; size <= 24; ++size) {
        SCOPED_TRACE(size);
        const Painted p = paint(gear, size);
        const int w = p.b.width, h = p.b.height;
        auto column = [&](int x) {
            std::vector<int> c;
            for (int y = 0; y < h; ++y) c.push_back(p.at(x, y));
            return c;
        };
        auto row = [&](int y) {
            std::vector<int> r;
            for (int x = 0; x < w; ++x) r.push_back(p.at(x, y));
            return r;
        };
        int left = 0, right = w - 1, top = 0, bottom = h - 1;
        auto empty = [](const std::vector<int>& v) {
            return std::all_of(v.begin(), v.end(), [](int c) { return c == 0; });
        };
        while (left < right && empty(column(left))) ++left;
        while (right > left && empty(column(right))) --right;
        while (top < bottom && empty(row(top))) ++top;
        while (bottom > top && empty(row(bottom))) --bottom;
        ASSERT_LT(left, right);
        EXPECT_EQ(column(left), column(right));
        EXPECT_EQ(row(top), row(bottom));
        // The ink is centred: as many empty columns on each side.
        EXPECT_EQ(left, w - 1 - right);
        EXPECT_EQ(top, h - 1 - bottom);
    }
}

TEST(Icons, OtherCodePointsAreNotIcons) {
    text::GlyphBitmap b;
    b.width = 3;
    for (std::uint32_t cp : {0x41u, 0xE700u, 0xE714u, 0xEDA3u, 0x10FFFFu}) {
        EXPECT_FALSE(text::rasterizeIcon(cp, 16, b)) << std::hex << cp;
        text::IconBuilder builder;
        EXPECT_FALSE(text::buildIcon(cp, builder));
        EXPECT_TRUE(builder.shapes.empty());
    }
    EXPECT_EQ(b.width, 3);  // left alone
    EXPECT_TRUE(b.coverage.empty());
}

}  // namespace
