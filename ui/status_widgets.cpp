// Spinner, status icons, progress bars and rolling counters. The looping ones
// run on animClock, so they pause while no frames are drawn; with reduced
// motion they hold still (a still mark of activity) and ask for no frames.
#include "text/layout.h"
#include "ui/core_internal.h"
#include "ui/palette.h"
#include "ui/widgets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ui {

namespace {

using text::FontRole;

// One full turn in radians, the sweep that closes the circle in ring.
constexpr float fullCircle = 6.2831855f;
constexpr float pi = 3.14159265f;
// Length of the linear cross-fade in statusIcon: at 60 frames a second each frame adds about
// 0.037, so it takes some 27 frames.
constexpr float crossFadeSeconds = 0.45f;

struct Arc {
    float start, sweep;
};

// The looping animations' clock: animClock, or one still moment with
// reduced motion.
double loopClock(double still) {
    // Each caller passes the moment whose pose looks right when held: 0 for the busy arc and the
    // indeterminate bar, 0.75 for the shimmer.
    return ctx.motion > 0 ? ctx.animClock : still;
}

// Tests the same condition as loopClock, so a held pose asks for no frames and a moving one keeps
// them coming. Anything drawn from loopClock needs this call too, or it stops after one frame.
void requestLoopFrame() {
    if (ctx.motion > 0) requestFrame();
}

// The breathing busy arc of the spinner and the Checking and Running icons.
Arc busyArc() {
    // Wrapping at 1000 s keeps the start angle below about 5201 radians, where a float still
    // resolves steps far finer than a frame's turn.
    const double f = std::fmod(loopClock(0), 1000.0);
    const double a = 2.6 * f;
    // The sweep swings between 0.35 and 0.9 of a half turn. At the still moment 0 the sine is 0,
    // which gives 0.625 pi, about 112 degrees.
    const double sweep = ((std::sin(a) * 0.5 + 0.5) * 0.55 + 0.35) * pi;
    return {float(5.2 * f + 0.6 * std::sin(a)), float(sweep)};
}

void drawBusyArc(uint32_t colour, float cx, float cy, float radius, float thickness) {
    const Arc arc = busyArc();
    gfx::drawArc(colour, cx, cy, radius, thickness, arc.start, arc.sweep);
}

// A square of side 2r whose corner radius is r, which makes it a circle.
void disc(uint32_t colour, float cx, float cy, float r) {
    gfx::fillRect(colour, {cx - r, cy - r}, {2 * r, 2 * r}, corners(r));
}

void ring(uint32_t colour, float cx, float cy, float r) {
    // The radius r - scale is also the one drawStatusIcon gives the busy arc, so in Checking the
    // arc runs along this ring.
    gfx::drawArc(colour, cx, cy, r - ctx.scale, 1.5f * ctx.scale, 0, fullCircle);
}

// Draws the mark as a pen would: t is the share of the whole stroke length done so far, short leg
// first. The long leg is twice the short one, so at t = 0.5 the short leg is complete and a
// quarter of the long one is drawn.
void checkMark(uint32_t colour, float cx, float cy, float r, float t) {
    const float k = 1.15f * r;
    const Vec2 p0{cx - 0.42f * k, cy + 0.02f * k};
    const Vec2 p1{cx - 0.12f * k, cy + 0.3f * k};
    const Vec2 p2{cx + 0.44f * k, cy - 0.3f * k};
    const float l1 = std::hypot(p1.x - p0.x, p1.y - p0.y);
    const float l2 = std::hypot(p2.x - p1.x, p2.y - p1.y);
    const float d = (l1 + l2) * t;
    const float w = 2 * ctx.scale;
    // With t = 0 or r = 0 nothing is drawn, and the division by a zero l1 is never reached.
    if (d > 0) {
        const float u = std::min(1.0f, d / l1);
        gfx::drawLine(colour, p0.x, p0.y, p0.x + (p1.x - p0.x) * u, p0.y + (p1.y - p0.y) * u, w);
    }
    if (d > l1) {
        const float u = std::min(1.0f, (d - l1) / l2);
        gfx::drawLine(colour, p1.x, p1.y, p1.x + (p2.x - p1.x) * u, p1.y + (p2.y - p1.y) * u, w);
    }
}

void cross(uint32_t colour, float cx, float cy, float r, float t) {
    const float h = 1.2f * 0.32f * r;
    const float a = std::clamp(2 * t, 0.0f, 1.0f);
    const float b = std::clamp(2 * t - 1, 0.0f, 1.0f);
    const float w = 2 * ctx.scale;
    gfx::drawLine(colour, cx - h, cy - h, cx - h + 2 * h * a, cy - h + 2 * h * a, w);
    if (b > 0) gfx::drawLine(colour, cx + h, cy - h, cx + h - 2 * h * b, cy - h + 2 * h * b, w);
}

// The role's cap height at the size, else 0.7 x its ascent.
float digitHeight(FontRole role, float size) {
    const text::Metrics m = text::metrics(role, size);
    return m.capHeight > 0 ? m.capHeight : 0.7f * m.ascent;
}

// Counts by repeated division: 0, 9 and negative values give 1, 1000 gives 4. The cap of 20 ends
// the loop even for an infinite value.
int decimalDigits(double v) {
    int n = 1;
    while (v >= 10 && n < 20) {
        v /= 10;
        ++n;
    }
    return n;
}

}  // namespace

