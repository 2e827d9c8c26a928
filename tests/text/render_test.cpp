// Text, icons and pictures drawn through the renderer on lavapipe with the
// validation layer on: a line in each role, the icon set, Spanish text, a
// picture covered and contained. Set HBT_TEXT_PNG_DIR to a folder to get the
// frames as PNG files.

#include "fixtures/font_world.h"
#include "gfx/image_load.h"
#include "gfx/renderer.h"
#include "i18n/i18n.h"
#include "shell/png.h"
#include "tests/gfx/renderer_fixture.h"
#include "text/glyph_cache.h"
#include "text/icons.h"
#include "text/layout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using text::FontRole;
namespace fw = fontworld;

namespace {

constexpr std::uint32_t kClear = 0xFF000000u;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
constexpr int kW = 520;
constexpr int kH = 400;

class TextRender : public rendertest::RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        ::setenv("PCT_BRAND_FONT", "/usr/share/fonts/opentype/cantarell/Cantarell-ExtraBold.otf",
                 1);
        ASSERT_TRUE(world.start()) << world.error;
        i18n::setLanguage(i18n::English);
        startOffscreen(kW, kH);
        gfx::beginDrawList(kW, kH);
    }
    void TearDown() override {
        i18n::setLanguage(i18n::English);
        RendererTest::TearDown();
    }

    // Renders the draw list; keeps the glyph instances for the checks.
    void render(const char* name) {
        instances = gfx::drawList.main;
        pixels = frame(kClear, kW, kH);
        ASSERT_EQ(pixels.size(), std::size_t(kW) * kH * 4);
        if (const char* dir = std::getenv("HBT_TEXT_PNG_DIR"); dir && *dir)
            launcher::writePng(std::string(dir) + "/" + name + ".png", kW, kH, pixels.data());
    }

    int red(int x, int y) const { return pixels[(std::size_t(y) * kW + x) * 4]; }
    int green(int x, int y) const { return pixels[(std::size_t(y) * kW + x) * 4 + 1]; }

    // Every Glyph instance samples its own texels: where the atlas is fully
    // covered the white pixel is white, and every box holds some ink.
    void expectGlyphsSampleTheirTexels() const {
        int checked = 0;
        for (const gfx::Instance& in : instances) {
            if (in.kind != gfx::InstanceKind::Glyph) continue;
            int brightest = 0;
            ASSERT_GE(in.rect[0], 0);
            ASSERT_GE(in.rect[1], 0);
            ASSERT_LE(in.rect[2], kW);
            ASSERT_LE(in.rect[3], kH);
            for (int y = int(in.rect[1]); y < int(in.rect[3]); ++y)
                for (int x = int(in.rect[0]); x < int(in.rect[2]); ++x) {
                    const int tx = int(in.uv[0]) + x - int(in.rect[0]);
                    const int ty = int(in.uv[1]) + y - int(in.rect[1]);
                    const int cov =
                        text::glyphAtlas.pixels[std::size_t(ty) * text::glyphAtlas.size + tx];
                    brightest = std::max(brightest, red(x, y));
                    if (cov == 255) {
                        EXPECT_GE(red(x, y), 250) << x << "," << y;
                        ++checked;
                    }
                }
            EXPECT_GT(brightest, 100) << "glyph at " << in.rect[0] << "," << in.rect[1];
        }
        EXPECT_GT(checked, 0);
    }

    // No ink in the rows [y0, y1).
    void expectBlankRows(int y0, int y1) const {
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < kW; ++x) ASSERT_EQ(red(x, y), 0) << x << "," << y;
    }

    fw::FontWorld world{fw::interRegular, fw::interSemiBold, fw::notoSansDisplay, fw::notoSansMono,
                        fw::dejavuSans};
    std::vector<gfx::Instance> instances;
    std::vector<std::uint8_t> pixels;
};

TEST_F(TextRender, ALineInEachRole) {
    struct Line {
        FontRole role;
        const char* text;
        float size;
    };
    const Line lines[] = {
        {FontRole::Body, "Body: Harbor Bay Tales, ñandú, 1234 \xE2\x82\xAC", 16},
        {FontRole::Strong, "Strong: Build the game", 16},
        {FontRole::Display, "Display: Everything is ready", 26},
        {FontRole::Mono, "Mono: build.py --progress json", 14},
        {FontRole::Brand, "BRAND: CRESTLINE NIGHTS", 28},
        {FontRole::Body, "Wavy AV kerning, invalid \x80 byte", 16},
    };
    float baseline = 28;
    std::vector<float> baselines;
    for (const Line& l : lines) {
        text::draw(l.role, kWhite, l.text, l.size, 12.3f, baseline, 0);
        baselines.push_back(baseline);
        baseline += text::metrics(l.role, l.size).lineHeight + 12;
    }
    render("roles");
    EXPECT_EQ(gfx::renderInfo.instances, static_cast<int>(instances.size()));
    expectGlyphsSampleTheirTexels();
    // Below the last line nothing is drawn.
    expectBlankRows(int(baseline), kH);
    // Every line has ink between its cap height and its baseline.
    for (std::size_t i = 0; i < baselines.size(); ++i) {
        int ink = 0;
        for (int y = int(baselines[i]) - 8; y < int(baselines[i]); ++y)
            for (int x = 0; x < kW; ++x) ink += red(x, y) > 128;
        EXPECT_GT(ink, 40) << "line " << i;
    }
}

