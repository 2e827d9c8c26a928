// The title bar: logo, tabs, window buttons and the frame regions the
// platform uses for dragging and the window menu.
#include "screens/screens_internal.h"

namespace screens {

float drawTitleBar(Vec2, Vec2) {
    return 0;
}

bool windowButton(std::string_view, std::uint32_t, bool, Vec2, Vec2) {
    return false;
}

}  // namespace screens
