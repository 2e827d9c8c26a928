// The Game step ("--screen setup:game"): the build state, the build type
// and the build button.
#include "launcher/app.h"
#include "screens/nav.h"
#include "screens/screens_internal.h"
#include "screens/setup.h"
#include "screens/status.h"
#include "text/icons.h"
#include "ui/page.h"
#include "ui/palette.h"
#include "ui/style.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace screens {

namespace {

using launcher::App;
using launcher::Json;
using text::FontRole;

// One row feeds both passes: the page shows the pill, the footer the button text. The colour is a
// pointer to a palette member, so it is looked up in the current palette at each drawing.
struct BuildStateRow {
    const char* pill;
    std::uint32_t ui::Palette::*colour;
    const char* button;
};
// Current, stale, none.
constexpr BuildStateRow kBuildStates[] = {
    {"UP TO DATE", &ui::Palette::success, "Build again"},
    {"NEEDS AN UPDATE", &ui::Palette::warning, "Update the build"},
    {"NOT BUILT YET", &ui::Palette::text2, "Build the game"},
};

// `value` is what app.opt holds and is compared as text; the other two are only shown.
struct BuildTypeRow {
    const char* value;  // stored in launcher.ini's opt
    const char* label;
    const char* description;
};
// A row's index is also its segment in the control, and row 0 is the fallback in shownType, so the
// default type must stay first.
constexpr BuildTypeRow kBuildTypes[] = {
    {"lto", "Standard", "Optimised (ThinLTO). What most players want."},
    {"none", "Quick to build", "Builds faster; the game runs a little slower."},
    {"pgo", "Fastest game",
     "Adds about 30 minutes: the game is played once, hidden, to tune the build."},
};
constexpr int kTypeCount = int(std::size(kBuildTypes));

// `current` is tested before `built`, so a build that is both counts as up to date. Returns a
// reference into the table, never a copy, because gameStep compares addresses to tell the states
// apart.
const BuildStateRow& buildState(const App& app) {
    const Json& build = app.doctor["build"];
    if (launcher::isTrue(build["current"])) return kBuildStates[0];
    if (launcher::isTrue(build["built"])) return kBuildStates[1];
    return kBuildStates[2];
}

// The chosen type, else the one the existing build was made with.
int shownType(const App& app) {
    // A stored choice wins. Only an empty one looks at the existing build, where the start of the
    // text decides: "pgo" with anything after it selects index 2, and text matching neither
    // prefix, an empty one included, counts as "lto", index 0.
    std::string_view opt = app.opt;
    if (opt.empty()) {
        const std::string& built = launcher::textOf(app.doctor["build"]["info"]["opt"]);
        opt = built.starts_with("none") ? "none" : built.starts_with("pgo") ? "pgo" : "lto";
    }
    // Starts at 1 because row 0 is the answer for everything unmatched, so an unknown value in the
    // settings shows as the first type instead of failing.
    for (int i = 1; i < kTypeCount; ++i)
        if (opt == kBuildTypes[i].value) return i;
    return 0;
}

// Moves y by the wrapped height plus a gap of 6, so callers can stack paragraphs without knowing
// how many lines each takes.
void paragraph(float& y, std::uint32_t colour, std::string_view text, float x, float w) {
    const float s = ui::ctx.scale;
    y += ui::paragraph(FontRole::Body, colour, text, ui::style.bodySize * s, {x, y},
                       std::min(640 * s, w), ui::style.lineFactor) +
         6 * s;
}

}  // namespace

