// The setup wizard frame ("--screen setup"): the rail of the four steps,
// the step choice, the sliding step pages and their footer.
#include "screens/setup.h"

#include "launcher/app.h"
#include "screens/nav.h"
#include "screens/screens_internal.h"
#include "screens/status.h"
#include "text/layout.h"
#include "ui/page.h"
#include "ui/palette.h"
#include "ui/scroll.h"
#include "ui/style.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace screens {

// Runs the setup wizard each frame: it settles which step page to show, then draws the rail and
// that page inside a clipped card. The target step is the one asked for in the navigation record,
// else the first that still needs the user, and a rule without side effects decides whether to
// switch now or hold. Switching updates the record, which then drives the slide between the old
// and the new page. Each page comes from its step's row and is called twice, for the scrolled
// content and for the footer buttons. Rail clicks only write a request, which the next frame's
// choice reads.
std::uint64_t wizardLastFrame = 0;
// 1 when the last switch went to a later step, -1 when it went back; it sets the side the new page
// slides in from.
int wizardSlideDirection = 1;

namespace {

using launcher::App;
using ui::Status;

constexpr int kSteps = 4;
constexpr double kSlideSeconds = 0.42;

// Corner offsets (top-left, top-right, bottom-right, bottom-left) that make
// every chip a slightly irregular quadrilateral.
constexpr float kChipCorners[kSteps][4][2] = {
    {{-6, 3}, {8, -4}, {4, 5}, {-9, -2}},
    {{7, -5}, {-5, 3}, {9, -3}, {-3, 6}},
    {{-8, -3}, {5, 6}, {-4, -4}, {8, 3}},
    {{4, 5}, {-9, -2}, {6, 4}, {-5, -5}},
};

// Both flags count: an ok disc without discChecked still leaves the rail empty and hides the Close
// button.
bool discVerified(const App& app) {
    return app.discChecked && app.disc.ok;
}

// The slide and entrance curve.
float ease(float t) {
    // Cubic ease-out, fast at first: t = 0.5 already gives 1 - 0.125 = 0.875. The clamp keeps the
    // result within 0..1 for any finite t.
    const float u = 1 - std::clamp(t, 0.0f, 1.0f);
    return 1 - u * u * u;
}

// Every channel, alpha included, a fifth of the way to 255.
std::uint32_t lighten(std::uint32_t c) {
    std::uint32_t out = 0;
    // Works byte by byte, so the channel order does not matter. 0 becomes 51, 100 becomes 131 and
    // 255 stays; no result passes 255, so none spills into the next channel.
    for (int shift = 0; shift < 32; shift += 8) {
        const float v = float((c >> shift) & 0xFFu);
        out |= std::uint32_t(v + (255 - v) * 0.2f + 0.5f) << shift;
    }
    return out;
}

// Corners run clockwise from the top left, the order of kChipCorners. `step` indexes that table
// unchecked and must be 0..3.
gfx::QuadCorners chipQuad(int step, gfx::Box chip, float s) {
    const Vec2 p = chip.position, z = chip.size;
    const Vec2 base[4] = {{p.x, p.y}, {p.x + z.x, p.y}, {p.x + z.x, p.y + z.y}, {p.x, p.y + z.y}};
    gfx::QuadCorners q;
    for (int k = 0; k < 4; ++k)
        q[k] = {base[k].x + kChipCorners[step][k][0] * s, base[k].y + kChipCorners[step][k][1] * s};
    return q;
}

// The rail's fill in step units: nothing until the folder and the disc are
// settled, then one more for each later step that is done.
float railFill(const App& app) {
    if (folderStepState(app) != Status::Good || !discVerified(app)) return 0;
    // Whole numbers land on chip centres: 1 is the second chip, 3 the last. A tools step at
    // Warning stops the fill at 1, although automaticStep lets the wizard go past it.
    if (toolsStepState(app) != Status::Good) return 1;
    return gameStepState(app) == Status::Good ? 3 : 2;
}

// "Close##setup" is offered on a screen opened from Home while the game could
// be played, unless a usable report says setup work is left.
bool closeShown(const App& app) {
    if (!nav.setupForced || !discVerified(app)) return false;
    // Without a report nothing can show that work is left, so Close is offered.
    if (!reportAtHand(app)) return true;
    const std::string next = app.nextStep();
    // A next step of "build" counts as work only while no build exists: with "built" true the game
    // can be played and Close stays.
    const bool workLeft = next == "tools" || cpuTooOld(app) ||
                          (next == "build" && !launcher::isTrue(app.doctor["build"]["built"]));
    return !workLeft;
}

void drawRail(const App& app, float contentX, float contentW, float railTop) {
    const float s = ui::ctx.scale;
    const ui::Palette& p = ui::palette;
    const float left = contentX + 40 * s;
    const float spacing = railSpacing(contentW, s);
    const bool brand = text::roleAvailable(text::FontRole::Brand);
    const text::FontRole nameRole = brand ? text::FontRole::Brand : text::FontRole::Strong;
    const float nameSize = (brand ? 23 : 15.5f) * s;
    const float summarySize = 12 * s;

    std::array<std::string, kSteps> names, summaries;
    std::array<float, kSteps> cx{}, widths{};
    std::array<gfx::Box, kSteps> chips{};
    // All four chips are measured before anything is drawn, because each connector needs the text
    // widths on both of its sides.
    for (int i = 0; i < kSteps; ++i) {
        names[i] = stepName(i);
        summaries[i] = stepText(app, i);
        cx[i] = left + float(i) * spacing;
        widths[i] =
            std::max(text::measureTranslated(nameRole, names[i], nameSize),
                     text::measureTranslated(text::FontRole::Body, summaries[i], summarySize));
        // The cap of 0.9 x spacing keeps neighbouring boxes apart. At scale 1 and spacing 240, a
        // text 100 wide gets a chip of 144, and one 200 wide is held at 216 instead of 244.
        const float chipW = std::max(0.0f, std::min(0.9f * spacing, widths[i] + 44 * s));
        chips[i] = {{cx[i] - chipW / 2, railTop - 6 * s}, {chipW, 66 * s}};
    }

    // The springs sit in widget state under fixed ids, so the fill and the highlight keep their
    // position from frame to frame.
    ui::WidgetState& fill = ui::widgetState(ui::idOf("#rail"));
    ui::springTo(fill.spring, railFill(app), 120, 0.9f);
    const float fillX = left + fill.spring.x * spacing;
    const bool folderGood = folderStepState(app) == Status::Good;
    for (int i = 0; i + 1 < kSteps; ++i) {
        const float xs = cx[i] + widths[i] / 2 + 18 * s;
        const float xe = cx[i + 1] - widths[i + 1] / 2 - 18 * s;
        // Long labels or a narrow window can leave no room between two texts; the connector is
        // then left out rather than given a negative width.
        if (xs >= xe) continue;
        const gfx::Radii r{1 * s, 1 * s, 1 * s, 1 * s};
        gfx::fillRect(ui::withAlpha(p.tint, 0.08f), {xs, railTop + 18 * s}, {xe - xs, 2 * s}, r);
        // The spring may still be gliding back after the folder stops being good; testing the
        // folder here removes the green at once.
        if (folderGood && fillX > xs)
            gfx::fillGradient(p.success, lighten(p.success), 1, {xs, railTop + 18 * s},
                              {std::min(fillX, xe) - xs, 2 * s}, r);
    }

    ui::WidgetState& box = ui::widgetState(ui::idOf("#railbox"));
    ui::springTo(box.spring, float(std::clamp(nav.setupPage, 0, 3)), 600, 1.0f);
    // A spring can overshoot its target, and the chip indexes below must stay in range.
    const float pos = std::clamp(box.spring.x, 0.0f, 3.0f);
    // Stopping at 2 keeps k + 1 a valid chip: position 1.25 gives chips 1 and 2 at f = 0.25, and
    // position 3 gives chips 2 and 3 at f = 1.
    const int k = std::min(int(pos), 2);
    const float f = pos - float(k);
    const gfx::QuadCorners from = chipQuad(k, chips[k], s), to = chipQuad(k + 1, chips[k + 1], s);
    gfx::QuadCorners highlight;
    float hx = 0;
    for (int c = 0; c < 4; ++c) {
        highlight[c] = {from[c].x + (to[c].x - from[c].x) * f,
                        from[c].y + (to[c].y - from[c].y) * f};
        // The mean x of the four corners stands for the highlight's centre when the label colours
        // are mixed below.
        hx += highlight[c].x / 4;
    }
    gfx::fillQuad(highlight, p.accent);

    // Runs after the highlight is filled, so that the labels lie on top of it.
    for (int i = 0; i < kSteps; ++i) {
        const ui::Interaction in =
            ui::interact(ui::idOf("#railstep", i), true, true, chips[i].position, chips[i].size);
        if (in.clicked) {
            // Only a request: drawSetup has already chosen this frame's page, so the switch comes
            // with the next frame.
            nav.setupStep = i;
            // Opening the folder step by hand counts as having seen it; automaticStep then no
            // longer leads back to it.
            if (i == SetupStep::Folder) nav.folderAcknowledged = true;
        }
        // 1 with the highlight centred on this chip, 0 from half a spacing away. It fades the
        // hover tint out and moves the text towards the colour for the accent background.
        const float q = railProximity(hx, cx[i], spacing);
        const float hover = in.state->hover;
        if (i != nav.setupPage && hover > 0.01f)
            gfx::fillQuad(chipQuad(i, chips[i], s), ui::withAlpha(p.tint, (1 - q) * hover * 0.05f));
        const std::uint32_t nameColour =
            ui::mixColor(ui::mixColor(p.text2, p.text, hover), p.onAccent, q);
        ui::textInBox(nameRole, nameColour, names[i], ui::Align::Centre, nameSize,
                      {cx[i] - spacing / 2, railTop + 6 * s}, {spacing, 26 * s});
        const std::uint32_t base = stepState(app, i) == Status::Warning ? p.warning : p.text3;
        ui::textInBox(text::FontRole::Body,
                      ui::mixColor(base, ui::withAlphaByte(p.onAccent, 224), q), summaries[i],
                      ui::Align::Centre, summarySize, {cx[i] - spacing / 2, railTop + 34 * s},
                      {spacing, 18 * s});
        if (in.state->focus > 0.01f) {
            const std::uint32_t ring =
                ui::withAlphaByte(p.text, std::uint32_t(in.state->focus * 255 + 0.5f));
            gfx::strokeRect(ring, {chips[i].position.x - 4 * s, chips[i].position.y - 4 * s},
                            {chips[i].size.x + 8 * s, chips[i].size.y + 8 * s}, 2 * s,
                            {6 * s, 6 * s, 6 * s, 6 * s});
        }
    }
}

// The opacity and the offset apply to this page alone, so both are popped, in reverse order,
// before the other page is drawn.
void drawPage(App& app, int step, gfx::Box body, float opacity, float dx) {
    gfx::pushOpacity(opacity);
    gfx::pushOffset(dx, 0);
    drawSetupStep(app, step, body.position, body.size);
    gfx::popOffset();
    gfx::popOpacity();
}

}  // namespace

