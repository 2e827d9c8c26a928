// The status model against reports and App states built by hand, and the
// game settings sheet's shared state.
#include "launcher/app.h"
#include "platform/window.h"
#include "screens/game_sheet_state.h"
#include "screens/status.h"
#include "tests/screens/reports.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
namespace {

using launcher::App;
using launcher::Json;
using ui::Status;

// Rerun: a check runs again after one that gave no report.
enum class Check { None, Cached, Fresh, Failed, Rerun };

// An App as one kind of check leaves it. Cached sets done, fromCache and running; Fresh sets done
// alone; Failed is done with no report; Rerun is done and running with no report; None sets no
// flag. An optional task is added on top, with just its kind and done flag filled in.
struct World {
    App app;
    World(Check check, const char* report, const char* task = nullptr, bool taskDone = false) {
        app.doctorDone = check != Check::None;
        app.doctorFromCache = check == Check::Cached;
        app.doctorRunning = check == Check::Cached || check == Check::Rerun;
        // Failed and Rerun stand for a check without a report, so a report passed with them is
        // ignored. The null test keeps rows without a report away from parse.
        if (check != Check::Failed && check != Check::Rerun && report)
            app.doctor = Json::parse(report);
        if (task) {
            app.task = std::make_unique<launcher::Task>();
            app.task->kind = task;
            app.task->done = taskDone;
        }
    }
};

using screentest::kOldCpu;
using screentest::kOneWarning;
using screentest::kReady;
using screentest::kWarnings;

// One App state and what the three steps fed by the report must show for it. The disc step depends
// on App's disc fields instead and has its own test, DiscStep.
struct StepCase {
    const char* name;
    Check check;
    const char* report;
    const char* task;
    // Steps 0, 2 and 3, in that order.
    Status folder, tools, game;
    const char* folderText;
    const char* toolsText;
    const char* gameText;
};

// State and text are listed apart because they can differ. A cached ready report keeps its Good
// states under the text "Checking", while cached warnings fall back to Checking in both. A task
// changes its own step alone: a build reads Running even after a failed check, but a tools task
// before any answer changes the text to "Installing" and leaves the state at Checking.
const StepCase kSteps[] = {
    {"no result yet", Check::None, nullptr, nullptr, Status::Checking, Status::Checking,
     Status::Checking, "Checking", "Checking", "Checking"},
    {"check failed", Check::Failed, nullptr, nullptr, Status::Warning, Status::Warning,
     Status::Warning, "Couldn't check", "Couldn't check", "Couldn't check"},
    {"all ready", Check::Fresh, kReady, nullptr, Status::Good, Status::Good, Status::Good,
     "50 GB free", "Ready", "Built, up to date"},
    {"cached and ready: states stay Good, texts say Checking", Check::Cached, kReady, nullptr,
     Status::Good, Status::Good, Status::Good, "Checking", "Checking", "Checking"},
    {"warnings, git missing, not built", Check::Fresh, kWarnings, nullptr, Status::Warning,
     Status::Missing, Status::Missing, "3 things to look at", "Git missing", "Not built yet"},
    {"cached warnings", Check::Cached, kWarnings, nullptr, Status::Checking, Status::Checking,
     Status::Checking, "Checking", "Checking", "Checking"},
    {"one warning, built but stale, no compiler", Check::Fresh, kOneWarning, nullptr,
     Status::Warning, Status::Missing, Status::Warning, "1 thing to look at", "Needs installing",
     "Needs an update"},
    {"a cpu object without ok is too old", Check::Fresh, kOldCpu, nullptr, Status::Good,
     Status::Failed, Status::Missing, "0.0 GB free", "Processor too old", "Not built yet"},
    {"tools task before any answer", Check::None, nullptr, "tools", Status::Checking,
     Status::Checking, Status::Checking, "Checking", "Installing", "Checking"},
    {"tools task on a fresh report", Check::Fresh, kWarnings, "tools", Status::Warning,
     Status::Running, Status::Missing, "3 things to look at", "Installing", "Not built yet"},
    {"a check again after one without a report has no result yet", Check::Rerun, nullptr, nullptr,
     Status::Checking, Status::Checking, Status::Checking, "Checking", "Checking", "Checking"},
    {"build task during that check", Check::Rerun, nullptr, "build", Status::Checking,
     Status::Checking, Status::Running, "Checking", "Checking", "Building"},
    {"build task even when the check failed", Check::Failed, nullptr, "build", Status::Warning,
     Status::Warning, Status::Running, "Couldn't check", "Couldn't check", "Building"},
};

TEST(StatusModel, SetupSteps) {
    for (const StepCase& c : kSteps) {
        SCOPED_TRACE(c.name);
        World w(c.check, c.report, c.task);
        EXPECT_EQ(screens::stepState(w.app, 0), c.folder);
        EXPECT_EQ(screens::stepState(w.app, 2), c.tools);
        EXPECT_EQ(screens::stepState(w.app, 3), c.game);
        // A step past the last one is answered as the Game step.
        EXPECT_EQ(screens::stepState(w.app, 9), c.game);
        EXPECT_EQ(screens::stepText(w.app, 0), c.folderText);
        EXPECT_EQ(screens::stepText(w.app, 2), c.toolsText);
        EXPECT_EQ(screens::stepText(w.app, 3), c.gameText);
    }
}

// Having no result yet differs from having failed: both lack a report, but after a failure no
// check is running. Any report, even a cached one, counts as a result.
TEST(StatusModel, NoResultYet) {
    const struct {
        const char* name;
        Check check;
        const char* report;
        bool none;
    } cases[] = {
        {"not answered", Check::None, nullptr, true},
        {"again after no report", Check::Rerun, nullptr, true},
        {"ended without a report", Check::Failed, nullptr, false},
        {"cached report while checking", Check::Cached, kReady, false},
        {"fresh report", Check::Fresh, kReady, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World w(c.check, c.report);
        EXPECT_EQ(screens::checkHasNoResultYet(w.app), c.none);
    }
    // A check running again after a fresh report still has that report.
    World fresh(Check::Fresh, kReady);
    fresh.app.doctorRunning = true;
    EXPECT_FALSE(screens::checkHasNoResultYet(fresh.app));
}

// An untouched App has examined no disc, which is Missing rather than Failed. Once discChecked is
// set, disc.ok and disc.code choose the state and the words.
TEST(StatusModel, DiscStep) {
    App app;
    EXPECT_EQ(screens::stepState(app, 1), Status::Missing);
    EXPECT_EQ(screens::discStepText(app), "Not chosen yet");
    app.discChecked = true;
    struct Row {
        bool ok;
        const char* code;
        Status state;
        const char* text;
    } rows[] = {{true, "ok", Status::Good, "USA, verified"},
                {false, "not_found", Status::Failed, "File not found"},
                {false, "not_iso", Status::Failed, "Not an .iso"},
                {false, "other_release", Status::Failed, "Not the supported disc"}};
    // The rows share one App, so both disc fields are written each time and nothing carries over
    // from the row before.
    for (const Row& r : rows) {
        app.disc.ok = r.ok;
        app.disc.code = r.code;
        EXPECT_EQ(screens::stepState(app, 1), r.state) << r.code;
        EXPECT_EQ(screens::stepText(app, 1), r.text) << r.code;
    }
}

TEST(StatusModel, NamesSizesAndDurations) {
    // Steps out of range are clamped: -3 gives the first name and 7 the last.
    EXPECT_STREQ(screens::stepName(-3), "Folder");
    EXPECT_STREQ(screens::stepName(2), "Build tools");
    EXPECT_STREQ(screens::stepName(7), "Game");
    const double gib = 1073741824.0;
    // The number of decimals is chosen before rounding: 9.99 is below 10 and keeps one decimal, so
    // it prints as "10.0 GB", while exactly 10 prints as "10 GB".
    EXPECT_EQ(screens::gbText(9.99 * gib), "10.0 GB");
    EXPECT_EQ(screens::gbText(10 * gib), "10 GB");
    EXPECT_EQ(screens::gbText(0.5 * gib), "0.5 GB");
    struct Row {
        double seconds;
        const char* text;
    } rows[] = {{-5, "0s"},       {59.9, "59s"},        {61, "1m 01s"},        {3599, "59m 59s"},
                {3725, "1h 02m"}, {std::nan(""), "0s"}, {1e300, "277777h 46m"}};
    // Fractions are cut, not rounded, so 59.9 gives "59s". From an hour up the seconds are
    // dropped: 3725 s is 1 h 2 min 5 s and prints "1h 02m". Negative and NaN input count as zero,
    // and 1e300 is held to what 1,000,000,000 s gives, 277777 h 46 min.
    for (const Row& r : rows) EXPECT_EQ(screens::durationText(r.seconds), r.text) << r.seconds;
}

// The line joins age, build type and processor, and a piece with no value is left out together
// with its separator. Ages are cut to whole units, so 3 * 86400 + 5 seconds is "3 days", and an
// opt that is not recognised, such as "custom", is shown as it is.
TEST(StatusModel, BuildInfo) {
    const std::int64_t now = 1'800'000'000;
    struct Row {
        const char* opt;
        double age;  // seconds before now; < 0: no time
        const char* cpu;
        const char* text;
    } rows[] = {
        {"lto", 30, "Ryzen 7", "Built just now  ·  Standard  ·  Ryzen 7"},
        {"ThinLTO - fast link", 600, "", "Built 10 minutes ago  ·  Standard"},
        {"none", 3600, "", "Built 1 hour ago  ·  Quick build"},
        {"with PGO", 7200, "", "Built 2 hours ago  ·  Fastest"},
        {"pgo", 86400, "", "Built yesterday  ·  Fastest"},
        {"custom", 3 * 86400 + 5, "", "Built 3 days ago  ·  custom"},
        // What the port records when no type was chosen: the type offered then.
        {"default", 600, "", "Built 10 minutes ago  ·  Standard"},
        {"", -1, "i5", "i5"},
        {"", -1, "", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        App app;
        // The JSON stays open here so that the time can be left out; the three braces added below
        // close info, build and the report.
        std::string report =
            std::string(R"({"build":{"info":{"opt":")") + r.opt + R"(","cpu":")" + r.cpu + "\"";
        // A negative age writes no time key at all, which is how a report without a build time
        // looks.
        if (r.age >= 0) report += ",\"time\":" + std::to_string(double(now) - r.age);
        report += "}}}";
        app.doctor = Json::parse(report);
        // The same fixed now is used for the report and the call, so the ages do not depend on the
        // machine's clock.
        EXPECT_EQ(screens::buildInfoTextAt(app, now), r.text);
    }
}

// One task is changed step by step through the first part, so each expectation builds on the
// fields set before it.
TEST(StatusModel, TaskScreenThemeAndPlay) {
    launcher::Task t;
    for (const char* kind : {"build", "tools", "update", "rip", "report", "restore", "install"}) {
        t.kind = kind;
        EXPECT_TRUE(screens::showsTaskScreen(t)) << kind;
    }
    // This kind stays off the task screen while it runs and when it ends well. A failure brings it
    // there.
    t.kind = "backup_list";
    EXPECT_FALSE(screens::showsTaskScreen(t));
    t.done = true;
    EXPECT_FALSE(screens::showsTaskScreen(t));
    t.exitCode = 2;
    EXPECT_TRUE(screens::showsTaskScreen(t));
    // Cancelling outweighs the exit code: the task still has exitCode 2, yet it no longer counts
    // as failed.
    t.cancelled = true;
    EXPECT_FALSE(screens::showsTaskScreen(t));
    t.cancelled = false;
    t.exitCode = 0;
    // An error text marks a failure even with exit code 0.
    t.error = "disk_full";
    EXPECT_TRUE(screens::showsTaskScreen(t));

    App app;
    platform::input.preferDark = false;
    // Names match by exact case: "Dark" does not turn the dark theme on. "system" gives light here
    // because the platform flag is off.
    for (auto [theme, dark] :
         {std::pair{"light", false}, {"dark", true}, {"Dark", false}, {"system", false}}) {
        app.theme = theme;
        EXPECT_EQ(screens::isDark(app), dark) << theme;
    }
    platform::input.preferDark = true;
    app.theme = "system";
    EXPECT_TRUE(screens::isDark(app));

    // Playing needs a report that says so, a verified disc, no game already running and a report
    // that is not a cached one. The lines below break the last two conditions in turn.
    World w(Check::Fresh, R"({"next":"play"})");
    w.app.disc.ok = true;
    EXPECT_TRUE(screens::canPlay(w.app));
    w.app.gameRunning = true;
    EXPECT_FALSE(screens::canPlay(w.app));
    World cached(Check::Cached, R"({"next":"play"})");
    cached.app.disc.ok = true;
    EXPECT_FALSE(screens::canPlay(cached.app));
}

// gameSheet is shared by the whole program, so the first two expectations hold only while no
// earlier test leaves it filled.
TEST(GameSheetState, StartsEmptyAndTakesAnyPage) {
    EXPECT_FALSE(screens::isCapturingKey());
    EXPECT_EQ(screens::hoveredSettingHelp(), "");
    // The page name is stored as given, without a check against the pages that exist.
    screens::setGameSheetPage("No such page");
    EXPECT_EQ(screens::gameSheet.page, "No such page");
    screens::gameSheet.capturingKey = "key_jump";
    screens::gameSheet.hoveredHelp = "Jumps.";
    EXPECT_TRUE(screens::isCapturingKey());
    EXPECT_EQ(screens::hoveredSettingHelp(), "Jumps.");
    // Puts the shared sheet back to its defaults for whichever test runs next in this process.
    screens::gameSheet = {};
}

}  // namespace

namespace {

TEST(StatusModel, StepRowsServeTheWizardAndTheScreenWords) {
    struct Row {
        const char* word;
        int step;
    } words[] = {{"folder", 0}, {"disc", 1}, {"tools", 2},  {"game", 3},
                 {"Game", -1},  {"", -1},    {"build", -1}, {"tools ", -1}};
    // A word must match exactly: a capital letter, a trailing space or an empty word gives -1.
    for (const Row& r : words) EXPECT_EQ(screens::setupStepOfWord(r.word), r.step) << r.word;
    // The stepNames table and the stepName function must give the same names in the same order.
    for (int step = 0; step < 4; ++step)
        EXPECT_STREQ(screens::stepNames[step], screens::stepName(step));

    // Finished: Folder, Build tools and Game are Good; the disc is verified.
    World ready(Check::Fresh, kReady);
    // kReady covers the folder, tools and game steps; the disc step needs these two fields as
    // well.
    ready.app.discChecked = true;
    ready.app.disc.ok = true;
    for (int step = 0; step < 4; ++step)
        EXPECT_TRUE(screens::stepFinished(ready.app, step)) << step;
    World cached(Check::Cached, kReady);  // states stay Good while the check reruns
    EXPECT_TRUE(screens::stepFinished(cached.app, 0));
    EXPECT_FALSE(screens::stepFinished(cached.app, 1));  // no disc examined
    World warnings(Check::Fresh, kWarnings);
    warnings.app.discChecked = true;  // examined, not verified
    // Step 9 reads as the Game step, which is not built in this report.
    for (int step : {0, 1, 2, 3, 9})
        EXPECT_FALSE(screens::stepFinished(warnings.app, step)) << step;
}

}  // namespace
