// The Folder step ("--screen setup:folder") and the build-folder panel it
// shares with the BuildFolder sheet.
#include "screens/screens_internal.h"

namespace screens {

void buildFolderPanel(float&, Vec2, Vec2) {}

float folderStep(launcher::App&, ButtonRow&, int, Vec2 origin, Vec2) {
    return origin.y;
}

}  // namespace screens
