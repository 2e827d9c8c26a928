// The Disc step ("--screen setup:disc"): the drop zone, the verdict and
// the disc-image chooser.
#include "screens/screens_internal.h"

namespace screens {

float discStep(launcher::App&, ButtonRow&, int, Vec2 origin, Vec2) {
    return origin.y;
}

}  // namespace screens