TEST_F(TextRender, TheIconSet) {
    // Twelve to a row, three rows per size.
    auto centre = [](int i, float px, float top) {
        return gfx::Vec2{24 + float(i % 12) * (px + 8), top + float(i / 12) * (px + 10)};
    };
    const float sizes[] = {16, 20, 32};
    float tops[3];
    float y = 24;
    for (int s = 0; s < 3; ++s) {
        const float px = sizes[s];
        tops[s] = y;
        for (int i = 0; i < text::iconCount; ++i) {
            const gfx::Vec2 c = centre(i, px, y);
            text::drawGlyphCentered(FontRole::Symbol, kWhite, text::iconCodePoints[i], px, c.x,
                                    c.y);
        }
        y += 3 * (px + 10) + 10;
    }
    render("icons");
    ASSERT_EQ(instances.size(), 3u * text::iconCount);
    expectGlyphsSampleTheirTexels();
    // At 20 px the minimise icon (the 24th) is a two-pixel bar just above
    // its centre (grid 12 lies on the pixel edge).
    ASSERT_EQ(text::iconCodePoints[23], text::icon::Minimize);
    const gfx::Vec2 c = centre(23, 20, tops[1]);
    const float cx = c.x, cy = c.y;
    EXPECT_GE(red(int(cx), int(cy) - 1), 250);
    EXPECT_GE(red(int(cx), int(cy)), 250);
    EXPECT_EQ(red(int(cx), int(cy) - 2), 0);
    EXPECT_EQ(red(int(cx), int(cy) + 1), 0);
}

TEST_F(TextRender, SpanishTextWrappedAndCut) {
    i18n::setLanguage(i18n::Spanish);
    float y = 30;
    for (const std::string& line :
         text::wrap(FontRole::Body, "Your memory card, backed up on demand", 18, 200)) {
        text::draw(FontRole::Body, kWhite, line, 18, 10, y, 0);
        y += 26;
    }
    const std::string cut = text::ellipsize(FontRole::Strong, "Continue setup", 18, 120);
    EXPECT_EQ(cut.substr(cut.size() - 3), "\xE2\x80\xA6");
    text::draw(FontRole::Strong, 0xFF40C0FFu, cut, 18, 10, y + 10, 0);
    text::drawTranslated(FontRole::Display, kWhite, "Everything is ready", 28, 260, 60, 0);
    render("spanish");
    expectBlankRows(int(y) + 20, kH);
    // Nothing drawn right of the ellipsized line's width.
    const float w = text::measure(FontRole::Strong, cut, 18);
    for (int yy = int(y); yy < int(y) + 12; ++yy) EXPECT_EQ(red(int(10 + w) + 2, yy), 0);
}

TEST_F(TextRender, APictureCoveredAndContained) {
    // 64 x 32: red grows to the right, green downwards, opaque in PS2 terms.
    testfiles::TempDir dir("render-raw");
    std::string bytes;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) bytes += {char(x * 4), char(y * 8), char(64), char(128)};
    const std::string path = (dir.path / "pic.raw").string();
    testfiles::writeText(path, bytes);
    const gfx::Image img = gfx::loadRawImage(path, 64, 32, 1024, true, 1);
    ASSERT_TRUE(img.valid);
    gfx::drawImageCover(img, nullptr, {20, 20}, {120, 120}, 0.5f, 0.5f, 1, 1);
    gfx::drawImageContain(img, {200, 20}, {120, 120}, 1);
    gfx::drawImageCover(img, nullptr, {360, 20}, {120, 120}, 0, 0.5f, 2, 1);
    render("pictures");
    // Cover fills its whole box; its middle shows the picture's middle column.
    EXPECT_GT(green(21, 21) + red(21, 21), 0);
    EXPECT_GT(green(138, 138), 200);
    EXPECT_NEAR(red(80, 80), 128, 8);
    // Contain keeps the 2:1 shape at the top of its box: 120 x 60.
    EXPECT_NEAR(red(318, 50), 252, 8);
    EXPECT_EQ(red(260, 90), 0);
    EXPECT_EQ(green(260, 90), 0);
    // Zoom 2 with the focus at the left edge: the left quarter of the picture.
    EXPECT_LT(red(470, 80), 72);
}

}  // namespace
