// Test hooks of the glyph cache; only the text module and its tests include this.
#pragma once

#include <cstddef>

namespace text {

std::size_t glyphCacheSize();
std::size_t charMapCacheSize();
std::size_t kerningCacheSize();
// Empties all three caches and returns the atlas record to its zero state.
void resetGlyphCachesForTest();

}  // namespace text
