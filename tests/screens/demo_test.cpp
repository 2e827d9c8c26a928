// The demo scenarios on a bare App: every name's task (stages and times
// against the frame clock, log, progress, estimate, failure, result) or
// model fields; a task that is still running is never replaced. Then the
// launcher itself on a copy of the demo port, each scenario on its screen in
// screenshot runs, in English and in Spanish.
#include "fixtures/spanish_check.h"
#include "launcher/app.h"
#include "launcher/json.h"
#include "launcher/process.h"
#include "platform/fileio.h"
#include "screens/nav.h"
#include "screens/screens_internal.h"
#include "tests/screens/screen_world.h"
#include "tests/shell/launcher_world.h"
#include "ui/core.h"
#include "ui/core_internal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using launcher::TaskStage;

constexpr double kNow = 5000;

class Demo : public testing::Test {
protected:
    void SetUp() override {
        ui::resetContext();
        ui::ctx.now = kNow;
    }
    launcher::App app;
};

const char* const kFirstLine = "[build] [400/3400] Building CXX object "
                               "CMakeFiles/ps2EntryRunner.dir/generated/ps2_zedavo_0.cpp.obj";
const char* const kLine13 = "[build] [569/3400] Building CXX object "
                            "CMakeFiles/ps2EntryRunner.dir/generated/ps2_zedavo_13.cpp.obj";
const char* const kLastBuildLine = "[build] [1167/3400] Building CXX object "
                                   "CMakeFiles/ps2EntryRunner.dir/generated/ps2_zedavo_59.cpp.obj";
const char* const kDiskFullLine = "LLVM ERROR: IO failure on output stream: no space on device";

// The five build stages at kNow; "compile" ends at `compileEnd` (0: runs).
std::vector<TaskStage> buildStages(double compileEnd) {
    return {
        {"disc", "Extracting the executable from your disc", 4100, 4101},
        {"zedavoiler", "Building the zedavoiler", 4101, 4140},
        {"translate", "Translating MIPS to C++", 4140, 4230},
        {"vu1", "Compiling VU1 microcode", 4230, 4234},
        {"compile", "Compiling the game", 4234, compileEnd},
    };
}
std::vector<TaskStage> linkStages() {
    std::vector<TaskStage> stages = buildStages(4938);
    stages.push_back({"link", "Linking and optimising the game (ThinLTO)", 4938, 0});
    return stages;
}

// The running build's values unless a case says otherwise.
struct BuildCase {
    const char* name;
    std::vector<TaskStage> stages = buildStages(0);
    int progress = 1180;
    int total = 3400;
    int eta = 1420;
    const char* note = "compiling";
    bool done = false;
    int exitCode = 0;
    std::size_t logLines = 60;
    const char* lastLine = kLastBuildLine;
    const char* error = "";
    const char* message = "";
    const char* logPath = "";
};

