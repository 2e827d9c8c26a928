// The glyph atlas's shelf packer, growth and reset on synthetic bitmaps, and
// the three caches over real fonts.

#include "fixtures/font_world.h"
#include "text/glyph_cache.h"
#include "text/glyph_cache_internal.h"
#include "text/icons.h"

#include <gtest/gtest.h>

#include <cstdint>

using text::FontRole;
using text::glyphAtlas;
namespace fw = fontworld;

namespace {

// A bitmap whose every texel is `value`.
text::GlyphBitmap solid(int w, int h, std::uint8_t value = 200) {
    text::GlyphBitmap b;
    b.width = w;
    b.height = h;
    b.left = 1;
    b.top = -h;
    b.coverage.assign(static_cast<std::size_t>(w) * h, value);
    return b;
}

std::uint8_t texel(int x, int y) {
    return glyphAtlas.pixels[static_cast<std::size_t>(y) * glyphAtlas.size + x];
}

class Packer : public testing::Test {
protected:
    void SetUp() override {
        text::resetGlyphCachesForTest();
        text::resetAtlas(1024);
    }
    void TearDown() override { text::resetGlyphCachesForTest(); }
};

TEST_F(Packer, ShelvesFillLeftToRightWithOneTexelGaps) {
    EXPECT_EQ(glyphAtlas.dirtyX1, 1024);  // a reset makes the whole atlas dirty
    glyphAtlas.dirtyX0 = glyphAtlas.dirtyY0 = 1024;
    glyphAtlas.dirtyX1 = glyphAtlas.dirtyY1 = 0;

    text::Glyph a, b, c;
    text::packGlyph(solid(10, 8, 7), a);
    text::packGlyph(solid(5, 12), b);
    EXPECT_EQ(a.atlasX, 0);
    EXPECT_EQ(a.atlasY, 0);
    EXPECT_EQ(a.width, 10);
    EXPECT_EQ(a.height, 8);
    EXPECT_EQ(a.left, 1);
    EXPECT_EQ(a.top, -8);
    EXPECT_EQ(b.atlasX, 11);
    EXPECT_EQ(b.atlasY, 0);
    EXPECT_EQ(texel(9, 7), 7);
    EXPECT_EQ(texel(10, 0), 0);  // the gap
    EXPECT_EQ(glyphAtlas.dirtyX0, 0);
    EXPECT_EQ(glyphAtlas.dirtyY0, 0);
    EXPECT_EQ(glyphAtlas.dirtyX1, 16);
    EXPECT_EQ(glyphAtlas.dirtyY1, 12);

    // cursorX + width == size: a new shelf below the tallest bitmap.
    glyphAtlas.cursorX = 1000;
    text::packGlyph(solid(24, 3), c);
    EXPECT_EQ(c.atlasX, 0);
    EXPECT_EQ(c.atlasY, 13);
    // One texel narrower fits at the end of a shelf.
    text::Glyph d;
    glyphAtlas.cursorX = 1000;
    text::packGlyph(solid(23, 3), d);
    EXPECT_EQ(d.atlasX, 1000);
    EXPECT_EQ(d.atlasY, 13);
}

TEST_F(Packer, EmptyBitmapsTakeNoPlace) {
    text::Glyph g;
    text::packGlyph(text::GlyphBitmap{}, g);
    text::packGlyph(solid(0, 5), g);
    EXPECT_EQ(g.width, 0);
    EXPECT_EQ(glyphAtlas.cursorX, 0);
}

TEST_F(Packer, GrowingKeepsEveryGlyphWhereItWas) {
    text::Glyph first;
    text::packGlyph(solid(30, 20, 99), first);
    const int generation = glyphAtlas.generation;
    text::Glyph wide;
    text::packGlyph(solid(1024, 4), wide);  // as wide as the atlas: never fits at 1024
    EXPECT_EQ(glyphAtlas.size, 2048);
    EXPECT_EQ(glyphAtlas.generation, generation + 1);
    EXPECT_EQ(glyphAtlas.pixels.size(), 2048u * 2048u);
    EXPECT_EQ(glyphAtlas.dirtyX0, 0);
    EXPECT_EQ(glyphAtlas.dirtyX1, 2048);
    EXPECT_EQ(glyphAtlas.dirtyY1, 2048);
    EXPECT_EQ(texel(29, 19), 99);
    EXPECT_EQ(wide.width, 1024);
    EXPECT_EQ(wide.atlasX, 0);
    EXPECT_GT(wide.atlasY, 20);
    EXPECT_FALSE(glyphAtlas.resetNeeded);
}

TEST_F(Packer, FullAtTheLargestSideAsksForAResetAtTheNextFrame) {
    text::Glyph huge;
    text::packGlyph(solid(4096, 2), huge);  // grows 1024 -> 2048 -> 4096, then gives up
    EXPECT_EQ(glyphAtlas.size, 4096);
    EXPECT_TRUE(glyphAtlas.resetNeeded);
    EXPECT_EQ(huge.width, 0);
    EXPECT_EQ(huge.height, 0);

    const int generation = glyphAtlas.generation;
    text::resetAtlasIfNeeded();
    EXPECT_FALSE(glyphAtlas.resetNeeded);
    EXPECT_EQ(glyphAtlas.size, 4096);
    EXPECT_EQ(glyphAtlas.generation, generation + 1);
    EXPECT_EQ(glyphAtlas.cursorY, 0);
    text::resetAtlasIfNeeded();  // nothing pending: no change
    EXPECT_EQ(glyphAtlas.generation, generation + 1);
}

TEST(GlyphCache, ClearBeforeTheFontsStartMakesA1024Atlas) {
    text::resetGlyphCachesForTest();
    text::clearGlyphCache();
    EXPECT_EQ(glyphAtlas.size, 1024);
    EXPECT_EQ(glyphAtlas.pixels.size(), 1024u * 1024u);
    text::resetGlyphCachesForTest();
}

TEST(GlyphCache, NothingIsCachedBeforeTheFontsStart) {
    fw::FontWorld world({fw::dejavuSans});
    std::uint16_t gi = 9;
    EXPECT_EQ(text::glyph(FontRole::Symbol, 16, text::icon::Settings, 0).width, 0);
    EXPECT_EQ(text::findGlyph(FontRole::Body, 'a', gi), -1);
    EXPECT_EQ(gi, 0);
    EXPECT_EQ(text::glyphCacheSize(), 0u);
    EXPECT_EQ(text::charMapCacheSize(), 0u);
    ASSERT_TRUE(world.start());
    EXPECT_EQ(text::glyph(FontRole::Symbol, 16, text::icon::Settings, 0).width, 22);
    EXPECT_EQ(text::findGlyph(FontRole::Body, 'a', gi), text::roleFaces[0].primary);
}

TEST(GlyphCache, EntriesPerRoleSizeAndStep) {
    fw::FontWorld world({fw::dejavuSans, fw::dejavuSansBold});
    ASSERT_TRUE(world.start());
    const text::Glyph& body = text::glyph(FontRole::Body, 16, 'a', 0);
    EXPECT_EQ(text::glyphCacheSize(), 1u);
    EXPECT_EQ(&text::glyph(FontRole::Body, 16, 'a', 0), &body);  // a hit
    text::glyph(FontRole::Strong, 16, 'a', 0);
    text::glyph(FontRole::Body, 16, 'a', 1);
    text::glyph(FontRole::Body, 17, 'a', 0);
    EXPECT_EQ(text::glyphCacheSize(), 4u);
    EXPECT_GT(body.width, 0);
    EXPECT_GT(body.advance, 0);
    // The advance is the unscaled one scaled to the pixel size.
    const int face = text::roleFaces[0].primary;
    EXPECT_FLOAT_EQ(body.advance,
                    text::glyphAdvance(face, text::glyphIndex(face, 'a')) * 16 / 2048.0f);
    // Earlier references survive many later entries.
    const float advance = body.advance;
    for (std::uint32_t c = 0x21; c < 0x250; ++c) text::glyph(FontRole::Body, 16, c, 0);
    EXPECT_EQ(body.advance, advance);
}

// The advance is worked out for the first variant asked and shared by the
// others: whichever comes first, each has the advance that variant 0 gets in
// a fresh cache.
TEST(GlyphCache, TheFourVariantsShareTheAdvance) {
    fw::FontWorld world({fw::interRegular, fw::dejavuSans});
    ASSERT_TRUE(world.start());
    for (const std::uint32_t c : {U'W', U'j', U'1', U'\u00e9'}) {
        SCOPED_TRACE(c);
        text::clearGlyphCache();
        const float alone = text::glyph(FontRole::Body, 15, c, 0).advance;
        EXPECT_GT(alone, 0);
        text::clearGlyphCache();
        for (const int step : {2, 3, 0, 1})
            EXPECT_EQ(text::glyph(FontRole::Body, 15, c, step).advance, alone) << step;
    }
}

TEST(GlyphCache, ASpaceHasAnAdvanceButNoBitmap) {
    fw::FontWorld world({fw::dejavuSans});
    ASSERT_TRUE(world.start());
    const int cursor = glyphAtlas.cursorX;
    const text::Glyph& space = text::glyph(FontRole::Body, 20, ' ', 0);
    EXPECT_GT(space.advance, 0);
    EXPECT_EQ(space.width, 0);
    EXPECT_EQ(glyphAtlas.cursorX, cursor);
    EXPECT_EQ(text::glyphCacheSize(), 1u);
}

TEST(GlyphCache, SymbolIconsArePaintedOtherRolesAskTheFonts) {
    fw::FontWorld world({fw::dejavuSans});
    ASSERT_TRUE(world.start());
    text::GlyphBitmap icon;
    ASSERT_TRUE(text::rasterizeIcon(text::icon::Settings, 16, icon));
    const text::Glyph& painted = text::glyph(FontRole::Symbol, 16, text::icon::Settings, 0);
    EXPECT_EQ(painted.width, icon.width);
    EXPECT_EQ(painted.advance, static_cast<float>(icon.width));
    EXPECT_EQ(painted.left, icon.left);
    // In Body the gear is a code point the fonts lack: the missing glyph.
    const text::Glyph& body = text::glyph(FontRole::Body, 16, text::icon::Settings, 0);
    const int face = text::roleFaces[0].primary;
    EXPECT_FLOAT_EQ(body.advance, text::glyphAdvance(face, 0) * 16 / 2048.0f);
}

TEST(GlyphCache, MissingCharactersUseThePrimaryFacesMissingGlyph) {
    fw::FontWorld world({fw::interRegular, fw::dejavuSans});
    ASSERT_TRUE(world.start());
    std::uint16_t gi = 7;
    // U+10FFFD is in no face.
    EXPECT_EQ(text::findGlyph(FontRole::Body, 0x10FFFD, gi), text::roleFaces[0].primary);
    EXPECT_EQ(gi, 0);
    // A character Inter lacks comes from the Symbol face (DejaVu Sans).
    EXPECT_EQ(text::findGlyph(FontRole::Body, 0x2620, gi), text::roleFaces[0].fallback1);
    EXPECT_NE(gi, 0);
    const std::size_t entries = text::charMapCacheSize();
    text::findGlyph(FontRole::Body, 0x2620, gi);
    EXPECT_EQ(text::charMapCacheSize(), entries);
}

TEST(GlyphCache, KerningIsCachedPerFacePairAndScaled) {
    fw::FontWorld world({fw::dejavuSans});
    ASSERT_TRUE(world.start());
    EXPECT_EQ(text::kerning(FontRole::Body, 24, 0, 'V'), 0);
    const float k12 = text::kerning(FontRole::Body, 12, 'A', 'V');
    EXPECT_EQ(text::kerningCacheSize(), 1u);
    const float k24 = text::kerning(FontRole::Body, 24, 'A', 'V');
    EXPECT_EQ(text::kerningCacheSize(), 1u);
    EXPECT_LT(k12, 0);
    EXPECT_FLOAT_EQ(k24, 2 * k12);
    // No kerning with the missing glyph.
    EXPECT_EQ(text::kerning(FontRole::Body, 24, 'A', 0x10FFFD), 0);
}

TEST(GlyphCache, NoKerningAcrossFaces) {
    // Strong is DejaVu Sans Bold with DejaVu Sans Book as its fallback; find
    // a character that only the fallback draws.
    fw::FontWorld world({fw::dejavuSans, fw::dejavuSansBold});
    ASSERT_TRUE(world.start());
    const text::RoleFaces& strong = text::roleFaces[static_cast<int>(FontRole::Strong)];
    ASSERT_EQ(text::faceStyle(strong.primary), "Bold");
    std::uint32_t onlyInBook = 0;
    std::uint16_t gi = 0;
    for (std::uint32_t c = 0x80; c < 0x10000 && !onlyInBook; ++c)
        if (text::findGlyph(FontRole::Strong, c, gi) == strong.fallback1) onlyInBook = c;
    ASSERT_NE(onlyInBook, 0u);
    EXPECT_LT(text::kerning(FontRole::Strong, 24, 'A', 'V'), 0);
    EXPECT_EQ(text::kerning(FontRole::Strong, 24, 'A', onlyInBook), 0);
    EXPECT_EQ(text::kerning(FontRole::Strong, 24, onlyInBook, 'A'), 0);
}

TEST(GlyphCache, ScaleChangeEmptiesTheCacheButKeepsTheSide) {
    fw::FontWorld world({fw::dejavuSans});
    ASSERT_TRUE(world.start());
    text::glyph(FontRole::Body, 16, 'x', 0);
    text::Glyph wide;
    text::packGlyph(solid(1024, 2), wide);
    ASSERT_EQ(glyphAtlas.size, 2048);
    text::clearGlyphCache();
    EXPECT_EQ(text::glyphCacheSize(), 0u);
    EXPECT_EQ(glyphAtlas.size, 2048);
    EXPECT_EQ(glyphAtlas.cursorX, 0);
    // Rasterised again on the next use.
    EXPECT_GT(text::glyph(FontRole::Body, 16, 'x', 0).width, 0);
    EXPECT_EQ(text::glyphCacheSize(), 1u);
}

}  // namespace
