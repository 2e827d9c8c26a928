// File dialogs through the portal, zenity or kdialog; the error box; running
// a dialog program with its output captured; the modal pump.
#include "platform/dialogs.h"

#include "platform/dialogs_internal.h"
#include "platform/exec.h"
#include "platform/unique_fd.h"
#include "platform/window.h"
#include "platform/window_internal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace platform {

namespace {

// Longest wait between two pump calls while a program is silent; both the read loop in runCapture
// and waitChild use it.
constexpr int kPollMs = 30;

// Callers' titles and filter fields may be null, and building a std::string from a null pointer is
// undefined, so null becomes empty.
std::string text(const char* s) {
    return s ? s : "";
}

// Waits for the child, pumping every 30 ms when there is a pump: a dialog
// program may close its output and stay open.
int waitChild(pid_t pid, const std::function<void()>& pump) {
    int status = 0;
    for (;;) {
        // Without a pump there is nothing to do meanwhile, so the wait blocks. With one, WNOHANG
        // returns 0 while the child runs, which is why the r == 0 branch can call pump without
        // testing it.
        const pid_t r = waitpid(pid, &status, pump ? WNOHANG : 0);
        if (r == pid) return status;
        if (r < 0 && errno != EINTR) return -1;
        if (r == 0) {
            // A poll on no descriptors is a plain sleep.
            poll(nullptr, 0, kPollMs);
            pump();
        }
    }
}

// The dialog's end, on every way out: held buttons released, a frame due.
struct DialogScope {
    DialogScope() { liveResizeRedraw = true; }
    ~DialogScope() {
        liveResizeRedraw = false;
        releaseAll();
        input.dirty = true;
    }
    // A copy's destructor would end the dialog state while the dialog is still open.
    DialogScope(const DialogScope&) = delete;
    DialogScope& operator=(const DialogScope&) = delete;
};

// 1 chosen (path in `chosen`), 0 cancelled, -1 the program could not run.
int runChooser(const std::vector<std::string>& args, std::string& chosen) {
    std::string out;
    const int status = runCapture(args, out, modalPump);
    // Any nonzero exit status counts as cancelled, so askOnce stops there; only -1 lets it try the
    // next program.
    if (status != 0) return status < 0 ? -1 : 0;
    if (out.empty()) return 0;
    // One path is asked for; more lines or a NUL are not a path we can use.
    if (out.find('\n') != std::string::npos || out.find('\0') != std::string::npos) {
        std::fprintf(stderr, "[platform] %s printed no single path; nothing chosen\n",
                     args[0].c_str());
        return 0;
    }
    chosen = out;
    return 1;
}

// One dialog, the portal first: 1 chosen, 0 cancelled, -1 none shown.
int askOnce(FileDialogMode mode, std::string& chosen, const char* title,
            const std::vector<FileFilter>& filters, const std::string& startPath) {
    std::vector<PortalFilter> portalFilters;
    for (const FileFilter& f : filters) portalFilters.push_back({text(f.name), {text(f.pattern)}});
    // Save splits the suggestion: "/home/u/a.txt" gives folder "/home/u" and name "a.txt". The
    // other modes pass the whole path as the folder.
    std::string folder = startPath, name;
    if (mode == FileDialogMode::Save) {
        const fs::path p(startPath);
        folder = p.parent_path().string();
        name = p.filename().string();
    }
    std::vector<std::string> paths;
    const int portal = portalFileDialog(static_cast<int>(mode), parentWindowHandle(), text(title),
                                        portalFilters, folder, name, paths, modalPump);
    // A cancelled portal dialog (0) ends the search too, otherwise the user would cancel one
    // chooser and be shown another.
    if (portal >= 0) {
        if (portal == 1) chosen = paths.front();
        return portal;
    }
    int result = runChooser(zenityArgs(mode, title, filters, startPath), chosen);
    if (result >= 0) return result;
    result = runChooser(kdialogArgs(mode, title, filters, startPath), chosen);
    if (result >= 0) return result;
    std::fputs("[platform] no file dialog: neither the desktop portal nor zenity / kdialog\n",
               stderr);
    return -1;
}

// The link itself is examined, not its target, so a dangling symbolic link counts as existing.
bool exists(const std::string& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

}  // namespace

std::vector<std::string> zenityArgs(FileDialogMode mode, const char* title,
                                    const std::vector<FileFilter>& filters,
                                    const std::string& startPath) {
    // Each element reaches the program as one argument with no shell between, so spaces and quotes
    // in titles or paths need no escaping.
    std::vector<std::string> args{"zenity", "--file-selection", "--title=" + text(title)};
    if (mode == FileDialogMode::Save) {
        args.push_back("--save");
        args.push_back("--confirm-overwrite");
    }
    if (mode == FileDialogMode::Folder) args.push_back("--directory");
    // The trailing slash makes zenity start inside the folder rather than preselect it in its
    // parent: "/home/u" becomes "--filename=/home/u/".
    if (!startPath.empty())
        args.push_back("--filename=" + startPath + (mode == FileDialogMode::Save ? "" : "/"));
    for (const FileFilter& f : filters)
        args.push_back("--file-filter=" + text(f.name) + " | " + text(f.pattern));
    return args;
}

std::vector<std::string> kdialogArgs(FileDialogMode mode, const char* title,
                                     const std::vector<FileFilter>& filters,
                                     const std::string& startPath) {
    std::string filterText;
    // The order is the reverse of zenity's: pattern first, then name, one filter per line, as in
    // "*.zip|Archives".
    for (const FileFilter& f : filters) {
        if (!filterText.empty()) filterText += '\n';
        filterText += text(f.pattern) + "|" + text(f.name);
    }
    // The start folder is a positional argument, so "." holds its place when none is given.
    const std::string start = startPath.empty() ? "." : startPath;
    std::vector<std::string> args{"kdialog", "--title", text(title)};
    switch (mode) {
    case FileDialogMode::Open:
        args.insert(args.end(), {"--getopenfilename", start, filterText});
        break;
    case FileDialogMode::Save:
        args.insert(args.end(), {"--getsavefilename", startPath, filterText});
        break;
    case FileDialogMode::Folder: args.insert(args.end(), {"--getexistingdirectory", start}); break;
    }
    return args;
}

bool fileDialog(FileDialogMode mode, std::string& path, const char* title,
                const std::vector<FileFilter>& filters, const std::string& startPath,
                const char* extension) {
    // Declared first, so its destructor runs on each return below, cancelled or not.
    const DialogScope scope;
    const bool appendExtension = mode == FileDialogMode::Save && extension && *extension;
    std::string start = startPath;
    // A name confirmed without the extension gets it, and the file of that
    // name was never offered for overwriting: it is asked once more, on the
    // full name, and refused when it still would be overwritten unasked.
    for (int round = 0; round < 2; ++round) {
        std::string chosen;
        if (askOnce(mode, chosen, title, filters, start) != 1) return false;
        // Any extension counts, not just the wanted one: with "zip", "pack" becomes "pack.zip" but
        // "pack.json" is taken as it is.
        if (!appendExtension || fs::path(chosen).has_extension()) {
            path = chosen;
            return true;
        }
        chosen += std::string(".") + extension;
        if (!exists(chosen)) {
            path = chosen;
            return true;
        }
        // The second round suggests the full name, so confirming it brings up the dialog's own
        // overwrite question for the right file.
        start = chosen;
    }
    // Reached when both rounds gave a name without an extension whose completed form already
    // exists.
    std::fprintf(stderr, "[platform] not saving over %s: that file was not chosen\n",
                 start.c_str());
    return false;
}

bool openFileDialog(std::string& path, const char* title, const std::vector<FileFilter>& filters) {
    return fileDialog(FileDialogMode::Open, path, title, filters, "", nullptr);
}

bool saveFileDialog(std::string& path, const char* title, const std::string& startPath,
                    const std::vector<FileFilter>& filters, const char* extension) {
    return fileDialog(FileDialogMode::Save, path, title, filters, startPath, extension);
}

bool folderDialog(std::string& path, const char* title, const std::string& startPath) {
    return fileDialog(FileDialogMode::Folder, path, title, {}, startPath, nullptr);
}

int runCapture(const std::vector<std::string>& args, std::string& out,
               const std::function<void()>& pump) {
    out.clear();
    if (args.empty() || args[0].empty()) return -1;
    // Built before the fork: the child may not allocate.
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    // The pointers lead into the strings of args, which outlive the fork; exec takes char* but
    // does not write through it.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int outPipe[2], errPipe[2];
    // Close-on-exec keeps stray copies of the pipe ends out of the program. For the error pipe it
    // is also the signal: closing without data means exec worked.
    if (pipe2(outPipe, O_CLOEXEC) != 0) return -1;
    UniqueFd readEnd(outPipe[0]), writeEnd(outPipe[1]);
    if (pipe2(errPipe, O_CLOEXEC) != 0) return -1;
    UniqueFd errRead(errPipe[0]), errWrite(errPipe[1]);
    const UniqueFd nul(::open("/dev/null", O_RDWR | O_CLOEXEC));
    ExecSpec spec;
    spec.argv = argv.data();
    spec.stdoutFd = writeEnd.get();
    spec.stdinFd = spec.stderrFd = nul.get();
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) execOrReport(spec, errWrite.get());
    // The parent must drop its write ends: while one is open here, neither readExecError nor the
    // loop below would ever see end of file.
    writeEnd.reset();
    errWrite.reset();
    // readExecError closes the descriptor itself, hence release. After a failed exec the loop is
    // skipped, but the child is still reaped below.
    const bool execFailed = readExecError(errRead.release()) != 0;

