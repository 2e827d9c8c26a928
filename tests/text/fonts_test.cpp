// Font roles found through a private fontconfig world: the family lists, the
// exact-family check, each fallback of the role table, the brand font
// variable, metrics at a size and rasterising at quarter-pixel steps.

#include "fixtures/font_world.h"
#include "text/fonts.h"
#include "text/glyph_cache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using fontworld::FontWorld;
using fontworld::roleFamily;
using text::FontRole;
namespace fw = fontworld;

namespace {

struct RoleCase {
    const char* name;
    std::vector<const char*> files;
    const char* body;
    const char* strong;
    const char* display;
    const char* symbol;
    const char* mono;
    const char* brand;
};

class RoleTable : public testing::TestWithParam<RoleCase> {};

TEST_P(RoleTable, EachRoleGetsTheFirstInstalledFamilyOrItsFallback) {
    const RoleCase& c = GetParam();
    FontWorld world(c.files);
    ASSERT_TRUE(world.start()) << world.error;
    EXPECT_TRUE(text::fontsReady);
    EXPECT_EQ(roleFamily(FontRole::Body), c.body);
    EXPECT_EQ(roleFamily(FontRole::Strong), c.strong);
    EXPECT_EQ(roleFamily(FontRole::Display), c.display);
    EXPECT_EQ(roleFamily(FontRole::Symbol), c.symbol);
    EXPECT_EQ(roleFamily(FontRole::Mono), c.mono);
    EXPECT_EQ(roleFamily(FontRole::Brand), c.brand);
    EXPECT_FALSE(text::brandFound);
    EXPECT_FALSE(text::roleAvailable(FontRole::Brand));
    EXPECT_TRUE(text::roleAvailable(FontRole::Body));
    // The atlas is ready at its first side.
    EXPECT_EQ(text::glyphAtlas.size, 1024);
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, RoleTable,
    testing::Values(
        // Debian's symbol face is "Noto Sans Symbols2": not the listed
        // "Noto Sans Symbols 2", so Symbol moves on to DejaVu Sans.
        RoleCase{"everything",
                 {fw::interRegular, fw::interSemiBold, fw::notoSansDisplay, fw::notoSansMono,
                  fw::notoSymbols2, fw::dejavuSans},
                 "Inter",
                 "Inter",
                 "Noto Sans Display",
                 "DejaVu Sans",
                 "Noto Sans Mono",
                 "Noto Sans Display"},
        // Without Inter, fontconfig answers "Inter" with another font; the
        // exact-family check refuses it and Cantarell is taken. No mono
        // family: the generic row takes fontconfig's pick.
        RoleCase{"noInter",
                 {fw::cantarellRegular, fw::cantarellBold, fw::dejavuSans},
                 "Cantarell",
                 "Cantarell",
                 "Cantarell",
                 "DejaVu Sans",
                 "DejaVu Sans",
                 "Cantarell"},
        // No display family: Display and Brand borrow the Strong face.
        RoleCase{"dejavuOnly",
                 {fw::dejavuSans, fw::dejavuSansBold, fw::dejavuSansMono},
                 "DejaVu Sans",
                 "DejaVu Sans",
                 "DejaVu Sans",
                 "DejaVu Sans",
                 "DejaVu Sans Mono",
                 "DejaVu Sans"},
        // None of the named families: the generic row takes what fontconfig has.
        RoleCase{"genericOnly",
                 {fw::dejavuSerif},
                 "DejaVu Serif",
                 "DejaVu Serif",
                 "DejaVu Serif",
                 "DejaVu Serif",
                 "DejaVu Serif",
                 "DejaVu Serif"}),
    [](const testing::TestParamInfo<RoleCase>& p) { return p.param.name; });

TEST(Fonts, DisplayWithoutItsFamiliesUsesStrongAndItsMetrics) {
    FontWorld world({fw::dejavuSans, fw::dejavuSansBold});
    ASSERT_TRUE(world.start()) << world.error;
    const text::RoleFaces& strong = text::roleFaces[static_cast<int>(FontRole::Strong)];
    const text::RoleFaces& display = text::roleFaces[static_cast<int>(FontRole::Display)];
    EXPECT_EQ(text::faceStyle(strong.primary), "Bold");
    EXPECT_EQ(display.primary, strong.primary);
    EXPECT_EQ(display.ascender, strong.ascender);
    EXPECT_EQ(display.fallback1, text::roleFaces[0].primary);
    // The Symbol face (DejaVu Sans Book) is Body's first fallback.
    EXPECT_EQ(text::roleFaces[0].fallback1, text::roleFaces[3].primary);
}

TEST(Fonts, NoFontsAtAllIsAClearError) {
    FontWorld world({});
    EXPECT_FALSE(world.start());
    EXPECT_EQ(world.error, "no usable system font");
    EXPECT_FALSE(text::fontsReady);
}

TEST(Fonts, BrandFontFileIsUsedWhenNoBrandFamilyIsInstalled) {
    FontWorld world({fw::dejavuSans});
    ::setenv("PCT_BRAND_FONT", fw::dejavuSansBold, 1);
    ASSERT_TRUE(world.start()) << world.error;
    EXPECT_TRUE(text::brandFound);
    EXPECT_TRUE(text::roleAvailable(FontRole::Brand));
    const int brand = text::roleFaces[static_cast<int>(FontRole::Brand)].primary;
    EXPECT_EQ(text::faceStyle(brand), "Bold");
    EXPECT_NE(brand, text::roleFaces[0].primary);
}

TEST(Fonts, UnusableBrandFontFilesFallBack) {
    testfiles::TempDir tmp("brand");
    const std::string notAFont = (tmp.path / "notes.ttf").string();
    testfiles::writeText(notAFont, "this is not a font\n");
    const std::string truncated = (tmp.path / "cut.ttf").string();
    testfiles::writeText(truncated, testfiles::readText(fw::dejavuSans).substr(0, 2000));
    // Nobody writes into it: opening it blocking would hang the start.
    const std::string fifo = (tmp.path / "pipe.ttf").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& value :
         {std::string(), notAFont, truncated, (tmp.path / "missing.ttf").string(), fifo}) {
        SCOPED_TRACE(value);
        FontWorld world({fw::dejavuSans});
        ::setenv("PCT_BRAND_FONT", value.c_str(), 1);
        ASSERT_TRUE(world.start()) << world.error;
        EXPECT_FALSE(text::brandFound);
        EXPECT_EQ(roleFamily(FontRole::Brand), "DejaVu Sans");
        EXPECT_EQ(text::faceStyle(text::roleFaces[static_cast<int>(FontRole::Brand)].primary),
                  "Book");
    }
}

