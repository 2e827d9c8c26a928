// The home screen ("--screen home"): Play, the last run and the Setup,
// Saves and Updates cards.
#include "i18n/i18n.h"
#include "launcher/app.h"
#include "platform/desktop.h"
#include "screens/nav.h"
#include "screens/screens_internal.h"
#include "screens/status.h"
#include "text/fonts.h"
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
using launcher::Json;
using text::FontRole;

// The lowest byte is red, then green, then blue, with alpha on top: 0xFF1E14B8 holds B8 = 184, 14
// = 20 and 1E = 30.
constexpr std::uint32_t kSetupAccent = 0xFF1E14B8;    // (184, 20, 30)
constexpr std::uint32_t kSavesAccent = 0xFF2AA1F4;    // (244, 161, 42)
constexpr std::uint32_t kUpdatesAccent = 0xFF9E5C2D;  // (45, 92, 158)
constexpr std::uint32_t kInk = 0xFF0D0807;            // (7, 8, 13): the cards' outline
constexpr std::uint32_t kWhite = 0xFFFFFFFF;
// Between the column and the collage's first card.
constexpr float kCollageGap = 24;

// The brand role at its own size when it has a face, else a smaller one.
float brandSize(float own, float fallback) {
    // Both sizes are given unscaled; the result is in pixels.
    return (text::roleAvailable(FontRole::Brand) ? own : fallback) * ui::ctx.scale;
}

// The game's title at the display size when it fits the column, else at
// the size that fits, down to 60 % of it, and past that cut with an
// ellipsis: the title block must stay clear of the collage.
struct FittedTitle {
    // The three fields belong together: width is measured for this text at this size, so changing
    // either means measuring again.
    std::string text;
    float size = 0;
    float width = 0;
};

FittedTitle fitTitle(std::string text, float fullSize, float width) {
    FittedTitle t{.text = std::move(text), .size = fullSize};
    t.width = text::measure(FontRole::Brand, t.text, t.size);
    // The second test also keeps a text of no width from becoming a divisor below.
    if (t.width <= width || t.width <= 0) return t;
    // For a full size of 66 this is 39.6, rounded up to 40.
    const float smallest = std::ceil(0.6f * fullSize);
    // Widths grow with the size almost in proportion: start there, then
    // step down whole pixels for what rounding and kerning add.
    t.size = std::max(smallest, std::floor(fullSize * width / t.width));
    // With a full size of 66, a measured width of 500 and a room of 400, the first guess is 52.8,
    // cut to 52. Only a new measurement shows whether that really fits.
    t.width = text::measure(FontRole::Brand, t.text, t.size);
    // Ends in every case: each pass takes off a pixel or lands on the smallest size, where the
    // loop stops.
    while (t.width > width && t.size > smallest) {
        t.size = std::max(smallest, t.size - 1);
        t.width = text::measure(FontRole::Brand, t.text, t.size);
    }
    // Reached only at the smallest size, so shrinking comes before any letter is lost. The width
    // is measured once more, as the shadow behind the title is drawn from it.
    if (t.width > width) {
        t.text = text::ellipsizeShown(FontRole::Brand, std::move(t.text), t.size, width);
        t.width = text::measure(FontRole::Brand, t.text, t.size);
    }
    return t;
}

struct MainButton {
    const char* label;
    std::uint32_t icon;
};

// The tooltip of "Update the build".
std::string updateTooltip(const App& app, bool stale) {
    // Only the first reason is used. With none to give, the text falls back to a general sentence.
    std::string reason = stale ? "the source changed since the last build"
                               : jsonStringOr(app.doctor["build"]["reasons"][0], "");
    if (reason.empty()) return "A newer build is ready to make.";
    // Raises plain a to z only. The first byte of an accented letter lies outside that range, so
    // multi-byte characters stay whole.
    if (reason[0] >= 'a' && reason[0] <= 'z') reason[0] = static_cast<char>(reason[0] - 0x20);
    return reason + ": updating builds the game again.";
}

