// The setup wizard's step choice, page slide and rail geometry as pure
// functions: frame by frame through the cases of the wizard's life.
#include "launcher/app.h"
#include "screens/nav.h"
#include "screens/setup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using screens::chooseStep;
using screens::SetupStep;
using screens::StepChoice;

// One frame of a walk: what the wizard sees, and what it must decide.
struct Frame {
    // Seconds on the same clock as the hold start. Times must not go back within a walk, because
    // the hold is measured from an earlier frame's time.
    double now;
    int target;
    bool requested;
    bool shownFinished;
    int shown;         // expected page afterwards
    // Not the same as "shown changed": the walk back from Home goes from Disc to Game with this
    // false.
    bool taken;        // a page change (a slide) in this frame
    bool holding;      // waiting out a hold
    // -1 means no hold is recorded. A start can outlive its hold, so this may be 0.0 while
    // `holding` is false.
    double holdStart;  // expected hold start afterwards
};

// A starting state and the frames played from it. Only the first frame uses the starting values;
// each later one continues from what chooseStep returned.
struct Walk {
    const char* name;
    bool wasOnScreen;  // in the first frame; later frames are on screen
    int startShown;
    // -1 for none, or the start left by an earlier hold. With 0.0 left over and a first frame at
    // 3.0, the 0.9 s have long passed and the change goes through at once.
    double startHold;
    std::vector<Frame> frames;
};

// Each frame lists four inputs (now, target, requested, shownFinished), then four expected results
// (shown, taken, holding, holdStart). In the abandoned walk the second wait begins at 0.6 yet ends
// by 0.95, since time still counts from 0.0.
const Walk kWalks[] = {
    {"first frame with Disc shown and verified: a 0.9 s hold, then the change",
     true,
     SetupStep::Disc,
     -1,
     {{0.0, SetupStep::Game, false, true, SetupStep::Disc, false, true, 0.0},
      {0.5, SetupStep::Game, false, true, SetupStep::Disc, false, true, 0.0},
      {0.89, SetupStep::Game, false, true, SetupStep::Disc, false, true, 0.0},
      {0.9, SetupStep::Game, false, true, SetupStep::Game, true, false, -1},
      {1.0, SetupStep::Game, false, false, SetupStep::Game, false, false, -1}}},
    {"unverified disc: the target is the shown step, nothing moves",
     true,
     SetupStep::Disc,
     -1,
     {{0.0, SetupStep::Disc, false, false, SetupStep::Disc, false, false, -1},
      {5.0, SetupStep::Disc, false, false, SetupStep::Disc, false, false, -1}}},
    {"a rail click during the hold is taken in the next frame",
     true,
     SetupStep::Disc,
     -1,
     {{0.0, SetupStep::Game, false, true, SetupStep::Disc, false, true, 0.0},
      {0.2, SetupStep::Folder, true, true, SetupStep::Folder, true, false, -1}}},
    {"an abandoned hold keeps its start",
     true,
     SetupStep::Disc,
     -1,
     {{0.0, SetupStep::Game, false, true, SetupStep::Disc, false, true, 0.0},
      {0.3, SetupStep::Disc, false, true, SetupStep::Disc, false, false, 0.0},
      {0.6, SetupStep::Game, false, true, SetupStep::Disc, false, true, 0.0},
      {0.95, SetupStep::Game, false, true, SetupStep::Game, true, false, -1}}},
    {"a hold abandoned long ago lets the next change through at once",
     true,
     SetupStep::Disc,
     0.0,
     {{3.0, SetupStep::Game, false, true, SetupStep::Game, true, false, -1}}},
    {"back from Home: the target at once, no hold, no slide",
     false,
     SetupStep::Disc,
     0.4,
     {{10.0, SetupStep::Game, false, true, SetupStep::Game, false, false, -1}}},
    {"an unfinished step gives way to an automatic target at once",
     true,
     SetupStep::BuildTools,
     -1,
     {{0.0, SetupStep::Game, false, false, SetupStep::Game, true, false, -1}}},
};

TEST(SetupStepChoice, Walks) {
    for (const Walk& walk : kWalks) {
        SCOPED_TRACE(walk.name);
        int shown = walk.startShown;
        double hold = walk.startHold;
        bool onScreen = walk.wasOnScreen;
        for (const Frame& f : walk.frames) {
            SCOPED_TRACE(f.now);
            // chooseStep gets all its state as arguments, so the loop has to carry the shown page
            // and the hold start from frame to frame.
            const StepChoice c =
                chooseStep(onScreen, shown, f.target, f.requested, f.shownFinished, hold, f.now);
            EXPECT_EQ(c.shown, f.shown);
            EXPECT_EQ(c.taken, f.taken);
            EXPECT_EQ(c.holding, f.holding);
            EXPECT_DOUBLE_EQ(c.holdStart, f.holdStart);
            // The actual result is carried on, not the expected one, so one wrong frame can make
            // later frames of the walk fail too: read the first failure first.
            shown = c.shown;
            hold = c.holdStart;
            onScreen = true;
        }
    }
}

