// Per-pixel coverage of one instance's shape by its kind, as premultiplied
// colour (blended ONE, ONE_MINUS_SRC_ALPHA). Shapes are distance functions,
// so nothing is tessellated; the clip is applied here with half-pixel
// anti-aliasing.
#version 450

layout(push_constant) uniform Frame {
    vec2 viewport_size;
    vec2 atlas_inv_size;
} frame;

layout(set = 0, binding = 16) uniform texture2D glyph_atlas;
layout(set = 0, binding = 17) uniform texture2D image_atlas;
layout(set = 0, binding = 32) uniform sampler atlas_sampler;

layout(location = 0) in vec2 i_pixel;
layout(location = 1) in vec2 i_uv;
layout(location = 2) flat in vec4 i_rect;
layout(location = 3) flat in vec4 i_radii;
layout(location = 4) flat in vec4 i_color0;
layout(location = 5) flat in vec4 i_color1;
layout(location = 6) flat in vec4 i_border_color;
layout(location = 7) flat in uint i_kind;
layout(location = 8) flat in vec4 i_params;
layout(location = 9) flat in vec4 i_data;
layout(location = 10) flat in vec4 i_clip;

layout(location = 0) out vec4 o_color;

const uint KIND_RECT = 0u;
const uint KIND_GLYPH = 1u;
const uint KIND_SHADOW = 2u;
const uint KIND_LINE = 3u;
const uint KIND_ARC = 4u;
const uint KIND_QUAD = 5u;
const uint KIND_IMAGE = 6u;
const uint BLURRED_GLYPH = 7u;

// The paths this pipeline holds: bit k for instance kind k, bit 7 for glyphs
// with blur. Each pipeline is made for the kinds of the instances it draws,
// and the paths left out are compiled away: a software rasteriser runs every
// path of a shader on every pixel.
layout(constant_id = 0) const uint KINDS = 0xFFu;

bool holds(uint bit) {
    return (KINDS & (1u << bit)) != 0u;
}

// An instance of kind k, known without looking when the pipeline holds no
// other kind.
bool isKind(uint k) {
    uint bits = k == KIND_GLYPH ? ((1u << KIND_GLYPH) | (1u << BLURRED_GLYPH)) : (1u << k);
    return (KINDS & bits) != 0u && ((KINDS & ~bits) == 0u || i_kind == k);
}

// Within half a colour step: breaks up banding in gradients and shadows.
float dither(vec2 p) {
    return (fract(52.982918 * fract(dot(p, vec2(0.06711056, 0.00583715)))) - 0.5) * 0.003921569;
}

// Signed distance to a convex polygon of either winding.
float convexDistance(vec2 p, vec2 m0, vec2 m1, vec2 m2, vec2 m3) {
    vec2 m[4] = vec2[4](m0, m1, m2, m3);
    float area = 0.0;
    for (int i = 0; i < 4; ++i) {
        vec2 a = m[i];
        vec2 b = m[(i + 1) & 3];
        area += a.x * b.y - b.x * a.y;
    }
    float s = area > 0.0 ? 1.0 : -1.0;
    float d = -1e9;
    for (int i = 0; i < 4; ++i) {
        vec2 e = m[(i + 1) & 3] - m[i];
        vec2 n = vec2(e.y, -e.x) * s / max(length(e), 0.00001);
        d = max(d, dot(p - m[i], n));
    }
    return d;
}

float erfApprox(float x) {
    float a = abs(x);
    float t = 1.0 + 0.278393 * a + 0.230389 * a * a + 0.078108 * a * a * a;
    t *= t;
    return sign(x) * (1.0 - 1.0 / (t * t));
}

float gaussCdf(float x, float sigma) {
    return 0.5 + 0.5 * erfApprox(x * 0.70710677 / sigma);
}

vec4 premultiplied(vec3 rgb, float alpha) {
    return vec4(rgb * alpha, alpha);
}

vec4 imageColour(vec2 p) {
    vec2 d = (i_data.zw - i_data.xy) / max(i_rect.zw - i_rect.xy, vec2(0.00001));
    vec4 sum = vec4(0.0);
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            sum += textureLod(sampler2D(image_atlas, atlas_sampler),
                              i_uv + (vec2(float(i), float(j)) - 1.5) * 0.25 * d, 0.0);
    float a = i_color0.a;
    if (any(notEqual(i_color1, vec4(0.0))))
        a *= clamp(0.5 - convexDistance(p, i_radii.xy, i_radii.zw, i_params.xy, i_params.zw),
                   0.0, 1.0);
    return sum * 0.0625 * a;
}

vec4 glyphColour() {
    float b = i_params.y;
    float coverage;
    if (holds(BLURRED_GLYPH) && (!holds(KIND_GLYPH) || b > 0.0)) {
        vec2 tp = i_uv / frame.atlas_inv_size;
        float sum = 0.0;
        float total = 0.0;
        for (int j = -3; j <= 3; ++j) {
            for (int i = -3; i <= 3; ++i) {
                vec2 o = vec2(float(i), float(j)) * b / 3.0;
                float w = exp(-dot(o, o) / (b * b / 2.0));
                vec2 q = tp + o;
                total += w;
                if (all(greaterThanEqual(q, i_data.xy)) && all(lessThanEqual(q, i_data.zw)))
                    sum += w * textureLod(sampler2D(glyph_atlas, atlas_sampler),
                                          q * frame.atlas_inv_size, 0.0).r;
            }
        }
        coverage = sum / total;
    } else {
        coverage = texture(sampler2D(glyph_atlas, atlas_sampler), i_uv).r;
    }
    float c = clamp(coverage, 0.0, 1.0);
    float l = dot(i_color0.rgb, vec3(0.2126, 0.7152, 0.0722));
    // Dark text a little thinner, light text a little bolder.
    float shaped = (1.0 - pow(1.0 - c, 0.8695652)) * (1.0 - l) + pow(c, 0.6896552) * l;
    return premultiplied(i_color0.rgb, shaped * i_color0.a);
}

