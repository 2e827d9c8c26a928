// The toast overlay: the queued messages, newest at the bottom, each
// fading out after its display time.
#include "screens/nav.h"
#include "screens/screens_internal.h"
#include "text/layout.h"
#include "ui/palette.h"
#include "ui/style.h"

#include <algorithm>

namespace screens {

namespace {

constexpr double kToastSeconds = 6;
// Used at both ends: the entrance takes the first 0.35 s, and the fade out lies inside the 6 s,
// not after them.
constexpr double kFadeSeconds = 0.35;

}  // namespace

// Drawing also expires: toasts past their time are erased from nav.toasts here, before the layer
// is changed, so the early return has nothing to restore.
void drawToasts(Vec2 origin, Vec2 size) {
    const double now = ui::ctx.now;
    std::erase_if(nav.toasts, [now](const Toast& t) { return now - t.time > kToastSeconds; });
    if (nav.toasts.empty()) return;

    const float s = ui::ctx.scale;
    const gfx::Layer layer = gfx::setLayer(gfx::Layer::Overlay);
    float bottom = origin.y + size.y - 28 * s;
    const float centreX = origin.x + size.x / 2;
    // The floor of 0 keeps the limit from going negative in an area narrower than 120 * s.
    const float maxText = std::max(0.0f, std::min(size.x - 120 * s, 640 * s));
    for (auto it = nav.toasts.rbegin(); it != nav.toasts.rend(); ++it) {
        const Toast& toast = *it;
        const double age = now - toast.time;
        float in = 1, out = 1;
        if (ui::ctx.motion > 0) {
            const float c = age < 0 ? 0 : static_cast<float>(std::min(1.0, age / kFadeSeconds));
            // The curve runs from 0 to 1 but overshoots on the way: halfway, d = -0.5 gives 1.05.
            // So the pill rises slightly past its resting place, and the opacity below needs its
            // clamp.
            const float d = c - 1;
            in = 1 + 2.4f * d * d * d + 1.4f * d * d;
            out = std::clamp(static_cast<float>((kToastSeconds - age) / kFadeSeconds), 0.0f, 1.0f);
        }
        if (age < kFadeSeconds || kToastSeconds - age < kFadeSeconds) ui::ctx.animating = true;
        const double fadeStart = toast.time + kToastSeconds - kFadeSeconds;
        // Between the fades nothing moves, so one wake-up at the earliest fade start is enough; 0
        // counts as none set. A toast from time 100 asks for 105.65.
        if (ui::ctx.wakeAt == 0 || ui::ctx.wakeAt > fadeStart) ui::ctx.wakeAt = fadeStart;

        const std::string shown =
            text::ellipsize(text::FontRole::Body, toast.text, ui::style.bodySize * s, maxText);
        const float textW = text::measure(text::FontRole::Body, shown, ui::style.bodySize * s);
        const Vec2 pill{textW + 62 * s, 42 * s};
        const float x = centreX - pill.x / 2;
        const float y = bottom - 42 * s + (1 - in) * 24 * s - (1 - out) * 8 * s;

        gfx::pushOpacity(std::clamp(in, 0.0f, 1.0f) * out);
        gfx::drawShadow(ui::withAlpha(ui::palette.shadow, 0.9f), {x, y + 8 * s}, pill, 16 * s,
                        21 * s);
        gfx::drawRect(ui::palette.surface4, ui::palette.surface3,
                      ui::withAlpha(ui::palette.tint, 0.09f), 0, {x, y}, pill,
                      {21 * s, 21 * s, 21 * s, 21 * s}, ui::integerScale());
        gfx::fillRect(toast.colour, {x + 18 * s, y + 17 * s}, {8 * s, 8 * s},
                      {4 * s, 4 * s, 4 * s, 4 * s});
        text::draw(text::FontRole::Body, ui::palette.text, shown, ui::style.bodySize * s,
                   x + 38 * s, y + 26 * s, 0);
        gfx::popOpacity();
        // The step shrinks with the fade, so older toasts above slide down instead of jumping when
        // this one is erased.
        bottom -= (42 * s + 10 * s) * out;
    }
    gfx::setLayer(layer);
}

}  // namespace screens
