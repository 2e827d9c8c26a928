// Drawing the pending tooltip: a small box below (or above) its anchor that
// fades and rises into place, in the overlay layer and outside every clip.
#include "i18n/i18n.h"
#include "text/layout.h"
#include "ui/core_internal.h"
#include "ui/palette.h"
#include "ui/style.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace ui {

namespace {

// Halves go up for negative values as well: -2.5 becomes -2, where std::round would give -3.
float roundPixel(float v) {
    return std::floor(v + 0.5f);
}

}  // namespace

void drawTooltip() {
    const float s = ctx.scale;
    const Tooltip& tip = ctx.tooltip;
    gfx::Layer saved = gfx::setLayer(gfx::Layer::Overlay);
    const Vec2 viewport = gfx::drawList.viewport;
    gfx::pushClipAbsolute({0, 0}, viewport);

    const float size = style.smallSize * s;
    const ShownText shown(tip.text);
    const float w = shown.width(text::FontRole::Body, size) + 20 * s;
    const float h = 28 * s;
    float x = tip.anchorPos.x + tip.anchorSize.x / 2 - w / 2;
    float y = tip.anchorPos.y + tip.anchorSize.y + 8 * s;
    // Moves above the anchor when the box would come within 4s of the lower edge.
    if (y + h > viewport.y - 4 * s) y = tip.anchorPos.y - h - 8 * s;
    const float xMax = viewport.x - w - 6 * s;
    // The inner max covers a box wider than the viewport: at 300 against 320 and scale 1, xMax is
    // -26, and x becomes 6, keeping the start of the text visible.
    x = std::min(std::max(x, 6 * s), std::max(6 * s, xMax));

    // Tooltips share one state id, so the fade belongs to the tooltip as such, not to its anchor.
    WidgetState& st = widgetState(tooltipStateId);
    if (st.fresh) st.value = 0;
    smoothTo(st.value, 1.0f, 22.0f);
    const float a = st.value;

    gfx::pushOpacity(a);
    // Applied after the placement above, so the rise can't change which side is chosen.
    y += (1 - a) * 4 * s;
    // Both edges are rounded, not position and width: x 10.4 with width 50.3 covers 10 to 61.
    const float bx0 = roundPixel(x), by0 = roundPixel(y);
    const float bx1 = roundPixel(x + w), by1 = roundPixel(y + h);
    const Vec2 boxPos{bx0, by0};
    const Vec2 boxSize{bx1 - bx0, by1 - by0};
    gfx::drawShadow(withAlpha(palette.shadow, 0.67f), {bx0, by0 + 4 * s}, boxSize, 10 * s, 8 * s);
    const float r = 7 * s;
    gfx::drawRect(palette.surface4, palette.surface4, withAlpha(palette.tint, 0.055f), 0, boxPos,
                  boxSize, {r, r, r, r}, integerScale());
    text::draw(text::FontRole::Body, palette.text, shown.text(), size, bx0 + 10 * s, by0 + 19 * s,
               0);
    gfx::popOpacity();
    gfx::popClip();
    gfx::setLayer(saved);
}

}  // namespace ui
