#include "tests/platform/bus_harness.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>

namespace fs = std::filesystem;

namespace bustest {

void stopChild(Child& c) {
    // The guard matters because kill takes 0 as the caller's own process group and -1 as every
    // process it may signal.
    if (c.pid <= 0) return;
    ::kill(c.pid, SIGKILL);
    while (waitpid(c.pid, nullptr, 0) < 0 && errno == EINTR) {}
    c.pid = -1;
}

// Reads one line from `fd` within `timeoutMs`; empty on timeout or end.
std::string readLine(int fd, int timeoutMs) {
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // The remaining time is worked out afresh on each pass, so slow output cannot stretch the
        // total wait: with 15000 ms allowed and 4000 ms gone, poll gets 11000.
        int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        deadline - std::chrono::steady_clock::now())
                                        .count());
        if (left <= 0) return {};
        struct pollfd p {
            fd, POLLIN, 0
        };
        if (poll(&p, 1, left) <= 0) continue;
        char ch;
        // Reading single bytes leaves whatever follows the newline in the pipe. End of file, as
        // when the child exits early, gives an empty result at once instead of using up the
        // timeout.
        ssize_t n = ::read(fd, &ch, 1);
        if (n <= 0) return {};
        if (ch == '\n') return line;
        line += ch;
    }
}

// Forks and executes `argv`; the child dies with this process, its standard
// output goes to a pipe whose read end is returned in `outFd`.
pid_t spawnWithPipe(const std::vector<std::string>& args, int& outFd, int extraFdTarget) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int p[2];
    // Both ends close on exec, so the executed program keeps only the copy made by dup2 and does
    // not hold the read end.
    if (pipe2(p, O_CLOEXEC) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        int nul = ::open("/dev/null", O_RDONLY);
        if (nul >= 0) dup2(nul, 0);
        if (extraFdTarget >= 0)
            dup2(p[1], extraFdTarget);  // dup2 clears close-on-exec
        else
            dup2(p[1], 1);
        execv(argv[0], argv.data());
        // _exit skips the exit handlers and unflushed stdio buffers inherited from the parent. The
        // parent sees a failed exec only as end of file on the pipe.
        _exit(127);
    }
    ::close(p[1]);
    if (pid < 0) {
        ::close(p[0]);
        return -1;
    }
    outFd = p[0];
    return pid;
}

// A bus daemon listening on a socket in `dir`, with no activatable services
// (so nothing of the machine's own desktop can appear on it).
bool startBus(const fs::path& dir, const std::string& name, BusDaemon& bus, std::string& why) {
    const fs::path config = dir / (name + ".conf");
    testfiles::writeFile(
        config,
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig>\n"
        "  <type>session</type>\n"
        "  <listen>unix:path=" +
            (dir / (name + ".sock")).string() +
            "</listen>\n"
            "  <auth>EXTERNAL</auth>\n"
            "  <policy context=\"default\">\n"
            "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
            "    <allow eavesdrop=\"true\"/>\n"
            "    <allow own=\"*\"/>\n"
            "  </policy>\n"
            "</busconfig>\n");
    const std::string daemon =
        fs::exists("/usr/bin/dbus-daemon") ? "/usr/bin/dbus-daemon" : "/bin/dbus-daemon";
    int out = -1;
    // The descriptor given to --print-address and the dup2 target passed last must be the same
    // number, here 3.
    bus.pid = spawnWithPipe(
        {daemon, "--config-file=" + config.string(), "--nofork", "--print-address=3"}, out, 3);
    if (bus.pid < 0) {
        why = "cannot start dbus-daemon";
        return false;
    }
    bus.address = readLine(out, 15000);
    ::close(out);
    if (bus.address.empty()) {
        why = "dbus-daemon printed no address";
        stopChild(bus);
        return false;
    }
    return true;
}

bool startStandin(const std::string& program, const std::vector<std::string>& options,
                  const fs::path& record, Standin& s, std::string& why) {
    std::vector<std::string> args{program};
    args.insert(args.end(), options.begin(), options.end());
    int out = -1;
    s.pid = spawnWithPipe(args, out);
    s.record = record;
    if (s.pid < 0) {
        why = "cannot start the stand-in " + program;
        return false;
    }
    std::string line = readLine(out, 15000);
    ::close(out);
    if (line != "ready") {
        why = "the stand-in " + program + " did not get ready";
        stopChild(s);
        return false;
    }
    return true;
}

// The calls a stand-in recorded, one per line.
std::vector<std::string> calls(const fs::path& record) {
    return testfiles::readLines(record);
}

bool waitForCall(const fs::path& record, const std::string& line, double timeoutSeconds) {
    for (double waited = 0; waited < timeoutSeconds; waited += 0.02) {
        for (const std::string& l : calls(record))
            if (l == line) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

double secondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

SharedBuses& sharedBuses() {
    static SharedBuses b;
    return b;
}

bool ensureBuses(std::string& why) {
    SharedBuses& b = sharedBuses();
    if (!b.tried) {
        // Set before the attempt, so a failure is remembered and later calls return the same
        // reason without starting anything again.
        b.tried = true;
        b.dir = std::make_unique<testfiles::TempDir>("dbus-buses");
        if (startBus(b.dir->path, "session", b.session, b.failure) &&
            startBus(b.dir->path, "system", b.system, b.failure)) {
            setenv("DBUS_SESSION_BUS_ADDRESS", b.session.address.c_str(), 1);
            setenv("DBUS_SYSTEM_BUS_ADDRESS", b.system.address.c_str(), 1);
        }
    }
    why = b.failure;
    return b.failure.empty();
}

}  // namespace bustest

namespace {

using namespace bustest;

class BusEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        SharedBuses& b = sharedBuses();
        // The daemons stop before the directory holding their sockets is removed. If ensureBuses
        // never ran, the pids are still -1 and these calls do nothing.
        stopChild(b.session);
        stopChild(b.system);
        b.dir.reset();
    }
};

}  // namespace

// Registration happens during static initialisation, ahead of RUN_ALL_TESTS. Googletest takes
// ownership, so the object must come from new and is not deleted here.
[[maybe_unused]] ::testing::Environment* const kBusEnvironment =
    ::testing::AddGlobalTestEnvironment(new BusEnvironment);
