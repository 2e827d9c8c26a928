// The commands through which the screens change navigation and start things:
// toasts, sheets, dialogs and setup steps, play, quit, restart, and the two
// file choosers, which open after the frame as a deferred action.
#include "i18n/i18n.h"
#include "launcher/app.h"
#include "platform/dialogs.h"
#include "platform/window.h"
#include "screens/nav.h"
#include "screens/status.h"
#include "ui/palette.h"

#include <string>
#include <utility>
#include <vector>

namespace screens {

// The disc-image chooser's filters, English; translated when the dialog opens.
const platform::FileFilter isoFilters[] = {
    {.name = "PS2 disc image (*.iso)", .pattern = "*.iso"},
    {.name = "All files", .pattern = "*"},
};

namespace {

// The launcher keeps the build folder in a marker file whose reader trims
// both ends: a folder named with a blank there would be lost at the next
// start, and the game would be built somewhere else.
constexpr const char* kFolderEdgeBlank =
    "The folder's path begins or ends with a blank, which the launcher cannot keep; rename the "
    "folder or choose another one.";

bool blankAtAnEnd(const std::string& path) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    return !path.empty() && (blank(path.front()) || blank(path.back()));
}

bool taskRunning(const launcher::App& app) {
    return app.task && !app.task->done;
}

void runIsoChooser() {
    const std::string title = i18n::translate("Choose your CRN: Harbor Bay Tales disc image");
    std::vector<std::string> names;
    for (const platform::FileFilter& f : isoFilters) names.push_back(i18n::translate(f.name));
    std::vector<platform::FileFilter> filters;
    for (std::size_t i = 0; i < names.size(); ++i)
        filters.push_back({.name = names[i].c_str(), .pattern = isoFilters[i].pattern});
    std::string path;
    if (!platform::openFileDialog(path, title.c_str(), filters) || !nav.app) return;
    nav.app->setIso(path, false);
    if (!nav.app->disc.ok) openSetupStep(SetupStep::Disc);
}

void runFolderChooser(const std::filesystem::path& start) {
    const std::string title = i18n::translate("Choose where the game is built");
    std::string folder;
    if (!platform::fileDialog(platform::FileDialogMode::Folder, folder, title.c_str(), {},
                              start.string(), nullptr) ||
        !nav.app) {
        return;
    }
    launcher::App& app = *nav.app;
    if (blankAtAnEnd(folder)) {
        pushToast(kFolderEdgeBlank, ui::palette.warning);
        return;
    }
    // Another task would make the check a silent no-op, and the chosen folder
    // would be forgotten without a word.
    if (taskRunning(app)) {
        toastTaskBusy(app);
        return;
    }
    app.checkBuildDir(folder);
    nav.checkBuildDirAnswer = app.task && app.task->kind == "build_dir_check";
}

}  // namespace

void pushToast(const std::string& text, std::uint32_t colour) {
    // Resolved now, so a later theme change does not recolour a queued toast.
    if (colour == 0) colour = ui::palette.success;
    nav.toasts.push_back({.text = text, .time = ui::ctx.now, .colour = colour});
    if (nav.toasts.size() > kMaxToasts) nav.toasts.erase(nav.toasts.begin());
}

void toastWriteError(const std::string& error) {
    pushToast("Could not save the settings: " + error, ui::palette.danger);
}

void toastTaskBusy(const launcher::App& app) {
    const std::string title = app.task ? app.task->title : std::string();
    pushToast("\"" + title + "\" is still running: try again once it has ended.",
              ui::palette.warning);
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
    } else if (app.afterLaunch == "minimize" && platform::canActivateWindow()) {
        // Only where the window can be raised again when the game ends;
        // elsewhere it stays, as with "stay".
        platform::minimizeWindow();
        nav.minimizedForGame = true;
    }
}

void restartIntoNewLauncher(launcher::App& app) {
    if (nav.screenshot) return;
    std::string error;
    if (!app.startNewLauncher(error)) {
        pushToast("Could not start the new launcher: " + error +
                      ". Close this one and start it again.",
                  ui::palette.danger);
        return;
    }
    if (app.task && app.task->done) app.task.reset();
    nav.quit = true;
}

void requestQuit(const launcher::App& app) {
    if (taskRunning(app) && showsTaskScreen(*app.task))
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
    nav.pendingAction = runIsoChooser;
}

void chooseBuildDir(const std::filesystem::path& start) {
    nav.pendingAction = [start] { runFolderChooser(start); };
}

}  // namespace screens
