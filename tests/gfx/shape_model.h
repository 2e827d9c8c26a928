// A CPU model of the two shaders: which pixels an instance's quad covers and
// the premultiplied colour each one gets, written from the shape formulas
// (not from the GLSL), so pixel tests can compare the GPU's result with it.
#pragma once

#include "gfx/draw_list.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace shapemodel {

// Channels run from 0 to 1. Whether they are premultiplied depends on the source: unpack leaves an
// instance's colours straight, while shade returns premultiplied ones.
struct Colour {
    float r = 0, g = 0, b = 0, a = 0;
};

// Red is the lowest byte and alpha the highest, so 0xFF0000FF becomes {1, 0, 0, 1}.
inline Colour unpack(std::uint32_t c) {
    return {float(c & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f,
            float((c >> 16) & 0xFF) / 255.0f, float(c >> 24) / 255.0f};
}

// The alpha to use is passed in and c.a is ignored, so callers can fold coverage into it: red with
// alpha 0.5 at half coverage goes in with 0.25 and gives {0.25, 0, 0, 0.25}.
inline Colour premultiply(Colour c, float alpha) {
    return {c.r * alpha, c.g * alpha, c.b * alpha, alpha};
}

inline Colour scale(Colour c, float k) {
    return {c.r * k, c.g * k, c.b * k, c.a * k};
}
inline Colour add(Colour a, Colour b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a};
}
inline float clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

// The textures as the tests fill them: a single-channel glyph atlas and a
// premultiplied RGBA image atlas, sampled linearly with clamp to edge.
struct Textures {
    int glyphSide = 0;
    // Borrowed, not owned: the vector must outlive this struct and hold side * side texels, row by
    // row. A null pointer is fine while no instance samples that atlas.
    const std::vector<std::uint8_t>* glyph = nullptr;
    int imageSide = 0;
    const std::vector<std::uint32_t>* image = nullptr;
};

// Coordinates outside the atlas take the nearest edge texel, which needs a side of at least 1.
// Glyph coverage is returned in r, so glyph callers read that channel alone.
inline Colour texel(const Textures& t, bool image, int x, int y) {
    int side = image ? t.imageSide : t.glyphSide;
    x = std::clamp(x, 0, side - 1);
    y = std::clamp(y, 0, side - 1);
    std::size_t i = std::size_t(y) * std::size_t(side) + std::size_t(x);
    if (image) return unpack((*t.image)[i]);
    return {float((*t.glyph)[i]) / 255.0f, 0, 0, 1};
}

inline Colour sample(const Textures& t, bool image, float u, float v) {
    int side = image ? t.imageSide : t.glyphSide;
    // Texel centres lie at half steps: with side 4, u = 0.375 gives x = 1, texel 1 alone, and u =
    // 0.25 gives 0.5, an even mix of texels 0 and 1.
    float x = u * float(side) - 0.5f, y = v * float(side) - 0.5f;
    // floor, not a cast: at x = -0.5 it gives -1 and a weight of 0.5, where truncating to 0 would
    // make the weight negative.
    float fx = std::floor(x), fy = std::floor(y);
    float ax = x - fx, ay = y - fy;
    int ix = int(fx), iy = int(fy);
    Colour c00 = texel(t, image, ix, iy), c10 = texel(t, image, ix + 1, iy);
    Colour c01 = texel(t, image, ix, iy + 1), c11 = texel(t, image, ix + 1, iy + 1);
    Colour top = add(scale(c00, 1 - ax), scale(c10, ax));
    Colour bottom = add(scale(c01, 1 - ax), scale(c11, ax));
    return add(scale(top, 1 - ay), scale(bottom, ay));
}

struct Bounds {
    float x0, y0, x1, y1;
};

// The quad the vertex stage emits: the box grown by the kind's reach,
// trimmed to the clip rounded outwards.
inline Bounds quadBounds(const gfx::Instance& in) {
    // One pixel leaves room for the soft edge that reaches half a pixel outside the shape. The
    // kinds with 0 are cut at their rect, so it must already hold the whole shape; blurred glyphs
    // and shadows grow with their blur.
    float g = 1;
    switch (in.kind) {
    case gfx::InstanceKind::Glyph: g = in.params[1] > 0 ? in.params[1] + 1 : 0; break;
    case gfx::InstanceKind::Line:
    case gfx::InstanceKind::Arc:
    case gfx::InstanceKind::Image: g = 0; break;
    case gfx::InstanceKind::Shadow: g = 3 * in.params[1] + 1; break;
    default: break;
    }
    // A box from 10 to 20 with g = 1 and a clip from 12.5 to 18.5 gives 12 to 19, so pixels the
    // clip cuts through are kept and shade can fade them.
    Bounds b{std::max(in.rect[0] - g, std::floor(in.clip[0])),
             std::max(in.rect[1] - g, std::floor(in.clip[1])),
             std::min(in.rect[2] + g, std::ceil(in.clip[2])),
             std::min(in.rect[3] + g, std::ceil(in.clip[3]))};
    // A box wholly outside the clip would have its ends crossed; it collapses to zero size
    // instead.
    b.x1 = std::max(b.x1, b.x0);
    b.y1 = std::max(b.y1, b.y0);
    return b;
}

