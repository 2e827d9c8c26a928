// The X11 backend's pure rules, apart from Xlib so tests can feed them tables:
// the UI scale, the window placement, the refresh rate and the XSETTINGS
// reader. Only the backend and its tests include this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::linux_ {

// PCT_LAUNCHER_SCALE when it is a finite number above 0 (clamped to
// [0.5, 4]), else Xft.dpi / 96 clamped the same way, else 1.
float x11Scale(const char* scaleEnv, double dpi);

// Xft.dpi from the text of the resource database; 0 when absent or unparsable.
double parseDpi(const char* value);

struct Area {
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Area&) const = default;
};

// lroundf(logical * scale), at most `room`.
std::int32_t scaledSize(std::int32_t logical, float scale, std::int32_t room);

// The window's rectangle: the logical size at `scale`, clamped to the area
// and centred in it.
Area placeWindow(Area area, std::int32_t width, std::int32_t height, float scale);

// Hz of a mode; 60 when the totals are zero or the rate is not above 1.
float refreshRateOf(std::uint64_t dotClock, std::uint32_t hTotal, std::uint32_t vTotal);

// Where a DISPLAY value points: the local socket of display `number`, or
// TCP port 6000 + `number` on `host`.
struct DisplayAddress {
    bool local = true;
    std::string host;
    int number = 0;
    bool operator==(const DisplayAddress&) const = default;
};

// Reads "[host]:number[.screen]" (host empty or "unix" for the local
// socket); false for an absent value and for the forms left to Xlib alone
// (a protocol or socket path before the number, DECnet, IPv6 literals).
bool parseDisplayName(const char* name, DisplayAddress& out);

// Applies an _XSETTINGS_SETTINGS blob to the input record (reduceMotion,
// doubleClickTime, preferDark unless the portal decided it), as far as its
// records are complete; `dirty` is set when the blob ended cleanly.
void applyXSettings(const std::uint8_t* data, std::size_t size);

}  // namespace platform::linux_
