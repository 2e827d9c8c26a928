// The dialog overlay ("--screen dialog:..."): the scrim, the open or
// closing dialog panel and the action of the answer.
#include "screens/screens_internal.h"

namespace screens {

void drawDialogs(Vec2, Vec2) {}

int dialogBox(std::string_view, const std::vector<DialogLine>&, const std::vector<DialogButton>&,
              Vec2, Vec2, float) {
    return -1;
}

}  // namespace screens
