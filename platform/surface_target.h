// What the renderer needs to create its window surface: the one native handle
// the rest of the system sees. Each window-system backend owns one, valid from
// a successful open until close.
#pragma once

#include <cstdint>

namespace platform {

struct SurfaceTarget {
    enum Kind : std::int32_t { Xlib = 0, Wayland = 1 };
    std::int32_t kind = Xlib;
    void* display = nullptr;   // Xlib Display* or wl_display*
    void* surface = nullptr;   // wl_surface*; null for Xlib
    std::uint64_t window = 0;  // X11 window id; 0 for Wayland
};

}  // namespace platform
