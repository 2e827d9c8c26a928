// Procedural icon glyphs: 34 Private Use Area code points of the Symbol role
// are painted from short lists of vector shapes on a 24-unit grid, snapped to
// the pixel grid at small sizes and rasterised by signed distance into a
// coverage bitmap that the glyph cache packs like any font glyph.
//
// Stateless and UI-thread only; a code point that is not an icon returns
// false, so the glyph cache falls back to the Symbol role's fonts.
#pragma once

#include "text/fonts.h"

#include <cstdint>
#include <vector>

namespace text {

enum class IconShapeType : std::int32_t {
    Segment = 0,
    Disc = 1,
    Ring = 2,
    Arc = 3,
    Box = 4,
    BoxOutline = 5,
    Capsule = 6,
};

struct IconPoint {
    float x = 0;
    float y = 0;
};

// One shape in bitmap pixels, y down; angles in radians from +x towards +y.
struct IconShape {
    IconShapeType type = IconShapeType::Segment;
    IconPoint a;
    IconPoint b;
    float radius = 0;
    float width = 0;
    float start = 0;
    float sweep = 0;
};

// The state of painting one icon at one size. The shape adders take grid
// units and append shapes already converted (and snapped) to pixels.
struct IconBuilder {
    float scale = 0;              // pixels per grid unit
    float centre = 0;             // pixel coordinate of grid 12 on both axes
    float lineWidth = 0;          // pixels
    float lineWidthOverride = 0;  // pixels; 0 = none
    std::int32_t side = 0;        // bitmap side in pixels
    bool snap = false;
    bool oddWidth = false;
    std::vector<IconShape> shapes;

    // Closed outline through `count` grid points.
    void polygon(const IconPoint* points, int count);
    // Two strokes from the tip back along the direction rotated by +-45 degrees.
    void arrowHead(IconPoint tip, IconPoint direction, float length);
    // Open polyline through `count` grid points.
    void line(const IconPoint* points, int count);
    void segment(IconPoint a, IconPoint b);
    void dot(IconPoint centre);
    void disc(IconPoint centre, float radius);
    void ring(IconPoint centre, float radius);
    // Angles in degrees.
    void arc(IconPoint centre, float radius, float startDegrees, float sweepDegrees);
    void box(IconPoint a, IconPoint b, float radius);
    void boxOutline(IconPoint a, IconPoint b, float radius);
    void capsule(IconPoint a, IconPoint b, float radius);

    float strokeWidth() const { return lineWidthOverride > 0 ? lineWidthOverride : lineWidth; }
    IconPoint toPixels(IconPoint grid) const;
    IconPoint snapped(IconPoint pixels) const;
};

// Every icon by what it shows, its value the code point that draws it in the
// Symbol role, so a name passes wherever a code point is taken.
namespace icon {
enum CodePoint : std::uint32_t {
    ChevronDown = 0xE70D,  // chevron down
    Close = 0xE711,        // a cross: dismiss, failed
    Settings = 0xE713,     // gear
    Stop = 0xE71A,
    Link = 0xE71B,
    Back = 0xE72B,
    Refresh = 0xE72C,  // circular arrow
    CheckMark = 0xE73E,
    Save = 0xE74E,
    Play = 0xE768,
    ChevronRight = 0xE76C,
    Undo = 0xE7A7,
    Warning = 0xE7BA,
    GameController = 0xE7FC,
    Clock = 0xE823,
    Sync = 0xE895,
    Download = 0xE896,
    Help = 0xE897,
    Document = 0xE8A5,
    OpenExternally = 0xE8A7,
    WindowClose = 0xE8BB,  // title bar
    OpenFile = 0xE8E5,
    Repair = 0xE90F,
    Minimize = 0xE921,  // title bar
    Maximize = 0xE922,  // title bar
    Restore = 0xE923,   // title bar, while maximized
    Code = 0xE943,
    Information = 0xE946,
    Chip = 0xE950,
    Disc = 0xE958,
    List = 0xEA37,
    Bug = 0xEBE8,  // insect
    Folder = 0xED25,
    Drive = 0xEDA2,
};
}  // namespace icon

inline constexpr int iconCount = 34;
// Every icon code point, ascending.
extern const std::uint32_t iconCodePoints[iconCount];

// Appends the icon's shapes; false and nothing appended for other code points.
bool buildIcon(std::uint32_t codePoint, IconBuilder& builder);
// Fills `bitmap` (centred on the pen and baseline) and returns true for an
// icon code point; false, bitmap untouched, otherwise.
bool rasterizeIcon(std::uint32_t codePoint, int pixelSize, GlyphBitmap& bitmap);

}  // namespace text
