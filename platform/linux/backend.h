// The window-system backend interface: everything that differs between X11 and
// Wayland. Exactly one backend is open while the window exists, owned by
// `platform::backend`. A backend never queues events: `dispatch` reports every
// pending event at once through the sinks of platform/window.h.
//
// Thread: UI thread only.
#pragma once

#include "platform/surface_target.h"
#include "platform/window.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform::linux_ {

class Backend {
public:
    virtual ~Backend() = default;  // frees own memory only; `close` comes first

    virtual const char* name() const = 0;
    // Connects and creates the window without showing it; fills width,
    // height, scale and refreshRate of the input record. On failure a short
    // English reason in `error`; the caller then closes and destroys it.
    virtual bool open(const char* title, std::int32_t width, std::int32_t height,
                      std::int32_t minWidth, std::int32_t minHeight, std::string& error) = 0;
    virtual void show() = 0;
    // Releases the window and the connection; safe when not open, and twice.
    virtual void close() = 0;
    virtual const SurfaceTarget* surfaceTarget() const = 0;

    // --- event wait ---
    virtual int fd() const = 0;  // the connection to poll; -1 when there is none
    virtual void prepareWait() = 0;
    virtual void finishWait(bool readable) = 0;
    virtual void dispatch() = 0;            // everything pending, without blocking
    virtual int repeatTimerFd() const = 0;  // -1 when the server repeats keys
    virtual void onRepeatTimer() = 0;

    // --- window operations ---
    virtual void setCursor(CursorShape shape) = 0;
    virtual void beginMove() = 0;                 // then every button counts as released
    virtual void beginResize(FrameHit edge) = 0;  // edges and corners only
    virtual void showWindowMenu(float x, float y) = 0;
    virtual void minimize() = 0;
    virtual void toggleMaximize() = 0;
    virtual void activate() = 0;
    // Whether `activate` can bring the window back once it was minimised.
    virtual bool canActivate() const = 0;
    virtual std::string parentWindowHandle() const = 0;
};

// How long `open` waits for a display server that accepted the connection
// to answer, before it gives up and the next backend is tried.
inline constexpr double kAnswerSeconds = 5;

std::unique_ptr<Backend> createX11();
std::unique_ptr<Backend> createWayland();

}  // namespace platform::linux_

namespace platform {
// The open backend; null before the window opens and after it closes.
extern std::unique_ptr<linux_::Backend> backend;
}  // namespace platform
