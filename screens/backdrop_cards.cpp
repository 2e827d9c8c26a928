// The three card pictures of the home collage, drawn from shapes: a figure
// in a hat with a cigar, a bridge before a skyline at dusk, a bouncing car.
// Every shape follows from the region, the scale and the scene time, and the
// pseudo-random parts from the hash of fixed counters, so one time always
// gives one picture.
#include "gfx/draw_list.h"
#include "screens/backdrop_internal.h"
#include "ui/palette.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace screens {

namespace {

using gfx::clamp01;
using gfx::Vec2;
using ui::withAlphaByte;

// The picture region (X, Y, W, H), the scale and the scene time.
struct Frame {
    float X, Y, W, H, s, t;
    // Maps fractions of the region to pixels, so at(0.15f, 0.95f) in a 200 by 300 region at the
    // origin is (30, 285). Fractions outside 0..1 are allowed and land outside the region.
    Vec2 at(float a, float b) const { return {X + a * W, Y + b * H}; }
};

// Clamps before converting, because turning a negative float into an unsigned integer is
// undefined. The added 0.5 rounds to nearest: 0.25 gives 64.25, cut to 64.
std::uint32_t alphaByte(float a) {
    return std::uint32_t(clamp01(a) * 255 + 0.5f);
}

void disc(std::uint32_t colour, Vec2 centre, float radius) {
    gfx::fillCircle(colour, centre.x, centre.y, radius);
}

void line(std::uint32_t colour, Vec2 a, Vec2 b, float thickness) {
    gfx::drawLine(colour, a.x, a.y, b.x, b.y, thickness);
}

void rect(std::uint32_t colour, Vec2 position, Vec2 size, gfx::Radii radii = {}) {
    gfx::fillRect(colour, position, size, radii);
}

// --- card 0: figure with a hat and a cigar ---

void drawFigure(const Frame& f) {
    const float X = f.X, Y = f.Y, W = f.W, H = f.H, s = f.s, t = f.t;
    // Heights that belong to the body are measured in W, not H, so the figure keeps its
    // proportions in a region of another shape. With Y = 0, W = 200 and H = 300 the head centre hy
    // is 120 and the shoulder line cy is 182.
    const float hy = Y + 0.4f * H, cy = hy + 0.31f * W;
    auto px = [&](float a) { return X + a * W; };
    // This quad is used twice: the dot field skips dots hidden under it, and it is then filled
    // over the field. It must stay opaque and keep the same corners in both places, or holes would
    // show in the dots. The lower corners lie 4 * s below the region, where the clip cuts them.
    const gfx::QuadCorners shoulders[1] = {{{{px(-0.15f), Y + H + 4 * s},
                                             {px(0.13f), cy},
                                             {px(0.83f), cy},
                                             {px(1.13f), Y + H + 4 * s}}}};
    drawDotField({.position = {X, Y},
                  .size = {W, H},
                  .step = 9 * s,
                  .centre = f.at(0.15f, 0.95f),
                  .falloff = 0.9f * H,
                  .largest = 4 * s,
                  .pulse = std::sin(0.6f * t),
                  .colour = withAlphaByte(scene::wine, 230),
                  .coveredBy = shoulders},
                 s);
    gfx::fillQuad(shoulders[0], scene::ink);
    gfx::fillQuad({{{px(0.38f), cy},
                    {px(0.56f), cy},
                    {px(0.51f), cy + 0.22f * H},
                    {px(0.43f), cy + 0.22f * H}}},
                  scene::paper);
    gfx::fillQuad({{{px(0.44f), cy + 0.01f * H},
                    {px(0.5f), cy + 0.01f * H},
                    {px(0.515f), cy + 0.2f * H},
                    {px(0.425f), cy + 0.2f * H}}},
                  scene::wine);
    line(scene::paper, {px(0.38f), cy}, {px(0.27f), cy + 0.3f * H}, 3 * s);
    line(scene::paper, {px(0.56f), cy}, {px(0.67f), cy + 0.3f * H}, 3 * s);
    // The neck runs 2 * s past cy, so it overlaps the shoulders and leaves no seam between the two
    // shapes.
    rect(scene::ink, {px(0.4f), hy}, {0.18f * W, 0.31f * W + 2 * s});
    disc(scene::ink, {px(0.49f), hy}, 0.2f * W);
    gfx::drawArc(withAlphaByte(scene::lamp, 191), px(0.49f), hy, 0.2f * W - 2 * s, 2.5f * s, 0.15f,
                 1.25f);
    gfx::fillQuad({{{px(0.31f), hy - 0.09f * W},
                    {px(0.346f), hy - 0.28f * W},
                    {px(0.646f), hy - 0.29f * W},
                    {px(0.68f), hy - 0.09f * W}}},
                  scene::ink);
    rect(scene::wine, {px(0.308f), hy - 0.154f * W}, {0.372f * W, 0.044f * W});
    const float brim = 4 * s;
    rect(scene::ink, {px(0.18f), hy - 0.09f * W - 2 * s}, {0.62f * W, 0.044f * W},
         {brim, brim, brim, brim});
    line(scene::wine, {px(0.47f), hy - 0.28f * W}, {px(0.5f), hy - 0.23f * W}, 2 * s);
    line(scene::paper, {px(0.64f), hy + 0.09f * W}, {px(0.81f), hy + 0.114f * W}, 3 * s);
    disc(emberColour(t), {px(0.816f), hy + 0.114f * W}, 3.2f * s);
    // Nine puffs, evenly staggered, rise from the tip, grow, sway and fade.
    for (int i = 0; i < 9; ++i) {
        // q is the puff's age from 0 to 1, one life lasting 1 / 0.22, about 4.5 s. With the scene
        // clock wrapping at 3600 s, 0.22 * 3600 is 792 whole lives, so the puffs do not jump at
        // the wrap.
        const float q = std::fmod(float(i) / 9 + 0.22f * t, 1.0f);
        // Opacity climbs during the first sixth of the life and then falls to 0 with 1 - q, so a
        // puff neither appears nor vanishes abruptly. It peaks at q = 1/6 with 0.25, which is
        // alpha 64; at q = 0.5 it is 0.15, alpha 38.
        const std::uint32_t alpha = alphaByte(0.3f * std::min(6 * q, 1.0f) * (1 - q));
        if (alpha == 0) continue;  // invisible: no instance
        disc(withAlphaByte(scene::paper, alpha),
             {px(0.82f) + 0.12f * W * q + 0.07f * W * std::sin(7 * q + float(i)),
              hy + 0.09f * W - 0.42f * H * q},
             3 * s + 0.11f * W * q);
    }
}

// --- card 1: bridge and skyline at dusk ---

struct Building {
    // x and w are fractions of the region's width, h of its height; h is measured upwards from the
    // waterline.
    float x, w, h;
    int roof;  // 0 flat, 1 penthouse, 2 rounded top with two masts, 3 spire
};

// The order matters beyond overlap: window cells are numbered through the whole table, so
// inserting, moving or resizing a building can change the window pattern of those after it.
const Building kSkyline[8] = {
    {.x = 0.02f, .w = 0.09f, .h = 0.34f, .roof = 1},
    {.x = 0.1f, .w = 0.07f, .h = 0.52f, .roof = 2},
    {.x = 0.17f, .w = 0.1f, .h = 0.4f, .roof = 0},
    {.x = 0.27f, .w = 0.06f, .h = 0.62f, .roof = 3},
    {.x = 0.33f, .w = 0.09f, .h = 0.45f, .roof = 1},
    {.x = 0.42f, .w = 0.07f, .h = 0.3f, .roof = 2},
    {.x = 0.49f, .w = 0.08f, .h = 0.38f, .roof = 0},
    {.x = 0.57f, .w = 0.05f, .h = 0.24f, .roof = 0},
};

struct Cable {
    Vec2 a, b;
    // The offset is sag * u * (1 - u), which peaks at a quarter of the value: 1.08 hangs 0.27 H at
    // mid-span. Negative values bow the cable upwards.
    float sag;  // times H
};

void drawSkyline(const Frame& f, float wl) {
    const float H = f.H, s = f.s;
    std::uint32_t n = 0;  // numbers every window cell of the frame in drawing order
    for (const Building& b : kSkyline) {
        const float bx = f.X + b.x * f.W, bw = b.w * f.W, bh = b.h * H, top = wl - bh;
        rect(scene::ink, {bx, top}, {bw, bh + 2 * s});
        switch (b.roof) {
        case 1:
            rect(scene::ink, {bx + 0.2f * bw, top - 0.08f * bh}, {0.6f * bw, 0.08f * bh + s});
            break;
        case 2:
            // The cap ends 0.03 * bh above the roof, and the two masts below fill exactly that
            // gap.
            rect(scene::ink, {bx + 0.25f * bw, top - 0.1f * bh}, {0.5f * bw, 0.07f * bh},
                 {2 * s, 2 * s, 0, 0});
            line(scene::ink, {bx + 0.3f * bw, top - 0.03f * bh}, {bx + 0.3f * bw, top}, 1.5f * s);
            line(scene::ink, {bx + 0.7f * bw, top - 0.03f * bh}, {bx + 0.7f * bw, top}, 1.5f * s);
            break;
        case 3: {
            const Vec2 tip{bx + 0.5f * bw, top - 0.12f * bh};
            // The tip is given twice, which collapses the quad into a triangle.
            gfx::fillQuad({{{bx, top}, tip, tip, {bx + bw, top}}}, scene::ink);
            line(scene::ink, tip, {tip.x, top - 0.25f * bh}, 1.5f * s);
            break;
        }
        default: break;
        }
        // Each window keeps a period of its own, 6 to 15 s, and draws a new
        // state at the start of each.
        const float cw = std::max(0.12f * bw, 2 * s), ch = std::max(0.018f * H, 2 * s);
        for (int row = 0;; ++row) {
            const float y = top + 2 * ch + float(row) * 2.4f * ch;
            // Written as a negated comparison so that a NaN also ends the loop. With H = 300 and s
            // = 1, ch is 5.4 and the rows are 12.96 apart, so the first building, 102 high, gets 7
            // rows.
            if (!(y < wl - 2 * ch)) break;
            for (int column = 0;; ++column, ++n) {
                const float x = bx + cw + float(column) * 2 * cw;
                if (!(x < bx + bw - cw)) break;
                const float period = 6 + 9 * sceneUnit(7 * n + 7);
                // e counts the periods that have passed: at t = 20 with a period of 8 it is 2, and
                // the window keeps its state until t = 24. The max guards the unsigned conversion
                // against a negative time.
                const auto e = std::uint32_t(std::max(0.0f, std::floor(f.t / period)));
                // About 45 % of the cells are lit. Mixing e into the hash input redraws the state
                // each period, while n keeps neighbouring cells apart.
                if (sceneUnit(977 * e + 31 * n + 31) < 0.45f) rect(scene::lamp, {x, y}, {cw, ch});
            }
        }
    }
}

void drawBridge(const Frame& f) {
    const float X = f.X, Y = f.Y, W = f.W, H = f.H, s = f.s, t = f.t;
    // Waterline, deck and tower top, from the bottom up; y grows downwards, so tt is the smallest.
    const float wl = Y + 0.8f * H, dk = Y + 0.68f * H, tt = Y + 0.34f * H;
    const float x1 = X + 0.7f * W, x2 = X + 0.93f * W;
    disc(withAlphaByte(scene::lamp, 217), f.at(0.3f, 0.75f), 0.36f * H);
    drawDotField({.position = {X, Y},
                  .size = {W, H},
                  .step = 8 * s,
                  .centre = {X + W, Y},
                  .falloff = 1.2f * H,
                  .largest = 3.2f * s,
                  .pulse = std::sin(0.5f * t + 1),
                  .colour = withAlphaByte(scene::wine, 140)},
                 s);
    // Two searchlights: narrow wedges sweeping about the vertical.
    const struct {
        float base, angle;
    } beams[2] = {{X + 0.38f * W, -1.57f + 0.45f * std::sin(0.35f * t)},
                  {X + 0.72f * W, -1.57f + 0.45f * std::sin(0.47f * t + 2.1f)}};
    // -1.57 points straight up, and each beam swings 0.45 rad to either side at its own rate. The
    // wedge opens 0.05 rad each way, making it about 0.11 H wide at its far end.
    const float beam = 1.1f * H;
    for (const auto& b : beams) {
        gfx::fillQuad(
            {{{b.base - 2 * s, wl},
              {b.base + beam * std::cos(b.angle - 0.05f), wl + beam * std::sin(b.angle - 0.05f)},
              {b.base + beam * std::cos(b.angle + 0.05f), wl + beam * std::sin(b.angle + 0.05f)},
              {b.base + 2 * s, wl}}},
            withAlphaByte(scene::cream, 56));
    }
    for (float axis : {x1, x2}) {
        rect(scene::ink, {axis - 3 * s, tt}, {6 * s, wl - tt});
        rect(scene::ink, {axis - 6 * s, dk - 10 * s}, {12 * s, 4 * s});
    }
    // The side cables start near the deck's left end and finish past the region's right edge,
    // where the clip cuts them. The middle one dips to 0.34 H + 0.27 H = 0.61 H, still above the
    // deck at 0.68 H.
    const Cable cables[3] = {{{X + 0.52f * W, dk - 2 * s}, {x1, tt}, -0.08f},
                             {{x1, tt}, {x2, tt}, 1.08f},
                             {{x2, tt}, {X + 1.05f * W, dk}, -0.08f}};
    const std::uint32_t hanger = withAlphaByte(scene::ink, 204);
    for (const Cable& c : cables) {
        auto point = [&](int i) {
            const float u = float(i) / 12;
            return Vec2{c.a.x + u * (c.b.x - c.a.x),
                        c.a.y + u * (c.b.y - c.a.y) + c.sag * H * u * (1 - u)};
        };
        Vec2 from = point(0);
        for (int i = 1; i <= 12; ++i) {
            const Vec2 to = point(i);
            line(scene::ink, from, to, 2 * s);
            // Hangers drop from points 2, 4, 6, 8 and 10, five per cable; point 12 is the cable's
            // end and gets none.
            if (i % 2 == 0 && i <= 10) line(hanger, to, {to.x, dk}, 1 * s);
            from = to;
        }
    }
    rect(scene::ink, {X + 0.5f * W, dk}, {0.55f * W, 5 * s});
    drawSkyline(f, wl);
    // Drawn after the skyline and the lamp disc, because the water must hide the disc's lower part
    // and the 2 * s by which the buildings reach below the waterline.
    rect(scene::ink, {X, wl}, {W, 0.2f * H + 4 * s});
    // Ripples glide right at 12, 24 or 36 pixels a second and wrap at the
    // region's width.
    const std::uint32_t ripple = withAlphaByte(scene::amber, 140);
    for (std::uint32_t k = 0; k < 9; ++k) {
        const float y = wl + float(k + 1) * 0.02f * H;
        const float m = float(k % 3 + 1);
        // A random start plus the distance travelled, wrapped at W. The three dashes of a row then
        // follow 0.37 W apart, each wrapped again on its own.
        const float a = std::fmod(W * sceneUnit(13 * k) + 12 * m * t, W);
        for (std::uint32_t j = 0; j < 3; ++j) {
            const float x0 = X + std::fmod(a + 0.37f * W * float(j), W);
            line(ripple, {x0, y}, {x0 + W * (0.05f + 0.06f * sceneUnit(3 * k + j)), y}, 1.5f * s);
        }
    }
}

// --- card 2: bouncing car ---

void drawCar(const Frame& f) {
    const float X = f.X, Y = f.Y, W = f.W, H = f.H, s = f.s, t = f.t;
    // The bounce offset, at most 1.2 * s either way. T carries it, and R is derived from T, so
    // body, cabin, glass and lights move together.
    const float b = 1.2f * s * std::sin(9 * t);
    const float L = X + 0.09f * W, BW = 0.78f * W, T = Y + 0.54f * H + b, BH = 0.16f * H;
    const float R = T - 0.13f * H;
    auto bx = [&](float a) { return L + a * BW; };
    drawDotField({.position = {X, Y},
                  .size = {W, H},
                  .step = 9 * s,
                  .centre = f.at(0.9f, 0.1f),
                  .falloff = 1.1f * H,
                  .largest = 4 * s,
                  .pulse = std::sin(0.7f * t + 2),
                  .colour = withAlphaByte(scene::sky, 89)},
                 s);
    // Streaks run right to left and wrap every 1.6 W.
    const std::uint32_t streak = withAlphaByte(scene::paper, 140);
    for (std::uint32_t i = 0; i < 14; ++i) {
        const float y = Y + H * (0.18f + 0.62f * sceneUnit(17 * i));
        const float length = W * (0.18f + 0.25f * sceneUnit(23 * i));
        const float speed = W * (0.9f + 0.8f * sceneUnit(29 * i));
        // o is how far the streak's left end has moved from the right edge. At the wrap that end
        // is at X - 0.6 W, and as the longest streak is under 0.43 W, the whole streak is already
        // out of view; it restarts just outside the right edge.
        const float o = std::fmod(2 * W * sceneUnit(31 * i) + speed * t, 1.6f * W);
        line(streak, {X + W - o, y}, {X + W - o + length, y}, 2 * s);
    }
    // The cabin and its glass come before the body, whose top edge at T closes them off below.
    gfx::fillQuad({{{bx(0.28f), T}, {bx(0.38f), R}, {bx(0.68f), R}, {bx(0.78f), T}}}, scene::ink);
    const std::uint32_t glass = withAlphaByte(scene::sky, 217);
    gfx::fillQuad({{{bx(0.31f), T - 2 * s},
                    {bx(0.395f), R + 4 * s},
                    {bx(0.52f), R + 4 * s},
                    {bx(0.52f), T - 2 * s}}},
                  glass);
    gfx::fillQuad({{{bx(0.545f), T - 2 * s},
                    {bx(0.545f), R + 4 * s},
                    {bx(0.665f), R + 4 * s},
                    {bx(0.75f), T - 2 * s}}},
                  glass);
    rect(scene::ink, {L, T}, {BW, BH}, {8 * s, 10 * s, 4 * s, 4 * s});
    line(withAlphaByte(scene::paper, 204), {L + 6 * s, T + 0.45f * BH},
         {L + BW - 6 * s, T + 0.45f * BH}, 2 * s);
    for (float x : {L - 4 * s, L + BW - 4 * s})
        rect(scene::paper, {x, T + 0.62f * BH}, {8 * s, 0.3f * BH}, {2 * s, 2 * s, 2 * s, 2 * s});
    disc(scene::cream, {L + 5 * s, T + 0.3f * BH}, 3.5f * s);
    // The cone reaches past the region's left edge; the clip cuts it.
    gfx::fillQuad({{{L + 4 * s, T + 0.22f * BH},
                    {X - 0.21f * W, T - 0.5f * BH},
                    {X - 0.21f * W, T + 1.2f * BH},
                    {L + 4 * s, T + 0.38f * BH}}},
                  withAlphaByte(scene::cream, 64));
    // The wheels do not bounce; the body and the road do.
    const float rw = 0.085f * H, wy = Y + 0.7f * H + s, theta = -14 * t;
    const Vec2 spoke{0.5f * rw * std::cos(theta), 0.5f * rw * std::sin(theta)};
    for (float wx : {bx(0.2f), bx(0.8f)}) {
        disc(scene::ink, {wx, wy}, rw);
        disc(scene::steel, {wx, wy}, 0.55f * rw);
        line(scene::ink, {wx + spoke.x, wy + spoke.y}, {wx - spoke.x, wy - spoke.y}, 2 * s);
    }
    rect(scene::ink, {X, Y + 0.7f * H + b + rw}, {W, 4 * s});
}

using CardPicture = void (*)(const Frame&);
// Indexed by the card number; the range check in drawCardPicture must match its length.
const CardPicture kPictures[3] = {drawFigure, drawBridge, drawCar};

}  // namespace

