// The Folder step ("--screen setup:folder") and the build-folder panel it
// shares with the BuildFolder sheet.
#include "launcher/app.h"
#include "platform/desktop.h"
#include "screens/nav.h"
#include "screens/screens_internal.h"
#include "screens/setup.h"
#include "screens/status.h"
#include "text/icons.h"
#include "ui/page.h"
#include "ui/palette.h"
#include "ui/style.h"

#include <algorithm>
#include <string>

namespace screens {

namespace {

using launcher::App;
using launcher::Json;
using text::FontRole;

// A caption/value row across the column; moves y below it.
void row(float& y, std::string_view caption, std::string_view value, std::uint32_t colour, float x,
         float w) {
    // The row's returned height moves y, not the 0 passed in as its height.
    y += ui::labelValueRow(caption, value, colour, {x, y}, {w, 0});
}

// A paragraph in Body 14.5 over at most 640 of the column; moves y below it.
void note(float& y, std::uint32_t colour, std::string_view text, float x, float w) {
    // The cap scales with the interface: at scale 1.5 it is 960, so a column of 1200 is cut to 960
    // while one of 800 keeps its full width. The closing 6 is the gap to whatever follows.
    const float s = ui::ctx.scale;
    y += ui::paragraph(FontRole::Body, colour, text, ui::style.bodySize * s, {x, y},
                       std::min(640 * s, w), ui::style.lineFactor) +
         6 * s;
}

// Unlike row and note this leaves y alone; callers add 28 themselves, which is the 24 of the text
// box plus a gap of 4.
void heading(std::string_view text, float x, float y, float w) {
    const float s = ui::ctx.scale;
    ui::textInBox(FontRole::Strong, ui::palette.text, text, ui::Align::Left, 15.5f * s, {x, y},
                  {w, 24 * s});
}

// A button placed from the row's left end; true when clicked.
bool leftButton(ButtonRow& buttons, std::string_view label, ui::ButtonStyle style,
                std::uint32_t icon, bool enabled) {
    const float s = ui::ctx.scale;
    // buttons.h was scaled when the row was made and must not be multiplied again. The place is
    // taken for a disabled button too, so neighbours do not move when one is locked.
    const gfx::Box b =
        placeLeft(buttons, ui::buttonWidth(label, icon, FontRole::Strong, {}), buttons.h, 8 * s);
    return ui::button(label, style, icon, enabled, FontRole::Strong, b.position, b.size);
}

}  // namespace

// Draws from y down and leaves y below the last item, so the step page and the sheet can both
// continue from there. Without nav.app it returns with y untouched.
void buildFolderPanel(float& y, Vec2 origin, Vec2 size) {
    if (!nav.app) return;
    App& app = *nav.app;
    const ui::Palette& p = ui::palette;
    const float s = ui::ctx.scale;
    const float x = origin.x, w = std::max(0.0f, size.x);
    // Locks only the two buttons that change the build folder. Opening a folder stays possible
    // during a task or a game.
    const bool busy = taskBusy(app) || app.gameRunning;
    const bool custom = app.hasCustomBuildDir();
    // The buttons below act on the App (a folder check replaces the report),
    // so the report is looked up where it is read, never held across them.
    const auto report = [&] { return app.doctor.type == Json::Type::Object; };

    heading("Build folder", x, y, w);
    const char* pillText = custom ? "CHOSEN" : "DEFAULT";
    const float pw = ui::pillWidth(pillText);
    ui::pill(pillText, custom ? p.accent : p.text3, {x + w - pw, y + 1 * s}, {pw, 22 * s});
    y += 28 * s;
    note(y, p.text3, "The built game, its settings and logs: about 1 to 3 GB.", x, w);
    row(y, "Location", app.buildDir.string(), 0, x, w);
    if (report()) {
        // A missing or non-numeric field is shown as 0, so an incomplete report still gives a
        // complete row.
        const auto bytes = [&](const char* key) {
            const Json& v = app.doctor["folder"][key];
            return gbText(v.type == Json::Type::Number ? v.number : 0);
        };
        row(y, "Free space",
            bytes("free_bytes") + " on that drive  (a build needs about " + bytes("need_bytes") +
                ")",
            0, x, w);
    }

    y += 6 * s;
    // Buttons are 38 high and y then moves by 48, which leaves 10 below them.
    ButtonRow buttons{x, y, w, 38 * s};
    if (leftButton(buttons, "Choose another folder", ui::ButtonStyle::Secondary, text::icon::Folder,
                   !busy))
        chooseBuildDir(app.buildDir);
    // With the default folder in use the test stops before leftButton, so no place is taken and
    // Open moves up beside the first button.
    if (custom && leftButton(buttons, "Use the default", ui::ButtonStyle::Ghost, 0, !busy)) {
        // The default is not assigned here: it goes through checkBuildDir like a folder that still
        // has to be judged. The flag belongs to that call, so keep the two together.
        app.checkBuildDir(app.installDir / "build");
        nav.checkBuildDirAnswer = true;
    }
    if (leftButton(buttons, "Open##build", ui::ButtonStyle::Ghost, 0, true))
        platform::openPath(app.buildDir);
    y += 48 * s;
    if (app.gameRunning) note(y, p.warning, "Quit the game to change it.", x, w);

    y += 14 * s;
    heading("Source folder", x, y, w);
    y += 28 * s;
    note(y, p.text3,
         "The launcher, its scripts and the zedavoiled code (0.2 GB). Move it by moving the whole "
         "folder.",
         x, w);
    row(y, "Location", app.installDir.string(), 0, x, w);
    // The report is tested again because a click above may have replaced it. Memory without a true
    // `ok` gets the warning colour.
    if (report())
        row(y, "PC memory", launcher::textOf(app.doctor["memory"]["message"]),
            launcher::isTrue(app.doctor["memory"]["ok"]) ? p.text : p.warning, x, w);
    y += 6 * s;
    ButtonRow open{x, y, w, 38 * s};
    if (leftButton(open, "Open the folder", ui::ButtonStyle::Ghost, text::icon::OpenExternally,
                   true))
        platform::openPath(app.installDir);
    y += 52 * s;

    // The order of these cases matters. No result yet gives the checking line, a cached report
    // adds nothing, a fresh one with two warnings gives two boxes, and a check that ended without
    // a report gives the failure box.
    if (checkHasNoResultYet(app)) {
        checkingLine(y, origin, size);
    } else if (app.doctorFromCache) {
        // The cached rows stand alone until the fresh check answers.
    } else if (reportAtHand(app)) {
        const Json& warnings = app.doctor["folder"]["warnings"];
        // Both tests are needed before the loop: the type says it is an array, and the pointer to
        // its items is dereferenced.
        if (warnings.type == Json::Type::Array && warnings.array)
            for (const Json& warning : *warnings.array)
                noticeBox(y, p.warning, "Worth fixing", launcher::textOf(warning["message"]),
                          origin, size);
    } else {
        checkFailedBox(app, y, origin, size);
    }
}

// Pass 0 draws the heading and the shared panel and returns the end of the page; the other pass
// draws the footer's single button and returns 0.
float folderStep(App& app, ButtonRow& footer, int pass, Vec2 origin, Vec2 size) {
    const float s = ui::ctx.scale;
    if (pass == 0) {
        float y = ui::pageHeading(
            "STEP 1 OF 4", ui::palette.accent, "Where it's built", origin, size,
            "The game is compiled into a folder of its own. It can go on another drive with more "
            "room; a short local folder works best.");
        buildFolderPanel(y, origin, size);
        return y;
    }
    constexpr const char* kLabel = "Looks good";
    constexpr std::uint32_t kIcon = text::icon::CheckMark;
    // Waits only for a first result. A check that failed does not lock the button, so the user can
    // still get past this page.
    const bool enabled = !checkHasNoResultYet(app);
    const gfx::Box b =
        placeRight(footer, ui::buttonWidth(kLabel, kIcon, FontRole::Strong, {}), 40 * s, 10 * s);
    const bool clicked = ui::button(kLabel, ui::ButtonStyle::Primary, kIcon, enabled,
                                    FontRole::Strong, b.position, b.size);
    // A disabled button cannot stop the Enter key, so `enabled` is tested again for it.
    if (clicked || (enabled && enterPressesDefault())) {
        // Both lines are needed: the acknowledgement stops the automatic choice from holding this
        // step for its warnings, and clearing the requested step lets that choice act. With only
        // the second, the wizard could come straight back here.
        nav.folderAcknowledged = true;
        nav.setupStep = SetupStep::None;
    }
    return 0;
}

}  // namespace screens