// False covers two cases, no result yet and a check that ended without a report object;
// drawReportMissing tells them apart. A running check counts as at hand even before an object
// exists.
bool reportAtHand(const App& app) {
    return !checkHasNoResultYet(app) &&
           (app.doctorRunning || app.doctor.type == launcher::Json::Type::Object);
}

bool taskBusy(const App& app) {
    return app.task && !app.task->done;
}

// Moves y down by 34 design pixels, past the 22 high line and a gap.
void checkingLine(float& y, Vec2 origin, Vec2 size) {
    const float s = ui::ctx.scale;
    ui::spinner(ui::palette.text2, origin.x + 9 * s, y + 11 * s, 7 * s, 1.8f * s);
    ui::textInBox(text::FontRole::Body, ui::palette.text2, "Checking this PC...", ui::Align::Left,
                  ui::style.bodySize * s, {origin.x + 26 * s, y}, {std::max(0.0f, size.x), 22 * s});
    y += 34 * s;
}

bool drawReportMissing(App& app, float& y, Vec2 origin, Vec2 size) {
    if (checkHasNoResultYet(app))
        checkingLine(y, origin, size);
    else if (!reportAtHand(app))
        checkFailedBox(app, y, origin, size);
    else
        return false;
    return true;
}

// Depends on its arguments alone; the caller stores the result. A negative holdStart means no hold
// is running.
StepChoice chooseStep(bool wasOnScreen, int shown, int target, bool requested, bool shownFinished,
                      double holdStart, double now) {
    // A wizard that was not drawn in the last frame opens straight on the target: `taken` stays
    // false, so no slide starts.
    if (!wasOnScreen) return {.shown = target, .holdStart = -1, .taken = false, .holding = false};
    if (target == shown) return {.shown = shown, .holdStart = holdStart};
    // Only an automatic move away from a finished step waits. A requested step, or one that
    // stopped being the target unfinished, is left at once.
    if (!requested && shownFinished) {
        // The first frame of the hold sets the clock and later frames keep it: begun at 10.0, the
        // page changes once `now` reaches 10.0 + kStepHoldSeconds.
        if (holdStart < 0) holdStart = now;
        if (now - holdStart < kStepHoldSeconds)
            return {.shown = shown, .holdStart = holdStart, .holding = true};
    }
    return {.shown = target, .holdStart = -1, .taken = true};
}

