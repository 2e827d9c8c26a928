// The Build tools step ("--screen setup:tools"): one row per check of the
// PC-check report and the install of what is missing.
#include "screens/screens_internal.h"

namespace screens {

float toolsStep(launcher::App&, ButtonRow&, int, Vec2 origin, Vec2) {
    return origin.y;
}

void checkRow(float&, std::string_view, ui::Status, std::string_view, std::string_view, Vec2,
              Vec2) {}

}  // namespace screens
