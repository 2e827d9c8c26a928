// The navigation record: the one piece of UI state outside the toolkit that
// outlives a frame (the App served, the run's options, the open dialog, the
// deferred action, the quit flag), the start-of-run reset, the entry point
// that opens a named screen, and the root UI pass the run loop calls once per
// frame between ui::beginFrame and ui::endFrame.
//
// This is the core the run loop needs; the screens fill in the root pass,
// the opening of named screens and the rest of the record as they arrive. Until
// then the pass sets the palette of the theme in force and draws nothing
// over the backdrop colour.
//
// UI thread only. Nothing here fails.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace launcher {
class App;
}

namespace screens {

// Plain numbers in the record, compared by the screens; scoped so the
// enumerations' shared names (None) do not clash.
struct Root {
    enum : int { Setup = 0, Home = 1, Task = 2, Gallery = 100 };
};
struct Dialog {
    enum : int { None = 0, RestoreBackup = 1, StopAndClose = 2, StopTask = 3, BuildFolder = 4 };
};

struct NavOptions {
    std::string screen;  // the --screen spec; empty: none
    std::string demo;
    bool screenshot = false;
    double clock = 0;  // seconds added to the backdrop's clock
};

struct NavState {
    // --- the run ---
    launcher::App* app = nullptr;  // not owned
    std::string demo;
    bool screenshot = false;  // commands with outside effects are skipped
    double clockOffset = 0;
    // --- overlays ---
    int dialog = Dialog::None;
    // --- the game session ---
    bool minimizedForGame = false;        // the window was minimised when the game started
    bool quit = false;                    // the run loop ends after this frame
    std::function<void()> pendingAction;  // run after the frame is presented
    bool wasPlaying = false;              // App::gameRunning as the last pass saw it
};

extern NavState nav;

// Replaces the record by a fresh one for the run and applies the options.
void resetNavigation(launcher::App& app, const NavOptions& options);
// Opens a screen by its name ("setup:disc", "sheet:help", ...).
void openScreen(launcher::App& app, const std::string& screen);
// The root UI pass of one frame.
void drawUi(launcher::App& app);

// Quits, or asks first (the stop-and-close dialog) while a task that shows
// the task screen is not done.
void requestQuit(const launcher::App& app);
bool quitRequested();
// Moves the deferred action out of the record, then runs it, so an action
// that defers another does not lose it.
void runPendingAction();
// The blended palette's background: the renderer's clear colour.
std::uint32_t backgroundColour();
// Raises the window again once the game that minimised it has ended. The
// root pass runs it each frame; the run loop also runs it on the wakes of a
// minimised window, which draws no frames.
void restoreAfterGame(const launcher::App& app);

}  // namespace screens
