// Text in boxes, paragraphs, capitals labels, buttons and icon buttons.
#include "i18n/i18n.h"
#include "text/layout.h"
#include "ui/core_internal.h"
#include "ui/palette.h"
#include "ui/style.h"
#include "ui/widgets.h"

#include <cmath>
#include <string>

namespace ui {

namespace {

using text::FontRole;

constexpr uint32_t white = 0xFFFFFFFF;

// A given size is used as it is, so it must already include the scale; zero or less selects the
// scaled body size.
float fontSizeOr(float fontSize) {
    return fontSize > 0 ? fontSize : style.bodySize * ctx.scale;
}

// Width of a button's badge part: the gap, and the pill around its text.
float badgeWidth(std::string_view shown) {
    const float s = ctx.scale;
    // Has to match the badge drawn in button: a 10s gap, then text with 7s on either side, rounded
    // up together. At scale 1 a text 6.2 wide gives 10 + 21 = 31.
    return 10 * s + std::ceil(text::measure(FontRole::Strong, shown, 10.5f * s) + 14 * s);
}

// Draws the wrapped lines from pos.y; returns their height.
float drawLines(FontRole role, uint32_t colour, std::string_view source, float size, Vec2 pos,
                float maxWidth, float lineHeight) {
    const text::Metrics m = text::metrics(role, size);
    // Puts the same space above the ascent as below the descent: ascent 12, descent 4 and line
    // height 20 give 14, with 2 pixels free on both sides.
    const float offset = std::floor((m.ascent + lineHeight - m.descent) * 0.5f);
    const std::vector<std::string> lines = shownLines(role, source, size, maxWidth);
    float baseline = pos.y + offset;
    for (const std::string& line : lines) {
        text::draw(role, colour, line, size, pos.x, baseline, 0);
        baseline += lineHeight;
    }
    return float(lines.size()) * lineHeight;
}

// Byte length of the character at the start of `t`: the lead byte decides,
// a byte outside 0x80-0xBF or the end of the text ends it early.
std::size_t characterLength(std::string_view t) {
    // `t` must not be empty; capsLabel's loop sees to that. The cast keeps bytes from 0x80 up from
    // comparing as negative numbers.
    const auto lead = static_cast<unsigned char>(t[0]);
    // Lead byte 0xC3 asks for 2 bytes, 0xE2 for 3. A stray continuation byte counts as one
    // character, so the result is at least 1 and a caller that advances by it reaches the end.
    std::size_t want = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    std::size_t n = 1;
    while (n < want && n < t.size() && (static_cast<unsigned char>(t[n]) & 0xC0) == 0x80) ++n;
    return n;
}

}  // namespace

float centredBaseline(text::FontRole role, float size, float centreY) {
    text::Metrics m = text::metrics(role, size);
    // The added half rounds to the nearest whole pixel: ascent 12, descent 4 and centre 20.6 give
    // 25.
    return std::floor((m.ascent - m.descent) * 0.5f + centreY + 0.5f);
}

void textInBox(FontRole role, uint32_t colour, std::string_view source, Align align, float size,
               Vec2 pos, Vec2 boxSize) {
    const float baseline = centredBaseline(role, size, pos.y + boxSize.y / 2);
    const auto left = [&](float width) {
        return align == Align::Left     ? pos.x
               : align == Align::Centre ? pos.x + boxSize.x / 2 - width / 2
                                        : pos.x + boxSize.x - width;
    };
    const ShownText shown(role, source, size, boxSize.x);
    // left-aligned text needs no width
    const float width = align == Align::Left ? 0 : shown.width(role, size);
    text::draw(role, colour, shown.text(), size, left(width), baseline, 0);
}

float wrappedHeight(FontRole role, std::string_view source, float size, float maxWidth,
                    float lineFactor) {
    // The same early result as in paragraph, so an empty text takes no room whether it is measured
    // or drawn.
    if (source.empty()) return 0;
    // Rounded up exactly as paragraph does it. If the two differed, a layout reserved with this
    // height would drift from the drawn lines.
    const float lineHeight = std::ceil(size * lineFactor);
    return float(text::wrap(role, source, size, maxWidth).size()) * lineHeight;
}

float paragraph(FontRole role, uint32_t colour, std::string_view source, float size, Vec2 pos,
                float maxWidth, float lineFactor) {
    if (source.empty()) return 0;
    return drawLines(role, colour, source, size, pos, maxWidth, std::ceil(size * lineFactor));
}

// Draws one character at a time, because the spacing has to be added after each. The case of the
// letters is left as it comes.
void capsLabel(uint32_t colour, std::string_view source, float x, float y) {
    const float size = style.capsSize * ctx.scale;
    const ShownText shown(source);
    if (shown.text().empty()) return;
    // y is the top of the line, so the ascent leads down to the baseline.
    const float baseline = y + text::metrics(FontRole::Strong, size).ascent;
    const float spacing = 1.1f * ctx.scale;
    std::string_view rest = shown.text();
    while (!rest.empty()) {
        const std::size_t n = characterLength(rest);
        // text::draw returns where the pen ended, which becomes the start of the next character.
        // Cutting by characterLength keeps a multi-byte character whole.
        x = text::draw(FontRole::Strong, colour, rest.substr(0, n), size, x, baseline, 0) + spacing;
        rest.remove_prefix(n);
    }
}

// Adds up the same parts as the content row in button, plus 18s of padding on each side. At scale
// 1 and size 14.5, a 60 pixel label with an icon needs 60 + 36 + 24.5, rounded up to 121. A change
// to either layout belongs in both.
float buttonWidth(std::string_view label, uint32_t icon, FontRole role, std::string_view badge,
                  float fontSize) {
    const float s = ctx.scale;
    const float f = fontSizeOr(fontSize);
    float w = ShownText(visibleLabel(label)).width(role, f) + 36 * s;
    if (icon != 0) w += f + 10 * s;
    if (!badge.empty()) w += badgeWidth(ShownText(badge).text());
    return std::ceil(w);
}

bool button(std::string_view label, ButtonStyle look, uint32_t icon, bool enabled, FontRole role,
            Vec2 pos, Vec2 size, float fontSize, std::string_view badge) {
    return button(idOf(label), label, look, icon, enabled, role, pos, size, fontSize, badge);
}

bool button(Id id, std::string_view label, ButtonStyle look, uint32_t icon, bool enabled,
            FontRole role, Vec2 pos, Vec2 size, float fontSize, std::string_view badge) {
    const float s = ctx.scale;
    if (itemLog.on) noteLabel(id, label);
    // The interaction gets the full rectangle, not the shrunken and lifted one, so the pointer
    // can't lose the button's edge because of its own animation.
    const Interaction in = interact(id, true, enabled, pos, size);
    const WidgetState& st = *in.state;
    const float hover = st.hover;
    const float press = st.press;

    // Layout: shrink about the centre while pressed, lift while hovered.
    const float f = fontSizeOr(fontSize);
    // At full press the box loses 2.5 %: 200 pixels become 195. The lift is (hover - press) scaled
    // pixels, so a button both hovered and pressed sits back at its resting height.
    const float k = 1 - 0.025f * press;
    const Vec2 box{size.x * k, size.y * k};
    const Vec2 at{pos.x + size.x / 2 - box.x / 2,
                  pos.y + size.y / 2 - box.y / 2 - (hover - press) * s};
    // Taken from the unshrunk height, so the corners stay the same while the button is pressed.
    const float r = std::min(size.y / 2, 10 * s);

    // Dims the shadow, background and content of a disabled button together.
    gfx::pushOpacity(enabled ? 1.0f : 0.45f);
    const Palette& p = palette;
    uint32_t labelColour = p.text;
    // The look sets both the background and the label colour. An unknown value gets no background
    // and the plain text colour.
    switch (look) {
    case ButtonStyle::Primary:
        gfx::drawShadow(withAlphaByte(p.accent, alphaByte(0.22f + 0.3f * hover)),
                        {at.x, at.y + 6 * s}, box, (14 + 6 * hover) * s, r);
        gfx::drawRect(mixColor(p.accent, white, 0.1f * hover),
                      mixColor(p.accent2, white, 0.1f * hover), 0, 1, at, box, corners(r), 0);
        // A faint white sheen over the upper half, fading out downwards; only its top corners are
        // round, as it ends in the middle of the button.
        gfx::drawRect(0x28FFFFFF, 0x00FFFFFF, 0, 0, at, {box.x, box.y / 2}, {r, r, 0, 0}, 0);
        labelColour = p.onAccent;
        break;
    case ButtonStyle::Secondary:
        gfx::drawRect(
            mixColor(p.surface3, p.surface4, hover), mixColor(p.surface3, p.surface4, 0.6f * hover),
            withAlpha(p.tint, 0.07f + 0.06f * hover), 0, at, box, corners(r), integerScale());
        break;
    case ButtonStyle::Ghost:
        // Without hover or press the alpha is 0, and only the label shows.
        gfx::fillRect(withAlpha(p.tint, 0.07f * hover + 0.04f * press), at, box, corners(r));
        labelColour = mixColor(p.text2, p.text, hover);
        break;
    case ButtonStyle::Danger: {
        const uint32_t fill = mixColor(p.dangerFill, p.dangerFillHover, hover);
        gfx::drawRect(fill, fill, withAlphaByte(p.danger, 89), 0, at, box, corners(r),
                      integerScale());
        labelColour = mixColor(p.dangerText, p.text, 0.6f * hover);
        break;
    }
    default: break;
    }

    // Content row (icon, label, badge) centred as a whole.
    const ShownText shownText(visibleLabel(label)), badgeText(badge);
    const std::string_view shown = shownText.text(), badgeShown = badgeText.text();
    const float tw = text::measure(role, shown, f);
    const float iw = icon != 0 ? f + 10 * s : 0.0f;
    const float bw = badge.empty() ? 0.0f : badgeWidth(badgeShown);
    // Only the start of the row is rounded down to a whole pixel; the parts after it follow at
    // their measured widths.
    float cx = std::floor(at.x + box.x / 2 - (tw + iw + bw) / 2);
    const float cy = at.y + box.y / 2;
    if (icon != 0) {
        // The icon is centred in a cell as wide as the font size, and the rest of iw is the gap to
        // the label.
        text::drawGlyphCentered(FontRole::Symbol, labelColour, icon, 0.95f * f, cx + f / 2, cy);
        cx += iw;
    }
    text::draw(role, labelColour, shown, f, cx, centredBaseline(role, f, cy), 0);
    if (!badge.empty()) {
        const float badgeSize = 10.5f * s;
        const float bx = cx + tw + 10 * s;
        const float by = std::round(cy - 9 * s);
        // badgeWidth without its 10s gap. The font size and padding must stay equal to those
        // there, or the row is no longer centred.
        const float pw = std::ceil(text::measure(FontRole::Strong, badgeShown, badgeSize) + 14 * s);
        const Vec2 pillSize{pw, 18 * s};
        gfx::drawShadow(withAlphaByte(p.accent, 89), {bx, by + 2 * s}, pillSize, 4 * s, 9 * s);
        gfx::drawRect(p.accent2, p.accent, 0, 0, {bx, by}, pillSize, corners(9 * s), 0);
        text::draw(FontRole::Strong, p.onAccent, badgeShown, badgeSize, bx + 7 * s,
                   centredBaseline(FontRole::Strong, badgeSize, by + 9 * s), 0);
    }
    gfx::popOpacity();

    // Drawn after popOpacity and around the unshrunk rectangle, so it is neither dimmed nor moved
    // by a press. The radius grows by the same 3s as the distance, which keeps the curves
    // parallel.
    focusRing(st.focus, {pos.x - 3 * s, pos.y - 3 * s}, {size.x + 6 * s, size.y + 6 * s},
              r + 3 * s);
    return in.clicked && enabled;
}

bool iconButton(std::string_view idLabel, uint32_t icon, std::string_view tooltip, bool enabled,
                Vec2 pos, Vec2 size, float iconSize) {
    const float s = ctx.scale;
    const Id id = idOf(idLabel);
    const Interaction in = interact(id, true, enabled, pos, size);
    const WidgetState& st = *in.state;
    const Palette& p = palette;

    // Shrinks just the background, by up to 6 %; the glyph keeps its size.
    const float k = 1 - 0.06f * st.press;
    const Vec2 box{size.x * k, size.y * k};
    const float r = std::min(size.y / 2, 8 * s);
    gfx::fillRect(withAlpha(p.tint, 0.08f * st.hover + 0.05f * st.press),
                  {pos.x + size.x / 2 - box.x / 2, pos.y + size.y / 2 - box.y / 2}, box,
                  corners(r));
    // A disabled icon is shown by the weaker colour, where button lowers the opacity.
    const uint32_t colour = enabled ? mixColor(p.text2, p.text, st.hover) : p.text3;
    text::drawGlyphCentered(FontRole::Symbol, colour, icon, iconSize > 0 ? iconSize : 15 * s,
                            pos.x + size.x / 2, pos.y + size.y / 2);
    focusRing(st.focus, {pos.x - 3 * s, pos.y - 3 * s}, {size.x + 6 * s, size.y + 6 * s},
              r + 3 * s);
    // Handed over in every frame and for disabled buttons too, with the unshrunk rectangle as the
    // anchor.
    setTooltip(id, tooltip, pos, size);
    return in.clicked && enabled;
}

}  // namespace ui
