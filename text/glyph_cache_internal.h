// Test hooks of the glyph cache, and the entry layout reads; only the text
// module and its tests include this.
#pragma once

#include "text/glyph_cache.h"

#include <cstddef>
#include <cstdint>

namespace text {

// One role, pixel size and code point: the face and glyph index its
// character maps to, so that layout can kern neighbours without asking the
// character-map cache again, and its four quarter-pixel variants, each
// rasterised on first use. One probe finds every variant of a character.
struct GlyphEntry {
    Glyph variants[4];
    std::int32_t face = -1;
    std::uint16_t glyphIndex = 0;
    std::uint8_t present = 0;  // bit n: variant n is rasterised and packed
    bool kerns = false;        // a real glyph of a face with kerning data

    bool has(int subpixel) const { return (present >> subpixel & 1) != 0; }
};

// The entry with variant 0 (the one that carries the advance) ready.
const GlyphEntry& glyphEntry(FontRole role, int pixelSize, std::uint32_t codePoint);
// Variant `subpixel` of the entry's character, rasterised when missing; a
// step outside 0..3 (from a pen that is not a number) is clamped by glyph().
inline const Glyph& variant(const GlyphEntry& e, FontRole role, int pixelSize,
                            std::uint32_t codePoint, int subpixel) {
    if (static_cast<unsigned>(subpixel) < 4 && e.has(subpixel)) return e.variants[subpixel];
    return glyph(role, pixelSize, codePoint, subpixel);
}

// The pair's kerning in ems; for entryKerning once both entries can kern.
float pairEms(int face, std::uint16_t left, std::uint16_t right);
// The same value as kerning() for the two entries' code points; `left` null
// for nothing before.
inline float entryKerning(int pixelSize, const GlyphEntry* left, const GlyphEntry& right) {
    if (!left || !left->kerns || !right.kerns || left->face != right.face) return 0;
    return static_cast<float>(pixelSize) * pairEms(left->face, left->glyphIndex, right.glyphIndex);
}

// Glyph variants rasterised (role, size, step and code point each count).
std::size_t glyphCacheSize();
std::size_t charMapCacheSize();
std::size_t kerningCacheSize();
// Empties all three caches and returns the atlas record to its zero state.
void resetGlyphCachesForTest();

}  // namespace text
