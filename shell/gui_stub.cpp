// Stands in for the windowed run loop and the self-test until they are
// built: the options are read and checked already, but there is nothing to
// show them in, so the run says so and fails.
#include <cstdio>

#include "shell/cli.h"

namespace launcher {

int runGui(const ScreenshotOptions*, bool, bool, double) {
    std::fputs("HBTLauncher: this build has no window yet; use --check, --build or --play\n",
               stderr);
    return 1;
}

int selfTest(App&, bool) {
    std::fputs("HBTLauncher: this build has no self-test yet; use --check, --build or --play\n",
               stderr);
    return 1;
}

}  // namespace launcher
