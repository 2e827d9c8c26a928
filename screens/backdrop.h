// The animated scene behind every screen: the gradient, the HUD picture in
// the dark theme and two glows, with the home collage (a halftone dot field,
// three tilted cards with their pictures, the caption) fading in over it by
// the home blend; and the art table of pictures the scene and the home
// screen may use, looked up once per run.
//
// UI thread only. Nothing here fails: missing or bad art only leaves its
// slot empty, and the scene draws without it.
#pragma once

#include "gfx/image_atlas.h"
#include "ui/core.h"

namespace screens {

struct ArtSlot {
    enum : int { Cover1 = 0, Cover2 = 1, Cover3 = 2, Logo = 3, HudSprite = 4 };
};

// Draws the scene over the area (window pixels). While the collage shows
// (homeBlend above 0.01) and `animate` holds, it asks the toolkit for the
// next frame 1/30 s ahead (1/15 s without focus), unless motion is off.
void drawBackdrop(bool animate, ui::Vec2 origin, ui::Vec2 size, float homeBlend);

// The slot's picture, or null for a slot outside 0..4 or without a valid
// picture. The first call that finds an App in the navigation record loads
// the table; earlier calls load nothing.
const gfx::Image* homeArt(int slot);

}  // namespace screens
