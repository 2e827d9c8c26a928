/*
 * Pins the palette tables and the colour arithmetic to exact values, with no renderer or toolkit
 * set up. Blending, mixing and alpha scaling are compared as whole integers, so a rounding change
 * of one step in one byte fails. Alpha is the top byte of each colour.
 */
#include "ui/palette.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Reads the shared live palette, so it holds only while no earlier test in the same process has
// left another table there.
TEST(Palette, LiveCopyStartsAsTheDarkTable) {
    EXPECT_EQ(ui::palette.background, 0xFF0F0705u);
    EXPECT_EQ(ui::palette, ui::darkPalette);
}

// Fixes the slot numbers themselves: a colour inserted in the middle would shift those after it.
TEST(Palette, SlotsAreInTableOrder) {
    EXPECT_EQ(ui::lightPalette.slot(0), ui::lightPalette.background);
    EXPECT_EQ(ui::lightPalette.slot(14), 0xC82A1814u);  // tint
    EXPECT_EQ(ui::darkPalette.slot(15), 0xFF000000u);   // shadow
    EXPECT_EQ(ui::darkPalette.slot(22), 0xFF140A07u);   // logBackground
    EXPECT_EQ(ui::darkPalette.slot(33), ui::darkPalette.coolLight);
    EXPECT_EQ(ui::darkPalette.coolLight, 0xFFEEC8B2u);
}

TEST(Palette, BlendEndsAreTheTablesBitForBit) {
    EXPECT_EQ(ui::blendPalette(0.0f), ui::lightPalette);
    EXPECT_EQ(ui::blendPalette(1.0f), ui::darkPalette);
    EXPECT_EQ(ui::blendPalette(-3.0f), ui::lightPalette);
    EXPECT_EQ(ui::blendPalette(7.0f), ui::darkPalette);
}

// The low byte of onAccent shows the rounding: (255 + 26) / 2 = 140.5 goes up to 141, 0x8D.
TEST(Palette, BlendRoundsEveryByteHalfUp) {
    ui::Palette mid = ui::blendPalette(0.5f);
    // onAccent: 0xFFFFFFFF light, 0xFF06121A dark.
    EXPECT_EQ(mid.onAccent, 0xFF83898Du);
    // tint: 0xC82A1814 light, 0xFFFFFFFF dark; alpha blends too.
    EXPECT_EQ(mid.tint >> 24, uint32_t((200 + 255) / 2.0 + 0.5));
    for (std::size_t i = 0; i < ui::Palette::slotCount; ++i) {
        for (int shift = 0; shift < 32; shift += 8) {
            int l = (ui::lightPalette.slot(i) >> shift) & 0xFF;
            int d = (ui::darkPalette.slot(i) >> shift) & 0xFF;
            int got = (mid.slot(i) >> shift) & 0xFF;
            // The sum is never negative, so the cast to int rounds down and the added 0.5 makes
            // that half up.
            EXPECT_EQ(got, int(l + (d - l) * 0.5 + 0.5)) << "slot " << i << " shift " << shift;
        }
    }
}

struct MixCase {
    uint32_t a, b;
    float t;
    uint32_t want;
};

// In the last case the top byte is 255 * 0.75 = 191.25, so 0xBF, and the next is 255 * 0.25 =
// 63.75, so 0x40.
TEST(Palette, MixColor) {
    const MixCase cases[] = {
        {.a = 0x00000000, .b = 0xFFFFFFFF, .t = 0.5f, .want = 0x80808080},
        {.a = 0x11223344, .b = 0xAABBCCDD, .t = 1.7f, .want = 0xAABBCCDD},
        {.a = 0x11223344, .b = 0xAABBCCDD, .t = -0.2f, .want = 0x11223344},
        {.a = 0x11223344, .b = 0xAABBCCDD, .t = 0.0f, .want = 0x11223344},
        {.a = 0xFF0000FF, .b = 0x00FF0000, .t = 0.25f, .want = 0xBF4000BF},
    };
    for (const MixCase& c : cases) {
        EXPECT_EQ(ui::mixColor(c.a, c.b, c.t), c.want)
            << std::hex << c.a << " " << c.b << " " << c.t;
    }
}

// NaN fails every ordered comparison, so it can slip through a plain clamp, and converting it to
// an integer is undefined.
TEST(Palette, MixColorWithNanStaysAtTheFirstColour) {
    EXPECT_EQ(ui::mixColor(0x11223344, 0xAABBCCDD, __builtin_nanf("")), 0x11223344u);
}

TEST(Palette, WithAlphaScalesTheAlphaByteOnly) {
    EXPECT_EQ(ui::withAlpha(0xFFFFFFFF, 0.06f), 0x0FFFFFFFu);           // 15.3 -> 15
    EXPECT_EQ(ui::withAlpha(ui::lightPalette.tint, 0.06f) >> 24, 12u);  // 12.0 -> 12
    // The product is limited, not the factor: 128 * 2 = 256 becomes 255, where a factor cut to 1
    // would leave 0x80.
    EXPECT_EQ(ui::withAlpha(0x80123456, 2.0f), 0xFF123456u);
    EXPECT_EQ(ui::withAlpha(0x80123456, -1.0f), 0x00123456u);
    EXPECT_EQ(ui::withAlpha(0xFF000000, 0.67f), 0xAB000000u);  // 170.85 -> 171
}

TEST(Palette, FixedAlphaByteReplacesTheSlotsOwnAlpha) {
    EXPECT_EQ(ui::withAlphaByte(ui::lightPalette.tint, 41), 0x292A1814u);
    // A zero alpha is replaced too, where scaling would keep it at zero; 89 is 0x59.
    EXPECT_EQ(ui::withAlphaByte(0x00ABCDEF, 89), 0x59ABCDEFu);
}

}  // namespace
