// The root UI pass: the one place that calls every screen, in drawing order
// (backdrop, title bar, the outgoing root during a cross-fade, the root,
// the sheet, the dialogs, the toasts), after turning the frame's model events
// and global keys into navigation.
#include "launcher/app.h"
#include "platform/window.h"
#include "screens/game_sheet_state.h"
#include "screens/nav.h"
#include "screens/screens_internal.h"
#include "screens/status.h"
#include "ui/palette.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace screens {

namespace {

using platform::KeyCode;

using RootBody = void (*)(Vec2 origin, Vec2 size);

struct RootRow {
    int root;
    RootBody draw;
};

// The root screens the pass draws in the content area below the title bar.
constexpr RootRow kRootScreens[] = {
    {.root = Root::Setup, .draw = drawSetup},
    {.root = Root::Home, .draw = drawHome},
    {.root = Root::Task, .draw = drawTaskScreen},
};

// The cross-fade of the outgoing root, seconds.
constexpr double kCrossFade = 0.22;

void drawRoot(int root, Vec2 origin, Vec2 size) {
    for (const RootRow& row : kRootScreens)
        if (row.root == root) row.draw(origin, size);
}

bool pressed(KeyCode key) {
    return platform::input.pressed(key);
}

// A jump on the first frame, so the launcher does not fade in from the wrong
// theme; then an exponential glide.
void blendTheme(const launcher::App& app) {
    const float target = isDark(app) ? 1.0f : 0.0f;
    if (!(themeBlend >= 0)) themeBlend = target;
    ui::smoothTo(themeBlend, target, 14);
    ui::palette = ui::blendPalette(std::clamp(themeBlend, 0.0f, 1.0f));
}

void takeDroppedDisc(launcher::App& app) {
    const auto& dropped = platform::input.droppedFiles;
    if (dropped.empty()) return;
    const std::filesystem::path path = dropped.front();
    app.setIso(path, false);
    if (app.disc.ok)
        pushToast("Disc verified: " + path.filename().string(), 0);
    else
        openSetupStep(SetupStep::Disc);
}

void toastNotice(const launcher::App& app) {
    const launcher::Notice& notice = app.notice;
    if (notice.text.empty()) return;
    if (notice.text == nav.lastNotice && notice.time == nav.lastNoticeTime) return;
    nav.lastNotice = notice.text;
    nav.lastNoticeTime = notice.time;
    pushToast(notice.text, 0);
}

// Once per run, after the first fresh PC check of a packaged release. Only
// without any task: starting one deletes a finished task, and with it a
// failure or a report the user has not seen yet.
void startUpdateCheck(launcher::App& app) {
    if (!app.isReleaseInstall() || nav.updateCheckStarted || !app.checkUpdates) return;
    if (!app.doctorDone || app.doctorFromCache || app.task) return;
    nav.updateCheckStarted = true;
    app.checkForUpdates(true);
}

void answerBuildFolderCheck(const launcher::App& app) {
    if (!nav.checkBuildDirAnswer || (app.task && !app.task->done)) return;
    nav.checkBuildDirAnswer = false;
    if (launcher::hasMember(app.buildDirCheck, "path")) nav.dialog = Dialog::BuildFolder;
}

void globalKeys(const launcher::App& app) {
    const platform::InputState& in = platform::input;
    if (pressed(KeyCode::Escape) && !isCapturingKey()) {
        if (nav.dialog != Dialog::None)
            nav.dialog = Dialog::None;
        else if (nav.sheet != Sheet::None)
            nav.sheet = Sheet::None;
        else if (nav.setupForced && nav.root == Root::Setup)
            nav.setupForced = false;
    }
    // F1 is a game key too: during a capture it is the binding.
    if (pressed(KeyCode::F1) && !isCapturingKey())
        nav.sheet = nav.sheet == Sheet::Help ? Sheet::None : Sheet::Help;
    endCaptureOutsideSheet();
    if (in.pressed(KeyCode::L, platform::kModControl) && app.task) nav.logDetails = !nav.logDetails;
    if (in.pressed(KeyCode::F12, platform::kModControl | platform::kModShift)) forcedRoot = -1;
}

// The "count" demo: a build whose counter climbs every 0.8 s. A task with a
// process is a real one that the demo left running (a first install): its
// count is its own.
void tickDemo(launcher::App& app) {
    if (nav.demo != "count" || !app.task || app.task->done || app.task->process) return;
    launcher::Task& task = *app.task;
    // Whole ticks, bounded so that the products below stay in range.
    const std::int64_t n =
        static_cast<std::int64_t>(std::clamp(std::floor(ui::ctx.now / 0.8), 0.0, 1e9));
    const std::int64_t climbed = n * task.total / 100 + 1180;
    task.progress = static_cast<int>(std::min<std::int64_t>(task.total, climbed));
    ui::requestWakeAt(static_cast<double>(n + 1) * 0.8);
}

void followRoot(const launcher::App& app) {
    const int root = rootScreen(app);
    if (root == nav.root) return;
    nav.previousRoot = nav.root;
    nav.root = root;
    nav.rootChangedAt = ui::ctx.animClock;
    nav.logDetails = false;
    if (root == Root::Task) {
        nav.setupForced = false;
        nav.setupStep = SetupStep::None;
    }
}

// The outgoing root fades out and rises by up to 10 logical pixels; it takes
// no input.
void drawOutgoingRoot(Vec2 origin, Vec2 size) {
    if (ui::ctx.motion <= 0 || nav.previousRoot == nav.root) return;
    const double t = (ui::ctx.animClock - nav.rootChangedAt) / kCrossFade;
    if (!(t < 1)) return;
    ui::requestFrame();
    ui::beginDisabled();
    const double u = 1 - std::clamp(t, 0.0, 1.0);
    const float e = static_cast<float>(1 - u * u * u);
    gfx::pushOpacity(1 - e);
    gfx::pushOffset(0, -std::round(ui::ctx.scale * 10 * e));
    drawRoot(nav.previousRoot, origin, size);
    gfx::popOffset();
    gfx::popOpacity();
    ui::endDisabled();
}

}  // namespace

