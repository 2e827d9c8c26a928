/*
 * Turns an icon code point and a pixel size into an 8-bit coverage bitmap. rasterizeIcon has
 * setUpIcon put the scale, line width and snapping rules in the builder before buildIcon runs,
 * because the adders convert grid coordinates to pixels at once and append finished shapes. That
 * shape list is the link between painting and rasterising: for each shape, extent bounds the
 * pixels to visit and distance gives the coverage there. The working state lives in a local
 * builder, so nothing carries over from one icon to the next.
 */
#include "text/icons.h"

#include "text/icons_internal.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace text {

namespace {

constexpr float pi = 3.14159265358979f;
// In grid units, so a dot is 2.3 units across and stands out beside a normal stroke of 1.5.
constexpr float dotRadius = 1.15f;

float radians(float degrees) {
    return degrees * pi / 180.0f;
}

float length(float x, float y) {
    return std::sqrt(x * x + y * y);
}

// Projects p onto the line and clamps to the two ends, which gives strokes round caps; two strokes
// sharing an end point therefore join without a notch.
float segmentDistance(IconPoint p, IconPoint a, IconPoint b) {
    const float bx = b.x - a.x, by = b.y - a.y;
    const float len2 = bx * bx + by * by;
    float t = 0;
    // A zero-length segment keeps t at 0 and acts as the single point a, which also avoids
    // dividing by zero.
    if (len2 > 0) t = std::clamp(((p.x - a.x) * bx + (p.y - a.y) * by) / len2, 0.0f, 1.0f);
    return length(p.x - a.x - t * bx, p.y - a.y - t * by);
}

// Signed distance to a filled box with rounded corners. It needs a to be the corner with the
// smaller x and y, since the half sizes come from b - a.
float boxDistance(IconPoint p, const IconShape& s) {
    const float hx = (s.b.x - s.a.x) / 2, hy = (s.b.y - s.a.y) / 2;
    const float mx = (s.a.x + s.b.x) / 2, my = (s.a.y + s.b.y) / 2;
    // Snapping can shrink a box below twice its radius: at size 16 the Bug body's radius is 3.6
    // pixels but its half width becomes 3.5, so the radius is cut to 3.5.
    const float r = std::min({s.radius, hx, hy});
    const float qx = std::abs(p.x - mx) - hx + r, qy = std::abs(p.y - my) - hy + r;
    // The first term counts outside the inner box, the second inside it. With half sizes of 5 and
    // radius 2, the centre has q = -3 on both axes and gives 0 - 3 - 2 = -5.
    return length(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - r;
}

// Signed distance in pixels from p to the shape, negative inside.
float distance(IconPoint p, const IconShape& s) {
    switch (s.type) {
    case IconShapeType::Segment: return segmentDistance(p, s.a, s.b) - s.width / 2;
    case IconShapeType::Disc: return length(p.x - s.a.x, p.y - s.a.y) - s.radius;
    case IconShapeType::Ring:
        return std::abs(length(p.x - s.a.x, p.y - s.a.y) - s.radius) - s.width / 2;
    case IconShapeType::Arc: {
        float phi = std::atan2(p.y - s.a.y, p.x - s.a.x) - s.start;
        // Brings the angle past the start into one turn from 0, whatever range start is in. For
        // start 270° and a point at 0°, -270° becomes 90°, which a sweep of 180° includes.
        phi -= 2 * pi * std::floor(phi / (2 * pi));
        if (phi <= s.sweep)
            return std::abs(length(p.x - s.a.x, p.y - s.a.y) - s.radius) - s.width / 2;
        // Beside the gap the nearest ink is one of the two end points, so the arc gets round caps
        // like a segment.
        const float e0x = s.a.x + s.radius * std::cos(s.start);
        const float e0y = s.a.y + s.radius * std::sin(s.start);
        const float e1x = s.a.x + s.radius * std::cos(s.start + s.sweep);
        const float e1y = s.a.y + s.radius * std::sin(s.start + s.sweep);
        return std::min(length(p.x - e0x, p.y - e0y), length(p.x - e1x, p.y - e1y)) - s.width / 2;
    }
    case IconShapeType::Box: return boxDistance(p, s);
    case IconShapeType::BoxOutline: return std::abs(boxDistance(p, s)) - s.width / 2;
    case IconShapeType::Capsule:
        return std::abs(segmentDistance(p, s.a, s.b) - s.radius) - s.width / 2;
    }
    // Reached only by a value outside the enum; the huge distance yields no coverage.
    return 1e9f;
}

// The box that holds every point of the shape, ink included.
struct Extent {
    float x0, y0, x1, y1;
};

// Must never be too small, because rasterizeIcon skips the pixels outside it and ink there would
// be cut off. Too large only costs time, so an arc takes the box of its whole circle.
Extent extent(const IconShape& s) {
    const auto around = [](IconPoint c, float r) {
        return Extent{c.x - r, c.y - r, c.x + r, c.y + r};
    };
    float grow = 0;
    switch (s.type) {
    case IconShapeType::Disc: return around(s.a, s.radius);
    case IconShapeType::Ring:
    case IconShapeType::Arc: return around(s.a, s.radius + s.width / 2);
    case IconShapeType::Box: break;
    case IconShapeType::Segment:
    case IconShapeType::BoxOutline: grow = s.width / 2; break;
    case IconShapeType::Capsule: grow = s.radius + s.width / 2; break;
    }
    // Segments and capsules may run in either direction, so the ends are sorted here.
    return {std::min(s.a.x, s.b.x) - grow, std::min(s.a.y, s.b.y) - grow,
            std::max(s.a.x, s.b.x) + grow, std::max(s.a.y, s.b.y) + grow};
}

// Halves away from zero, as std::round does.
float roundHalfAway(float v) {
    return std::round(v);
}

// Cosine and sine of `degrees`, exact at multiples of 90: in single
// precision sin(180°) is about -9e-8, enough for the pixel snap to put the
// gear's left tooth a row above its right one.
IconPoint direction(float degrees) {
    const float quarters = degrees / 90.0f;
    // The size limit keeps the cast to int below in range, and also stops an infinite value, which
    // equals its own floor.
    if (quarters == std::floor(quarters) && std::fabs(quarters) < 1e6f) {
        static constexpr IconPoint kAxes[4] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
        // The second modulo handles negative angles: -90° gives -1, then 3, which is {0, -1},
        // straight up as y points down.
        return kAxes[((static_cast<int>(quarters) % 4) + 4) % 4];
    }
    return {std::cos(radians(degrees)), std::sin(radians(degrees))};
}

// The point at `degrees` on the circle, in grid units.
IconPoint onCircle(IconPoint centre, float radius, float degrees) {
    const IconPoint d = direction(degrees);
    return {centre.x + radius * d.x, centre.y + radius * d.y};
}

using P = IconPoint;

// The braced list lives until the call returns, which is enough because the builder converts the
// points and keeps no pointer to them.
void line(IconBuilder& b, std::initializer_list<P> points) {
    b.line(points.begin(), static_cast<int>(points.size()));
}
void outline(IconBuilder& b, std::initializer_list<P> points) {
    b.polygon(points.begin(), static_cast<int>(points.size()));
}
void ringIcon(IconBuilder& b) {
    b.ring({12, 12}, 9.5f);
}

// An arc with an arrow head at its end point.
void arrowArc(IconBuilder& b, P centre, float radius, float start, float sweep, float towards,
              float headLength) {
    // `towards` is the heading of the head in degrees, chosen by the caller. Refresh ends at -30 +
    // 290 = 260 and passes 350, the tangent a quarter turn further on.
    b.arc(centre, radius, start, sweep);
    b.arrowHead(onCircle(centre, radius, start + sweep), direction(towards), headLength);
}

// Width factor for the strokes made inside `paint`.
template <typename F>
void widened(IconBuilder& b, float factor, F paint) {
    // The builder reads the width as each shape is added, so only shapes added by `paint` are
    // affected. Calls cannot be nested: the inner one would reset the override to 0 for the rest
    // of the outer one.
    b.lineWidthOverride = b.lineWidth * factor;
    paint();
    b.lineWidthOverride = 0;
}

}  // namespace

// A new icon needs its enum value, a case in buildIcon, a place here in ascending order and a
// higher iconCount. If the count exceeds the list, the tail is silently filled with zeros.
const std::uint32_t iconCodePoints[iconCount] = {
    icon::ChevronDown, icon::Close,          icon::Settings,     icon::Stop,
    icon::Link,        icon::Back,           icon::Refresh,      icon::CheckMark,
    icon::Save,        icon::Play,           icon::ChevronRight, icon::Undo,
    icon::Warning,     icon::GameController, icon::Clock,        icon::Sync,
    icon::Download,    icon::Help,           icon::Document,     icon::OpenExternally,
    icon::WindowClose, icon::OpenFile,       icon::Repair,       icon::Minimize,
    icon::Maximize,    icon::Restore,        icon::Code,         icon::Information,
    icon::Chip,        icon::Disc,           icon::List,         icon::Bug,
    icon::Folder,      icon::Drive,
};

// At size 20 the scale is 1 and the centre 13, so grid 4.5 lands on pixel coordinate 5.5.
IconPoint IconBuilder::toPixels(IconPoint g) const {
    return {(g.x - 12) * scale + centre, (g.y - 12) * scale + centre};
}

IconPoint IconBuilder::snapped(IconPoint p) const {
    if (!snap) return p;
    // An odd width is centred on a pixel centre and an even one on a pixel edge, so both fill
    // whole pixels: width 1 at 11.5 covers 11 to 12, width 2 at 13 covers 12 to 14.
    auto one = [this](float v) { return oddWidth ? std::floor(v) + 0.5f : roundHalfAway(v); };
    return {one(p.x), one(p.y)};
}

void IconBuilder::segment(IconPoint a, IconPoint b) {
    IconShape s;
    s.type = IconShapeType::Segment;
    s.a = toPixels(a);
    s.b = toPixels(b);
    // Only axis-aligned strokes are snapped, both ends together so they stay straight.
    if (std::abs(a.x - b.x) < 0.001f || std::abs(a.y - b.y) < 0.001f) {
        s.a = snapped(s.a);
        s.b = snapped(s.b);
    }
    s.width = strokeWidth();
    shapes.push_back(s);
}

// Fewer than two points add nothing.
void IconBuilder::line(const IconPoint* points, int count) {
    for (int i = 0; i + 1 < count; ++i) segment(points[i], points[i + 1]);
}

void IconBuilder::polygon(const IconPoint* points, int count) {
    line(points, count);
    if (count > 1) segment(points[count - 1], points[0]);
}

void IconBuilder::arrowHead(IconPoint tip, IconPoint direction, float length) {
    // The parameter hides the function of the same name, hence the qualifier. The lower bound
    // avoids a division by zero; a zero direction then gives two strokes of no length at the tip.
    const float len = std::max(text::length(direction.x, direction.y), 1e-6f);
    const float dx = direction.x / len, dy = direction.y / len;
    const float c = std::cos(pi / 4), s = std::sin(pi / 4);
    const P plus{dx * c - dy * s, dx * s + dy * c};
    const P minus{dx * c + dy * s, -dx * s + dy * c};
    // For tip (15, 14), direction (0, -1) and length 3.2, the two strokes end near (12.7, 16.3)
    // and (17.3, 16.3).
    segment(tip, {tip.x - length * plus.x, tip.y - length * plus.y});
    segment(tip, {tip.x - length * minus.x, tip.y - length * minus.y});
}

void IconBuilder::disc(IconPoint c, float r) {
    IconShape s;
    s.type = IconShapeType::Disc;
    // The centre snaps but the radius does not, so round shapes keep their exact size and stay
    // symmetric about the snapped point.
    s.a = snapped(toPixels(c));
    s.radius = r * scale;
    shapes.push_back(s);
}

void IconBuilder::dot(IconPoint c) {
    disc(c, dotRadius);
}

void IconBuilder::ring(IconPoint c, float r) {
    disc(c, r);
    // Retypes the shape that disc has just appended, so disc must keep appending exactly one.
    shapes.back().type = IconShapeType::Ring;
    shapes.back().width = strokeWidth();
}

void IconBuilder::arc(IconPoint c, float r, float startDegrees, float sweepDegrees) {
    ring(c, r);
    IconShape& s = shapes.back();
    s.type = IconShapeType::Arc;
    s.start = radians(startDegrees);
    // A negative sweep becomes 0, so arcs run only from +x towards +y, clockwise on screen.
    s.sweep = std::clamp(radians(sweepDegrees), 0.0f, 2 * pi);
}

void IconBuilder::box(IconPoint a, IconPoint b, float r) {
    IconShape s;
    s.type = IconShapeType::Box;
    s.a = snapped(toPixels(a));
    s.b = snapped(toPixels(b));
    s.radius = r * scale;
    shapes.push_back(s);
}

// The stroke is centred on the box's edge, half its width falling outside the corners given.
void IconBuilder::boxOutline(IconPoint a, IconPoint b, float r) {
    box(a, b, r);
    shapes.back().type = IconShapeType::BoxOutline;
    shapes.back().width = strokeWidth();
}

// Here a and b are the ends of the centre line, not corners; box is reused only to convert and
// store them. Both ends snap even when the line is slanted.
void IconBuilder::capsule(IconPoint a, IconPoint b, float r) {
    box(a, b, r);
    shapes.back().type = IconShapeType::Capsule;
    shapes.back().width = strokeWidth();
}

// Expects the size settings to be in place already. Shapes may come in any order, since overlaps
// are merged by maximum when rasterised.
bool buildIcon(std::uint32_t codePoint, IconBuilder& b) {
    switch (codePoint) {
    case icon::ChevronDown: line(b, {{5, 9}, {12, 16}, {19, 9}}); break;
    case icon::Close:
        line(b, {{6, 6}, {18, 18}});
        line(b, {{18, 6}, {6, 18}});
        break;
    case icon::Settings:
        b.ring({12, 12}, 3);
        b.ring({12, 12}, 7);
        // The teeth start at radius 7.3, inside the outer ring's stroke, so no gap shows between
        // them.
        widened(b, 1.9f, [&] {
            for (int k = 0; k < 8; ++k)
                b.segment(onCircle({12, 12}, 7.3f, k * 45.0f), onCircle({12, 12}, 9.2f, k * 45.0f));
        });
        break;
    case icon::Stop: b.boxOutline({6, 6}, {18, 18}, 2); break;
    case icon::Link:
        // Both capsules and the joining stroke lie on the diagonal x + y = 24, which passes
        // through the grid's centre.
        b.capsule({6.2f, 17.8f}, {10.2f, 13.8f}, 3.4f);
        b.capsule({13.8f, 10.2f}, {17.8f, 6.2f}, 3.4f);
        line(b, {{9.6f, 14.4f}, {14.4f, 9.6f}});
        break;
    case icon::Back:
        line(b, {{4.5f, 12}, {19.5f, 12}});
        line(b, {{10.5f, 6}, {4.5f, 12}, {10.5f, 18}});
        break;
    case icon::Refresh: arrowArc(b, {12, 12}, 7.8f, -30, 290, 350, 3.6f); break;
    case icon::CheckMark: line(b, {{4.5f, 12.5f}, {9.5f, 17.5f}, {19.5f, 6.5f}}); break;
    case icon::Save:
        outline(b, {{4.5f, 4.5f}, {16, 4.5f}, {19.5f, 8}, {19.5f, 19.5f}, {4.5f, 19.5f}});
        line(b, {{8, 4.5f}, {8, 9}, {15, 9}, {15, 4.5f}});
        line(b, {{7.5f, 19.5f}, {7.5f, 14}, {16.5f, 14}, {16.5f, 19.5f}});
        break;
    case icon::Play: outline(b, {{7.5f, 4.5f}, {19.5f, 12}, {7.5f, 19.5f}}); break;
    case icon::ChevronRight: line(b, {{9, 5}, {16, 12}, {9, 19}}); break;
    case icon::Undo:
        line(b, {{9, 4.5f}, {4.5f, 9}, {9, 13.5f}});
        line(b, {{4.5f, 9}, {14, 9}});
        // Runs from (14, 9) through (19, 14) to (14, 19), meeting the ends of the two horizontal
        // strokes.
        b.arc({14, 14}, 5, 270, 180);
        line(b, {{14, 19}, {8, 19}});
        break;
    case icon::Warning:
        outline(b, {{12, 3.5f}, {21, 19.5f}, {3, 19.5f}});
        line(b, {{12, 9.5f}, {12, 13.5f}});
        b.dot({12, 16.6f});
        break;
    case icon::GameController:
        b.boxOutline({2.5f, 7}, {21.5f, 18}, 5);
        line(b, {{6, 12.5f}, {10, 12.5f}});
        line(b, {{8, 10.5f}, {8, 14.5f}});
        b.dot({15.5f, 11.2f});
        b.dot({17.8f, 13.8f});
        break;
    case icon::Clock:
        ringIcon(b);
        line(b, {{12, 6.5f}, {12, 12}, {15.5f, 14.5f}});
        break;
    case icon::Sync:
        arrowArc(b, {12, 12}, 7.8f, 200, 120, 50, 3.2f);
        arrowArc(b, {12, 12}, 7.8f, 20, 120, 230, 3.2f);
        break;
    case icon::Download:
        line(b, {{12, 3.5f}, {12, 15.5f}});
        line(b, {{7, 10.5f}, {12, 15.5f}, {17, 10.5f}});
        line(b, {{5, 20}, {19, 20}});
        break;
    case icon::Help:
        ringIcon(b);
        b.arc({12, 9.6f}, 3, 195, 230);
        // The stem starts where the arc ends, at 425° or 65°, about (13.3, 12.3); change the arc's
        // angles and this sum together.
        line(b, {onCircle({12, 9.6f}, 3, 195 + 230), {12, 13.6f}});
        b.dot({12, 16.8f});
        break;
    case icon::Document:
        outline(b, {{5.5f, 3.5f}, {13.5f, 3.5f}, {18.5f, 8.5f}, {18.5f, 20.5f}, {5.5f, 20.5f}});
        line(b, {{13.5f, 3.5f}, {13.5f, 8.5f}, {18.5f, 8.5f}});
        line(b, {{9, 13}, {15, 13}});
        line(b, {{9, 16.5f}, {15, 16.5f}});
        break;
    case icon::OpenExternally:
        line(b, {{10.5f, 4.5f}, {4.5f, 4.5f}, {4.5f, 19.5f}, {19.5f, 19.5f}, {19.5f, 13.5f}});
        line(b, {{13.5f, 4.5f}, {19.5f, 4.5f}, {19.5f, 10.5f}});
        line(b, {{19.5f, 4.5f}, {11, 13}});
        break;
    case icon::WindowClose:
        line(b, {{5, 5}, {19, 19}});
        line(b, {{19, 5}, {5, 19}});
        break;
    case icon::OpenFile:
        // The outline is left open at the lower right to make room for the arrow.
        line(b,
             {{9, 20.5f}, {5.5f, 20.5f}, {5.5f, 3.5f}, {13.5f, 3.5f}, {18.5f, 8.5f}, {18.5f, 12}});
        line(b, {{13.5f, 3.5f}, {13.5f, 8.5f}, {18.5f, 8.5f}});
        line(b, {{15, 21}, {15, 14.5f}});
        b.arrowHead({15, 14}, {0, -1}, 3.2f);
        break;
    case icon::Repair:
        // Leaves the upper right quarter open; the next two strokes run inwards from the arc's two
        // ends.
        b.arc({15.5f, 8.5f}, 4.2f, 0, 270);
        line(b, {{15.5f, 4.3f}, {15.5f, 7}});
        line(b, {{19.7f, 8.5f}, {17, 8.5f}});
        widened(b, 1.8f, [&] { line(b, {{12.6f, 11.4f}, {5, 19}}); });
        break;
    case icon::Minimize: line(b, {{4.5f, 12}, {19.5f, 12}}); break;
    case icon::Maximize: b.boxOutline({4.5f, 4.5f}, {19.5f, 19.5f}, 1.5f); break;
    case icon::Restore:
        b.boxOutline({4.5f, 8}, {16, 19.5f}, 1.5f);
        line(b, {{8, 4.5f}, {18, 4.5f}, {19.5f, 6}, {19.5f, 16}});
        break;
    case icon::Code:
        line(b, {{8, 7}, {3, 12}, {8, 17}});
        line(b, {{16, 7}, {21, 12}, {16, 17}});
        line(b, {{13.8f, 5}, {10.2f, 19}});
        break;
    case icon::Information:
        ringIcon(b);
        line(b, {{12, 10.8f}, {12, 17}});
        b.dot({12, 7.4f});
        break;
    case icon::Chip:
        b.boxOutline({6.5f, 6.5f}, {17.5f, 17.5f}, 1.5f);
        b.box({9.5f, 9.5f}, {14.5f, 14.5f}, 0.8f);
        for (float v : {9.5f, 14.5f}) {
            line(b, {{v, 3}, {v, 6.5f}});
            line(b, {{v, 17.5f}, {v, 21}});
            line(b, {{3, v}, {6.5f, v}});
            line(b, {{17.5f, v}, {21, v}});
        }
        break;
    case icon::Disc:
        ringIcon(b);
        b.ring({12, 12}, 2.5f);
        b.arc({12, 12}, 6.2f, 200, 55);
        break;
    case icon::List:
        for (float y : {6.5f, 12.0f, 17.5f}) {
            b.dot({4.5f, y});
            line(b, {{8.5f, y}, {20, y}});
        }
        break;
    case icon::Bug:  // an insect
        b.boxOutline({7.5f, 8.5f}, {16.5f, 20.5f}, 4.5f);
        // Angles from 180 to 360 are the upper half, because y points down.
        b.arc({12, 8.5f}, 3, 180, 180);
        line(b, {{12, 12}, {12, 20}});
        line(b, {{7.5f, 12.5f}, {3.5f, 11}});
        line(b, {{7.5f, 16.5f}, {3.5f, 18}});
        line(b, {{16.5f, 12.5f}, {20.5f, 11}});
        line(b, {{16.5f, 16.5f}, {20.5f, 18}});
        line(b, {{10.2f, 5.8f}, {8.5f, 3.5f}});
        line(b, {{13.8f, 5.8f}, {15.5f, 3.5f}});
        break;
    case icon::Folder:
        line(b, {{3, 18.5f}, {3, 5.5f}, {9.5f, 5.5f}, {11.5f, 8}, {21, 8}, {21, 18.5f}});
        line(b, {{3, 11}, {21, 11}});
        break;
    case icon::Drive:
        b.boxOutline({3, 7}, {21, 17}, 2.5f);
        line(b, {{6.5f, 12}, {12, 12}});
        b.dot({17, 12});
        break;
    default: return false;
    }
    return true;
}

// Does not empty the shape list or clear the width override, so it expects a fresh builder.
bool setUpIcon(std::uint32_t codePoint, int pixelSize, IconBuilder& b) {
    const int n = std::max(pixelSize, 4);
    b.scale = static_cast<float>(n) / 20.0f;
    // Twenty grid units span the pixel size, so the 24-unit grid needs 1.2 times that, plus a
    // pixel of margin on each side. Size 16 gives 20 + 2 = 22.
    b.side = static_cast<std::int32_t>(std::ceil(static_cast<float>(n) * 24.0f / 20.0f)) + 2;
    b.centre = static_cast<float>(b.side) / 2.0f;
    b.lineWidth = 1.5f * b.scale;
    b.snap = n < 25;
    // Snapping needs a whole width to fill whole pixels, and a stroke must not round away to
    // nothing: size 16 goes from 1.2 to 1, size 20 from 1.5 to 2.
    if (b.snap) b.lineWidth = std::max(1.0f, roundHalfAway(b.lineWidth));
    b.oddWidth = static_cast<long>(roundHalfAway(b.lineWidth)) % 2 != 0;
    return buildIcon(codePoint, b);
}

bool rasterizeIcon(std::uint32_t codePoint, int pixelSize, GlyphBitmap& bitmap) {
    IconBuilder b;
    // Nothing has been written to `bitmap` yet, so the caller can still use it for a font glyph.
    if (!setUpIcon(codePoint, pixelSize, b)) return false;
    const int side = b.side;
    bitmap.width = bitmap.height = side;
    // Puts the middle of the bitmap on the pen position; with an odd side of 23 the offset is -11
    // and the middle lies half a pixel beyond it.
    bitmap.left = bitmap.top = -(side / 2);
    // Each shape is evaluated only over the pixels whose centres lie within
    // half a pixel of its extent (plus a pixel of slack); everywhere else its
    // distance is at least 0.5, so it would add no coverage. The result is
    // that of evaluating every shape at every pixel.
    std::vector<float> coverage(static_cast<std::size_t>(side) * side, 0.0f);
    for (const IconShape& s : b.shapes) {
        const Extent e = extent(s);
        const int x0 = std::max(0, static_cast<int>(std::floor(e.x0)) - 2);
        const int y0 = std::max(0, static_cast<int>(std::floor(e.y0)) - 2);
        // The upper bounds are exclusive, and clamping to 0 and side keeps the index below within
        // the buffer.
        const int x1 = std::min(side, static_cast<int>(std::ceil(e.x1)) + 2);
        const int y1 = std::min(side, static_cast<int>(std::ceil(e.y1)) + 2);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const IconPoint p{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
                float& c = coverage[static_cast<std::size_t>(y) * side + x];
                // An edge through a pixel's centre gives 0.5, and half a pixel inward gives 1.
                // Taking the maximum rather than the sum keeps crossing strokes from showing a
                // darker spot.
                c = std::max(c, std::clamp(0.5f - distance(p, s), 0.0f, 1.0f));
            }
    }
    // Any old contents may remain here, as the loop below overwrites every element.
    bitmap.coverage.resize(coverage.size());
    // Adding 0.5 rounds to the nearest level: 0.5 becomes 128, and 1 becomes 255.5, which
    // truncates to 255 without overflowing the byte.
    for (std::size_t i = 0; i < coverage.size(); ++i)
        bitmap.coverage[i] = static_cast<std::uint8_t>(coverage[i] * 255.0f + 0.5f);
    return true;
}

float iconShapeDistance(IconPoint p, const IconShape& s) {
    return distance(p, s);
}

}  // namespace text
