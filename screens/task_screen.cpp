// The task screen ("--screen task"): header, progress, stages, footer and
// the log panel of a running or finished script task.
#include "screens/screens_internal.h"

namespace screens {

void drawTaskScreen(Vec2, Vec2) {}

}  // namespace screens
