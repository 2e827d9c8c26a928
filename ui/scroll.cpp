/*
 * Keeps a scroll position per id across frames and draws the clipped, shifted content with a
 * fading scrollbar; logView builds a text log on top of it. beginScroll applies wheel input and
 * pushes clip and offset, the caller draws, and endScroll pops them, stores the content height and
 * handles the thumb. That height is what the next beginScroll clamps to, so limits lag one frame
 * behind the content. The two calls must be paired with the same id.
 */
#include "ui/scroll.h"

#include "i18n/i18n.h"
#include "platform/window.h"
#include "text/layout.h"
#include "ui/core_internal.h"
#include "ui/palette.h"
#include "ui/widgets.h"

#include <algorithm>
#include <cmath>

namespace ui {

std::unordered_map<Id, ScrollState> scrollStates;
std::size_t logLinesDrawn = 0;

namespace {

using text::FontRole;

// The scrollbar thumb's own id, apart from the area's.
constexpr Id thumbSalt = 0x5C5C5C5C;
// Characters of a log line laid out at most, whatever the view's width.
constexpr std::size_t kMaxLogColumns = 1 << 16;

bool contains(std::string_view line, std::string_view what) {
    return line.find(what) != std::string_view::npos;
}

// Case matters: "error" and "ERROR" match, "Error" does not. The empty test must come first
// because line[0] is read at the end.
uint32_t logLineColour(std::string_view line) {
    const Palette& p = palette;
    if (line.empty()) return p.text3;
    if ((line.size() >= 5 && (contains(line, "error") || contains(line, "ERROR"))) ||
        (line.size() >= 6 && contains(line, "FAILED"))) {
        return p.danger;
    }
    return line[0] == '[' ? p.text2 : p.text3;
}

}  // namespace

ScrollState& scrollState(Id id) {
    // An unknown id gets a default state.
    return scrollStates[id];
}

void resumeScroll(Id id, float offset, float content) {
    ScrollState& st = scrollState(id);
    if (st.lastFrame + 1 >= ctx.frame) return;  // drawn in the previous frame: as it is
    st = ScrollState{};
    st.shown = st.target = std::isfinite(offset) ? offset : 0.0f;
    // beginScroll clamps to this height; with 0 the restored offset would be pulled back to the
    // top.
    st.content = std::isfinite(content) ? content : 0.0f;
    // Makes the state look drawn in the previous frame, so that beginScroll does not reset it.
    st.lastFrame = ctx.frame - 1;
}

float beginScroll(Id id, bool followTail, Vec2 pos, Vec2 size) {
    const float s = ctx.scale;
    ScrollState& st = scrollState(id);
    // An area that skipped a frame starts over, unless resumeScroll has prepared it.
    if (st.lastFrame + 1 < ctx.frame) st = ScrollState{};
    const float content = st.content;
    st.lastFrame = ctx.frame;
    st.view = {pos, size};

    const float m = content - size.y;
    const float notches = platform::input.scroll;
    if (notches != 0 && m > 0 && mouseIn(pos, size)) {
        // Positive notches scroll towards the top. At scale 1, -2 notches move the target down by
        // 144.
        st.target += notches * (-72 * s);
        st.lastScroll = ctx.now;
    }
    const float g = std::max(0.0f, m);
    if (!std::isfinite(st.target)) st.target = 0;
    // atBottom is from the previous frame, so lines added since then still pull the view down. A
    // wheel turn or a drag suspends this, letting the user leave the tail.
    if (followTail && st.atBottom && !st.dragging && notches == 0) st.target = g;
    st.target = std::min(std::max(st.target, 0.0f), g);
    smoothTo(st.shown, st.target, 18.0f);
    // Judged by the target rather than the eased position, so following goes on during the
    // animation. A new area with no height yet has g = 0 and counts as at the bottom, so a log
    // opens at its tail.
    st.atBottom = followTail && st.target >= g - 2 * s;

    gfx::pushClip(pos, size);
    // The shift is in whole pixels, while the returned position is unrounded.
    gfx::pushOffset(0, -std::round(st.shown));
    return st.shown;
}

void endScroll(Id id, float contentBottom) {
    const float s = ctx.scale;
    const platform::InputState& in = platform::input;
    ScrollState& st = scrollState(id);
    // Popped before the thumb is handled, which stands still in the view and must not scroll with
    // the content.
    gfx::popOffset();
    gfx::popClip();

    const gfx::Box& view = st.view;
    // A non-finite bottom (a NaN size upstream) counts as no content.
    st.content = std::isfinite(contentBottom) ? contentBottom - view.position.y : 0.0f;
    const float m = std::max(0.0f, st.content - view.size.y);
    if (!(m > 0)) return;

    const float vh = view.size.y;
    // A view of 200 over content of 800 at scale 1 gives a thumb of 50; shown = 300 of m = 600
    // puts it 75 down its track of 150.
    const float th = std::max(vh * vh / st.content, 28 * s);
    const float ty = (vh - th) * (st.shown / m) + view.position.y;
    const float tx = view.position.x + view.size.x - 7 * s;
    // The grab area is wider than the drawn bar. Coming after the content, it wins the hover over
    // widgets beneath it.
    const Interaction thumb =
        interact(id ^ thumbSalt, false, true, {tx - 4 * s, ty}, {12 * s, std::max(0.0f, th)});
    if (thumb.pressed) {
        st.dragging = true;
        st.dragStartY = in.mouseY;
        st.dragStartTarget = st.target;
    }
    bool dragMoved = false;
    if (in.down(platform::MouseButton::Left) && st.dragging) {
        // A view shorter than the minimum thumb leaves no track to travel:
        // the whole view's height then stands for the whole range.
        const float travel = vh - th > 0 ? vh - th : std::max(vh, 1.0f);
        // Measured from where the drag began, so rounding does not add up. With a track of 150 and
        // a range of 600, 30 pixels of pointer travel scroll by 120.
        const float offset =
            std::clamp((in.mouseY - st.dragStartY) * m / travel + st.dragStartTarget, 0.0f, m);
        dragMoved = offset != st.shown;
        // Both are set, so the content follows the pointer without easing.
        st.target = st.shown = offset;
        st.lastScroll = ctx.now;
    } else if (!in.down(platform::MouseButton::Left)) {
        st.dragging = false;
    }
    // Gives an idle window a frame in which the bar can begin to fade, one second after the last
    // scroll.
    if (ctx.now - st.lastScroll < 1) requestWakeAt(st.lastScroll + 1);

    const bool wanted =
        mouseIn(view.position, view.size) || dragMoved || ctx.now - st.lastScroll < 1;
    smoothTo(st.visibility, wanted ? 1.0f : 0.0f, wanted ? 16.0f : 5.0f);
    if (st.visibility > 0.01f) {
        const float hv = thumb.state->hover;
        gfx::fillRect(withAlpha(palette.tint, st.visibility * (0.14f * hv + 0.16f)),
                      {tx - hv * s, ty}, {4 * s + 2 * hv * s, std::max(0.0f, th)},
                      corners(2 * s + hv * s));
    }
}

void logView(Id id, const std::deque<std::string>& lines, Vec2 pos, Vec2 size) {
    const float s = ctx.scale;
    const Palette& p = palette;
    gfx::drawRect(p.logBackground, p.logBackground, withAlpha(p.tint, 0.05f), 0, pos, size,
                  corners(10 * s), integerScale());
    const Vec2 innerPos{pos.x + 14 * s, pos.y + 10 * s};
    const Vec2 inner{std::max(0.0f, size.x - 28 * s), std::max(0.0f, size.y - 20 * s)};

    const float textSize = 12.5f * s;
    const float lh = std::ceil(19 * s);
    const text::Metrics m = text::metrics(FontRole::Mono, textSize);
    const float offset = std::floor((m.ascent + lh - m.descent) * 0.5f);

    const float shown = beginScroll(id, true, innerPos, inner);
    const std::size_t count = lines.size();
    const double firstLine = std::max(0.0, std::floor(double(shown) / lh));
    const std::size_t first = std::min(std::size_t(firstLine), count);
    // Clamped while still floating point: a size may be infinite, and
    // converting that to an integer is undefined.
    const double rows = std::floor(double(inner.y) / lh);
    const std::size_t visible = rows < double(count) ? std::size_t(rows) : count;
    // Two extra rows cover those cut at the top and bottom. With rows of 19, a height of 100 holds
    // 5 whole ones, but at position 18 it touches rows 0 to 6, which is 7.
    const std::size_t end = std::min(first + visible + 2, count);
    const float cw = text::measure(FontRole::Mono, "M", textSize);
    const double columns = std::floor(double(inner.x) / std::max(cw, 1.0f));
    const std::size_t fit =
        columns < double(kMaxLogColumns) ? std::size_t(columns) : kMaxLogColumns;
    logLinesDrawn = end - first;
    std::string store;
    for (std::size_t i = first; i < end; ++i) {
        const std::string& line = lines[i];
        // Limits the work on a very long line: with fit = 80 at most 164 bytes are passed on.
        const std::string_view head(line.data(), std::min(2 * fit + 4, line.size()));
        text::draw(FontRole::Mono, logLineColour(line), translated(head, store), textSize,
                   innerPos.x, innerPos.y + float(i) * lh + offset, 0);
    }
    // Counts all lines, including those not drawn, so the scrollbar spans the whole log.
    endScroll(id, innerPos.y + float(count) * lh);
}

}  // namespace ui
