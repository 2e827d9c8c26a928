// The setup wizard frame ("--screen setup"): the rail of the four steps,
// the step choice, the sliding step pages and their footer.
#include "screens/screens_internal.h"

namespace screens {

void drawSetup(Vec2, Vec2) {}

void drawSetupStep(launcher::App&, int, Vec2, Vec2) {}

}  // namespace screens
