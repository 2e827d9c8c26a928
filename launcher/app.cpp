// Start-up of the model: layout, folders, Python probe, package install;
// and the small text and file helpers shared by the launcher core.
#include "launcher/app.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/fileio.h"
#include "platform/sysutil.h"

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

std::vector<std::string> pythonCandidates(const fs::path& installDir) {
    std::vector<std::string> out;
    const fs::path bundled = installDir / "python" / "bin" / "python3";
    if (platform::isRegularFile(bundled)) out.push_back(bundled.string());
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

// A candidate that never exits must not hold up start-up for ever.
constexpr double kProbeSeconds = 10.0;

bool probePython(const std::string& candidate) {
    Process p;
    std::string err;
    Process::Options options;
    if (!p.start({candidate, "-I", "-c", "import sys; print(sys.version_info >= (3, 8))"}, options,
                 err))
        return false;
    std::vector<std::string> lines;
    const std::int64_t deadline =
        platform::monotonicNs() + static_cast<std::int64_t>(kProbeSeconds * 1e9);
    while (p.running()) {
        for (std::string& l : p.takeLines()) lines.push_back(std::move(l));
        if (platform::monotonicNs() > deadline) {
            p.kill();
            p.wait();
            return false;
        }
        platform::sleepNs(2000000);
    }
    for (std::string& l : p.takeLines()) lines.push_back(std::move(l));
    return p.exitCode() == 0 && !lines.empty() && lines.back() == "True";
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

std::string scriptPath(const fs::path& folder, std::string_view script) {
    return (folder / "tools" / fs::path(std::string(script))).string();
}

bool rewriteIniLine(const fs::path& ini, std::string_view prefix, std::string_view line,
                    std::string& error) {
    // A file that is there but cannot be read must not be replaced by our
    // one line: the game's own lines would be lost.
    std::string old;
    if (platform::readRegularFile(ini, old, error) == platform::ReadStatus::Failed) return false;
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
    return platform::writeFileAtomic(ini, out, error);
}

std::vector<std::string> App::toolCommand(const std::vector<std::string>& scriptAndArgs) const {
    std::vector<std::string> command = pythonCommand;
    command.push_back("-I");
    // -I makes Python ignore PYTHONUNBUFFERED, and block-buffered events would
    // only arrive when the script ends.
    command.push_back("-u");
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

bool App::init(std::string& error) {
    const fs::path exe = platform::exePath();
    const fs::path exeDir = exe.empty() ? fs::path() : exe.parent_path();

    const fs::path package = exeDir.parent_path() / "share" / "hbt-zedavo" / "release";
    if (!exeDir.empty() && platform::isRegularFile(package / "RELEASE.json")) {
        releaseDir = package;
        if (const char* d = envValue("PCT_INSTALL_DIR"))
            installDir = d;
        else
            installDir =
                platform::xdgBaseDir("XDG_DATA_HOME", ".local/share") / "ZEVIvozez" / "install";
    }
    for (fs::path dir = exeDir; installDir.empty() && !dir.empty();) {
        if (platform::isRegularFile(dir / "tools" / "build.py")) {
            installDir = dir;
            break;
        }
        const fs::path parent = dir.parent_path();
        if (parent == dir) break;
        dir = parent;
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

    fs::remove(installDir / "HBTLauncher.old", ec);

    for (const std::string& candidate : pythonCandidates(installDir)) {
        if (probePython(candidate)) {
            pythonCommand = {candidate};
            break;
        }
    }
    if (pythonCommand.empty()) {
        error = "Python 3 wasn't found: install your distribution's python3 package (Python 3.8 or "
                "newer).";
        return false;
    }
    python = pythonCommand.front();

    if (releaseDir.empty() ||
        readFile(releaseDir / "RELEASE.json") == readFile(installDir / "RELEASE.json")) {
        reload();
        return true;
    }
    fs::create_directories(installDir, ec);
    if (ec) {
        error =
            "Could not create the game's folder " + installDir.string() + " (" + ec.message() + ")";
        return false;
    }
    version = trim(readFile(releaseDir / "VERSION"));
    startTask("install", "Putting the game's files in place",
              {scriptPath(releaseDir, "update.py"), "install", "--from", releaseDir.string(),
               "--to", installDir.string()});
    return true;
}

void App::postNotice(std::string text) {
    notice.text = std::move(text);
    notice.time = now;
}

}  // namespace launcher
