#include <string>
#include <vector>

#include "platform/sysutil.h"
#include "shell/cli.h"

int main(int argc, char** argv) {
    platform::openMissingStandardStreams();
    platform::resetInheritedSignals();
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return launcher::run(args);
}
