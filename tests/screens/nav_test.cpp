// The navigation record and the commands over an App in memory: quit and its
// question, the deferred action, toasts and the reset. The root rule and the
// opening commands are tables of the root pass's tests.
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
// The queue keeps the last three toasts, each with the time it was posted
// and its colour as posted: 0 is the success colour of the palette of that
// moment, kept when the theme changes later.
TEST_F(NavCore, ToastsKeepTheLastThreeWithTheirTimeAndColourAsPosted) {
    struct Push {
        const char* text;
        std::uint32_t colour;
        const ui::Palette* palette;  // in force when it is posted
        std::uint32_t kept;
    } const pushes[] = {
        {"one", 0, &ui::darkPalette, ui::darkPalette.success},
        {"two", 0x11223344, &ui::darkPalette, 0x11223344},
        {"three", 0, &ui::darkPalette, ui::darkPalette.success},
        {"four", 0, &ui::lightPalette, ui::lightPalette.success},
        {"five", ui::lightPalette.danger, &ui::lightPalette, ui::lightPalette.danger},
    };
    for (std::size_t i = 0; i < std::size(pushes); ++i) {
        SCOPED_TRACE(pushes[i].text);
        ui::palette = *pushes[i].palette;
        ui::ctx.now = 10.5 + double(i);
        screens::pushToast(pushes[i].text, pushes[i].colour);
        const std::size_t first = i < 3 ? 0 : i - 2;
        ASSERT_EQ(screens::nav.toasts.size(), i + 1 - first);
        for (std::size_t k = first; k <= i; ++k) {
            const screens::Toast& t = screens::nav.toasts[k - first];
            EXPECT_EQ(t.text, pushes[k].text);
            EXPECT_EQ(t.colour, pushes[k].kept) << pushes[k].text;
            EXPECT_EQ(t.time, 10.5 + double(k)) << pushes[k].text;
        }
    }
    ui::palette = ui::darkPalette;
    ui::ctx.now = 0;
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

}  // namespace
