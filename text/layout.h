// Text layout: UTF-8 strings measured, drawn as Glyph instances of the draw
// list, cut with an ellipsis and wrapped into lines. Pens move in quarter
// pixels (one of four rasterised variants per glyph) and baselines snap to
// whole pixels; measuring sums the same advances and kerning that drawing
// uses, so a measured width is the drawn one.
//
// UI thread only. Before the fonts start widths are 0 and nothing is drawn.
// Invalid UTF-8 draws as U+FFFD; nothing here reports errors. Sizes become
// the pixel size pixelSize(size) of text/fonts.h.
//
// Translation: measureTranslated, drawTranslated, ellipsize and wrap take
// English text and translate it; measure, draw, drawGlyphCentered and
// ellipsizeShown never do, so a caller that measures and draws translates
// once and passes the same string to both (the toolkit's widgets do it
// through ui::ShownText).
#pragma once

#include "text/fonts.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace text {

// Decodes the code point at `position` and advances it. A stray continuation
// byte gives U+FFFD; a sequence cut short gives U+FFFD and leaves the position
// on the offending byte. Overlong forms and surrogates decode as their bits.
std::uint32_t decodeUtf8(std::size_t length, const char* bytes, std::size_t& position);

float measure(FontRole role, std::string_view text, float size);
float measureTranslated(FontRole role, std::string_view english, float size);
// Draws at the baseline; returns the pen position after the text.
float draw(FontRole role, std::uint32_t colour, std::string_view text, float size, float x,
           float baseline, float blur);
float drawTranslated(FontRole role, std::uint32_t colour, std::string_view english, float size,
                     float x, float baseline, float blur);
// One glyph with its bitmap's box centred on the point, snapped to pixels.
void drawGlyphCentered(FontRole role, std::uint32_t colour, std::uint32_t codePoint, float size,
                       float cx, float cy);
// The translated text, cut and ended with "…" when wider than `maxWidth`.
std::string ellipsize(FontRole role, std::string_view english, float size, float maxWidth);
// The same cut of a text already in the UI language (a translated text made
// into capitals, say), which is not translated again: "…" alone when not
// even one character and the ellipsis fit.
std::string ellipsizeShown(FontRole role, std::string shown, float size, float maxWidth);
// The translated text broken into lines no wider than `maxWidth` where
// possible: at newlines, between words, inside a long word preferably after
// "-", "/", "\" or "_". Linear in the text's length.
std::vector<std::string> wrap(FontRole role, std::string_view english, float size, float maxWidth);

}  // namespace text
