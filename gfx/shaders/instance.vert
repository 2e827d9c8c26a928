// Turns one draw-list instance into a screen-aligned quad (a four-vertex
// triangle strip), trimmed to the instance's clip rounded outwards and grown
// only as far as anti-aliasing or blur reaches.
#version 450

layout(push_constant) uniform Frame {
    vec2 viewport_size;   // target size in pixels
    vec2 atlas_inv_size;  // 1 / glyph-atlas side
} frame;

layout(location = 0) in vec4 inst_rect;
layout(location = 1) in vec4 inst_uv;
layout(location = 2) in vec4 inst_radii;
layout(location = 3) in vec4 inst_clip;
layout(location = 4) in vec4 inst_color0;
layout(location = 5) in vec4 inst_color1;
layout(location = 6) in vec4 inst_border_color;
layout(location = 7) in uint inst_kind;
layout(location = 8) in vec4 inst_params;

layout(location = 0) out vec2 out_pixel;
layout(location = 1) out vec2 out_uv;
layout(location = 2) flat out vec4 out_rect;
layout(location = 3) flat out vec4 out_radii;
layout(location = 4) flat out vec4 out_color0;
layout(location = 5) flat out vec4 out_color1;
layout(location = 6) flat out vec4 out_border_color;
layout(location = 7) flat out uint out_kind;
layout(location = 8) flat out vec4 out_params;
layout(location = 9) flat out vec4 out_data;
layout(location = 10) flat out vec4 out_clip;

const uint KIND_GLYPH = 1u;
const uint KIND_SHADOW = 2u;
const uint KIND_LINE = 3u;
const uint KIND_ARC = 4u;
const uint KIND_IMAGE = 6u;

void main() {
    float g = 1.0;
    if (inst_kind == KIND_GLYPH) {
        g = inst_params.y > 0.0 ? inst_params.y + 1.0 : 0.0;
    } else if (inst_kind == KIND_LINE || inst_kind == KIND_ARC || inst_kind == KIND_IMAGE) {
        g = 0.0;
    } else if (inst_kind == KIND_SHADOW) {
        g = 3.0 * inst_params.y + 1.0;
    }

    vec2 lo = max(inst_rect.xy - g, floor(inst_clip.xy));
    vec2 hi = min(inst_rect.zw + g, ceil(inst_clip.zw));
    hi = max(hi, lo);

    int v = gl_VertexIndex;
    vec2 corner = vec2(float(v & 1), float(v >> 1));
    vec2 pixel = lo + (hi - lo) * corner;
    gl_Position = vec4(pixel * 2.0 / frame.viewport_size * vec2(1.0, -1.0) + vec2(-1.0, 1.0),
                       0.0, 1.0);

    vec2 t = (pixel - inst_rect.xy) / max(inst_rect.zw - inst_rect.xy, vec2(0.00001));
    vec2 uv = inst_uv.xy + (inst_uv.zw - inst_uv.xy) * t;
    if (inst_kind != KIND_IMAGE) uv *= frame.atlas_inv_size;

    out_pixel = pixel;
    out_uv = uv;
    out_rect = inst_rect;
    out_radii = inst_radii;
    out_color0 = inst_color0;
    out_color1 = inst_color1;
    out_border_color = inst_border_color;
    out_kind = inst_kind;
    out_params = inst_params;
    out_data = inst_uv;
    out_clip = inst_clip;
}
