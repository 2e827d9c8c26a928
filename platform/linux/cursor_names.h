// Cursor names by CursorShape for cursor themes: the theme's name, then the
// older X name. Shared by the X11 and Wayland backends.
#pragma once

#include "platform/window.h"

namespace platform::linux_ {

inline constexpr const char* kCursorNames[kCursorShapeCount][2] = {
    {"default", "left_ptr"},
    {"pointer", "hand2"},
    {"text", "xterm"},
    {"n-resize", "top_side"},
    {"s-resize", "bottom_side"},
    {"w-resize", "left_side"},
    {"e-resize", "right_side"},
    {"nw-resize", "top_left_corner"},
    {"ne-resize", "top_right_corner"},
    {"sw-resize", "bottom_left_corner"},
    {"se-resize", "bottom_right_corner"},
};

}  // namespace platform::linux_
