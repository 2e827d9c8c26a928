// The Wayland backend's rules that need no compositor.
#include "platform/linux/wayland_internal.h"

#include <gtest/gtest.h>

namespace platform::linux_ {
namespace {

// The whole string has to be a positive number in range; otherwise the size falls back to 24, so
// "12x" gives 24 and not 12. The scale multiplies afterwards: 32 at scale 3 is 96.
TEST(WaylandRules, CursorSizeFromTheEnvironment) {
    struct Case {
        const char* env;
        int scale, size;
    } cases[] = {
        {nullptr, 1, 24}, {nullptr, 2, 48}, {"abc", 2, 48}, {"0", 1, 24}, {"-8", 1, 24},
        {"32", 1, 32},    {"32", 3, 96},    {"12x", 1, 24}, {"", 1, 24},  {"99999999999", 1, 24},
    };
    for (const Case& c : cases)
        EXPECT_EQ(themedCursorSize(c.env, c.scale), c.size) << (c.env ? c.env : "unset");
}

// Takes repeats per second and a delay in milliseconds, and expects {delay, interval} in
// nanoseconds: 25 per second is 1000000000 / 25 = 40000000. A zero or negative delay becomes 1 ms,
// because a timerfd given a zero first expiry is disarmed.
TEST(WaylandRules, RepeatTimingNeverDisarmsTheTimer) {
    EXPECT_EQ(repeatTiming(25, 600), (RepeatTiming{600000000, 40000000}));
    EXPECT_EQ(repeatTiming(30, 0), (RepeatTiming{1000000, 33333333}));
    EXPECT_EQ(repeatTiming(1, -5), (RepeatTiming{1000000, 1000000000}));
}

// Alpha is the top byte: 255 leaves the colour as it is, 0 clears it.
TEST(WaylandRules, PremultipliedRoundsEachChannel) {
    EXPECT_EQ(premultiplied(0xFFFFFFFFu), 0xFFFFFFFFu);
    EXPECT_EQ(premultiplied(0x00FFFFFFu), 0x00000000u);
    // (200 * 128 + 127) / 255 = 100, (1 * 128 + 127) / 255 = 1, 0 stays 0.
    EXPECT_EQ(premultiplied(0x80C80100u), 0x80640100u);
}

// The sign flips, and ten continuous units count as one step: 25.0 gives -2.5.
TEST(WaylandRules, FrameScrollPrefersDiscreteSteps) {
    EXPECT_EQ(frameScroll(1, 10.0), -1.0f);
    EXPECT_EQ(frameScroll(-2, 0), 2.0f);
    EXPECT_EQ(frameScroll(0, 25.0), -2.5f);
    EXPECT_EQ(frameScroll(0, 0), 0.0f);
}

// The result holds the size to use, then the windowed size to remember. The last four arguments
// are the remembered size and the minimum.
TEST(WaylandRules, AConfigureBelowTheMinimumIsAnsweredAtTheMinimum) {
    struct Case {
        const char* what;
        std::int32_t width, height;
        bool maximized;
        ConfiguredSize result;
    } cases[] = {
        {"a drag past the minimum", 700, 400, false, {920, 600, 920, 600}},
        {"only the width below it", 800, 650, false, {920, 650, 920, 650}},
        {"only the height below it", 1000, 500, false, {1000, 600, 1000, 600}},
        {"at the minimum", 920, 600, false, {920, 600, 920, 600}},
        {"above it", 1200, 800, false, {1200, 800, 1200, 800}},
        {"no proposal", 0, 0, false, {1100, 700, 1100, 700}},
        {"half a proposal", 0, 300, false, {1100, 700, 1100, 700}},
        // The output decides a maximized size; the windowed size stays.
        {"maximized on a small output", 800, 500, true, {800, 500, 1100, 700}},
        {"maximized, no proposal", 0, 0, true, {1100, 700, 1100, 700}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(configuredSize(c.width, c.height, c.maximized, 1100, 700, 920, 600), c.result)
            << c.what;
    // A window that asked for no minimum takes what it is given.
    EXPECT_EQ(configuredSize(300, 200, false, 1100, 700, 0, 0),
              (ConfiguredSize{300, 200, 300, 200}));
}

TEST(WaylandRules, ShapeAndEdgeTables) {
    // Indexed by the enumerator's value, so the order here must follow CursorShape.
    const std::uint32_t shapes[] = {1, 4, 9, 19, 22, 25, 18, 21, 20, 24, 23};
    for (int s = 0; s < kCursorShapeCount; ++s)
        EXPECT_EQ(cursorShapeCode(static_cast<CursorShape>(s)), shapes[s]) << s;
    // A value outside the enumeration falls back to code 1.
    EXPECT_EQ(cursorShapeCode(static_cast<CursorShape>(42)), 1u);
    // Corners are sums of the edge bits top 1, bottom 2, left 4 and right 8: top left is 1 + 4 =
    // 5.
    const std::uint32_t edges[] = {0, 0, 1, 2, 4, 8, 5, 9, 6, 10};
    for (int h = 0; h < 10; ++h) EXPECT_EQ(xdgResizeEdge(static_cast<FrameHit>(h)), edges[h]) << h;
    EXPECT_EQ(xdgResizeEdge(static_cast<FrameHit>(10)), 0u);
}

}  // namespace
}  // namespace platform::linux_