TEST(SetupStepChoice, SlideProgressAndReducedMotion) {
    EXPECT_FLOAT_EQ(screens::slideProgress(1.0, 1.0, 1), 0);
    // 0.21 s after the start the slide is at its halfway value; 8 s after it, progress stays
    // capped at 1.
    EXPECT_FLOAT_EQ(screens::slideProgress(1.0, 1.21, 1), 0.5f);
    EXPECT_FLOAT_EQ(screens::slideProgress(1.0, 9.0, 1), 1);
    // Reduced motion: no slide, yet the hold still applies.
    EXPECT_FLOAT_EQ(screens::slideProgress(1.0, 1.0, 0), 1);
    // No hold is recorded (-1), so this call at 2.0 starts one. chooseStep takes no motion
    // argument, which is why reduced motion cannot shorten the hold.
    const StepChoice held =
        chooseStep(true, SetupStep::Disc, SetupStep::Game, false, true, -1, 2.0);
    EXPECT_TRUE(held.holding);
    EXPECT_EQ(held.shown, SetupStep::Disc);
}

TEST(SetupStepChoice, AutomaticTarget) {
    using launcher::Json;
    // The first case has no tools in its report and still expects Folder, so unacknowledged
    // warnings come before the later steps. The cases after it drop one condition each:
    // acknowledged, already built, or only cached.
    const struct {
        const char* name;
        const char* report;
        bool fromCache;
        bool discOk;
        bool acknowledged;
        int target;
    } cases[] = {
        {"folder warnings on a fresh report", R"({"folder":{"warnings":[{"message":"x"}]}})", false,
         true, false, SetupStep::Folder},
        {"folder warnings acknowledged", R"({"folder":{"warnings":[{"message":"x"}]}})", false,
         false, true, SetupStep::Disc},
        {"folder warnings of a folder with a build",
         R"({"folder":{"warnings":[{}]},"build":{"built":true}})", false, false, false,
         SetupStep::Disc},
        {"folder warnings on the cached report", R"({"folder":{"warnings":[{}]}})", true, false,
         false, SetupStep::Disc},
        {"tools ready", R"({"compiler":{"ok":true},"downloads":{"ok":true},"memory":{"ok":true}})",
         false, true, false, SetupStep::Game},
        {"tools ready, memory short", R"({"compiler":{"ok":true},"downloads":{"ok":true}})", false,
         true, false, SetupStep::Game},
        {"compiler there, libraries missing",
         R"({"compiler":{"ok":true},"downloads":{"ok":false}})", false, true, false,
         SetupStep::BuildTools},
        {"no compiler", R"({"compiler":{"ok":false}})", false, true, false, SetupStep::BuildTools},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh App per case, so no report or disc result carries over.
        launcher::App app;
        app.doctorDone = true;
        // One flag sets both: a cached report is tested as it stands while the new check is still
        // running.
        app.doctorFromCache = app.doctorRunning = c.fromCache;
        app.doctor = Json::parse(c.report);
        app.discChecked = true;
        app.disc.ok = c.discOk;
        EXPECT_EQ(screens::automaticStep(app, c.acknowledged), c.target);
    }
}

// Below the smallest window the rail's column is narrower than its margins:
// no negative spacing, and no division by it.
TEST(SetupRail, SpacingAndProximityStayDefined) {
    // The column less 40 scaled units at each side, split into three gaps: (800 - 80) / 3 = 240,
    // and at scale 2 (400 - 160) / 3 = 80. A width of 10 would give a negative gap, so the result
    // stops at 0.
    EXPECT_FLOAT_EQ(screens::railSpacing(800, 1), 240);
    EXPECT_FLOAT_EQ(screens::railSpacing(400, 2), 80);
    EXPECT_FLOAT_EQ(screens::railSpacing(10, 1), 0);
    EXPECT_FLOAT_EQ(screens::railSpacing(0, 8), 0);
    // Zero spacing gives 0 even at distance 0, where the next line's real spacing gives 1. At
    // spacing 240, a distance of 60 gives 0.5 and 300 gives 0, not a negative value.
    EXPECT_FLOAT_EQ(screens::railProximity(100, 100, 0), 0);
    EXPECT_FLOAT_EQ(screens::railProximity(100, 100, 240), 1);
    EXPECT_FLOAT_EQ(screens::railProximity(160, 100, 240), 0.5f);
    EXPECT_FLOAT_EQ(screens::railProximity(400, 100, 240), 0);
}

}  // namespace
