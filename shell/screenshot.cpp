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

#include <cstdio>
#include <vector>

namespace launcher {

double screenshotTimeLimit = 10800;

bool saveScreenshot(const std::filesystem::path& path) {
    std::vector<std::uint8_t> pixels;
    int width = 0, height = 0;
    std::string error;
    if (path.empty() || !gfx::readPixels(pixels, width, height) ||
        !writePng(path, width, height, pixels.data(), error)) {
        // A refused name is said as such; a folder that is not there or a
        // failed read keeps the short form.
        if (error.find("(not a regular file)") != std::string::npos)
            std::fprintf(stderr, "error: %s\n", error.c_str());
        else
            std::fprintf(stderr, "error: could not save %s\n", path.c_str());
        return false;
    }
    std::printf("screenshot: %s (%.1f s)\n", path.c_str(), frameLoop.virtualClock);
    std::fflush(stdout);
    return true;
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

void prepareScreenshotRun(App& app, const ScreenshotOptions& options) {
    platform::InputState& in = platform::input;
    in.width = static_cast<std::int32_t>(float(options.width) * options.scale);
    in.height = static_cast<std::int32_t>(float(options.height) * options.scale);
    in.scale = options.scale;
    in.refreshRate = 60;
    in.reduceMotion = false;
    app.theme = options.theme == "light" ? "light" : "dark";
    if (!options.iso.empty()) app.setIso(options.iso, false);
}

int captureLoop(App& app, const ScreenshotOptions& options) {
    bool actionStarted = false, thenApplied = false;
    double thenTime = 0;
    int framesTaken = 0, intervalTaken = 0;
    double lastInterval = -1e9;
    bool saveFailed = false;
    auto save = [&](const std::string& path) {
        if (!saveScreenshot(path)) saveFailed = true;
    };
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

        if (options.frames > 0 && thenDone && framesTaken < options.frames && t >= thenTime) {
            save(numberedScreenshotPath(options, framesTaken));
            if (++framesTaken >= options.frames) break;
            continue;
        }
        const bool ready =
            app.doctorDone && !app.doctorRunning && t >= options.wait && thenDone &&
            (options.action.empty() || (actionStarted && (!app.task || app.task->done)));
        if (options.frames == 0) {
            const bool interval = options.every > 0 && t - lastInterval >= options.every;
            if (ready) {
                save(options.output);
                break;
            }
            if (interval) {
                save(numberedScreenshotPath(options, intervalTaken));
                ++intervalTaken;
                lastInterval = t;
            }
        }
        // Real time for the child processes while frames are cheap.
        if (!ready && app.doctorRunning) platform::sleepSeconds(0.005);
        if (options.action == "build" && app.task && !app.task->done) platform::sleepSeconds(0.05);
        if (t > screenshotTimeLimit) {
            std::fprintf(stderr, "error: the screen was not ready after %.0f s; stopped\n", t);
            return 1;
        }
    }
    return saveFailed ? 1 : 0;
}

int screenshotStatus(const App& app) {
    if (!app.task || !app.task->done) return 0;
    const Task& t = *app.task;
    return t.cancelled || t.exitCode != 0 || !t.error.empty() ? 1 : 0;
}

}  // namespace launcher