// A main-action button; true when it fired (its click, or Enter where given).
bool mainButton(const MainButton& b, bool enabled, bool enter, float left, float top) {
    const float s = ui::ctx.scale;
    const float font = brandSize(31, 18);
    // The width is at least 232 units, so short labels such as "Play" make a button of the same
    // size. The Checking row repeats this formula to place its spinner and has to be changed with
    // it.
    const float w =
        std::max(ui::buttonWidth(b.label, b.icon, FontRole::Brand, {}, font) + 12 * s, 232 * s);
    const bool clicked = ui::button(b.label, ui::ButtonStyle::Primary, b.icon, enabled,
                                    FontRole::Brand, {left, top}, {w, 56 * s}, font);
    // Enter is asked for only when the button was not clicked, is enabled and was given the key.
    return clicked || (enabled && enter && enterPressesDefault());
}

// As tall as the main button (56), so the note and the panels below keep their places when it
// stands in for Play.
void playingPanel(const App& app, float left, float top) {
    const float s = ui::ctx.scale;
    const ui::Palette& p = ui::palette;
    gfx::drawRect(ui::withAlphaByte(p.accent, 31), ui::withAlphaByte(p.accent, 20),
                  ui::withAlphaByte(p.accent, 89), 0, {left, top}, {300 * s, 56 * s},
                  {14 * s, 14 * s, 14 * s, 14 * s}, ui::integerScale());
    const float cx = left + 28 * s, cy = top + 28 * s;
    gfx::drawShadow(ui::withAlphaByte(p.accent, 153), {cx - 5 * s, cy - 5 * s}, {10 * s, 10 * s},
                    4 * s, 5 * s);
    gfx::fillCircle(p.accent, cx, cy, 5 * s);
    // The time is worked out anew in each frame; drawHome asks for a frame at every full second to
    // keep it moving.
    ui::textInBox(FontRole::Strong, p.text,
                  "Playing  ·  " + durationText(ui::ctx.now - app.gameStartTime), ui::Align::Left,
                  17 * s, {left + 48 * s, top}, {244 * s, 56 * s});
}

