// Private buses and stand-in services for the D-Bus tests: a dbus-daemon on
// a socket in a temporary folder, with no activatable services, and
// stand-in programs that print "ready" once they own their name.
#pragma once

#include "fixtures/test_files.h"

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace bustest {

struct Child {
    pid_t pid = -1;
};

// Kills and reaps the child; nothing when it is not running.
void stopChild(Child& c);

// Reads one line from `fd` within `timeoutMs`; empty on timeout or end.
std::string readLine(int fd, int timeoutMs);

// Forks and executes `args`; the child dies with this process, its standard
// output goes to a pipe whose read end is returned in `outFd` (or, with
// `extraFdTarget`, to that descriptor, standard output staying as it is).
pid_t spawnWithPipe(const std::vector<std::string>& args, int& outFd, int extraFdTarget = -1);

struct BusDaemon : Child {
    std::string address;
};

// A bus daemon listening on a socket in `dir`.
bool startBus(const std::filesystem::path& dir, const std::string& name, BusDaemon& bus,
              std::string& why);

struct Standin : Child {
    std::filesystem::path record;
};

// Runs `program` with `options` and waits for its "ready".
bool startStandin(const std::string& program, const std::vector<std::string>& options,
                  const std::filesystem::path& record, Standin& s, std::string& why);

// The calls a stand-in recorded, one per line.
std::vector<std::string> calls(const std::filesystem::path& record);

// Polls the record until it holds `line`.
bool waitForCall(const std::filesystem::path& record, const std::string& line,
                 double timeoutSeconds = 15);

double secondsSince(std::chrono::steady_clock::time_point t);

// One session bus and one stand-in system bus for the whole test process,
// their addresses in DBUS_SESSION_BUS_ADDRESS and DBUS_SYSTEM_BUS_ADDRESS:
// libdbus keeps the first connection to each bus for the life of the
// process, so the buses stay and the services on them change per test.
struct SharedBuses {
    std::unique_ptr<testfiles::TempDir> dir;
    BusDaemon session, system;
    bool tried = false;
    std::string failure;
};

SharedBuses& sharedBuses();

// Starts the shared buses on the first call; false with `why` when they
// could not be started.
bool ensureBuses(std::string& why);

}  // namespace bustest
