/*
 * Holds the light and dark colour tables and computes the colours between them. blendPalette mixes
 * the two tables slot by slot for a whole theme, while mixColor and withAlpha derive single
 * colours from entries. Both mixes share one byte loop that relies on its callers to clamp t.
 */
#include "ui/palette.h"

#include "gfx/draw_list.h"

namespace ui {

// Designated initializers must follow the order of the declaration. A slot left out would silently
// become 0, fully transparent, so a new slot needs a value in both tables.
const Palette lightPalette = {
    .background = 0xFFE6EFF4,
    .surface1 = 0xFFF8FDFF,
    .surface2 = 0xFFFFFFFF,
    .surface3 = 0xFFE0F4FF,
    .surface4 = 0xFFC2E7FD,
    .text = 0xFF2A1814,
    .text2 = 0xFF78615A,
    .text3 = 0xFFA89892,
    .accent = 0xFF006AD9,
    .accent2 = 0xFF1C89F0,
    .onAccent = 0xFFFFFFFF,
    .success = 0xFF849C0B,
    .warning = 0xFF007AA8,
    .danger = 0xFF2A20C8,
    .tint = 0xC82A1814,
    .shadow = 0x46102A3A,
    .scrim = 0xA0E6EFF4,
    .dangerSurface = 0xFFEFEFFF,
    .successSurface = 0xFFF6F9EE,
    .dangerFill = 0xFFE3E3FF,
    .dangerFillHover = 0xFFD3D3FF,
    .dangerText = 0xFF281EA8,
    .logBackground = 0xFFF2FBFF,
    .dropTop = 0xFFFFFFFF,
    .dropBottom = 0xFFECF8FF,
    .dropTopActive = 0xFFC4E9FF,
    .dropBottomActive = 0xFFA6DDFF,
    .backdropTop = 0xFFD8E6ED,
    .extra28 = 0xFFE6EFF4,
    .backdropGlow = 0xFFA0C9E8,
    .extra30 = 0xFF452F2A,
    .extra31 = 0xFFFFFFFF,
    .warmLight = 0xFFCCF2FF,
    .coolLight = 0xFFFFFFFF,
};

const Palette darkPalette = {
    .background = 0xFF0F0705,
    .surface1 = 0xFF1C0E0A,
    .surface2 = 0xFF291711,
    .surface3 = 0xFF382018,
    .surface4 = 0xFF4C2D23,
    .text = 0xFFFAF4F1,
    .text2 = 0xFFC4ADA3,
    .text3 = 0xFF897066,
    .accent = 0xFF23A6F6,
    .accent2 = 0xFF5EC6FF,
    .onAccent = 0xFF06121A,
    .success = 0xFFC6DB3D,
    .warning = 0xFF4BD2F2,
    .danger = 0xFF4D48E5,
    .tint = 0xFFFFFFFF,
    .shadow = 0xFF000000,
    .scrim = 0xB40C0503,
    .dangerSurface = 0xFF16122A,
    .successSurface = 0xFF20220F,
    .dangerFill = 0xFF18143A,
    .dangerFillHover = 0xFF1F1A4A,
    .dangerText = 0xFFC9C9FF,
    .logBackground = 0xFF140A07,
    .dropTop = 0xFF24130E,
    .dropBottom = 0xFF1C0E0A,
    .dropTopActive = 0xFF0E2A3A,
    .dropBottomActive = 0xFF0A1E2A,
    .backdropTop = 0xFF24100B,
    .extra28 = 0xFF160A07,
    .backdropGlow = 0xFF632F1E,
    .extra30 = 0xFF0F0705,
    .extra31 = 0xFF3F2016,
    .warmLight = 0xFF7AD2FF,
    .coolLight = 0xFFEEC8B2,
};

// A copy, so writing to it leaves the dark table that blendPalette reads unchanged.
Palette palette = darkPalette;

namespace {

using gfx::clamp01;

// Needs t in 0..1: beyond that a byte could pass 255 and spill into the next channel, or go
// negative, where the conversion to unsigned is undefined. Bytes 10 and 20 at t = 0.25 give 12.5 +
// 0.5 = 13.
uint32_t mixClamped(uint32_t a, uint32_t b, float t) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        float x = float((a >> shift) & 0xFF);
        float y = float((b >> shift) & 0xFF);
        out |= uint32_t(x + (y - x) * t + 0.5f) << shift;
    }
    return out;
}

}  // namespace

Palette blendPalette(float t) {
    t = clamp01(t);
    Palette out{};
    for (std::size_t i = 0; i < Palette::slotCount; ++i) {
        // Light is the first operand, so t = 0 yields the light table and t = 1 the dark one.
        out.slot(i) = mixClamped(lightPalette.slot(i), darkPalette.slot(i), t);
    }
    return out;
}

uint32_t mixColor(uint32_t a, uint32_t b, float t) {
    t = clamp01(t);
    // The ends come out exactly as a and b; they are the common case (nothing
    // hovered, a switch at rest), so they skip the byte loop.
    if (t == 0) return a;
    if (t == 1) return b;
    return mixClamped(a, b, t);
}

uint32_t withAlpha(uint32_t c, float f) {
    // Clamped after the multiplication, so f above 1 can raise a partial alpha, up to 255. An
    // opaque colour with f = 0.5 gets trunc(127.5 + 0.5) = 128.
    float a = clamp01(float(c >> 24) / 255.0f * f);
    return withAlphaByte(c, uint32_t(a * 255.0f + 0.5f));
}

}  // namespace ui