// The offset depends on the pixel's position alone and stays within about 0.00196 either way, half
// of one 8-bit step.
inline float dither(float x, float y) {
    float d = x * 0.06711056f + y * 0.00583715f;
    float f = 52.982918f * (d - std::floor(d));
    return (f - std::floor(f) - 0.5f) * 0.003921569f;
}

// Largest signed distance to the four edge lines, negative inside. The corners are x, y pairs of a
// convex shape, in either winding.
inline float polygonDistance(float px, float py, const float (&m)[8]) {
    float area = 0;
    for (int i = 0; i < 4; ++i) {
        int j = (i + 1) % 4;
        area += m[2 * i] * m[2 * j + 1] - m[2 * j] * m[2 * i + 1];
    }
    // The sum is twice the signed area, and its sign turns the normals outwards. For (0,0), (1,0),
    // (1,1), (0,1) it is 2, so the first edge gets the normal (0, -1).
    float s = area > 0 ? 1.0f : -1.0f;
    float d = -1e9f;
    for (int i = 0; i < 4; ++i) {
        int j = (i + 1) % 4;
        float ex = m[2 * j] - m[2 * i], ey = m[2 * j + 1] - m[2 * i + 1];
        float len = std::max(std::hypot(ex, ey), 0.00001f);
        float nx = ey * s / len, ny = -ex * s / len;
        d = std::max(d, (px - m[2 * i]) * nx + (py - m[2 * i + 1]) * ny);
    }
    return d;
}

// The formula holds for x >= 0, so it runs on the absolute value and the sign is put back. At x =
// 1 it gives about 0.842.
inline float erfApprox(float x) {
    float a = std::fabs(x);
    float t = 1 + 0.278393f * a + 0.230389f * a * a + 0.078108f * a * a * a;
    float v = 1 - 1 / (t * t * t * t);
    return x < 0 ? -v : v;
}

