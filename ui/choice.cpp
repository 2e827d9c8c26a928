// Segmented control, switch, option row, card and pill.
#include "i18n/i18n.h"
#include "text/layout.h"
#include "ui/core_internal.h"
#include "ui/palette.h"
#include "ui/style.h"
#include "ui/widgets.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace ui {

namespace {

using gfx::clamp01;
using text::FontRole;

// Each control's spring: stiffness and damping ratio.
constexpr float segmentedStiffness = 420, segmentedDamping = 0.82f;
constexpr float toggleStiffness = 500, toggleDamping = 0.70f;
constexpr float rowStiffness = 520, rowDamping = 0.60f;

// Cuts the translated text to `width` and draws that same string, left-aligned at `x` and centred
// vertically on `centreY`.
void drawLeft(FontRole role, uint32_t colour, std::string_view source, float size, float x,
              float width, float centreY) {
    const ShownText shown(role, source, size, width);
    text::draw(role, colour, shown.text(), size, x, centredBaseline(role, size, centreY), 0);
}

}  // namespace

// Returns true only in the frame a click moves `selected`; clicking the current option reports
// nothing. Options get their ids from their full text under the label's scope, so two identical
// strings in one control would share hover, press and focus.
bool segmented(std::string_view label, std::span<const std::string_view> options, int& selected,
               bool enabled, Vec2 pos, Vec2 size) {
    const float s = ctx.scale;
    const Palette& p = palette;
    pushId(label);
    WidgetState& track = widgetState(idOf("#track"));
    const int n = int(options.size());
    // The floor of 1 keeps an empty option list from dividing by zero.
    const float sw = size.x / float(std::max(n, 1));
    // A fresh state's spring is uninitialised: it jumps to the index at rest.
    springTo(track.spring, float(selected), segmentedStiffness, segmentedDamping);
    // In units of segments, fractional while moving. It is read before the loop handles clicks, so
    // the thumb starts towards a newly clicked option in the next frame.
    const float at = track.spring.x;

    gfx::pushOpacity(enabled ? 1.0f : kDisabledControlOpacity);
    gfx::drawRect(p.surface1, p.surface1, withAlpha(p.tint, 0.06f), 0, pos, size, corners(9 * s),
                  integerScale());
    // With 100-pixel segments at scale 1, a spring at 1.5 puts the 94-pixel thumb at 153, halfway
    // between the second and third segments.
    const Vec2 thumbPos{pos.x + at * sw + 3 * s, pos.y + 3 * s};
    const Vec2 thumbSize{std::max(0.0f, sw - 6 * s), std::max(0.0f, size.y - 6 * s)};
    gfx::drawShadow(withAlpha(p.shadow, 0.67f), {thumbPos.x, thumbPos.y + 2 * s}, thumbSize, 6 * s,
                    6 * s);
    gfx::drawRect(p.surface4, p.surface3, withAlpha(p.tint, 0.08f), 0, thumbPos, thumbSize,
                  corners(6 * s), integerScale());

    bool changed = false;
    const float labelSize = style.smallSize * s;
    const float inner = std::max(0.0f, sw - 16 * s);
    for (int i = 0; i < n; ++i) {
        const Vec2 segPos{pos.x + float(i) * sw, pos.y};
        const Interaction in = interact(idOf(options[i]), true, enabled, segPos, {sw, size.y});
        if (in.clicked && i != selected) {
            selected = i;
            changed = true;
        }
        // 1 under the thumb, falling to 0 one segment away: at 0.25 the first label gets 0.75 of
        // the selected colour and the second 0.25, so the highlight travels with the thumb.
        const float near = clamp01(1 - std::fabs(at - float(i)));
        const uint32_t colour = mixColor(mixColor(p.text3, p.text2, in.state->hover), p.text, near);
        // The id above uses the whole option string, while only the part before "##" is shown, so
        // a suffix can tell equal captions apart.
        const ShownText shown(FontRole::Strong, visibleLabel(options[i]), labelSize, inner);
        const float width = shown.width(FontRole::Strong, labelSize);
        text::draw(FontRole::Strong, colour, shown.text(), labelSize,
                   segPos.x + 8 * s + inner / 2 - width / 2,
                   centredBaseline(FontRole::Strong, labelSize, pos.y + std::max(0.0f, size.y) / 2),
                   0);
        focusRing(in.state->focus, {segPos.x - 1 * s, pos.y - 1 * s},
                  {std::max(0.0f, sw - 4 * s) + 6 * s, std::max(0.0f, size.y - 4 * s) + 6 * s},
                  12 * s);
    }
    gfx::popOpacity();
    popId();
    return changed;
}