TEST_F(Demo, EveryOtherNameGivesTheBuildWithItsVariation) {
    const BuildCase cases[] = {
        {.name = "running"},
        {.name = "count"},
        {.name = "link",
         .stages = linkStages(),
         .progress = 62,
         .total = 133,
         .eta = 71,
         .note = "linking"},
        {.name = "firstlink",
         .stages = linkStages(),
         .progress = 0,
         .total = 0,
         .eta = -1,
         .note = "linking"},
        {.name = "error",
         .stages = buildStages(kNow),
         .done = true,
         .exitCode = 1,
         .logLines = 61,
         .lastLine = kDiskFullLine,
         .error = "disk_full",
         .message = "building ps2EntryRunner failed",
         .logPath = "build/build.log"},
        {.name = "done", .stages = buildStages(kNow), .progress = 3400, .done = true},
        // Whole names, case-sensitive: anything else is the running build.
        {.name = "Done"},
        {.name = "link "},
        {.name = ""},
    };
    for (const BuildCase& c : cases) {
        SCOPED_TRACE(c.name);
        app.task.reset();
        screens::applyDemo(app, c.name);
        ASSERT_TRUE(app.task);
        const launcher::Task& t = *app.task;
        EXPECT_EQ(t.kind, "build");
        EXPECT_EQ(t.title, "Building the game");
        EXPECT_EQ(t.stages, c.stages);
        EXPECT_DOUBLE_EQ(t.start, kNow - 900);
        EXPECT_EQ(t.end, c.done ? kNow : 0);
        EXPECT_EQ(t.progress, c.progress);
        EXPECT_EQ(t.total, c.total);
        EXPECT_EQ(t.eta, c.eta);
        EXPECT_EQ(t.note, c.note);
        EXPECT_EQ(t.done, c.done);
        EXPECT_EQ(t.exitCode, c.exitCode);
        EXPECT_FALSE(t.cancelled);
        EXPECT_FALSE(t.process);
        EXPECT_EQ(t.error, c.error);
        EXPECT_EQ(t.message, c.message);
        EXPECT_EQ(t.logPath, c.logPath);
        EXPECT_EQ(t.result.type, launcher::Json::Type::Null);
        ASSERT_EQ(t.log.size(), c.logLines);
        EXPECT_EQ(t.log.front(), kFirstLine);
        EXPECT_EQ(t.log[13], kLine13);
        EXPECT_EQ(t.log[59], kLastBuildLine);
        EXPECT_EQ(t.log.back(), c.lastLine);
        std::size_t bytes = 0;
        for (const std::string& line : t.log) bytes += line.size();
        EXPECT_EQ(t.logBytes, bytes);
        // The model's own rules hold: only the last stage may be open.
        for (std::size_t i = 0; i + 1 < t.stages.size(); ++i)
            EXPECT_NE(t.stages[i].end, 0) << t.stages[i].id;
    }
}

TEST_F(Demo, UpdatedIsAFinishedUpdateThatAsksForARestart) {
    screens::applyDemo(app, "updated");
    ASSERT_TRUE(app.task);
    const launcher::Task& t = *app.task;
    EXPECT_EQ(t.kind, "update");
    EXPECT_EQ(t.title, "Updating");
    const std::vector<TaskStage> stages = {
        {"download", "Downloading the new release", kNow - 40, kNow - 6},
        {"apply", "Putting the new release in place", kNow - 6, kNow},
    };
    EXPECT_EQ(t.stages, stages);
    EXPECT_DOUBLE_EQ(t.start, kNow - 40);
    EXPECT_DOUBLE_EQ(t.end, kNow);
    EXPECT_TRUE(t.done);
    EXPECT_EQ(t.exitCode, 0);
    EXPECT_TRUE(t.error.empty());
    EXPECT_TRUE(t.log.empty());
    EXPECT_EQ(t.result["result"].string, "ok");
    EXPECT_EQ(t.result["version"].string, "0.2.1");
    EXPECT_TRUE(launcher::isTrue(t.result["restart"]));
}

// A task the App holds, still running, as the scenarios below find it.
launcher::Task& giveRunningTask(launcher::App& app, const char* kind) {
    app.task = std::make_unique<launcher::Task>();
    app.task->kind = kind;
    app.task->title = "A task";
    app.task->start = kNow - 3;
    return *app.task;
}

struct ModelCase {
    const char* name;
    void (*check)(const launcher::App& app);
};

