// The commands through which the screens change navigation and start things:
// toasts, sheets, dialogs and setup steps, play, quit, restart, and the two
// file choosers, which open after the frame as a deferred action.
#include "launcher/app.h"
#include "platform/window.h"
#include "screens/nav.h"
#include "screens/status.h"
#include "ui/palette.h"

#include <string>
#include <utility>

namespace screens {

void pushToast(const std::string& text, std::uint32_t colour) {
    // Resolved now, so a later theme change does not recolour a queued toast.
    if (colour == 0) colour = ui::palette.success;
    nav.toasts.push_back({.text = text, .time = ui::ctx.now, .colour = colour});
    if (nav.toasts.size() > kMaxToasts) nav.toasts.erase(nav.toasts.begin());
}

void toastWriteError(const std::string&) {
    // The text and colour arrive with the settings sheet.
}

void toastTaskBusy(const launcher::App&) {
    // The text and colour arrive with the navigation commands.
}

void play(launcher::App& app) {
    if (app.task && app.task->done) app.task.reset();
    std::string error;
    if (!app.launchGame(error)) {
        pushToast(error, ui::palette.danger);
        return;
    }
    nav.gameErrorDismissed = false;
    if (nav.screenshot) return;
    if (app.afterLaunch == "close") {
        nav.quit = true;
    } else if (app.afterLaunch == "minimize") {
        platform::minimizeWindow();
        nav.minimizedForGame = true;
    }
}

void restartIntoNewLauncher(launcher::App&) {
    // Arrives with the screens that offer it.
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

void openSheet(int sheet) {
    nav.sheet = sheet;
    if (sheet == Sheet::GameSettings && nav.app) nav.app->gameSettings.open(nav.app->buildDir);
    if (sheet == Sheet::Saves) nav.backupListRequested = false;
}

void openDialog(int dialog) {
    nav.dialog = dialog;
}

void openSetupStep(int step) {
    nav.setupForced = true;
    nav.setupStep = step;
    nav.sheet = Sheet::None;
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

void chooseIso() {
    // Arrives with the Disc step.
}

void chooseBuildDir(const std::filesystem::path&) {
    // Arrives with the build-folder panel.
}

}  // namespace screens
