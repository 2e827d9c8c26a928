// The Saves sheet ("--screen sheet:saves"): back up now and the list of
// backups to restore.
#include "screens/screens_internal.h"

namespace screens {

float savesSheet(launcher::App&, Vec2 origin, Vec2) {
    return origin.y;
}

}  // namespace screens
