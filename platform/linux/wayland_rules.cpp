// The Wayland backend's rules that need no connection.
#include "platform/linux/wayland_internal.h"

#include <algorithm>
#include <cstdlib>

namespace platform::linux_ {

namespace {

// The protocol's shapes by CursorShape.
constexpr std::uint32_t kShapeCodes[kCursorShapeCount] = {
    1,   // default
    4,   // pointer
    9,   // text
    19,  // n_resize
    22,  // s_resize
    25,  // w_resize
    18,  // e_resize
    21,  // nw_resize
    20,  // ne_resize
    24,  // sw_resize
    23,  // se_resize
};

// xdg_toplevel resize edges by FrameHit (Client and Caption: none).
constexpr std::uint32_t kResizeEdges[] = {0, 0, 1, 2, 4, 8, 5, 9, 6, 10};

}  // namespace

// Both ends are checked before the table is read, as an enum can hold a value outside its names.
std::uint32_t cursorShapeCode(CursorShape shape) {
    int s = static_cast<int>(shape);
    return s >= 0 && s < kCursorShapeCount ? kShapeCodes[s] : kShapeCodes[0];
}

// Edges are bits, and a corner is the sum of its two sides: top 1 and left 4 make 5.
std::uint32_t xdgResizeEdge(FrameHit hit) {
    int h = static_cast<int>(hit);
    return h >= 0 && h < static_cast<int>(std::size(kResizeEdges)) ? kResizeEdges[h] : 0;
}

// With a cursor scale of 2, "32" gives 64, while "32px", "-5" and "2000" all fall back to 24 and
// give 48.
int themedCursorSize(const char* sizeEnv, int cursorScale) {
    long size = 24;
    if (sizeEnv && *sizeEnv) {
        char* end = nullptr;
        long v = std::strtol(sizeEnv, &end, 10);
        // Sizes beyond any screen are as bad as no number.
        if (end && *end == '\0' && v > 0 && v <= 1024) size = v;
    }
    return static_cast<int>(size) * std::max(1, cursorScale);
}

// Adding 127 rounds to the nearest value: 0x80FF0000 has alpha 128, so red becomes (255 * 128 +
// 127) / 255 = 128 and the result is 0x80800000.
std::uint32_t premultiplied(std::uint32_t argb) {
    std::uint32_t a = argb >> 24;
    auto channel = [&](int shift) { return (((argb >> shift) & 0xFF) * a + 127) / 255 << shift; };
    return a << 24 | channel(16) | channel(8) | channel(0);
}

RepeatTiming repeatTiming(std::int32_t rate, std::int32_t delayMs) {
    RepeatTiming t;
    // Widened to 64 bits before multiplying, since 3000 ms is already more nanoseconds than 32
    // bits hold.
    t.firstNs = std::int64_t{std::max(delayMs, 1)} * 1000000;
    // Rate 25 gives 40000000 ns. A rate of 0 or less gives 0, which makes the timer fire once
    // only.
    t.intervalNs = rate > 0 ? 1000000000 / rate : 0;
    return t;
}

ConfiguredSize configuredSize(std::int32_t proposedWidth, std::int32_t proposedHeight,
                              bool maximized, std::int32_t windowedWidth,
                              std::int32_t windowedHeight, std::int32_t minWidth,
                              std::int32_t minHeight) {
    ConfiguredSize c{.width = windowedWidth,
                     .height = windowedHeight,
                     .windowedWidth = windowedWidth,
                     .windowedHeight = windowedHeight};
    // One missing dimension is enough to discard the whole proposal.
    if (proposedWidth <= 0 || proposedHeight <= 0) return c;
    c.width = proposedWidth;
    c.height = proposedHeight;
    // Returns with the windowed size untouched, so it can be restored later.
    if (maximized) return c;
    // With a minimum of 640x480, a proposal of 500x700 becomes 640x700, also as the new windowed
    // size.
    c.width = c.windowedWidth = std::max(proposedWidth, minWidth);
    c.height = c.windowedHeight = std::max(proposedHeight, minHeight);
    return c;
}

// Wayland counts downward as positive, hence the sign change: 2 steps give -2, and a distance of
// 15 without steps gives -1.5.
float frameScroll(std::int32_t discrete, double continuous) {
    if (discrete != 0) return static_cast<float>(-discrete);
    if (continuous != 0) return static_cast<float>(continuous / -10.0);
    return 0;
}

}  // namespace platform::linux_
