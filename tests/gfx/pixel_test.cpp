// Every instance kind drawn by lavapipe and compared, pixel by pixel, with
// the CPU model of the shape formulas (within 2/255), plus fixed values the
// formulas imply (interior colour, border, half coverage on a clip edge...).
#include "renderer_fixture.h"
#include "shape_model.h"

#include <cmath>
#include <functional>

namespace {

using rendertest::RendererTest;

constexpr float kPi = 3.14159265f;
constexpr std::uint32_t kClear = 0xFF201008u;  // r 0x08, g 0x10, b 0x20

struct Rgb {
    int r, g, b;
};

class PixelTest : public RendererTest {
protected:
    std::vector<std::uint8_t> pixels;

    // Renders the draw list as it stands and compares the whole image with
    // the model.
    void renderAndCompare(const char* name) {
        std::vector<gfx::Instance> list = gfx::drawList.main;
        list.insert(list.end(), gfx::drawList.overlay.begin(), gfx::drawList.overlay.end());
        pixels = frame(kClear);
        ASSERT_EQ(pixels.size(), std::size_t(kWidth) * kHeight * 4) << name;
        shapemodel::Textures tex{text::glyphAtlas.size, &text::glyphAtlas.pixels,
                                 gfx::imageAtlas.size, &gfx::imageAtlas.pixels};
        int bad = 0;
        float worst = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                float px = float(x) + 0.5f, py = float(y) + 0.5f;
                if (shapemodel::onQuadEdge(list, px, py)) continue;
                float want[3];
                shapemodel::composite(list, kClear, px, py, tex, want);
                const std::uint8_t* got = &pixels[(std::size_t(y) * kWidth + x) * 4];
                for (int c = 0; c < 3; ++c) {
                    float diff = std::fabs(float(got[c]) - want[c]);
                    worst = std::max(worst, diff);
                    if (diff > 2.0f && bad++ < 5)
                        ADD_FAILURE() << name << ": pixel " << x << "," << y << " channel " << c
                                      << " is " << int(got[c]) << ", model " << want[c];
                }
            }
        }
        EXPECT_EQ(bad, 0) << name << ": worst difference " << worst;
    }

    Rgb at(int x, int y) const {
        const std::uint8_t* p = &pixels[(std::size_t(y) * kWidth + x) * 4];
        return {p[0], p[1], p[2]};
    }

    void expectNear(int x, int y, Rgb want, int tolerance = 2) const {
        Rgb got = at(x, y);
        EXPECT_NEAR(got.r, want.r, tolerance) << "pixel " << x << "," << y;
        EXPECT_NEAR(got.g, want.g, tolerance) << "pixel " << x << "," << y;
        EXPECT_NEAR(got.b, want.b, tolerance) << "pixel " << x << "," << y;
    }
};

const Rgb kClearRgb{0x08, 0x10, 0x20};

TEST_F(PixelTest, RectFillBorderCornersAndGradients) {
    startOffscreen();
    gfx::drawRect(0xFF0000FFu, 0xFF0000FFu, 0xFF00FF00u, 0, {4, 4}, {24, 16}, {6, 0, 3, 0}, 2);
    gfx::fillGradient(0xFFFF0000u, 0xFF00FFFFu, 1, {32, 4}, {28, 12}, {});
    gfx::fillGradient(0x80FFFFFFu, 0x00FFFFFFu, 0, {32, 24}, {28, 20}, {4, 4, 4, 4});
    gfx::drawRect(0xFF0000FFu, 0xFF0000FFu, 0xFFFFFFFFu, 0, {4, 28}, {20, 12}, {}, 0);
    renderAndCompare("rects");
    expectNear(15, 12, {255, 0, 0});  // interior
    expectNear(4, 12, {0, 255, 0});   // 2-pixel border inside the edge
    expectNear(5, 12, {0, 255, 0});
    expectNear(6, 12, {255, 0, 0});
    expectNear(3, 12, kClearRgb);     // outside
    expectNear(4, 4, kClearRgb, 12);  // rounded top-left corner leaves the corner pixel nearly bare
    expectNear(27, 4, {0, 255, 0});   // square top-right corner
    expectNear(4, 34, {255, 0, 0});   // border width 0: no border even with a border colour
}

TEST_F(PixelTest, HalfCoverageOnAClipEdge) {
    startOffscreen();
    gfx::pushClipAbsolute({10.5f, 0}, {20, 48});  // pixel 10's centre lies on the edge
    gfx::fillRect(0xFFFFFFFFu, {0, 8}, {64, 8}, {});
    gfx::popClip();
    gfx::pushClipAbsolute({40, 20.5f}, {10, 10});
    gfx::fillRect(0xFFFFFFFFu, {0, 0}, {64, 48}, {});
    gfx::popClip();
    renderAndCompare("clip edges");
    int half = (255 + 0x08) / 2;
    EXPECT_NEAR(at(10, 12).r, half, 2);
    EXPECT_EQ(at(11, 12).r, 255);
    EXPECT_EQ(at(9, 12).r, 0x08);        // half a pixel or more outside: nothing
    EXPECT_NEAR(at(30, 12).r, half, 2);  // right edge at 30.5
    EXPECT_NEAR(at(45, 20).r, half, 2);
    EXPECT_EQ(at(45, 19).r, 0x08);
}

