// Design sizes that mean one thing on many screens: the text sizes of the
// type roles, the line factors of paragraphs and the gap after a paragraph.
// A number used once stays at its call; these are the ones a change of look
// must find in one place.
// Any thread (constants). Nothing here fails.
//
// Lengths and text sizes are logical pixels: multiply by ui::Context::scale
// when drawing (`ui::style.bodySize * s`). Line factors are plain ratios.
#pragma once

namespace ui {

struct Style {
    // Body and Strong text of paragraphs, rows, list titles and toasts.
    float bodySize = 14.5f;
    // Secondary lines: captions, descriptions, paths, tabs and tooltips.
    float smallSize = 13;
    // Caps labels and pills (Strong).
    float capsSize = 11.5f;
    // Paragraph line spacing: line height = ceil(size x factor).
    float lineFactor = 1.45f;
    // Tighter spacing of label-value rows, status messages and footers.
    float tightLineFactor = 1.4f;
    // Space after a paragraph in a sheet's body.
    float paragraphGap = 8;
};

inline constexpr Style style{};

}  // namespace ui
