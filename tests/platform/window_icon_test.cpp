// The built-in window icon: a teal-to-indigo rounded square with a white
// play triangle, in the three sizes of the _NET_WM_ICON layout.
#include "platform/window_icon.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>

namespace platform {
namespace {

// The picture of one size inside the array.
std::span<const std::uint32_t> picture(std::uint32_t size) {
    std::span<const std::uint32_t> all = windowIcon();
    for (std::size_t at = 0; at + 2 <= all.size();) {
        std::uint32_t w = all[at], h = all[at + 1];
        if (w == size && h == size) return all.subspan(at + 2, std::size_t{w} * h);
        at += 2 + std::size_t{w} * h;
    }
    return {};
}

std::uint32_t at(std::span<const std::uint32_t> px, std::uint32_t size, float fx, float fy) {
    auto x = static_cast<std::uint32_t>(fx * static_cast<float>(size));
    auto y = static_cast<std::uint32_t>(fy * static_cast<float>(size));
    return px[std::size_t{y} * size + x];
}

int channel(std::uint32_t argb, int shift) {
    return static_cast<int>((argb >> shift) & 0xFF);
}

TEST(WindowIcon, ThreeSizesInTheWmIconLayout) {
    std::span<const std::uint32_t> all = windowIcon();
    ASSERT_EQ(all.size(), 21510u);
    for (std::uint32_t size : {32u, 64u, 128u}) EXPECT_EQ(picture(size).size(), size * size);
}

TEST(WindowIcon, WhiteTriangleOnAGradientSquareAtEverySize) {
    for (std::uint32_t size : {32u, 64u, 128u}) {
        SCOPED_TRACE(size);
        std::span<const std::uint32_t> px = picture(size);
        ASSERT_EQ(px.size(), size * size);
        // Outside the rounded square: transparent.
        EXPECT_EQ(channel(at(px, size, 0, 0), 24), 0);
        EXPECT_EQ(channel(at(px, size, 0.99f, 0.99f), 24), 0);
        // Inside the triangle: opaque white.
        EXPECT_EQ(at(px, size, 0.5f, 0.5f), 0xFFFFFFFFu);
        EXPECT_EQ(at(px, size, 0.42f, 0.35f), 0xFFFFFFFFu);
        // Beside the triangle, left of it, right of its tip, above and below
        // it: the opaque square in its own colours, blue ahead of red.
        for (auto [fx, fy] : {std::pair{0.2f, 0.5f}, {0.85f, 0.5f}, {0.5f, 0.15f}, {0.5f, 0.85f}}) {
            SCOPED_TRACE(testing::Message() << fx << "," << fy);
            std::uint32_t c = at(px, size, fx, fy);
            EXPECT_EQ(channel(c, 24), 255);
            EXPECT_LT(channel(c, 16), 120);
            EXPECT_GT(channel(c, 0), 190);
        }
        // Teal at the top, indigo at the bottom.
        std::uint32_t top = at(px, size, 0.5f, 0.15f), bottom = at(px, size, 0.5f, 0.85f);
        EXPECT_GT(channel(top, 8), channel(bottom, 8) + 20);
        EXPECT_LT(channel(top, 16), channel(bottom, 16));
    }
}

TEST(WindowIcon, MostOfTheSquareIsNotWhite) {
    std::span<const std::uint32_t> px = picture(128);
    int opaque = 0, white = 0;
    for (std::uint32_t c : px) {
        if (c >> 24 != 0xFF) continue;
        ++opaque;
        white += c == 0xFFFFFFFFu;
    }
    ASSERT_GT(opaque, 10000);
    // The triangle covers about a tenth of the square.
    EXPECT_GT(white, opaque / 20);
    EXPECT_LT(white, opaque / 5);
}

}  // namespace
}  // namespace platform
