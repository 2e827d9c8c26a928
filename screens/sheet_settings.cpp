// The Settings sheet ("--screen sheet:settings"): the launcher's own
// options, updates and the language.
#include "screens/screens_internal.h"

namespace screens {

float settingsSheet(launcher::App&, Vec2 origin, Vec2) {
    return origin.y;
}

}  // namespace screens
