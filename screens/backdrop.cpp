// The backdrop scene behind every screen, the home art and the card
// illustrations of cards without a photo.
#include "screens/screens_internal.h"

namespace screens {

void drawBackdrop(bool, Vec2, Vec2, float) {}

const gfx::Image* homeArt(int) {
    return nullptr;
}

}  // namespace screens
