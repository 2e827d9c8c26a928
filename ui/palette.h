// Theme palette: the 34 named colours every widget and screen draws with, the
// constant light and dark tables, the live copy of the current frame and the
// two colour helpers that derive state colours from palette entries.
// UI thread only. Nothing here fails.
//
// Colour words are straight RGBA8 with red in the low byte (0xAABBGGRR).
#pragma once

#include <cstddef>
#include <cstdint>

namespace ui {

// Slots in their fixed order; the tables and the blend walk them as an array.
struct Palette {
    uint32_t background;
    uint32_t surface1;
    uint32_t surface2;
    uint32_t surface3;
    uint32_t surface4;
    uint32_t text;
    uint32_t text2;
    uint32_t text3;
    uint32_t accent;
    uint32_t accent2;
    uint32_t onAccent;
    uint32_t success;
    uint32_t warning;
    uint32_t danger;
    uint32_t tint;
    uint32_t shadow;
    uint32_t scrim;
    uint32_t dangerSurface;
    uint32_t successSurface;
    uint32_t dangerFill;
    uint32_t dangerFillHover;
    uint32_t dangerText;
    uint32_t logBackground;
    uint32_t dropTop;
    uint32_t dropBottom;
    uint32_t dropTopActive;
    uint32_t dropBottomActive;
    uint32_t backdropTop;
    uint32_t extra28;
    uint32_t backdropGlow;
    uint32_t extra30;
    uint32_t extra31;
    uint32_t warmLight;
    uint32_t coolLight;

    static constexpr std::size_t slotCount = 34;
    uint32_t& slot(std::size_t i) { return (&background)[i]; }
    uint32_t slot(std::size_t i) const { return (&background)[i]; }

    bool operator==(const Palette&) const = default;
};
static_assert(sizeof(Palette) == Palette::slotCount * sizeof(uint32_t));

extern const Palette lightPalette;
extern const Palette darkPalette;

// The colours of the current frame. Holds the dark table until the shell
// first blends; only the shell writes it, once per frame before the UI draws.
extern Palette palette;

// The theme blend: t (clamped to [0, 1]; 0 light, 1 dark) applied to every
// byte of every slot, alpha included, rounded half up.
Palette blendPalette(float t);

// Per byte, alpha included: trunc(a + (b - a) * clamp(t, 0, 1) + 0.5).
uint32_t mixColor(uint32_t a, uint32_t b, float t);

// c with its alpha byte scaled by f (clamped, rounded half up).
uint32_t withAlpha(uint32_t c, float f);

// c's colour bytes with the fixed alpha byte n, whatever c's own alpha.
constexpr uint32_t withAlphaByte(uint32_t c, uint32_t n) {
    return (c & 0x00FFFFFFu) | (n & 0xFFu) << 24;
}

}  // namespace ui