TEST_F(Demo, ModelScenariosSetTheirFieldsAndKeepTheTask) {
    const ModelCase cases[] = {
        {"playing",
         [](const launcher::App& a) {
             EXPECT_TRUE(a.gameRunning);
             EXPECT_DOUBLE_EQ(a.gameStartTime, kNow - 754);  // 12 min 34 s
             EXPECT_FALSE(a.gameEnded);
         }},
        {"update",
         [](const launcher::App& a) {
             ASSERT_EQ(a.updateCheck.type, launcher::Json::Type::Object);
             EXPECT_TRUE(launcher::isTrue(a.updateCheck["newer"]));
             EXPECT_EQ(a.updateCheck["latest"].string, "0.0.4");
             // A site's root: a scheme, a host and no path.
             const std::string& url = a.updateCheck["url"].string;
             ASSERT_EQ(url.rfind("https://", 0), 0u) << url;
             const std::string host = url.substr(8);
             EXPECT_FALSE(host.empty());
             EXPECT_EQ(host.find('/'), std::string::npos) << url;
             EXPECT_FALSE(a.gameRunning);
         }},
        {"stale",
         [](const launcher::App& a) {
             EXPECT_FALSE(a.gameRunning);
             EXPECT_FALSE(a.gameEnded);
             EXPECT_EQ(a.updateCheck.type, launcher::Json::Type::Null);
         }},
        {"gameerror",
         [](const launcher::App& a) {
             EXPECT_TRUE(a.gameEnded);
             EXPECT_FALSE(a.gameRunning);
             EXPECT_EQ(static_cast<unsigned>(a.gameExitStatus), 0xC0000005u);
             EXPECT_NE(a.gameEndMessage().find("access violation"), std::string::npos)
                 << a.gameEndMessage();
         }},
    };
    for (const ModelCase& c : cases) {
        for (bool withTask : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (withTask ? " with a task" : ""));
            launcher::App fresh;
            const launcher::Task* task = withTask ? &giveRunningTask(fresh, "backup") : nullptr;
            testing::internal::CaptureStderr();
            screens::applyDemo(fresh, c.name);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
            EXPECT_EQ(fresh.task.get(), task);
            if (task) {
                EXPECT_EQ(task->kind, "backup");
                EXPECT_TRUE(task->stages.empty());
                EXPECT_TRUE(task->log.empty());
            }
            c.check(fresh);
        }
    }
}

TEST_F(Demo, ATaskScenarioReplacesAFinishedTask) {
    for (const char* name : {"running", "error", "updated", "nonsense"}) {
        SCOPED_TRACE(name);
        launcher::Task& old = giveRunningTask(app, "backup");
        old.done = true;
        old.error = "python_failed";
        old.log = {"one line"};
        old.logBytes = 8;
        old.result = launcher::Json::parse(R"({"result": "backup"})");
        const std::uint64_t oldSerial = old.serial;
        screens::applyDemo(app, name);
        ASSERT_TRUE(app.task);
        // A new task to the screens, even at the old one's address.
        EXPECT_GT(app.task->serial, oldSerial);
        // Nothing of the old task is carried over.
        EXPECT_NE(app.task->kind, "backup");
        EXPECT_NE(app.task->log.size(), 1u);
        EXPECT_NE(app.task->error, "python_failed");
        EXPECT_NE(app.task->result["result"].string, "backup");
        EXPECT_FALSE(app.task->stages.empty());
    }
}

// At start-up a packaged release may be copying its first install: deleting
// that task would kill the copy half-way. It stays, and nothing is applied.
TEST_F(Demo, ARunningTaskIsNeverReplaced) {
    launcher::Task& install = giveRunningTask(app, "install");
    install.process = std::make_unique<launcher::Process>();
    std::string error;
    ASSERT_TRUE(install.process->start({"sleep", "60"}, {}, error)) << error;
    install.progress = 7;
    install.total = 20;
    for (const char* name : {"running", "count", "link", "error", "done", "updated", "other"}) {
        SCOPED_TRACE(name);
        testing::internal::CaptureStderr();
        screens::applyDemo(app, name);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.rfind("warning: ", 0), 0u) << err;
        EXPECT_NE(err.find(name), std::string::npos) << err;
        EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
        ASSERT_EQ(app.task.get(), &install);
        EXPECT_EQ(install.kind, "install");
        EXPECT_TRUE(install.process && install.process->running());
        EXPECT_TRUE(install.stages.empty());
        EXPECT_TRUE(install.log.empty());
        EXPECT_EQ(install.progress, 7);
        EXPECT_EQ(install.total, 20);
        EXPECT_FALSE(install.done);
    }
    // Once it has ended, the scenario applies.
    install.process->kill();
    install.done = true;
    screens::applyDemo(app, "running");
    ASSERT_TRUE(app.task);
    EXPECT_EQ(app.task->kind, "build");
}