// The whole rectangle takes the click, though only the track at its right end is drawn; `label`
// serves just as the id. Returns true in the frame `value` flips.
bool toggle(std::string_view label, bool& value, bool enabled, Vec2 pos, Vec2 size) {
    const float s = ctx.scale;
    const Palette& p = palette;
    const Interaction in = interact(idOf(label), true, enabled, pos, size);
    WidgetState& st = *in.state;
    const bool flipped = in.clicked;
    // Flipping before the spring is stepped gives it the new target in the same frame.
    if (flipped) value = !value;
    springTo(st.spring, value ? 1.0f : 0.0f, toggleStiffness, toggleDamping);
    const float at = st.spring.x;
    // Colours use the clamped amount; the knob's position uses the raw one, so its overshoot stays
    // visible.
    const float t = clamp01(at);

    const float trackW = 38 * s;
    const Vec2 trackPos{pos.x + size.x - trackW, pos.y + size.y / 2 - 11 * s};
    gfx::pushOpacity(enabled ? 1.0f : kDisabledControlOpacity);
    gfx::drawRect(mixColor(p.surface4, p.accent, t), mixColor(p.surface4, p.accent2, t),
                  withAlpha(p.tint, (1 - t) * 0.08f), 0, trackPos, {trackW, 22 * s},
                  corners(11 * s), integerScale());
    const float d = (1 + 0.12f * st.press) * 16 * s;
    // The travel shrinks as a pressed knob grows, keeping its edge 3 units from the track's end at
    // rest. At scale 1 the centre runs from 11 to 27 with d = 16, and from 11.96 to 26.04 with d =
    // 17.92.
    const float cx = trackPos.x + 3 * s + d / 2 + at * (trackW - 6 * s - d);
    const float cy = trackPos.y + 11 * s;
    const Vec2 knobPos{cx - d / 2, cy - d / 2};
    gfx::drawShadow(withAlpha(p.shadow, 0.67f), {knobPos.x, knobPos.y + 1 * s}, {d, d}, 3 * s,
                    d / 2);
    gfx::fillRect(mixColor(p.text2, 0xFFFFFFFF, std::max(0.5f * st.hover, t)), knobPos, {d, d},
                  corners(d / 2));
    gfx::popOpacity();
    // Drawn after the opacity is popped, so a disabled control's ring is not dimmed with it.
    focusRing(st.focus, {trackPos.x - 3 * s, trackPos.y - 3 * s}, {trackW + 6 * s, 28 * s}, 14 * s);
    return flipped;
}

// Changes no selection itself: it reports the click, and the caller passes the new `selected` in a
// later call. `label` is only the id; `title` and `description` are what is drawn.
bool choiceRow(std::string_view label, std::string_view title, std::string_view description,
               Vec2 pos, Vec2 size, bool selected, bool enabled) {
    const float s = ctx.scale;
    const Palette& p = palette;
    const Interaction in = interact(idOf(label), true, enabled, pos, size);
    WidgetState& st = *in.state;
    springTo(st.spring, selected ? 1.0f : 0.0f, rowStiffness, rowDamping);
    const float at = st.spring.x;
    const float t = clamp01(at);

    gfx::pushOpacity(enabled ? 1.0f : kDisabledControlOpacity);
    gfx::fillRect(withAlpha(p.tint, 0.035f * st.hover + 0.03f * t), pos, size, corners(10 * s));
    const float cx = pos.x + 22 * s;
    const float cy = pos.y + size.y / 2;
    gfx::strokeRect(mixColor(p.text3, p.accent, t), {cx - 9 * s, cy - 9 * s}, {18 * s, 18 * s},
                    1.6f * s, corners(9 * s));
    // The spring can swing below 0 when deselected, which would give a negative radius. Overshoot
    // above 1 is kept and briefly swells the dot past 4.5 units.
    const float rd = std::max(at, 0.0f) * 4.5f * s;
    if (rd > 0.2f) gfx::fillRect(p.accent, {cx - rd, cy - rd}, {2 * rd, 2 * rd}, corners(rd));

    const float x = pos.x + 44 * s;
    const float width = size.x - 44 * s - 12 * s;
    if (!description.empty()) {
        drawLeft(FontRole::Strong, p.text, title, style.bodySize * s, x, width, cy - 9 * s);
        drawLeft(FontRole::Body, p.text2, description, style.smallSize * s, x, width, cy + 10 * s);
    } else {
        drawLeft(FontRole::Body, p.text, title, style.bodySize * s, x, width, cy);
    }
    gfx::popOpacity();
    focusRing(st.focus, {pos.x - 3 * s, pos.y - 3 * s}, {size.x + 6 * s, size.y + 6 * s}, 13 * s);
    return in.clicked && enabled;
}

void card(uint32_t fill, uint32_t stripe, Vec2 pos, Vec2 size) {
    const float s = ctx.scale;
    const Palette& p = palette;
    // 0 stands for the default surface here and for no stripe below.
    const uint32_t f = fill != 0 ? fill : p.surface2;
    gfx::drawShadow(withAlpha(p.shadow, 0.55f), {pos.x, pos.y + 8 * s}, size, 18 * s, 12 * s);
    gfx::drawRect(mixColor(f, 0xFFFFFFFF, 0.025f), f, withAlpha(p.tint, 0.06f), 0, pos, size,
                  corners(12 * s), integerScale());
    if (stripe != 0) {
        gfx::pushClip(pos, size);
        gfx::fillRect(stripe, pos, {3 * s, size.y}, {12 * s, 0, 0, 12 * s});
        gfx::popClip();
    }
}

// The uncut text's width plus 9 units on either side, rounded up to a whole pixel: 40.25 at scale
// 1 gives 59. It measures with the role and size `pill` draws with, so a pill this wide has room
// for its text.
float pillWidth(std::string_view source) {
    return std::ceil(ShownText(source).width(FontRole::Strong, style.capsSize * ctx.scale) +
                     18 * ctx.scale);
}

void pill(std::string_view source, uint32_t colour, Vec2 pos, Vec2 size) {
    const float textSize = style.capsSize * ctx.scale;
    gfx::fillRect(withAlphaByte(colour, 0x29), pos, size, corners(size.y / 2));
    // The cut allows the full width without padding, so a pill narrower than `pillWidth` can have
    // text reaching its rounded ends.
    const ShownText shown(FontRole::Strong, source, textSize, size.x);
    const float width = shown.width(FontRole::Strong, textSize);
    text::draw(FontRole::Strong, colour, shown.text(), textSize, pos.x + size.x / 2 - width / 2,
               centredBaseline(FontRole::Strong, textSize, pos.y + size.y / 2), 0);
}

}  // namespace ui
