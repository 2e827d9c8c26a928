// The dialog overlay ("--screen dialog:..."): the scrim, the open or
// closing dialog panel and the action of the answer.
#include "launcher/app.h"
#include "platform/fileio.h"
#include "platform/window.h"
#include "screens/nav.h"
#include "screens/screens_internal.h"
#include "screens/status.h"
#include "text/fonts.h"
#include "text/layout.h"
#include "ui/palette.h"
#include "ui/style.h"

#include <algorithm>
#include <cmath>

namespace screens {

namespace {

// The title of the task a stop dialog names, or the fallback.
std::string taskTitleOr(const launcher::App& app, const char* fallback) {
    // A task whose title is still empty is treated like no task, so the sentence built around the
    // result keeps a subject.
    return app.task && !app.task->title.empty() ? app.task->title : std::string(fallback);
}

// The button ids are the contract with restoreAction: 1 restores, while 0 matches no action and so
// only closes the dialog. The backup name is read from nav in each frame the dialog is drawn, and
// again when the answer is carried out.
DialogContent restoreContent(const launcher::App&) {
    return {
        .title = "Restore this backup?",
        .lines = {{.text =
                       nav.backupName +
                       " replaces your memory card. The card as it is now is backed up first."}},
        .buttons = {{.label = "Restore", .style = ui::ButtonStyle::Primary, .id = 1},
                    {.label = "Cancel", .style = ui::ButtonStyle::Ghost, .id = 0}},
    };
}

// The order of the buttons matters as much as their ids: Enter presses the first one, here the
// stop.
DialogContent stopAndCloseContent(const launcher::App& app) {
    return {
        .title = "Stop and close?",
        .lines = {{.text = taskTitleOr(app, "A task") +
                           " is still running. Closing stops it; starting it again later "
                           "continues where it stopped."}},
        .buttons = {{.label = "Stop and close", .style = ui::ButtonStyle::Danger, .id = 1},
                    {.label = "Keep it running", .style = ui::ButtonStyle::Ghost, .id = 0}},
    };
}

DialogContent stopTaskContent(const launcher::App& app) {
    return {
        .title = "Stop now?",
        .lines = {{.text = taskTitleOr(app, "The task") +
                           " stops now. Starting it again continues where it stopped."}},
        .buttons = {{.label = "Stop", .style = ui::ButtonStyle::Danger, .id = 1},
                    {.label = "Keep going", .style = ui::ButtonStyle::Ghost, .id = 0}},
    };
}

// The folder check leads to one of three outcomes: refused (the problem, no build button),
// accepted but already in use (facts and warnings, no build button), or accepted and new (also the
// cost of moving, and "Build here").
DialogContent buildFolderContent(const launcher::App& app) {
    const launcher::Json& check = app.buildDirCheck;
    const bool ok = launcher::isTrue(check["ok"]);
    const bool current = launcher::isTrue(check["current"]);
    DialogContent d;
    d.title = !ok ? "Can't build there" : current ? "Already building there" : "Build here?";
    d.lines.push_back({.text = launcher::textOf(check["path"]), .colour = ui::palette.text});
    if (ok) {
        // Each optional sentence ends with a space, so the free space can follow with or without
        // them.
        std::string space;
        if (launcher::isTrue(check["default"])) space += "The default, next to the source. ";
        if (launcher::isTrue(check["reused"]))
            space += "A build folder already there is used again. ";
        space += gbText(launcher::realOf(check["free_bytes"])) + " free on that drive.";
        d.lines.push_back({.text = std::move(space)});
        const launcher::Json& warnings = check["warnings"];
        for (std::size_t i = 0, n = launcher::lengthOf(warnings); i < n; ++i)
            d.lines.push_back(
                {.text = launcher::textOf(warnings[i]), .colour = ui::palette.warning});
        // A folder already in use needs no rebuild, so the time it takes is told only for a real
        // move.
        if (!current) {
            std::string rebuild =
                "The game is built again there (10 to 60 minutes, once); your game settings and "
                "disc choice come along.";
            if (platform::isRegularFile(app.buildDir / "hbt"))
                rebuild += " The current build stays in " + app.buildDir.string() +
                           " until you delete it.";
            d.lines.push_back({.text = std::move(rebuild)});
        }
    } else {
        // The problem is set between "Because" and a full stop, so its text has to be a clause
        // without a full stop of its own.
        d.lines.push_back({.text = "Because " + launcher::textOf(check["problem"]) + ".",
                           .colour = ui::palette.danger});
    }
    // Comes first when present, which makes it the answer to Enter. For a folder that is refused
    // or already in use, "Choose another" moves to the front and Enter answers 2 instead of 1.
    if (ok && !current) d.buttons.push_back({.label = "Build here", .id = 1});
    d.buttons.push_back({.label = "Choose another", .style = ui::ButtonStyle::Secondary, .id = 2});
    d.buttons.push_back(
        {.label = ok && current ? "OK" : "Cancel", .style = ui::ButtonStyle::Ghost, .id = 0});
    return d;
}

void restoreAction(launcher::App& app, int id) {
    if (id != 1) return;
    // The App ignores a start while another task runs (the automatic update
    // check can begin while the dialog is open): say so, and keep the sheet.
    if (taskInProgress(app)) {
        // Leaving here still closes the dialog, since drawDialogs clears nav.dialog after the
        // action returns; only the sheet below stays open.
        toastTaskBusy(app);
        return;
    }
    // The name becomes an argument of the script's command line.
    if (!plainBackupName(nav.backupName)) return;
    app.restoreSaves(nav.backupName);
    // The restore first backs up the present card, so a list asked for earlier is out of date;
    // clearing the flag marks it as not yet requested.
    nav.backupListRequested = false;
    nav.sheet = Sheet::None;
}

void stopAndCloseAction(launcher::App& app, int id) {
    if (id != 1) return;
    app.cancelTask();
    nav.quit = true;
}

void stopTaskAction(launcher::App& app, int id) {
    if (id == 1) app.cancelTask();
}

void buildFolderAction(launcher::App& app, int id) {
    // A path object of its own, taken before any call, so it does not depend on what setBuildDir
    // does with the check result.
    const std::filesystem::path path = launcher::textOf(app.buildDirCheck["path"]);
    if (id == 1) {
        if (taskInProgress(app)) {
            toastTaskBusy(app);
            return;
        }
        app.setBuildDir(path);
    } else if (id == 2) {
        // The new choice starts one level above the folder just checked: for /data/games/build
        // that is /data/games.
        chooseBuildDir(path.parent_path());
    }
}

// Ties a dialog to its two halves. The content function runs in every frame the panel is drawn, so
// it must have no side effects; act runs for a given answer and has to tolerate ids it has no use
// for, such as 0.
struct DialogRow {
    int dialog;
    DialogContent (*content)(const launcher::App& app);
    void (*act)(launcher::App& app, int id);  // the id chosen, 0 or more
};

// A new dialog needs a row here: without one, drawDialogs shows a bare scrim and dialogContent
// returns empty content.
constexpr DialogRow kDialogs[] = {
    {.dialog = Dialog::RestoreBackup, .content = restoreContent, .act = restoreAction},
    {.dialog = Dialog::StopAndClose, .content = stopAndCloseContent, .act = stopAndCloseAction},
    {.dialog = Dialog::StopTask, .content = stopTaskContent, .act = stopTaskAction},
    {.dialog = Dialog::BuildFolder, .content = buildFolderContent, .act = buildFolderAction},
};

const DialogRow* dialogRow(int dialog) {
    for (const DialogRow& row : kDialogs)
        if (row.dialog == dialog) return &row;
    return nullptr;
}

// The ease-out-back curve of the dialog panel and the toasts, c in 0..1.
float easeOutBack(float c) {
    // Starts at 0 (1 - 2.4 + 1.4), passes 1 on the way and settles on it: c = 0.5 gives d = -0.5
    // and 1 - 0.3 + 0.35 = 1.05.
    const float d = c - 1;
    return 1 + 2.4f * d * d * d + 1.4f * d * d;
}

// The lines of a paragraph that fit in `room`, the last one ended with "…".
void cutParagraph(uint32_t colour, std::string_view text, Vec2 at, float width, float room,
                  float lineStep) {
    const float s = ui::ctx.scale;
    const std::vector<std::string> lines = text::wrap(text::FontRole::Body, text, 15 * s, width);
    // Whole lines only: a room of 70 with a step of 22 gives 3. The caller makes sure that at
    // least one line fits, so the quotient is never negative and there is a last line to carry the
    // ellipsis.
    const std::size_t fit = std::min(lines.size(), static_cast<std::size_t>(room / lineStep));
    for (std::size_t i = 0; i < fit; ++i) {
        const std::string shown = i + 1 < fit ? lines[i] : lines[i] + "\u2026";
        ui::textInBox(text::FontRole::Body, colour, shown, ui::Align::Left, 15 * s,
                      {at.x, at.y + static_cast<float>(i) * lineStep}, {width, lineStep});
    }
}

}  // namespace

DialogContent dialogContent(const launcher::App& app, int dialog) {
    const DialogRow* row = dialogRow(dialog);
    return row ? row->content(app) : DialogContent{};
}

// Works with two fields: nav.dialog is the dialog that is wanted, nav.dialogDrawn the one on
// screen. Closing clears only the first, so the panel keeps its content while it fades out. The
// fade ends below 0.001, because a smoothed value may approach 0 without reaching it.
void drawDialogs(Vec2 origin, Vec2 size) {
    if (nav.dialog != Dialog::None) {
        nav.dialogDrawn = nav.dialog;
        ui::smoothTo(nav.dialogOpenness, 1, 14);
    } else {
        if (nav.dialogOpenness <= 0.001f) {
            nav.dialogDrawn = Dialog::None;
            return;
        }
        ui::smoothTo(nav.dialogOpenness, 0, 22);
    }
    const float openness = nav.dialogOpenness;
    const gfx::Layer layer = gfx::setLayer(gfx::Layer::Overlay);
    ui::pushLayer(3, nav.dialog != Dialog::None);

    gfx::fillRect(ui::withAlpha(ui::palette.scrim, openness), origin, size, {});
    // Counts the disabled scopes opened below, so that exactly as many are ended after the panel
    // is drawn.
    int disabled = 0;
    // A closing dialog takes no input, its scrim included.
    const ui::Interaction scrim =
        ui::interact(ui::idOf("#dialogscrim"), false, nav.dialog != Dialog::None, origin, size);
    if (scrim.clicked) nav.dialog = Dialog::None;
    // Tested after the scrim's click, so it covers a dialog that was already closing and one
    // closed in this very frame; in both cases the buttons are drawn disabled.
    if (nav.dialog == Dialog::None) {
        ui::beginDisabled();
        ++disabled;
    }

    if (const DialogRow* row = dialogRow(nav.dialogDrawn); row && nav.app) {
        const DialogContent d = row->content(*nav.app);
        const int id = dialogBox(d.title, d.lines, d.buttons, origin, size, openness);
        if (id >= 0) {
            // The action runs before the dialog is cleared, so an action that set nav.dialog to
            // open another one would see it overwritten on the next line.
            row->act(*nav.app, id);
            nav.dialog = Dialog::None;
        }
    }

    while (disabled-- > 0) ui::endDisabled();
    ui::popLayer();
    gfx::setLayer(layer);
}

// Returns the id of the chosen button, or -1 while there is no answer, which is why button ids
// must be 0 or more. It lays out first, then draws, and keeps no state of its own.
int dialogBox(std::string_view title, const std::vector<DialogLine>& lines,
              const std::vector<DialogButton>& buttons, Vec2 origin, Vec2 size, float openness) {
    const float s = ui::ctx.scale;
    const float panelW = std::max(0.0f, std::min(size.x - 48 * s, 480 * s));
    const float textW = std::max(0.0f, panelW - 64 * s);
    const float lineStep = std::ceil(ui::style.lineFactor * 15 * s);
    // A panel taller than the area (many warnings, a long problem) stops at
    // the area's height less a margin, so its buttons stay on screen; the
    // paragraphs that do not fit are cut.
    const float maxH = std::max(0.0f, size.y - 24 * s);
    // The fixed 160 holds the title above the text (72), the button area below it (76) and a
    // little air; each paragraph adds its height and a gap of 10.
    float panelH = 160 * s;
    for (const DialogLine& line : lines) {
        // Past the limit the height is cut anyway, so measuring further paragraphs would change
        // nothing.
        if (panelH > maxH) break;
        panelH += ui::wrappedHeight(text::FontRole::Body, line.text, 15 * s, textW,
                                    ui::style.lineFactor) +
                  10 * s;
    }
    panelH = std::min(panelH, std::max(maxH, 0.0f));

    // At c = 0 the panel sits 12 units low at 96 % of its size; at c = 0.5 the slide is down to
    // 1.5 and the size just over 100 %. Both settle at c = 1.
    const float c = std::clamp(openness, 0.0f, 1.0f);
    const float slide = 12 * s * (1 - c) * (1 - c) * (1 - c);
    const float u = 0.96f + 0.04f * easeOutBack(c);
    const Vec2 centre{origin.x + size.x / 2, origin.y + size.y / 2 + slide};
    const Vec2 panel{panelW * u, panelH * u};
    const float px = centre.x - panel.x / 2, py = centre.y - panel.y / 2;

    ui::blockHover({px, py}, panel);
    // Full opacity is reached at an openness of about 0.71, before the movement ends.
    gfx::pushOpacity(std::clamp(1.4f * openness, 0.0f, 1.0f));
    gfx::drawShadow(ui::withAlpha(ui::palette.shadow, 0.9f), {px, py + 16 * s}, panel, 34 * s,
                    16 * s);
    gfx::drawRect(ui::palette.surface3, ui::palette.surface2,
                  ui::withAlpha(ui::palette.tint, 0.08f), 0, {px, py}, panel,
                  {16 * s, 16 * s, 16 * s, 16 * s}, ui::integerScale());
    text::drawTranslated(text::FontRole::Strong, ui::palette.text, title, 21 * s, px + 32 * s,
                         py + 30 * s + text::metrics(text::FontRole::Strong, 21 * s).ascent, 0);

    // The 68 is the 40 of the button and a margin of 28 below it; the text stops 8 above the
    // buttons.
    const float buttonsY = py + panelH * u - 68 * s;
    const float bottom = buttonsY - 8 * s;
    float y = py + 72 * s;
    for (const DialogLine& line : lines) {
        if (y + lineStep > bottom) break;
        const uint32_t colour = line.colour ? line.colour : ui::palette.text2;
        const Vec2 at{px + 32 * s, y};
        const float h =
            ui::wrappedHeight(text::FontRole::Body, line.text, 15 * s, textW, ui::style.lineFactor);
        // A paragraph that fits whole is drawn and moves y down. The first that does not is cut to
        // the room left, and the loop ends there, so later ones are dropped.
        if (y + h <= bottom) {
            y += ui::paragraph(text::FontRole::Body, colour, line.text, 15 * s, at, textW,
                               ui::style.lineFactor) +
                 10 * s;
            continue;
        }
        cutParagraph(colour, line.text, at, textW, bottom - y, lineStep);
        break;
    }

    int result = -1;
    ButtonRow row{.x = px + 32 * s, .y = buttonsY, .w = textW, .h = 40 * s};
    for (const DialogButton& b : buttons) {
        const gfx::Box box = placeRight(
            row, ui::buttonWidth(b.label, 0, text::FontRole::Strong, {}), 40 * s, 10 * s);
        if (ui::button(b.label + "##dialog", b.style, 0, true, text::FontRole::Strong, box.position,
                       box.size))
            result = b.id;
    }
    // Enter stands for the first button, but only when no button was clicked and the panel is more
    // than half open, so a key pressed as the dialog appears does not answer it.
    if (result < 0 && !buttons.empty() && openness > 0.5f && enterPressesDefault())
        result = buttons.front().id;
    gfx::popOpacity();
    return result;
}

}  // namespace screens
