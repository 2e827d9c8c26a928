// The glyph cache over the glyph atlas: one entry per role, pixel size,
// quarter-pixel step and code point, rasterised once (by FreeType or, for the
// icon code points of the Symbol role, by the icon painter) and shelf-packed
// into the single-channel atlas of text/glyph_atlas.h, which grows
// 1024 -> 2048 -> 4096 and, when full at 4096, is reset at the start of the
// next frame. Beside it, the character-map cache (which face of a role draws
// a code point) and the kerning cache (per face and glyph pair, in ems).
//
// UI thread only. Nothing fails: a glyph without a face or without a place in
// the atlas is cached with no bitmap and draws as nothing.
#pragma once

#include "text/fonts.h"
#include "text/glyph_atlas.h"

#include <cstdint>

namespace text {

// One glyph ready to draw; 0 width and height when it has no ink or no place.
struct Glyph {
    float advance = 0;      // pixels, fractional
    std::int16_t left = 0;  // pen to the bitmap's left edge
    std::int16_t top = 0;   // baseline to the bitmap's top row, y down
    std::int16_t width = 0;
    std::int16_t height = 0;
    std::uint16_t atlasX = 0;  // top-left texel in the atlas
    std::uint16_t atlasY = 0;
};
static_assert(sizeof(Glyph) == 16);

struct CharMapEntry {
    std::int32_t face = -1;
    std::uint16_t glyphIndex = 0;  // 0 = the face's missing-glyph glyph
};

// The cached glyph, rasterised and packed on a miss. `pixelSize` is clamped
// to 1..511 and `subpixel` to 0..3. The reference stays valid until the
// glyph cache is emptied.
const Glyph& glyph(FontRole role, int pixelSize, std::uint32_t codePoint, int subpixel);
// The face of the role that draws the code point (the primary face with glyph
// index 0 when none has it; -1 before the fonts start).
int findGlyph(FontRole role, std::uint32_t codePoint, std::uint16_t& glyphIndex);
// Kerning in pixels between two neighbours; 0 across faces, for missing
// glyphs and when `left` is 0 (nothing before).
float kerning(FontRole role, int pixelSize, std::uint32_t left, std::uint32_t right);
// Copies the bitmap into the atlas (growing it, or flagging the reset when it
// is full at 4096) and sets the glyph's bitmap fields.
void packGlyph(const GlyphBitmap& bitmap, Glyph& glyph);
// Empties the atlas at `side`; callers empty the glyph cache with it.
void resetAtlas(int side);
// At the start of a frame: acts on a pending reset (cache and atlas).
void resetAtlasIfNeeded();
// Empties the glyph cache and resets the atlas at its side (1024 when it has
// none yet); for a change of UI scale.
void clearGlyphCache();
// Frees every glyph-cache entry and leaves the atlas as it is (shut-down).
void emptyGlyphCache();

}  // namespace text
