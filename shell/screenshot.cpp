#include "shell/screenshot.h"

#include "gfx/renderer.h"
#include "launcher/app.h"
#include "platform/sysutil.h"
#include "platform/window.h"
#include "screens/nav.h"
#include "shell/cli.h"
#include "shell/png.h"
#include "shell/run_loop.h"
#include "shell/shell_internal.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace launcher {

double screenshotTimeLimit = kScreenshotRunSeconds;
int screenshotPictureLimit = kMaxFrames;

bool saveScreenshot(const std::filesystem::path& path) {
    rasteriseOwedFrame();
    std::vector<std::uint8_t> pixels;
    int width = 0, height = 0;
    std::string why;
    const platform::InputState& in = platform::input;
    if (path.empty()) {
        why = "no file name was given";
    } else if (in.width <= 0 || in.height <= 0) {
        why = "the picture would be " + std::to_string(in.width) + " x " +
              std::to_string(in.height) + " pixels (--size times --scale must give at least 1)";
    } else if (!gfx::frameWasRendered()) {
        why = "the renderer could not draw a " + std::to_string(in.width) + " x " +
              std::to_string(in.height) + " frame";
    } else if (!gfx::readPixels(pixels, width, height)) {
        why = "the drawn frame could not be read back";
    } else if (writePng(path, width, height, pixels.data(), why)) {
        std::printf("screenshot: %s (%.1f s)\n", path.c_str(), frameLoop.virtualClock);
        std::fflush(stdout);
        return true;
    }
    // A refused name is said as the writer says it: nothing was saved there
    // because the name holds no picture file of ours.
    if (why.find("(not a regular file)") != std::string::npos)
        std::fprintf(stderr, "error: %s\n", why.c_str());
    else
        std::fprintf(stderr, "error: could not save %s: %s\n", path.c_str(), why.c_str());
    return false;
}

std::string numberedScreenshotPath(const ScreenshotOptions& options, int n) {
    char number[16];
    std::snprintf(number, sizeof number, "-%03d", n);
    const std::string& output = options.output;
    const std::size_t slash = output.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = output.rfind('.');
    // A dot that opens the file name (".hidden") starts no extension.
    if (dot == std::string::npos || dot <= nameStart) return output + number;
    return output.substr(0, dot) + number + output.substr(dot);
}

void prepareScreenshotWindow(const ScreenshotOptions& options) {
    platform::InputState& in = platform::input;
    in.width = static_cast<std::int32_t>(float(options.width) * options.scale);
    in.height = static_cast<std::int32_t>(float(options.height) * options.scale);
    in.scale = options.scale;
    in.refreshRate = 60;
    in.reduceMotion = false;
}

void prepareScreenshotRun(App& app, const ScreenshotOptions& options) {
    app.theme = options.theme == "light" ? "light" : "dark";
    if (!options.iso.empty()) app.setIso(options.iso, false);
}

bool listingBackups(const App& app) {
    return app.task && !app.task->done && app.task->kind == "backup_list";
}

bool screenshotSettled(const App& app, const ScreenshotOptions& options, bool thenDone,
                       bool actionStarted) {
    // The Saves sheet asks for the backup list as it opens, and the Game
    // sheet asks the built game for its settings: the picture shows what
    // they answer, as it shows the PC check's result, however fast the
    // frames come.
    return app.doctorDone && !app.doctorRunning && !listingBackups(app) &&
           !app.gameSettings.probe && thenDone &&
           (options.action.empty() || (actionStarted && (!app.task || app.task->done)));
}

bool screenshotReady(const App& app, const ScreenshotOptions& options, double t, bool thenDone,
                     bool actionStarted, double settledAt) {
    // Half the wait, at most a second: what arrived in the first half of the
    // wait is pictured at the wait, as on an idle machine.
    const double landing = std::min(options.wait / 2, 1.0);
    return screenshotSettled(app, options, thenDone, actionStarted) && t >= options.wait &&
           t - settledAt >= landing;
}

int captureLoop(App& app, const ScreenshotOptions& options) {
    bool actionStarted = false, thenApplied = false;
    double thenTime = 0;
    int framesTaken = 0, intervalTaken = 0;
    double lastInterval = -1e9;
    double settledAt = -1;  // virtual time the screen's data arrived; -1 while it has not
    // The frame drawn is the one saved, however long a large one takes.
    gfx::waitForEveryFrame(true);
    for (;;) {
        if (const int sig = caughtStopSignal()) {
            stopTaskForSignal(app);
            return 128 + sig;
        }
        if (screens::quitRequested()) break;
        double t = frameLoop.virtualClock;
        const bool freshReport = app.doctorDone && !app.doctorFromCache;
        if (!options.pickBuildDir.empty() && !actionStarted && freshReport) {
            app.checkBuildDir(options.pickBuildDir);
            actionStarted = true;
        }
        if (options.action == "build" && !actionStarted && freshReport) {
            actionStarted = true;
            app.startBuild();
        }
        if (!options.then.empty() && !thenApplied && t >= options.at) {
            thenApplied = true;
            screens::openScreen(app, options.then);
            thenTime = t;
        }
        drawFrame();
        t = frameLoop.virtualClock;
        const bool thenDone = options.then.empty() || thenApplied;

        // The first picture that cannot be saved ends the run: the rest would
        // fail the same way.
        if (options.frames > 0 && thenDone && framesTaken < options.frames && t >= thenTime) {
            if (!saveScreenshot(numberedScreenshotPath(options, framesTaken))) return 1;
            if (++framesTaken >= options.frames) break;
            continue;
        }
        if (!screenshotSettled(app, options, thenDone, actionStarted))
            settledAt = -1;
        else if (settledAt < 0)
            settledAt = t;
        const bool ready =
            settledAt >= 0 && screenshotReady(app, options, t, thenDone, actionStarted, settledAt);
        if (options.frames == 0) {
            // At most one a frame, and no more than --frames could ask for.
            const bool interval = options.every > 0 && t - lastInterval >= options.every &&
                                  intervalTaken < screenshotPictureLimit;
            if (ready) {
                if (!saveScreenshot(options.output)) return 1;
                break;
            }
            if (interval) {
                if (!saveScreenshot(numberedScreenshotPath(options, intervalTaken))) return 1;
                ++intervalTaken;
                lastInterval = t;
            }
        }
        // Real time for the child processes while frames are cheap.
        if (!ready && (app.doctorRunning || listingBackups(app))) platform::sleepSeconds(0.005);
        if (options.action == "build" && app.task && !app.task->done) platform::sleepSeconds(0.05);
        if (t > screenshotTimeLimit) {
            std::fprintf(stderr, "error: the screen was not ready after %.0f s; stopped\n", t);
            return 1;
        }
    }
    return 0;
}

int screenshotStatus(const App& app) {
    if (!app.task || !app.task->done) return 0;
    const Task& t = *app.task;
    return t.cancelled || t.exitCode != 0 || !t.error.empty() ? 1 : 0;
}

}  // namespace launcher
