// The toast overlay: the queued messages, newest at the bottom, each
// fading out after its display time.
#include "screens/screens_internal.h"

namespace screens {

void drawToasts(Vec2, Vec2) {}

}  // namespace screens