TEST_F(PixelTest, ArcsQuarterAndFullRingLinesQuads) {
    startOffscreen();
    gfx::drawArc(0xFFFFFFFFu, 16, 16, 10, 3, 0, kPi / 2);  // from +x towards +y: below right
    gfx::drawArc(0xFF00FF00u, 48, 16, 8, 2, 1, 2 * kPi);
    gfx::drawLine(0xFF0000FFu, 4, 30, 60, 44, 3);
    gfx::fillQuad({{{34, 28}, {58, 30}, {54, 46}, {38, 42}}}, 0xC0FF00FFu);
    renderAndCompare("arcs, lines, quads");
    expectNear(23, 23, {255, 255, 255}, 40);    // on the ring at 45 degrees below right
    expectNear(23, 8, kClearRgb);               // the mirrored point above right is bare
    expectNear(26, 15, {255, 255, 255}, 60);    // the round cap at the start reaches +x
    expectNear(56, 16, {0x08, 255, 0x20}, 40);  // full ring: no gap at any angle
    expectNear(48, 24, {0x08, 255, 0x20}, 40);
}

TEST_F(PixelTest, QuadOfEitherWindingIsTheSame) {
    startOffscreen();
    gfx::fillQuad({{{6, 6}, {30, 10}, {26, 40}, {4, 30}}}, 0xFF00FFFFu);
    gfx::fillQuad({{{36, 30}, {58, 40}, {62, 10}, {38, 6}}}, 0xFF00FFFFu);  // reversed
    renderAndCompare("quads");
    expectNear(16, 20, {255, 255, 0});
    expectNear(48, 20, {255, 255, 0});
}

TEST_F(PixelTest, ShadowsIncludingBlurZero) {
    startOffscreen();
    gfx::drawShadow(0xC0000000u, {8, 8}, {20, 16}, 4, 6);
    gfx::drawShadow(0xFF00FF00u, {40, 10}, {16, 12}, 0, 0);  // sigma 0.5: soft edge, not hard
    renderAndCompare("shadows");
    expectNear(18, 16, {2, 4, 8}, 4);  // deep inside: colour x 0.75 over the clear
    expectNear(18, 40, kClearRgb);     // beyond 3 sigma: nothing
    Rgb outside = at(39, 15);  // half a pixel outside the box: a hard box would leave the clear
    EXPECT_GT(outside.g, 30);
    EXPECT_LT(outside.g, 100);
}

TEST_F(PixelTest, GlyphsSharpAndBlurredStayInsideTheirTexels) {
    // A 6 x 8 glyph at texel (100, 200) with noise right beside it, which a
    // blurred glyph must never pick up.
    text::GlyphAtlas& a = text::glyphAtlas;
    for (int y = 190; y < 220; ++y)
        for (int x = 90; x < 120; ++x) a.pixels[std::size_t(y) * 1024 + x] = 255;
    for (int y = 200; y < 208; ++y)
        for (int x = 100; x < 106; ++x)
            a.pixels[std::size_t(y) * 1024 + x] = std::uint8_t(40 * (x - 100) + 20);
    startOffscreen();
    gfx::drawGlyphQuad({100, 200, 106, 208}, 0xFFFFFFFFu, {6, 6}, {6, 8}, 0);
    gfx::fillRect(0xFFFFFFFFu, {18, 4}, {10, 12}, {});  // dark text shows on white only
    gfx::drawGlyphQuad({100, 200, 106, 208}, 0xFF000000u, {20, 6}, {6, 8}, 0);
    gfx::drawGlyphQuad({100, 200, 106, 208}, 0xFFFFFFFFu, {40, 20}, {6, 8}, 3);
    renderAndCompare("glyphs");
    // Blur 3 reaches 3 pixels beyond the glyph's box (the quad grows by 4).
    EXPECT_GT(at(40 - 3, 24).r, 0x08 + 2);
    expectNear(40 - 5, 24, kClearRgb);
    EXPECT_GE(at(11, 9).r, 228);  // texel 220 in white text: drawn bolder than linear
}

// A 64 x 64 image atlas whose red rises with x and green with y, 4 a texel.
void fillImageAtlasWithRamps() {
    gfx::ImageAtlas& atlas = gfx::imageAtlas;
    atlas.size = 64;
    atlas.pixels.assign(64 * 64, 0);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            atlas.pixels[std::size_t(y) * 64 + x] =
                0xFF000000u | std::uint32_t(y * 4) << 8 | std::uint32_t(x * 4);
    atlas.generation = 1;
}