TEST(Fonts, AFileFontconfigNamesButFreeTypeCannotOpenIsSkipped) {
    // Inter copied into the world and indexed by fontconfig, then cut short:
    // the cache still names it (the folder did not change), FreeType refuses
    // it, and Body moves on to the next family.
    FontWorld world({fw::dejavuSans});
    const std::filesystem::path copy = world.path() / "fonts" / "Inter-Copy.otf";
    const std::string whole = testfiles::readText(fw::interRegular);
    ASSERT_TRUE(testfiles::writeText(copy, whole));
    ASSERT_TRUE(world.start());
    ASSERT_EQ(roleFamily(FontRole::Body), "Inter");
    text::resetFontsForTest();
    {
        std::FILE* f = std::fopen(copy.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(::ftruncate(::fileno(f), 100), 0);
        std::fclose(f);
    }
    ASSERT_TRUE(world.start()) << world.error;
    EXPECT_EQ(roleFamily(FontRole::Body), "DejaVu Sans");
}

TEST(Fonts, LoadFontFileRefusesWhatIsNotAFont) {
    FontWorld world({fw::dejavuSans});
    ASSERT_TRUE(world.start());
    const std::size_t before = text::faces.size();
    EXPECT_EQ(text::loadFontFile("/nonexistent/font.ttf"), -1);
    EXPECT_EQ(text::loadFontFile(world.path().c_str()), -1);  // a folder
    EXPECT_EQ(text::faces.size(), before);
    EXPECT_EQ(text::loadFontFile(fw::dejavuSerif), static_cast<int>(before));
}

TEST(Fonts, PixelSizeRoundsAndClamps) {
    struct Case {
        float size;
        int px;
    };
    for (const Case c : {Case{-5, 1}, Case{0, 1}, Case{0.4f, 1}, Case{0.5f, 1}, Case{1.49f, 1},
                         Case{1.5f, 2}, Case{13.7f, 14}, Case{510.4f, 510}, Case{510.5f, 511},
                         Case{511, 511}, Case{1e9f, 511}, Case{NAN, 1}, Case{INFINITY, 511}})
        EXPECT_EQ(text::pixelSize(c.size), c.px) << c.size;
}

TEST(Fonts, MetricsScaleTheRowAndRoundUp) {
    FontWorld world({fw::dejavuSans, fw::interRegular});
    ASSERT_TRUE(world.start());
    // DejaVu Sans (Symbol): 2048 units, ascender 1901, descender 483, no
    // line gap, and an OS/2 table of version 1, so the capital height is
    // 0.7 x ascender.
    const text::RoleFaces& dv = text::roleFaces[static_cast<int>(FontRole::Symbol)];
    EXPECT_EQ(dv.unitsPerEm, 2048);
    EXPECT_EQ(dv.ascender, 1901);
    EXPECT_EQ(dv.descender, 483);
    EXPECT_EQ(dv.lineGap, 0);
    EXPECT_FLOAT_EQ(dv.capHeight, 0.7f * 1901);
    const text::Metrics m = text::metrics(FontRole::Symbol, 16.2f);
    EXPECT_EQ(m.ascent, 15);      // 14.85
    EXPECT_EQ(m.descent, 4);      // 3.77
    EXPECT_EQ(m.lineHeight, 19);  // 18.63
    EXPECT_EQ(m.capHeight, 11);   // 10.39
    // Inter's OS/2 table carries a real capital height.
    const text::RoleFaces& inter = text::roleFaces[0];
    EXPECT_GT(inter.capHeight, 0);
    EXPECT_NE(inter.capHeight, 0.7f * inter.ascender);
    // Sizes that round to the same pixel size give the same metrics.
    EXPECT_EQ(text::metrics(FontRole::Body, 0.2f).lineHeight,
              text::metrics(FontRole::Body, 0.5f).lineHeight);
    EXPECT_EQ(text::metrics(FontRole::Body, 600).ascent, text::metrics(FontRole::Body, 511).ascent);
}

// The ink's horizontal centre in bitmap pixels from the pen.
double inkCentre(const text::GlyphBitmap& b) {
    double sum = 0, weighted = 0;
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            const double c = b.coverage[static_cast<std::size_t>(y) * b.width + x];
            sum += c;
            weighted += c * (x + 0.5 + b.left);
        }
    return weighted / sum;
}

