// The BuildFolder sheet ("--screen sheet"): the build-folder panel of the
// Folder step as a sheet body.
#include "screens/screens_internal.h"

namespace screens {

float buildFolderSheet(launcher::App&, Vec2 origin, Vec2 size) {
    float y = origin.y;
    buildFolderPanel(y, origin, size);
    return y;
}

}  // namespace screens
