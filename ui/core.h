// Toolkit core: the immediate-mode frame state (`ui::ctx`), widget ids, the
// per-id state store, interaction (hover, press, click, keyboard focus),
// input layers and disabled regions, smoothing and springs, redraw requests
// and tooltips.
//
// Every widget is a function called in each frame it appears; between frames
// only the per-id `ui::WidgetState` and this frame state survive. Sizes are
// design units times `ctx.scale`; times are seconds; colours RGBA8 words.
// UI thread only. Nothing here fails: an unbalanced pop changes nothing, and
// endFrame reports any stack a frame left unbalanced (see unbalancedStack).
#pragma once

#include "gfx/draw_list.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ui {

using Id = uint64_t;

// Claimed by blockHover: no widget reacts to it.
inline constexpr Id hoverBlockerId = 1;

using Vec2 = gfx::Vec2;

struct Spring {
    float x = 0;
    float v = 0;
    float target = 0;
    bool initialised = false;
};

struct WidgetState {
    float hover = 0;  // 0..1, animated by interact
    float press = 0;  // 0..1, animated by interact
    float focus = 0;  // focus-ring amount 0..1
    float value = 0;  // one animated value of the widget's own
    Spring spring;    // the choice controls' spring
    int current = -1;
    int previous = -1;
    uint64_t lastFrame = 0;
    bool fresh = true;  // unseen in the previous frame: just created or reset
};

struct Tooltip {
    Id id = 0;
    double start = 0;
    std::string text;  // English; translated when drawn
    Vec2 anchorPos;    // window pixels, offset included
    Vec2 anchorSize;
};

struct Interaction {
    bool hovered = false;
    bool held = false;
    bool clicked = false;
    bool rightClicked = false;
    bool pressed = false;
    bool focused = false;
    WidgetState* state = nullptr;  // valid until the state store changes
};

struct Context {
    // --- set by the shell ---
    float scale = 1;
    // --- clocks ---
    float dt = 0;
    double animClock = 0;  // sum of the frames' dt: looping and staged animations
    double now = 0;        // the shell's frame time: delays, wake-ups
    uint64_t frame = 0;
    float motion = 1;  // 0: every smoothing and spring jumps to its target
    // --- hover and press (hover is resolved one frame late) ---
    Id lastHover = 0;
    Id hoverCandidate = 0;
    Id active = 0;
    // --- input capture: asked for in this frame, and in force in this
    // frame (asked for in the last one) ---
    bool captureAsked = false;
    bool captured = false;
    // --- keyboard focus ---
    Id focused = 0;
    bool focusVisible = false;
    bool focusMoved = false;  // Tab moved the focus in this frame
    std::vector<Id> focusables;
    std::vector<Id> prevFocusables;
    // --- scroll areas: the innermost one being drawn, and the area that
    // holds the widget Tab moved to, with its box (window pixels) ---
    Id scrollArea = 0;
    Id revealArea = 0;
    gfx::Box revealBox;
    // --- input layers and disabled regions ---
    int layer = 0;
    int topLayer = 0;
    int maxLayer = 0;
    int disabledDepth = 0;
    // --- redraw requests, read by the shell after endFrame ---
    bool animating = false;
    double wakeAt = 0;  // 0: none
    // --- requests of this frame ---
    int cursor = 0;  // platform::CursorShape; only Default and Pointer
    Tooltip tooltip;
    // --- per-id state and id scopes ---
    std::unordered_map<Id, WidgetState> widgetStates;
    std::vector<Id> idStack;
    // --- frame guards: a pop that found nothing to pop in this frame ---
    bool idPoppedEmpty = false;
    bool layerPoppedEmpty = false;
    bool disabledPoppedEmpty = false;
};

extern Context ctx;
extern std::unordered_map<Id, WidgetState>& widgetStates;
extern std::vector<int> layerStack;

// --- frame (interaction.cpp) ---
// dt is expected clamped to at most 0.1 s by the caller.
void beginFrame(float dt, double now);
// Draws the tooltip, applies the cursor request, collects stale widget state,
// then checks the stacks: an unbalanced frame aborts with the stack's name in
// debug and sanitizer builds and is logged once in release builds.
void endFrame();
// The first stack the frame so far left unbalanced (a push not popped, or a
// pop of an empty stack): the draw list's "clip", "opacity" or "offset"
// (gfx::unbalancedStack), then "id", "layer" or "disabled"; null when all
// are balanced.
const char* unbalancedStack();

// max(1, floor(scale)): the hairline width of one-pixel borders.
float integerScale();
// All four corners rounded by r.
inline gfx::Radii corners(float r) {
    return {r, r, r, r};
}

// --- ids (core.cpp): 64-bit FNV-1a over the label's bytes under the current scope ---
Id idOf(std::string_view label);
Id idOf(std::string_view label, int index);
void pushId(std::string_view label);
void pushId(int index);
void popId();
// The part of a label that is shown: everything before the first "##".
std::string_view visibleLabel(std::string_view label);

// --- per-id state (core.cpp): created when missing, reset when unseen last frame ---
WidgetState& widgetState(Id id);

// --- interaction and hit tests (interaction.cpp; pos and size in local coordinates) ---
Interaction interact(Id id, bool focusable, bool enabled, Vec2 pos, Vec2 size);
bool mouseIn(Vec2 pos, Vec2 size);
void blockHover(Vec2 pos, Vec2 size);
bool canInteract();
// An input capture (a key binding cell waiting for its key) owns the next
// frame's presses, wheel and keys: it asks in every frame it goes on, and
// in the frame after each ask no widget sees a press, click, right click or
// Enter/Space, Tab moves no focus and no scroll area takes the wheel, so a
// press that the capture takes acts on nothing else, even after its release.
// The capture reads platform::input itself.
void captureInput();
bool inputCaptured();

// --- layers and disabled regions (core.cpp) ---
void pushLayer(int n, bool raise);
void popLayer();
void beginDisabled();
void endDisabled();

// --- animation and redraw (core.cpp) ---
void smoothTo(float& v, float target, float rate);
// Damped unit-mass spring; true while it still moves.
bool springTo(Spring& s, float target, float stiffness, float dampingRatio);
void requestFrame();
void requestWakeAt(double t);

// --- tooltips (set in interaction.cpp, drawn by tooltip.cpp) ---
void setTooltip(Id id, std::string_view text, Vec2 pos, Vec2 size);

}  // namespace ui