// Takes no id because it keeps no state: the pose comes from the shared clock, so spinners and
// busy icons in one frame turn in step.
void spinner(uint32_t colour, float cx, float cy, float radius, float thickness) {
    drawBusyArc(colour, cx, cy, radius, thickness);
    requestLoopFrame();
}

void drawStatusIcon(Status status, int step, float cx, float cy, float size, float appear) {
    // Written as a negation so that a NaN appearance is turned away as well.
    if (!(appear > 0.01f)) return;
    const float s = ctx.scale;
    const Palette& p = palette;
    const float u = std::min(appear, 1.0f) - 1;
    // Pop-in with a slight overshoot: the radius is 0.6 size at appear 0, peaks near 1.03 size at
    // about 0.61 and settles at exactly size at 1. So `size` is the radius of the finished icon,
    // not its width.
    const float r = size * (0.6f + 0.4f * (1 + 2.4f * u * u * u + 1.4f * u * u));
    // The check mark and cross start late, once the disc is visible: nothing at 0.15, half drawn
    // at 0.575, complete at 1.
    const float drawOn = std::clamp((appear - 0.15f) / 0.85f, 0.0f, 1.0f);
    // Must come before discs is indexed, and before pushOpacity, so that this return leaves the
    // opacity stack balanced.
    if (int(status) < 0 || int(status) > int(Status::Running)) return;
    // The tinted disc behind each status: palette slot and alpha byte (0: none).
    struct DiscRow {
        uint32_t Palette::*slot;
        uint32_t alpha;
    };
    // Rows stand in the order of the Status values; a new status needs a row here and a new upper
    // bound in the check above. Holding member pointers instead of colours means the colour is
    // read from the palette at each draw.
    static constexpr DiscRow discs[] = {
        {&Palette::text3, 0}, {&Palette::success, 41}, {&Palette::warning, 41},
        {&Palette::text3, 0}, {&Palette::danger, 41},  {&Palette::accent, 36},
    };
    const DiscRow& row = discs[int(status)];
    // Reaches full opacity at appear 0.625, ahead of the end of the draw-on.
    gfx::pushOpacity(std::clamp(1.6f * appear, 0.0f, 1.0f));
    if (row.alpha != 0) disc(withAlphaByte(p.*row.slot, row.alpha), cx, cy, r);
    switch (status) {
    case Status::Checking:
        ring(withAlphaByte(p.text3, 89), cx, cy, r);
        drawBusyArc(p.text2, cx, cy, r - s, 1.8f * s);
        requestLoopFrame();
        break;
    case Status::Good: checkMark(p.success, cx, cy, r, drawOn); break;
    case Status::Warning:
        gfx::drawLine(p.warning, cx, cy - 0.42f * r, cx, cy + 0.08f * r, 2.2f * s);
        gfx::fillRect(p.warning, {cx - 1.4f * s, cy + 0.4f * r - 1.4f * s}, {2.8f * s, 2.8f * s},
                      corners(1.4f * s));
        break;
    case Status::Missing:
        ring(p.text3, cx, cy, r);
        // A step below 1 leaves the ring empty.
        if (step >= 1) {
            char digits[16];
            const int len = std::snprintf(digits, sizeof digits, "%d", step);
            // Sixteen bytes hold any 32-bit step, so the length is never that of a cut text. A
            // negative result from snprintf becomes an empty view instead of a huge size.
            const std::string_view number(digits, std::size_t(std::max(len, 0)));
            const float textSize = 0.95f * size;
            const text::Metrics m = text::metrics(FontRole::Strong, textSize);
            const float width = text::measure(FontRole::Strong, number, textSize);
            text::draw(FontRole::Strong, p.text2, number, textSize, cx - width / 2,
                       std::floor((m.ascent - m.descent) * 0.5f + cy), 0);
        }
        break;
    case Status::Failed: cross(p.danger, cx, cy, r, drawOn); break;
    case Status::Running:
        drawBusyArc(p.accent, cx, cy, r - s, 2 * s);
        requestLoopFrame();
        break;
    }
    gfx::popOpacity();
}