void drawUi(launcher::App& app) {
    nav.app = &app;
    ui::ctx.motion = app.reduceMotion ? 0.0f : 1.0f;
    blendTheme(app);
    takeDroppedDisc(app);
    toastNotice(app);
    restoreAfterGame(app);
    startUpdateCheck(app);
    answerBuildFolderCheck(app);
    globalKeys(app);
    tickDemo(app);

    const Vec2 window{static_cast<float>(std::max(0, platform::input.width)),
                      static_cast<float>(std::max(0, platform::input.height))};
    if (forcedRoot == Root::Gallery) {
        drawBackdrop(false, {}, window, 0);
        const float top = std::min(window.y, drawTitleBar({}, window));
        drawGallery({0, top}, {window.x, window.y - top});
        drawToasts({}, window);
        return;
    }
    followRoot(app);
    ui::smoothTo(nav.homeBlend, nav.root == Root::Home ? 1.0f : 0.0f, 3.5f);
    drawBackdrop(!app.gameRunning, {}, window, nav.homeBlend);
    const float top = std::min(window.y, drawTitleBar({}, window));
    const Vec2 contentOrigin{0, top}, contentSize{window.x, window.y - top};
    drawOutgoingRoot(contentOrigin, contentSize);
    drawRoot(nav.root, contentOrigin, contentSize);
    drawSheet({}, window);
    drawDialogs({}, window);
    drawToasts({}, window);
}

void restoreAfterGame(const launcher::App& app) {
    if (nav.wasPlaying && !app.gameRunning && nav.minimizedForGame) {
        platform::activateWindow();
        nav.minimizedForGame = false;
    }
    nav.wasPlaying = app.gameRunning;
}

}  // namespace screens
