/*
 * Turns a start time into a fade and a vertical shift around whatever the caller draws, and lays
 * out headings and caption rows from the top down. The entrance keeps no state: each frame
 * recomputes the amount from animClock and pushes opacity and offset, which endAppear must pop.
 * The layout functions return a y or a height that the caller uses to place what comes next.
 */
#include "ui/page.h"

#include "text/layout.h"
#include "ui/core_internal.h"
#include "ui/palette.h"
#include "ui/style.h"
#include "ui/widgets.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

using text::FontRole;

}  // namespace

float appearAmount(double start, double delay) {
    if (ctx.motion <= 0) return 1;
    // Negative while the delay runs, which still requests frames, so the entrance starts on time.
    // Halfway, e = 0.5 gives 1 - 0.125 = 0.875.
    const double e = (ctx.animClock - start - delay) / 0.45;
    if (e < 1) requestFrame();
    const double rest = 1 - std::clamp(e, 0.0, 1.0);
    return float(1 - rest * rest * rest);
}

void beginAppearAt(double start, double delay, float distance) {
    const float d = appearAmount(start, delay);
    gfx::pushOpacity(d);
    // Rounded so that the content moves by whole pixels.
    gfx::pushOffset(0, std::round(distance * ctx.scale * (1 - d)));
}

void beginAppear(int index, double start, float distance) {
    // Item 5 starts 0.2 s after `start`.
    beginAppearAt(start, 0.04 * index, distance);
}

void endAppear() {
    // Popped in the reverse order of beginAppearAt.
    gfx::popOffset();
    gfx::popOpacity();
}

float pageHeading(std::string_view eyebrow, uint32_t eyebrowColour, std::string_view title,
                  Vec2 pos, Vec2 size, std::string_view body) {
    const float s = ctx.scale;
    float y = pos.y;
    if (!eyebrow.empty()) {
        capsLabel(eyebrowColour, eyebrow, pos.x, y);
        y += 22 * s;
    }
    const float titleSize = 30 * s;
    const text::Metrics m = text::metrics(FontRole::Strong, titleSize);
    // The y passed is the baseline, hence the added ascent. The title is neither wrapped nor cut
    // to size.x.
    text::draw(FontRole::Strong, palette.text, ShownText(title).text(), titleSize, pos.x - 1 * s,
               y + m.ascent, 0);
    y += m.ascent + m.descent + 8 * s;
    if (!body.empty()) {
        const float h = paragraph(FontRole::Body, palette.text2, body, style.bodySize * s,
                                  {pos.x, y}, std::min(620 * s, size.x), style.lineFactor);
        y += h + 4 * s;
    }
    return y + 18 * s;
}

float labelValueRow(std::string_view caption, std::string_view value, uint32_t valueColour,
                    Vec2 pos, Vec2 size) {
    const float s = ctx.scale;
    textInBox(FontRole::Body, palette.text3, caption, Align::Left, style.smallSize * s, pos,
              {130 * s, 24 * s});
    // paragraph's height is the wrapped line count times ceil(bodySize x tightLineFactor).
    const float vh = paragraph(FontRole::Body, valueColour != 0 ? valueColour : palette.text, value,
                               style.bodySize * s, {pos.x + 130 * s, pos.y + 1 * s},
                               size.x - 130 * s, style.tightLineFactor);
    // A one-line value still gets the height of the caption's box.
    return std::max(vh, 24 * s) + 6 * s;
}

}  // namespace ui
