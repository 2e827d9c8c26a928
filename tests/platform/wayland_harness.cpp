/*
 * Runs Weston as a child process inside its own Xvfb screen and drives it from outside over an X
 * connection. The constructor starts the Xvfb, forks Weston, connects, then polls until the output
 * window is found; a step that fails leaves a text in error_ and returns early. Pixel reads and
 * pointer moves need both peer_ and window_, so they are valid only after a start without error.
 */
#include "tests/platform/wayland_harness.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
// clang-format on

namespace wltest {

RuntimeDir::RuntimeDir() {
    char pattern[] = "/tmp/pct-wl-XXXXXX";
    if (mkdtemp(pattern)) path_ = pattern;  // mkdtemp makes it 0700
    chmod(path_.c_str(), 0700);
}

RuntimeDir::~RuntimeDir() {
    std::error_code ec;
    // An empty path means mkdtemp failed, and there is no folder to remove.
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

Weston::Weston() {
    xvfb_ = std::make_unique<x11test::Xvfb>();
    if (xvfb_->display().empty()) {
        error_ = "Xvfb did not start";
        return;
    }
    std::string display = xvfb_->display();
    std::string runtime = runtime_.path();
    std::string log = runtime + "/weston.log";
    std::vector<std::string> args = {"weston",
                                     "--backend=x11-backend.so",
                                     "--shell=kiosk-shell.so",
                                     "--use-pixman",
                                     "--no-config",
                                     "--idle-time=0",
                                     "--socket=" + socket_,
                                     "--width=" + std::to_string(kWidth),
                                     "--height=" + std::to_string(kHeight),
                                     "--log=" + log};
    pid_ = fork();
    if (pid_ == 0) {
        // Set after the fork, so the test's own environment stays as it was.
        setenv("DISPLAY", display.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("WAYLAND_SOCKET");
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(devnull, 2);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp("weston", argv.data());
        // _exit skips the exit handlers and stream buffers copied from the test. The parent sees
        // this end in its polling loop.
        _exit(127);
    }
    peer_ = XOpenDisplay(display.c_str());
    if (!peer_) {
        error_ = "no connection to the Xvfb";
        return;
    }
    // Ready once the socket exists and the output window is mapped.
    std::string socketPath = runtime + "/" + socket_;
    // At most 1000 rounds of 10 ms, so about 10 s plus the time of the calls.
    for (int i = 0; i < 1000 && !window_; ++i) {
        usleep(10000);
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            // The child has been reaped here, so its number may soon belong to another process.
            pid_ = -1;
            error_ = "weston ended at start (see " + log + ")";
            return;
        }
        if (access(socketPath.c_str(), F_OK) != 0) continue;
        Window root = DefaultRootWindow(peer_), parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(peer_, root, &root, &parent, &children, &count)) continue;
        for (unsigned c = 0; c < count; ++c) {
            XWindowAttributes a{};
            // The output is recognised by the size passed on Weston's command line. If several
            // windows match, the last one, highest in the stacking order, wins.
            if (XGetWindowAttributes(peer_, children[c], &a) && a.map_state == IsViewable &&
                a.width == kWidth && a.height == kHeight)
                window_ = children[c];
        }
        if (children) XFree(children);
    }
    if (!window_) error_ = "weston did not come up";
}

// Weston is ended here in the body, before the members holding its Xvfb and runtime folder are
// destroyed.
Weston::~Weston() {
    kill();
    if (peer_) XCloseDisplay(peer_);
}

// Changes the calling process, so it must run before a client connects or is started.
void Weston::exportEnvironment() const {
    setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
    setenv("WAYLAND_DISPLAY", socket_.c_str(), 1);
}

// The destructor calls this again after a test's own call, and pid_ is -1 if Weston ended at
// start; endChild has to accept both.
void Weston::kill() {
    x11test::endChild(pid_);
}

// The point is relative to the output window and must lie inside it. Only the low 24 bits are
// kept, and a failed read gives 0, the same as black.
unsigned long Weston::pixel(int x, int y) {
    XImage* image = XGetImage(peer_, window_, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0;
    const unsigned long value = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return value;
}

void Weston::moveTo(int x, int y) {
    int rx = 0, ry = 0;
    Window child;
    // XTest takes screen coordinates: with the window at (10, 20), the point (5, 5) becomes (15,
    // 25).
    XTranslateCoordinates(peer_, window_, DefaultRootWindow(peer_), x, y, &rx, &ry, &child);
    // Weston's x11 backend turns motion into relative steps and takes the
    // absolute position only when the pointer enters its window: leave the
    // window first (the screen is wider than the output) and come back in.
    XTestFakeMotionEvent(peer_, DefaultScreen(peer_), kWidth + 200, kHeight + 100, CurrentTime);
    XTestFakeMotionEvent(peer_, DefaultScreen(peer_), rx, ry, CurrentTime);
    // Flushing only sends the events; Weston and its clients react later, so a test has to wait
    // for the effect.
    XFlush(peer_);
}

void Weston::button(unsigned b, bool down) {
    XTestFakeButtonEvent(peer_, b, down, CurrentTime);
    XFlush(peer_);
}

// A keysym is reduced to its physical key, so "A" and "a" press the same one; Shift needs its own
// call.
void Weston::key(unsigned long keysym, bool down) {
    XTestFakeKeyEvent(peer_, XKeysymToKeycode(peer_, keysym), down, CurrentTime);
    XFlush(peer_);
}

}  // namespace wltest
