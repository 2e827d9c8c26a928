// Demo scenarios: fixed, typical model states (a build half done, a failed
// build, a running game...) written straight into the App, with no script
// run and no file touched.
#include "screens/screens_internal.h"

namespace screens {

void applyDemo(launcher::App&, const std::string&) {}

}  // namespace screens
