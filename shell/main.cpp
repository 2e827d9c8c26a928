#include <csignal>
#include <string>
#include <vector>

#include "shell/cli.h"

int main(int argc, char** argv) {
    // A closed pipe on stdout must end in a write error, not in death.
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return launcher::run(args);
}
