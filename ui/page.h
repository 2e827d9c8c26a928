// Page pieces: the entrance of a section or list item (a fade and a short
// rise on a cubic ease-out), the page heading and the caption/value row.
// UI thread only; nothing fails.
#pragma once

#include "ui/core.h"

#include <cstdint>
#include <string_view>

namespace ui {

// The entrance amount e = 1 - (1 - t)^3 of something that starts entering
// `delay` seconds after `start` (animClock seconds), t = (animClock - start
// - delay) / 0.45 clamped to 0..1; 1 at once with motion off. Asks for a
// frame until it is 1.
float appearAmount(double start, double delay);
// Draws what follows at opacity e and lowered by round(distance x scale x
// (1 - e)), distance in design units. Pair with endAppear.
void beginAppearAt(double start, double delay, float distance);
// beginAppearAt for list item `index`, which starts 0.04 s after the one
// before it.
void beginAppear(int index, double start, float distance);
void endAppear();

// Eyebrow (may be empty), title and body (may be empty); returns the y below.
float pageHeading(std::string_view eyebrow, uint32_t eyebrowColour, std::string_view title,
                  Vec2 pos, Vec2 size, std::string_view body);
// Caption on the left, wrapped value beside it; value colour 0 means `text`.
// Returns the row's height.
float labelValueRow(std::string_view caption, std::string_view value, uint32_t valueColour,
                    Vec2 pos, Vec2 size);

}  // namespace ui
