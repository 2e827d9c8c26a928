// Test helper: starts a captured child that prints its pid and sleeps, passes
// that pid on to its own standard output, then exits without destroying the
// Process, as a crashing launcher would. The child must die with it. With the
// argument "attached" the child shares the helper's streams and prints its
// pid there itself.
#include "launcher/process.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    auto* child = new launcher::Process;  // never destroyed on purpose
    launcher::Process::Options options;
    options.inheritStdio = argc > 1 && std::string(argv[1]) == "attached";
    std::string error;
    if (!child->start({"/bin/sh", "-c", "echo $$; exec sleep 120"}, options, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    if (options.inheritStdio) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        _exit(0);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        auto lines = child->takeLines();
        if (!lines.empty()) {
            std::printf("%s\n", lines[0].c_str());
            std::fflush(stdout);
            _exit(0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 3;
}
