// Starting the built game and explaining its end; starting a newly installed
// launcher; the desktop shortcut.
#include "launcher/app.h"
#include "platform/desktop.h"
#include "platform/sysutil.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

namespace fs = std::filesystem;

namespace launcher {

namespace {

enum class FileState : int { Regular = 0, Missing = 1, Unexaminable = 2 };

// Missing also stands for a file of another kind than a regular one.
FileState fileState(const fs::path& p) {
    std::error_code ec;
    const fs::file_status st = fs::status(p, ec);
    // An absent path may set ec as well, so the type is consulted too: not_found goes on to
    // Missing, while other errors, such as a parent folder that may not be searched, are
    // Unexaminable.
    if (ec && st.type() != fs::file_type::not_found) return FileState::Unexaminable;
    return st.type() == fs::file_type::regular ? FileState::Regular : FileState::Missing;
}

// An AppImage runs from a temporary mount, so a path inside it is no use after this run. APPIMAGE
// holds the path of the image file itself; an unset or empty variable, or an install that isn't a
// release, gives the fallback.
fs::path appImageOr(const App& app, fs::path fallback) {
    const char* image = std::getenv("APPIMAGE");
    if (image && *image && app.isReleaseInstall()) return fs::path(image);
    return fallback;
}

bool startDetached(std::unique_ptr<Process>& slot, const std::vector<std::string>& args,
                   const fs::path& workingDir, const fs::path& log, std::string& error) {
    Process::Options options;
    options.workingDir = workingDir;
    options.outputFile = log;
    // The child has to outlive the launcher, which may be closed while the game runs or while a
    // new launcher takes over.
    options.dieWithParent = false;
    options.inheritStdio = false;
    slot.reset();
    slot = std::make_unique<Process>();
    if (slot->start(args, options, error)) return true;
    // On failure the slot is left empty, so a non-null slot means that a process was started.
    slot.reset();
    return false;
}

}  // namespace

// A game already running counts as success and no second one is started. The running state changes
// only after a successful start, so each failure leaves it as it was and puts the reason in
// `error`.
bool App::launchGame(std::string& error) {
    if (gameRunning) return true;
    const fs::path exe = buildDir / "hbt";
    switch (fileState(exe)) {
    case FileState::Missing: error = "build/hbt isn't there: build the game first"; return false;
    case FileState::Unexaminable:
        error =
            "build/hbt can't be examined (" + exe.string() + "): check the folder's permissions";
        return false;
    case FileState::Regular: break;
    }
    gameLog = buildDir / "run" / "launcher_game.log";
    // Any other thing at the log's name is replaced when the game starts; a
    // folder is not removed.
    std::error_code ec;
    // symlink_status doesn't follow links: a link to a folder is not refused here, only a real
    // folder is.
    if (fs::symlink_status(gameLog, ec).type() == fs::file_type::directory) {
        error = "build/run/launcher_game.log is a folder, so the game's output has nowhere to go: "
                "move that folder away, then play again";
        return false;
    }
    if (!startDetached(game, {exe.string(), isoPath.string()}, buildDir, gameLog, error))
        return false;
    gameRunning = true;
    gameEnded = false;
    gameStartTime = now;
    return true;
}

// Turns an exit status into the text for the user; an empty string means a normal end. Statuses
// above 128 follow the shell convention of 128 plus the signal number, so 139 is signal 11, a
// segmentation fault. The specific cases are tested before the ranges that contain them.
std::string gameEndMessageFor(int status) {
    static const struct {
        int status;
        const char* text;
    } crashTexts[] = {{132, "illegal instruction - built for a newer processor?"},
                      {134, "aborted"},
                      {135, "bus error"},
                      {136, "arithmetic error"},
                      {137, "killed - out of memory?"},
                      {139, "segmentation fault"}};
    // Closes the parenthesis that each crash text opens.
    const std::string report = "). The log has the details: please copy a report.";
    switch (status) {
    case 0: return "";
    case 2: return "The game found no disc image. Choose your disc again.";
    case 3: return "The game could not read the disc image (moved, or on a drive that's gone?).";
    case 4:
        return "The game says this is not the supported disc (CRN: Harbor Bay Tales USA, "
               "QXTR-60817).";
    case 5:
        return "The game could not start its window, graphics or sound. Update the graphics "
               "driver; the log "
               "has the details.";
    // No status could be collected: not a crash code of the game's own.
    case -1:
        return "The game ended, but its exit status could not be read. The log has the details.";
    case 129:
    case 130:
    case 143:
        return "The game was stopped from outside (signal " + std::to_string(status - 128) + ").";
    default: break;
    }
    for (const auto& row : crashTexts)
        if (status == row.status) return std::string("The game crashed (") + row.text + report;
    // Covers signals 3 to 31; those with a text of their own have already returned. Status 131
    // reads "signal 3".
    if (status >= 131 && status <= 159)
        return "The game crashed (signal " + std::to_string(status - 128) + report;
    // Windows exception codes arrive as negative ints: -1073741819 becomes 0xC0000005. The status
    // -1 would also pass the range test below as 0xFFFFFFFF, which is why the switch handles it
    // first.
    const std::uint32_t pattern = static_cast<std::uint32_t>(status);
    if (pattern == 0xC0000005u) return "The game crashed (access violation" + report;
    if (pattern >= 0xC0000000u) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08" PRIX32, pattern);
        return std::string("The game crashed (") + hex + report;
    }
    return "The game stopped with an error (code " + std::to_string(status) +
           "). The log has the details.";
}

std::string App::gameEndMessage() const {
    return gameEndMessageFor(gameExitStatus);
}

bool App::startNewLauncher(std::string& error) {
    const fs::path exe = appImageOr(*this, installDir / "HBTLauncher");
    switch (fileState(exe)) {
    case FileState::Missing: error = "The new launcher isn't there: " + exe.string(); return false;
    case FileState::Unexaminable:
        error = "The new launcher can't be examined: " + exe.string();
        return false;
    case FileState::Regular: break;
    }
    // The new launcher is given this process's id and runs beside it. Its output goes to a log of
    // its own, apart from the game's.
    return startDetached(newLauncherProcess,
                         {exe.string(), "--after-update", std::to_string(platform::processId())},
                         installDir, buildDir / "run" / "launcher_restart.log", error);
}

bool App::addDesktopShortcut(std::string& error) {
    const fs::path desktop = platform::xdgUserDir("XDG_DESKTOP_DIR", "Desktop");
    // Inside an AppImage, exePath would name a file in the temporary mount, and the shortcut would
    // break once the launcher closed.
    const fs::path exe = appImageOr(*this, platform::exePath());
    return platform::installDesktopEntry(desktop / "crn-pct-launcher.desktop", exe, installDir,
                                         "CRN: Harbor Bay Tales (PC port) - launcher", error);
}

}  // namespace launcher
