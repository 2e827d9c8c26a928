// The frame's draw list: a flat array of 96-byte instanced quads, rebuilt from
// nothing every frame, with the clip, opacity and offset stacks the toolkit
// draws through. The renderer copies `gfx::drawList.main` to the GPU as it is,
// so `gfx::Instance` is the vertex format and its layout is fixed.
//
// Thread: UI thread only. Failure: nothing here fails; a culled shape (outside
// the clip beyond its margin, at zero opacity, or with coordinates that are
// not finite numbers) simply adds no instance.
//
// Coordinates are window pixels as floats, origin top-left, y down. Colours
// are straight RGBA8 words, red in the low byte (0xAABBGGRR); the shaders
// premultiply.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace gfx {

enum class InstanceKind : std::uint32_t {
    Rect = 0,
    Glyph = 1,
    Shadow = 2,
    Line = 3,
    Arc = 4,
    Quad = 5,
    Image = 6,
};

// One instanced quad, fed to vertex binding 0 unchanged (stride 96, advanced
// per instance). Fields a kind does not use stay zero.
struct Instance {
    float rect[4];               // location 0: box x0, y0, x1, y1
    float uv[4];                 // location 1: per kind (texels, end points, arc, corners)
    float radii[4];              // location 2: corner radii tl, tr, br, bl, or two more corners
    float clip[4];               // location 3: clip in force when added, x0, y0, x1, y1
    std::uint32_t color0;        // location 4: fill, or gradient start
    std::uint32_t color1;        // location 5: gradient end; all ones for a masked Image
    std::uint32_t border_color;  // location 6
    InstanceKind kind;           // location 7
    float params[4];             // location 8: per kind
};
static_assert(sizeof(Instance) == 96);
static_assert(offsetof(Instance, uv) == 16 && offsetof(Instance, radii) == 32 &&
              offsetof(Instance, clip) == 48 && offsetof(Instance, color0) == 64 &&
              offsetof(Instance, color1) == 68 && offsetof(Instance, border_color) == 72 &&
              offsetof(Instance, kind) == 76 && offsetof(Instance, params) == 80);

enum class Layer : std::int32_t { Main = 0, Overlay = 1 };

struct Vec2 {
    float x = 0;
    float y = 0;
    bool operator==(const Vec2&) const = default;
};

// A rectangle as its two corners x0, y0, x1, y1.
struct Rect {
    float x0 = 0;
    float y0 = 0;
    float x1 = 0;
    float y1 = 0;
    bool operator==(const Rect&) const = default;
};

// A rectangle as a position and a size.
struct Box {
    Vec2 position;
    Vec2 size;
    bool operator==(const Box&) const = default;
};

// Corner radii: top-left, top-right, bottom-right, bottom-left.
struct Radii {
    float tl = 0;
    float tr = 0;
    float br = 0;
    float bl = 0;
};

// Four corners of a convex polygon, in order, either winding.
using QuadCorners = std::array<Vec2, 4>;

struct DrawList {
    std::vector<Instance> main;     // the frame's instances in drawing order
    std::vector<Instance> overlay;  // appended after `main` by endDrawList
    Layer layer = Layer::Main;
    Vec2 viewport;  // window size in pixels
    Rect clip;      // window pixels
    float opacity = 1;
    Vec2 offset;
    std::vector<Rect> clipStack;
    std::vector<float> opacityStack;
    std::vector<Vec2> offsetStack;
    // A pop found its stack empty this frame: unbalanced even if the frame
    // ends with the stack empty (one screen's extra pop undid another's push).
    bool clipPoppedEmpty = false;
    bool opacityPoppedEmpty = false;
    bool offsetPoppedEmpty = false;
};

extern DrawList drawList;

// --- state and stacks ---

// Empties both lists and the stacks (keeping their storage) and forgets the
// last frame's empty pops; layer Main, clip the whole window, opacity 1, no
// offset.
void beginDrawList(float width, float height);
// Appends the overlay instances after the main ones and empties `overlay`.
void endDrawList();
// Selects the list new instances go to; returns the previous layer.
Layer setLayer(Layer layer);
// New clip = current clip intersected with the local box.
void pushClip(Vec2 position, Vec2 size);
// New clip = exactly this box in window pixels (no offset, no intersection).
void pushClipAbsolute(Vec2 position, Vec2 size);
void popClip();
// The current clip in local coordinates; an empty clip has size 0 x 0.
Box clipRect();
// New opacity = clamp(alpha, 0, 1) x current opacity.
void pushOpacity(float alpha);
void popOpacity();
void pushOffset(float dx, float dy);
void popOffset();
// The first of the clip, opacity and offset stacks ("clip", "opacity",
// "offset") that holds a push not popped or was popped while empty since
// beginDrawList; null when all three are balanced. ui::endFrame checks it.
const char* unbalancedStack();
bool stacksBalanced();

// --- colour rules, for callers that build instances through addInstance ---

// `colour` with its alpha byte scaled by the current opacity (unchanged at 1).
std::uint32_t withOpacity(std::uint32_t colour);
// The colour0 of an Image instance: white, alpha trunc(clamp(alpha) x 255),
// then the current opacity.
std::uint32_t imageColor(float alpha);

