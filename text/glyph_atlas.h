// The glyph atlas record: one single-channel texture holding every glyph's
// coverage bitmap. The glyph cache fills it; the renderer reads `size`,
// `pixels` and `generation`, uploads the dirty rectangle and empties it.
//
// Thread: UI thread only. All zero before the fonts start: a side of 0 means
// no atlas, and the renderer then creates no texture for it.
#pragma once

#include <cstdint>
#include <vector>

namespace text {

struct GlyphAtlas {
    std::int32_t size = 0;             // side in texels
    std::vector<std::uint8_t> pixels;  // size x size coverage bytes, row 0 at the top
    std::int32_t generation = 0;       // +1 whenever the storage is replaced or cleared
    std::int32_t cursorX = 0;          // next place on the current shelf
    std::int32_t cursorY = 0;          // top of the current shelf
    std::int32_t rowHeight = 0;        // tallest bitmap on the current shelf
    // Texels changed since the last upload: [x0, x1) x [y0, y1); empty when
    // x1 <= x0 or y1 <= y0 (the renderer empties it as x0 = y0 = size,
    // x1 = y1 = 0).
    std::int32_t dirtyX0 = 0;
    std::int32_t dirtyY0 = 0;
    std::int32_t dirtyX1 = 0;
    std::int32_t dirtyY1 = 0;
    bool resetNeeded = false;  // a bitmap did not fit at the largest side
};

extern GlyphAtlas glyphAtlas;

}  // namespace text