// WidgetState holds the fade: `current` is the status shown, `previous` the one fading out (-1 for
// none), and `value` the progress from 0 to 1. An icon without a history appears complete, with no
// fade.
void statusIcon(Id id, Status status, int step, float cx, float cy, float size) {
    WidgetState& st = widgetState(id);
    const int now = static_cast<int>(status);
    bool fading = false;
    if (st.fresh || st.current < 0) {
        st.current = now;
        st.previous = -1;
        st.value = 1;
    } else if (now == st.current) {
        fading = st.value < 1;
    } else {
        // A change in the middle of a fade restarts it: the status that was coming in becomes the
        // outgoing one, and the older one is dropped.
        st.previous = st.current;
        st.current = now;
        st.value = 0;
        fading = true;
    }
    if (fading) {
        // With reduced motion the fade completes in this same frame.
        st.value = ctx.motion <= 0 ? 1.0f : std::min(1.0f, st.value + ctx.dt / crossFadeSeconds);
        requestFrame();
    }
    // The outgoing icon goes first, so the new one lies over it. It shrinks 2.2 times as fast as
    // the new one grows: at value 0.25 they stand at 0.45 and 0.25, and past about 0.45 the old
    // one is gone.
    if (st.previous >= 0 && st.value < 1) {
        drawStatusIcon(static_cast<Status>(st.previous), step, cx, cy, size,
                       1 - std::clamp(2.2f * st.value, 0.0f, 1.0f));
    }
    drawStatusIcon(status, step, cx, cy, size, st.previous < 0 ? 1.0f : st.value);
}

void progressBar(Id id, uint32_t colour, uint32_t endColour, Vec2 pos, Vec2 size, float fraction) {
    const float s = ctx.scale;
    WidgetState& st = widgetState(id);
    const float x = pos.x, y = pos.y, w = size.x, h = size.y;
    gfx::fillRect(withAlpha(palette.tint, 0.06f), pos, size, corners(h / 2));
    if (fraction < 0) {
        // Back and forth inside the track, 1.5 s each way, from mid-track:
        // a streak that left the track would show an empty one at some
        // moments, a screenshot's among them. Still: mid-track.
        double u = std::fmod(loopClock(0) / 1.5 + 0.5, 2.0);
        // fmod keeps the sign of its first argument; this brings a negative phase back into 0..2.
        // The phase is then folded into 0..1..0: clock 0 gives 0.5, mid-track, and clock 0.75
        // gives 1, the right end.
        if (u < 0) u += 2;
        const float a = std::clamp(float(u < 1 ? u : 2 - u), 0.0f, 1.0f);
        const float e = a < 0.5f ? 4 * a * a * a : 1 - (2 - 2 * a) * (2 - 2 * a) * (2 - 2 * a) / 2;
        gfx::pushClip(pos, size);
        const float ws = 0.32f * w;
        // The left edge travels over w - ws, so a 100 pixel track has a 32 pixel streak starting
        // between 0 and 68.
        const float sx = (w - ws) * e + x;
        gfx::drawRect(withAlphaByte(colour, 0), colour, 0, 1, {sx, y}, {ws, h}, corners(h / 2), 0);
        gfx::drawRect(colour, endColour, 0, 1, {sx + ws / 2, y}, {ws / 2, h}, corners(h / 2), 0);
        gfx::popClip();
        requestLoopFrame();
        // When a real fraction follows, the fill grows from empty.
        st.value = 0;
        return;
    }
    // A NaN fraction shows as empty rather than poisoning the shown value.
    const float target = std::isnan(fraction) ? 0.0f : std::min(fraction, 1.0f);
    // A bar seen for the first time shows its fraction at once; later changes glide.
    if (st.fresh) st.value = target;
    smoothTo(st.value, target, 6.0f);
    if (st.value <= 0.0005f) return;
    // Never narrower than high, so the rounded ends keep their shape: 1 % of a 200 x 6 bar is
    // drawn 6 wide, not 2.
    const float fw = std::max(st.value * w, h);
    gfx::drawShadow(withAlphaByte(colour, 89), {x, y + 1 * s}, {fw, h}, 6 * s, h / 2);
    gfx::drawRect(colour, endColour, 0, 1, pos, {fw, h}, corners(h / 2), 0);
    // Still: the shimmer stands in the middle of the fill.
    const float q = float(std::fmod(loopClock(0.75), 2.4) / 2.4 * 1.6);
    gfx::pushClip(pos, {fw, h});
    const float sw = std::max(0.25f * fw, 60 * s);
    const float half = sw / 2;
    if (half > 0 && h > 0) {
        // At q = 0 the shimmer is just left of the fill, at 1 just right of it. As q runs on to
        // 1.6, each 2.4 s round has 1.5 s of sweep and 0.9 s of rest. The still moment 0.75 gives
        // q = 0.5, the middle.
        const float sx = (fw + sw) * q + x - sw;
        gfx::drawRect(0x00FFFFFF, 0x46FFFFFF, 0, 1, {sx, y}, {half, h}, corners(0), 0);
        gfx::drawRect(0x46FFFFFF, 0x00FFFFFF, 0, 1, {sx + half, y}, {half, h}, corners(0), 0);
    }
    gfx::popClip();
    requestLoopFrame();
}

