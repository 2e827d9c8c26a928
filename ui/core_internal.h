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

// The text a widget shows for an English text: the toolkit's one rule of
// translation, so that no widget translates twice or not at all. The text
// is translated; cut to a width, it is ellipsized and the cut text, as every
// cut or wrapped line (shownLines), is translated once more. In English
// translate changes nothing, so a text that needs no cut is the caller's
// own string, not a copy. Widgets measure and draw text() and nothing else.
class ShownText {
public:
    // Translated, not cut.
    explicit ShownText(std::string_view english) : english_(english) {
        if (i18n::language() != i18n::English) own(i18n::translate(english));
    }
    // Translated and cut to maxWidth in the role and size; width() is then
    // known without a second measure where fitting measured it.
    ShownText(text::FontRole role, std::string_view english, float size, float maxWidth)
        : english_(english) {
        if (i18n::language() == i18n::English) {
            const float width = text::measure(role, english, size);
            if (width <= maxWidth) {
                width_ = width;
                return;
            }
        }
        std::string cut = text::ellipsize(role, english, size, maxWidth);
        own(i18n::language() == i18n::English ? std::move(cut) : i18n::translate(cut));
    }
    ShownText(const ShownText&) = delete;
    ShownText& operator=(const ShownText&) = delete;

    std::string_view text() const { return owned_ ? std::string_view(store_) : english_; }
    // The width of text(): the one fitting measured, else measured now.
    float width(text::FontRole role, float size) const {
        return width_ >= 0 ? width_ : text::measure(role, text(), size);
    }

private:
    void own(std::string shown) {
        store_ = std::move(shown);
        owned_ = true;
    }
    std::string_view english_;
    std::string store_;
    bool owned_ = false;
    float width_ = -1;
};

// The English text wrapped to maxWidth (text::wrap), each line translated
// once more as ShownText does with a cut text.
inline std::vector<std::string> shownLines(text::FontRole role, std::string_view english,
                                           float size, float maxWidth) {
    std::vector<std::string> lines = text::wrap(role, english, size, maxWidth);
    if (i18n::language() != i18n::English)
        for (std::string& line : lines) line = i18n::translate(line);
    return lines;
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