int automaticStep(const App& app, bool folderAcknowledged) {
    // The folder comes first, but only on a finished, fresh check: a cached report does not send
    // the user there. An existing build or an acknowledged folder also skips it.
    if (app.doctorDone && !app.doctorFromCache && folderStepState(app) == Status::Warning &&
        !folderAcknowledged && !launcher::isTrue(app.doctor["build"]["built"]))
        return SetupStep::Folder;
    if (!app.disc.ok) return SetupStep::Disc;
    const Status tools = toolsStepState(app);
    // A warning does not block the way to the game step; any other state but Good does.
    if (tools == Status::Good || tools == Status::Warning) return SetupStep::Game;
    return SetupStep::BuildTools;
}

float slideProgress(double changedAt, double now, float motion) {
    // With motion off the slide is over at once, so drawSetup draws just the new page. Otherwise
    // 0.21 s after the switch gives 0.5.
    if (motion <= 0) return 1;
    return float(std::clamp((now - changedAt) / kSlideSeconds, 0.0, 1.0));
}

// Three gaps between four chips, with a margin of 40 design pixels at each end: 800 at scale 1
// gives 240.
float railSpacing(float contentWidth, float scale) {
    // Below the minimum size the column can be narrower than the margins.
    return std::max(0.0f, (contentWidth - 80 * scale) / 3);
}

