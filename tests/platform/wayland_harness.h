// The world of the Wayland tests against weston: a private Xvfb, weston with
// its x11 backend inside it (kiosk shell, so the launcher's toplevel fills
// the output at its origin), a private XDG_RUNTIME_DIR of mode 0700 with its
// own socket name, and XTEST input into weston's X window, which weston turns
// into Wayland pointer and keyboard events.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "tests/platform/x11_harness.h"

typedef struct _XDisplay Display;

namespace wltest {

// A private runtime folder (mode 0700), removed with everything in it.
class RuntimeDir {
public:
    RuntimeDir();
    ~RuntimeDir();
    RuntimeDir(const RuntimeDir&) = delete;
    RuntimeDir& operator=(const RuntimeDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

class Weston {
public:
    static constexpr int kWidth = 1024, kHeight = 768;

    Weston();  // starts Xvfb and weston; `error()` is empty when both came up
    ~Weston();
    Weston(const Weston&) = delete;
    Weston& operator=(const Weston&) = delete;
    const std::string& error() const { return error_; }
    const std::string& runtimeDir() const { return runtime_.path(); }
    const std::string& socket() const { return socket_; }
    // Points WAYLAND_DISPLAY and XDG_RUNTIME_DIR of this process at it.
    void exportEnvironment() const;
    void kill();  // ends weston now (the Xvfb stays)

    // XTEST input at output coordinates (which are the fullscreen window's).
    void moveTo(int x, int y);
    void button(unsigned button, bool down);
    void key(unsigned long keysym, bool down);
    // The output's pixel at output coordinates as 0xRRGGBB (what the
    // fullscreen window shows); 0 when it cannot be read.
    unsigned long pixel(int x, int y);

private:
    RuntimeDir runtime_;
    std::unique_ptr<x11test::Xvfb> xvfb_;
    Display* peer_ = nullptr;
    unsigned long window_ = 0;  // weston's output window
    pid_t pid_ = -1;
    std::string socket_ = "pct-weston";
    std::string error_;
};

}  // namespace wltest
