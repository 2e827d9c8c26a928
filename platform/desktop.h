// Handing things to the desktop: detached programs, xdg-open, the file
// manager, the launcher's desktop entry and a terminal for a shell command.
// All of these run on the UI thread and wait for no program they start.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// Runs `args` (program first, looked up on PATH) in a session of its own with
// its standard streams on /dev/null, never waited for. Returns once the exec
// has happened: true when the program was executed.
bool spawnDetached(const std::vector<std::string>& args);

// A start-up failure for the user: "PCT Launcher: TEXT" on stderr and, when
// stderr is not a terminal, the text in a zenity or kdialog error dialog
// (left running on its own). Needs no window of the launcher's.
void errorBox(const std::string& text);

// Creates the folder (with parents) when missing, then opens it.
void openPath(const std::filesystem::path& path);

// Opens a file or folder in the desktop's program for it.
void openFile(const std::filesystem::path& path);

// Opens a web address. The text comes from outside (script results, update
// checks), so only an http:// or https:// address is passed on.
void openString(const std::string& text);

// Whether openString passes `text` on.
bool isWebAddress(const std::string& text);

// Asks the file manager to show the file selected; opens its folder instead
// when no file manager answers.
void showInFileManager(const std::filesystem::path& path);

// Writes the launcher's desktop entry to `entryPath` and a copy to the
// applications folder of the data home, makes both executable and marks the
// first trusted. False with `error` set when `entryPath` cannot be written or
// a value cannot be put in an entry safely.
bool installDesktopEntry(const std::filesystem::path& entryPath,
                         const std::filesystem::path& executable,
                         const std::filesystem::path& installDir, const std::string& comment,
                         std::string& error);

// Runs `command` through sh in the first terminal emulator that can be
// executed ($TERMINAL first), followed by a prompt to press Enter.
void runInTerminal(const std::string& command);

}  // namespace platform
