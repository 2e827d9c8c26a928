// Test hooks of the icon painter; only the text module and its tests include this.
#pragma once

#include "text/icons.h"

namespace text {

// The builder's size settings and the icon's shapes, as rasterizeIcon uses
// them; false for a code point that is not an icon.
bool setUpIcon(std::uint32_t codePoint, int pixelSize, IconBuilder& builder);
// The signed distance in pixels from p to the shape, negative inside.
float iconShapeDistance(IconPoint p, const IconShape& shape);

}  // namespace text
