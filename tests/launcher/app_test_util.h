// Small helpers shared by the application-model tests: the shared file
// helpers and Python under their short names, a frame loop over App::poll and
// the game folder the tests run in.
#pragma once

#include "fixtures/test_files.h"
#include "launcher/app.h"

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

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

// The game-folder world of the model tests: in a temporary folder, the
// install folder (install/, with tools/), its build folder (install/build,
// not made), the scripts' data folder (data/) and a HOME with its XDG
// folders inside it (home/), so nothing the model reads or writes leaves the
// test. The App points at the install and build folders.
struct GameFolder {
    testfiles::TempDir tmp;
    fs::path root;  // tmp.path, canonical, so folders the model derives compare equal
    fs::path install, build, data, home;
    launcher::App app;

    // Lays the world out; with `port`, a copy of that stand-in port is the
    // install folder. False when a folder could not be made.
    bool make(const fs::path& port = {}) {
        std::error_code ec;
        if (tmp.path.empty()) return false;
        root = fs::canonical(tmp.path, ec);
        if (ec) return false;
        install = root / "install";
        build = install / "build";
        data = root / "data";
        home = root / "home";
        if (port.empty())
            fs::create_directories(install / "tools", ec);
        else
            fs::copy(port, install, fs::copy_options::recursive, ec);
        if (ec) return false;
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home / ".local" / "share").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
        ::setenv("PCT_DATA_DIR", data.c_str(), 1);
        app.installDir = install;
        app.buildDir = build;
        return true;
    }

    // Tasks and the PC check run with the host's Python.
    void useHostPython() {
        app.pythonCommand = {hostPython()};
        app.python = hostPython();
    }
};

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
