// The frame protocol and everything that reads the input record: hover,
// press, click and keyboard focus, hit tests, tooltips and the cursor request.
#include "gfx/draw_list.h"
#include "platform/window.h"
#include "ui/core.h"
#include "ui/core_internal.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace ui {

// Null selects reportUnbalancedFrame with frameGuardsAbort when endFrame finds an open stack.
FrameGuardHandler frameGuardHandler = nullptr;

// One missed pop shifts everything drawn after it: debug and sanitizer builds
// stop at the frame that did it.
#if !defined(NDEBUG) || defined(HBT_SANITIZED)
const bool frameGuardsAbort = true;
#else
const bool frameGuardsAbort = false;
#endif

namespace {

using platform::KeyCode;
using platform::MouseButton;

// In seconds on the ctx.now clock, counted from Tooltip::start.
constexpr double tooltipDelay = 0.55;

// The pointer in the rectangle (offset applied) and in the current clip;
// half-open on the far edges. Callers check the window and the layer.
bool pointerOver(Vec2 pos, Vec2 size) {
    const gfx::DrawList& dl = gfx::drawList;
    float mx = platform::input.mouseX;
    float my = platform::input.mouseY;
    float x0 = pos.x + dl.offset.x;
    float y0 = pos.y + dl.offset.y;
    // Written as a negated conjunction so that a NaN position or size counts as a miss.
    if (!(mx >= x0 && mx < x0 + size.x && my >= y0 && my < y0 + size.y)) return false;
    const gfx::Rect& c = dl.clip;
    // An inverted clip gets width 0 here, so the half-open test below rejects every point.
    float cw = c.x1 - c.x0 > 0 ? c.x1 - c.x0 : 0.0f;
    float ch = c.y1 - c.y0 > 0 ? c.y1 - c.y0 : 0.0f;
    return mx >= c.x0 && mx < c.x0 + cw && my >= c.y0 && my < c.y0 + ch;
}

// Walks last frame's focusables, because this frame's list is not built yet when beginFrame calls
// it. The list must not be empty: both ends are indexed and n is a divisor. beginFrame checks that
// first.
void moveFocus(bool backwards) {
    const std::vector<Id>& list = ctx.prevFocusables;
    const std::size_t n = list.size();
    std::size_t at = n;
    for (std::size_t i = 0; i < n; ++i) {
        if (list[i] == ctx.focused) {
            at = i;
            break;
        }
    }
    // Nothing focused, or the focused widget was not in last frame's list: Tab enters at the first
    // entry, Shift+Tab at the last.
    if (at == n) {
        ctx.focused = backwards ? list[n - 1] : list[0];
        return;
    }
    // An id drawn twice (a collision) stands in the list twice: step past its
    // copies, or Tab would stay on it.
    std::size_t next = at;
    for (std::size_t k = 0; k < n; ++k) {
        // Adding n before subtracting keeps the unsigned index from wrapping: with n = 3, going
        // back from 0 gives (0 + 3 - 1) % 3 = 2.
        next = backwards ? (next + n - 1) % n : (next + 1) % n;
        if (list[next] != ctx.focused) break;
    }
    ctx.focused = list[next];
}

[[gnu::noinline]] void recordItem(Id id, bool enabled, Vec2 pos, Vec2 size) {
    if (itemLog.items.size() >= ItemLog::kMaxItems) {
        ++itemLog.dropped;
        return;
    }
    ItemRecord& r = itemLog.items.emplace_back();
    r.id = id;
    if (auto it = itemLog.labels.find(id); it != itemLog.labels.end()) r.label = it->second;
    const gfx::Vec2 offset = gfx::drawList.offset;
    r.box = {{pos.x + offset.x, pos.y + offset.y}, size};
    // The layer is not considered, so a widget covered by a higher layer is still recorded as
    // enabled although interact ignores its input.
    r.enabled = enabled && ctx.disabledDepth == 0;
    r.focused = ctx.focused == id;
}

}  // namespace