// The main action row and its note at top; moves top below the group.
void mainAction(App& app, double t0, float left, float subW, float& top) {
    // homeAction decides what to show and this function only draws it, so a new rule belongs
    // there. The rows advance top themselves when they are taller than one button.
    const float s = ui::ctx.scale;
    const ui::Palette& p = ui::palette;
    const HomeAction action = homeAction(app, nav.demo);
    // Paired with the endAppear after the switch: a row must leave by break, since a return would
    // leave the scope open.
    ui::beginAppearAt(t0, 0.12, 14);
    constexpr MainButton kPlay{.label = "Play", .icon = text::icon::Play};
    switch (action.row) {
    case HomeRow::Playing: playingPanel(app, left, top); break;
    case HomeRow::Checking: {
        // Play stays visible but disabled, so the button does not jump when the check ends.
        mainButton(kPlay, false, false, left, top);
        const float w = std::max(
            ui::buttonWidth(kPlay.label, kPlay.icon, FontRole::Brand, {}, brandSize(31, 18)) +
                12 * s,
            232 * s);
        ui::spinner(p.text2, left + w + 26 * s, top + 28 * s, 8 * s, 2 * s);
        // The label gets what the column leaves, at most 200: a column of 560 and a button of 232
        // leave 284, cut to 200. In a narrow column the difference turns negative and becomes 0.
        ui::textInBox(FontRole::Body, p.text2, "Checking", ui::Align::Left, ui::style.bodySize * s,
                      {left + w + 44 * s, top},
                      {std::clamp(subW - w - 44 * s, 0.0f, 200 * s), 56 * s});
        break;
    }
    case HomeRow::PlayAndUpdate:
    case HomeRow::Play: {
        if (mainButton(kPlay, true, true, left, top)) play(app);
        // Both rows share the Play button; only PlayAndUpdate goes on to the second one.
        if (action.row == HomeRow::Play) break;
        constexpr const char* kUpdate = "Update the build";
        const Vec2 pos{left, top + 70 * s};
        const Vec2 size{ui::buttonWidth(kUpdate, text::icon::Repair, FontRole::Strong, "NEW"),
                        40 * s};
        // Disabled while a task is unfinished, so a build cannot be started from here on top of
        // it.
        if (ui::button(kUpdate, ui::ButtonStyle::Secondary, text::icon::Repair,
                       !(app.task && !app.task->done), FontRole::Strong, pos, size, 0, "NEW"))
            app.startBuild();
        // The tooltip finds its button through the id made from the same label, so both have to
        // use kUpdate.
        ui::setTooltip(ui::idOf(kUpdate), updateTooltip(app, action.stale), pos, size);
        // The second button's 40 and the gap of 14 above it; the first button's own height is
        // added below for all rows.
        top += 54 * s;
        break;
    }
    case HomeRow::ContinueSetup:
        // Enter is not given to this button, unlike Play and "Check again", so opening the setup
        // takes a click.
        if (mainButton({.label = "Continue setup", .icon = text::icon::ChevronRight}, true, false,
                       left, top))
            openSetupStep(SetupStep::None);
        break;
    case HomeRow::CheckAgain:
        if (mainButton({.label = "Check again", .icon = text::icon::Refresh}, true, true, left,
                       top))
            app.runDoctor();
        break;
    }
    top += (56 + 16) * s;
    if (!action.note.empty())
        ui::textInBox(FontRole::Body, action.noteDanger ? p.danger : p.text3, action.note,
                      ui::Align::Left, ui::style.smallSize * s, {left, top}, {subW, 20 * s});
    ui::endAppear();
    // Added with or without a note, so the last-run panel does not move when a note comes or goes.
    top += 40 * s;
}

// The last-run panel or the check's error box at top; the y below it, or
// top when neither is drawn.
float lastRun(App& app, double t0, float left, float subW, float top) {
    // At most one of the two boxes is drawn, and the panel of a failed run goes first. The height
    // is worked out before drawing, because the card has to lie under its text.
    const float s = ui::ctx.scale;
    const ui::Palette& p = ui::palette;
    const float textW = std::max(0.0f, subW - 40 * s);
    float bottom = top;
    ui::beginAppearAt(t0, 0.16, 14);
    if (showsLastRunPanel(app)) {
        const std::string message = app.gameEndMessage();
        const float size = ui::style.bodySize * s;
        // An empty message counts as no lines, which leaves only the buttons in the panel.
        const float lines =
            message.empty()
                ? 0
                : static_cast<float>(text::wrap(FontRole::Body, message, size, textW).size());
        // The 70 is 16 above the text, 10 below it, 34 for the buttons and 10 under them.
        const float h = 70 * s + lines * std::ceil(size * ui::style.lineFactor);
        ui::card(p.dangerSurface, p.danger, {left, top}, {subW, h});
        ui::paragraph(FontRole::Body, p.text, message, size, {left + 22 * s, top + 16 * s}, textW,
                      ui::style.lineFactor);
        const float by = top + h - 44 * s;
        const float logW =
            ui::buttonWidth("Open the log", text::icon::Document, FontRole::Strong, {});
        if (ui::button("Open the log", ui::ButtonStyle::Ghost, text::icon::Document, true,
                       FontRole::Strong, {left + 16 * s, by}, {logW, 34 * s}))
            platform::openFile(app.gameLog);
        const float dismissW = ui::buttonWidth("Dismiss", 0, FontRole::Strong, {});
        if (ui::button("Dismiss", ui::ButtonStyle::Ghost, 0, true, FontRole::Strong,
                       {left + 16 * s + logW + 6 * s, by}, {dismissW, 34 * s}))
            nav.gameErrorDismissed = true;
        // The error box needs a finished check that left no report. A check that is running again
        // hides the old error.
        bottom = top + h;
    } else if (app.doctorDone && !app.doctorRunning && app.doctor.type != Json::Type::Object &&
               !app.doctorError.empty()) {
        // Cut before wrapping: the clip hides all but 160 px of it anyway.
        const std::string_view error = cutForDrawing(app.doctorError);
        const float size = 12 * s;
        const float lines =
            static_cast<float>(text::wrap(FontRole::Mono, error, size, textW).size());
        // The 32 is a margin of 16 above and below the text. Beyond 160 the box stops growing and
        // the clip hides the rest.
        const float h =
            std::min(32 * s + lines * std::ceil(size * ui::style.tightLineFactor), 160 * s);
        ui::card(p.dangerSurface, p.danger, {left, top}, {subW, h});
        // Set 4 units inside the card, so long text cannot paint over its edge. The clip has to be
        // popped before the function goes on, or it would cut the cards too.
        gfx::pushClip({left + 4 * s, top + 4 * s},
                      {std::max(0.0f, subW - 8 * s), std::max(0.0f, h - 8 * s)});
        ui::paragraph(FontRole::Mono, p.text2, error, size, {left + 22 * s, top + 16 * s}, textW,
                      ui::style.tightLineFactor);
        gfx::popClip();
        bottom = top + h;
    }
    ui::endAppear();
    return bottom;
}