float rollingNumber(Id id, FontRole role, uint32_t colour, int value, float fontSize, float x0,
                    float y) {
    const float s = ctx.scale;
    WidgetState& st = widgetState(id);
    if (st.fresh) st.value = float(value);
    smoothTo(st.value, float(value), 4.5f);
    const double u = std::max(double(st.value), 0.0);
    // Enough cells for both the target and the number still showing: going from 100 down to 99,
    // the third cell stays until the shown value has reached 99.
    const int n = decimalDigits(std::max(double(value), std::trunc(std::ceil(u))));

    const float dh = digitHeight(role, fontSize);
    const float rh = std::ceil(1.35f * dh);
    float cw = 0;
    // Every cell is as wide as the widest digit, so the number doesn't shift sideways as digits
    // change.
    for (char c = '0'; c <= '9'; ++c) {
        cw = std::max(cw, text::measure(role, std::string_view(&c, 1), fontSize));
    }
    gfx::pushClip({x0 - 0.16f * dh - 2 * s, y - 1.5f * dh},
                  {float(n) * cw + 0.32f * dh + 4 * s, 2.4f * dh});
    const float alpha = float(colour >> 24) / 255.0f;
    auto drawDigit = [&](int digit, int cell, float fade, float baseline, float blur) {
        const char c = char('0' + digit);
        const std::string_view glyph(&c, 1);
        const float width = text::measure(role, glyph, fontSize);
        text::draw(role, withAlphaByte(colour, alphaByte(fade * alpha)), glyph, fontSize,
                   x0 + float(cell) * cw + (cw - width) / 2, baseline, blur);
    };
    double place = std::pow(10.0, n - 1);
    for (int i = 0; i < n; ++i, place /= 10) {
        // A digit rolls only while everything below it passes through its last unit. For u = 19.25
        // the tens have rem 9.25, above 9, so carry is 0.25 and the 1 is a quarter of the way to
        // 2; the ones are a quarter of the way from 9 to 0. At 15.5 the tens stand still.
        const double q = u / place;
        const double rem = u - std::floor(q) * place;
        const double carry = rem > place - 1 ? rem - (place - 1) : 0.0;
        const double at = std::fmod(std::floor(q), 10.0) + carry;
        const double d = std::floor(at);
        const float t = float(at - d);
        // Leading zeros fade in with the value: on the way from 7 to 12 the tens' 0 starts at 0.7
        // opacity. The last cell is exempt, so 0 still shows as a digit.
        const float fade = i < n - 1 && u < place ? std::clamp(float(q), 0.0f, 1.0f) : 1.0f;
        const float e = (3 - 2 * t) * t * t;
        const int digit = int(d) % 10;
        // The old digit leaves upwards while the next one rises from one roll height below, each
        // sharpest at the baseline. At the halfway point their opacities are 0.25 and 0.5.
        drawDigit(digit, i, fade * (1 - e) * (1 - e), y - t * rh, std::sqrt(t) * 0.16f * dh);
        if (t > 0.001f) {
            drawDigit((digit + 1) % 10, i, fade * e, y + (1 - t) * rh,
                      std::sqrt(1 - t) * 0.16f * dh);
        }
    }
    gfx::popClip();
    return float(n) * cw;
}

}  // namespace ui
