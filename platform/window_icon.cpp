// The icon is drawn once, at first use, from a few shapes with analytic
// coverage, so it stays sharp at every size without a stored image.
#include "platform/window_icon.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace platform {

namespace {

float coverage(float distance) {
    return std::clamp(0.5f - distance, 0.0f, 1.0f);
}

// Signed distance to a rounded square filling the icon with a small margin.
float roundedSquare(float x, float y, float size) {
    float half = size * 0.46f, radius = size * 0.2f;
    float c = size * 0.5f;
    float qx = std::fabs(x - c) - (half - radius), qy = std::fabs(y - c) - (half - radius);
    float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}

// Signed distance to the play triangle in the middle (pointing right),
// negative inside. In this vertex order each edge value is positive on the
// inner side, so the nearest edge decides.
float triangle(float x, float y, float size) {
    const float ax = 0.38f * size, ay = 0.28f * size, bx = 0.38f * size, by = 0.72f * size;
    const float cx = 0.74f * size, cy = 0.5f * size;
    auto edge = [&](float px, float py, float qx, float qy) {
        float ex = qx - px, ey = qy - py, len = std::hypot(ex, ey);
        return ((x - px) * ey - (y - py) * ex) / len;
    };
    return -std::min({edge(ax, ay, bx, by), edge(bx, by, cx, cy), edge(cx, cy, ax, ay)});
}

std::uint32_t pixel(float x, float y, float size) {
    float t = y / size;
    float r = 30 + 40 * t, g = 120 - 60 * t, b = 200 + 30 * t;  // teal to indigo
    float tri = coverage(triangle(x, y, size));
    r += (255 - r) * tri;
    g += (255 - g) * tri;
    b += (255 - b) * tri;
    float a = coverage(roundedSquare(x, y, size));
    auto byte = [](float v) {
        return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0f, 255.0f)));
    };
    return byte(a * 255) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
}

std::array<std::uint32_t, kWindowIconValues> draw() {
    std::array<std::uint32_t, kWindowIconValues> out{};
    std::size_t i = 0;
    for (std::uint32_t size : {32u, 64u, 128u}) {
        out[i++] = size;
        out[i++] = size;
        for (std::uint32_t y = 0; y < size; ++y)
            for (std::uint32_t x = 0; x < size; ++x)
                out[i++] = pixel(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f,
                                 static_cast<float>(size));
    }
    return out;
}

}  // namespace

std::span<const std::uint32_t> windowIcon() {
    static const std::array<std::uint32_t, kWindowIconValues> icon = draw();
    return icon;
}

}  // namespace platform
