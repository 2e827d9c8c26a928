// The glyph atlas record: one single-channel texture (gfx/atlas_texture.h)
// holding every glyph's coverage bitmap, and where the next bitmap goes. The
// glyph cache fills it and marks what changed; the renderer uploads that and
// empties the rectangle.
//
// Thread: UI thread only. All zero before the fonts start: a side of 0 means
// no atlas, and the renderer then creates no texture for it.
#pragma once

#include "gfx/atlas_texture.h"

#include <cstdint>

namespace text {

struct GlyphAtlas : gfx::GlyphTexture {
    std::int32_t cursorX = 0;    // next place on the current shelf
    std::int32_t cursorY = 0;    // top of the current shelf
    std::int32_t rowHeight = 0;  // tallest bitmap on the current shelf
    bool resetNeeded = false;    // a bitmap did not fit at the largest side
};

extern GlyphAtlas glyphAtlas;

}  // namespace text
