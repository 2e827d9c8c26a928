// The launcher with every frame of a screenshot run rasterised, as a window's
// frames are: its pictures must be the very bytes of the launcher's own, which
// rasterises only the frames it saves.
#include "platform/sysutil.h"
#include "shell/cli.h"
#include "shell/shell_internal.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    platform::openMissingStandardStreams();
    platform::resetInheritedSignals();
    launcher::rasteriseEveryScreenshotFrame = true;
    std::vector<std::string> args(argv + 1, argv + argc);
    return launcher::run(args);
}
