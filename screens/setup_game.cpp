// The Game step ("--screen setup:game"): the build state, the build type
// and the build button.
#include "screens/screens_internal.h"

namespace screens {

float gameStep(launcher::App&, ButtonRow&, int, Vec2 origin, Vec2) {
    return origin.y;
}

}  // namespace screens
