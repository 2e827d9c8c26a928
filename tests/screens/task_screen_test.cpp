// The task screen on tasks the test fills by hand: the state word, the
// detail line, the percentage and bar, the stage icons, the footer's buttons,
// the log panel's spring, the entrance of a finished task's card, and input
// the scripts may send (wild counts, hundreds of stages, a huge log).
#include "gfx/draw_list.h"
#include "launcher/app.h"
#include "screens/nav.h"
#include "screens/screens_internal.h"
#include "tests/screens/screen_world.h"
#include "ui/palette.h"
#include "ui/scroll.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

using launcher::Task;
using screentest::World;
using ui::Vec2;

constexpr Vec2 kOrigin{0, 40}, kSize{1100, 660};

class TaskScreen : public ::testing::Test {
protected:
    static void SetUpTestSuite() { World::useFonts(); }
    void SetUp() override {
        ASSERT_TRUE(world.ready());
        screens::nav.root = screens::Root::Task;
        screens::taskScreenMemory = {};
        ui::scrollStates.clear();
    }

    Task& task(const std::string& kind) {
        world.app.task = std::make_unique<Task>();
        Task& t = *world.app.task;
        t.kind = kind;
        t.title = "Building the game";
        t.start = world.now - 5;
        return t;
    }
    void draw(int frames = 1, Vec2 size = kSize) {
        world.frames(frames, [size] { screens::drawTaskScreen(kOrigin, size); });
    }
    bool drawn(std::string_view label) const {
        for (const ui::ItemRecord& r : ui::itemLog.items)
            if (r.label == label) return true;
        return false;
    }
    static float stateValue(ui::Id id) {
        const auto it = ui::widgetStates.find(id);
        return it == ui::widgetStates.end() ? -1 : it->second.value;
    }
    static int stageIcon(int index) {
        const auto it = ui::widgetStates.find(ui::idOf("#stage", index));
        return it == ui::widgetStates.end() ? -1 : it->second.current;
    }

    World world;
};

TEST(TaskScreenTexts, StateWordByHowTheTaskEnded) {
    struct Case {
        bool done, cancelled;
        int exitCode;
        const char* error;
        const char* word;
    } cases[] = {
        {false, false, 0, "", "IN PROGRESS"},
        {false, true, 0, "", "IN PROGRESS"},
        {true, true, 1, "", "STOPPED"},
        {true, false, 1, "", "DIDN'T WORK"},
        {true, false, 0, "disk_full", "DIDN'T WORK"},
        {true, false, 0, "", "DONE"},
    };
    for (const Case& c : cases) {
        Task t;
        t.done = c.done;
        t.cancelled = c.cancelled;
        t.exitCode = c.exitCode;
        t.error = c.error;
        EXPECT_STREQ(screens::taskStateWord(t), c.word)
            << c.done << c.cancelled << c.exitCode << c.error;
    }
}

TEST(TaskScreenTexts, DetailLineJoinsItsPiecesWithTheSeparator) {
    struct Case {
        int progress, total, eta;
        const char* note;
        const char* line;
    } cases[] = {
        {0, 0, -1, "", "5s so far"},
        {0, 0, 40, "compiling", "5s so far"},
        {0, 0, -1, "linking", "5s so far  ·  one long step: the whole game is optimised at once"},
        {12, 340, 75, "compiling",
         "5s so far  ·  12 of 340 steps  ·  about 1m 15s left in this step"},
        {1, 3, -1, "linking", "5s so far  ·  longer than the last time"},
        {1, 3, -1, "packing", "5s so far"},
        {12, 340, -1, "compiling", "5s so far  ·  12 of 340 steps"},
        // The steps piece keeps the numbers as the script sent them.
        {-5, 10, -1, "compiling", "5s so far  ·  -5 of 10 steps"},
        {500, 10, 0, "compiling", "5s so far  ·  500 of 10 steps  ·  about 0s left in this step"},
    };
    for (const Case& c : cases) {
        Task t;
        t.progress = c.progress;
        t.total = c.total;
        t.eta = c.eta;
        t.note = c.note;
        EXPECT_EQ(screens::taskDetailLine(t, 5.7), c.line) << c.progress << "/" << c.total;
    }
}

