// Test hooks of the text layout: what draw and drawGlyphCentered laid out,
// recorded while a test asks, as the toolkit's item log records widgets, so
// a screen test can ask which words a frame showed, in which colour and
// where. Only the text module and the tests include this.
#pragma once

#include "gfx/draw_list.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace text {

struct TextRecord {
    std::string text;          // as drawn (translated, cut); empty for an icon
    std::uint32_t icon = 0;    // the code point drawGlyphCentered drew; 0 for a text
    std::uint32_t colour = 0;  // as stored: the draw list's opacity applied
    gfx::Vec2 at;              // pen start and baseline (an icon: its centre), offset applied
    float size = 0;            // the size asked for, before pixelSize
    // Where its glyphs went: the layer and the length of that layer's list
    // before them. The overlay follows the main list, so (layer, index)
    // orders runs as the frame draws them.
    gfx::Layer layer = gfx::Layer::Main;
    std::size_t index = 0;
};
// Whether `a` lies under `b` in the frame's picture.
inline bool drawnBefore(const TextRecord& a, const TextRecord& b) {
    return a.layer != b.layer ? a.layer < b.layer : a.index < b.index;
}
struct TextLog {
    bool on = false;
    std::vector<TextRecord> runs;  // in drawing order; whoever turns it on empties it
};
extern TextLog textLog;

}  // namespace text
