// The client-drawn window frame: hit test, pointer tracking over the frame,
// the frame's buttons and the choice of the mouse cursor.
#include "platform/linux/backend.h"
#include "platform/sysutil.h"
#include "platform/window.h"
#include "platform/window_internal.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace platform {

std::unique_ptr<linux_::Backend> backend;
FrameRegions frameRegions;
CursorShape cursorRequest = CursorShape::Default;
int appliedCursor = static_cast<int>(CursorShape::Default);
bool pointerInWindow = false;
float lastPointerX = 0, lastPointerY = 0;

namespace {

// Cursor of each frame hit, by FrameHit (Client unused).
constexpr CursorShape kFrameCursor[] = {
    CursorShape::Default,  CursorShape::Default,  CursorShape::ResizeN,  CursorShape::ResizeS,
    CursorShape::ResizeW,  CursorShape::ResizeE,  CursorShape::ResizeNW, CursorShape::ResizeNE,
    CursorShape::ResizeSW, CursorShape::ResizeSE,
};

void applyCursor(float x, float y) {
    if (!backend) return;
    CursorShape shape = effectiveCursor(x, y);
    if (static_cast<int>(shape) == appliedCursor) return;
    appliedCursor = static_cast<int>(shape);
    backend->setCursor(shape);
}

bool anyButtonDown() {
    return input.buttonDown[0] || input.buttonDown[1] || input.buttonDown[2];
}

// Pointer events held for the next frame. The toolkit resolves hover from
// the frame before, so a frame takes one step of the pointer at a time: a
// press or release after the pointer moved in this frame, a move after a
// button changed and a press of a button that already changed wait, with
// every pointer event after them, for the next frame (a press and its
// release in one frame are one click to the toolkit). A press then lands on
// what was under the pointer when it went down, however the events came
// bunched (a touch tap, xdotool, a slow frame).
struct HeldEvent {
    enum Kind : std::uint8_t { Move, Leave, Button, Scroll } kind;
    MouseButton button = MouseButton::Left;
    bool down = false;
    float x = 0, y = 0;  // Move and Button; Scroll: x is the notches
};
std::vector<HeldEvent> held;
bool frameMoved = false;        // the client's pointer moved in this frame
std::uint8_t frameButtons = 0;  // bit per MouseButton changed in this frame

bool movesPointer(float x, float y) {
    return !pointerInWindow || x != lastPointerX || y != lastPointerY;
}

void hold(const HeldEvent& event) {
    held.push_back(event);
    input.dirty = true;
}

}  // namespace

FrameHit hitTest(float x, float y) {
    if (!input.maximized) {
        float side = std::roundf(6.0f * input.scale);
        float top = std::fmax(3.0f, std::roundf(0.5f * side));
        float w = static_cast<float>(input.width), h = static_cast<float>(input.height);
        // The top band is thinner; corners take the band of their vertical edge.
        if (x < side && y < top) return FrameHit::TopLeft;
        if (y < top && x >= w - side) return FrameHit::TopRight;
        if (x < side && y >= h - side) return FrameHit::BottomLeft;
        if (x >= w - side && y >= h - side) return FrameHit::BottomRight;
        if (y < top) return FrameHit::Top;
        if (y >= h - side) return FrameHit::Bottom;
        if (x < side) return FrameHit::Left;
        if (x >= w - side) return FrameHit::Right;
    }
    if (frameRegions.exclude.contains(x, y)) return FrameHit::Client;
    for (const FrameRect& r : frameRegions.excludeList)
        if (r.contains(x, y)) return FrameHit::Client;
    if (frameRegions.caption.contains(x, y)) return FrameHit::Caption;
    return FrameHit::Client;
}

void setFrameRegions(const FrameRegions& regions) {
    frameRegions = regions;
}

CursorShape effectiveCursor(float x, float y) {
    FrameHit hit = hitTest(x, y);
    if (hit != FrameHit::Client) return kFrameCursor[static_cast<int>(hit)];
    if (cursorRequest == CursorShape::Pointer || cursorRequest == CursorShape::Text)
        return cursorRequest;
    return CursorShape::Default;
}

void setCursor(CursorShape shape) {
    if (shape == cursorRequest) return;
    cursorRequest = shape;
    if (backend && pointerInWindow) applyCursor(lastPointerX, lastPointerY);
}

