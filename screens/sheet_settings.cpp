// The Settings sheet ("--screen sheet:settings"): the launcher's own
// options, updates and the language.
#include "launcher/app.h"
#include "platform/desktop.h"
#include "platform/window.h"
#include "screens/nav.h"
#include "screens/screens_internal.h"
#include "screens/status.h"
#include "text/icons.h"
#include "text/layout.h"
#include "ui/page.h"
#include "ui/palette.h"
#include "ui/style.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace screens {

// Theme choice index to the stored value.
const char* const themeValues[3] = {"system", "light", "dark"};

namespace {

// One choice of what the launcher does once the game has started. The value is what
// app.afterLaunch holds, so changing it would orphan a stored setting.
struct AfterLaunchRow {
    const char* value;  // also the row's widget id
    const char* title;
    const char* description;
    float height;
};

// Rows with a description are 56 high, those without 44. The order here is the order on screen.
constexpr AfterLaunchRow kAfterLaunch[] = {
    {.value = "minimize",
     .title = "Minimize the launcher",
     .description = "It comes back when the game ends",
     .height = 56},
    {.value = "close", .title = "Close the launcher", .description = "", .height = 44},
    {.value = "stay", .title = "Keep the launcher open", .description = "", .height = 44},
};

// Must stay in the order of themeValues, since the index of the chosen label picks the stored
// value.
constexpr std::array<std::string_view, 3> kThemeLabels = {"System", "Light", "Dark"};
// The index is passed to app.setLanguage as it is, so the order must match the app's language
// numbers.
constexpr std::array<std::string_view, 2> kLanguageLabels = {"English##en", "Español##es"};

// The reverse of themeValues; an unknown or empty value counts as "system".
int themeIndex(const std::string& theme) {
    return theme == "light" ? 1 : theme == "dark" ? 2 : 0;
}

// The column's cursor and the drawing helpers every block of the body uses.
struct Column {
    // The y is where the next block starts. paragraph, section and switchRow move it down; button
    // does not, so that two buttons can share a line, and its caller adds the height.
    float x0, w, y;

    float s() const { return ui::ctx.scale; }
    void paragraph(std::string_view text) {
        y += ui::paragraph(text::FontRole::Body, ui::palette.text3, text, ui::style.bodySize * s(),
                           {x0, y}, w, ui::style.lineFactor) +
             ui::style.paragraphGap * s();
    }
    void section(const char* title) {
        y += 10 * s();
        hairline(x0, y, w, 0.06f);
        y += 22 * s();
        ui::capsLabel(ui::palette.text3, title, x0, y);
        y += 24 * s();
    }
    // A 38-high button of its natural width (at most the column's) at x.
    bool button(std::string_view label, ui::ButtonStyle style, std::uint32_t icon, bool enabled,
                float x) {
        // The width is cut to what is left of the column at x: in a column 416 wide, a button
        // placed 300 in gets at most 116, and one at or past the right edge gets 0.
        const float bw = ui::buttonWidth(label, icon, text::FontRole::Strong, {});
        return ui::button(label, style, icon, enabled, text::FontRole::Strong, {x, y},
                          {std::clamp(x0 + w - x, 0.0f, bw), 38 * s()});
    }
    // A text on the left and a switch at the right end; true when flipped.
    bool switchRow(std::string_view text, const char* id, bool& value) {
        // The text leaves 60 units free: 44 for the switch and 16 between them.
        ui::textInBox(text::FontRole::Body, ui::palette.text, text, ui::Align::Left,
                      ui::style.bodySize * s(), {x0, y}, {std::max(0.0f, w - 60 * s()), 30 * s()});
        // The toggle works on the caller's own variable, so value already holds the new state when
        // this row returns true.
        const bool flipped =
            ui::toggle(id, value, true, {x0 + w - 44 * s(), y}, {44 * s(), 30 * s()});
        y += 34 * s();
        return flipped;
    }
};

// Draws one of three cases. A version installed but not yet running comes first, so an update that
// is already in place is not offered again; then a newer release; else the version in use.
void versionBlock(launcher::App& app, Column& c) {
    const float s = c.s();
    const bool running = taskInProgress(app);
    if (app.isReleaseInstall() && !app.installedVersion.empty()) {
        const std::string label = "VERSION " + app.installedVersion + " INSTALLED";
        ui::pill(label, ui::palette.success, {c.x0, c.y},
                 {std::min(ui::pillWidth(label), c.w), 22 * s});
        c.y += 34 * s;
        c.paragraph("Restart the launcher to use the new version, then update the build.");
        // Quitting ends a running build, backup or restore unasked.
        if (c.button("Restart", ui::ButtonStyle::Primary, text::icon::Refresh, !running, c.x0))
            restartIntoNewLauncher(app);
        c.y += 48 * s;
    } else if (app.isReleaseInstall() && launcher::isTrue(app.updateCheck["newer"])) {
        const std::string label =
            "VERSION " + launcher::textOf(app.updateCheck["latest"]) + " AVAILABLE";
        ui::pill(label, ui::palette.accent, {c.x0, c.y},
                 {std::min(ui::pillWidth(label), c.w), 22 * s});
        c.y += 34 * s;
        // Disabled while another task works and while the game runs.
        if (c.button("Update now", ui::ButtonStyle::Primary, text::icon::Download,
                     !running && !app.gameRunning, c.x0)) {
            nav.sheet = Sheet::None;
            app.applyUpdate();
        }
        // Repeats the width of the "Update now" button, which Column::button does not return, and
        // adds a gap of 8. Its texts must stay the same as in the call above.
        const float next =
            c.x0 + ui::buttonWidth("Update now", text::icon::Download, text::FontRole::Strong, {}) +
            8 * s;
        const std::string& url = launcher::textOf(app.updateCheck["url"]);
        // An address that isWebAddress turns down leaves the button disabled, so openString never
        // gets it.
        if (c.button("What's new", ui::ButtonStyle::Ghost, text::icon::OpenExternally,
                     platform::isWebAddress(url), std::min(next, c.x0 + c.w)))
            platform::openString(url);
        c.y += 52 * s;
    } else {
        c.y += ui::labelValueRow("This version", app.version, 0, {c.x0, c.y}, {c.w, 0});
        if (!app.isReleaseInstall())
            c.paragraph("Update this folder with git pull, then build again (Update the build on "
                        "Home).");
    }
}

}  // namespace

