// Modal file dialogs, the start-up error box and the running of dialog
// programs. The launcher draws no file chooser of its own: it asks the
// desktop portal's file chooser, then zenity, then kdialog. While one is open
// the UI thread waits inside the call and the window is kept alive (events
// handled, redraw callback run) by `modalPump`.
//
// Thread: UI thread only. Failure: a dialog that cannot be shown counts as
// not chosen (a line on standard error says why); nothing here throws.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

enum class FileDialogMode : int { Open = 0, Save = 1, Folder = 2 };

// One filter as callers pass it: the text shown and exactly one glob
// pattern. The strings outlive the call.
struct FileFilter {
    const char* name = nullptr;
    const char* pattern = nullptr;
};

// True when the user chose a file or folder, which is then in `path`; false
// when cancelled or no dialog could be shown, and `path` is left as it was.
// Titles arrive translated; nothing here translates.
bool fileDialog(FileDialogMode mode, std::string& path, const char* title,
                const std::vector<FileFilter>& filters, const std::string& startPath,
                const char* extension);
bool openFileDialog(std::string& path, const char* title, const std::vector<FileFilter>& filters);
// `startPath` is the suggested file (folder and name); `extension` (no dot,
// may be null) is appended to a chosen name without one.
bool saveFileDialog(std::string& path, const char* title, const std::string& startPath,
                    const std::vector<FileFilter>& filters, const char* extension);
bool folderDialog(std::string& path, const char* title, const std::string& startPath);

// A failure of the windowed start-up: always on standard error, and in a
// zenity or kdialog error dialog when standard error is not a terminal.
// Needs no open window.
void errorBox(const std::string& text);

// Runs `args` (program first, looked up on PATH) with standard output
// captured into `out` (trailing line ends removed) and standard input and
// error on /dev/null, calling `pump` about every 30 ms until the program has
// ended. The program's exit status 0-255, or -1 when it could not be run
// (not found, status 127, killed by a signal) or printed more than the
// capture bound.
int runCapture(const std::vector<std::string>& args, std::string& out,
               const std::function<void()>& pump);

// One turn of the window while a modal wait owns the UI thread: wake drain,
// pending window events, all buttons released, per-frame input cleared, one
// redraw.
void modalPump();

}  // namespace platform
