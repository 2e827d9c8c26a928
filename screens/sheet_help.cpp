// The Help sheet ("--screen sheet:help"): the log files, the keyboard and
// what this launcher is.
#include "launcher/app.h"
#include "platform/desktop.h"
#include "platform/fileio.h"
#include "screens/nav.h"
#include "screens/screens_internal.h"
#include "screens/status.h"
#include "text/icons.h"
#include "text/layout.h"
#include "ui/core_internal.h"
#include "ui/page.h"
#include "ui/palette.h"
#include "ui/style.h"

#include <filesystem>

namespace screens {

namespace {

struct KeyHelpRow {
    const char* keys;
    const char* text;
};

constexpr KeyHelpRow kKeyboardHelp[] = {
    {.keys = "Enter", .text = "The highlighted action (Play, Build...)"},
    {.keys = "Esc", .text = "Close a sheet or a dialog"},
    {.keys = "F1", .text = "This help"},
    {.keys = "Ctrl+L", .text = "The log of a running task"},
    {.keys = "Tab", .text = "Move between controls"},
};

// Holds a path of its own because the list is built from the app's folders in each frame, unlike
// the constant keyboard table.
struct HelpFileRow {
    const char* label;
    std::filesystem::path path;
};

// A separator, then a section's capitals title.
float section(const char* title, float x0, float y, float w) {
    // Takes the y where the previous block ended and returns the y of the section's first row, 56
    // logical pixels further down (10 + 22 + 24).
    const float s = ui::ctx.scale;
    y += 10 * s;
    hairline(x0, y, w, 0.06f);
    y += 22 * s;
    ui::capsLabel(ui::palette.text3, title, x0, y);
    return y + 24 * s;
}

}  // namespace

// y runs down the sheet as the cursor: each block draws at y and adds its own height, so a block
// can be inserted or moved without changing the others. The final y tells the caller where the
// body ends.
float helpSheet(launcher::App& app, Vec2 origin, Vec2 size) {
    const float s = ui::ctx.scale;
    const float x0 = origin.x, w = size.x;
    // Read once at the top; while a task is in progress the report button is disabled.
    const bool running = taskInProgress(app);

    float y = origin.y;
    ui::capsLabel(ui::palette.text3, "REPORT A PROBLEM", x0, y);
    y += 24 * s;
    y += ui::paragraph(text::FontRole::Body, ui::palette.text2,
                       "Makes a zip of the build's and the game's logs and what this PC has - no "
                       "game files, no saves - to attach to your bug report.",
                       ui::style.bodySize * s, {x0, y}, w, ui::style.lineFactor) +
         ui::style.paragraphGap * s;
    const float reportW =
        ui::buttonWidth("Make a report", text::icon::Bug, text::FontRole::Strong, {});
    if (ui::button("Make a report", ui::ButtonStyle::Primary, text::icon::Bug, !running,
                   text::FontRole::Strong, {x0, y}, {std::min(reportW, w), 38 * s})) {
        // The sheet is closed before the report starts, so that whatever makeReport shows is not
        // covered by it. The rest of the body is still drawn in this frame.
        nav.sheet = Sheet::None;
        app.makeReport();
    }
    y += 48 * s;

    y = section("FILES", x0, y, w);
    const HelpFileRow files[] = {
        {.label = "The game's last log", .path = app.buildDir / "run" / "launcher_game.log"},
        {.label = "Build log", .path = app.buildDir / "build.log"},
        {.label = "README", .path = app.installDir / "README.md"},
    };
    for (const HelpFileRow& file : files) {
        // Whether the file exists is asked in every frame, so a button becomes usable as soon as
        // its log is written, with the sheet still open. The button reaches 4 past the text column
        // on both sides.
        if (ui::button(file.label, ui::ButtonStyle::Ghost, text::icon::Document,
                       platform::isRegularFile(file.path), text::FontRole::Body, {x0 - 4 * s, y},
                       {w + 8 * s, 36 * s}))
            platform::openFile(file.path);
        y += 40 * s;
    }

    y = section("KEYBOARD", x0, y, w);
    for (const KeyHelpRow& row : kKeyboardHelp) {
        // The key cap grows with its text, 8 of padding on each side, while the descriptions start
        // at a fixed 84 so that they line up. A key text wider than 68 logical pixels would run
        // into its description.
        const float k = text::measureTranslated(text::FontRole::Strong, row.keys, 12 * s);
        const Vec2 cap{x0, y + 3 * s}, capSize{k + 16 * s, 22 * s};
        gfx::drawRect(ui::palette.surface3, ui::palette.surface3,
                      ui::withAlpha(ui::palette.tint, 0.1f), 0, cap, capSize, ui::corners(5 * s),
                      ui::integerScale());
        ui::textInBox(text::FontRole::Strong, ui::palette.text, row.keys, ui::Align::Centre, 12 * s,
                      cap, capSize);
        ui::textInBox(text::FontRole::Body, ui::palette.text2, row.text, ui::Align::Left,
                      ui::style.smallSize * s, {x0 + 84 * s, y},
                      {std::max(0.0f, w - 84 * s), 28 * s});
        y += 32 * s;
    }

    y = section("ABOUT", x0, y, w);
    // The height passed in is 0 and the row returns the height it used, which moves the cursor on.
    y += ui::labelValueRow("Version", app.version, 0, {x0, y}, {w, 0});
    y += ui::labelValueRow("Folder", app.installDir.string(), 0, {x0, y}, {w, 0});
    y += ui::labelValueRow("Python", app.python, 0, {x0, y}, {w, 0});
    y += 6 * s;
    y += ui::paragraph(text::FontRole::Body, ui::palette.text3,
                       "This launcher and the port are unofficial: the Crestline Nights franchise "
                       "belongs to its maker and publisher, and the port contains no game code or "
                       "data.",
                       ui::style.bodySize * s, {x0, y}, w, ui::style.lineFactor) +
         ui::style.paragraphGap * s;
    return y;
}

}  // namespace screens
