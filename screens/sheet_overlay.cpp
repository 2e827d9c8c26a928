// The sheet overlay: the scrim, the panel sliding in from the right, its
// header and the scroll area the sheet kinds' bodies draw in.
#include "screens/screens_internal.h"

namespace screens {

void drawSheet(Vec2, Vec2) {}

}  // namespace screens
