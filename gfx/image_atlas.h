// The image atlas: one large RGBA texture (gfx/atlas_texture.h) that every
// picture is packed into, so Image instances of the draw list all sample one
// binding. Every picture placed starts a new generation: the renderer's GPU
// copy is made again, whole, before the next frame it rasterises.
//
// Thread: UI thread only. The atlas only grows; nothing is ever removed.
#pragma once

#include "gfx/atlas_texture.h"

#include <cstdint>

namespace gfx {

// A picture placed in the image atlas (a small value, copied freely). An
// invalid image has every field zero.
struct Image {
    bool valid = false;
    std::int32_t width = 0;  // texels, after shrinking
    std::int32_t height = 0;
    float uv[4] = {};  // x0, y0, x1, y1 in the atlas, normalised, without the border
};

// `size` stays 0 (no atlas) until the first picture.
struct ImageAtlas : ImageTexture {
    std::int32_t cursorX = 0;  // where the shelf packer places the next picture
    std::int32_t cursorY = 0;
    std::int32_t rowHeight = 0;  // tallest region on the current shelf
};

extern ImageAtlas imageAtlas;

}  // namespace gfx
