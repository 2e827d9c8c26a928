#include "screens/nav.h"

#include "launcher/app.h"
#include "screens/screens_internal.h"
#include "screens/status.h"

#include <utility>

namespace screens {

NavState nav;
int forcedRoot = -1;
float themeBlend = -1;

void resetNavigation(launcher::App& app, const NavOptions& options) {
    nav = NavState{};
    nav.app = &app;
    nav.demo = options.demo;
    nav.screenshot = options.screenshot;
    nav.clockOffset = options.clock;
    nav.updateCheckStarted = options.screenshot;
    if (!nav.demo.empty()) applyDemo(app, nav.demo);
    if (!options.screen.empty()) openScreen(app, options.screen);
    nav.root = nav.previousRoot = rootScreen(app);
    nav.rootChangedAt = nav.setupPageChangedAt = ui::ctx.animClock;
}

void openScreen(launcher::App&, const std::string&) {
    // The screen specifications arrive with the screens they open.
}

int rootScreen(const launcher::App& app) {
    if (forcedRoot >= 0) return forcedRoot;
    if (app.task && showsTaskScreen(*app.task)) return Root::Task;
    if (nav.setupForced) return Root::Setup;
    if (!app.disc.ok) return Root::Setup;
    if (!app.doctorDone) return Root::Home;
    if (!app.doctorRunning && app.doctor.type != launcher::Json::Type::Object) return Root::Home;
    const std::string next = app.nextStep();
    if (next == "tools" || cpuTooOld(app)) return Root::Setup;
    if (next != "build") return Root::Home;
    return launcher::isTrue(app.doctor["build"]["built"]) ? Root::Home : Root::Setup;
}

}  // namespace screens
