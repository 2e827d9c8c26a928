// The navigation record and the commands over an App in memory: quit and its
// question, the deferred action, toasts, sheets and setup steps, the reset
// and the rule that picks the root screen.
#include "launcher/app.h"
#include "screens/nav.h"
#include "screens/status.h"
#include "tests/screens/reports.h"
#include "ui/core.h"
#include "ui/palette.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using launcher::Json;

class NavCore : public testing::Test {
protected:
    void SetUp() override { screens::resetNavigation(app, {}); }
    launcher::App app;
};

TEST_F(NavCore, QuitAsksFirstOnlyWhileATaskShowsTheTaskScreen) {
    struct Row {
        const char* kind;
        bool hasTask, done;
        bool quits;
    } rows[] = {
        {"", false, false, true},       {"build", true, false, false}, {"build", true, true, true},
        {"backup", true, false, true},  // a background kind quits at once
        {"update", true, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.kind);
        screens::resetNavigation(app, {});
        app.task.reset();
        if (r.hasTask) {
            app.task = std::make_unique<launcher::Task>();
            app.task->kind = r.kind;
            app.task->done = r.done;
        }
        screens::requestQuit(app);
        EXPECT_EQ(screens::quitRequested(), r.quits);
        EXPECT_EQ(screens::nav.dialog,
                  r.quits ? int(screens::Dialog::None) : int(screens::Dialog::StopAndClose));
    }
    app.task.reset();
}

TEST_F(NavCore, DeferredActionRunsOnceAndMayDeferAnother) {
    int first = 0, second = 0;
    screens::nav.pendingAction = [&] {
        ++first;
        screens::nav.pendingAction = [&] { ++second; };
    };
    screens::runPendingAction();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    ASSERT_TRUE(bool(screens::nav.pendingAction));
    screens::runPendingAction();
    screens::runPendingAction();  // nothing pending: nothing happens
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}
TEST_F(NavCore, ToastsKeepTheLastThreeAndTheirColourAsPosted) {
    ui::palette = ui::darkPalette;
    ui::ctx.now = 12.5;
    screens::pushToast("one", 0);
    screens::pushToast("two", 0x11223344);
    screens::pushToast("three", 0);
    // Posted with colour 0 in the dark theme: a switch to light keeps it.
    ui::palette = ui::lightPalette;
    screens::pushToast("four", 0);
    ASSERT_EQ(screens::nav.toasts.size(), 3u);
    EXPECT_EQ(screens::nav.toasts[0].text, "two");
    EXPECT_EQ(screens::nav.toasts[0].colour, 0x11223344u);
    EXPECT_EQ(screens::nav.toasts[1].text, "three");
    EXPECT_EQ(screens::nav.toasts[1].colour, ui::darkPalette.success);
    EXPECT_EQ(screens::nav.toasts[2].text, "four");
    EXPECT_EQ(screens::nav.toasts[2].colour, ui::lightPalette.success);
    EXPECT_EQ(screens::nav.toasts[2].time, 12.5);
    ui::ctx.now = 0;
}

TEST_F(NavCore, SheetsDialogsAndSetupSteps) {
    screens::nav.backupListRequested = true;
    screens::openSheet(screens::Sheet::Settings);
    EXPECT_EQ(screens::nav.sheet, screens::Sheet::Settings);
    EXPECT_TRUE(screens::nav.backupListRequested);  // only Saves asks for the list again
    screens::openSheet(screens::Sheet::Saves);
    EXPECT_EQ(screens::nav.sheet, screens::Sheet::Saves);
    EXPECT_FALSE(screens::nav.backupListRequested);
    screens::openDialog(screens::Dialog::RestoreBackup);
    EXPECT_EQ(screens::nav.dialog, screens::Dialog::RestoreBackup);
    screens::openSetupStep(screens::SetupStep::Disc);
    EXPECT_TRUE(screens::nav.setupForced);
    EXPECT_EQ(screens::nav.setupStep, screens::SetupStep::Disc);
    EXPECT_EQ(screens::nav.sheet, screens::Sheet::None);
}

TEST_F(NavCore, ResetStartsAFreshRecordForTheRun) {
    screens::pushToast("old", 0);
    screens::nav.dialog = screens::Dialog::StopTask;
    screens::nav.pendingAction = [] {};
    ui::ctx.animClock = 3.25;
    screens::resetNavigation(app, {.demo = "count", .screenshot = true, .clock = 7});
    EXPECT_EQ(screens::nav.app, &app);
    EXPECT_EQ(screens::nav.demo, "count");
    EXPECT_TRUE(screens::nav.screenshot);
    EXPECT_EQ(screens::nav.clockOffset, 7);
    EXPECT_TRUE(screens::nav.updateCheckStarted);  // a screenshot run never checks
    EXPECT_TRUE(screens::nav.toasts.empty());
    EXPECT_EQ(screens::nav.dialog, screens::Dialog::None);
    EXPECT_FALSE(bool(screens::nav.pendingAction));
    // No cross-fade at the start: the previous root is the root.
    EXPECT_EQ(screens::nav.previousRoot, screens::nav.root);
    EXPECT_EQ(screens::nav.rootChangedAt, 3.25);
    EXPECT_EQ(screens::nav.setupPageChangedAt, 3.25);
    ui::ctx.animClock = 0;
}

TEST_F(NavCore, RootRule) {
    using screens::Root;
    struct Row {
        const char* name;
        int forced;
        const char* task;  // null: none
        bool setupForced;
        bool discOk;
        bool doctorDone;
        const char* report;  // null: no object
        int root;
    };
    constexpr const char* kPlay = R"({"next":"play","build":{"built":true}})";
    const Row rows[] = {
        {"a forced root wins", Root::Gallery, "build", true, false, true, kPlay, Root::Gallery},
        {"a task that takes the screen", -1, "build", true, false, true, kPlay, Root::Task},
        {"a background task does not", -1, "backup", false, true, true, kPlay, Root::Home},
        {"setup forced", -1, nullptr, true, true, true, kPlay, Root::Setup},
        {"no verified disc", -1, nullptr, false, false, true, kPlay, Root::Setup},
        {"no check result yet", -1, nullptr, false, true, false, nullptr, Root::Home},
        {"the check failed", -1, nullptr, false, true, true, nullptr, Root::Home},
        {"tools missing", -1, nullptr, false, true, true, R"({"next":"tools"})", Root::Setup},
        {"processor too old", -1, nullptr, false, true, true, R"({"next":"play","cpu":{}})",
         Root::Setup},
        {"never built", -1, nullptr, false, true, true, R"({"next":"build"})", Root::Setup},
        {"built, needs a rebuild", -1, nullptr, false, true, true,
         R"({"next":"build","build":{"built":true}})", Root::Home},
        {"ready to play", -1, nullptr, false, true, true, kPlay, Root::Home},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        screens::resetNavigation(app, {});
        screens::forcedRoot = r.forced;
        app.task.reset();
        if (r.task) {
            app.task = std::make_unique<launcher::Task>();
            app.task->kind = r.task;
        }
        screens::nav.setupForced = r.setupForced;
        app.disc.ok = r.discOk;
        app.doctorDone = r.doctorDone;
        app.doctor = r.report ? Json::parse(r.report) : Json();
        EXPECT_EQ(screens::rootScreen(app), r.root);
    }
    screens::forcedRoot = -1;
    app.task.reset();
}

}  // namespace
