// Toolkit internals shared by the toolkit's files and its tests only.
#pragma once

#include "i18n/i18n.h"
#include "text/layout.h"
#include "ui/core.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace ui {

// A frame step longer than this (10 s) is cut, so a wild dt cannot hang a spring.
inline constexpr int maxSpringSubSteps = 2400;

// Number of sub-steps of at most 1/240 s that one spring update takes for dt.
int springSubSteps(float dt);

// The state-store collection of endFrame: every 120 frames, drops entries
// unseen for more than 600 frames.
void collectWidgetStates();

// translate() of a text the caller already owns (a cut or wrapped line that
// passes translate once more): in English translate returns its text
// unchanged, so the string is kept there instead of copied.
inline void translateInPlace(std::string& text) {
    if (i18n::language() != i18n::English) text = i18n::translate(text);
}

// The width of an English text that fits in maxWidth as it is, else -1:
// such a text is drawn from the caller's string with one measure, where
// ellipsize would measure it and return a copy.
inline float widthAsIs(text::FontRole role, std::string_view source, float size, float maxWidth) {
    if (i18n::language() != i18n::English) return -1;
    const float width = text::measure(role, source, size);
    return width <= maxWidth ? width : -1;
}

// translate() of a text used at once: in English the caller's text itself,
// which translate would only copy; otherwise the translation, kept in `store`.
inline std::string_view translated(std::string_view english, std::string& store) {
    if (i18n::language() == i18n::English) return english;
    store = i18n::translate(english);
    return store;
}

// An amount 0..1 as an alpha byte: trunc(clamp(f, 0, 1) * 255 + 0.5).
uint32_t alphaByte(float f);

// The keyboard focus ring of the widgets: accent at 0.85 x focus, width 2s,
// around the box already grown by the caller; nothing below 0.01 or when the
// box is empty.
void focusRing(float focus, Vec2 pos, Vec2 size, float radius);

// The tooltip's own animation state: the id of "#tooltip" at the top scope,
// whatever a screen left on the id stack.
inline constexpr Id tooltipStateId = 0x827F7D35B54D9564ull;

// Draws the pending tooltip (endFrame, once its delay has passed).
void drawTooltip();

// How many lines the last logView call drew (measured and laid out), for
// tests of its visible-lines rule; glyphs outside the clip are culled anyway.
extern std::size_t logLinesDrawn;

// What endFrame does with an unbalanced frame: null (the product) aborts
// with the stack's name in debug and sanitizer builds and logs it once in
// release builds; tests install their own to fail the frame instead.
using FrameGuardHandler = void (*)(const char* stack);
extern FrameGuardHandler frameGuardHandler;
// The build's own reaction: abort, or log once; `abortIt` picks. Debug and
// sanitizer builds abort (frameGuardsAbort), release builds log.
void reportUnbalancedFrame(const char* stack, bool abortIt);
extern const bool frameGuardsAbort;

// Find-by-label, for tests: while `on`, every widget that takes input
// (every ui::interact) is recorded as it is drawn, under the label its id
// was made from (the last ui::idOf of that id in the frame; empty when the
// id was made otherwise). Off in the product: one branch per idOf and
// interact. Bounded: past kMaxItems a frame's further widgets are only
// counted in `dropped`, and labels past kMaxItems are not kept.
struct ItemRecord {
    Id id = 0;
    std::string label;     // the whole label, "##" suffix included; bytes as given
    gfx::Box box;          // window pixels, offset applied
    bool enabled = false;  // the widget's own flag and no disabled region open
    bool focused = false;  // holds the keyboard focus
};
struct ItemLog {
    static constexpr std::size_t kMaxItems = 4096;
    bool on = false;
    std::vector<ItemRecord> items;  // this frame's, in drawing order
    std::size_t dropped = 0;        // widgets past kMaxItems this frame
    std::unordered_map<Id, std::string> labels;
};
extern ItemLog itemLog;
// Called by idOf while the log is on.
void noteLabel(Id id, std::string_view label);

// Back to the start values: context, state store, layer stack.
void resetContext();

}  // namespace ui
