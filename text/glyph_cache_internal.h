// Test hooks of the glyph cache; only the text module and its tests include this.
#pragma once

#include "text/glyph_cache.h"

#include <cstddef>
#include <cstdint>

namespace text {

// A glyph-cache entry with the face and glyph index its character maps to,
// so that layout can kern neighbours without asking the character-map cache
// again. glyph() returns the `glyph` member of these.
struct GlyphEntry {
    Glyph glyph;
    std::int32_t face = -1;
    std::uint16_t glyphIndex = 0;
};

const GlyphEntry& glyphEntry(FontRole role, int pixelSize, std::uint32_t codePoint, int subpixel);
// The same value as kerning() for the two entries' code points; `left` null
// for nothing before.
float entryKerning(int pixelSize, const GlyphEntry* left, const GlyphEntry& right);

std::size_t glyphCacheSize();
std::size_t charMapCacheSize();
std::size_t kerningCacheSize();
// Empties all three caches and returns the atlas record to its zero state.
void resetGlyphCachesForTest();

}  // namespace text