// Premultiplied colour of the instance at pixel centre (px, py), or nothing
// (transparent) when the pixel lies outside the emitted quad.
inline Colour shade(const gfx::Instance& in, float px, float py, const Textures& tex) {
    Bounds q = quadBounds(in);
    if (px < q.x0 || px > q.x1 || py < q.y0 || py > q.y1) return {};
    // Share of the pixel inside the clip: with a left edge at 12.5, a centre at 12.5 gets 0.5 and
    // one at 13.5 gets 1.
    float cx = clamp01(std::min(px - in.clip[0], in.clip[2] - px) + 0.5f);
    float cy = clamp01(std::min(py - in.clip[1], in.clip[3] - py) + 0.5f);
    float w = in.rect[2] - in.rect[0], h = in.rect[3] - in.rect[1];
    float tx = (px - in.rect[0]) / std::max(w, 0.00001f);
    float ty = (py - in.rect[1]) / std::max(h, 0.00001f);
    float u = in.uv[0] + (in.uv[2] - in.uv[0]) * tx;
    float v = in.uv[1] + (in.uv[3] - in.uv[1]) * ty;
    Colour c0 = unpack(in.color0);
    float centreX = (in.rect[0] + in.rect[2]) / 2, centreY = (in.rect[1] + in.rect[3]) / 2;
    Colour out;
    switch (in.kind) {
    case gfx::InstanceKind::Image: {
        // Change of uv across one pixel. The 16 samples lie a quarter pixel apart around the
        // centre, at -0.375 to 0.375, so a shrunk image is averaged.
        float du = (in.uv[2] - in.uv[0]) / std::max(w, 0.00001f);
        float dv = (in.uv[3] - in.uv[1]) / std::max(h, 0.00001f);
        Colour sum;
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i)
                sum = add(sum, sample(tex, true, u + (float(i) - 1.5f) * 0.25f * du,
                                      v + (float(j) - 1.5f) * 0.25f * dv));
        float a = c0.a;
        // For images color1 is a switch: when it isn't 0, radii and params hold the four corners
        // of a mask.
        if (in.color1 != 0) {
            const float m[8] = {in.radii[0],  in.radii[1],  in.radii[2],  in.radii[3],
                                in.params[0], in.params[1], in.params[2], in.params[3]};
            a *= clamp01(0.5f - polygonDistance(px, py, m));
        }
        out = scale(sum, 0.0625f * a);
        break;
    }
    case gfx::InstanceKind::Line:
    case gfx::InstanceKind::Quad:
    case gfx::InstanceKind::Arc: {
        float d;
        if (in.kind == gfx::InstanceKind::Line) {
            float ax = in.uv[0], ay = in.uv[1], bx = in.uv[2] - ax, by = in.uv[3] - ay;
            // Clamping the projection to the segment gives round ends, and the floor turns a line
            // of zero length into a dot.
            float t =
                clamp01(((px - ax) * bx + (py - ay) * by) / std::max(bx * bx + by * by, 1e-6f));
            d = std::hypot(px - ax - bx * t, py - ay - by * t) - in.params[2] / 2;
        } else if (in.kind == gfx::InstanceKind::Quad) {
            const float m[8] = {in.uv[0],    in.uv[1],    in.uv[2],    in.uv[3],
                                in.radii[0], in.radii[1], in.radii[2], in.radii[3]};
            d = polygonDistance(px, py, m);
        } else {
            float qx = px - centreX, qy = py - centreY;
            float start = in.uv[0], sweep = in.uv[1], r = in.uv[2];
            d = std::fabs(std::hypot(qx, qy) - r);
            // Just under a full turn: a closed ring skips the end test, so it has no seam.
            if (sweep < 6.282185f) {
                float angle = std::atan2(qy, qx) - start;
                // Wraps into one turn from the start: -0.5 becomes about 5.78. Past the sweep the
                // nearest point is one of the two ends, which rounds them.
                angle -= 6.2831855f * std::floor(angle * 0.15915494f);
                if (angle > sweep)
                    d = std::min(std::hypot(qx - r * std::cos(start), qy - r * std::sin(start)),
                                 std::hypot(qx - r * std::cos(start + sweep),
                                            qy - r * std::sin(start + sweep)));
            }
            d -= in.uv[3] / 2;
        }
        // Full at d = -0.5, half on the edge, nothing from d = 0.5.
        out = premultiply(c0, clamp01(0.5f - d) * c0.a);
        break;
    }
    case gfx::InstanceKind::Glyph: {
        float b = in.params[1];
        float side = float(tex.glyphSide);
        float coverage;
        if (b > 0) {
            float tpx = u, tpy = v;  // texel position (uv before the 1 / side scale)
            float sum = 0, total = 0;
            for (int j = -3; j <= 3; ++j) {
                for (int i = -3; i <= 3; ++i) {
                    float ox = float(i) * b / 3, oy = float(j) * b / 3;
                    float wgt = std::exp(-(ox * ox + oy * oy) / (b * b / 2));
                    float sx = tpx + ox, sy = tpy + oy;
                    // Weight is counted even where the sample falls outside the glyph's own cell,
                    // so ink fades out there and a neighbour in the atlas can't bleed in.
                    total += wgt;
                    if (sx >= in.uv[0] && sy >= in.uv[1] && sx <= in.uv[2] && sy <= in.uv[3])
                        sum += wgt * sample(tex, false, sx / side, sy / side).r;
                }
            }
            coverage = sum / total;
        } else {
            coverage = sample(tex, false, u / side, v / side).r;
        }
        float c = clamp01(coverage);
        float l = c0.r * 0.2126f + c0.g * 0.7152f + c0.b * 0.0722f;
        // Coverage 0.5 becomes about 0.45 for black text and 0.62 for white; 0 and 1 stay as they
        // are.
        float shaped = (1 - std::pow(1 - c, 0.8695652f)) * (1 - l) + std::pow(c, 0.6896552f) * l;
        out = premultiply(c0, shaped * c0.a);
        break;
    }
    case gfx::InstanceKind::Shadow: {
        float qx = px - centreX, qy = py - centreY, hx = w / 2, hy = h / 2;
        float sigma = std::max(in.params[1], 0.5f);
        float r = std::min({in.radii[0], hx, hy});
        // Rows of the box within three sigma of the pixel. If there are none, lo equals hi and the
        // sum is 0. Each slice is exact across x through cdf and sampled at its middle in y.
        float lo = std::clamp(-3 * sigma, qy - hy, qy + hy);
        float hi = std::clamp(3 * sigma, qy - hy, qy + hy);
        auto cdf = [&](float x) { return 0.5f + 0.5f * erfApprox(x * 0.70710677f / sigma); };
        float sum = 0;
        for (int k = 0; k < 4; ++k) {
            float y = lo + (hi - lo) / 8 + (hi - lo) / 4 * float(k);
            // How far the row reaches into the rounded corner: with hy = 10, r = 4 and a row 8
            // from the centre, e is -2 and the half width shrinks by about 0.54.
            float e = std::min(hy - r - std::fabs(qy - y), 0.0f);
            float hw = hx - r + std::sqrt(std::max(0.0f, r * r - e * e));
            float across = cdf(qx + hw) - cdf(qx - hw);
            float wgt = std::exp(-y * y / (2 * sigma * sigma)) / (2.5066283f * sigma);
            sum += across * wgt * (hi - lo) / 4;
        }
        out = premultiply(c0, clamp01(sum * c0.a + dither(px, py)));
        break;
    }
    default: {
        float qx = px - centreX, qy = py - centreY, hx = w / 2, hy = h / 2;
        float corner =
            qx < 0 ? (qy < 0 ? in.radii[0] : in.radii[3]) : (qy < 0 ? in.radii[1] : in.radii[2]);
        float r = std::min({corner, hx, hy});
        float kx = std::fabs(qx) - hx + r, ky = std::fabs(qy) - hy + r;
        float d = std::min(std::max(kx, ky), 0.0f) +
                  std::hypot(std::max(kx, 0.0f), std::max(ky, 0.0f)) - r;
        float t = in.params[3] > 0.5f ? clamp01((px - in.rect[0]) / std::max(w, 1.0f))
                                      : clamp01((py - in.rect[1]) / std::max(h, 1.0f));
        Colour c1 = unpack(in.color1);
        Colour fill = add(c0, scale(add(c1, scale(c0, -1)), t));
        // A flat fill gets no dither, so its colour comes out exact.
        if (in.color0 != in.color1) {
            float dd = dither(px, py);
            fill.r += dd;
            fill.g += dd;
            fill.b += dd;
        }
        float bw = in.params[0];
        float coverage = clamp01(0.5f - d);
        // Border and fill share the pixel: with bw = 2, d = -1 is all border and d = -3 all fill.
        float inner = bw > 0 ? clamp01(0.5f - (d + bw)) : 1.0f;
        Colour border = unpack(in.border_color);
        out = scale(add(scale(premultiply(border, border.a), 1 - inner),
                        scale(premultiply(fill, fill.a), inner)),
                    coverage);
        break;
    }
    }
    return scale(out, cx * cy);
}

