// Small helpers shared by the application-model tests: files, a Python for
// the scripts the tests write, and a frame loop over App::poll.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "launcher/app.h"
#include "launcher/process.h"

namespace apptest {

namespace fs = std::filesystem;

// Liveness only: generous, so a loaded machine or a sanitizer never trips it.
constexpr double kDeadlineSeconds = 30.0;

inline void writeText(const fs::path& path, const std::string& text) {
    std::error_code ec;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool exists(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

// A shell script (or anything with a #! line) with the given permission bits.
inline void writeExecutable(const fs::path& path, const std::string& text, mode_t mode = 0755) {
    writeText(path, text);
    ::chmod(path.c_str(), mode);
}

// Seconds on a steady clock, as the shell hands them to App::poll.
inline double clockSeconds() {
    using namespace std::chrono;
    static const auto start = steady_clock::now();
    // Offset so that no frame ever carries the time 0 (an open stage's end).
    return 1.0 + duration<double>(steady_clock::now() - start).count();
}

// Polls like the frame loop until `done` holds; false when the deadline passed.
inline bool pollUntil(launcher::App& app, const std::function<bool()>& done,
                      double seconds = kDeadlineSeconds) {
    const double until = clockSeconds() + seconds;
    for (;;) {
        app.poll(clockSeconds());
        if (done()) return true;
        if (clockSeconds() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
}

// The interpreter of the first python3 on PATH that is 3.8 or newer, as that
// Python names itself (a version-manager shim resolves to the real program);
// empty when there is none.
inline const std::string& hostPython() {
    static const std::string found = [] {
        const char* env = std::getenv("PATH");
        const std::string search = env ? env : "/usr/local/bin:/usr/bin:/bin";
        std::size_t start = 0;
        while (start <= search.size()) {
            std::size_t end = search.find(':', start);
            if (end == std::string::npos) end = search.size();
            const std::string dir = search.substr(start, end - start);
            start = end + 1;
            if (dir.empty()) continue;
            const fs::path candidate = fs::path(dir) / "python3";
            if (::access(candidate.c_str(), X_OK) != 0) continue;
            launcher::Process p;
            std::string error;
            if (!p.start({candidate.string(), "-c",
                          "import sys; print(sys.executable if sys.version_info >= (3, 8) else '')"},
                         {}, error))
                continue;
            std::vector<std::string> lines;
            while (p.running()) {
                for (std::string& l : p.takeLines()) lines.push_back(std::move(l));
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            for (std::string& l : p.takeLines()) lines.push_back(std::move(l));
            if (p.exitCode() != 0 || lines.empty() || lines.back().empty()) continue;
            return ::access(lines.back().c_str(), X_OK) == 0 ? lines.back() : candidate.string();
        }
        return std::string();
    }();
    return found;
}

// Every entry of a folder, by file name (to see that no temporary file stays).
inline std::vector<std::string> entriesOf(const fs::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        out.push_back(it->path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace apptest