// The big number and the bar stay on their scales whatever the counts.
TEST_F(TaskScreen, PercentAndBarStayOnTheirScales) {
    struct Case {
        int progress, total, percent;
        float bar;
    } cases[] = {
        {1, 3, 33, 1.0f / 3}, {0, 10, 0, 0},        {10, 10, 100, 1},   {-5, 10, 0, 0},
        {500, 10, 100, 1},    {INT_MAX, 1, 100, 1}, {INT_MIN, 1, 0, 0}, {INT_MAX, INT_MAX, 100, 1},
    };
    for (const Case& c : cases) {
        Task& t = task("build");
        t.progress = c.progress;
        t.total = c.total;
        ui::widgetStates.clear();  // fresh widgets show their value at once
        draw();
        EXPECT_EQ(stateValue(ui::idOf("#pct")), float(c.percent)) << c.progress << "/" << c.total;
        EXPECT_NEAR(stateValue(ui::idOf("#bar")), c.bar, 1e-6) << c.progress << "/" << c.total;
        EXPECT_EQ(screens::percentOf(c.progress, c.total), c.percent);
    }
}

TEST_F(TaskScreen, StageIconsFollowTheTasksEnd) {
    using S = ui::Status;
    struct Case {
        bool done, cancelled;
        int exitCode;
        S last;
    } cases[] = {
        {false, false, 0, S::Running},
        {true, false, 2, S::Failed},
        {true, true, 0, S::Missing},
        {true, false, 0, S::Good},
    };
    for (const Case& c : cases) {
        Task& t = task("build");
        t.stages = {{.id = "a", .title = "Preparing", .start = 1, .end = 3},
                    {.id = "b", .title = "Zedavoiling", .start = 3, .end = 78},
                    {.id = "c", .title = "Compiling", .start = 78, .end = 0}};
        t.done = c.done;
        t.cancelled = c.cancelled;
        t.exitCode = c.exitCode;
        ui::widgetStates.clear();
        draw();
        EXPECT_EQ(stageIcon(0), int(S::Good));
        EXPECT_EQ(stageIcon(1), int(S::Good));
        EXPECT_EQ(stageIcon(2), int(c.last)) << c.done << c.cancelled << c.exitCode;
    }
}

TEST_F(TaskScreen, FooterButtonsByTheTasksState) {
    struct Case {
        const char* kind;
        bool done, cancelled;
        int exitCode;
        bool details, cancel, stopping;
    } cases[] = {
        {"build", false, false, 0, true, true, false},
        {"build", false, true, 0, true, false, true},
        {"install", false, false, 0, true, false, false},
        {"build", true, false, 0, true, false, false},
        {"build", true, false, 1, false, false, false},
    };
    for (const Case& c : cases) {
        Task& t = task(c.kind);
        t.done = c.done;
        t.cancelled = c.cancelled;
        t.exitCode = c.exitCode;
        draw();
        SCOPED_TRACE(std::string(c.kind) + (c.done ? " done" : "") +
                     (c.cancelled ? " cancelled" : ""));
        EXPECT_EQ(drawn("Show details"), c.details);
        EXPECT_EQ(drawn("Cancel"), c.cancel);
        EXPECT_EQ(drawn("Stopping..."), c.stopping);
        if (c.stopping) {
            EXPECT_FALSE(world.item("Stopping...").enabled);
        }
    }
}

TEST_F(TaskScreen, CancelAsksFirst) {
    task("build");
    draw();
    ASSERT_TRUE(world.click("Cancel", [] { screens::drawTaskScreen(kOrigin, kSize); }));
    EXPECT_EQ(screens::nav.dialog, screens::Dialog::StopTask);
    EXPECT_FALSE(world.app.task->cancelled);  // the dialog stops it, not the button
}

