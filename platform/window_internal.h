// Test hooks and pure rules of the window core; only platform/ and its tests
// include this.
#pragma once

#include "platform/window.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::linux_ {
class Backend;
}

namespace platform {

// Keysym (X numbering) to KeyCode; -1 when unmapped.
int keyCodeFor(std::uint32_t keysym);
// The keysym that names a key, from its first two shift levels: the second
// when it is a keypad digit or decimal point, else the first.
std::uint32_t keySymOfKey(std::uint32_t firstLevel, std::uint32_t secondLevel);

// Local files named by a text/uri-list. `hostName` is this machine's name:
// besides an empty host and "localhost" the only one taken as local.
std::vector<std::filesystem::path> parseUriList(std::string_view text, std::string_view hostName);
// The local path one file:// URI names (host empty, "localhost" or
// `hostName`); false for other hosts, "%00" and an empty path.
bool localPathFromUri(std::string_view uri, std::string_view hostName, std::string& path);
// This machine's host name; empty when unknown.
std::string machineName();

// Runs the redraw callback unless there is none, one is running or the
// window is suspended.
void redrawNow();

// The poll timeout of a wait: timeout * 1000 + 1 ms capped at one hour; -1
// (no limit) for a negative or NaN timeout.
int pollTimeoutMs(double timeoutSeconds);

// The shape the cursor takes at a point: the frame's or the client request's.
CursorShape effectiveCursor(float x, float y);

// Backend candidates: one row per window system, walked in the order that
// the environment gives.
struct BackendRow {
    const char* id;  // the value of PCT_LAUNCHER_VIDEO that picks it alone
    std::unique_ptr<linux_::Backend> (*create)();
};
// Ids in the order to try them, from PCT_LAUNCHER_VIDEO and WAYLAND_DISPLAY
// (null when unset).
std::vector<std::string> candidateOrder(const char* video, const char* waylandDisplay);
// Replaces the backend table (empty span: the built-in one); not reset by
// resetWindowStateForTests.
void setBackendTableForTests(std::span<const BackendRow> rows);

// Whether a theme name says dark, in any case.
bool themeNameIsDark(std::string_view name);

void resetInputForTests();  // the record, the redraw callback, the portal flag
// Every piece of core state back to its start value (the wake descriptor is
// kept: it lives for the process).
void resetWindowStateForTests();

extern FrameRegions frameRegions;
extern CursorShape cursorRequest;
extern int appliedCursor;  // -1 after the pointer left
extern bool pointerInWindow;
extern float lastPointerX, lastPointerY;

}  // namespace platform