// The "count" demo's ticker moves the made-up build's count, never that of
// a real task the scenario left running.
TEST(DemoCount, TicksOnlyTheMadeUpBuild) {
    screentest::World::useFonts();
    screentest::World world;
    ASSERT_TRUE(world.ready());
    world.app.backgroundCheck = false;
    launcher::Task& install = giveRunningTask(world.app, "install");
    install.process = std::make_unique<launcher::Process>();
    std::string error;
    ASSERT_TRUE(install.process->start({"sleep", "60"}, {}, error)) << error;
    install.progress = 7;
    install.total = 20;
    testing::internal::CaptureStderr();
    screens::resetNavigation(world.app, {.demo = "count"});
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
    world.now = 8.0;  // ten ticks of 0.8 s
    world.frames(2);
    ASSERT_EQ(world.app.task.get(), &install);
    EXPECT_EQ(install.progress, 7);

    install.process->kill();
    install.done = true;
    screens::resetNavigation(world.app, {.demo = "count"});
    world.frame();
    ASSERT_TRUE(world.app.task);
    EXPECT_EQ(world.app.task->kind, "build");
    EXPECT_EQ(world.app.task->progress, 1180 + 10 * 3400 / 100);
}

// A screenshot run starts its clock at 0, and a stage end of 0 reads as
// running: the closed stages stay closed there, with their durations.
TEST_F(Demo, StagesClosedAtClockZeroStayClosed) {
    ui::ctx.now = 0;
    struct Case {
        const char* name;
        double lastStageSeconds;
        double taskSeconds;
    } cases[] = {{"done", 766, 900}, {"error", 766, 900}, {"updated", 6, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.task.reset();
        screens::applyDemo(app, c.name);
        ASSERT_TRUE(app.task);
        for (const TaskStage& stage : app.task->stages) EXPECT_NE(stage.end, 0) << stage.id;
        const TaskStage& last = app.task->stages.back();
        EXPECT_NEAR(last.end - last.start, c.lastStageSeconds, 1e-9);
        EXPECT_NEAR(app.task->end - app.task->start, c.taskSeconds, 1e-9);
    }
}

// --- on the demo port ---

// What a probed pixel shows, by its channels, so that the probes hold in
// both themes' blends: the accent (the progress fill, the default button, the
// playing dot, the update dot and badge), the danger red (a failure's
// stripe), a success card's green tint, or the dark of an empty track.
enum class Tone { Accent, Danger, Success, Dark };

struct Probe {
    int x, y;
    Tone tone;
};

bool shows(std::uint32_t pixel, Tone tone) {
    const int r = int(pixel & 0xFF), g = int(pixel >> 8 & 0xFF), b = int(pixel >> 16 & 0xFF);
    switch (tone) {
    // The bar's shimmer lifts its accent towards white wherever the picture
    // catches it (when depends on how soon the PC check answered).
    case Tone::Accent: return r > 200 && g > 120 && g < 235 && b < 170;
    case Tone::Danger: return r > 200 && g < 110 && b < 120;
    case Tone::Success: return g > r + 12 && g >= b;
    case Tone::Dark: return r < 70 && g < 70 && b < 70;
    }
    return false;
}

const char* toneName(Tone tone) {
    constexpr const char* kNames[] = {"accent", "danger", "success", "dark"};
    return kNames[static_cast<int>(tone)];
}

// The task screen's bar at 1100 x 700 runs from x 140 to 960 on row 264: lit
// a little short of progress / total, dark a little past it.
std::vector<Probe> barAt(double fraction) {
    const int end = 140 + int(std::lround(820 * fraction));
    return {{end - 8, 264, Tone::Accent}, {end + 8, 264, Tone::Dark}};
}
std::vector<Probe> noBar() {
    std::vector<Probe> probes;
    for (int x = 150; x <= 950; x += 50) probes.push_back({x, 264, Tone::Dark});
    return probes;
}

struct ShotCase {
    const char* demo;
    const char* screen;
    std::vector<Probe> probes;
    int status = 0;  // a screenshot run whose task failed ends with 1
};

void PrintTo(const ShotCase& c, std::ostream* os) {
    *os << c.demo << " on " << c.screen;
}

const std::vector<ShotCase>& shotCases() {
    static const std::vector<ShotCase> cases = {
        {.demo = "running", .screen = "task", .probes = barAt(1180.0 / 3400)},
        {.demo = "link", .screen = "task", .probes = barAt(62.0 / 133)},
        {.demo = "firstlink", .screen = "task", .probes = noBar()},
        // The failure card's stripe, top to bottom.
        {.demo = "error",
         .screen = "task",
         .probes = {{142, 180, Tone::Danger}, {142, 330, Tone::Danger}},
         .status = 1},
        // The success card, its OK button the default.
        {.demo = "done",
         .screen = "task",
         .probes = {{550, 250, Tone::Success}, {870, 232, Tone::Accent}}},
        // The success card with Restart as the default button.
        {.demo = "updated",
         .screen = "task",
         .probes = {{550, 250, Tone::Success}, {880, 241, Tone::Accent}}},
        // Home: the playing pill's dot; the crash's error box; the NEW badge
        // of "Update the build"; the update dot on the title bar's Settings.
        {.demo = "playing", .screen = "home", .probes = {{104, 339, Tone::Accent}}},
        {.demo = "gameerror", .screen = "home", .probes = {{79, 480, Tone::Danger}}},
        {.demo = "stale", .screen = "home", .probes = {{254, 396, Tone::Accent}}},
        {.demo = "update", .screen = "sheet:settings", .probes = {{791, 15, Tone::Accent}}},
    };
    return cases;
}

// One run per scenario and language, each in a copy of the demo port of its
// own.
class DemoShot : public testing::TestWithParam<ShotCase> {
protected:
    void SetUp() override {
        if (launchtest::lavapipeManifest().empty()) GTEST_SKIP() << "no lavapipe";
        ASSERT_TRUE(world.ready());
    }
    std::filesystem::path shot(const std::string& name) const { return world.root() / name; }
    launchtest::World world;
};

// Every frame of the run leaves its stacks balanced (a frame that does not
// says so on stderr), and the picture shows the scenario.
TEST_P(DemoShot, OnItsScreen) {
    const ShotCase& c = GetParam();
    const std::string name = std::string(c.demo) + ".png";
    const launchtest::Launch r = world.run({"--screenshot", shot(name).string(), "--demo", c.demo,
                                            "--screen", c.screen, "--wait", "1"});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("screenshot: " + shot(name).string() + " (", 0), 0u) << r.out;
    launchtest::Picture picture;
    ASSERT_TRUE(launchtest::decode(shot(name), picture));
    ASSERT_EQ(picture.w, 1100);
    ASSERT_EQ(picture.h, 700);
    for (const Probe& probe : c.probes)
        EXPECT_TRUE(shows(picture.at(probe.x, probe.y), probe.tone))
            << toneName(probe.tone) << " at " << probe.x << "," << probe.y << ": " << std::hex
            << (picture.at(probe.x, probe.y) & 0xFFFFFF);
}