TEST(Fonts, RasterisingAtStepTwoShiftsTheInkHalfAPixel) {
    FontWorld world({fw::dejavuSans});
    ASSERT_TRUE(world.start());
    const int face = text::roleFaces[0].primary;
    const unsigned gi = text::glyphIndex(face, 'l');
    ASSERT_NE(gi, 0u);
    const text::GlyphBitmap b0 = text::rasterizeGlyph(face, gi, 0, 24);
    const text::GlyphBitmap b2 = text::rasterizeGlyph(face, gi, 2, 24);
    ASSERT_GT(b0.width, 0);
    EXPECT_EQ(b0.coverage.size(), static_cast<std::size_t>(b0.width) * b0.height);
    EXPECT_LT(b0.top, 0);  // ink above the baseline
    EXPECT_GE(b2.width, b0.width);
    EXPECT_LE(b2.width, b0.width + 1);
    EXPECT_NEAR(inkCentre(b2) - inkCentre(b0), 0.5, 0.08);
    // Taller at a bigger size; the size is set again when it changes back.
    const text::GlyphBitmap big = text::rasterizeGlyph(face, gi, 0, 48);
    EXPECT_GT(big.height, b0.height);
    EXPECT_EQ(text::rasterizeGlyph(face, gi, 0, 24).coverage, b0.coverage);
    EXPECT_EQ(text::faces[face].currentPixelSize, 24);
}

TEST(Fonts, SpacesAndBadGlyphsRasteriseToNothing) {
    FontWorld world({fw::dejavuSans});
    ASSERT_TRUE(world.start());
    const int face = text::roleFaces[0].primary;
    const unsigned space = text::glyphIndex(face, ' ');
    const text::GlyphBitmap b = text::rasterizeGlyph(face, space, 0, 20);
    EXPECT_EQ(b.width, 0);
    EXPECT_EQ(b.height, 0);
    EXPECT_TRUE(b.coverage.empty());
    EXPECT_GT(text::glyphAdvance(face, space), 0);
    // A glyph index past the face's glyphs, and a face number that does not exist.
    EXPECT_EQ(text::rasterizeGlyph(face, 0xFFFFFF, 0, 20).width, 0);
    EXPECT_EQ(text::glyphAdvance(face, 0xFFFFFF), 0);
    EXPECT_EQ(text::rasterizeGlyph(99, 1, 0, 20).width, 0);
    EXPECT_EQ(text::glyphIndex(-1, 'a'), 0u);
}

TEST(Fonts, DejaVuHasKerningAndInterHasNone) {
    FontWorld world({fw::dejavuSans, fw::interRegular});
    ASSERT_TRUE(world.start());
    const int inter = text::roleFaces[0].primary;
    const int dejavu = text::roleFaces[static_cast<int>(FontRole::Symbol)].primary;
    ASSERT_EQ(text::faceFamily(dejavu), "DejaVu Sans");
    EXPECT_LT(
        text::glyphKerning(dejavu, text::glyphIndex(dejavu, 'A'), text::glyphIndex(dejavu, 'V')),
        0);
    EXPECT_EQ(text::glyphKerning(inter, text::glyphIndex(inter, 'A'), text::glyphIndex(inter, 'V')),
              0);
}

TEST(Fonts, ShutdownReleasesEverything) {
    FontWorld world({fw::dejavuSans});
    ASSERT_TRUE(world.start());
    EXPECT_STREQ(text::fontBackendName(), "FreeType");
    text::shutdownFonts();
    EXPECT_FALSE(text::fontsReady);
    EXPECT_TRUE(text::faces.empty());
    EXPECT_EQ(text::ftLibrary, nullptr);
}

}  // namespace
