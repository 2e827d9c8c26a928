// Small helpers shared by the application-model tests: the shared file
// helpers and Python under their short names, and a frame loop over App::poll.
#pragma once

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "launcher/app.h"
#include "tests/support/test_files.h"

namespace apptest {

namespace fs = std::filesystem;

// Liveness only: generous, so a loaded machine or a sanitizer never trips it.
constexpr double kDeadlineSeconds = 30.0;

using testfiles::hostPython;
using testfiles::readText;
using testfiles::writeExecutable;
using testfiles::writeText;

inline bool exists(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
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
