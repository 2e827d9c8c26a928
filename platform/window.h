// The window and input state of the launcher: one process-wide record,
// `platform::input`, written only through the sink functions below (which the
// window-system backends call from their dispatch) and read by everyone once
// per frame. Also the client-drawn frame (hit test, frame buttons, cursor
// choice), the event wait and wake, and opening the window.
//
// Thread: everything here runs on the UI thread, except `wake`, which any
// thread may call. Failure: no sink can fail; `openWindow` reports through its
// result and error text and never leaves a half-open backend.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

enum class MouseButton : int { Left = 0, Right = 1, Middle = 2 };

// Windows-style virtual-key numbers: the index into `InputState::keyPressed`.
// Every key the platform reports has its name here; all translation from the
// window system's keysyms happens in platform/.
enum class KeyCode : int {
    Back = 8,
    Tab = 9,
    Enter = 13,
    Shift = 16,
    Control = 17,
    Alt = 18,
    CapsLock = 20,
    Escape = 27,
    Space = 32,
    PageUp = 33,
    PageDown = 34,
    End = 35,
    Home = 36,
    Left = 37,
    Up = 38,
    Right = 39,
    Down = 40,
    Insert = 45,
    Delete = 46,
    D0 = 48,
    D1,
    D2,
    D3,
    D4,
    D5,
    D6,
    D7,
    D8,
    D9,
    A = 65,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    // The keypad's digits by their key, whatever Num Lock says.
    Numpad0 = 96,
    Numpad1,
    Numpad2,
    Numpad3,
    Numpad4,
    Numpad5,
    Numpad6,
    Numpad7,
    Numpad8,
    Numpad9,
    Multiply = 106,
    Add = 107,
    Subtract = 109,
    Decimal = 110,
    Divide = 111,
    F1 = 112,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    // One side's modifier: never reported here (either side gives Shift,
    // Control or Alt), but the game's key table takes these numbers too.
    LeftShift = 160,
    RightShift = 161,
    LeftControl = 162,
    RightControl = 163,
    LeftAlt = 164,
    RightAlt = 165,
    // The punctuation keys by the US layout's character.
    Semicolon = 186,
    Equals = 187,
    Comma = 188,
    Minus = 189,
    Period = 190,
    Slash = 191,
    Grave = 192,
    LeftBracket = 219,
    Backslash = 220,
    RightBracket = 221,
    Apostrophe = 222,
};

// Modifier bits of a key press (GLFW's numbers for the two).
inline constexpr std::uint8_t kModShift = 1, kModControl = 2;

enum class FrameHit : int {
    Client = 0,
    Caption = 1,
    Top = 2,
    Bottom = 3,
    Left = 4,
    Right = 5,
    TopLeft = 6,
    TopRight = 7,
    BottomLeft = 8,
    BottomRight = 9,
};

enum class CursorShape : int {
    Default = 0,
    Pointer = 1,
    Text = 2,
    ResizeN = 3,
    ResizeS = 4,
    ResizeW = 5,
    ResizeE = 6,
    ResizeNW = 7,
    ResizeNE = 8,
    ResizeSW = 9,
    ResizeSE = 10,
};
inline constexpr int kCursorShapeCount = 11;

// Window pixels; contains (px, py) when x <= px < x + width and y <= py < y + height.
struct FrameRect {
    float x = 0, y = 0, width = 0, height = 0;
    bool contains(float px, float py) const {
        return px >= x && px < x + width && py >= y && py < y + height;
    }
    bool operator==(const FrameRect&) const = default;
};

// What the title bar publishes each frame: the caption (drag to move) and the
// buttons and tabs inside it that belong to the client.
struct FrameRegions {
    FrameRect caption;
    FrameRect exclude;
    std::vector<FrameRect> excludeList;
};

inline constexpr float kPointerOutside = -1000000.0f;

struct InputState {
    // --- pointer ---
    float mouseX = kPointerOutside, mouseY = kPointerOutside;  // outside or over the frame
    bool mouseInside = false;
    bool buttonDown[3] = {};      // lasting, by MouseButton
    bool buttonPressed[3] = {};   // per frame
    bool buttonReleased[3] = {};  // per frame
    float scroll = 0;             // per frame, notches, positive = up

    // --- keyboard ---
    bool keyPressed[256] = {};  // per frame, by KeyCode; set again by every repeat
    // Per frame, by KeyCode: the modifiers held when the key went down, so a
    // modifier let go before the frame still counts. A key pressed more than
    // once in a frame has the modifiers of any of its presses.
    std::uint8_t keyMods[256] = {};
    // Control and Shift as the window system last reported them: what the
    // next key press takes. Readers of a press use its own `keyMods`.
    bool ctrl = false, shift = false;

    // --- file drops ---
    bool dragOver = false;
    std::vector<std::filesystem::path> droppedFiles;  // per frame, local files in list order

