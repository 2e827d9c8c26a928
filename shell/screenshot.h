// Scripted screenshot runs: the prepared window state, the capture loop on
// the virtual clock, the numbered file names and the saving of the rendered
// image as a PNG (shell/png.h). They share the run loop's start-up, frame
// and teardown (shell/run_loop.h).
//
// UI thread only. A picture that cannot be saved, or a run that never
// becomes ready, is an error on stderr and exit status 1.
#pragma once

#include <filesystem>
#include <string>

namespace launcher {

class App;
struct ScreenshotOptions;

// Rasterises the last frame when it was not yet, reads it back and writes it
// at `path`. Prints
// "screenshot: PATH (T s)" on success, "error: could not save PATH: WHY" on
// stderr otherwise.
bool saveScreenshot(const std::filesystem::path& path);
// `output` with "-NNN" (n, at least three digits) before the extension of
// its file name, or at its end when the file name has none.
std::string numberedScreenshotPath(const ScreenshotOptions& options, int n);

// The window state a screenshot run needs, in place of opening a window.
void prepareScreenshotWindow(const ScreenshotOptions& options);
// The App as a screenshot run needs it, once its start-up has finished.
void prepareScreenshotRun(App& app, const ScreenshotOptions& options);
// The capture loop after the first frame; 1 when a picture failed to save
// (the run ends with it) or the screen never became ready, else 0.
int captureLoop(App& app, const ScreenshotOptions& options);
// The status the App's task gives the run: 1 when it was cancelled or failed.
int screenshotStatus(const App& app);

}  // namespace launcher
