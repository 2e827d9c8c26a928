// The record of a texture the renderer keeps a GPU copy of: its side, its
// texels, a generation and the rectangle of texels changed since the last
// upload. The image atlas (gfx/image_atlas.h) and the glyph atlas
// (text/glyph_atlas.h) are built on it; their owners fill the texels and say
// what changed, and the renderer brings its copy up to date before the next
// frame it rasterises, whatever frames were skipped in between.
//
// Thread: UI thread only. A side of 0 is no texture: the renderer makes no
// copy of it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace gfx {

template <typename Texel>
struct AtlasTexture {
    std::int32_t size = 0;        // side in texels
    std::vector<Texel> pixels;    // size x size texels, row 0 at the top
    std::int32_t generation = 0;  // +1 whenever the GPU copy must be made anew
    // Texels changed since the last upload: [x0, x1) x [y0, y1); empty when
    // x1 <= x0 or y1 <= y0 (the renderer empties it as x0 = y0 = size,
    // x1 = y1 = 0).
    std::int32_t dirtyX0 = 0;
    std::int32_t dirtyY0 = 0;
    std::int32_t dirtyX1 = 0;
    std::int32_t dirtyY1 = 0;

    bool dirty() const { return dirtyX1 > dirtyX0 && dirtyY1 > dirtyY0; }
    // Grows the rectangle to cover [x0, x1) x [y0, y1) as well.
    void markDirty(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
        dirtyX0 = std::min(dirtyX0, x0);
        dirtyY0 = std::min(dirtyY0, y0);
        dirtyX1 = std::max(dirtyX1, x1);
        dirtyY1 = std::max(dirtyY1, y1);
    }
    void markAllDirty() {
        dirtyX0 = dirtyY0 = 0;
        dirtyX1 = dirtyY1 = size;
    }
    void clearDirty() {
        dirtyX0 = dirtyY0 = size;
        dirtyX1 = dirtyY1 = 0;
    }
};

using GlyphTexture = AtlasTexture<std::uint8_t>;   // coverage bytes
using ImageTexture = AtlasTexture<std::uint32_t>;  // premultiplied RGBA8, red in the low byte

// The glyph atlas the frames sample (binding 16): the text engine's, which
// points this at its record whenever it lays the atlas out. Null: no glyph
// atlas, and frames draw only their clear colour.
extern GlyphTexture* glyphTexture;

}  // namespace gfx
