#include "shell/run_loop.h"

#include "gfx/draw_list.h"
#include "gfx/renderer.h"
#include "i18n/i18n.h"
#include "launcher/app.h"
#include "launcher/process.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "platform/linux/backend.h"
#include "platform/surface_target.h"
#include "platform/sysutil.h"
#include "platform/window.h"
#include "screens/nav.h"
#include "shell/cli.h"
#include "shell/screenshot.h"
#include "shell/shell_internal.h"
#include "text/fonts.h"
#include "text/glyph_atlas.h"
#include "text/glyph_cache.h"
#include "text/layout.h"
#include "ui/core.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>

namespace launcher {

FrameLoop frameLoop;
bool rasteriseEveryScreenshotFrame = false;

namespace {

constexpr const char* kTitle = "CRN: Harbor Bay Tales - Launcher";
constexpr int kWidth = 1100, kHeight = 700, kMinWidth = 920, kMinHeight = 600;
constexpr std::uint32_t kPanelFill = 0xBE000000u;  // RGBA (0, 0, 0, 190)
constexpr std::uint32_t kPanelText = 0xFFEEF5D8u;  // RGBA (216, 245, 238, 255)
// As long as a stopped task's process group gets before its SIGKILL.
constexpr double kStopGraceSeconds = 2.0;

bool busy(const App& app) {
    return app.doctorRunning || (app.task && !app.task->done) || app.gameRunning;
}

volatile sig_atomic_t stopSignal = 0;

// While the window, the renderer and the fonts start, a stop signal cannot
// wait for the loop: a library call may wait on a display server without a
// deadline. Then the handler does what the teardown would do to the App's
// processes (SIGKILL to each one's group) and ends the launcher itself.
volatile sig_atomic_t exitFromHandler = 0;
std::atomic<int> startupGroups[3];  // the groups' leaders; 0 for none
static_assert(std::atomic<int>::is_always_lock_free, "read in a signal handler");

extern "C" void onStopSignal(int sig) {
    const int savedErrno = errno;
    if (stopSignal == 0) stopSignal = sig;
    if (exitFromHandler) {
        for (const std::atomic<int>& leader : startupGroups)
            if (const int pid = leader.load(); pid > 0) ::kill(-pid, SIGKILL);
        ::_exit(128 + sig);
    }
    platform::wake();
    errno = savedErrno;
}

// Arms that for one stretch of the start, with the App's processes as they
// are: none starts or ends inside it. Every one of them runs in a group of
// its own (captured output).
class ExitFromHandler {
public:
    explicit ExitFromHandler(const App& app) {
        const Process* processes[] = {app.pythonProbe.get(), app.doctorProcess.get(),
                                      app.task ? app.task->process.get() : nullptr};
        for (std::size_t i = 0; i < std::size(processes); ++i)
            startupGroups[i].store(processes[i] ? processes[i]->childPid() : 0);
        exitFromHandler = 1;
    }
    ~ExitFromHandler() {
        exitFromHandler = 0;
        for (std::atomic<int>& leader : startupGroups) leader.store(0);
    }
    ExitFromHandler(const ExitFromHandler&) = delete;
    ExitFromHandler& operator=(const ExitFromHandler&) = delete;
};

// Catches SIGTERM, SIGINT and SIGHUP for one run and puts the old actions
// back; a signal the launcher was started with ignored stays ignored.
class StopSignals {
public:
    StopSignals() {
        stopSignal = 0;
        for (std::size_t i = 0; i < std::size(kSignals); ++i) {
            struct sigaction now {};
            sigemptyset(&now.sa_mask);
            now.sa_flags = SA_RESTART;
            now.sa_handler = onStopSignal;
            installed[i] = ::sigaction(kSignals[i], nullptr, &old[i]) == 0 &&
                           old[i].sa_handler != SIG_IGN &&
                           ::sigaction(kSignals[i], &now, nullptr) == 0;
        }
    }
    ~StopSignals() {
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            if (installed[i]) ::sigaction(kSignals[i], &old[i], nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    static constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
    struct sigaction old[std::size(kSignals)]{};
    bool installed[std::size(kSignals)]{};
};

}  // namespace

int caughtStopSignal() {
    return stopSignal;
}

void stopTaskForSignal(App& app) {
    if (!app.task || app.task->done) return;
    app.cancelTask();
    const double deadline = platform::now() + kStopGraceSeconds;
    while (app.task && !app.task->done && platform::now() < deadline) {
        platform::sleepSeconds(0.02);
        app.poll(platform::now());
    }
}

// The statistics panel, on the overlay layer. Its right edge stays 16 px from
// the window's; it grows leftwards to its widest line, so no figure is cut.
void drawStatsPanel() {
    const float s = ui::ctx.scale;
    const float w = gfx::drawList.viewport.x;
    const gfx::Layer previous = gfx::setLayer(gfx::Layer::Overlay);
    char lines[4][128];
    std::snprintf(lines[0], sizeof lines[0], "frame %.2f ms (%.2f render), %.1f apart",
                  double(frameLoop.frameMs), double(frameLoop.renderMs), double(frameLoop.apartMs));
    std::snprintf(lines[1], sizeof lines[1], "%d instances, %d draw, %llu B up",
                  gfx::renderInfo.instances, gfx::renderInfo.drawCalls,
                  static_cast<unsigned long long>(gfx::renderInfo.uploadedBytes));
    std::snprintf(lines[2], sizeof lines[2], "atlas %d, %s", text::glyphAtlas.size,
                  gfx::renderInfo.cpuDevice ? "WARP" : "GPU");
    std::snprintf(lines[3], sizeof lines[3], "%.0f Hz, scale %.2f%s",
                  double(platform::input.refreshRate), double(s),
                  platform::input.reduceMotion ? ", reduced motion" : "");
    const float size = 11.5f * s;
    std::string shown[4];
    float width = 220 * s;
    for (int i = 0; i < 4; ++i) {
        shown[i] = i18n::translate(lines[i]);
        width = std::max(width, text::measure(text::FontRole::Mono, shown[i], size) + 20 * s);
    }
    const float x = w - 16 * s - width, y = 52 * s;
    const float r = 8 * s;
    gfx::drawRect(kPanelFill, kPanelFill, 0, 0, {x, y}, {width, 92 * s}, {r, r, r, r}, 0);
    const float baselines[4] = {20, 39, 58, 77};
    for (int i = 0; i < 4; ++i)
        text::draw(text::FontRole::Mono, kPanelText, shown[i], size, x + 10 * s,
                   y + baselines[i] * s, 0);
    gfx::setLayer(previous);
}

namespace {

void reportStartError(bool screenshot, const std::string& error) {
    if (screenshot)
        std::fprintf(stderr, "error: %s\n", error.c_str());
    else
        platform::errorBox(i18n::translate(error));
}

// Everything the run made, in order: the task (its child dies with it), the
// wake hook, the fonts, the renderer, the window, and last the App.
void tearDown(std::unique_ptr<App>& app, bool screenshot) {
    if (app) app->task.reset();
    Process::setWakeHook(nullptr);
    platform::setRedrawCallback(nullptr);
    text::shutdownFonts();
    gfx::destroyRenderer();
    if (!screenshot) platform::closeWindow();
    app.reset();
    frameLoop.app = nullptr;
    frameLoop.shot = nullptr;
}

void paceHiddenFrame() {
    const double now = platform::now();
    const double wait = frameLoop.paceDeadline - now;
    if (wait > 0) platform::sleepSeconds(wait);
    const float rate = platform::input.refreshRate > 0 ? platform::input.refreshRate : 60.0f;
    frameLoop.paceDeadline = std::max(now, frameLoop.paceDeadline) + 1.0 / rate;
}

// A scale change empties the glyph cache: every glyph is rasterised again
// at the new size.
void followScale(float& seenScale) {
    if (platform::input.scale == seenScale) return;
    seenScale = platform::input.scale;
    ui::ctx.scale = seenScale;
    text::clearGlyphCache();
}

}  // namespace

int runWindowLoop(App& app, bool hidden, double quitAfter, double startTime) {
    float seenScale = ui::ctx.scale;
    for (;;) {
        if (const int sig = caughtStopSignal()) {
            stopTaskForSignal(app);
            return 128 + sig;
        }
        if (screens::quitRequested()) return 0;
        if (platform::input.displayLost) {
            std::fputs("error: the connection to the display was lost\n", stderr);
            return 1;
        }
        if (quitAfter > 0 && platform::now() - startTime >= quitAfter) return 0;

        platform::pollEvents();
        if (platform::input.displayLost) continue;
        if (platform::input.closeRequested) {
            platform::input.closeRequested = false;
            screens::requestQuit(app);
            if (screens::quitRequested()) return 0;
        }
        followScale(seenScale);

        FrameSignals signals;
        signals.suspended = platform::input.suspended;
        signals.dirty = platform::input.dirty;
        signals.extraFrames = frameLoop.extraFrames;
        signals.animating = ui::ctx.animating;
        signals.timerExpired = frameLoop.timerExpired;
        signals.wakeAt = ui::ctx.wakeAt;
        signals.now = platform::now();
        signals.windowChanged = platform::input.windowChanged;
        signals.lastFrame = frameLoop.lastFrameTime;
        signals.refreshRate = platform::input.refreshRate;
        if (frameDue(signals)) {
            // Held back until its time, but input that comes meanwhile is
            // handled and gets its frame at once. The hidden run paces every
            // frame itself.
            const double startAt = hidden ? signals.now : frameStartTime(signals);
            if (startAt > signals.now) {
                platform::waitEvents(startAt - signals.now);
                continue;
            }
            if (hidden) paceHiddenFrame();
            gfx::waitForPresent();
            platform::pollEvents();
            if (platform::input.displayLost) continue;  // nothing to draw into any more
            drawFrame();
            gfx::present(true);
            screens::runPendingAction();
            continue;
        }
        if (signals.suspended) {
            // A minimised window draws nothing, but the model is still polled
            // on the wakes, so the game's end and a finished task are noticed
            // (and the window raised again after the game).
            frameLoop.timerExpired = false;
            if (busy(app) || platform::input.dirty) {
                platform::input.dirty = false;
                app.poll(platform::now());
                screens::restoreAfterGame(app);
            }
        }
        const double timeout =
            clampTimeout(idleTimeout(signals), busy(app), quitAfter, platform::now() - startTime);
        platform::waitEvents(timeout);
        frameLoop.timingValid = false;
        if (timeout >= 0 && !platform::input.suspended) frameLoop.timerExpired = true;
    }
}

bool frameDue(const FrameSignals& s) {
    if (s.suspended) return false;
    return s.dirty || s.extraFrames > 0 || s.animating || s.timerExpired ||
           (s.wakeAt > 0 && s.now >= s.wakeAt);
}

double frameStartTime(const FrameSignals& s) {
    if (s.windowChanged || !(s.lastFrame > 0)) return s.now;
    const double rate = s.refreshRate > 0 ? s.refreshRate : 60.0;
    return std::max(s.now, s.lastFrame + 1.0 / rate);
}

double idleTimeout(const FrameSignals& s) {
    if (s.suspended || !(s.wakeAt > 0)) return -1;
    return std::max(0.0, s.wakeAt - s.now);
}

double clampTimeout(double timeout, bool busyNow, double quitAfter, double elapsed) {
    if (busyNow) timeout = timeout < 0 ? 1.0 : std::min(timeout, 1.0);
    if (quitAfter > 0) {
        const double remaining = std::max(0.0, quitAfter - elapsed);
        timeout = timeout < 0 ? remaining : std::min(timeout, remaining);
    }
    return timeout;
}

const char* doctorRanText(bool doctorDone, bool doctorRunning, bool doctorFromCache) {
    return doctorDone && !doctorRunning && !doctorFromCache ? "to the end" : "on";
}

double drawFrame() {
    const double now = platform::now();
    const float rate = platform::input.refreshRate > 0 ? platform::input.refreshRate : 60.0f;
    double step;
    if (frameLoop.shot) {
        step = 1.0 / 60.0;
        const double next = frameLoop.virtualClock + step;
        frameLoop.virtualClock =
            frameLoop.shot->action.empty() ? next : std::max(platform::now(), next);
    } else {
        step = now - frameLoop.lastFrameTime;
        frameLoop.apartMs = static_cast<float>(1000.0 * step);
        if (!frameLoop.timingValid) step = 1.0 / rate;
    }
    frameLoop.lastFrameTime = now;
    frameLoop.timingValid = true;
    frameLoop.timerExpired = false;
    frameLoop.extraFrames = platform::input.dirty ? 1 : 0;
    platform::input.dirty = false;
    platform::input.windowChanged = false;

    const double frameTime = frameLoop.shot ? frameLoop.virtualClock : now;
    App& app = *frameLoop.app;
    app.poll(frameTime);

    const platform::InputState& in = platform::input;
    constexpr std::uint8_t kCtrlShift = platform::kModControl | platform::kModShift;
    if (in.pressed(platform::KeyCode::F11, kCtrlShift))
        frameLoop.statsOverlay = !frameLoop.statsOverlay;
    if (in.pressed(platform::KeyCode::F10, kCtrlShift)) gfx::markDeviceLost();

    text::resetAtlasIfNeeded();
    gfx::beginDrawList(static_cast<float>(in.width), static_cast<float>(in.height));
    ui::beginFrame(static_cast<float>(std::min(step, 0.1)), frameTime);
    screens::drawUi(app);
    if (frameLoop.statsOverlay) drawStatsPanel();
    ui::endFrame();
    platform::clearFrameInput();
    gfx::endDrawList();

    // A screenshot run rasterises only the frames it saves (rasteriseOwedFrame);
    // what the others put into the atlases waits in their dirty rectangles.
    frameLoop.renderMs = 0;
    frameLoop.rasterOwed = true;
    if (!frameLoop.shot || rasteriseEveryScreenshotFrame) rasteriseOwedFrame();
    const double frameEnd = platform::now();
    frameLoop.frameCount += 1;
    frameLoop.frameMs = static_cast<float>((frameEnd - now) * 1000.0);
    frameLoop.frameMsSum += frameLoop.frameMs;
    frameLoop.worstMs = std::max(frameLoop.worstMs, double(frameLoop.frameMs));
    return frameLoop.frameMs;
}

void rasteriseOwedFrame() {
    if (!frameLoop.rasterOwed) return;
    frameLoop.rasterOwed = false;
    const platform::InputState& in = platform::input;
    const double renderStart = platform::now();
    gfx::render(screens::backgroundColour(), in.width, in.height);
    const double ms = (platform::now() - renderStart) * 1000.0;
    frameLoop.renderMs += static_cast<float>(ms);
    frameLoop.renderMsSum += ms;
}

void redrawNow() {
    if (!frameLoop.app) return;
    gfx::waitForPresent();
    drawFrame();
    gfx::present(true);
}

int runGui(const ScreenshotOptions* shot, bool statsOverlay, bool hidden, double quitAfter) {
    const bool screenshot = shot != nullptr;
    // From the start: the PC check begins during init, and a signal that
    // killed the launcher outright would leave its children running.
    StopSignals stopSignals;
    auto app = std::make_unique<App>();
    std::string error;
    // The Python probe runs while the window, the renderer and the fonts
    // start; nothing of theirs needs its answer.
    if (!app->beginInit(error)) {
        reportStartError(screenshot, error);
        return 1;
    }
    frameLoop.app = app.get();
    frameLoop.shot = shot;
    frameLoop.statsOverlay = statsOverlay;
    // A signal caught so far ends the start here, as the loop would end.
    const auto stopped = [&] {
        const int sig = caughtStopSignal();
        if (sig == 0) return 0;
        stopTaskForSignal(*app);
        tearDown(app, screenshot);
        return 128 + sig;
    };
    if (const int status = stopped()) return status;

    // What may wait on a display server runs with the handler armed; what
    // reports a failure (a dialog of its own) runs after.
    bool windowOpened = true, started = false;
    {
        const ExitFromHandler exitFromHandler(*app);
        const platform::SurfaceTarget* target = nullptr;
        if (screenshot)
            prepareScreenshotWindow(*shot);
        else if (!platform::openWindow(kTitle, kWidth, kHeight, kMinWidth, kMinHeight, error))
            windowOpened = false;
        else if (!hidden)
            target = platform::surfaceTarget();
        if (windowOpened) {
            const int width = std::max(1, int(platform::input.width));
            const int height = std::max(1, int(platform::input.height));
            if (!gfx::initRenderer(target, width, height, error))
                gfx::destroyRenderer();
            else
                started = text::initFonts(error);
        }
    }
    if (!windowOpened) {
        platform::errorBox(i18n::translate(error));
        tearDown(app, true);
        return 1;
    }
    started = started && app->finishInit(error);
    if (const int status = stopped()) return status;
    if (!started) {
        reportStartError(screenshot, error);
        tearDown(app, screenshot);
        return 1;
    }
    if (screenshot) prepareScreenshotRun(*app, *shot);

    // The descriptor before the hook: a worker thread that wakes must find it.
    platform::createWakeDescriptor();
    Process::setWakeHook(platform::wake);
    platform::setRedrawCallback(redrawNow);
    ui::ctx.scale = platform::input.scale;

    screens::NavOptions nav;
    if (shot) {
        nav.screen = shot->screen;
        nav.demo = shot->demo;
        nav.clock = shot->clock;
    }
    nav.screenshot = screenshot;
    ui::ctx.now = screenshot ? 0 : platform::now();
    screens::resetNavigation(*app, nav);

    frameLoop.lastFrameTime = platform::now();
    gfx::waitForPresent();
    drawFrame();
    if (!screenshot) {
        gfx::present(true);
        if (!hidden) platform::showWindow();
    }

    const double cpuStart = platform::cpuSeconds();
    const double startTime = platform::now();
    const std::int64_t framesAtStart = frameLoop.frameCount;

    int status =
        screenshot ? captureLoop(*app, *shot) : runWindowLoop(*app, hidden, quitAfter, startTime);
    if (const int sig = caughtStopSignal()) status = 128 + sig;

    if (!screenshot && quitAfter > 0) {
        const double n = double(std::max<std::int64_t>(1, frameLoop.frameCount));
        std::printf(
            "frames drawn: %lld in %.1f s; frame %.3f ms average (renderer %.3f), %.3f ms worst; "
            "process CPU %.0f ms (doctor.py ran %s)\n",
            static_cast<long long>(frameLoop.frameCount - framesAtStart),
            platform::now() - startTime, frameLoop.frameMsSum / n, frameLoop.renderMsSum / n,
            frameLoop.worstMs, (platform::cpuSeconds() - cpuStart) * 1000.0,
            doctorRanText(app->doctorDone, app->doctorRunning, app->doctorFromCache));
        std::fflush(stdout);
    }
    if (screenshot && status == 0) status = screenshotStatus(*app);
    tearDown(app, screenshot);
    return status;
}

}  // namespace launcher
