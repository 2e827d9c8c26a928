/*
 * Holds the navigation record and turns a screen spec and the launcher's state into the root
 * screen to show. At the start of a run the record is replaced, then the demo and the spec are
 * applied to it. A spec goes through a table of handlers, which open a sheet or dialog or set
 * forcedRoot, and the root rule reads that value before it looks at the model. forcedRoot and
 * themeBlend lie outside the record, so replacing the record leaves them alone.
 */
#include "screens/nav.h"

#include "launcher/app.h"
#include "screens/backdrop_internal.h"
#include "screens/game_sheet_state.h"
#include "screens/screens_internal.h"
#include "screens/setup.h"
#include "screens/status.h"

#include <string_view>
#include <utility>

namespace screens {

NavState nav;
int forcedRoot = -1;
float themeBlend = -1;

namespace {

// The backup the "dialog:restore" screen asks about.
constexpr const char* kSampleBackup = "2026-10-31_21-04-12";

struct WordRow {
    std::string_view word;
    int value;
};

constexpr WordRow kSheetWords[] = {
    {.word = "saves", .value = Sheet::Saves},
    {.word = "settings", .value = Sheet::Settings},
    {.word = "help", .value = Sheet::Help},
};
constexpr WordRow kDialogWords[] = {
    {.word = "restore", .value = Dialog::RestoreBackup},
    {.word = "quit", .value = Dialog::StopAndClose},
    {.word = "cancel", .value = Dialog::StopTask},
};

template <std::size_t N>
int wordValue(const WordRow (&rows)[N], std::string_view word, int otherwise) {
    for (const WordRow& row : rows)
        if (row.word == word) return row.value;
    return otherwise;
}

// A screen that needs a task shows the demo build when the App has none.
void needTask(launcher::App& app) {
    if (!app.task) applyDemo(app, "running");
}

void openSetupScreen(launcher::App&, std::string_view sub) {
    openSetupStep(setupStepOfWord(sub));
    forcedRoot = Root::Setup;
}

void openHomeScreen(launcher::App&, std::string_view) {
    nav.setupForced = false;
    forcedRoot = Root::Home;
}

void openTaskScreen(launcher::App& app, std::string_view) {
    needTask(app);
    forcedRoot = Root::Task;
}

void openSheetScreen(launcher::App&, std::string_view sub) {
    // "game", a separator and a page name; "game" alone keeps the page.
    if (sub.starts_with("game")) {
        // The page name starts at index 5, after the four letters and the separator, so six
        // characters is the shortest text that names a page: "game:x" gives "x".
        if (sub.size() >= 6) setGameSheetPage(std::string(sub.substr(5)));
        openSheet(Sheet::GameSettings);
        return;
    }
    openSheet(wordValue(kSheetWords, sub, Sheet::BuildFolder));
}

void openDialogScreen(launcher::App& app, std::string_view sub) {
    const int dialog = wordValue(kDialogWords, sub, Dialog::StopTask);
    if (dialog == Dialog::RestoreBackup) nav.backupName = kSampleBackup;
    if (sub == "cancel") needTask(app);
    openDialog(dialog);
}

void openGalleryScreen(launcher::App&, std::string_view) {
    forcedRoot = Root::Gallery;
}

struct HeadRow {
    std::string_view head;
    void (*open)(launcher::App& app, std::string_view sub);
};

constexpr HeadRow kHeads[] = {
    {.head = "setup", .open = openSetupScreen},   {.head = "home", .open = openHomeScreen},
    {.head = "task", .open = openTaskScreen},     {.head = "sheet", .open = openSheetScreen},
    {.head = "dialog", .open = openDialogScreen}, {.head = "gallery", .open = openGalleryScreen},
};

}  // namespace

// The order counts: the handlers write to the record, so it is replaced first, and the demo
// precedes the spec so that needTask sees a task the demo has set. The root is computed last
// because both can change it.
void resetNavigation(launcher::App& app, const NavOptions& options) {
    nav = NavState{};
    nav.app = &app;
    nav.demo = options.demo;
    nav.screenshot = options.screenshot;
    nav.clockOffset = options.clock;
    nav.updateCheckStarted = options.screenshot;
    if (!nav.demo.empty()) applyDemo(app, nav.demo);
    if (!options.screen.empty()) openScreen(app, options.screen);
    // Equal values leave no earlier root to fade from.
    nav.root = nav.previousRoot = rootScreen(app);
    nav.rootChangedAt = nav.setupPageChangedAt = ui::ctx.animClock;
}

// Run after resetNavigation, this would drop the root that a spec had just forced.
void resetScreenMemory() {
    forcedRoot = -1;
    themeBlend = -1;
    taskScreenMemory = TaskScreenMemory{};
    gameSheet = GameSheetState{};
    wizardLastFrame = 0;
    wizardSlideDirection = 1;
    resetHomeArt();
    resetGallery();
    resetTitleBar();
}

void openScreen(launcher::App& app, const std::string& screen) {
    const std::size_t colon = screen.find(':');
    const std::string_view text = screen;
    const std::string_view head = text.substr(0, colon);
    // Without a colon, npos + 1 would wrap to 0 and pass the whole text as the sub part. Only the
    // first colon splits, so "sheet:game:x" hands on "game:x".
    const std::string_view sub =
        colon == std::string::npos ? std::string_view() : text.substr(colon + 1);
    for (const HeadRow& row : kHeads)
        if (row.head == head) row.open(app, sub);
}

// The first matching rule wins, so a task that shows its screen outranks setupForced, and a
// missing disc leads to setup before any check result is read.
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
