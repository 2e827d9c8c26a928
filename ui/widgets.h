// Widgets of the toolkit: text in boxes and paragraphs, capitals labels,
// buttons and icon buttons; the segmented control, switch, option row, card
// and pill; the spinner, status icons, progress bars and rolling counters.
//
// Immediate mode: call every frame the widget is shown; it draws into the
// draw list and reports what the user did in this frame. The only state kept
// is the per-id `ui::WidgetState` (ui/core.h). English texts are translated
// when measured or drawn; a label's "##" suffix is part of its id and not
// shown. Sizes in pixels (design units times `ctx.scale`), positions and
// sizes in local coordinates. UI thread only; nothing fails.
#pragma once

#include "text/fonts.h"
#include "ui/core.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace ui {

enum class Align : int { Left = 0, Centre = 1, Right = 2 };  // any other value: right
enum class ButtonStyle : int { Primary = 0, Secondary = 1, Ghost = 2, Danger = 3 };
enum class Status : int {
    Checking = 0,
    Good = 1,
    Warning = 2,
    Missing = 3,
    Failed = 4,
    Running = 5
};

// The baseline that centres one line of the role at the size on centreY.
float centredBaseline(text::FontRole role, float size, float centreY);

// --- text and buttons ---

// One line, cut with an ellipsis to the box width, aligned, centred vertically.
void textInBox(text::FontRole role, uint32_t colour, std::string_view text, Align align, float size,
               Vec2 pos, Vec2 boxSize);
// Lines of the wrapped text times ceil(size * lineFactor); 0 for an empty text.
float wrappedHeight(text::FontRole role, std::string_view text, float size, float maxWidth,
                    float lineFactor);
// Draws the wrapped text; returns the height drawn.
float paragraph(text::FontRole role, uint32_t colour, std::string_view text, float size, Vec2 pos,
                float maxWidth, float lineFactor);
// Letter-spaced capitals line (Strong, 11.5s) with its top at y.
void capsLabel(uint32_t colour, std::string_view text, float x, float y);
// The width a button with this content needs; fontSize 0 means the body size.
float buttonWidth(std::string_view label, uint32_t icon, text::FontRole role,
                  std::string_view badge, float fontSize = 0);
// True in the frame it was clicked (never when disabled).
bool button(std::string_view label, ButtonStyle look, uint32_t icon, bool enabled,
            text::FontRole role, Vec2 pos, Vec2 size, float fontSize = 0,
            std::string_view badge = {});
// The same under an id of the caller's: a button whose label changes when
// it is pressed ("Show details", "Hide details") stays one widget and keeps
// the keyboard focus.
bool button(Id id, std::string_view label, ButtonStyle look, uint32_t icon, bool enabled,
            text::FontRole role, Vec2 pos, Vec2 size, float fontSize = 0,
            std::string_view badge = {});
// Square icon button with a tooltip; iconSize 0 means 15s.
bool iconButton(std::string_view idLabel, uint32_t icon, std::string_view tooltip, bool enabled,
                Vec2 pos, Vec2 size, float iconSize = 0);

// --- choice controls and containers ---

// A disabled choice control, switch, option row or slider is drawn at this
// opacity (buttons at 0.45): it must not look as if it could be changed.
inline constexpr float kDisabledControlOpacity = 0.5f;

// One of several labels with a sliding highlight; true when `selected` changed.
bool segmented(std::string_view label, std::span<const std::string_view> options, int& selected,
               bool enabled, Vec2 pos, Vec2 size);
// On/off switch at the right end of the rectangle; true when flipped.
bool toggle(std::string_view label, bool& value, bool enabled, Vec2 pos, Vec2 size);
// Radio-style row with a title and an optional description; true when clicked.
bool choiceRow(std::string_view label, std::string_view title, std::string_view description,
               Vec2 pos, Vec2 size, bool selected, bool enabled);
// Raised card; fill 0 means surface2, stripe 0 none.
void card(uint32_t fill, uint32_t stripe, Vec2 pos, Vec2 size);
float pillWidth(std::string_view text);
void pill(std::string_view text, uint32_t colour, Vec2 pos, Vec2 size);

// --- status and progress ---

void spinner(uint32_t colour, float cx, float cy, float radius, float thickness);
// The icon of a status, cross-fading when the id's status changes.
void statusIcon(Id id, Status status, int step, float cx, float cy, float size);
// One status icon at an appearance of 0..1 (pop-in, draw-on).
void drawStatusIcon(Status status, int step, float cx, float cy, float size, float appear);
// fraction 0..1, or negative for an indeterminate bar.
void progressBar(Id id, uint32_t colour, uint32_t endColour, Vec2 pos, Vec2 size, float fraction);
// The number with its digits rolling to a new value; returns the width drawn.
float rollingNumber(Id id, text::FontRole role, uint32_t colour, int value, float fontSize, float x,
                    float baseline);

}  // namespace ui