// Draws the whole body and applies each click at once to app. Options that belong to the settings
// file only set changed, and a single save at the end covers them all.
float settingsSheet(launcher::App& app, Vec2 origin, Vec2 size) {
    Column c{.x0 = origin.x, .w = size.x, .y = origin.y};
    const float s = c.s();
    bool changed = false;

    ui::capsLabel(ui::palette.text3, "WHEN THE GAME STARTS", c.x0, c.y);
    c.y += 24 * s;
    for (const AfterLaunchRow& row : kAfterLaunch) {
        // The row's value doubles as its widget id, so the values in the table must differ from
        // each other.
        if (ui::choiceRow(row.value, row.title, row.description, {c.x0 - 10 * s, c.y},
                          {c.w + 20 * s, row.height * s}, app.afterLaunch == row.value, true)) {
            app.afterLaunch = row.value;
            changed = true;
        }
        // With the gaps of 2, the three rows take 58 + 46 + 46 = 150 units.
        c.y += (row.height + 2) * s;
    }

    c.section("UPDATES");
    versionBlock(app, c);
    if (app.isReleaseInstall()) {
        // The |= always evaluates its right side, so the switch is drawn even when changed is
        // already true; a short-circuiting || would make it vanish for that frame.
        changed |=
            c.switchRow("Check for a new release at start", "#check-updates", app.checkUpdates);
        c.paragraph("One request to GitHub; nothing about you or your PC is sent.");
        const bool running = taskInProgress(app);
        // Reading the task's kind is valid only because running is tested first.
        const bool checking = running && app.task->kind == "update_check";
        if (c.button(checking ? "Checking..." : "Check now", ui::ButtonStyle::Secondary,
                     text::icon::Sync, !running, c.x0))
            app.checkForUpdates(false);
        c.y += 48 * s;
    }

    c.section("APPEARANCE");
    int theme = themeIndex(app.theme);
    if (ui::segmented("#theme", kThemeLabels, theme, true, {c.x0, c.y},
                      {std::min(340 * s, c.w), 38 * s})) {
        // The clamp keeps the index inside themeValues whatever the control leaves in theme.
        app.theme = themeValues[std::clamp(theme, 0, 2)];
        changed = true;
    }
    c.y += 48 * s;
    // Reads the local theme, which a click above has already updated, so the sentence matches the
    // new choice in the same frame.
    c.paragraph(theme == 1                   ? "Always light."
                : theme == 2                 ? "Always dark."
                : platform::input.preferDark ? "Follows the desktop's style, now dark."
                                             : "Follows the desktop's style, now light.");

    c.section("LANGUAGE / IDIOMA");
    int language = app.uiLanguage;
    if (ui::segmented("#language", kLanguageLabels, language, true, {c.x0, c.y},
                      {std::min(340 * s, c.w), 38 * s})) {
        std::string error;
        // The language is set through its own call with its own error and does not touch changed.
        if (!app.setLanguage(language, error)) toastWriteError(error);
    }
    c.y += 48 * s;
    c.paragraph("The launcher's, the trainer's (F5) and the rows the port adds to the pause menu. "
                "The game's own text is the disc's.");

    c.section("THIS LAUNCHER");
    bool reduce = app.reduceMotion;
    if (c.switchRow("Reduce motion", "#reduce-motion", reduce)) {
        app.reduceMotion = reduce;
        changed = true;
    }
    c.paragraph("Everything moves at once instead of animating, and Home's scene stands still.");
    if (c.button("Add a shortcut to the desktop", ui::ButtonStyle::Secondary, text::icon::Link,
                 true, c.x0)) {
        std::string error;
        if (app.addDesktopShortcut(error))
            pushToast("Shortcut \"CRN Harbor Bay Tales\" added to the desktop", 0);
        else
            pushToast("No shortcut: " + error, ui::palette.danger);
    }
    c.y += 48 * s;
    c.paragraph("The game's own settings - graphics, widescreen, controls, sound - are under Game "
                "in the title bar; aspect ratio, HUD, frame rate cap and volume also in the game's "
                "pause menu (Display, Audio).");
    // Switching sheets here does not cut this frame short: drawSheet keeps drawing the kind it
    // began with, and a change made above is still saved below.
    if (c.button("Open the game's settings", ui::ButtonStyle::Secondary, text::icon::GameController,
                 true, c.x0))
        openSheet(Sheet::GameSettings);

    // At most one write a frame, and none without a change. When it fails the user gets a toast,
    // and nothing here puts the old values back.
    if (changed) {
        std::string error;
        if (!app.saveSettings(error)) toastWriteError(error);
    }
    return c.y + 48 * s;
}

}  // namespace screens
