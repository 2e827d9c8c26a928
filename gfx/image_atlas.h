// The image atlas: one large RGBA texture that every picture is packed into,
// so Image instances of the draw list all sample one binding. The renderer
// keeps a GPU copy and refreshes it whenever `version` changes.
//
// Thread: UI thread only. The atlas only grows; nothing is ever removed.
#pragma once

#include <cstdint>
#include <vector>

namespace gfx {

// A picture placed in the image atlas (a small value, copied freely). An
// invalid image has every field zero.
struct Image {
    bool valid = false;
    std::int32_t width = 0;  // texels, after shrinking
    std::int32_t height = 0;
    float uv[4] = {};  // x0, y0, x1, y1 in the atlas, normalised, without the border
};

struct ImageAtlas {
    std::int32_t size = 0;              // side in texels: 0 (no atlas) until the first picture
    std::vector<std::uint32_t> pixels;  // size x size premultiplied RGBA8, red in the low byte
    std::int32_t version = 0;           // +1 for every picture placed
    std::int32_t cursorX = 0;           // where the shelf packer places the next picture
    std::int32_t cursorY = 0;
    std::int32_t rowHeight = 0;  // tallest region on the current shelf
};

extern ImageAtlas imageAtlas;

}  // namespace gfx
