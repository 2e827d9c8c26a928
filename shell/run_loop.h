// The windowed launcher's run loop and its one frame: start-up of the App,
// window, renderer and fonts, a loop that sleeps until input, a child's
// output, a timer or an animation needs a frame, the frame itself (clocks,
// the model's poll, the developer hotkeys, the toolkit frame around the root
// UI pass, the statistics panel, the renderer call) and the teardown in a
// fixed order. Hidden benchmark runs share it; scripted screenshot runs share
// its start-up, frame and teardown (shell/screenshot.h).
//
// UI thread only; other threads reach it only through platform::wake.
// Start-up failures are reported (error box, or stderr in a screenshot run)
// and give status 1; after start-up a lost display ends the run with 1.
#pragma once

#include <cstdint>

namespace launcher {

class App;
struct ScreenshotOptions;

struct FrameLoop {
    App* app = nullptr;
    const ScreenshotOptions* shot = nullptr;  // null in windowed and hidden runs
    double lastFrameTime = 0;                 // platform::now at the last frame's start
    bool timingValid = false;                 // no wait since the last frame
    bool timerExpired = false;                // the last wait was limited: draw a frame
    int extraFrames = 0;                      // owed after a frame with new input
    bool statsOverlay = false;
    double virtualClock = 0;  // screenshot runs' clock, seconds
    bool rasterOwed = false;  // the last frame's draw list is not rasterised yet
    // --- statistics ---
    float frameMs = 0;
    float apartMs = 0;
    float renderMs = 0;
    std::int64_t frameCount = 0;
    double frameMsSum = 0;
    double worstMs = 0;
    double renderMsSum = 0;
    double paceDeadline = 0;  // earliest start of the next hidden frame
};

extern FrameLoop frameLoop;

// Draws one frame into the renderer (no present); its duration in ms. A
// screenshot run's frame only fills the draw list: the capture loop
// rasterises the frames it saves.
double drawFrame();
// Rasterises the last frame's draw list when that frame did not.
void rasteriseOwedFrame();
// The live-resize and modal-pump redraw: wait, draw, present.
void redrawNow();

}  // namespace launcher