float railProximity(float highlightX, float centreX, float spacing) {
    // Written as a negation so that NaN is caught along with zero, before the division below.
    if (!(spacing > 0)) return 0;
    // With spacing 240, a highlight 60 away gives 0.5, and one 120 or more away gives 0.
    return std::clamp(1 - std::fabs(highlightX - centreX) / (spacing / 2), 0.0f, 1.0f);
}

void drawSetup(Vec2 origin, Vec2 size) {
    if (!nav.app) return;
    App& app = *nav.app;
    const float s = ui::ctx.scale;
    const double now = ui::ctx.animClock;

    const std::uint64_t frame = ui::ctx.frame;
    // True when the wizard was also drawn in the frame before; a gap of one frame or more makes
    // this a fresh opening.
    const bool wasOnScreen = wizardLastFrame + 1 >= frame;
    wizardLastFrame = frame;
    const bool requested = nav.setupStep != SetupStep::None;
    const int target =
        requested ? std::clamp(nav.setupStep, 0, 3) : automaticStep(app, nav.folderAcknowledged);
    const StepChoice choice = chooseStep(wasOnScreen, nav.setupPage, target, requested,
                                         stepFinished(app, nav.setupPage), nav.stepDoneAt, now);
    // A fresh opening forgets the previous page and any hold, so neither a slide nor a wait
    // carries over from the last visit.
    if (!wasOnScreen) {
        nav.setupPage = choice.shown;
        nav.previousSetupPage = -1;
        nav.stepDoneAt = -1;
    } else if (choice.taken) {
        // The direction and the previous page must be taken before setupPage is overwritten.
        wizardSlideDirection = choice.shown > nav.setupPage ? 1 : -1;
        nav.previousSetupPage = nav.setupPage;
        nav.setupPage = choice.shown;
        nav.setupPageChangedAt = now;
        nav.stepDoneAt = -1;
    } else {
        nav.stepDoneAt = choice.holdStart;
    }
    // The hold ends by time alone, so frames are requested until it has passed.
    if (choice.holding) ui::requestFrame();

    const float availW = std::max(0.0f, size.x - 80 * s);
    const float contentW = std::min(800 * s, availW);
    // The column is centred: a width of 1200 at scale 1 leaves 1120, of which the column takes
    // 800, starting 200 from the left.
    const float contentX = origin.x + 40 * s + (availW - contentW) / 2;
    const float h = std::max(0.0f, size.y);
    const float topGap = std::min(h, 26 * s);
    const float railTop = origin.y + topGap;
    // Each part takes at most what is left, so no height turns negative. At scale 1 a height of
    // 100 gives the gap 26, the reserve 28, the rail 46 and the body 0.
    float rest = h - topGap;
    rest -= std::min(rest, 28 * s);
    const float railH = std::min(rest, 64 * s);
    rest -= railH;
    const float gap = std::min(rest, 14 * s);
    const gfx::Box body{{contentX, railTop + railH + gap}, {contentW, rest - gap}};

    const double base = entranceBase(Root::Setup);
    ui::beginAppearAt(base, 0, 10);
    drawRail(app, contentX, contentW, railTop);
    ui::endAppear();

    ui::beginAppearAt(base, 0.08, 18);
    ui::card(0, 0, body.position, body.size);
    // Sliding pages are shifted by up to 60 design pixels; the clip keeps them inside the card.
    gfx::pushClip(body.position, body.size);
    const float f = slideProgress(nav.setupPageChangedAt, now, ui::ctx.motion);
    if (f < 1 && nav.previousSetupPage >= 0 && nav.previousSetupPage != nav.setupPage) {
        const float d = float(wizardSlideDirection), e = ease(f);
        ui::requestFrame();
        // The outgoing page takes no input, while the incoming one is live from its first frame.
        ui::beginDisabled();
        // The fades overlap: the old page is gone at f of about 0.45, while the new one appears
        // between 0.15 and 0.75. Going forward, the old page leaves to the left and the new one
        // comes from the right.
        drawPage(app, nav.previousSetupPage, body, 1 - std::clamp(2.2f * f, 0.0f, 1.0f),
                 -d * 60 * s * e);
        ui::endDisabled();
        drawPage(app, nav.setupPage, body, std::clamp((f - 0.15f) / 0.6f, 0.0f, 1.0f),
                 d * 60 * s * (1 - e));
    } else {
        drawSetupStep(app, nav.setupPage, body.position, body.size);
    }
    gfx::popClip();
    ui::endAppear();
}

