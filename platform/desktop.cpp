#include "platform/desktop.h"

#include "platform/dbus.h"
#include "platform/exec.h"
#include "platform/fileio.h"
#include "platform/sysutil.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace fs = std::filesystem;

namespace platform {

namespace {

bool hasControlChar(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

// The Exec argument in double quotes. Quoting inside the argument escapes
// '"', '`', '$' and '\' with a backslash; the value is also a string, whose
// own escaping doubles every backslash again. '%' would start a field code.
std::string execArgument(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        switch (c) {
        case '"':
        case '`':
        case '$':
            out += "\\\\";
            out += c;
            break;
        case '\\': out += "\\\\\\\\"; break;
        case '%': out += "%%"; break;
        default: out += c; break;
        }
    }
    out += '"';
    return out;
}

// A string value: backslashes escaped, and blanks at either end written as
// \s since readers strip them.
std::string stringValue(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '\\') {
            out += "\\\\";
        } else if (c == ' ' && (i == 0 || i + 1 == s.size())) {
            out += "\\s";
        } else {
            out += c;
        }
    }
    return out;
}

bool writeEntryFile(const fs::path& file, const std::string& text) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    std::string error;
    if (!writeFileAtomic(file, text, error)) return false;
    fs::permissions(file, fs::perms(0755), fs::perm_options::replace, ec);
    return true;
}

// "file://" and the path with every byte but letters, digits and "/-_.~"
// percent-escaped, each byte of a UTF-8 sequence by itself.
std::string fileUri(const fs::path& absolutePath) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : absolutePath.native()) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xf];
        }
    }
    return out;
}

}  // namespace

void errorBox(const std::string& text) {
    std::fprintf(stderr, "PCT Launcher: %s\n", text.c_str());
    std::fflush(stderr);
    if (isatty(STDERR_FILENO)) return;
    // Without a display there is nothing to show it on.
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!x || !*x) && (!wayland || !*wayland)) return;
    if (spawnDetached(
            {"zenity", "--error", "--no-markup", "--title=PCT Launcher", "--text=" + text}))
        return;
    spawnDetached({"kdialog", "--title", "PCT Launcher", "--error", text});
}

bool spawnDetached(const std::vector<std::string>& args) {
    if (args.empty() || args[0].empty()) return false;
    // Built before the fork: the children may not allocate.
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    const int nul = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    ExecSpec spec;
    spec.argv = argv.data();
    spec.stdinFd = spec.stdoutFd = spec.stderrFd = nul;
    const pid_t first = fork();
    if (first < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        if (nul >= 0) ::close(nul);
        return false;
    }
    if (first == 0) {
        ::close(fds[0]);
        setsid();
        // The first child ends at once so that the program is nobody's child
        // here; a failed second fork is not noticed (no errno in the pipe).
        if (fork() != 0) _exit(0);
        execOrReport(spec, fds[1]);
    }
    ::close(fds[1]);
    if (nul >= 0) ::close(nul);
    int status = 0;
    while (waitpid(first, &status, 0) < 0 && errno == EINTR) {}

    return readExecError(fds[0]) == 0;
}

void openPath(const fs::path& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    spawnDetached({"xdg-open", path.string()});
}

void openFile(const fs::path& path) {
    spawnDetached({"xdg-open", path.string()});
}

bool isWebAddress(const std::string& text) {
    size_t rest = 0;
    auto startsWithNoCase = [&](const char* prefix) {
        size_t i = 0;
        for (; prefix[i]; ++i) {
            if (i >= text.size()) return false;
            char c = text[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != prefix[i]) return false;
        }
        rest = i;
        return true;
    };
    if (!startsWithNoCase("http://") && !startsWithNoCase("https://")) return false;
    // A host must follow.
    if (rest >= text.size() || text[rest] == '/' || text[rest] == '?' || text[rest] == '#')
        return false;
    for (unsigned char c : text)
        if (c <= 0x20 || c == 0x7f) return false;
    return true;
}

void openString(const std::string& text) {
    // Anything else could be a local file to run, a scheme handler or an
    // option to xdg-open.
    if (!isWebAddress(text)) return;
    spawnDetached({"xdg-open", text});
}

void showInFileManager(const fs::path& path) {
    if (path.empty()) return;
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    if (!ec) {
        const std::string uri = fileUri(absolute);
        const char* uris[] = {uri.c_str()};
        if (fileManagerShowItems(uris, 1)) return;
    }
    // The caller's own parent: a relative path opens a relative folder. A bare
    // file name lives in the current folder.
    fs::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    openPath(folder);
}

bool installDesktopEntry(const fs::path& entryPath, const fs::path& executable,
                         const fs::path& installDir, const std::string& comment,
                         std::string& error) {
    // A line break would start a new key in a file that is then made
    // executable and trusted.
    if (hasControlChar(executable.string())) {
        error = "cannot write a desktop entry: the program's path contains a line break or another "
                "control character";
        return false;
    }
    if (hasControlChar(installDir.string())) {
        error = "cannot write a desktop entry: the install folder's path contains a line break or "
                "another control "
                "character";
        return false;
    }
    if (hasControlChar(comment)) {
        error = "cannot write a desktop entry: the comment contains a line break or another "
                "control character";
        return false;
    }

    const fs::path icon = installDir / "launcher" / "launcher.png";
    std::string text;
    text += "[Desktop Entry]\n";
    text += "Type=Application\n";
    text += "Name=CRN: Harbor Bay Tales\n";
    text += "Comment=" + stringValue(comment) + "\n";
    text += "Exec=" + execArgument(executable.string()) + "\n";
    text += "Path=" + stringValue(installDir.string()) + "\n";
    std::error_code ec;
    if (fs::is_regular_file(icon, ec)) text += "Icon=" + stringValue(icon.string()) + "\n";
    text += "Terminal=false\n";
    text += "Categories=Game;\n";
    text += "StartupWMClass=HBTLauncher\n";

    if (!writeEntryFile(entryPath, text)) {
        error = "cannot write " + entryPath.string();
        return false;
    }
    // The menu copy is a convenience; its failure does not undo the shortcut.
    writeEntryFile(
        xdgBaseDir("XDG_DATA_HOME", ".local/share") / "applications" / entryPath.filename(), text);
    spawnDetached({"gio", "set", entryPath.string(), "metadata::trusted", "true"});
    return true;
}

void runInTerminal(const std::string& command) {
    const std::string text =
        command +
        "; echo; echo 'Done. Press Enter to close, then Check again in the launcher.'; read _";
    const char* terminal = std::getenv("TERMINAL");
    if (terminal && *terminal && spawnDetached({terminal, "-e", "sh", "-c", text})) return;
    struct Candidate {
        const char* program;
        const char* option;  // null: "sh" follows the program directly
    };
    static const Candidate kCandidates[] = {
        {"x-terminal-emulator", "-e"},
        {"gnome-terminal", "--"},
        {"kgx", "--"},
        {"konsole", "-e"},
        {"xfce4-terminal", "-x"},
        {"mate-terminal", "-x"},
        {"alacritty", "-e"},
        {"kitty", nullptr},
        {"foot", nullptr},
        {"xterm", "-e"},
    };
    for (const Candidate& c : kCandidates) {
        std::vector<std::string> args{c.program};
        if (c.option) args.emplace_back(c.option);
        args.insert(args.end(), {"sh", "-c", text});
        if (spawnDetached(args)) return;
    }
}

}  // namespace platform
