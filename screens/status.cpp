/*
 * Turns the launcher's state into the states and short texts that the screens show. Each setup
 * step has a state function and a text function, which read the doctor report, the disc result or
 * the current task and change nothing. kSetupSteps joins them with the step's name and body, and
 * stepState, stepText and stepFinished go through that table. For the steps that rest on the
 * report, the order of the tests matters: no result yet and a failed check must be ruled out
 * before its fields mean anything. The rest words sizes, durations and build details, and answers
 * questions about the app that several screens ask.
 */
#include "screens/status.h"

#include "launcher/app.h"
#include "platform/window.h"
#include "screens/nav.h"
#include "screens/screens_internal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string_view>
namespace screens {

namespace {

using launcher::App;
using launcher::Json;
using ui::Status;

// The check ended without giving a report. It never holds together with checkHasNoResultYet, which
// covers the time before the first answer and a new check that has no report to fall back on.
bool checkFailed(const App& app) {
    return app.doctorDone && !app.doctorRunning && app.doctor.type != Json::Type::Object;
}

// Callers do not test whether the outer entry exists, so this relies on Json's indexing to cope
// with a missing one.
const Json& member(const Json& object, std::string_view a, std::string_view b) {
    return object[a][b];
}

bool reportTrue(const App& app, std::string_view a, std::string_view b) {
    return launcher::isTrue(member(app.doctor, a, b));
}

// A finished task stays in app.task, so the kind alone is not enough.
bool runningTaskOf(const App& app, std::string_view kind) {
    return app.task && !app.task->done && app.task->kind == kind;
}

// The pattern must take exactly one double; output beyond 63 characters is cut.
std::string format(const char* pattern, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, pattern, value);
    return buffer;
}

}  // namespace

// False while a new check runs over an earlier report, so the steps keep showing the old result
// instead of falling back to "Checking".
bool checkHasNoResultYet(const App& app) {
    // A check started again after one that gave no report leaves no report
    // to read until it answers; its null is not a report of nothing.
    return !app.doctorDone || (app.doctorRunning && app.doctor.type != Json::Type::Object);
}

// A report without a cpu entry does not count as too old; only an entry whose ok is not true does.
bool cpuTooOld(const App& app) {
    const Json& cpu = app.doctor["cpu"];
    return cpu.type == Json::Type::Object && !launcher::isTrue(cpu["ok"]);
}

Status folderStepState(const App& app) {
    if (checkHasNoResultYet(app)) return Status::Checking;
    if (checkFailed(app)) return Status::Warning;
    // Warnings from a cached report are not shown as such until a fresh check confirms them.
    if (launcher::lengthOf(member(app.doctor, "folder", "warnings")) > 0)
        return app.doctorFromCache ? Status::Checking : Status::Warning;
    return Status::Good;
}

// Reads the report from worst to best, then lets a running install override it. Missing tools are
// only a Warning while the build is current, and too little memory turns Good into Warning.
Status toolsStepState(const App& app) {
    if (checkHasNoResultYet(app)) return Status::Checking;
    if (checkFailed(app)) return Status::Warning;
    Status s;
    if (cpuTooOld(app))
        s = Status::Failed;
    else if (reportTrue(app, "compiler", "ok") && reportTrue(app, "downloads", "ok"))
        s = reportTrue(app, "memory", "ok") ? Status::Good : Status::Warning;
    else
        s = reportTrue(app, "build", "current") ? Status::Warning : Status::Missing;
    if (runningTaskOf(app, "tools")) s = Status::Running;
    // A cached report is believed only when it says Good; anything else waits for the fresh check.
    if (app.doctorFromCache && s != Status::Good) return Status::Checking;
    return s;
}

// A running build is tested first, so it shows even before the check has answered. A current build
// counts as Good from the cache too, while an outdated or missing one needs a fresh report.
Status gameStepState(const App& app) {
    if (runningTaskOf(app, "build")) return Status::Running;
    if (checkHasNoResultYet(app)) return Status::Checking;
    if (checkFailed(app)) return Status::Warning;
    if (reportTrue(app, "build", "current")) return Status::Good;
    if (app.doctorFromCache) return Status::Checking;
    if (reportTrue(app, "build", "built")) return Status::Warning;
    return Status::Missing;
}

