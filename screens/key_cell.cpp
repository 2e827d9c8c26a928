// The key binding cell of a game setting: shows the bound key, captures a
// new one, clears an optional binding.
#include "screens/screens_internal.h"

namespace screens {

void keyBindingCell(launcher::App&, const launcher::Json&, bool, Vec2, Vec2) {}

}  // namespace screens