    // --- window ---
    std::int32_t width = 0, height = 0;  // client size in window pixels
    float scale = 1.0f;                  // window pixels per logical pixel
    float refreshRate = 60.0f;
    bool suspended = false;  // hidden or minimized: draw nothing
    bool maximized = false;
    bool focused = true;
    bool closeRequested = false;  // the shell reads and clears it
    // The display connection is gone: the window cannot be drawn or closed
    // through the server any more. Kept apart from `closeRequested`, which
    // would ask questions on a dead display.
    bool displayLost = false;
    bool dirty = true;  // something changed: draw a frame; the shell clears it
    // The window system changed something (input, a resize, an expose) since
    // the shell cleared it: that frame is drawn at once, not paced.
    bool windowChanged = false;

    // --- desktop preferences ---
    bool reduceMotion = false;
    bool preferDark = true;
    float doubleClickTime = 0.5f;  // seconds, caption double click
    double lastThemeRead = -1.0;   // `now` of the last theme read

    // --- core bookkeeping ---
    std::int32_t wakeFd = -1;  // the wake eventfd; read by other threads atomically
    double lastCaptionClick = -1.0;

    bool pressed(KeyCode k) const { return keyPressed[static_cast<int>(k)]; }
    // Pressed this frame with at least the modifiers `mods` held at the press.
    bool pressed(KeyCode k, std::uint8_t mods) const {
        return pressed(k) && (keyMods[static_cast<int>(k)] & mods) == mods;
    }
    bool down(MouseButton b) const { return buttonDown[static_cast<int>(b)]; }
    bool pressed(MouseButton b) const { return buttonPressed[static_cast<int>(b)]; }
    bool released(MouseButton b) const { return buttonReleased[static_cast<int>(b)]; }
};

extern InputState input;

// --- sinks (backends only; all set `dirty` unless noted) ---
void onPointerMove(float x, float y);
void onPointerLeave();
void onButton(MouseButton button, bool down, float x, float y);
// A press on the window frame; true when the frame used it and it must not
// reach onButton. Called for presses only.
bool onFrameButton(MouseButton button, float x, float y);
void onScroll(float notches);
// `keysym` is the key's first level, or its second when that is a keypad
// digit (`keySymOfKey`, window_internal.h); a press keeps the
// modifiers last given to onModifiers, which the backends report before the
// key's own event.
void onKey(std::uint32_t keysym, bool down);
void onModifiers(bool ctrl, bool shift);  // does not set `dirty`
void onFocus(bool focused);
void releaseAll();
void onDragEnter();
void onDragMove();
void onDragLeave();
void onDrop(const std::string& uriList);
void onResize(std::int32_t width, std::int32_t height, bool maximized);
void onScale(float scale);  // ignored unless above 0 and different
void onSuspended(bool suspended);
void onCloseRequest();
void onDisplayLost();
void requestRedraw();

// --- frame, cursor, frame reset ---
FrameHit hitTest(float x, float y);
void setFrameRegions(const FrameRegions& regions);
void setCursor(CursorShape shape);  // the toolkit's request, once per frame
void clearFrameInput();             // resets the per-frame fields
// The function that draws and presents one frame; null removes it. Run at once
// on size changes while `liveResizeRedraw` is set.
void setRedrawCallback(void (*callback)());
extern bool liveResizeRedraw;

// --- desktop preferences ---
void refreshTheme();  // dark theme and reduced motion from the desktop portal
bool themeFromPortal();

// --- window, wait and wake ---
// Opens the window (hidden) with the first backend that works. Sizes are
// logical pixels. False with `error` set when none works.
bool openWindow(const char* title, std::int32_t width, std::int32_t height, std::int32_t minWidth,
                std::int32_t minHeight, std::string& error);
// Sleeps until window input, a wake, a key repeat or the timeout, then handles
// what is pending. A negative timeout waits without limit.
void waitEvents(double timeoutSeconds);
void pollEvents();  // handles what is pending without waiting
void wake();        // any thread: ends the UI thread's wait
// Creates the wake eventfd when there is none yet (openWindow and waitEvents
// do it too); a run without a window calls it before installing the wake
// hook.
void createWakeDescriptor();
// (The fractional sleep of the frame pacing is sleepSeconds in sysutil.h.)

// Forwarders to the open window; each does nothing without one.
void showWindow();  // once, after the first frame was presented
void closeWindow();
struct SurfaceTarget;
const SurfaceTarget* surfaceTarget();
void minimizeWindow();
void toggleMaximize();
void activateWindow();
// Whether the open window, once minimised, can be raised again by
// activateWindow; false without a window.
bool canActivateWindow();
// "x11:<hex id>" for a portal's parent window; empty when there is none.
std::string parentWindowHandle();

}  // namespace platform
