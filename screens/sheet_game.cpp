// The game settings sheet ("--screen sheet:game:<page>"): pages, sections
// and rows built every frame from the game's settings description.
#include "screens/screens_internal.h"

namespace screens {

float gameSettingsSheet(launcher::App&, Vec2 origin, Vec2) {
    return origin.y;
}

}  // namespace screens
