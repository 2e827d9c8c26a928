// The Wayland backend's pure rules, apart from the connection so tests can
// feed them values directly. Only the backend and its tests include this.
#pragma once

#include "platform/window.h"

#include <cstdint>

namespace platform::linux_ {

// The largest keymap taken from a compositor; real ones are far below it.
inline constexpr std::uint32_t kMaxKeymapBytes = 1u << 20;
// The largest drop read, and how long it may take in all.
inline constexpr std::size_t kMaxDropBytes = 4u << 20;
inline constexpr int kDropDeadlineMs = 2000;
// Sizes and scales beyond these come from a broken compositor.
inline constexpr std::int32_t kMaxLogicalSize = 16384;
inline constexpr float kMaxScale = 8.0f;
// More repeats per second than this would keep the event wait busy.
inline constexpr std::int32_t kMaxRepeatRate = 1000;

// The size a configure leaves the window at, and the windowed size to keep.
// A proposal below the minimum size (some compositors let a drag go past the
// minimum the window asked for) is answered at the minimum; a maximized or
// fullscreen proposal is taken as it is, since it must fit the output; no
// proposal (0) goes back to the windowed size.
struct ConfiguredSize {
    std::int32_t width = 0, height = 0, windowedWidth = 0, windowedHeight = 0;
    bool operator==(const ConfiguredSize&) const = default;
};
ConfiguredSize configuredSize(std::int32_t proposedWidth, std::int32_t proposedHeight,
                              bool maximized, std::int32_t windowedWidth,
                              std::int32_t windowedHeight, std::int32_t minWidth,
                              std::int32_t minHeight);

// The cursor-shape protocol's shape for a cursor (Default for values out of range).
std::uint32_t cursorShapeCode(CursorShape shape);

// The xdg_toplevel resize edge of a frame hit; 0 for hits that are not edges.
std::uint32_t xdgResizeEdge(FrameHit hit);

// The themed cursor's size in pixels: XCURSOR_SIZE when it is a decimal
// integer above 0, else 24, times the cursor scale.
int themedCursorSize(const char* sizeEnv, int cursorScale);

// A straight ARGB pixel with its colour channels multiplied by its alpha.
std::uint32_t premultiplied(std::uint32_t argb);

// The key-repeat timer: first expiry after `delayMs` (at least 1 ms, since a
// zero value would disarm the timer), then every 1e9 / rate ns.
struct RepeatTiming {
    std::int64_t firstNs = 0, intervalNs = 0;
    bool operator==(const RepeatTiming&) const = default;
};
RepeatTiming repeatTiming(std::int32_t rate, std::int32_t delayMs);

// The notches one pointer frame scrolls: discrete steps when there were
// any, else the continuous distance / 10; positive is up.
float frameScroll(std::int32_t discrete, double continuous);

}  // namespace platform::linux_
