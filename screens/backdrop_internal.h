// What the scene and its card pictures share, and the pieces the tests reach
// directly: the fixed colours, the hash behind the pseudo-random choices, the
// scene clock, the dot field, the HUD index parser and the art reset.
// UI thread only.
#pragma once

#include "gfx/draw_list.h"
#include "ui/core.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace screens {

constexpr std::uint32_t sceneRgb(std::uint32_t r, std::uint32_t g, std::uint32_t b,
                                 std::uint32_t a = 255) {
    return r | g << 8 | b << 16 | a << 24;
}

// The scene's own colours: they do not follow the theme.
namespace scene {
inline constexpr std::uint32_t ink = sceneRgb(7, 8, 13);
inline constexpr std::uint32_t red = sceneRgb(184, 20, 30);
inline constexpr std::uint32_t amber = sceneRgb(244, 161, 42);
inline constexpr std::uint32_t blue = sceneRgb(45, 92, 158);
inline constexpr std::uint32_t cream = sceneRgb(255, 243, 196);
inline constexpr std::uint32_t lamp = sceneRgb(255, 210, 122);
inline constexpr std::uint32_t paper = sceneRgb(244, 241, 234);
inline constexpr std::uint32_t wine = sceneRgb(122, 12, 19);
inline constexpr std::uint32_t sky = sceneRgb(126, 178, 230);
inline constexpr std::uint32_t steel = sceneRgb(154, 163, 181);
}  // namespace scene

// The entry of the HUD pack's index that names the scene's picture.
inline constexpr std::string_view hudEntryId = "69836e67aa9f75b6-4c033bf7e4e65774-00006214";

// 32-bit integer hash, wrapping; the result has 24 bits.
std::uint32_t sceneHash(std::uint32_t v);
// sceneHash(v) / 2^24, in [0, 1).
float sceneUnit(std::uint32_t v);

// Seconds: ui::ctx.now plus the navigation record's clock offset, wrapped at
// 3600, while motion is on; 20 while it is off.
float sceneClock();

// A halftone field of discs over the area: rows d apart from d above it, every
// other row (the first included) shifted by d/2, each disc's radius falling
// from rmax × (0.85 + 0.15 × (0.5 + 0.5 × pulse)) at `centre` to 0 at `falloff`
// away. Discs at or below 0.6 × scale and those wholly outside the clip are
// not drawn, nor, while the opacity is 1, those wholly inside the clip and
// one of the `coveredBy` quads (convex, either winding), which the caller
// draws opaque over the field under the same clip or a larger one.
struct DotField {
    ui::Vec2 position, size;
    float step;
    ui::Vec2 centre;
    float falloff, largest, pulse;
    std::uint32_t colour;
    std::span<const gfx::QuadCorners> coveredBy = {};
};
void drawDotField(const DotField& field, float scale);

// The picture of the HUD entry: its size and the file inside hud_pack.
struct HudEntry {
    int width = 0;
    int height = 0;
    std::string file;
};
// Finds the first line of `index` that holds the entry id and reads it from
// its start: four integers, then two words, the second a plain file name.
// False when there is no such line or it does not parse.
bool parseHudIndex(std::string_view index, HudEntry& entry);

// Forgets the art table, so the next homeArt call loads it again.
void resetHomeArt();

// The glowing tip of card 0's cigar at scene time t, opaque.
std::uint32_t emberColour(float t);

// Card `card`'s procedural picture in its picture region, at scale s and
// scene time t.
void drawCardPicture(int card, ui::Vec2 position, ui::Vec2 size, float s, float t);

}  // namespace screens
