#include <csignal>
#include <cstdio>

// The windowed launcher and the headless modes are not built yet; until they
// are, the program only states how it is meant to be called.
int main(int, char**) {
    std::signal(SIGPIPE, SIG_IGN);
    std::fputs("usage: HBTLauncher [--check | --build | --play | --self-test] [--iso PATH] [--out FILE]\n", stderr);
    return 1;
}
