// The task kinds: one row per kind with everything that differs between
// them, the starters that ask for them, and what a finished task changes in
// the model.
#include "launcher/app.h"
#include "platform/dbus.h"
#include "platform/fileio.h"

#include <string_view>

namespace fs = std::filesystem;

namespace launcher {

namespace {

using Args = std::vector<std::string>;

struct TaskKindRow {
    std::string_view kind;
    const char* title;  // English
    const char* script;
    // The script lies in the package folder's tools/, not the install folder's.
    bool fromPackage = false;
    // Shown on the task screen while it runs: the user waits for it. Other
    // kinds run under the screen they were started from and take the task
    // screen only once they failed.
    bool takesScreen = false;
    // The script's arguments from the model and the starter's operands.
    Args (*args)(const App& app, const Args& operands) = nullptr;
    // Held while a build or a disc copy runs, so the computer does not sleep
    // under it.
    bool inhibits = false;
    // Writes the build folder: holds its lock, and is refused while another
    // launcher holds it.
    bool locksBuildDir = false;
    // Deleted once it succeeded: its outcome is state or a notice, not a task
    // screen.
    bool dropOnSuccess = false;
    // Deleted whatever its outcome when the user did not ask for it.
    bool dropWhenAutomatic = false;
    // Reason key of an exit code other than 0 without an error event.
    const char* exitFailure = "python_failed";
    // The file in the build folder a success leaves, where the next step
    // looks for it; a success without it is a failure with this message.
    const char* leaves = nullptr;
    const char* leavesMessage = nullptr;
    // The one result member a success must carry, and the message when it is
    // missing: applying the missing value would clear state.
    const char* needs = nullptr;
    const char* needsMessage = nullptr;
    // Handles the end alone when it returns true: nothing further runs, not
    // even the PC check.
    bool (*takesOver)(App& app, const Task& t, bool ok) = nullptr;
    // What a success sets; returns the notice to post, or nothing.
    std::string (*onSuccess)(App& app, const Json& result) = nullptr;
};

const TaskKindRow kTaskKinds[] = {
    {.kind = kInstallKind,
     .title = "Putting the game's files in place",
     .script = "update.py",
     .fromPackage = true,
     .takesScreen = true,
     .args = [](const App& a, const Args&) -> Args {
         return {"install", "--from", a.releaseDir.string(), "--to", a.installDir.string()};
     },
     .exitFailure = "install_failed",
     // Reload checks the install again and starts the PC check itself.
     .takesOver =
         [](App& a, const Task&, bool ok) {
             if (!ok) return false;
             a.task.reset();
             a.reload();
             return true;
         }},
    {.kind = "build",
     .title = "Building the game",
     .script = "build.py",
     .takesScreen = true,
     .args =
         [](const App& a, const Args&) {
             Args args = {"--zedavoile-if-needed", a.isoPath.string(), "--progress", "json"};
             if (!a.opt.empty()) args.insert(args.end(), {"--opt", a.opt});
             return args;
         },
     .inhibits = true,
     .locksBuildDir = true,
     .leaves = "hbt",
     .leavesMessage = "The build ended without an error but left no game (build/hbt is missing)"},
    {.kind = "tools",
     .title = "Installing the packages the build needs",
     .script = "build.py",
     .takesScreen = true,
     .args = [](const App&, const Args&) -> Args {
         return {"--install-deps", "--progress", "json"};
     }},
    {.kind = "backup",
     .title = "Backing up your saves",
     .script = "backup.py",
     .args = [](const App&, const Args&) -> Args { return {"create"}; },
     .dropOnSuccess = true,
     .onSuccess = [](App&, const Json& r) { return "Saves backed up: " + textOf(r["path"]); }},
    {.kind = "backup_list",
     .title = "Listing backups",
     .script = "backup.py",
     .args = [](const App&, const Args&) -> Args { return {"list"}; },
     .dropOnSuccess = true,
     .onSuccess =
         [](App& a, const Json& r) {
             a.backups = r["backups"];
             return std::string();
         }},
    {.kind = "restore",
     .title = "Restoring saves",
     .script = "backup.py",
     .takesScreen = true,
     .args = [](const App&, const Args& o) -> Args {
         return {"restore", o[0]};
     },
     .dropOnSuccess = true,
     .onSuccess =
         [](App&, const Json&) {
             return std::string("Saves restored. The card as it was is in a backup too.");
         }},
    {.kind = "report",
     .title = "Making a report",
     .script = "report.py",
     .takesScreen = true,
     .args = [](const App&, const Args&) { return Args(); }},
    {.kind = "update_check",
     .title = "Checking for updates",
     .script = "update.py",
     .args = [](const App&, const Args&) -> Args { return {"check"}; },
     .dropOnSuccess = true,
     .dropWhenAutomatic = true,
     .onSuccess =
         [](App& a, const Json& r) {
             a.updateCheck = r;
             if (a.updateCheckAutomatic || isTrue(r["newer"])) return std::string();
             const std::string& message = textOf(r["message"]);
             return message.empty() ? std::string("You have the latest release.") : message;
         }},
    {.kind = "update",
     .title = "Updating",
     .script = "update.py",
     .takesScreen = true,
     .args = [](const App&, const Args&) -> Args { return {"apply"}; },
     .onSuccess =
         [](App& a, const Json& r) {
             if (isTrue(r["restart"])) {
                 a.installedVersion = textOf(r["version"]);
                 a.updateCheck = Json();
             }
             return std::string();
         }},
    {.kind = "build_dir_check",
     .title = "Checking the folder",
     .script = "build_dir.py",
     .args = [](const App&, const Args& o) -> Args {
         return {"check", o[0]};
     },
     // A check that names the folder answers the dialog, whatever its exit
     // code; the PC check does not run.
     .takesOver =
         [](App& a, const Task& t, bool) {
             if (!hasMember(t.result, "path")) return false;
             a.buildDirCheck = t.result;
             a.task.reset();
             return true;
         }},
    {.kind = "build_dir_set",
     .title = "Changing the build folder",
     .script = "build_dir.py",
     .args = [](const App&, const Args& o) -> Args {
         return {"set", o[0]};
     },
     .dropOnSuccess = true,
     .needs = "path",
     .needsMessage = "Changing the build folder finished without naming the new folder",
     .onSuccess =
         [](App& a, const Json& r) {
             const fs::path chosen(textOf(r["path"]));
             // The scripts run in the install folder; keep the folder absolute.
             a.buildDir =
                 chosen.is_absolute() ? chosen : (a.installDir / chosen).lexically_normal();
             a.loadSettings();
             // A check still running looks at the old folder: its report would
             // be cached as the new folder's. Drop it; the new folder is checked
             // when the task is finished.
             if (a.doctorProcess) {
                 a.doctorProcess.reset();
                 a.doctorRunning = false;
                 a.doctorOutput.clear();
             }
             if (isTrue(r["old_build"]))
                 return "Build folder changed. The game is built again there; the old folder can "
                        "be deleted afterwards: " +
                        textOf(r["previous"]);
             return "Build folder changed: " + textOf(r["path"]);
         }},
    {.kind = "rip_list",
     .title = "Looking for discs",
     .script = "rip_disc.py",
     .args = [](const App&, const Args&) -> Args { return {"list"}; },
     .dropOnSuccess = true,
     .onSuccess =
         [](App& a, const Json& r) {
             a.drives = r["drives"];
             return std::string();
         }},
    {.kind = "rip",
     .title = "Copying the disc",
     .script = "rip_disc.py",
     .takesScreen = true,
     .args = [](const App&, const Args& o) -> Args {
         return {"rip", o[0], o[1]};
     },
     .inhibits = true,
     .needs = "iso",
     .needsMessage = "Copying the disc finished without naming the image",
     .onSuccess =
         [](App& a, const Json& r) {
             // Resolved where the script ran, as a changed build folder is.
             const fs::path iso(textOf(r["iso"]));
             a.setIso(iso.is_absolute() ? iso : (a.installDir / iso).lexically_normal(), false);
             return std::string();
         }},
};

// A task started under another kind (tests, the headless modes) finishes
// with the common steps only.
const TaskKindRow kOtherKind = {.kind = "", .title = "", .script = ""};

const TaskKindRow& taskKind(std::string_view kind) {
    for (const TaskKindRow& row : kTaskKinds)
        if (row.kind == kind) return row;
    return kOtherKind;
}

bool succeeded(const Task& t) {
    return t.done && !t.cancelled && t.exitCode == 0 && t.error.empty();
}

}  // namespace

bool kindTakesTaskScreen(std::string_view kind) {
    return taskKind(kind).takesScreen;
}

std::string missingTaskOutput(std::string_view kind, const fs::path& buildDir) {
    const TaskKindRow& row = taskKind(kind);
    if (!row.leaves || platform::isRegularFile(buildDir / row.leaves)) return {};
    return row.leavesMessage;
}

void App::startKind(std::string_view kind, const std::vector<std::string>& operands) {
    const TaskKindRow& row = taskKind(kind);
    if (row.locksBuildDir && !(task && !task->done)) {
        std::string busy;
        if (!buildLock.take(buildDir, "HBTLauncher (" + std::string(row.title) + ")", busy)) {
            task = std::make_unique<Task>();
            task->kind = row.kind;
            task->title = row.title;
            task->start = now;
            task->error = buildLock.inUse() ? "build_dir_busy" : "build_dir_refused";
            task->message = busy;
            taskFinished(*task);
            return;
        }
    }
    Args args = row.args(*this, operands);
    args.insert(args.begin(), scriptPath(row.fromPackage ? releaseDir : installDir, row.script));
    startTask(std::string(row.kind), row.title, args);
    // Taken for whatever task runs now, also when this request was refused
    // because another task still runs.
    if (row.inhibits && task && !task->done) platform::setBuildInhibit(true);
}

void App::startBuild() {
    startKind("build");
}

void App::installTools() {
    startKind("tools");
}

void App::backupSaves() {
    startKind("backup");
}

void App::listBackups() {
    startKind("backup_list");
}

void App::restoreSaves(const std::string& name) {
    startKind("restore", {name});
}

void App::makeReport() {
    startKind("report");
}

void App::checkForUpdates(bool automatic) {
    updateCheckAutomatic = automatic;
    startKind("update_check");
}

void App::applyUpdate() {
    startKind("update");
}

void App::checkBuildDir(const fs::path& folder) {
    buildDirCheck = Json();
    startKind("build_dir_check", {folder.string()});
}

void App::setBuildDir(const fs::path& folder) {
    startKind("build_dir_set", {folder.string()});
}

void App::listDrives() {
    startKind("rip_list");
}

void App::ripDisc(const std::string& device, const fs::path& target) {
    startKind("rip", {device, target.string()});
}

bool App::hasCustomBuildDir() const {
    std::error_code ec;
    const bool same = fs::equivalent(buildDir, installDir / "build", ec);
    return ec || !same;
}

void App::taskFinished(Task& t) {
    const TaskKindRow& row = taskKind(t.kind);
    t.done = true;
    t.end = now;
    if (!t.stages.empty() && t.stages.back().end == 0) t.stages.back().end = now;
    platform::setBuildInhibit(false);
    if (row.locksBuildDir) buildLock.release();

    if (!t.cancelled && t.exitCode != 0 && t.error.empty()) {
        t.error = row.exitFailure;
        t.message = t.title + " stopped (exit code " + std::to_string(t.exitCode) + ")";
    }
    if (succeeded(t)) {
        if (std::string missing = missingTaskOutput(t.kind, buildDir); !missing.empty()) {
            t.error = "build_failed";
            t.message = std::move(missing);
        }
    }
    if (row.needs && succeeded(t) && textOf(t.result[row.needs]).empty()) {
        t.error = "python_failed";
        t.message = row.needsMessage;
    }
    const bool ok = succeeded(t);  // t may be deleted below

    if (row.takesOver && row.takesOver(*this, t, ok)) return;
    if (ok && row.onSuccess) {
        const Json result = t.result;
        std::string text = row.onSuccess(*this, result);
        if (!text.empty()) postNotice(std::move(text));
    }
    if (task.get() == &t &&
        ((row.dropWhenAutomatic && updateCheckAutomatic) || (row.dropOnSuccess && ok)))
        task.reset();
    runDoctor();
}

}  // namespace launcher