void beginFrame(float dt, double now) {
    const platform::InputState& in = platform::input;
    ctx.dt = dt;
    ctx.animClock += dt;
    ctx.now = now;
    ++ctx.frame;
    ctx.motion = in.reduceMotion ? 0.0f : 1.0f;
    // Each live widget under the pointer overwrites hoverCandidate, so what remains after a whole
    // frame is the last one drawn, the topmost. It must be taken before the reset below.
    ctx.lastHover = ctx.hoverCandidate;
    ctx.hoverCandidate = 0;
    // Taken from the previous frame, since this frame's layers are unknown until drawn. A newly
    // opened layer therefore shuts out the ones below it from the next frame on.
    ctx.topLayer = ctx.maxLayer;
    ctx.layer = 0;
    ctx.maxLayer = 0;
    ctx.disabledDepth = 0;
    ctx.wakeAt = 0;
    ctx.cursor = 0;
    ctx.animating = false;
    ctx.idStack.clear();
    layerStack.clear();
    ctx.idPoppedEmpty = ctx.layerPoppedEmpty = ctx.disabledPoppedEmpty = false;
    if (itemLog.on) {
        itemLog.items.clear();
        itemLog.labels.clear();
        itemLog.dropped = 0;
    }
    // The finished list becomes the one Tab walks; clearing the other keeps its storage for reuse.
    std::swap(ctx.prevFocusables, ctx.focusables);
    ctx.focusables.clear();
    if (in.pressed(MouseButton::Left)) ctx.focusVisible = false;
    if (in.pressed(KeyCode::Tab) && !ctx.prevFocusables.empty()) {
        moveFocus(in.pressed(KeyCode::Tab, platform::kModShift));
        ctx.focusVisible = true;
    }
    // The release frame is let through so that interact can turn it into a click. If the pressed
    // widget is no longer drawn, its press ends here one frame later.
    if (ctx.active != 0 && !in.down(MouseButton::Left) && !in.released(MouseButton::Left)) {
        ctx.active = 0;
    }
}

// Hover takes two frames: the widget claims the pointer now and counts as hovered if it also won
// the previous frame. A press makes it active, and a release while it is active and hovered is a
// click. Call it in drawing order, as later claims win.
Interaction interact(Id id, bool focusable, bool enabled, Vec2 pos, Vec2 size) {
    const platform::InputState& in = platform::input;
    Interaction r;
    WidgetState& st = widgetState(id);
    r.state = &st;
    const bool live = enabled && ctx.disabledDepth == 0 && ctx.layer >= ctx.topLayer;
    if (live) {
        if (in.mouseInside && pointerOver(pos, size)) {
            ctx.hoverCandidate = id;
            r.hovered = ctx.lastHover == id;
        }
        // Widgets that are disabled or under the top layer are left out, so Tab skips them.
        if (focusable) ctx.focusables.push_back(id);
        if (r.hovered && in.pressed(MouseButton::Left)) {
            ctx.active = id;
            if (focusable) ctx.focused = id;
            r.pressed = true;
        }
        if (in.released(MouseButton::Left) && ctx.active == id) {
            // Releasing away from the widget ends the press without a click.
            r.clicked = r.hovered;
            ctx.active = 0;
        }
        r.held = ctx.active == id && in.down(MouseButton::Left);
        r.focused = ctx.focused == id;
        // Keys need a visible focus: a widget focused by the mouse does not react to Enter or
        // Space until Tab shows the ring.
        if (r.focused && ctx.focusVisible &&
            (in.pressed(KeyCode::Enter) || in.pressed(KeyCode::Space))) {
            r.clicked = true;
            // A key has no hold phase, so the press amount is set to full and then eases back.
            st.press = 1;
        }
    } else if (ctx.active == id) {
        // A widget that is disabled or covered during a press loses it, so the later release
        // cannot click.
        ctx.active = 0;
    }
    if (st.fresh) st.hover = st.press = st.focus = 0;
    smoothTo(st.hover, r.hovered ? 1.0f : 0.0f, r.hovered ? 22.0f : 12.0f);
    smoothTo(st.press, r.held ? 1.0f : 0.0f, r.held ? 40.0f : 14.0f);
    smoothTo(st.focus, ctx.focusVisible && r.focused ? 1.0f : 0.0f, 20.0f);
    if (r.hovered) {
        ctx.cursor = static_cast<int>(platform::CursorShape::Pointer);
        // Reported on the press of the right button, unlike the left click, which waits for the
        // release.
        r.rightClicked = in.pressed(MouseButton::Right);
    }
    if (itemLog.on) recordItem(id, enabled, pos, size);
    return r;
}