void cards(App& app, double t0, float left, float cardsTop, float cw) {
    const float s = ui::ctx.scale;
    // The order is fixed by the click handling below: 0 opens the setup, 1 the saves and 2 the
    // settings, which is where the updates card leads.
    const HomeCardText rows[3] = {setupCardText(app), savesCardText(app), updatesCardText(app)};
    for (int i = 0; i < 3; ++i) {
        const HomeCardText& c = rows[i];
        // Each card starts 0.04 after the one before: 0.20, 0.24 and 0.28.
        ui::beginAppearAt(t0, 0.20 + 0.04 * i, 20);
        const bool clicked =
            homeCard(c.id, c.icon, c.accent, c.title, c.subtitle, c.dot,
                     {left + static_cast<float>(i) * (cw + 24 * s), cardsTop}, {cw, 74 * s});
        ui::endAppear();
        // Left only after endAppear, so skipping an unclicked card keeps the scopes paired.
        if (!clicked) continue;
        if (i == 0)
            openSetupStep(SetupStep::None);
        else
            openSheet(i == 1 ? Sheet::Saves : Sheet::Settings);
    }
}

}  // namespace

// The tests run from strongest to weakest: a running game hides everything else, then a check
// without a fresh result, then a report, and last the check that gave no answer. It draws nothing
// and changes nothing, so it can be called at any time.
HomeAction homeAction(const App& app, std::string_view demo) {
    HomeAction a;
    // Set only for the demo named "stale", and only once a fresh check is done; a cached report
    // does not count.
    a.stale = demo == "stale" && app.doctorDone && !app.doctorFromCache;
    if (app.gameRunning) {
        a.row = HomeRow::Playing;
        a.note = "The launcher comes back when the game ends.";
        return a;
    }
    // A check that runs again after one that gave no report has nothing to
    // show yet: it is checking, not failed.
    if (checkHasNoResultYet(app) || app.doctorFromCache) {
        // A cached report does not unlock Play, but its build facts are already shown as the note.
        a.row = HomeRow::Checking;
        if (app.doctorFromCache) a.note = buildInfoText(app);
        return a;
    }
    // A check running again gets this far when it still has a result to show, so the buttons stay
    // usable meanwhile.
    if (app.doctorRunning || app.doctor.type == Json::Type::Object) {
        // Only "build" and "play" offer Play, the first with the update button beside it. Any
        // other step name leads to the setup.
        const std::string next = a.stale ? "build" : app.nextStep();
        a.row = next == "build"  ? HomeRow::PlayAndUpdate
                : next == "play" ? HomeRow::Play
                                 : HomeRow::ContinueSetup;
        // The setup row keeps its note empty, so no line is drawn under its button.
        if (a.row != HomeRow::ContinueSetup) a.note = buildInfoText(app);
        return a;
    }
    a.row = HomeRow::CheckAgain;
    a.note = "The check of this PC gave no answer.";
    a.noteDanger = true;
    return a;
}

