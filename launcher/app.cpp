// Start-up of the model: layout, folders, Python probe, package install;
// and the small text and file helpers shared by the launcher core.
#include "launcher/app.h"

#include "platform/fileio.h"
#include "platform/sysutil.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace fs = std::filesystem;

namespace launcher {

namespace {

const char* envValue(const char* name) {
    const char* v = std::getenv(name);
    return (v && *v) ? v : nullptr;
}

// A candidate qualifies when it is a regular file executable by others; the
// owner and group bits are not looked at.
bool executableByOthers(const fs::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return false;
    return S_ISREG(st.st_mode) && (st.st_mode & S_IXOTH) != 0;
}

// Why a user other than this one (and root) could change `path`, a folder or
// a file; empty when no one else can, or when it is not there.
std::string untrustedBecause(const fs::path& path);
// The same for what fstatat found.
std::string untrustedBecause(const struct stat& st);

// The first of `paths` that another user could change, with the reason, as
// "path (reason)"; empty when none.
std::string firstUntrusted(std::initializer_list<fs::path> paths) {
    for (const fs::path& p : paths)
        if (const std::string why = untrustedBecause(p); !why.empty())
            return p.string() + " (" + why + ")";
    return {};
}

std::string refusalSentence(const std::string& refused) {
    return "HBTLauncher does not run the game's scripts from " + refused +
           ": another user could change them. Make the folder yours and writable only by you.";
}

// The bundled interpreter first, unless another user could change it (its
// folders or the program), which `refused` then names.
std::vector<std::string> pythonCandidates(const fs::path& installDir, std::string& refused) {
    std::vector<std::string> out;
    const fs::path bundled = installDir / "python" / "bin" / "python3";
    if (platform::isRegularFile(bundled)) {
        // Everything in it may be loaded: the program, its libraries, the
        // standard modules and their bytecode.
        refused = firstUntrustedInTree(installDir / "python", false);
        if (refused.empty()) out.push_back(bundled.string());
    }
    const char* pathEnv = std::getenv("PATH");
    const std::string search = pathEnv ? pathEnv : "/usr/local/bin:/usr/bin:/bin";
    for (const char* name : {"python3", "python"}) {
        std::size_t start = 0;
        while (start <= search.size()) {
            std::size_t end = search.find(':', start);
            if (end == std::string::npos) end = search.size();
            if (end > start) {
                const fs::path candidate = fs::path(search.substr(start, end - start)) / name;
                if (executableByOthers(candidate)) {
                    // Tasks run inside the install folder: a relative PATH
                    // piece must not be resolved there.
                    std::error_code ec;
                    out.push_back(fs::absolute(candidate, ec).string());
                    break;
                }
            }
            start = end + 1;
        }
    }
    return out;
}

// The name and the primary group of a user; false when unknown.
bool userOf(uid_t uid, std::string& name, gid_t& group) {
    std::vector<char> buffer(16384);
    struct passwd pw {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &found) != 0 || !found) return false;
    name = pw.pw_name;
    group = pw.pw_gid;
    return true;
}

// A group-writable folder is safe only in the owner's private group: the
// group of the owner's name, with no other member (the usual umask 002
// set-up, which makes every folder the user creates group-writable).
bool privateGroupOf(uid_t owner, gid_t gid) {
    std::string name;
    gid_t primary = 0;
    if (!userOf(owner, name, primary) || primary != gid) return false;
    std::vector<char> buffer(65536);
    struct group gr {};
    struct group* found = nullptr;
    if (::getgrgid_r(gid, &gr, buffer.data(), buffer.size(), &found) != 0 || !found) return false;
    if (name != gr.gr_name) return false;
    for (char** member = gr.gr_mem; member && *member; ++member)
        if (name != *member) return false;
    return true;
}

std::string untrustedBecause(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return untrustedBecause(st);
}

std::string untrustedBecause(const struct stat& st) {
    if (st.st_uid != ::geteuid() && st.st_uid != 0) return "it belongs to another user";
    if ((st.st_mode & S_IWOTH) != 0) return "every user can write to it";
    if ((st.st_mode & S_IWGRP) != 0) {
        // A tree made under umask 002 asks this of every entry, and the
        // answer takes two lookups in the user and group databases.
        static uid_t lastOwner = uid_t(-1);
        static gid_t lastGroup = gid_t(-1);
        static bool lastPrivate = false;
        if (st.st_uid != lastOwner || st.st_gid != lastGroup) {
            lastOwner = st.st_uid;
            lastGroup = st.st_gid;
            lastPrivate = privateGroupOf(st.st_uid, st.st_gid);
        }
        if (!lastPrivate) return "its group can write to it";
    }
    return {};
}

// Deeper folders than this are not looked into: each level holds a
// descriptor open while the walk is below it.
constexpr int kMaxTreeDepth = 64;

// Walks the open folder `dir`, named `path`, and below: every entry judged
// by what it leads to (a link by its target, and a linked folder walked as
// well, once); `seen` holds the folders walked. The first refusal, as
// "path (reason)", or empty.
std::string untrustedBelow(int dir, const std::string& path, bool skipBytecode, int depth,
                           std::vector<std::pair<dev_t, ino_t>>& seen) {
    DIR* stream = ::fdopendir(dir);
    if (!stream) {
        ::close(dir);
        return {};
    }
    std::string refused;
    while (refused.empty()) {
        const dirent* entry = ::readdir(stream);
        if (!entry) break;
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        struct stat st {};
        if (::fstatat(::dirfd(stream), name, &st, 0) != 0) continue;  // a dangling link
        const std::string child = path + "/" + name;
        if (S_ISDIR(st.st_mode) && skipBytecode && std::strcmp(name, "__pycache__") == 0) continue;
        if (const std::string why = untrustedBecause(st); !why.empty()) {
            refused = child + " (" + why + ")";
            break;
        }
        if (!S_ISDIR(st.st_mode) || depth >= kMaxTreeDepth) continue;
        const std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
        if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
        seen.push_back(id);
        const int sub = ::openat(::dirfd(stream), name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (sub >= 0) refused = untrustedBelow(sub, child, skipBytecode, depth + 1, seen);
    }
    ::closedir(stream);
    return refused;
}

}  // namespace

std::string firstUntrustedInTree(const fs::path& root, bool skipBytecode) {
    struct stat st {};
    if (::stat(root.c_str(), &st) != 0) return {};
    if (const std::string why = untrustedBecause(st); !why.empty())
        return root.string() + " (" + why + ")";
    if (!S_ISDIR(st.st_mode)) return {};
    const int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return {};
    std::vector<std::pair<dev_t, ino_t>> seen{{st.st_dev, st.st_ino}};
    return untrustedBelow(dir, root.string(), skipBytecode, 1, seen);
}

namespace {

// A folder whose scripts may run: it and its tools folder can be changed by
// no other user. The first refusal is kept in `refused` to be shown when no
// folder is left.
bool trustedFolder(const fs::path& folder, std::string& refused) {
    const std::string why = firstUntrusted({folder, folder / "tools"});
    if (why.empty()) return true;
    if (refused.empty()) refused = why;
    return false;
}

// A candidate that never exits must not hold up start-up for ever.
constexpr double kProbeSeconds = 10.0;
// A real interpreter prints one short line. Whatever prints more is not one,
// and reading on would only fill memory.
constexpr std::size_t kProbeOutputBytes = 4096;

bool startProbe(Process& p, const std::string& candidate) {
    std::string err;
    return p.start({candidate, "-I", "-c", "import sys; print(sys.version_info >= (3, 8))"}, {},
                   err);
}

// The started probe's verdict; a rejected one is killed by the destructor.
bool probeAnswer(Process& p) {
    std::string last;
    std::size_t bytes = 0;
    const std::int64_t deadline =
        platform::monotonicNs() + static_cast<std::int64_t>(kProbeSeconds * 1e9);
    for (bool more = true; more;) {
        more = p.running();
        for (std::string& l : p.takeLines()) {
            bytes += l.size() + 1;
            last = std::move(l);
        }
        if (bytes > kProbeOutputBytes || platform::monotonicNs() > deadline) return false;
        if (more) platform::sleepNs(1000000);
    }
    return p.exitCode() == 0 && bytes > 0 && last == "True";
}

}  // namespace

std::string trim(std::string_view text) {
    return std::string(platform::trimBlanks(text));
}

std::string readFile(const fs::path& path) {
    std::string text, ignored;
    if (platform::readRegularFile(path, text, ignored) != platform::ReadStatus::Ok) text.clear();
    return text;
}

std::string readSettingsText(const fs::path& path) {
    std::string text, ignored;
    if (platform::readSettingsFile(path, text, ignored) != platform::ReadStatus::Ok) text.clear();
    return text;
}

std::string scriptPath(const fs::path& folder, std::string_view script) {
    return (folder / "tools" / fs::path(std::string(script))).string();
}

fs::path bytecodeDir() {
    return platform::xdgBaseDir("XDG_CACHE_HOME", ".cache") / "ZEVIvozez" / "pycache";
}

std::string untrustedScript(const fs::path& script) {
    // The script first, so that it is the one named when it is refused.
    std::string refused = firstUntrusted({script});
    // Every module its folder holds may be imported; their bytecode is
    // read from the bytecode folder alone, so __pycache__ is not.
    if (refused.empty()) refused = firstUntrustedInTree(script.parent_path(), true);
    if (refused.empty()) {
        const fs::path bytecode = bytecodeDir();
        std::error_code ec;
        fs::create_directories(bytecode.parent_path(), ec);
        ::mkdir(bytecode.c_str(), 0700);
        refused = firstUntrusted({bytecode.parent_path(), bytecode});
    }
    return refused.empty() ? std::string() : refusalSentence(refused);
}

bool rewriteIniLine(const fs::path& ini, std::string_view prefix, std::string_view line,
                    std::string& error, platform::FileFailure* why) {
    // A file that is there but cannot be read must not be replaced by our
    // one line: the game's own lines would be lost.
    std::string old;
    if (platform::readSettingsFile(ini, old, error, platform::kMaxTextFileBytes, why) ==
        platform::ReadStatus::Failed)
        return false;
    std::string out;
    out.reserve(old.size() + line.size() + 1);
    for (std::string_view l : platform::splitLines(old)) {
        if (l.substr(0, prefix.size()) == prefix) continue;
        out.append(l);
        out.push_back('\n');
    }
    out.append(line);
    out.push_back('\n');
    std::error_code ec;
    fs::create_directories(ini.parent_path(), ec);
    return platform::writeFileAtomic(ini, out, error, {}, platform::NotRegular::Replace, why);
}

std::vector<std::string> App::toolCommand(const std::vector<std::string>& scriptAndArgs) const {
    std::vector<std::string> command = pythonCommand;
    command.push_back("-I");
    // -I makes Python ignore PYTHONUNBUFFERED, and block-buffered events would
    // only arrive when the script ends.
    command.push_back("-u");
    // -I leaves bytecode next to the sources, where __pycache__ folders are
    // read and written; the user's own folder takes their place.
    command.push_back("-X");
    command.push_back("pycache_prefix=" + bytecodeDir().string());
    if (!releaseDir.empty() && !scriptAndArgs.empty() &&
        scriptAndArgs.front().rfind(releaseDir.string(), 0) == 0)
        command.push_back("-B");
    command.insert(command.end(), scriptAndArgs.begin(), scriptAndArgs.end());
    return command;
}

fs::path App::dataDir() {
    if (const char* d = envValue("PCT_DATA_DIR")) return fs::path(d);
    return platform::xdgBaseDir("XDG_DATA_HOME", ".local/share") / "ZEVIvozez";
}

bool App::locate(std::string& error) {
    const fs::path exe = platform::exePath();
    const fs::path exeDir = exe.empty() ? fs::path() : exe.parent_path();

    // The scripts of a folder that another user can change would run as
    // this user: such a folder is skipped.
    std::string refused;
    const fs::path package = exeDir.parent_path() / "share" / "hbt-zedavo" / "release";
    if (!exeDir.empty() && platform::isRegularFile(package / "RELEASE.json") &&
        trustedFolder(package, refused)) {
        fs::path install;
        if (const char* d = envValue("PCT_INSTALL_DIR"))
            install = d;
        else
            install =
                platform::xdgBaseDir("XDG_DATA_HOME", ".local/share") / "ZEVIvozez" / "install";
        if (trustedFolder(install, refused)) {
            releaseDir = package;
            installDir = install;
        }
    }
    for (fs::path dir = exeDir; installDir.empty() && !dir.empty();) {
        if (platform::isRegularFile(dir / "tools" / "build.py") && trustedFolder(dir, refused)) {
            installDir = dir;
            break;
        }
        const fs::path parent = dir.parent_path();
        if (parent == dir) break;
        dir = parent;
    }
    if (installDir.empty() && !refused.empty()) {
        error = refusalSentence(refused);
        return false;
    }
    if (installDir.empty()) {
        error =
            "HBTLauncher must stay in the game's folder, next to tools and src (it builds the game "
            "from there). It was started from " +
            exeDir.string();
        return false;
    }
    // The scripts run inside the install folder, so every folder handed to
    // them must not depend on the launcher's own working folder.
    std::error_code ec;
    installDir = fs::absolute(installDir, ec).lexically_normal();

    // The scripts read PCT_BUILD_DIR and PCT_DATA_DIR themselves, inside
    // the install folder: hand them the same absolute folders the launcher
    // uses. Nothing else runs yet, so changing the environment is safe.
    for (const char* name : {"PCT_BUILD_DIR", "PCT_DATA_DIR"}) {
        const char* d = envValue(name);
        if (!d || fs::path(d).is_absolute()) continue;
        const fs::path absolute = fs::absolute(fs::path(d), ec).lexically_normal();
        if (!ec) ::setenv(name, absolute.c_str(), 1);
    }

    buildDir = installDir / "build";
    if (const char* d = envValue("PCT_BUILD_DIR")) {
        buildDir = fs::absolute(fs::path(d), ec).lexically_normal();
    } else {
        const std::string text = trim(readFile(installDir / ".pct-build-dir"));
        if (!text.empty()) buildDir = (installDir / fs::path(text)).lexically_normal();
    }
    return true;
}

bool App::init(std::string& error) {
    return beginInit(error) && finishInit(error);
}

bool App::beginInit(std::string& error) {
    if (!locate(error)) return false;
    std::error_code ec;
    fs::remove(installDir / "HBTLauncher.old", ec);

    // The first candidate's answer is collected by finishInit: the caller
    // starts the renderer and the fonts meanwhile. The folders are loaded and
    // the PC check started now, with that candidate (it runs as the probe
    // anyway), so that the check runs meanwhile too; a refused candidate's
    // check is stopped and started again with the one that answers.
    probeCandidates = pythonCandidates(installDir, refusedPython);
    pythonProbe = std::make_unique<Process>();
    probeStarted = !probeCandidates.empty() && startProbe(*pythonProbe, probeCandidates[0]);
    reloadedEarly =
        probeStarted && (releaseDir.empty() || readFile(releaseDir / "RELEASE.json") ==
                                                   readFile(installDir / "RELEASE.json"));
    if (reloadedEarly) {
        pythonCommand = {probeCandidates[0]};
        python = probeCandidates[0];
        reload();
    }
    return true;
}

bool App::finishInit(std::string& error) {
    const bool firstAnswered = probeStarted && probeAnswer(*pythonProbe);
    pythonProbe.reset();
    if (firstAnswered) {
        pythonCommand = {probeCandidates[0]};
    } else {
        pythonCommand.clear();
        python.clear();
        if (doctorProcess) {
            doctorProcess.reset();  // killed with its group
            doctorRunning = false;
        }
    }
    for (std::size_t i = 1; pythonCommand.empty() && i < probeCandidates.size(); ++i) {
        Process p;
        if (startProbe(p, probeCandidates[i]) && probeAnswer(p))
            pythonCommand = {probeCandidates[i]};
    }
    probeCandidates.clear();
    // A refused bundled interpreter is named when no other is left.
    if (pythonCommand.empty() && !refusedPython.empty()) {
        error = refusalSentence(refusedPython);
        return false;
    }
    if (pythonCommand.empty()) {
        error = "Python 3 wasn't found: install your distribution's python3 package (Python 3.8 or "
                "newer).";
        return false;
    }
    python = pythonCommand.front();

    if (reloadedEarly) {
        if (!firstAnswered) runDoctor();
        return true;
    }
    if (releaseDir.empty() ||
        readFile(releaseDir / "RELEASE.json") == readFile(installDir / "RELEASE.json")) {
        reload();
        return true;
    }
    std::error_code ec;
    fs::create_directories(installDir, ec);
    if (ec) {
        error =
            "Could not create the game's folder " + installDir.string() + " (" + ec.message() + ")";
        return false;
    }
    version = trim(readFile(releaseDir / "VERSION"));
    startKind(kInstallKind);
    return true;
}

void App::postNotice(std::string text) {
    notice.text = std::move(text);
    notice.time = now;
}

}  // namespace launcher