// True when a pixel centre lies on an edge of some instance's quad, where
// the rasteriser's tie rule decides and the model cannot.
inline bool onQuadEdge(const std::vector<gfx::Instance>& list, float px, float py) {
    for (const gfx::Instance& in : list) {
        Bounds q = quadBounds(in);
        // Limits the test to the edge itself, not the endless line through it.
        bool inY = py >= q.y0 - 0.01f && py <= q.y1 + 0.01f;
        bool inX = px >= q.x0 - 0.01f && px <= q.x1 + 0.01f;
        if (inY && (std::fabs(px - q.x0) < 0.01f || std::fabs(px - q.x1) < 0.01f)) return true;
        if (inX && (std::fabs(py - q.y0) < 0.01f || std::fabs(py - q.y1) < 0.01f)) return true;
    }
    return false;
}

// The whole list blended in order over the clear colour (ONE,
// ONE_MINUS_SRC_ALPHA), as bytes.
inline void composite(const std::vector<gfx::Instance>& list, std::uint32_t clear, float px,
                      float py, const Textures& tex, float (&rgb)[3]) {
    Colour dst = unpack(clear);
    for (const gfx::Instance& in : list) {
        Colour src = shade(in, px, py, tex);
        // Half red {0.5, 0, 0, 0.5} over blue leaves {0.5, 0, 0.5, 1}. The bytes below aren't
        // rounded: this gives 127.5.
        dst = add(src, scale(dst, 1 - src.a));
    }
    rgb[0] = clamp01(dst.r) * 255;
    rgb[1] = clamp01(dst.g) * 255;
    rgb[2] = clamp01(dst.b) * 255;
}

}  // namespace shapemodel