// Shows after a run that ended with a status other than 0, until it is dismissed or a game runs
// again.
bool showsLastRunPanel(const App& app) {
    return app.gameEnded && app.gameExitStatus != 0 && !nav.gameErrorDismissed && !app.gameRunning;
}

HomeCardText setupCardText(const App& app) {
    // The subtitle follows the count of finished steps while the dot follows the game step alone,
    // so the two can differ: with the game step good and another one open, it reads "3 of 4 steps
    // ready" without a dot.
    int ready = 0;
    for (int step = 0; step < 4; ++step) ready += stepFinished(app, step) ? 1 : 0;
    return {.id = "#card-setup",
            .icon = text::icon::Repair,
            .accent = kSetupAccent,
            .title = "Setup",
            .subtitle = ready == 4
                            ? "Everything is ready"
                            : std::to_string(ready) + " of 4 steps ready  ·  " + gameStepText(app),
            .dot = gameStepState(app) == ui::Status::Good ? 0u : ui::palette.warning};
}

HomeCardText savesCardText(const App& app) {
    // Taken before the list is known to hold anything, but its name is read only when it does. The
    // first entry is shown as the last backup, so the list must have the newest at the front.
    const Json& first = app.backups[0];
    const bool any = app.backups.type == Json::Type::Array && launcher::lengthOf(app.backups) > 0;
    return {.id = "#card-saves",
            .icon = text::icon::Save,
            .accent = kSavesAccent,
            .title = "Saves",
            .subtitle = any ? "Last backup " + jsonStringOr(first["name"], "")
                            : "Your memory card, backed up on demand",
            .dot = 0u};
}

// An installed update is tested before an available one: until the restart the older version is
// still running, and the check may go on reporting a newer one.
HomeCardText updatesCardText(const App& app) {
    HomeCardText c{.id = "#card-updates", .accent = kUpdatesAccent};
    if (!app.installedVersion.empty()) {
        c.title = "Restart to finish";
        c.subtitle = "Version " + app.installedVersion + " is installed";
        c.dot = ui::palette.success;
        c.icon = text::icon::Refresh;
    } else if (launcher::isTrue(app.updateCheck["newer"])) {
        c.title = "Update available";
        c.subtitle = "Version " + jsonStringOr(app.updateCheck["latest"], "") + " is available";
        c.dot = ui::palette.accent;
        c.icon = text::icon::Download;
    } else {
        c.title = "Updates";
        c.subtitle = "Version " + app.version;
        c.dot = 0;
        c.icon = text::icon::Sync;
    }
    return c;
}