// Answers for this frame at once, and does not ask whether another widget lies on top as
// interact's hover does.
bool mouseIn(Vec2 pos, Vec2 size) {
    if (!canInteract() || !platform::input.mouseInside) return false;
    return pointerOver(pos, size);
}

void blockHover(Vec2 pos, Vec2 size) {
    // Takes the claim from widgets drawn before this call; one drawn afterwards can still claim
    // the pointer.
    if (mouseIn(pos, size)) ctx.hoverCandidate = hoverBlockerId;
}

void setTooltip(Id id, std::string_view text, Vec2 pos, Vec2 size) {
    if (id != ctx.lastHover || text.empty() || !canInteract()) return;
    Tooltip& tip = ctx.tooltip;
    // The delay restarts when the widget changes, not when its text does.
    if (id != tip.id) {
        tip.id = id;
        tip.start = ctx.now;
    }
    tip.text.assign(text);
    // Stored with the offset applied, because endFrame draws the tip after the caller's offset is
    // gone.
    tip.anchorPos = {pos.x + gfx::drawList.offset.x, pos.y + gfx::drawList.offset.y};
    tip.anchorSize = size;
}

void endFrame() {
    Tooltip& tip = ctx.tooltip;
    // Clearing the id makes the delay start anew when the pointer returns to the same widget.
    if (tip.id != 0 && tip.id != ctx.lastHover) {
        tip.id = 0;
        tip.text.clear();
    }
    if (!tip.text.empty()) {
        if (ctx.now - tip.start < tooltipDelay) {
            // Without this wake-up an idle window would have no frame in which to show the tip.
            requestWakeAt(tip.start + tooltipDelay);
        } else {
            drawTooltip();
        }
    }
    platform::setCursor(static_cast<platform::CursorShape>(ctx.cursor));
    collectWidgetStates();
    if (const char* stack = unbalancedStack()) {
        if (frameGuardHandler)
            frameGuardHandler(stack);
        else
            reportUnbalancedFrame(stack, frameGuardsAbort);
    }
}

// Returns the first unbalanced stack found. The popped-empty flags are needed because one pop too
// many leaves a stack empty, which looks balanced at the end of the frame.
const char* unbalancedStack() {
    if (const char* stack = gfx::unbalancedStack()) return stack;
    if (!ctx.idStack.empty() || ctx.idPoppedEmpty) return "id";
    if (!layerStack.empty() || ctx.layerPoppedEmpty) return "layer";
    if (ctx.disabledDepth != 0 || ctx.disabledPoppedEmpty) return "disabled";
    return nullptr;
}

void reportUnbalancedFrame(const char* stack, bool abortIt) {
    // Once per run: a screen that leaves a push open does so every frame.
    static bool logged = false;
    // The aborting path ignores the flag, so an earlier logged report cannot suppress it.
    if (logged && !abortIt) return;
    logged = true;
    std::fprintf(stderr, "error: a frame ended with the %s stack unbalanced\n", stack);
    if (abortIt) std::abort();
}

}  // namespace ui