void drawSetupStep(App& app, int step, Vec2 origin, Vec2 size) {
    const float s = ui::ctx.scale;
    const float x = origin.x, y = origin.y, W = std::max(0.0f, size.x), H = std::max(0.0f, size.y);
    const float topPad = std::min(H, 30 * s);
    const float innerW = std::max(0.0f, W - 72 * s);
    // The top padding is served first, then the footer, and the scroll area gets the remainder: at
    // scale 1 a height of 600 splits into 30, 72 and 498.
    const float footerH = std::min(H - topPad, 72 * s);
    const float scrollH = H - topPad - footerH;
    const float footerY = y + topPad + scrollH;
    const StepBody body = kSetupSteps[std::clamp(step, 0, kSteps - 1)].body;

    hairline(x, footerY, W, 0.05f);
    // The step is part of the id, so each page keeps its own scroll state, even while two pages
    // are drawn during a slide.
    const ui::Id scroll = ui::idOf("#setup-scroll", step);
    const Vec2 inner{x + 36 * s, y + topPad}, innerSize{innerW, scrollH};
    // Pass 0 draws only the page, but the body's signature still asks for a row.
    ButtonRow unused;
    ui::beginScroll(scroll, false, {x, y + topPad}, {W, std::max(0.0f, scrollH - 6 * s)});
    // Keeps widgets with equal labels on different steps apart; pass 1 below uses the same scope.
    ui::pushId(step);
    const float bottom = body(app, unused, 0, inner, innerSize);
    ui::popId();
    ui::endScroll(scroll, bottom + 16 * s);

    ui::statusIcon(ui::idOf("#stepbadge", step), stepState(app, step), step + 1, x + W - 40 * s,
                   y + 40 * s, 15 * s);

    ButtonRow footer{x + 36 * s, footerY + 14 * s, innerW, std::max(0.0f, footerH - 28 * s)};
    ui::pushId(step);
    body(app, footer, 1, inner, innerSize);
    ui::popId();
    // Placed after the body's own buttons, so it takes the right end of whatever width they left.
    if (closeShown(app)) {
        constexpr const char* kClose = "Close##setup";
        const gfx::Box b = placeRight(
            footer, ui::buttonWidth(kClose, 0, text::FontRole::Strong, {}), 40 * s, 10 * s);
        if (ui::button(kClose, ui::ButtonStyle::Secondary, 0, true, text::FontRole::Strong,
                       b.position, b.size)) {
            nav.setupForced = false;
            // Dropping the request lets the next opening choose its step automatically.
            nav.setupStep = SetupStep::None;
        }
    }
}

}  // namespace screens