std::string folderStepText(const App& app) {
    if (checkHasNoResultYet(app) || app.doctorFromCache) return "Checking";
    if (checkFailed(app)) return "Couldn't check";
    const std::size_t n = launcher::lengthOf(member(app.doctor, "folder", "warnings"));
    if (n == 1) return "1 thing to look at";
    if (n > 1) return std::to_string(n) + " things to look at";
    // Reached only with no warnings, when the free space is the most useful thing left to say.
    return gbText(launcher::realOf(member(app.doctor, "folder", "free_bytes"))) + " free";
}

std::string discStepText(const App& app) {
    if (!app.discChecked) return "Not chosen yet";
    if (app.disc.ok) return "USA, verified";
    if (app.disc.code == "not_found") return "File not found";
    if (app.disc.code == "not_iso") return "Not an .iso";
    return "Not the supported disc";
}

std::string toolsStepText(const App& app) {
    if (runningTaskOf(app, "tools")) return "Installing";
    if (checkHasNoResultYet(app) || app.doctorFromCache) return "Checking";
    if (checkFailed(app)) return "Couldn't check";
    if (cpuTooOld(app)) return "Processor too old";
    // The memory result has no words here; it shows only in the state.
    if (reportTrue(app, "compiler", "ok"))
        return reportTrue(app, "downloads", "ok") ? "Ready" : "Git missing";
    return "Needs installing";
}

std::string gameStepText(const App& app) {
    if (runningTaskOf(app, "build")) return "Building";
    if (checkHasNoResultYet(app) || app.doctorFromCache) return "Checking";
    if (checkFailed(app)) return "Couldn't check";
    if (reportTrue(app, "build", "current")) return "Built, up to date";
    if (reportTrue(app, "build", "built")) return "Needs an update";
    return "Not built yet";
}

namespace {

Status discStepState(const App& app) {
    if (!app.discChecked) return Status::Missing;
    return app.disc.ok ? Status::Good : Status::Failed;
}

// Makes a plain function out of each state function, so that the table can hold its address.
template <Status (*state)(const App&)>
bool isGood(const App& app) {
    return state(app) == Status::Good;
}

// The row of a step number: 0..2, any other value the Game step.
const SetupStepRow& rowOf(int step) {
    return kSetupSteps[step >= 0 && step < 3 ? step : 3];
}

}  // namespace

// The position in the table must equal the step number, because rowOf and stepName index by it.
constexpr SetupStepRow kSetupSteps[4] = {
    {.step = SetupStep::Folder,
     .name = "Folder",
     .screenWord = "folder",
     .state = folderStepState,
     .summary = folderStepText,
     .finished = isGood<folderStepState>,
     .body = folderStep},
    {.step = SetupStep::Disc,
     .name = "Disc",
     .screenWord = "disc",
     .state = discStepState,
     .summary = discStepText,
     .finished = isGood<discStepState>,
     .body = discStep},
    {.step = SetupStep::BuildTools,
     .name = "Build tools",
     .screenWord = "tools",
     .state = toolsStepState,
     .summary = toolsStepText,
     .finished = isGood<toolsStepState>,
     .body = toolsStep},
    {.step = SetupStep::Game,
     .name = "Game",
     .screenWord = "game",
     .state = gameStepState,
     .summary = gameStepText,
     .finished = isGood<gameStepState>,
     .body = gameStep},
};

constexpr const char* stepNames[4] = {kSetupSteps[0].name, kSetupSteps[1].name, kSetupSteps[2].name,
                                      kSetupSteps[3].name};

Status stepState(const App& app, int step) {
    return rowOf(step).state(app);
}

std::string stepText(const App& app, int step) {
    return rowOf(step).summary(app);
}

bool stepFinished(const App& app, int step) {
    return rowOf(step).finished(app);
}

// A number out of range goes to the nearest end: -1 gives "Folder" and 9 gives "Game".
const char* stepName(int step) {
    return kSetupSteps[std::clamp(step, 0, 3)].name;
}

// The match is exact, capitals included; an unknown word gives SetupStep::None.
int setupStepOfWord(std::string_view word) {
    for (const SetupStepRow& row : kSetupSteps)
        if (word == row.screenWord) return row.step;
    return SetupStep::None;
}

std::string gbText(double bytes) {
    // Divides by 2 to the power of 30. 5368709120 bytes give "5.0 GB", and ten times as many give
    // "50 GB" without a decimal.
    const double g = bytes / 1073741824.0;
    return format(g < 10 ? "%.1f GB" : "%.0f GB", g);
}

