// The Help sheet ("--screen sheet:help"): the log files, the keyboard and
// what this launcher is.
#include "screens/screens_internal.h"

namespace screens {

float helpSheet(launcher::App&, Vec2 origin, Vec2) {
    return origin.y;
}

}  // namespace screens
