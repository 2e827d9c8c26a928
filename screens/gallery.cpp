// The control gallery ("--screen gallery"): every toolkit control with
// sample values, for screenshots of the toolkit.
#include "screens/screens_internal.h"

namespace screens {

void drawGallery(Vec2, Vec2) {}

}  // namespace screens
