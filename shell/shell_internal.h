// The run loop's pure rules and the shell's test hooks; only shell/ and its
// tests include this.
#pragma once

#include <string>

namespace launcher {

class App;
struct ScreenshotOptions;

// What decides whether the loop draws now, or how long it may sleep.
struct FrameSignals {
    bool suspended = false;
    bool dirty = false;
    int extraFrames = 0;
    bool animating = false;
    bool timerExpired = false;
    double wakeAt = 0;  // the toolkit's wake-up time; 0 none
    double now = 0;
    bool windowChanged = false;  // the window system's input, a resize or an expose
    double lastFrame = 0;        // the last frame's start; 0 none yet
    float refreshRate = 60;      // Hz; 0 or less: the 60 Hz default
};

// A frame is due: never while suspended; else on new input, an owed frame,
// an animation, an expired limited wait or a passed wake-up time.
bool frameDue(const FrameSignals& s);
// The earliest start of a due frame: at once for the window system's input
// and for the first frame; else one refresh interval after the last frame's
// start, whatever made it due (a child's output, a wake from another thread,
// a timer, an animation), so a flood of output cannot draw faster than the
// display shows.
double frameStartTime(const FrameSignals& s);
// The wait when no frame is due, before the clamps: until the wake-up time
// (at least 0), or -1 (no limit).
double idleTimeout(const FrameSignals& s);
// The busy clamp (at most 1 s while a check, a task or the game runs) and the
// quit-after clamp (the time left, when there is a limit).
double clampTimeout(double timeout, bool busy, double quitAfter, double elapsed);
// The last part of the hidden summary: "to the end" only when the fresh PC
// check finished during the run, else "on".
const char* doctorRanText(bool doctorDone, bool doctorRunning, bool doctorFromCache);

// The window loop of windowed and hidden runs (after the first frame); its
// exit status.
int runWindowLoop(App& app, bool hidden, double quitAfter, double startTime);

// SIGTERM, SIGINT or SIGHUP caught during a windowed, hidden or screenshot
// run (0 while none came): the handler only records it and wakes the loop,
// which stops the task as a quit does and ends with 128 + the signal.
int caughtStopSignal();
// The task stopped as a quit stops it: SIGTERM to its group, and what is
// left of it killed by the teardown once the grace has passed.
void stopTaskForSignal(App& app);

// The statistics panel for the current draw list, scale and frame figures.
void drawStatsPanel();

// What a screenshot run's final picture shows has arrived: the PC check has
// answered, no backup list is being read, the game is not being asked for
// its settings, --then was applied and the action, when there is one, has
// ended.
bool screenshotSettled(const App& app, const ScreenshotOptions& options, bool thenDone,
                       bool actionStarted);
// The final picture is due: settled since `settledAt` (virtual seconds), the
// wait has passed, and what arrived late had half the wait (at most one
// second) to land, so a result that comes late under load is not pictured
// halfway through its animations.
bool screenshotReady(const App& app, const ScreenshotOptions& options, double t, bool thenDone,
                     bool actionStarted, double settledAt = 0);
// The App reads the backup list (the Saves sheet asked for it).
bool listingBackups(const App& app);

// Tests: every frame of a screenshot run is rasterised, as a window's are,
// so its pictures can be compared with those of a run that rasterises only
// the frames it saves.
extern bool rasteriseEveryScreenshotFrame;

// Virtual seconds after which a screenshot run that never became ready
// gives up (with an action set, the clock follows real time).
extern double screenshotTimeLimit;
// Interval pictures a screenshot run writes at most (as many as --frames
// may ask for).
extern int screenshotPictureLimit;
// Attempts, 10 ms apart, of the self-test's wait for a fresh PC check.
extern int selfTestWaitAttempts;

}  // namespace launcher