// What the scenarios bring that stays as it is in Spanish: the build's own
// output (its log lines and its failure message), durations (digits and the
// units h, m, s, as Spanish writes them too), the port's version and the
// language names of Settings, each written in its own language.
bool keptInSpanish(std::string_view text, const std::string& version) {
    return text == version || text.starts_with("[build] [") || text == kDiskFullLine ||
           text == "building ps2EntryRunner failed" || text == "English" || text == "Español" ||
           spanishcheck::isDuration(text);
}

TEST_P(DemoShot, InSpanishLeavesOnlyTheBuildsOutputUntranslated) {
    const ShotCase& c = GetParam();
    const std::filesystem::path build = world.game() / "build";
    std::filesystem::create_directories(build);
    ASSERT_TRUE(testfiles::writeFile(build / "hbt.ini", "ui.language=1\n"));
    const std::string version = launcher::trim(launchtest::readText(world.game() / "VERSION"));
    ASSERT_FALSE(version.empty());
    const std::filesystem::path dump = shot("missing-es.txt");
    const launchtest::Launch r = world.run({"--screenshot", shot("es.png").string(), "--demo",
                                            c.demo, "--screen", c.screen, "--wait", "0.6"},
                                           {{"HBT_I18N_DUMP", dump.string()}});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string missing = launchtest::readText(dump);
    // The title bar's version, shown as it is, says the run was in Spanish.
    EXPECT_NE(missing.find(version), std::string::npos) << missing;
    for (std::string_view line : platform::splitLines(missing))
        EXPECT_TRUE(keptInSpanish(line, version)) << "untranslated: " << line;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, DemoShot, testing::ValuesIn(shotCases()),
                         [](const testing::TestParamInfo<ShotCase>& row) {
                             return std::string(row.param.demo);
                         });

}  // namespace