float gameStep(App& app, ButtonRow& footer, int pass, Vec2 origin, Vec2 size) {
    const ui::Palette& p = ui::palette;
    const float s = ui::ctx.scale;
    const float x = origin.x, w = std::max(0.0f, size.x);
    // Looked up before the pass is known, since the page and the footer both need it and must
    // agree.
    const BuildStateRow& state = buildState(app);
    if (pass == 0) {
        float y = ui::pageHeading("STEP 4 OF 4", p.accent, "Build the game", origin, size,
                                  "Zedavoiled from your disc and compiled into hbt, on this PC.");
        // Everything below reads the report, so without one the page ends here, build type
        // included.
        if (drawReportMissing(app, y, origin, size)) return y;
        const float pw = ui::pillWidth(state.pill);
        ui::pill(state.pill, p.*state.colour, {x, y}, {pw, 22 * s});
        y += 34 * s;
        // An address comparison, which works because buildState returns the table's own rows. The
        // last branch covers the state without a build.
        if (&state == &kBuildStates[0]) {
            paragraph(y, p.text,
                      "Built from this version (" + buildInfoText(app) + "). Press Play.", x, w);
        } else if (&state == &kBuildStates[1]) {
            const Json& reasons = app.doctor["build"]["reasons"];
            // A report may give no reasons; then only the closing sentence is drawn.
            if (reasons.type == Json::Type::Array && reasons.array)
                for (const Json& reason : *reasons.array)
                    paragraph(y, p.text2,
                              "•  " + std::string(cutForDrawing(launcher::textOf(reason))), x, w);
            paragraph(y, p.text, "Updating takes minutes: only what changed is compiled again.", x,
                      w);
        } else {
            paragraph(y, p.text,
                      "The first build takes 10 to 60 minutes depending on the PC, once. The PC "
                      "stays usable meanwhile, and if it stops, building again continues where it "
                      "stopped.",
                      x, w);
        }
        y += 14 * s;
        ui::textInBox(FontRole::Strong, p.text, "Build type", ui::Align::Left, 15.5f * s, {x, y},
                      {w, 24 * s});
        y += 28 * s;
        std::array<std::string_view, kTypeCount> labels;
        for (int i = 0; i < kTypeCount; ++i) labels[i] = kBuildTypes[i].label;
        // Goes in as the segment to mark and comes back as the one clicked. The control is locked
        // during a task, so the type cannot change under a running build.
        int selected = shownType(app);
        if (ui::segmented("#opt", labels, selected, !taskBusy(app), {x, y},
                          {std::min(460 * s, w), 40 * s})) {
            // Set before saving, so from now on shownType follows this choice and no longer the
            // existing build. The clamp keeps the index inside the table.
            app.opt = kBuildTypes[std::clamp(selected, 0, kTypeCount - 1)].value;
            // The choice holds for this run's build even when it cannot be kept.
            std::string error;
            if (!app.saveSettings(error)) toastWriteError(error);
        }
        y += 50 * s;
        // After a click `selected` already holds the new segment, so the description changes in
        // the same frame.
        paragraph(y, p.text3, kBuildTypes[std::clamp(selected, 0, kTypeCount - 1)].description, x,
                  w);
        y += 10 * s;
        paragraph(y, p.text3,
                  "The game's own settings - graphics, widescreen, controls, sound - are in the "
                  "game: press F2 while playing.",
                  x, w);
        return y;
    }

    constexpr std::uint32_t kBuildIcon = text::icon::Repair, kCheckIcon = text::icon::Refresh;
    // Needs an idle launcher, a verified disc and a fresh report. With a cached report saying the
    // build is stale, the button reads "Update the build" but stays locked until the new check
    // answers.
    const bool enabled = !taskBusy(app) && app.disc.ok && reportAtHand(app) && !app.doctorFromCache;
    const gfx::Box b = placeRight(
        footer, ui::buttonWidth(state.button, kBuildIcon, FontRole::Strong, {}), 40 * s, 10 * s);
    // The button comes first in the condition so that it is drawn every frame; Enter has to test
    // `enabled` for itself.
    if (ui::button(state.button, ui::ButtonStyle::Primary, kBuildIcon, enabled, FontRole::Strong,
                   b.position, b.size) ||
        (enabled && enterPressesDefault()))
        app.startBuild();
    const char* check = app.doctorRunning ? "Checking..." : "Check again";
    // Measured with the current label, so the box fits both wordings. The button is locked while a
    // check runs, which keeps a second one from being started here.
    const gfx::Box c =
        placeLeft(footer, ui::buttonWidth(check, kCheckIcon, FontRole::Strong, {}), 40 * s, 8 * s);
    if (ui::button(check, ui::ButtonStyle::Ghost, kCheckIcon, !app.doctorRunning, FontRole::Strong,
                   c.position, c.size))
        app.runDoctor();
    return 0;
}

}  // namespace screens
