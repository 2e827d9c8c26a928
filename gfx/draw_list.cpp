/*
 * Turns drawing calls in local coordinates into instances in window pixels, using the clip,
 * opacity, offset and layer held in the one global drawList. A frame runs from beginDrawList,
 * through pushes, pops and primitives, to endDrawList, which joins the two layers into `main`. A
 * primitive first rejects inputs that addInstance never sees, lets addInstance cull, translate and
 * append, then fills the fields of its kind in the returned instance. Text runs bypass
 * addInstance: beginGlyphRun makes room, the inline addRunGlyph appends, and endGlyphRun applies
 * the culling afterwards. kindBits and extendRuns then let a finished list be split into runs by
 * shader path.
 */
#include "gfx/draw_list.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace gfx {

DrawList drawList;

namespace {

// clamp to 0..1 with NaN as 0, so no later float-to-integer step sees a NaN.
float clamp01(float v) {
    if (!(v > 0)) return 0;
    return v < 1 ? v : 1;
}

// A NaN or infinite number would reach the shaders as a vertex position or a
// distance and cover the window with garbage; such shapes are dropped.
bool finite(std::initializer_list<float> values) {
    for (float v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

void setRect(float* out, float x0, float y0, float x1, float y1) {
    out[0] = x0;
    out[1] = y0;
    out[2] = x1;
    out[3] = y1;
}

// Writes two local points as window pixels. addInstance translates only the box, so points kept in
// other fields must have the same offset added here, or they would part from their box inside a
// pushOffset.
void setPoints(float* out, Vec2 a, Vec2 b) {
    setRect(out, a.x + drawList.offset.x, a.y + drawList.offset.y, b.x + drawList.offset.x,
            b.y + drawList.offset.y);
}

// Pops the last saved value into `value`; nothing but the record of the
// fault when none is saved.
template <typename T>
void restore(std::vector<T>& stack, T& value, bool& poppedEmpty) {
    if (stack.empty()) {
        poppedEmpty = true;
        return;
    }
    value = stack.back();
    stack.pop_back();
}

// Out of line, so the common append needs no spare registers for the copy.
[[gnu::noinline]] void grow(std::vector<Instance>& list) {
    // Capacity goes 256, 512, 1024 and so on. As beginDrawList clears without freeing, later
    // frames of similar size append without allocating.
    list.reserve(std::max<std::size_t>(256, 2 * list.capacity()));
}

bool finiteCorners(const QuadCorners& c) {
    return finite({c[0].x, c[0].y, c[1].x, c[1].y, c[2].x, c[2].y, c[3].x, c[3].y});
}

}  // namespace

void beginDrawList(float width, float height) {
    DrawList& d = drawList;
    d.main.clear();
    d.overlay.clear();
    d.clipStack.clear();
    d.opacityStack.clear();
    d.offsetStack.clear();
    d.clipPoppedEmpty = d.opacityPoppedEmpty = d.offsetPoppedEmpty = false;
    d.layer = Layer::Main;
    d.viewport = {width, height};
    d.clip = {0, 0, width, height};
    d.opacity = 1;
    d.offset = {0, 0};
}

void endDrawList() {
    DrawList& d = drawList;
    // Until this runs, overlay shapes are missing from `main`, the list that is copied to the GPU.
    d.main.insert(d.main.end(), d.overlay.begin(), d.overlay.end());
    d.overlay.clear();
}

Layer setLayer(Layer layer) {
    Layer previous = drawList.layer;
    drawList.layer = layer;
    return previous;
}

void pushClip(Vec2 position, Vec2 size) {
    DrawList& d = drawList;
    d.clipStack.push_back(d.clip);
    float x0 = position.x + d.offset.x;
    float y0 = position.y + d.offset.y;
    // Boxes that don't meet leave an inverted clip: 0..100 cut with 150..170 gives x0 = 150, x1 =
    // 100. It is stored that way, and deeper pushClip calls can only raise x0 and lower x1, so it
    // stays empty until popped.
    d.clip = {std::max(d.clip.x0, x0), std::max(d.clip.y0, y0), std::min(d.clip.x1, x0 + size.x),
              std::min(d.clip.y1, y0 + size.y)};
}

void pushClipAbsolute(Vec2 position, Vec2 size) {
    DrawList& d = drawList;
    d.clipStack.push_back(d.clip);
    d.clip = {position.x, position.y, position.x + size.x, position.y + size.y};
}

void popClip() {
    restore(drawList.clipStack, drawList.clip, drawList.clipPoppedEmpty);
}

Box clipRect() {
    const DrawList& d = drawList;
    // The clamp to 0 turns an inverted clip into an empty size; the position is still the clip's
    // own corner less the offset.
    return {{d.clip.x0 - d.offset.x, d.clip.y0 - d.offset.y},
            {std::max(0.0f, d.clip.x1 - d.clip.x0), std::max(0.0f, d.clip.y1 - d.clip.y0)}};
}

void pushOpacity(float alpha) {
    DrawList& d = drawList;
    d.opacityStack.push_back(d.opacity);
    // Nested values multiply: 0.5 inside 0.5 gives 0.25. A NaN alpha counts as 0, and addInstance
    // then drops whatever is drawn until the pop.
    d.opacity = clamp01(alpha) * d.opacity;
}

void popOpacity() {
    restore(drawList.opacityStack, drawList.opacity, drawList.opacityPoppedEmpty);
}

void pushOffset(float dx, float dy) {
    DrawList& d = drawList;
    d.offsetStack.push_back(d.offset);
    d.offset = {d.offset.x + dx, d.offset.y + dy};
}

void popOffset() {
    restore(drawList.offsetStack, drawList.offset, drawList.offsetPoppedEmpty);
}

const char* unbalancedStack() {
    const DrawList& d = drawList;
    if (!d.clipStack.empty() || d.clipPoppedEmpty) return "clip";
    if (!d.opacityStack.empty() || d.opacityPoppedEmpty) return "opacity";
    if (!d.offsetStack.empty() || d.offsetPoppedEmpty) return "offset";
    return nullptr;
}

bool stacksBalanced() {
    return unbalancedStack() == nullptr;
}

std::uint32_t withOpacity(std::uint32_t colour) {
    float opacity = drawList.opacity;
    // The early return keeps the colour word exact at full opacity. Below it the alpha is rounded
    // to nearest: 255 at opacity 0.5 gives 127.5 + 0.5 = 128.
    if (opacity >= 1) return colour;
    float a = float(colour >> 24) / 255.0f * opacity;
    auto alpha = std::uint32_t(clamp01(a) * 255.0f + 0.5f);
    return (colour & 0x00FFFFFFu) | alpha << 24;
}

std::uint32_t imageColor(float alpha) {
    // Truncates where withOpacity rounds: alpha 0.5 becomes 127 here, not 128.
    auto byte = std::uint32_t(clamp01(alpha) * 255.0f);
    return withOpacity(byte << 24 | 0x00FFFFFFu);
}

std::uint32_t kindBits(const Instance& instance) {
    const auto kind = static_cast<std::uint32_t>(instance.kind);
    // Blur is read from params[1], where drawGlyphQuad and addRunGlyph put it, so the instance
    // must be filled in before this is called. An Arc gives 1 << 4 = 16. The range check below
    // keeps an unlisted kind from shifting into the blurred glyph's bit or past the width of the
    // word.
    if (instance.kind == InstanceKind::Glyph && instance.params[1] > 0) return kBlurredGlyphBit;
    return kind <= static_cast<std::uint32_t>(InstanceKind::Image) ? 1u << kind : 1u;
}

// A run's start is worked out from the counts before it, so call this once per instance, in list
// order, starting with empty `runs`. Kinds 1, 1, 2 give {0, 2, 1} and {2, 1, 2}.
void extendRuns(std::vector<DrawRun>& runs, std::uint32_t kinds) {
    if (!runs.empty() && runs.back().kinds == kinds) {
        runs.back().count += 1;
        return;
    }
    const std::uint32_t first = runs.empty() ? 0 : runs.back().first + runs.back().count;
    runs.push_back({first, 1, kinds});
}

Instance* addInstance(InstanceKind kind, Vec2 position, Vec2 size, float margin) {
    DrawList& d = drawList;
    const Rect& c = d.clip;
    float x0 = position.x + d.offset.x, x1 = x0 + size.x;
    // A shape that merely touches the clip is culled too: with a clip starting at 100 and margin
    // 1, one ending at 99 is dropped. Comparisons with NaN are false, so a NaN coordinate passes
    // these tests and is left to the sum below.
    if (c.x0 >= x1 + margin) return nullptr;
    float y0 = position.y + d.offset.y, y1 = y0 + size.y;
    if (c.y0 >= y1 + margin) return nullptr;
    if (x0 - margin >= c.x1 || y0 - margin >= c.y1) return nullptr;
    if (d.opacity <= 0) return nullptr;
    // finite() of all nine without a branch per value: v - v is 0 for a
    // finite v and NaN otherwise, and a NaN survives the sum.
    const float zero = (x0 - x0) + (y0 - y0) + (x1 - x1) + (y1 - y1) + (margin - margin) +
                       (c.x0 - c.x0) + (c.y0 - c.y0) + (c.x1 - c.x1) + (c.y1 - c.y1);
    // This relies on IEEE arithmetic; under fast-math options a compiler may fold v - v to 0 and
    // let non-finite shapes through.
    if (zero != 0) return nullptr;
    std::vector<Instance>& list = d.layer == Layer::Overlay ? d.overlay : d.main;
    if (list.size() == list.capacity()) grow(list);
    // There is room now; saying so drops the reallocating path from the append.
    if (list.size() == list.capacity()) __builtin_unreachable();
    Instance& inst = list.emplace_back(Instance{});
    // The box is stored whole, neither cut to the clip nor widened by the margin; the clip travels
    // beside it.
    setRect(inst.rect, x0, y0, x1, y1);
    setRect(inst.clip, c.x0, c.y0, c.x1, c.y1);
    inst.kind = kind;
    return &inst;
}

void drawRect(std::uint32_t fill, std::uint32_t end, std::uint32_t border, int horizontal,
              Vec2 position, Vec2 size, Radii radii, float borderWidth) {
    // Written as a negation so that a NaN size is rejected along with zero and negative ones.
    if (!(size.x > 0) || !(size.y > 0)) return;
    if (!finite({radii.tl, radii.tr, radii.br, radii.bl, borderWidth})) return;
    Instance* inst = addInstance(InstanceKind::Rect, position, size, 1);
    if (!inst) return;
    setRect(inst->radii, radii.tl, radii.tr, radii.br, radii.bl);
    inst->color0 = withOpacity(fill);
    inst->color1 = withOpacity(end);
    inst->border_color = withOpacity(border);
    inst->params[0] = borderWidth;
    inst->params[3] = horizontal == 1 ? 1.0f : 0.0f;
}

void fillRect(std::uint32_t colour, Vec2 position, Vec2 size, Radii radii) {
    // The same colour at both ends makes the gradient flat.
    drawRect(colour, colour, 0, 0, position, size, radii, 0);
}

void fillGradient(std::uint32_t start, std::uint32_t end, int horizontal, Vec2 position, Vec2 size,
                  Radii radii) {
    drawRect(start, end, 0, horizontal, position, size, radii, 0);
}

void strokeRect(std::uint32_t border, Vec2 position, Vec2 size, float width, Radii radii) {
    drawRect(0, 0, border, 0, position, size, radii, width);
}

void fillCircle(std::uint32_t colour, float cx, float cy, float radius) {
    // A zero, negative or NaN radius gives a size that drawRect rejects.
    fillRect(colour, {cx - radius, cy - radius}, {2 * radius, 2 * radius},
             {radius, radius, radius, radius});
}

void drawShadow(std::uint32_t colour, Vec2 position, Vec2 size, float blur, float radius) {
    if (!finite({blur, radius})) return;
    // The margin covers the blur's spread outside the box: blur 8 keeps a shadow up to 25 pixels
    // beyond the clip.
    Instance* inst = addInstance(InstanceKind::Shadow, position, size, 3 * blur + 1);
    if (!inst) return;
    setRect(inst->radii, radius, radius, radius, radius);
    inst->color0 = withOpacity(colour);
    inst->params[1] = blur;
}

void drawLine(std::uint32_t colour, float x0, float y0, float x1, float y1, float thickness) {
    if (!finite({thickness})) return;
    // Half the thickness plus one pixel is built into the box, so the margin is 0. A line from
    // (10, 20) to (50, 20) of thickness 4 has h = 3 and a box at (7, 17) of 46 x 6. Non-finite end
    // points make the size non-finite, which addInstance drops.
    float h = thickness / 2 + 1;
    Instance* inst = addInstance(InstanceKind::Line, {std::min(x0, x1) - h, std::min(y0, y1) - h},
                                 {std::fabs(x1 - x0) + 2 * h, std::fabs(y1 - y0) + 2 * h}, 0);
    if (!inst) return;
    setPoints(inst->uv, {x0, y0}, {x1, y1});
    inst->color0 = withOpacity(colour);
    inst->params[2] = thickness;
}

void drawArc(std::uint32_t colour, float cx, float cy, float radius, float thickness, float start,
             float sweep) {
    // `sweep` is left out of the finite test: NaN fails the comparison, and infinity is cut to one
    // full turn below.
    if (!(sweep > 0) || !finite({radius, thickness, start})) return;
    float h = thickness / 2 + radius + 1;
    Instance* inst = addInstance(InstanceKind::Arc, {cx - h, cy - h}, {2 * h, 2 * h}, 0);
    if (!inst) return;
    setRect(inst->uv, start, std::min(sweep, 6.2831855f), radius, thickness);
    inst->color0 = withOpacity(colour);
}

void fillQuad(const QuadCorners& corners, std::uint32_t colour) {
    if (!finiteCorners(corners)) return;
    // The bounding box serves for culling and as the instance's rect; the exact corners go into uv
    // and radii, two in each.
    Vec2 lo = corners[0], hi = corners[0];
    for (const Vec2& p : corners) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
    }
    Instance* inst = addInstance(InstanceKind::Quad, lo, {hi.x - lo.x, hi.y - lo.y}, 1);
    if (!inst) return;
    setPoints(inst->uv, corners[0], corners[1]);
    setPoints(inst->radii, corners[2], corners[3]);
    inst->color0 = withOpacity(colour);
}

void drawImage(Rect uv, const QuadCorners* mask, Vec2 position, Vec2 size, float alpha) {
    if (!(size.x > 0) || !(size.y > 0)) return;
    if (!finite({uv.x0, uv.y0, uv.x1, uv.y1}) || (mask && !finiteCorners(*mask))) return;
    Instance* inst = addInstance(InstanceKind::Image, position, size, 0);
    if (!inst) return;
    setRect(inst->uv, uv.x0, uv.y0, uv.x1, uv.y1);
    inst->color0 = imageColor(alpha);
    // uv already holds the atlas rectangle, so the mask's corners take radii and params. color1
    // marks the mask as present; without one it stays 0.
    if (mask) {
        setPoints(inst->radii, (*mask)[0], (*mask)[1]);
        setPoints(inst->params, (*mask)[2], (*mask)[3]);
        inst->color1 = 0xFFFFFFFFu;
    }
}

void drawGlyphQuad(Rect texels, std::uint32_t colour, Vec2 position, Vec2 size, float blur) {
    if (!finite({texels.x0, texels.y0, texels.x1, texels.y1, blur})) return;
    Instance* inst = addInstance(InstanceKind::Glyph, position, size, blur > 0 ? 1 + blur : 0);
    if (!inst) return;
    setRect(inst->uv, texels.x0, texels.y0, texels.x1, texels.y1);
    // addRunGlyph stores its colour as given, so callers of a glyph run must apply withOpacity
    // themselves to get the same result.
    inst->color0 = withOpacity(colour);
    inst->params[1] = std::max(0.0f, blur);
}

// The layer is fixed here, but addRunGlyph reads clip and offset per glyph, and endGlyphRun judges
// by the clip and opacity at the end. Keep clip and opacity unchanged during a run, and add no
// other instances to this list: they would use up the reserved room and be culled as glyphs.
GlyphRun beginGlyphRun(std::size_t glyphs, float margin) {
    DrawList& d = drawList;
    std::vector<Instance>& list = d.layer == Layer::Overlay ? d.overlay : d.main;
    // With capacity 256, size 250 and 600 glyphs, the largest of 256, 512 and 850 is reserved.
    if (list.capacity() - list.size() < glyphs)
        list.reserve(std::max({std::size_t(256), 2 * list.capacity(), list.size() + glyphs}));
    GlyphRun run;
    run.list = &list;
    run.first = list.size();
    run.end = list.size() + glyphs;
    run.margin = margin;
    return run;
}

void endGlyphRun(const GlyphRun& run) {
    const DrawList& d = drawList;
    const Rect& c = d.clip;
    const float m = run.margin;
    const float clipFinite = (c.x0 - c.x0) + (c.y0 - c.y0) + (c.x1 - c.x1) + (c.y1 - c.y1);
    // If the extreme edges pass, so does every glyph, and nothing is touched. A NaN can displace
    // an earlier extreme, so the extremes count only while nonFinite is 0.
    if (run.nonFinite == 0 && clipFinite == 0 && m - m == 0 && d.opacity > 0 &&
        c.x0 < run.minX1 + m && c.y0 < run.minY1 + m && run.maxX0 - m < c.x1 &&
        run.maxY0 - m < c.y1)
        return;
    // addInstance's rule, glyph by glyph.
    std::vector<Instance>& list = *run.list;
    // Survivors slide down over dropped glyphs in order. With first = 10 and glyph 11 of 10..13
    // dropped, 12 moves to 11 and 13 to 12, and the list is cut to 13. Instances before `first`
    // are untouched.
    std::size_t kept = run.first;
    for (std::size_t i = run.first; i < list.size(); ++i) {
        const float* r = list[i].rect;
        const float zero =
            (r[0] - r[0]) + (r[1] - r[1]) + (r[2] - r[2]) + (r[3] - r[3]) + (m - m) + clipFinite;
        if (c.x0 >= r[2] + m || c.y0 >= r[3] + m || r[0] - m >= c.x1 || r[1] - m >= c.y1 ||
            d.opacity <= 0 || zero != 0)
            continue;
        if (kept != i) list[kept] = list[i];
        ++kept;
    }
    list.resize(kept);
}

}  // namespace gfx
