// Demo scenarios: fixed, typical model states (a build half done, a failed
// build, a running game...) written straight into the App, with no script
// run and no file touched. Times are placed against the frame clock at the
// moment of writing, so durations and estimates read the same in every run.
#include "launcher/app.h"
#include "launcher/json.h"
#include "screens/screens_internal.h"
#include "ui/core.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace screens {

namespace {

enum class Ending { Running, Failed, Succeeded };

struct ScenarioRow;
using WriteFn = void (*)(launcher::App& app, const ScenarioRow& row, double now);

// One scenario per name. Rows that make a task get it fresh in `app.task`
// before `write` runs; the build's variations are the fields below `write`.
struct ScenarioRow {
    std::string_view name;
    WriteFn write;
    bool makesTask = true;
    bool linking = false;  // "compile" has ended and a sixth stage links
    int progress = 1180;
    int total = 3400;
    int eta = 1420;
    const char* note = "compiling";
    Ending ending = Ending::Running;
};

// Seconds before now; kOpen for a stage still running.
constexpr double kOpen = -1;

struct StageRow {
    const char* id;
    const char* title;  // English
    double startAgo;
    double endAgo;
};

constexpr StageRow kBuildStages[] = {
    {.id = "disc",
     .title = "Extracting the executable from your disc",
     .startAgo = 900,
     .endAgo = 899},
    {.id = "zedavoiler", .title = "Building the zedavoiler", .startAgo = 899, .endAgo = 860},
    {.id = "translate", .title = "Translating MIPS to C++", .startAgo = 860, .endAgo = 770},
    {.id = "vu1", .title = "Compiling VU1 microcode", .startAgo = 770, .endAgo = 766},
    {.id = "compile", .title = "Compiling the game", .startAgo = 766, .endAgo = kOpen},
};
constexpr StageRow kLinkStage = {.id = "link",
                                 .title = "Linking and optimising the game (ThinLTO)",
                                 .startAgo = 62,
                                 .endAgo = kOpen};
constexpr double kCompileEndAgoWhenLinking = 62;

constexpr StageRow kUpdateStages[] = {
    {.id = "download", .title = "Downloading the new release", .startAgo = 40, .endAgo = 6},
    {.id = "apply", .title = "Putting the new release in place", .startAgo = 6, .endAgo = 0},
};

constexpr int kLogLines = 60;

// A stage end of 0 means "still running": a screenshot run starts its clock
// at 0, where a stage closed "now" would read as open. It closes a hair
// later instead, which no duration shows.
double closedAt(double t) {
    return t != 0 ? t : std::nextafter(0.0, 1.0);
}

launcher::TaskStage stageAt(const StageRow& row, double now) {
    return {.id = row.id,
            .title = row.title,
            .start = now - row.startAgo,
            .end = row.endAgo == kOpen ? 0 : closedAt(now - row.endAgo)};
}

void endTask(launcher::Task& t, int exitCode, double now) {
    t.done = true;
    t.exitCode = exitCode;
    t.end = now;
    t.stages.back().end = closedAt(now);
}

void writeBuild(launcher::App& app, const ScenarioRow& row, double now) {
    launcher::Task& t = *app.task;
    t.kind = "build";
    t.title = "Building the game";
    t.start = now - 900;
    for (const StageRow& stage : kBuildStages) t.stages.push_back(stageAt(stage, now));
    if (row.linking) {
        t.stages.back().end = now - kCompileEndAgoWhenLinking;
        t.stages.push_back(stageAt(kLinkStage, now));
    }
    t.progress = row.progress;
    t.total = row.total;
    t.eta = row.eta;
    t.note = row.note;
    // Through the model's own line intake, which keeps the log's byte count.
    for (int i = 0; i < kLogLines; ++i)
        app.onTaskLine(t, "[build] [" + std::to_string(400 + 13 * i) +
                              "/3400] Building CXX object "
                              "CMakeFiles/ps2EntryRunner.dir/generated/ps2_zedavo_" +
                              std::to_string(i) + ".cpp.obj");
    switch (row.ending) {
    case Ending::Running: break;
    case Ending::Failed:
        endTask(t, 1, now);
        t.error = "disk_full";
        t.message = "building ps2EntryRunner failed";
        t.logPath = "build/build.log";
        app.onTaskLine(t, "LLVM ERROR: IO failure on output stream: no space on device");
        break;
    case Ending::Succeeded: endTask(t, 0, now); break;
    }
}

void writeUpdated(launcher::App& app, const ScenarioRow&, double now) {
    launcher::Task& t = *app.task;
    t.kind = "update";
    t.title = "Updating";
    t.start = now - 40;
    for (const StageRow& stage : kUpdateStages) t.stages.push_back(stageAt(stage, now));
    endTask(t, 0, now);
    t.result = launcher::Json::parse(R"({"result": "ok", "version": "0.2.1", "restart": true})");
}

void writePlaying(launcher::App& app, const ScenarioRow&, double now) {
    app.gameRunning = true;
    app.gameStartTime = now - 754;  // 12 min 34 s
}

void writeUpdateOffer(launcher::App& app, const ScenarioRow&, double) {
    app.updateCheck = launcher::Json::parse(
        R"({"newer": true, "latest": "0.0.4", "url": "https://codeberg.org"})");
}

// Home reads the name itself.
void writeNothing(launcher::App&, const ScenarioRow&, double) {}

void writeGameCrash(launcher::App& app, const ScenarioRow&, double) {
    app.gameEnded = true;
    app.gameExitStatus = static_cast<int>(0xC0000005u);  // an access violation
}

constexpr ScenarioRow kScenarios[] = {
    // The first row serves every name not listed.
    {.name = "running", .write = writeBuild},
    {.name = "count", .write = writeBuild},  // the root pass ticks its progress
    {.name = "link",
     .write = writeBuild,
     .linking = true,
     .progress = 62,
     .total = 133,
     .eta = 71,
     .note = "linking"},
    {.name = "firstlink",
     .write = writeBuild,
     .linking = true,
     .progress = 0,
     .total = 0,
     .eta = -1,
     .note = "linking"},
    {.name = "error", .write = writeBuild, .ending = Ending::Failed},
    {.name = "done", .write = writeBuild, .progress = 3400, .ending = Ending::Succeeded},
    {.name = "updated", .write = writeUpdated},
    {.name = "playing", .write = writePlaying, .makesTask = false},
    {.name = "update", .write = writeUpdateOffer, .makesTask = false},
    {.name = "stale", .write = writeNothing, .makesTask = false},
    {.name = "gameerror", .write = writeGameCrash, .makesTask = false},
};

const ScenarioRow& scenarioOf(std::string_view name) {
    for (const ScenarioRow& row : kScenarios)
        if (row.name == name) return row;
    return kScenarios[0];
}

}  // namespace

void applyDemo(launcher::App& app, const std::string& name) {
    const ScenarioRow& row = scenarioOf(name);
    if (row.makesTask) {
        // Deleting a task that runs kills its script: at start-up that can be
        // a packaged release's first install, half copied.
        if (app.task && !app.task->done) {
            std::fprintf(stderr, "warning: the demo \"%s\" was not applied: a %s task is running\n",
                         name.c_str(), app.task->kind.c_str());
            return;
        }
        // A new task, with its own serial like every task.
        app.task = std::make_unique<launcher::Task>();
    }
    row.write(app, row, ui::ctx.now);
}

}  // namespace screens
