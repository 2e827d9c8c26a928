// The Wayland backend's rules that need no compositor.
#include "platform/linux/wayland_internal.h"

#include <gtest/gtest.h>

namespace platform::linux_ {
namespace {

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

TEST(WaylandRules, RepeatTimingNeverDisarmsTheTimer) {
    EXPECT_EQ(repeatTiming(25, 600), (RepeatTiming{600000000, 40000000}));
    EXPECT_EQ(repeatTiming(30, 0), (RepeatTiming{1000000, 33333333}));
    EXPECT_EQ(repeatTiming(1, -5), (RepeatTiming{1000000, 1000000000}));
}

TEST(WaylandRules, PremultipliedRoundsEachChannel) {
    EXPECT_EQ(premultiplied(0xFFFFFFFFu), 0xFFFFFFFFu);
    EXPECT_EQ(premultiplied(0x00FFFFFFu), 0x00000000u);
    // (200 * 128 + 127) / 255 = 100, (1 * 128 + 127) / 255 = 1, 0 stays 0.
    EXPECT_EQ(premultiplied(0x80C80100u), 0x80640100u);
}

TEST(WaylandRules, FrameScrollPrefersDiscreteSteps) {
    EXPECT_EQ(frameScroll(1, 10.0), -1.0f);
    EXPECT_EQ(frameScroll(-2, 0), 2.0f);
    EXPECT_EQ(frameScroll(0, 25.0), -2.5f);
    EXPECT_EQ(frameScroll(0, 0), 0.0f);
}

TEST(WaylandRules, ShapeAndEdgeTables) {
    const std::uint32_t shapes[] = {1, 4, 9, 19, 22, 25, 18, 21, 20, 24, 23};
    for (int s = 0; s < kCursorShapeCount; ++s)
        EXPECT_EQ(cursorShapeCode(static_cast<CursorShape>(s)), shapes[s]) << s;
    EXPECT_EQ(cursorShapeCode(static_cast<CursorShape>(42)), 1u);
    const std::uint32_t edges[] = {0, 0, 1, 2, 4, 8, 5, 9, 6, 10};
    for (int h = 0; h < 10; ++h) EXPECT_EQ(xdgResizeEdge(static_cast<FrameHit>(h)), edges[h]) << h;
    EXPECT_EQ(xdgResizeEdge(static_cast<FrameHit>(10)), 0u);
}

}  // namespace
}  // namespace platform::linux_