TEST_F(TaskScreen, ShowDetailsSlidesThePanelOpenAndShut) {
    task("build");
    draw();
    EXPECT_EQ(screens::taskScreenMemory.detailsPanel.x, 0);
    ASSERT_TRUE(world.click("Show details", [] { screens::drawTaskScreen(kOrigin, kSize); }));
    EXPECT_TRUE(screens::nav.logDetails);
    draw();
    const float early = screens::taskScreenMemory.detailsPanel.x;
    EXPECT_GT(early, 0);
    EXPECT_LT(early, 1);
    EXPECT_TRUE(ui::ctx.animating);
    draw(120);
    EXPECT_EQ(screens::taskScreenMemory.detailsPanel.x, 1);
    EXPECT_FALSE(ui::ctx.animating && screens::taskScreenMemory.detailsPanel.v != 0);
    ASSERT_TRUE(world.click("Hide details", [] { screens::drawTaskScreen(kOrigin, kSize); }));
    EXPECT_FALSE(screens::nav.logDetails);
    // With motion off the panel jumps.
    platform::input.reduceMotion = true;
    draw();
    EXPECT_EQ(screens::taskScreenMemory.detailsPanel.x, 0);
}

TEST_F(TaskScreen, AFinishedTaskFirstSeenDoneShowsItsCardAtRest) {
    Task& t = task("build");
    t.done = true;
    t.exitCode = 1;
    draw();
    EXPECT_LE(screens::taskScreenMemory.taskEndSeenAt, ui::ctx.animClock - 10 + 1e-9);
    // A task seen running gets its end time in the frame it is seen done.
    Task& running = task("build");
    draw(3);
    EXPECT_EQ(screens::taskScreenMemory.taskEndSeenAt, -1);
    running.done = true;
    draw();
    EXPECT_DOUBLE_EQ(screens::taskScreenMemory.taskEndSeenAt, ui::ctx.animClock);
}

// A task made where the last one was (Try again deletes the old task and
// makes the new one at once) is still a new task: its card enters and shakes.
TEST_F(TaskScreen, ANewTaskAtTheOldOnesAddressIsNew) {
    Task& t = task("build");
    t.done = true;
    t.exitCode = 1;
    draw(60);
    const double atRest = screens::taskScreenMemory.taskEndSeenAt;
    EXPECT_LT(atRest, ui::ctx.animClock - 5);
    Task* place = world.app.task.get();
    place->~Task();
    Task* again = new (place) Task();
    again->kind = "build";
    ASSERT_EQ(world.app.task.get(), again);
    draw(3);
    EXPECT_EQ(screens::taskScreenMemory.taskEndSeenAt, -1);
    again->done = true;
    again->exitCode = 1;
    draw();
    EXPECT_DOUBLE_EQ(screens::taskScreenMemory.taskEndSeenAt, ui::ctx.animClock);
    EXPECT_TRUE(ui::ctx.animating);  // entrance and shake
}

TEST_F(TaskScreen, ARunningTaskWakesTheLoopEverySecond) {
    task("build");
    world.now = 100.25;
    draw();
    EXPECT_DOUBLE_EQ(ui::ctx.wakeAt, 101);
}

// With reduced motion a running build (spinning stage icon, bar, shimmer)
// asks for no frame of its own: only the once-a-second wake for its clock.
TEST_F(TaskScreen, ARunningBuildWithReducedMotionAsksOnlyForTheNextSecond) {
    platform::input.reduceMotion = true;
    for (const int total : {0, 3400}) {
        SCOPED_TRACE(total == 0 ? "no step count" : "steps counted");
        Task& t = task("build");
        t.total = total;
        t.progress = total / 3;
        t.stages.push_back({.id = "compile", .title = "Compiling the game", .start = t.start});
        world.now = 100.25;
        draw(3);
        EXPECT_FALSE(ui::ctx.animating);
        EXPECT_DOUBLE_EQ(ui::ctx.wakeAt, 101);
    }
}

