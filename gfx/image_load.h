// Pictures into the image atlas, and the two ways of fitting one into a box.
// Only headerless RGBA files of a known size are decoded (shrunk by an
// integer factor to a size limit, PS2 alpha turned into premultiplied colour
// with a gain); ordinary image files are not, and answer "not available".
//
// UI thread only. Every failure (bad sizes, a file of the wrong length or
// unreadable, a picture that shrinks to nothing, a full atlas) returns an
// invalid gfx::Image and reports nothing; drawing an invalid image does
// nothing.
#pragma once

#include "gfx/draw_list.h"
#include "gfx/image_atlas.h"

#include <filesystem>

namespace gfx {

// Sides above this, or files above maxRawImageBytes, are refused before any
// size arithmetic can overflow or any large read starts.
inline constexpr int maxRawImageSide = 16384;
inline constexpr std::uint64_t maxRawImageBytes = 256ull << 20;

// A file of width x height RGBA8 pixels, rows from the top. `limit` is the
// largest side after shrinking (at least 1). With `ps2Alpha` a source alpha
// of 128 is opaque.
Image loadRawImage(const std::filesystem::path& path, int width, int height, int limit,
                   bool ps2Alpha, float gain);
// Always invalid: no image format is decoded.
Image loadImage(const std::filesystem::path& path);
// The part of the picture that covers the box, centred on the focus (0..1
// within the picture) as far as the picture allows; zoom below 1 counts as 1.
void drawImageCover(const Image& image, const QuadCorners* mask, Vec2 position, Vec2 size,
                    float focusX, float focusY, float zoom, float alpha);
// The whole picture scaled to fit the box, at the box's top-left corner.
void drawImageContain(const Image& image, Vec2 position, Vec2 size, float alpha);

}  // namespace gfx