void onPointerMove(float x, float y) {
    if (!held.empty() || (frameButtons != 0 && movesPointer(x, y))) {
        hold({.kind = HeldEvent::Move, .x = x, .y = y});
        return;
    }
    const bool wasInside = input.mouseInside;
    const float wasX = input.mouseX, wasY = input.mouseY;
    lastPointerX = x;
    lastPointerY = y;
    pointerInWindow = true;
    if (!anyButtonDown() && hitTest(x, y) != FrameHit::Client) {
        // Over the frame: the client sees the pointer leave, once.
        if (input.mouseInside) {
            input.mouseInside = false;
            input.mouseX = input.mouseY = kPointerOutside;
            input.dirty = true;
        }
    } else {
        // A drag that began in the client keeps reporting over the frame.
        input.mouseX = x;
        input.mouseY = y;
        input.mouseInside = true;
        input.dirty = true;
    }
    if (input.mouseInside != wasInside || input.mouseX != wasX || input.mouseY != wasY)
        frameMoved = true;
    applyCursor(x, y);
}

void onPointerLeave() {
    if (!held.empty() || frameButtons != 0) {
        hold({.kind = HeldEvent::Leave});
        return;
    }
    if (input.mouseInside) frameMoved = true;
    pointerInWindow = false;
    input.mouseInside = false;
    input.mouseX = input.mouseY = kPointerOutside;
    appliedCursor = -1;  // the first choice after the return is always applied
    input.dirty = true;
}

void onButton(MouseButton button, bool down, float x, float y) {
    onPointerMove(x, y);
    const int b = static_cast<int>(button);
    const bool wasDown = input.buttonDown[b];
    const auto bit = static_cast<std::uint8_t>(1u << b);
    if (!held.empty() || (down != wasDown && (frameMoved || (down && (frameButtons & bit) != 0)))) {
        hold({.kind = HeldEvent::Button, .button = button, .down = down, .x = x, .y = y});
        return;
    }
    if (down && !wasDown) input.buttonPressed[b] = true;
    if (!down && wasDown) input.buttonReleased[b] = true;
    if (down != wasDown) frameButtons |= bit;
    input.buttonDown[b] = down;
    input.dirty = true;
}

bool holdScroll(float notches) {
    if (held.empty()) return false;
    hold({.kind = HeldEvent::Scroll, .x = notches});
    return true;
}

void startPointerFrame() {
    frameMoved = false;
    frameButtons = 0;
    std::vector<HeldEvent> events;
    events.swap(held);
    for (const HeldEvent& e : events) {
        switch (e.kind) {
        case HeldEvent::Move: onPointerMove(e.x, e.y); break;
        case HeldEvent::Leave: onPointerLeave(); break;
        case HeldEvent::Button: onButton(e.button, e.down, e.x, e.y); break;
        case HeldEvent::Scroll: onScroll(e.x); break;
        }
    }
}

void dropHeldPointerEvents() {
    held.clear();
}

bool onFrameButton(MouseButton button, float x, float y) {
    if (!backend) return false;
    FrameHit hit = hitTest(x, y);
    if (hit == FrameHit::Client) return false;
    if (hit == FrameHit::Caption && button == MouseButton::Right) {
        backend->showWindowMenu(x, y);
    } else if (hit == FrameHit::Caption && button == MouseButton::Left) {
        double t = now();
        // A double click needs an earlier click: -1 means none.
        if (input.lastCaptionClick >= 0 && t - input.lastCaptionClick <= input.doubleClickTime) {
            input.lastCaptionClick = -1;  // a third click starts over
            backend->toggleMaximize();
        } else {
            input.lastCaptionClick = t;
            backend->beginMove();
        }
    } else if (button == MouseButton::Left) {
        backend->beginResize(hit);
    }
    return true;
}

void resetWindowStateForTests() {
    backend.reset();
    resetInputForTests();
    frameRegions = FrameRegions{};
    cursorRequest = CursorShape::Default;
    appliedCursor = static_cast<int>(CursorShape::Default);
    pointerInWindow = false;
    lastPointerX = lastPointerY = 0;
    held.clear();
    frameMoved = false;
    frameButtons = 0;
}

}  // namespace platform
