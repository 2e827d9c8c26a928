// A private weston for one test: its X11 backend inside the test's own Xvfb,
// kiosk shell, software rendering, its socket in a temporary runtime folder.
// Stopped by its own pid when the object goes away.
#pragma once

#include "xvfb.h"

#include "fixtures/test_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace rendertest {

class Weston {
public:
    Weston() : runtime_("weston") {
        if (xvfb_.display().empty() || runtime_.path.empty()) return;
        ::chmod(runtime_.path.c_str(), 0700);
        socket_ = (runtime_.path / "hbt-wayland").string();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setenv("DISPLAY", xvfb_.display().c_str(), 1);
            ::setenv("XDG_RUNTIME_DIR", runtime_.path.c_str(), 1);
            ::unsetenv("WAYLAND_DISPLAY");
            int null = ::open("/dev/null", O_WRONLY);
            if (null >= 0) {
                ::dup2(null, 1);
                ::dup2(null, 2);
            }
            ::execlp("weston", "weston", "--backend=x11-backend.so", "--use-pixman",
                     "--shell=kiosk-shell.so", "--socket=hbt-wayland", "--width=320",
                     "--height=240", "--idle-time=0", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Generous: only stops a hang when weston cannot start.
        for (int i = 0; i < 200 && !ready(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~Weston() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Weston(const Weston&) = delete;
    Weston& operator=(const Weston&) = delete;

    const std::filesystem::path& runtimeDir() const { return runtime_.path; }
    // The socket's absolute path, or empty when weston did not come up.
    std::string socket() const { return ready() ? socket_ : ""; }

private:
    bool ready() const {
        std::error_code ec;
        return !socket_.empty() && std::filesystem::exists(socket_ + ".lock", ec) &&
               std::filesystem::exists(socket_, ec);
    }

    Xvfb xvfb_;
    testfiles::TempDir runtime_;
    std::string socket_;
    pid_t pid_ = -1;
};

}  // namespace rendertest