// Blends from amber at k = 0 to lamp at k = 1. The sine keeps k between 0.5 and 1, so the glow
// swings between about (250, 186, 82) and (255, 210, 122) every 2.7 s.
std::uint32_t emberColour(float t) {
    const float k = clamp01(0.75f + 0.25f * std::sin(2.3f * t));
    return sceneRgb(std::uint32_t(std::lround(244 + 11 * k)),
                    std::uint32_t(std::lround(161 + 49 * k)),
                    std::uint32_t(std::lround(42 + 80 * k)));
}

// The guard also protects the pictures: a positive s keeps the window loops finite, and a positive
// width keeps the fmod divisors nonzero. Its negated comparisons reject NaN as well.
void drawCardPicture(int card, Vec2 position, Vec2 size, float s, float t) {
    // A region too small for its inset shows nothing of any shape.
    if (card < 0 || card > 2 || !(s > 0) || !(size.x > 4 * s) || !(size.y > 4 * s)) return;
    // Several shapes overrun the region on purpose and rely on this clip, inset by 2 * s on each
    // side. The picture still gets the full region, so its proportions do not depend on the inset,
    // and the clip must be popped after it returns.
    gfx::pushClip({position.x + 2 * s, position.y + 2 * s}, {size.x - 4 * s, size.y - 4 * s});
    kPictures[card]({position.x, position.y, size.x, size.y, s, t});
    gfx::popClip();
}

}  // namespace screens