// Works down the page with top: title, subtitle and main action each move it past themselves, then
// lastRun returns where it ended. The cards are placed from the bottom instead, so the two meet
// only in the test before they are drawn.
void drawHome(Vec2 origin, Vec2 size) {
    if (!nav.app) return;
    App& app = *nav.app;
    const float s = ui::ctx.scale;
    const ui::Palette& p = ui::palette;
    const float x = origin.x, y = origin.y, W = size.x, H = size.y;
    // The 7 % applies from a width of 800 on at scale 1; below that the margin stays at 56.
    const float margin = std::max(0.07f * W, 56 * s);
    const float left = x + margin;
    // The column keeps clear of the collage: below about 1090 px its first
    // card begins where the title, the last-run panel and the error box
    // would still run.
    const float clear = collageLeft({x + W, y + H}, s) - kCollageGap * s - left;
    // The tightest of the three limits wins. At scale 1 and a width of 1280, 55 % is 704, so the
    // column is 560 or what the collage leaves. A negative room becomes 0.
    const float subW = std::max(0.0f, std::min({0.55f * W, 560 * s, clear}));
    float top = y + std::max(0.17f * H, 40 * s);
    // One start time for the whole page; the delays from 0 to 0.28 added to it make the parts
    // appear from top to bottom.
    const double t0 = entranceBase(Root::Home);

    ui::beginAppearAt(t0, 0, 14);
    ui::capsLabel(p.accent, "CRESTLINE NIGHTS", left, top);
    ui::endAppear();
    top += 24 * s;

    ui::beginAppearAt(t0, 0.04, 14);
    // Translated before it is fitted, since the width depends on the language.
    const FittedTitle title =
        fitTitle(i18n::translate("Harbor Bay Tales"), brandSize(66, 58), subW);
    // Measured at the fitted size, so a shrunken title also takes less height and what follows
    // moves up.
    const text::Metrics m = text::metrics(FontRole::Brand, title.size);
    const float ascent = std::ceil(m.ascent), descent = std::ceil(m.descent);
    gfx::drawShadow(ui::withAlphaByte(p.accent, 41), {left, top + 0.35f * ascent},
                    {title.width, 0.6f * ascent}, 26 * s, 10 * s);
    text::draw(FontRole::Brand, p.text, title.text, title.size, left - 2 * s, top + ascent, 0);
    ui::endAppear();
    top += ascent + descent + 4 * s;

    ui::beginAppearAt(t0, 0.08, 14);
    ui::textInBox(FontRole::Body, p.text2, "Zedavoiled for PC", ui::Align::Left, 16 * s,
                  {left, top}, {subW, 26 * s});
    ui::endAppear();
    top += 48 * s;

    // Moves top by reference, so it has to run before lastRun, which starts where the action row
    // ends.
    mainAction(app, t0, left, subW, top);
    const float below = lastRun(app, t0, left, subW, top);

    // The cards stand on the bottom; nothing above may reach them.
    const float cardsTop = y + H - (36 + 74) * s;
    // Three columns with two gaps of 24 between equal margins: at scale 1, 1280 less twice 89.6
    // and 48 leaves about 351 for each.
    const float cw = std::max(0.0f, (x + W - left - margin - 2 * 24 * s) / 3);
    // All three cards go when less than 12 units would stay free above them. When lastRun drew
    // nothing, below equals top.
    if (std::max(top, below) + 12 * s <= cardsTop) cards(app, t0, left, cardsTop, cw);

    // Asks for a frame at the next full second, 13 when now is 12.3, so the playing time moves on
    // without input.
    if (app.gameRunning) ui::requestWakeAt(std::floor(ui::ctx.now) + 1);
}

