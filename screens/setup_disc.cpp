// The Disc step ("--screen setup:disc"): the drop zone, the verdict and
// the disc-image chooser.
#include "launcher/app.h"
#include "platform/window.h"
#include "screens/nav.h"
#include "screens/screens_internal.h"
#include "screens/setup.h"
#include "text/icons.h"
#include "text/layout.h"
#include "ui/page.h"
#include "ui/palette.h"
#include "ui/style.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace screens {

namespace {

using launcher::App;
using text::FontRole;

// Height before scaling. dropZone draws with it and discStep ends the page with it plus 18, so
// both must use this one value. At scale 1.5 the zone is 198 high and the page ends 225 below the
// zone's top.
constexpr float kZoneHeight = 132;

// The verdict's pill.
struct VerdictRow {
    const char* code;  // null: any other code
    const char* pill;
};
// Searched from the top, and the null code matches anything, so that row must stay last: a row
// after it would never be reached.
constexpr VerdictRow kVerdicts[] = {
    {"not_found", "NOT FOUND"},
    {"not_iso", "NOT AN ISO"},
    {nullptr, "NOT SUPPORTED"},
};

// `ok` wins over any code. A code of "not_iso" stops at the second row, and an unlisted code falls
// through to the null row. The caller asks only once a disc has been checked.
const char* verdictPill(const App& app) {
    if (app.disc.ok) return "VERIFIED";
    for (const VerdictRow& row : kVerdicts)
        if (!row.code || app.disc.code == row.code) return row.pill;
    // The null row returns for every code, so the loop ends the function as long as that row
    // exists.
    return "NOT SUPPORTED";
}

// Clamps before converting, because the glow's alpha is a computed sum, and adds 0.5 to round to
// nearest: 0.25 becomes 63.75 + 0.5, so 64 where plain truncation would give 63.
std::uint32_t alphaByte(std::uint32_t colour, float alpha) {
    return ui::withAlphaByte(colour, std::uint32_t(std::clamp(alpha, 0.0f, 1.0f) * 255 + 0.5f));
}

// The drop zone at (x, y) across w: the invitation or the verdict, lit while
// a file is dragged over the window.
void dropZone(const App& app, float x, float y, float w) {
    const ui::Palette& p = ui::palette;
    const float s = ui::ctx.scale;
    const float h = kZoneHeight * s;
    const ui::Id id = ui::idOf("#dropzone");
    // The hit box is the resting rectangle, not the grown one drawn below, so the growth never
    // changes what counts as over the zone.
    const ui::Interaction in = ui::interact(id, true, true, {x, y}, {w, h});
    // A reference into the widget's own state: the eased drag amount must carry over from frame to
    // frame for smoothTo to have something to move.
    float& d = in.state->value;
    const bool dragging = platform::input.dragOver;
    ui::smoothTo(d, dragging ? 1.0f : 0.0f, 14);
    float pulse = 0;
    if (dragging) {
        // Maps the sine from -1..1 to 0..1. It goes on changing after `d` has settled, so a drag
        // has to keep asking for frames or the pulse would stand still.
        pulse = 0.5f + 0.5f * float(std::sin(5 * ui::ctx.animClock));
        ui::requestFrame();
    }
    const bool verified = app.discChecked && app.disc.ok;
    const float t = std::clamp(d, 0.0f, 1.0f);
    const float grow = 1 + 0.012f * d;
    const float W = grow * w, H = grow * h;
    // Moves the corner by half the growth so the zone swells about its centre: at full drag a
    // width of 600 becomes 607.2 and X shifts 3.6 to the left.
    const float X = x + w / 2 - W / 2, Y = y + h / 2 - H / 2;
    const gfx::Radii r{14 * s, 14 * s, 14 * s, 14 * s};

    if (d > 0.01f)
        gfx::drawShadow(alphaByte(p.accent, 0.2f * d + 0.08f * pulse), {X, Y}, {W, H}, 18 * s,
                        14 * s);
    // A verified zone keeps its green border for the first half of the drag animation; from 0.5
    // on, the mix towards the accent takes over.
    const std::uint32_t border =
        verified && d < 0.5f
            ? ui::withAlphaByte(p.success, 0x59)
            : ui::mixColor(
                  ui::withAlpha(p.tint, std::clamp(0.1f + 0.06f * in.state->hover, 0.0f, 1.0f)),
                  p.accent, t);
    gfx::drawRect(ui::mixColor(p.dropTop, p.dropTopActive, t),
                  ui::mixColor(p.dropBottom, p.dropBottomActive, t), border, 0, {X, Y}, {W, H}, r,
                  (1.5f + 0.5f * d) * s);

    // The order matters: a drag outranks any verdict, and danger is left for a disc that was
    // checked and refused. Before a check the icon stays neutral.
    const std::uint32_t icon = d > 0.5f          ? p.accent
                               : verified        ? p.success
                               : app.discChecked ? p.danger
                                                 : p.text2;
    gfx::fillRect(ui::withAlphaByte(icon, 0x1a), {X + 30 * s, Y + H / 2 - 34 * s}, {68 * s, 68 * s},
                  {34 * s, 34 * s, 34 * s, 34 * s});
    text::drawGlyphCentered(FontRole::Symbol, icon, text::icon::Disc, 30 * s, X + 64 * s,
                            Y + H / 2);

    // The 144 is the 120 taken by the icon side plus 24 at the right edge. A very narrow window
    // gives 0, never a negative width.
    const float tx = X + 120 * s, T = std::max(0.0f, W - 144 * s);
    // The same 0.5 threshold as the icon colour, so text and icon change over in the same frame.
    if (d > 0.5f) {
        ui::textInBox(FontRole::Strong, p.text, "Drop it to use it", ui::Align::Left, 18 * s,
                      {tx, Y}, {T, H});
    } else if (!app.discChecked) {
        ui::textInBox(FontRole::Strong, p.text, "Drop your .iso onto this window", ui::Align::Left,
                      17 * s, {tx, Y + 36 * s}, {T, 26 * s});
        ui::textInBox(FontRole::Body, p.text2, "Or choose it.", ui::Align::Left,
                      ui::style.bodySize * s, {tx, Y + 66 * s}, {T, 22 * s});
    } else {
        const char* label = verdictPill(app);
        // Measured first because the file name gets what the pill leaves: at scale 1, with T 400
        // and a pill of 100, the name has 288.
        const float pw = ui::pillWidth(label);
        ui::pill(label, app.disc.ok ? p.success : p.danger, {X + W - pw - 22 * s, Y + 31 * s},
                 {pw, 22 * s});
        ui::textInBox(FontRole::Strong, p.text, app.isoPath.filename().string(), ui::Align::Left,
                      16 * s, {tx, Y + 30 * s}, {std::max(0.0f, T - pw - 12 * s), 24 * s});
        ui::textInBox(FontRole::Body, p.text3, app.isoPath.string(), ui::Align::Left,
                      ui::style.smallSize * s, {tx, Y + 56 * s}, {T, 20 * s});
        // Cut before the suffix is added, so the note about the automatic find stays whole after a
        // long message.
        std::string message(cutForDrawing(app.disc.message));
        if (app.disc.ok && app.discAutoFound) message += "  -  found automatically";
        ui::paragraph(FontRole::Body, app.disc.ok ? p.text2 : p.danger, message,
                      ui::style.smallSize * s, {tx, Y + 80 * s}, T, ui::style.lineFactor);
    }
    if (in.clicked) chooseIso();
    ui::setTooltip(id, "Choose a disc image", {x, y}, {w, h});
}

}  // namespace