TEST_F(PixelTest, ImagesWithAndWithoutAMaskOfEitherWinding) {
    fillImageAtlasWithRamps();
    startOffscreen();
    gfx::drawImage({0, 0, 0.25f, 0.25f}, nullptr, {2, 2}, {16, 16}, 1);
    const gfx::QuadCorners clockwise = {{{24, 2}, {40, 6}, {36, 20}, {22, 16}}};
    const gfx::QuadCorners counter = {{{44, 2}, {42, 16}, {56, 20}, {60, 6}}};
    gfx::drawImage({0, 0, 0.5f, 0.5f}, &clockwise, {22, 2}, {20, 20}, 1);
    gfx::drawImage({0, 0, 0.5f, 0.5f}, &counter, {42, 2}, {20, 20}, 0.5f);
    gfx::drawImage({0.5f, 0.5f, 1, 1}, nullptr, {4, 26}, {40, 20}, 1);  // minified 4 : 5
    renderAndCompare("images");
    expectNear(10, 10, {8 * 4, 8 * 4, 0}, 3);  // texel (8, 8) at 1:1
    expectNear(40, 20, kClearRgb);             // inside the box, outside the mask
    EXPECT_EQ(gfx::renderInfo.instances, 4);
}

TEST_F(PixelTest, OpacityAndOverlayOrder) {
    startOffscreen();
    gfx::setLayer(gfx::Layer::Overlay);
    gfx::fillRect(0xFF00FF00u, {10, 10}, {20, 20}, {});
    gfx::setLayer(gfx::Layer::Main);
    gfx::pushOpacity(0.5f);
    gfx::fillRect(0xFF0000FFu, {0, 0}, {64, 48}, {});
    gfx::popOpacity();
    renderAndCompare("opacity and overlay");
    expectNear(20, 20, {0, 255, 0});  // the overlay drawn last, over the main list
    expectNear(2, 2, {(255 + 0x08) / 2, 0x10 / 2, 0x20 / 2}, 2);
}

}  // namespace

namespace {

// Every kind, interleaved and overlapping, with an unknown kind (drawn as a
// Rect) and glyphs sharp and blurred side by side.
void drawEveryKindInterleaved() {
    gfx::fillGradient(0xFF2040FFu, 0xFFFF4020u, 1, {0, 0}, {64, 48}, {6, 6, 6, 6});
    gfx::drawShadow(0xC0000000u, {8, 8}, {20, 14}, 3, 4);
    gfx::drawGlyphQuad({100, 200, 106, 208}, 0xFFFFFFFFu, {10, 10}, {6, 8}, 0);
    gfx::drawGlyphQuad({100, 200, 106, 208}, 0xFF00FFFFu, {18, 10}, {6, 8}, 2);
    gfx::drawGlyphQuad({100, 200, 106, 208}, 0xFFFFFFFFu, {26, 10}, {6, 8}, 0);
    gfx::drawLine(0xFF00FF00u, 2, 40, 60, 30, 2);
    gfx::drawImage({0, 0, 0.25f, 0.25f}, nullptr, {30, 20}, {16, 16}, 0.8f);
    gfx::drawArc(0xFFFFFF00u, 44, 12, 8, 3, 0.3f, 4);
    const gfx::QuadCorners quad = {{{36, 26}, {58, 30}, {54, 44}, {34, 40}}};
    gfx::fillQuad(quad, 0x80FF00FFu);
    gfx::drawImage({0, 0, 0.5f, 0.5f}, &quad, {32, 24}, {28, 22}, 1);
    if (gfx::Instance* odd = gfx::addInstance(gfx::InstanceKind::Rect, {4, 28}, {12, 12}, 1)) {
        odd->kind = gfx::InstanceKind(9);
        odd->color0 = odd->color1 = 0xFF8080FFu;
    }
    gfx::strokeRect(0xFFFFFFFFu, {3, 3}, {58, 42}, 1.5f, {5, 5, 5, 5});
}

}  // namespace

TEST_F(PixelTest, RunsOneVariantAndEveryPathDrawTheSamePicture) {
    text::GlyphAtlas& a = text::glyphAtlas;
    for (int y = 200; y < 208; ++y)
        for (int x = 100; x < 106; ++x)
            a.pixels[std::size_t(y) * 1024 + x] = std::uint8_t(40 * (x - 100) + 20);
    fillImageAtlasWithRamps();
    startOffscreen();
    struct Mode {
        gfx::DrawMode mode;
        int draws;
    } const modes[] = {{gfx::DrawMode::AllPaths, 1},
                       {gfx::DrawMode::FrameVariant, 1},
                       {gfx::DrawMode::KindRuns, 11}};
    std::vector<std::uint8_t> first;
    for (const Mode& m : modes) {
        gfx::rendererTestHooks.drawMode = m.mode;
        drawEveryKindInterleaved();
        const std::vector<std::uint8_t> picture = frame(kClear);
        ASSERT_EQ(picture.size(), std::size_t(kWidth) * kHeight * 4);
        EXPECT_EQ(gfx::renderInfo.drawCalls, m.draws);
        EXPECT_EQ(gfx::renderInfo.instances, 12);
        if (first.empty()) {
            first = picture;
            continue;
        }
        int differing = 0;
        for (std::size_t i = 0; i < picture.size(); ++i) differing += picture[i] != first[i];
        EXPECT_EQ(differing, 0) << "draw mode " << int(m.mode);
    }
}