    bool overflow = false;
    char buf[4096];
    while (!execFailed) {
        pollfd p{readEnd.get(), POLLIN, 0};
        const int ready = poll(&p, 1, kPollMs);
        if (ready < 0 && errno == EINTR) continue;
        // A hang-up also makes poll return above 0; the read then gives 0 and ends the loop.
        if (ready > 0) {
            const ssize_t n = ::read(readEnd.get(), buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            // Checked before appending, so out never exceeds the limit: exactly 1048576 bytes are
            // kept, one more kills the program.
            if (out.size() + static_cast<std::size_t>(n) > kCaptureLimit) {
                // Its answer is no path any more; it need not run on.
                overflow = true;
                ::kill(pid, SIGKILL);
                break;
            }
            out.append(buf, static_cast<std::size_t>(n));
        } else if (ready < 0) {
            break;
        }
        if (pump) pump();
    }
    // Closed before the wait, so a program still writing gets SIGPIPE instead of blocking on a
    // full pipe while we wait for it.
    readEnd.reset();
    const int status = waitChild(pid, pump);
    if (overflow) {
        std::fprintf(stderr, "[platform] %s printed more than %zu bytes\n", args[0].c_str(),
                     kCaptureLimit);
        out.clear();
        return -1;
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    // A child whose exec failed exits with 127, so that case ends here as well.
    if (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) == 127) return -1;
    return WEXITSTATUS(status);
}

void modalPump() {
    // Events are taken in first and their buttons and frame input dropped before the redraw, so
    // clicks on the window behind the dialog do nothing.
    pollEvents();  // the wake drain, the window's events, a key repeat
    releaseAll();
    clearFrameInput();
    redrawNow();
}

void errorBox(const std::string& message) {
    std::fprintf(stderr, "PCT Launcher: %s\n", message.c_str());
    std::fflush(stderr);
    if (isatty(2)) return;
    // Without a display there is nothing to show it on.
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!x || !*x) && (!wayland || !*wayland)) return;
    std::string ignored;
    // Only -1 leads to kdialog; any other status means zenity ran. With no pump, the call blocks
    // until the dialog is closed. The --no-markup option shows "<" and "&" in the message
    // literally.
    if (runCapture(
            {"zenity", "--error", "--title=PCT Launcher", "--no-markup", "--text=" + message},
            ignored, {}) == -1)
        runCapture({"kdialog", "--title", "PCT Launcher", "--error", message}, ignored, {});
}

}  // namespace platform
