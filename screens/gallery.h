// The control gallery: one fixed page with every kind of control of the
// toolkit at sample values, to judge their look in both themes and both
// languages. It touches neither the App, the navigation record nor any file;
// its sample values live in this module and keep what the user clicks until
// the program ends.
//
// UI thread only. Nothing here fails.
#pragma once

#include "ui/core.h"

namespace screens {

// The page in the area below the title bar (window pixels).
void drawGallery(ui::Vec2 origin, ui::Vec2 size);

}  // namespace screens
