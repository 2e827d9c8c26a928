// The Saves sheet ("--screen sheet:saves"): back up now and the list of
// backups to restore.
#include "launcher/app.h"
#include "launcher/failure_reasons.h"
#include "platform/desktop.h"
#include "screens/nav.h"
#include "screens/screens_internal.h"
#include "screens/status.h"
#include "text/icons.h"
#include "text/layout.h"
#include "ui/page.h"
#include "ui/palette.h"
#include "ui/style.h"

namespace screens {

namespace {

// A step of 60 with rows 56 high leaves a gap of 4 between them.
constexpr float kRowHeight = 56, kRowStep = 60;

// Draws one backup and its Restore button. The button restores nothing itself: it notes the name
// in nav and opens the dialog that asks first.
void backupRow(const launcher::Json& backup, bool canRestore, float x0, float y, float w) {
    const float s = ui::ctx.scale;
    // The row reaches 10 units past the column on both sides, so that the hover tint has a margin
    // around the content.
    const Vec2 row{x0 - 10 * s, y}, rowSize{w + 20 * s, kRowHeight * s};
    const bool over = ui::mouseIn(row, rowSize);
    gfx::fillRect(ui::withAlpha(ui::palette.tint, over ? 0.035f : 0), row, rowSize,
                  {10 * s, 10 * s, 10 * s, 10 * s});
    text::drawGlyphCentered(text::FontRole::Symbol, ui::palette.accent, text::icon::Save, 15 * s,
                            row.x + 26 * s, row.y + 28 * s);
    const std::string& name = launcher::textOf(backup["name"]);
    // The 170 units cover the 48 before the text and the room for the button; a column 416 wide
    // gives a row of 436 and a text of 266 at scale 1.
    const float textW = std::max(0.0f, rowSize.x - 170 * s);
    ui::textInBox(text::FontRole::Strong, ui::palette.text, name, ui::Align::Left,
                  ui::style.bodySize * s, {row.x + 48 * s, row.y + 8 * s}, {textW, 22 * s});
    ui::textInBox(text::FontRole::Body, ui::palette.text3, launcher::textOf(backup["saves"]),
                  ui::Align::Left, ui::style.smallSize * s, {row.x + 48 * s, row.y + 29 * s},
                  {textW, 20 * s});
    const float bw = ui::buttonWidth("Restore", text::icon::Undo, text::FontRole::Strong, {});
    // A name that plainBackupName turns down is still listed, but its button stays disabled.
    if (ui::button("Restore", ui::ButtonStyle::Ghost, text::icon::Undo,
                   canRestore && plainBackupName(name), text::FontRole::Strong,
                   {row.x + rowSize.x - bw - 10 * s, row.y + 10 * s}, {bw, 36 * s})) {
        nav.backupName = name;
        openDialog(Dialog::RestoreBackup);
    }
}

// The listing waits for a task that runs, and for a finished one the task
// screen shows (a failure, an outcome): starting it would delete that task
// before the user has read it.
bool listingMayStart(const launcher::App& app) {
    return !app.task || (app.task->done && !showsTaskScreen(*app.task));
}

// A failed backup, said here too: the task screen that explains it lies
// under the sheet. Its height, 0 when the last backup did not fail.
float backupFailure(const launcher::App& app, float x0, float y, float w) {
    // The test of the kind keeps the failure of some other task out of this sheet.
    if (!app.task || app.task->kind != "backup" || !showsTaskScreen(*app.task)) return 0;
    const float s = ui::ctx.scale;
    const launcher::Task& t = *app.task;
    // The height h grows by each paragraph, so the second starts right below the first and the
    // caller can move its cursor by the sum.
    float h = ui::paragraph(text::FontRole::Strong, ui::palette.danger, "The backup failed.",
                            ui::style.bodySize * s, {x0, y}, w, ui::style.lineFactor);
    // The script's own words when it gave any, else the reason's title.
    const std::string_view why = t.message.empty()
                                     ? std::string_view(launcher::failureReason(t.error).title)
                                     : cutForDrawing(t.message);
    h += ui::paragraph(text::FontRole::Body, ui::palette.text2, why, ui::style.bodySize * s,
                       {x0, y + h}, w, ui::style.lineFactor);
    return h + ui::style.paragraphGap * s;
}

}  // namespace

// Accepts a bare file name only. "card 1.zip" passes; "../card.zip", "old/card.zip" and
// "-card.zip" do not, and neither does "a..b", as two dots in a row are refused anywhere.
bool plainBackupName(std::string_view name) {
    // The test for empty comes first because front() on an empty view is undefined.
    if (name.empty() || name.front() == '.' || name.front() == '-') return false;
    if (name.find_first_of("/\\") != std::string_view::npos) return false;
    if (name.find("..") != std::string_view::npos) return false;
    // Read as unsigned, bytes from 0x80 up, as in UTF-8 names, pass; as a signed char they would
    // be negative and count as control characters.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

// Draws the body and handles its clicks in one pass from top to bottom, with y as the cursor. The
// result is the y below the last button, which drawSheet uses as the end of the scroll content.
float savesSheet(launcher::App& app, Vec2 origin, Vec2 size) {
    const float s = ui::ctx.scale;
    const float x0 = origin.x, w = size.x;
    // The flag makes this one request instead of one each frame. While listingMayStart says no,
    // the flag stays false and the next frame tries again.
    if (!nav.backupListRequested && listingMayStart(app)) {
        nav.backupListRequested = true;
        app.listBackups();
    }
    const bool busy = taskInProgress(app);  // the listing just started counts

    float y = origin.y;
    ui::capsLabel(ui::palette.text3, "MEMORY CARD", x0, y);
    y += 24 * s;
    y += ui::paragraph(text::FontRole::Body, ui::palette.text2,
                       "Your saves are kept apart from the game, so updates and rebuilds never "
                       "touch them.",
                       ui::style.bodySize * s, {x0, y}, w, ui::style.lineFactor) +
         ui::style.paragraphGap * s;
    const std::filesystem::path data = launcher::App::dataDir();
    y += ui::labelValueRow("Folder", data.string(), 0, {x0, y}, {w, 0});
    y += 6 * s;

    ButtonRow buttons{.x = x0, .y = y, .w = w, .h = 38 * s};
    const gfx::Box backUp = placeLeft(
        buttons, ui::buttonWidth("Back up now", text::icon::Save, text::FontRole::Strong, {}),
        38 * s, 8 * s);
    if (ui::button("Back up now", ui::ButtonStyle::Primary, text::icon::Save, !busy,
                   text::FontRole::Strong, backUp.position, backUp.size)) {
        app.backupSaves();
        // Asks for a new listing, so that the backup just made appears. It starts only when
        // listingMayStart allows it, which is not before the backup task is done.
        nav.backupListRequested = false;
    }
    const gfx::Box open = placeLeft(
        buttons, ui::buttonWidth("Open the folder", text::icon::Folder, text::FontRole::Strong, {}),
        38 * s, 8 * s);
    if (ui::button("Open the folder", ui::ButtonStyle::Ghost, text::icon::Folder, true,
                   text::FontRole::Strong, open.position, open.size))
        platform::openPath(data);
    y += 48 * s;
    // Adds 0 when there is no failure to tell, so the layout below does not move.
    y += backupFailure(app, x0, y, w);
    y += 10 * s;
    hairline(x0, y, w, 0.06f);
    y += 22 * s;
    ui::capsLabel(ui::palette.text3, "BACKUPS", x0, y);
    y += 24 * s;

    const std::size_t count = launcher::lengthOf(app.backups);
    // The test of busy must come first: it is true only when there is a task, which makes reading
    // its kind valid.
    if (busy && (app.task->kind == "backup_list" || app.task->kind == "backup")) {
        ui::spinner(ui::palette.text2, x0 + 9 * s, y + 11 * s, 7 * s, 1.8f * s);
        ui::textInBox(text::FontRole::Body, ui::palette.text2, "Loading...", ui::Align::Left,
                      ui::style.bodySize * s, {x0 + 26 * s, y}, {w, 22 * s});
        y += 34 * s;
    } else if (count > 0) {
        // No restore may begin while a task works or the game runs; the note below the list gives
        // the reason in the second case.
        const bool canRestore = !busy && !app.gameRunning;
        // Rows outside the scroll view are only counted: a list of thousands
        // costs a frame no more than the rows that show.
        const gfx::Box view = gfx::clipRect();
        // The loop header moves y, so rows left out by the continue still take up their height and
        // the end of the content stays right: 1000 backups make 60000 units at scale 1.
        for (std::size_t i = 0; i < count; ++i, y += kRowStep * s) {
            if (y + kRowHeight * s < view.position.y || y > view.position.y + view.size.y) continue;
            // All rows use the label "Restore", so the index sets their widget ids apart. The
            // continue lies before the push, which keeps push and pop in pairs.
            ui::pushId(static_cast<int>(i));
            backupRow(app.backups[i], canRestore, x0, y, w);
            ui::popId();
        }
    } else {
        y +=
            ui::paragraph(text::FontRole::Body, ui::palette.text3,
                          "None yet. A backup is a zip of the card, with the order the game needs.",
                          ui::style.bodySize * s, {x0, y}, w, ui::style.lineFactor) +
            ui::style.paragraphGap * s;
    }
    if (app.gameRunning)
        y += ui::paragraph(text::FontRole::Body, ui::palette.warning,
                           "Quit the game to restore a backup.", ui::style.bodySize * s, {x0, y}, w,
                           ui::style.lineFactor) +
             ui::style.paragraphGap * s;
    y += 4 * s;
    const float bw =
        ui::buttonWidth("Open the backups folder", text::icon::Folder, text::FontRole::Strong, {});
    if (ui::button("Open the backups folder", ui::ButtonStyle::Ghost, text::icon::Folder, true,
                   text::FontRole::Strong, {x0, y}, {std::min(bw, w), 38 * s}))
        platform::openPath(data / "backups");
    // The button's height of 38 and a margin of 10.
    return y + 48 * s;
}

}  // namespace screens