// Painted from back to front: coloured shadow, dark outline, face, accent slab, then icon and
// text. A change of order would hide parts.
bool homeCard(std::string_view id, std::uint32_t icon, std::uint32_t accent, std::string_view title,
              std::string_view subtitle, std::uint32_t dot, Vec2 pos, Vec2 size) {
    const float s = ui::ctx.scale;
    const ui::Palette& p = ui::palette;
    const float w = size.x, h = size.y;
    // The hit area is the card at rest. The hover shift is left out, so the card does not slip
    // from under a pointer at its edge.
    const ui::Interaction in = ui::interact(ui::idOf(id), true, true, pos, size);
    const float hover = in.state ? in.state->hover : 0;
    const float focus = in.state ? in.state->focus : 0;
    const float lean = 12 * s;
    const float x = pos.x, y = pos.y;
    // Hover lifts the card up to 3 units up and left. The shadow stays, so its offset grows from 7
    // to 10.
    const float lx = x - 3 * s * hover, ly = y - 3 * s * hover;

    const float d = 7 * s;
    gfx::fillQuad({Vec2{x + d + lean, y + d}, Vec2{x + d + w, y + d},
                   Vec2{x + d + w - lean, y + d + h}, Vec2{x + d, y + d + h}},
                  ui::withAlphaByte(accent, 217));
    // The outline is 5 units taller than the card, so it needs a little more lean to run parallel:
    // 12 * 79 / 74 is about 13.
    const float o = 2.5f * s, ol = 13 * s;
    gfx::fillQuad({Vec2{lx - o + ol, ly - o}, Vec2{lx + w + o, ly - o},
                   Vec2{lx + w + o - ol, ly + h + o}, Vec2{lx - o, ly + h + o}},
                  kInk);
    gfx::fillQuad(
        {Vec2{lx + lean, ly}, Vec2{lx + w, ly}, Vec2{lx + w - lean, ly + h}, Vec2{lx, ly + h}},
        ui::mixColor(p.surface2, p.surface3, hover));
    // The slab's right edge goes from 62 to 50, the same lean of 12 as the card. At half height it
    // spans 6 to 56, which puts the icon at 31.
    gfx::fillQuad(
        {Vec2{lx + lean, ly}, Vec2{lx + 62 * s, ly}, Vec2{lx + 50 * s, ly + h}, Vec2{lx, ly + h}},
        accent);
    // The card with the saves accent gets a dark icon and the others a white one. The test
    // compares the colour, so a new card that shares it gets the dark icon too.
    text::drawGlyphCentered(FontRole::Symbol, accent == kSavesAccent ? kInk : kWhite, icon, 17 * s,
                            lx + 31 * s, ly + h / 2);

    // Upper-cased after translation, so drawn as it is: translating the
    // capitals again would look them up as a text of their own.
    const float titleW = std::max(0.0f, w - 102 * s);
    const float titleSize = brandSize(22, 19);
    const std::string caps = text::ellipsizeShown(
        FontRole::Brand, upperCaseLatin(i18n::translate(title)), titleSize, titleW);
    const float shown = text::measure(FontRole::Brand, caps, titleSize);
    text::draw(FontRole::Brand, p.text, caps, titleSize, lx + 68 * s,
               ui::centredBaseline(FontRole::Brand, titleSize, ly + 25 * s), 0);
    // Sits 10 units after the title as drawn, but no further out than its room allows. A dot of 0
    // means none.
    if (dot != 0)
        gfx::fillCircle(dot, lx + 68 * s + std::min(titleW, shown) + 10 * s, ly + 25 * s, 4 * s);
    ui::textInBox(FontRole::Body, p.text2, subtitle, ui::Align::Left, ui::style.smallSize * s,
                  {lx + 68 * s, ly + 42 * s}, {titleW, 20 * s});
    // The arrow blends from the text colour to the full accent as hover rises.
    text::drawGlyphCentered(FontRole::Symbol,
                            ui::mixColor(p.text2, ui::withAlphaByte(accent, 255), hover),
                            text::icon::ChevronRight, 12 * s, lx + w - 30 * s, ly + h / 2);
    // The ring lies 6 units outside the lifted card. Adding 0.5 rounds its alpha to the nearest
    // byte: a focus of 0.5 gives 128.
    if (focus > 0.01f)
        gfx::strokeRect(ui::withAlphaByte(accent, static_cast<std::uint32_t>(
                                                      std::clamp(focus, 0.0f, 1.0f) * 255 + 0.5f)),
                        {lx - 6 * s, ly - 6 * s}, {w + 12 * s, h + 12 * s}, 2 * s,
                        {4 * s, 4 * s, 4 * s, 4 * s});
    return in.clicked;
}

}  // namespace screens