// --- primitives (local coordinates) ---

// The common step: culls against the clip with `margin`, translates by the
// offset, appends a zeroed instance with rect, clip and kind set. Null when
// culled. The pointer is valid until the next instance is added.
Instance* addInstance(InstanceKind kind, Vec2 position, Vec2 size, float margin);
void drawRect(std::uint32_t fill, std::uint32_t end, std::uint32_t border, int horizontal,
              Vec2 position, Vec2 size, Radii radii, float borderWidth);
void fillRect(std::uint32_t colour, Vec2 position, Vec2 size, Radii radii);
void fillGradient(std::uint32_t start, std::uint32_t end, int horizontal, Vec2 position, Vec2 size,
                  Radii radii);
void strokeRect(std::uint32_t border, Vec2 position, Vec2 size, float width, Radii radii);
void fillCircle(std::uint32_t colour, float cx, float cy, float radius);
void drawShadow(std::uint32_t colour, Vec2 position, Vec2 size, float blur, float radius);
void drawLine(std::uint32_t colour, float x0, float y0, float x1, float y1, float thickness);
// Angles in radians from +x towards +y (clockwise on screen); sweep at most 2 pi.
void drawArc(std::uint32_t colour, float cx, float cy, float radius, float thickness, float start,
             float sweep);
void fillQuad(const QuadCorners& corners, std::uint32_t colour);
// `uv` is the picture's rectangle in the image atlas, normalised; `mask` (or
// null) a convex quad in local coordinates that masks it.
void drawImage(Rect uv, const QuadCorners* mask, Vec2 position, Vec2 size, float alpha);
// `texels` is the glyph's rectangle in the glyph atlas.
void drawGlyphQuad(Rect texels, std::uint32_t colour, Vec2 position, Vec2 size, float blur);

// --- the kinds of a list, for the renderer's shader variants ---

// The fragment paths an instance needs: bit k for InstanceKind k (a kind
// not listed counts as Rect), and kBlurredGlyphBit instead of the Glyph bit
// for a glyph with blur. kAllKindBits holds every path.
inline constexpr std::uint32_t kBlurredGlyphBit = 1u << 7;
inline constexpr std::uint32_t kAllKindBits = 0xFFu;
std::uint32_t kindBits(const Instance& instance);

// Consecutive instances drawn with one pipeline: the list's [first, first +
// count) and the paths they need.
struct DrawRun {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    std::uint32_t kinds = 0;
};
// Appends the next instance of a list being split: it joins the last run
// when that needs the same paths, else starts one.
void extendRuns(std::vector<DrawRun>& runs, std::uint32_t kinds);

// --- the glyph path, for text runs ---
// A run's glyphs go straight into the current layer, with none of
// addInstance's checks per glyph; the run is checked once at its end, and
// only a run that is not wholly finite and inside the clip has each glyph
// kept or dropped by addInstance's own rule. The instances are those that
// drawGlyphQuad would have added, in the same order.
struct GlyphRun {
    std::vector<Instance>* list = nullptr;
    std::size_t first = 0;
    std::size_t end = 0;  // the list's size at which the room made ends
    float margin = 0;
    // The extremes that decide whether any glyph could be culled, and the
    // sum of v - v over every corner: 0 while all are finite, else NaN.
    float maxX0 = -INFINITY, maxY0 = -INFINITY, minX1 = INFINITY, minY1 = INFINITY;
    float nonFinite = 0;
};

// Starts a run of at most `glyphs` glyphs with the culling margin `margin`
// (1 + blur for blurred text, else 0).
GlyphRun beginGlyphRun(std::size_t glyphs, float margin);
// One glyph in local coordinates; at most `glyphs` of them per run.
[[gnu::always_inline]] inline void addRunGlyph(GlyphRun& run, Vec2 position, Vec2 size, Rect texels,
                                               std::uint32_t colour, float blur) {
    const DrawList& d = drawList;
    const float x0 = position.x + d.offset.x, x1 = x0 + size.x;
    const float y0 = position.y + d.offset.y, y1 = y0 + size.y;
    run.maxX0 = run.maxX0 > x0 ? run.maxX0 : x0;
    run.maxY0 = run.maxY0 > y0 ? run.maxY0 : y0;
    run.minX1 = run.minX1 < x1 ? run.minX1 : x1;
    run.minY1 = run.minY1 < y1 ? run.minY1 : y1;
    run.nonFinite += (x0 - x0) + (y0 - y0) + (x1 - x1) + (y1 - y1);
    std::vector<Instance>& list = *run.list;
    // beginGlyphRun made the room.
    if (list.size() == list.capacity()) __builtin_unreachable();
    const Rect& c = d.clip;
    list.push_back(Instance{{x0, y0, x1, y1},
                            {texels.x0, texels.y0, texels.x1, texels.y1},
                            {0, 0, 0, 0},
                            {c.x0, c.y0, c.x1, c.y1},
                            colour,
                            0,
                            0,
                            InstanceKind::Glyph,
                            {0, blur, 0, 0}});
}
// Ends the run: its glyphs stay when the run is finite, inside the clip with
// its margin and not at zero opacity; otherwise each is checked.
void endGlyphRun(const GlyphRun& run);

}  // namespace gfx
