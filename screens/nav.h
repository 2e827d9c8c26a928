// The navigation record: the one piece of UI state outside the toolkit that
// outlives a frame (the root screen shown, the setup step asked for, the open
// sheet and dialog, the queued toasts, the deferred action, the quit flag and
// a few flags the screens share), the start-of-run reset, the `--screen`
// grammar, the rule that picks the root screen, the root UI pass the run loop
// calls once per frame between ui::beginFrame and ui::endFrame, and the
// commands through which the screens change navigation.
//
// The record and the reset live in nav.cpp, the root pass in root_pass.cpp,
// the commands in commands.cpp; screens_internal.h indexes the screens.
//
// UI thread only. Nothing here fails.
#pragma once

#include "ui/core.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace launcher {
class App;
}

namespace screens {

// Plain numbers in the record, compared by the screens; scoped so the
// enumerations' shared names (None) do not clash.
struct Root {
    enum : int { Setup = 0, Home = 1, Task = 2, Gallery = 100 };
};
struct SetupStep {
    enum : int { None = -1, Folder = 0, Disc = 1, BuildTools = 2, Game = 3 };
};
struct Sheet {
    enum : int { None = 0, Saves = 1, Settings = 2, Help = 3, BuildFolder = 4, GameSettings = 5 };
};
struct Dialog {
    enum : int { None = 0, RestoreBackup = 1, StopAndClose = 2, StopTask = 3, BuildFolder = 4 };
};

// One queued message.
struct Toast {
    std::string text;          // English; translated when drawn
    double time = 0;           // ui::ctx.now when posted
    std::uint32_t colour = 0;  // pill colour, resolved when posted
};

// At most this many toasts are queued; the oldest goes first.
inline constexpr std::size_t kMaxToasts = 3;

struct NavOptions {
    std::string screen;  // the --screen spec; empty: none
    std::string demo;
    bool screenshot = false;
    double clock = 0;  // seconds added to the backdrop's clock
};

struct NavState {
    // --- the run ---
    launcher::App* app = nullptr;  // not owned; set by the reset and by every root pass
    std::string demo;              // the demo scenario of the run
    bool screenshot = false;       // a scripted run: commands with outside effects are skipped
    double clockOffset = 0;        // seconds added to the backdrop's clock
    // --- the root screen ---
    int root = Root::Home;          // the root shown; changed only by the root pass and the reset
    int previousRoot = Root::Home;  // the root before the last change, for the cross-fade
    double rootChangedAt = -10;     // ui::ctx.animClock at the last root change: entrances
    // --- the setup wizard ---
    bool setupForced = false;         // setup shown although the game could be played
    int setupPage = 1;                // the step page shown
    int previousSetupPage = -1;       // the page shown before the last page change
    double setupPageChangedAt = -10;  // ui::ctx.animClock at the last page change
    int setupStep = SetupStep::None;  // the step asked for; None lets the wizard choose
    double stepDoneAt = -1;           // start of the hold before an automatic step change
    bool folderAcknowledged = false;  // the Folder step's warnings were acknowledged
    // --- sheets ---
    int sheet = Sheet::None;       // the open sheet
    int sheetDrawn = Sheet::None;  // the kind drawn, kept while the panel slides out
    ui::Spring sheetSpring;        // the panel's slide, 0 closed .. 1 open
    // Each kind's scroll place, kept while it is not drawn: the toolkit
    // starts an area missing from the previous frame at the top.
    struct SheetScroll {
        float offset = 0;   // pixels from the top
        float content = 0;  // the content's height when it was last drawn
    };
    std::array<SheetScroll, Sheet::GameSettings + 1> sheetScroll{};
    // --- dialogs ---
    int dialog = Dialog::None;       // the open dialog
    int dialogDrawn = Dialog::None;  // the kind drawn while the dialog fades out
    float dialogOpenness = 0;        // 0..1
    std::string backupName;          // the backup the RestoreBackup dialog restores
    // --- screen flags ---
    bool logDetails = false;           // the task screen shows its log panel
    bool backupListRequested = false;  // the saves sheet asked for the list since it opened
    bool checkBuildDirAnswer = false;  // open the BuildFolder dialog when the folder check answers
    // --- the game session ---
    bool minimizedForGame = false;    // the window was minimised when the game started
    bool quit = false;                // the run loop ends after this frame
    bool gameErrorDismissed = false;  // home's last-run panel was dismissed
    // --- toasts and notices ---
    std::vector<Toast> toasts;  // oldest first, at most kMaxToasts
    std::string lastNotice;     // the App notice last toasted
    double lastNoticeTime = -1;
    // --- deferred work and per-run memory ---
    std::function<void()> pendingAction;  // run after the frame is presented
    bool updateCheckStarted = false;      // the automatic update check ran in this run
    bool wasPlaying = false;              // App::gameRunning as the last pass saw it
    float homeBlend = 0;                  // toward 1 while Home is the root; to the backdrop
};

extern NavState nav;

// Outside the record, so the reset keeps them: the root a --screen spec
// forced (-1: none), and the theme blend (0 light, 1 dark; -1 before the
// first frame).
extern int forcedRoot;
extern float themeBlend;

// --- the record (nav.cpp) ---

// Replaces the record by a fresh one for the run and applies the options.
void resetNavigation(launcher::App& app, const NavOptions& options);
// Opens a screen by its name ("setup:disc", "sheet:help", ...).
void openScreen(launcher::App& app, const std::string& screen);
// The root screen the model asks for now.
int rootScreen(const launcher::App& app);

// --- the root pass (root_pass.cpp) ---

// The root UI pass of one frame.
void drawUi(launcher::App& app);
// Raises the window again once the game that minimised it has ended. The
// root pass runs it each frame; the run loop also runs it on the wakes of a
// minimised window, which draws no frames.
void restoreAfterGame(const launcher::App& app);

// --- commands (commands.cpp) ---

// Queues a toast; colour 0 is the palette's success colour at this moment.
void pushToast(const std::string& text, std::uint32_t colour);
// A settings file could not be written: a danger toast with the reason. The
// values in memory stay as chosen.
void toastWriteError(const std::string& error);
// A confirmed action could not start its task because another one runs: a
// warning toast naming the running task.
void toastTaskBusy(const launcher::App& app);
// Starts the game and applies the after-launch setting.
void play(launcher::App& app);
// Starts the newly installed launcher and quits.
void restartIntoNewLauncher(launcher::App& app);
// Quits, or asks first (the stop-and-close dialog) while a task that shows
// the task screen is not done.
void requestQuit(const launcher::App& app);
bool quitRequested();
void openSheet(int sheet);
void openDialog(int dialog);
// Forces the setup screen at the step and closes the sheet.
void openSetupStep(int step);
// Moves the deferred action out of the record, then runs it, so an action
// that defers another does not lose it.
void runPendingAction();
// The blended palette's background: the renderer's clear colour.
std::uint32_t backgroundColour();
// Defer the disc-image and the build-folder choosers to after the frame.
void chooseIso();
void chooseBuildDir(const std::filesystem::path& start);

}  // namespace screens
