// A backend that records the window operations the core asks of it, for the
// frame, cursor and event-wait tests.
#pragma once

#include "platform/linux/backend.h"

#include <string>
#include <vector>

namespace platform::testing {

// Stands in for a window system without touching one: commands are logged or counted, and queries
// answer from public fields that a test sets beforehand. Events enter the core through the
// inherited handlers, so a test drives a wait by filling a descriptor or setting a flag, then
// reads the logs.
class FakeBackend : public linux_::Backend {
public:
    std::vector<std::string> calls;  // "move", "resize 6", "menu", "maximize", ...
    std::vector<CursorShape> cursors;
    // -1 means no descriptor. A test lends a pipe's read end here and closes it itself; close()
    // only logs.
    int connectionFd = -1;
    int timerFd = -1;
    int repeats = 0;
    int dispatches = 0;
    bool scrollsOnDispatch = false;  // each dispatch brings a wheel notch
    bool activates = true;           // what canActivate says
    std::vector<bool> finishes;      // finishWait's argument, in order

    const char* name() const override { return "Fake"; }
    bool open(const char*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
              std::string&) override {
        return true;
    }
    void show() override { calls.push_back("show"); }
    void close() override { calls.push_back("close"); }
    const SurfaceTarget* surfaceTarget() const override { return &target; }
    int fd() const override { return connectionFd; }
    void prepareWait() override { calls.push_back("prepare"); }
    void finishWait(bool readable) override { finishes.push_back(readable); }
    void dispatch() override {
        ++dispatches;
        // Goes through the inherited handler, so the wait sees window input and not just a wake.
        if (scrollsOnDispatch) onScroll(1);
    }
    int repeatTimerFd() const override { return timerFd; }
    void onRepeatTimer() override { ++repeats; }
    void setCursor(CursorShape shape) override { cursors.push_back(shape); }
    void beginMove() override {
        calls.push_back("move");
        releaseAll();
    }
    void beginResize(FrameHit edge) override {
        // The edge is logged as its enum number, so renumbering FrameHit changes the strings tests
        // compare.
        calls.push_back("resize " + std::to_string(static_cast<int>(edge)));
        releaseAll();
    }
    void showWindowMenu(float, float) override { calls.push_back("menu"); }
    void minimize() override { calls.push_back("minimize"); }
    void toggleMaximize() override { calls.push_back("maximize"); }
    void activate() override { calls.push_back("activate"); }
    bool canActivate() const override { return activates; }
    std::string parentWindowHandle() const override { return "fake:1"; }

    // surfaceTarget() hands out this member's address, which dies with the fake.
    SurfaceTarget target;
};

}  // namespace platform::testing