std::string durationText(double seconds) {
    // Truncated toward zero; NaN and negatives count as 0, and the hours are
    // bounded so the conversion stays defined.
    const double clamped = seconds > 0 ? std::min(seconds, 1e9) : 0;
    const long long s = static_cast<long long>(clamped);
    char buffer[48];
    // 59.9 gives "59s", 125 gives "2m 05s" and 3725 gives "1h 02m", where the seconds are dropped.
    if (s < 60)
        std::snprintf(buffer, sizeof buffer, "%llds", s);
    else if (s < 3600)
        std::snprintf(buffer, sizeof buffer, "%lldm %02llds", s / 60, s % 60);
    else
        std::snprintf(buffer, sizeof buffer, "%lldh %02lldm", s / 3600, (s % 3600) / 60);
    return buffer;
}

// The time is a parameter, so the text depends on the arguments alone; buildInfoText passes the
// current time.
std::string buildInfoTextAt(const App& app, std::int64_t wallSeconds) {
    const Json& info = member(app.doctor, "build", "info");
    std::string opt = launcher::textOf(info["opt"]);
    // Drops what follows the first " - " before the comparisons, so "pgo - notes" is matched as
    // "pgo".
    if (std::size_t cut = opt.find(" - "); cut != std::string::npos) opt.resize(cut);
    std::string type;
    // "default" is what the port records when no type was chosen: the type
    // the Game step offers then, shown by the launcher's own name.
    if (opt == "lto" || opt.starts_with("ThinLTO") || opt == "default")
        type = "Standard";
    else if (opt == "none")
        type = "Quick build";
    else if (opt == "pgo" || opt.find("PGO") != std::string::npos)
        type = "Fastest";
    else
        type = opt;

    std::string age;
    const double t = launcher::realOf(info["time"]);
    // A missing or zero build time leaves the age out.
    if (t > 0) {
        const double d = static_cast<double>(wallSeconds) - t;
        // Whole numbers, bounded so the conversion stays defined.
        auto whole = [](double v) {
            return std::to_string(static_cast<long long>(std::floor(std::clamp(v, -1e15, 1e15))));
        };
        // A build time ahead of the clock makes d negative and lands here too. As minutes start at
        // 120 seconds, their number is at least 2 and the plural fits. 7199 gives "1 hour ago",
        // 7200 "2 hours ago", 90000 "yesterday" and 172800 "2 days ago".
        if (d < 120)
            age = "Built just now";
        else if (d < 3600)
            age = "Built " + whole(d / 60) + " minutes ago";
        else if (d < 86400)
            age = "Built " + whole(d / 3600) + (d < 7200 ? " hour ago" : " hours ago");
        else if (std::floor(d / 86400) == 1)
            age = "Built yesterday";
        else
            age = "Built " + whole(d / 86400) + " days ago";
    }

    std::string result;
    const std::string* parts[] = {&age, &type, &launcher::textOf(info["cpu"])};
    for (const std::string* part : parts) {
        // Empty parts are skipped, so the separator stands only between parts that are there; with
        // none, the result is empty.
        if (part->empty()) continue;
        if (!result.empty()) result += "  ·  ";
        result += *part;
    }
    return result;
}

std::string buildInfoText(const App& app) {
    return buildInfoTextAt(app, static_cast<std::int64_t>(std::time(nullptr)));
}

// Some kinds take the screen from start to end. Others do so only once they have failed, by an
// error or an exit code other than 0, and not when they were cancelled.
bool showsTaskScreen(const launcher::Task& task) {
    if (launcher::kindTakesTaskScreen(task.kind)) return true;
    return task.done && !task.cancelled && (!task.error.empty() || task.exitCode != 0);
}

bool isDark(const App& app) {
    if (app.theme == "light") return false;
    if (app.theme == "dark") return true;
    return platform::input.preferDark;
}

// A cached report is not enough to start the game; a fresh check must have answered.
bool canPlay(const App& app) {
    return app.nextStep() == "play" && !app.doctorFromCache && !app.gameRunning;
}

bool reduceMotion(const App& app) {
    return app.reduceMotion;
}

// True also means that app.task exists, which callers rely on when they read its kind next.
bool taskInProgress(const App& app) {
    return app.task && !app.task->done;
}

}  // namespace screens
