// The index of the screens: every entry point the root pass, the sheet
// overlay and the wizard call, one line each with the file that draws it.
// A file is named after its --screen word where it has one (setup_disc.cpp
// draws "setup:disc"), else after what it draws. A screen is a function
// called every frame that keeps no objects; positions and sizes are window
// pixels, origin and size two float pairs.
//
// Only the screens and their tests include this. UI thread only; nothing
// here fails.
#pragma once

#include "screens/pieces.h"
#include "ui/core.h"
#include "ui/widgets.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gfx {
struct Image;
}
namespace launcher {
class App;
class Json;
struct Task;
}  // namespace launcher

namespace screens {

using ui::Vec2;

// --- body contracts ---

// A setup step's body: pass 0 draws the page from origin within size's width
// and returns the y below it; pass 1 places the footer buttons in `footer`
// from its right end (the result is ignored).
using StepBody = float (*)(launcher::App& app, ButtonRow& footer, int pass, Vec2 origin, Vec2 size);
// A sheet's body: draws from origin down within size's width and returns the
// y below its last item.
using SheetBody = float (*)(launcher::App& app, Vec2 origin, Vec2 size);

// The four setup steps, in order: the wizard, its rail, the status model and
// the --screen grammar read these rows.
struct SetupStepRow {
    int step;                // SetupStep
    const char* name;        // English, shown on the rail
    const char* screenWord;  // "setup:<word>"
    ui::Status (*state)(const launcher::App& app);
    std::string (*summary)(const launcher::App& app);  // English, under the name
    bool (*finished)(const launcher::App& app);        // the wizard may move on
    StepBody body;
};
extern const SetupStepRow kSetupSteps[4];

// --- behind everything (backdrop.cpp, title_bar.cpp) ---

// backdrop.cpp: the scene over the area; while the collage shows (homeBlend
// above 0.01) and `animate` holds, the next frame is asked for 1/30 s ahead
// (1/15 s without focus), unless motion is off.
void drawBackdrop(bool animate, Vec2 origin, Vec2 size, float homeBlend);
struct ArtSlot {
    enum : int { Cover1 = 0, Cover2 = 1, Cover3 = 2, Logo = 3, HudSprite = 4 };
};
// backdrop.cpp: null outside 0..4 or when invalid; the first call that finds
// an App in the navigation record loads the table, once.
const gfx::Image* homeArt(int slot);
// backdrop.cpp: the x where the collage begins (the outer edge of its first
// card's frame) in a window of `size`, from the backdrop's origin.
float collageLeft(Vec2 size, float scale);
float drawTitleBar(Vec2 origin, Vec2 size);  // title_bar.cpp: returns the bar height
bool windowButton(std::string_view label, std::uint32_t icon, bool isClose, Vec2 pos,
                  Vec2 size);  // title_bar.cpp: minimise, maximise, close

// --- root screens ---

void drawSetup(Vec2 origin, Vec2 size);  // setup.cpp: wizard frame, rail, step choice
void drawSetupStep(launcher::App& app, int step, Vec2 origin,
                   Vec2 size);  // setup.cpp: one step page and its footer
float folderStep(launcher::App& app, ButtonRow& footer, int pass, Vec2 origin,
                 Vec2 size);  // setup_folder.cpp: "setup:folder"
void buildFolderPanel(float& y, Vec2 origin,
                      Vec2 size);  // setup_folder.cpp: also the BuildFolder sheet's body
float discStep(launcher::App& app, ButtonRow& footer, int pass, Vec2 origin,
               Vec2 size);  // setup_disc.cpp: "setup:disc"
float toolsStep(launcher::App& app, ButtonRow& footer, int pass, Vec2 origin,
                Vec2 size);  // setup_tools.cpp: "setup:tools"
void checkRow(float& y, std::string_view id, ui::Status status, std::string_view label,
              std::string_view message, Vec2 origin, Vec2 size);  // setup_tools.cpp
float gameStep(launcher::App& app, ButtonRow& footer, int pass, Vec2 origin,
               Vec2 size);  // setup_game.cpp: "setup:game"

void drawHome(Vec2 origin, Vec2 size);  // home.cpp: "home"

// home.cpp: Home's main action row, chosen from the model each frame.
enum class HomeRow { Playing, Checking, PlayAndUpdate, Play, ContinueSetup, CheckAgain };
struct HomeAction {
    HomeRow row = HomeRow::Checking;
    std::string note;  // English; empty: none
    bool noteDanger = false;
    bool stale = false;  // the "stale" demo marks the build as out of date
};
HomeAction homeAction(const launcher::App& app, std::string_view demo);
// home.cpp: the game ended badly and the panel was not dismissed.
bool showsLastRunPanel(const launcher::App& app);
// home.cpp: what one of the three cards shows; texts English, dot 0: none.
struct HomeCardText {
    const char* id = "";
    std::uint32_t icon = 0;
    std::uint32_t accent = 0;
    std::string title;
    std::string subtitle;
    std::uint32_t dot = 0;
};
HomeCardText setupCardText(const launcher::App& app);
HomeCardText savesCardText(const launcher::App& app);
HomeCardText updatesCardText(const launcher::App& app);
// home.cpp: a card title in capitals: a to z, and the accented Latin-1 small
// letters of two-byte UTF-8 (C3 A0..BE but the division sign C3 B7); every
// other byte stays.
std::string cardTitleCaps(std::string_view text);
bool homeCard(std::string_view id, std::uint32_t icon, std::uint32_t accent, std::string_view title,
              std::string_view subtitle, std::uint32_t dot, Vec2 pos,
              Vec2 size);  // home.cpp: Setup, Saves and Updates cards

void drawTaskScreen(Vec2 origin, Vec2 size);  // task_screen.cpp: "task": progress, stages, log
// task_outcome.cpp: the outcome and failure cards at y, moving y below them;
// false when the card ends the task screen's drawing for this frame. The
// column is origin.x .. origin.x + size.x; origin.y + size.y is the bottom
// of the content area.
bool taskOutcomeCards(launcher::App& app, float& y, Vec2 origin, Vec2 size);
// task_screen.cpp: done, not cancelled, and an exit code or a reason key.
bool taskFailed(const launcher::Task& task);
// task_screen.cpp: the header's state word ("IN PROGRESS", "STOPPED",
// "DIDN'T WORK", "DONE") and the progress section's detail line, English.
const char* taskStateWord(const launcher::Task& task);
std::string taskDetailLine(const launcher::Task& task, double elapsed);
// task_outcome.cpp: the outcome card's sentence, English.
std::string taskOutcomeSentence(const launcher::Task& task);
// task_screen.cpp: the integer part of progress x 100 / total within 0..100,
// and the bar's fill progress / total within 0..1 (0 for a total below 1).
int percentOf(int progress, int total);
float barFraction(int progress, int total);
// task_outcome.cpp: the failure card's height in a column this wide with at
// most `room` below its top (a message too long for the room is cut).
float failureCardHeight(const launcher::Task& task, float width, float room);

// The task screen's memory between frames (task_screen.cpp), one for the
// program: the serial of the task drawn last (0: none yet), the animClock
// time the screen first found it done (-1 while it runs), the log panel's
// spring (0 shut, 1 open).
struct TaskScreenMemory {
    std::uint64_t taskSeen = 0;
    double taskEndSeenAt = -1;
    bool endSeen = false;  // taskEndSeenAt holds the seen task's end
    ui::Spring detailsPanel;
};
extern TaskScreenMemory taskScreenMemory;

void drawGallery(Vec2 origin, Vec2 size);  // gallery.cpp: "gallery"

// --- overlays ---

void drawSheet(Vec2 origin, Vec2 size);  // sheet_overlay.cpp: scrim, panel, header, body
// sheet_overlay.cpp: the panel's width for the kind in a window that wide.
float sheetPanelWidth(int sheet, float windowWidth);
// sheet_saves.cpp: a backup name that may go on the script's command line:
// not empty, no "/", backslash, ".." or control character, not led by "." or "-".
bool plainBackupName(std::string_view name);
float savesSheet(launcher::App& app, Vec2 origin, Vec2 size);     // sheet_saves.cpp
float helpSheet(launcher::App& app, Vec2 origin, Vec2 size);      // sheet_help.cpp
float settingsSheet(launcher::App& app, Vec2 origin, Vec2 size);  // sheet_settings.cpp
float buildFolderSheet(launcher::App& app, Vec2 origin,
                       Vec2 size);  // sheet_build_folder.cpp: buildFolderPanel as a body
float gameSettingsSheet(launcher::App& app, Vec2 origin, Vec2 size);  // sheet_game.cpp
void keyBindingCell(launcher::App& app, const launcher::Json& setting, bool enabled, Vec2 pos,
                    Vec2 size);  // key_cell.cpp: one key binding of a game setting
// sheet_game.cpp: a key capture ends, nothing stored, while the game settings
// sheet is not the open one or a dialog is open; the root pass calls it.
void endCaptureOutsideSheet();

// One paragraph of a dialog; colour 0 means text2.
struct DialogLine {
    std::string text;  // English
    std::uint32_t colour = 0;
};
// One dialog button; the first of a list is the rightmost and the default.
struct DialogButton {
    std::string label;  // English
    ui::ButtonStyle style = ui::ButtonStyle::Primary;
    int id = 0;
};

// What a dialog shows: its title, paragraphs and buttons (English).
struct DialogContent {
    std::string title;
    std::vector<DialogLine> lines;
    std::vector<DialogButton> buttons;
};

void drawDialogs(Vec2 origin, Vec2 size);  // dialog_overlay.cpp: the open or closing dialog
// dialog_overlay.cpp: the content of one of the four dialogs for the App as
// it is now; empty for any other kind.
DialogContent dialogContent(const launcher::App& app, int dialog);
// dialog_overlay.cpp: one panel; the id of the button chosen, else -1.
int dialogBox(std::string_view title, const std::vector<DialogLine>& lines,
              const std::vector<DialogButton>& buttons, Vec2 origin, Vec2 size, float openness);
void drawToasts(Vec2 origin, Vec2 size);  // toasts.cpp: drops expired toasts, draws the rest

// --- model states (demo.cpp) ---

void applyDemo(launcher::App& app, const std::string& name);  // demo.cpp: --demo scenarios

}  // namespace screens
