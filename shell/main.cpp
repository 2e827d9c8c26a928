/*
 * Sets up the standard streams and signals first, then runs the launcher on the arguments after
 * argv[0].
 */
#include "platform/sysutil.h"
#include "shell/cli.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    platform::openMissingStandardStreams();
    platform::resetInheritedSignals();
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return launcher::run(args);
}
