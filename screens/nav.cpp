#include "screens/nav.h"

#include "launcher/app.h"
#include "platform/window.h"
#include "screens/status.h"
#include "ui/palette.h"

#include <utility>

namespace screens {

NavState nav;

void resetNavigation(launcher::App& app, const NavOptions& options) {
    nav = NavState{};
    nav.app = &app;
    nav.demo = options.demo;
    nav.screenshot = options.screenshot;
    nav.clockOffset = options.clock;
    if (!options.screen.empty()) openScreen(app, options.screen);
}

void openScreen(launcher::App&, const std::string&) {
    // The screen specifications arrive with the screens they open.
}

void drawUi(launcher::App& app) {
    nav.app = &app;
    ui::palette = isDark(app) ? ui::darkPalette : ui::lightPalette;
    restoreAfterGame(app);
}

void requestQuit(const launcher::App& app) {
    if (app.task && !app.task->done && showsTaskScreen(*app.task))
        nav.dialog = Dialog::StopAndClose;
    else
        nav.quit = true;
}

bool quitRequested() {
    return nav.quit;
}

void runPendingAction() {
    if (!nav.pendingAction) return;
    std::function<void()> action = std::move(nav.pendingAction);
    nav.pendingAction = nullptr;
    action();
}

std::uint32_t backgroundColour() {
    return ui::palette.background;
}

void restoreAfterGame(const launcher::App& app) {
    if (nav.wasPlaying && !app.gameRunning && nav.minimizedForGame) {
        platform::activateWindow();
        nav.minimizedForGame = false;
    }
    nav.wasPlaying = app.gameRunning;
}

}  // namespace screens
