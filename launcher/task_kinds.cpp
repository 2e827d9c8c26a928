// The task kinds: their starters, and what a finished task changes in the model.
#include <string_view>

#include "launcher/app.h"
#include "platform/dbus.h"

namespace fs = std::filesystem;

namespace launcher {

void App::startScript(const char* kind, const char* title, const char* script,
                      std::vector<std::string> args) {
    args.insert(args.begin(), scriptPath(installDir, script));
    startTask(kind, title, args);
}

// Held while a build or a disc copy runs, so the computer does not sleep
// under it. Taken for whatever task runs now, also when this request was
// refused because another task still runs.
void App::takeInhibitor() {
    if (task && !task->done) platform::setBuildInhibit(true);
}

void App::startBuild() {
    std::vector<std::string> args = {"--zedavoile-if-needed", isoPath.string(), "--progress",
                                     "json"};
    if (!opt.empty()) args.insert(args.end(), {"--opt", opt});
    startScript("build", "Building the game", "build.py", std::move(args));
    takeInhibitor();
}

void App::installTools() {
    startScript("tools", "Installing the packages the build needs", "build.py",
                {"--install-deps", "--progress", "json"});
}

void App::backupSaves() {
    startScript("backup", "Backing up your saves", "backup.py", {"create"});
}

void App::listBackups() {
    startScript("backup_list", "Listing backups", "backup.py", {"list"});
}

void App::restoreSaves(const std::string& name) {
    startScript("restore", "Restoring saves", "backup.py", {"restore", name});
}

void App::makeReport() {
    startScript("report", "Making a report", "report.py", {});
}

void App::checkForUpdates(bool automatic) {
    updateCheckAutomatic = automatic;
    startScript("update_check", "Checking for updates", "update.py", {"check"});
}

void App::applyUpdate() {
    startScript("update", "Updating", "update.py", {"apply"});
}

void App::checkBuildDir(const fs::path& folder) {
    buildDirCheck = Json();
    startScript("build_dir_check", "Checking the folder", "build_dir.py",
                {"check", folder.string()});
}

void App::setBuildDir(const fs::path& folder) {
    startScript("build_dir_set", "Changing the build folder", "build_dir.py",
                {"set", folder.string()});
}

void App::listDrives() {
    startScript("rip_list", "Looking for discs", "rip_disc.py", {"list"});
}

void App::ripDisc(const std::string& device, const fs::path& target) {
    startScript("rip", "Copying the disc", "rip_disc.py", {"rip", device, target.string()});
    takeInhibitor();
}

bool App::hasCustomBuildDir() const {
    std::error_code ec;
    const bool same = fs::equivalent(buildDir, installDir / "build", ec);
    return ec || !same;
}

namespace {

bool succeeded(const Task& t) {
    return t.done && !t.cancelled && t.exitCode == 0 && t.error.empty();
}

// A task that reported success without the one member its result must carry
// is a failure of that task: applying the missing value would clear state.
bool lacksResult(Task& t, std::string_view member, const char* message) {
    if (!textOf(t.result[member]).empty()) return false;
    t.error = "python_failed";
    t.message = message;
    return true;
}

}  // namespace

void App::taskFinished(Task& t) {
    t.done = true;
    t.end = now;
    if (!t.stages.empty() && t.stages.back().end == 0) t.stages.back().end = now;
    platform::setBuildInhibit(false);

    if (!t.cancelled && t.exitCode != 0 && t.error.empty()) {
        t.error = t.kind == "install" ? "install_failed" : "python_failed";
        t.message = t.title + " stopped (exit code " + std::to_string(t.exitCode) + ")";
    }
    if (succeeded(t) && t.kind == "build_dir_set")
        lacksResult(t, "path", "Changing the build folder finished without naming the new folder");
    if (succeeded(t) && t.kind == "rip")
        lacksResult(t, "iso", "Copying the disc finished without naming the image");

    const std::string kind = t.kind;  // t may be deleted below
    const bool ok = succeeded(t);

    if (kind == "install" && ok) {
        task.reset();
        reload();
        return;
    }
    if (kind == "build_dir_check" && hasMember(t.result, "path")) {
        buildDirCheck = t.result;
        task.reset();
        return;
    }
    if (kind == "build_dir_set" && ok) {
        const Json result = t.result;
        const fs::path chosen(textOf(result["path"]));
        // The scripts run in the install folder; keep the folder absolute.
        buildDir = chosen.is_absolute() ? chosen : (installDir / chosen).lexically_normal();
        loadSettings();
        if (isTrue(result["old_build"]))
            postNotice("Build folder changed. The game is built again there; the old folder can be "
                       "deleted "
                       "afterwards: " +
                       textOf(result["previous"]));
        else
            postNotice("Build folder changed: " + textOf(result["path"]));
        task.reset();
        runDoctor();
        return;
    }

    if (ok) {
        const Json& r = t.result;
        if (kind == "backup_list") {
            backups = r["backups"];
        } else if (kind == "rip_list") {
            drives = r["drives"];
        } else if (kind == "update_check") {
            updateCheck = r;
            if (!updateCheckAutomatic && !isTrue(r["newer"])) {
                const std::string& message = textOf(r["message"]);
                postNotice(message.empty() ? "You have the latest release." : message);
            }
        } else if (kind == "update") {
            if (isTrue(r["restart"])) {
                installedVersion = textOf(r["version"]);
                updateCheck = Json();
            }
        } else if (kind == "rip") {
            const fs::path iso(textOf(r["iso"]));
            setIso(iso, false);
        } else if (kind == "backup") {
            postNotice("Saves backed up: " + textOf(r["path"]));
        } else if (kind == "restore") {
            postNotice("Saves restored. The card as it was is in a backup too.");
        }
    }

    if (task.get() == &t) {
        const bool quiet = kind == "backup_list" || kind == "rip_list" || kind == "update_check" ||
                           kind == "backup" || kind == "restore";
        if ((kind == "update_check" && updateCheckAutomatic) || (quiet && ok)) task.reset();
    }
    runDoctor();
}

}  // namespace launcher
