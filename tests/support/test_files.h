// Helpers every test program may use: temporary folders, whole-file reads
// and writes, saved environment variables and the host's Python.
//
// Plain C++ (no GoogleTest) and header-only: benchmarks and the demo tools
// compile test fixtures from source and use these too, without a test
// library to link.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace testfiles {

// A fresh folder "hbt-TAG-XXXXXX" under TMPDIR (or /tmp), removed with its
// contents on destruction; `path` stays empty when it could not be made.
struct TempDir {
    std::filesystem::path path;

    explicit TempDir(const char* tag = "test") {
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base && *base ? base : "/tmp") + "/hbt-" + tag + "-XXXXXX";
        if (::mkdtemp(pattern.data())) path = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

// Restores the named variables to their values at construction (unset when
// they were unset).
class EnvGuard {
public:
    explicit EnvGuard(std::vector<std::string> names) {
        for (std::string& n : names) {
            const char* v = std::getenv(n.c_str());
            saved.emplace_back(std::move(n), v ? std::optional<std::string>(v) : std::nullopt);
        }
    }
    ~EnvGuard() {
        for (auto& [name, value] : saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

// The whole file as bytes; "" when it cannot be read.
inline std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The file's lines without their line feeds; a last line without one counts.
inline std::vector<std::string> readLines(const std::filesystem::path& path) {
    const std::string text = readText(path);
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        out.push_back(text.substr(pos, nl - pos));
        pos = nl + 1;
    }
    return out;
}

// Makes the file's folder, then writes `text` as the whole file, leaving the
// permission bits of an existing file as they are. True when every byte was
// written.
inline bool writeText(const std::filesystem::path& path, const std::string& text) {
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out.flush());
}

// As writeText, then sets the permission bits to exactly `mode`.
inline bool writeFile(const std::filesystem::path& path, const std::string& text,
                      unsigned mode = 0644) {
    if (!writeText(path, text)) return false;
    std::error_code ec;
    std::filesystem::permissions(path, std::filesystem::perms(mode),
                                 std::filesystem::perm_options::replace, ec);
    return !ec;
}

// A shell script (or anything with a #! line).
inline bool writeExecutable(const std::filesystem::path& path, const std::string& text,
                            unsigned mode = 0755) {
    return writeFile(path, text, mode);
}

// The executable that `candidate` names as its own (sys.executable; the
// candidate itself when that cannot be run) when it is Python 3.8 or newer,
// else "". Asked through the shell, not launcher::Process: this also runs
// while the tests are being registered, before main.
inline std::string pythonExecutable(const std::string& candidate) {
    if (candidate.empty() || candidate.find('\'') != std::string::npos ||
        ::access(candidate.c_str(), X_OK) != 0)
        return "";
    const std::string cmd =
        "'" + candidate +
        "' -I -c 'import sys; print(sys.version_info >= (3, 8)); print(sys.executable)' "
        "2>/dev/null </dev/null";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return "";
    std::string out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    if (::pclose(p) != 0) return "";
    std::istringstream in(out);
    std::string ok, exe;
    std::getline(in, ok);
    std::getline(in, exe);
    if (ok != "True") return "";
    // A version-manager shim names the real program.
    return !exe.empty() && ::access(exe.c_str(), X_OK) == 0 ? exe : candidate;
}

// pythonExecutable of the first python3 on PATH that is 3.8 or newer, found
// once per program; "" when there is none.
inline const std::string& hostPython() {
    static const std::string found = [] {
        const char* env = std::getenv("PATH");
        std::istringstream dirs(env ? env : "/usr/local/bin:/usr/bin:/bin");
        for (std::string dir; std::getline(dirs, dir, ':');) {
            if (dir.empty()) continue;
            const std::string exe = pythonExecutable(dir + "/python3");
            if (!exe.empty()) return exe;
        }
        return std::string();
    }();
    return found;
}

}  // namespace testfiles