TEST_F(TaskScreen, HundredsOfStagesScrollAndFollowTheTail) {
    Task& t = task("build");
    for (int i = 0; i < 500; ++i)
        t.stages.push_back({.id = std::to_string(i),
                            .title = "Stage " + std::to_string(i),
                            .start = double(i),
                            .end = double(i + 1)});
    t.stages.back().end = 0;
    draw(90);
    const ui::ScrollState& list = ui::scrollStates[ui::idOf("#stages")];
    EXPECT_GT(list.content, list.view.size.y * 10);
    EXPECT_NEAR(list.target, list.content - list.view.size.y, 1);
    EXPECT_EQ(stageIcon(499), int(ui::Status::Running));
}

TEST_F(TaskScreen, AHugeLogInTheOpenPanel) {
    Task& t = task("build");
    const std::string line(100 * 1024, 'x');
    for (int i = 0; i < 4000; ++i) world.app.onTaskLine(t, line);
    EXPECT_LE(t.logBytes, Task::kMaxLogBytes);
    screens::nav.logDetails = true;
    platform::input.reduceMotion = true;
    draw(2);
    EXPECT_EQ(screens::taskScreenMemory.detailsPanel.x, 1);
}

// Below the smallest window and at every scale: widths stay at 0 or more.
TEST_F(TaskScreen, TinyWindowsAndWildScalesKeepWidthsAtZeroOrMore) {
    for (int exitCode : {0, 1}) {
        SCOPED_TRACE(exitCode);
        world.expectNoNegativeBoxAtAnyScale({{1, 1}, {40, 30}, {920, 560}}, [&](Vec2 size) {
            Task& t = task("build");
            t.total = 10;
            t.progress = 3;
            t.stages = {{.id = "a", .title = "Compiling", .start = 1}};
            t.done = exitCode != 0;
            t.exitCode = exitCode;
            t.message = "The compiler stopped.";
            draw(2, size);
        });
    }
}

TEST_F(TaskScreen, NoTaskDrawsNothing) {
    world.app.task.reset();
    draw();
    EXPECT_TRUE(ui::itemLog.items.empty());
    EXPECT_TRUE(gfx::drawList.main.empty());
}

// The stage list by how the task stands: the last stage's title in text
// while it runs (in the strong role), in danger once the task failed, in
// text2 when it was stopped or ended well; earlier stages always in text2,
// each with its duration in text3.
TEST_F(TaskScreen, StageTitlesTakeTheColourOfHowTheTaskStands) {
    const ui::Palette& p = ui::palette;
    struct Row {
        const char* what;
        bool done, cancelled;
        int exitCode;
        std::uint32_t last;
    } const rows[] = {
        {"running", false, false, 0, p.text},
        {"failed", true, false, 1, p.danger},
        {"stopped", true, true, 1, p.text2},
        {"ended well", true, false, 0, p.text2},
    };
    screens::nav.rootChangedAt = -10;  // entered long ago: no entrance
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Task& t = task("build");
        t.stages = {{.id = "a", .title = "Unpacking", .start = world.now - 5, .end = world.now - 3},
                    {.id = "b", .title = "Compiling", .start = world.now - 3}};
        t.done = r.done;
        t.cancelled = r.cancelled;
        t.exitCode = r.exitCode;
        if (r.done) t.end = world.now;
        draw(2);
        EXPECT_EQ(world.text("Unpacking").colour, p.text2);
        EXPECT_EQ(world.text("2s").colour, p.text3);
        // The running stage's name heads the progress section as well, larger.
        int shown = 0;
        for (const text::TextRecord& run : text::textLog.runs) {
            if (run.text != "Compiling" || run.size != 14.5f) continue;
            EXPECT_EQ(run.colour, r.last);
            ++shown;
        }
        EXPECT_EQ(shown, 1) << World::textsDrawn();
    }
}

}  // namespace