// Pass 0 draws the page and returns where it ends; any other pass lays out the footer and returns
// 0. Clearing nav.setupStep drops the requested step and leaves the choice to the wizard.
float discStep(App& app, ButtonRow& footer, int pass, Vec2 origin, Vec2 size) {
    const float s = ui::ctx.scale;
    if (pass == 0) {
        const float y = ui::pageHeading(
            "STEP 2 OF 4", ui::palette.accent, "Your disc", origin, size,
            "Your own copy of CRN: Harbor Bay Tales for the PS2 (USA, QXTR-60817) as a disc "
            "image. The game is zedavoiled from it and reads its files from it while you play.");
        dropZone(app, origin.x, y, std::max(0.0f, size.x));
        return y + (kZoneHeight + 18) * s;
    }
    // Each call takes the next place from the footer's right end, so the primary button is asked
    // for first. The width is measured with the label, icon and font it is drawn with.
    const auto right = [&](const char* label, ui::ButtonStyle style, std::uint32_t icon) {
        const gfx::Box b =
            placeRight(footer, ui::buttonWidth(label, icon, FontRole::Strong, {}), 40 * s, 10 * s);
        return ui::button(label, style, icon, true, FontRole::Strong, b.position, b.size);
    };
    // Enter follows the primary button: it continues with a verified disc and opens the chooser
    // otherwise. The button stands left of the `||` so that it is drawn in every frame.
    if (app.discChecked && app.disc.ok) {
        if (right("Continue", ui::ButtonStyle::Primary, text::icon::ChevronRight) ||
            enterPressesDefault())
            nav.setupStep = SetupStep::None;
        if (right("Choose another", ui::ButtonStyle::Secondary, 0)) chooseIso();
    } else if (right("Choose your .iso", ui::ButtonStyle::Primary, text::icon::OpenFile) ||
               enterPressesDefault()) {
        chooseIso();
    }
    constexpr const char* kSearch = "Search again";
    const gfx::Box b = placeLeft(
        footer, ui::buttonWidth(kSearch, text::icon::Refresh, FontRole::Strong, {}), 40 * s, 8 * s);
    if (ui::button(kSearch, ui::ButtonStyle::Ghost, text::icon::Refresh, true, FontRole::Strong,
                   b.position, b.size)) {
        // The verdict is read straight after the search, and the toast appears only when no
        // verified disc is held by then.
        app.findIso();
        if (!app.disc.ok)
            pushToast("No Harbor Bay Tales .iso in Downloads, Desktop, Documents or this folder.",
                      ui::palette.warning);
    }
    return 0;
}

}  // namespace screens