vec4 shadowColour(vec2 p) {
    vec2 q = p - (i_rect.xy + i_rect.zw) * 0.5;
    vec2 half_size = (i_rect.zw - i_rect.xy) * 0.5;
    float sigma = max(i_params.y, 0.5);
    float r = min(i_radii.x, min(half_size.x, half_size.y));
    float lo = clamp(-3.0 * sigma, q.y - half_size.y, q.y + half_size.y);
    float hi = clamp(3.0 * sigma, q.y - half_size.y, q.y + half_size.y);
    float step_size = (hi - lo) / 4.0;
    float sum = 0.0;
    for (int k = 0; k < 4; ++k) {
        float y = lo + step_size * 0.5 + step_size * float(k);
        float dy = q.y - y;
        float e = min(half_size.y - r - abs(dy), 0.0);
        float hw = half_size.x - r + sqrt(max(0.0, r * r - e * e));
        float across = gaussCdf(q.x + hw, sigma) - gaussCdf(q.x - hw, sigma);
        float w = exp(-y * y / (2.0 * sigma * sigma)) / (2.5066283 * sigma);
        sum += across * w * step_size;
    }
    float alpha = clamp(sum * i_color0.a + dither(p), 0.0, 1.0);
    return premultiplied(i_color0.rgb, alpha);
}

vec4 rectColour(vec2 p) {
    vec2 q = p - (i_rect.xy + i_rect.zw) * 0.5;
    vec2 half_size = (i_rect.zw - i_rect.xy) * 0.5;
    float corner = q.x < 0.0 ? (q.y < 0.0 ? i_radii.x : i_radii.w)
                             : (q.y < 0.0 ? i_radii.y : i_radii.z);
    float r = min(corner, min(half_size.x, half_size.y));
    vec2 k = abs(q) - half_size + r;
    float d = min(max(k.x, k.y), 0.0) + length(max(k, vec2(0.0))) - r;
    float t = i_params.w > 0.5
                  ? clamp((p.x - i_rect.x) / max(i_rect.z - i_rect.x, 1.0), 0.0, 1.0)
                  : clamp((p.y - i_rect.y) / max(i_rect.w - i_rect.y, 1.0), 0.0, 1.0);
    vec4 fill = i_color0 + (i_color1 - i_color0) * t;
    if (any(notEqual(i_color0, i_color1))) fill.rgb += dither(p);
    float bw = i_params.x;
    float coverage = clamp(0.5 - d, 0.0, 1.0);
    float inner = bw > 0.0 ? clamp(0.5 - (d + bw), 0.0, 1.0) : 1.0;
    return (premultiplied(i_border_color.rgb, i_border_color.a) * (1.0 - inner) +
            premultiplied(fill.rgb, fill.a) * inner) * coverage;
}

void main() {
    vec2 p = i_pixel;
    vec2 c = clamp(min(p - i_clip.xy, i_clip.zw - p) + 0.5, 0.0, 1.0);

    vec4 result;
    if (isKind(KIND_IMAGE)) {
        result = imageColour(p);
    } else if (isKind(KIND_LINE) || isKind(KIND_QUAD) || isKind(KIND_ARC)) {
        float d = 0.0;
        if (isKind(KIND_LINE)) {
            vec2 a = i_data.xy;
            vec2 ba = i_data.zw - a;
            float h = clamp(dot(p - a, ba) / max(dot(ba, ba), 0.000001), 0.0, 1.0);
            d = length(p - a - ba * h) - i_params.z * 0.5;
        } else if (isKind(KIND_QUAD)) {
            d = convexDistance(p, i_data.xy, i_data.zw, i_radii.xy, i_radii.zw);
        } else if (isKind(KIND_ARC)) {
            vec2 q = p - (i_rect.xy + i_rect.zw) * 0.5;
            float start = i_data.x;
            float sweep = i_data.y;
            float r = i_data.z;
            d = abs(length(q) - r);
            if (sweep < 6.282185) {
                float angle = atan(q.y, q.x) - start;
                angle -= 6.2831855 * floor(angle * 0.15915494);
                if (angle > sweep) {
                    vec2 e0 = r * vec2(cos(start), sin(start));
                    vec2 e1 = r * vec2(cos(start + sweep), sin(start + sweep));
                    d = min(length(q - e0), length(q - e1));
                }
            }
            d -= i_data.w * 0.5;
        }
        result = premultiplied(i_color0.rgb, clamp(0.5 - d, 0.0, 1.0) * i_color0.a);
    } else if (isKind(KIND_GLYPH)) {
        result = glyphColour();
    } else if (isKind(KIND_SHADOW)) {
        result = shadowColour(p);
    } else if (holds(KIND_RECT)) {
        // Rect, and any kind not listed.
        result = rectColour(p);
    } else {
        result = vec4(0.0);
    }
    o_color = result * (c.x * c.y);
}
