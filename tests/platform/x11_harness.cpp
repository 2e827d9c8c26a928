#include "tests/platform/x11_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>

namespace x11test {

namespace {

double seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// A pid of 0 or less returns at once, which lets a second call do nothing and keeps kill(-1) from
// signalling every process the user may reach.
void endChild(pid_t& pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        usleep(10000);
    }
    ::kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

Xvfb::Xvfb() {
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        dup2(p[1], 3);  // -displayfd writes the display number here
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 1);
        dup2(devnull, 2);
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten",
               "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    // With the parent's copy of the write end closed, a server that exits without writing gives
    // end of file below.
    close(p[1]);
    std::string number;
    pollfd fd{p[0], POLLIN, 0};
    double end = seconds() + 20;
    while (seconds() < end && poll(&fd, 1, 500) >= 0) {
        char c;
        ssize_t n = read(p[0], &c, 1);
        if (n <= 0 || c == '\n') break;
        number += c;
    }
    close(p[0]);
    if (!number.empty()) display_ = ":" + number;
}

Xvfb::~Xvfb() {
    kill();
}

void Xvfb::kill() {
    endChild(pid_);
}

Peer::Peer(const std::vector<std::string>& argv) {
    signal(SIGPIPE, SIG_IGN);  // a peer that already ended must not end the test
    int toChild[2], fromChild[2];
    if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    in_ = toChild[1];
    out_ = fromChild[0];
    fcntl(out_, F_SETFL, O_NONBLOCK);
}

Peer::~Peer() {
    stop();
}

void Peer::stop() {
    // Closing the input first lets a child that waits on it see end of file.
    if (in_ >= 0) close(in_);
    in_ = -1;
    endChild(pid_);
    if (out_ >= 0) close(out_);
    out_ = -1;
}

void Peer::send(const std::string& line) {
    std::string text = line + "\n";
    if (in_ >= 0) [[maybe_unused]]
        ssize_t n = write(in_, text.data(), text.size());
}

std::string Peer::readLine(const std::function<void()>& pump, double timeoutSeconds) {
    double end = seconds() + timeoutSeconds;
    // Buffered text is served before reading again: after "READY\nMAP" this returns READY and
    // keeps MAP for the next call.
    for (;;) {
        std::size_t nl = buffer_.find('\n');
        if (nl != std::string::npos) {
            std::string line = buffer_.substr(0, nl);
            buffer_.erase(0, nl + 1);
            return line;
        }
        if (out_ < 0 || seconds() > end) return {};
        char chunk[512];
        ssize_t n = read(out_, chunk, sizeof chunk);
        if (n > 0) {
            buffer_.append(chunk, static_cast<std::size_t>(n));
            continue;
        }
        // Zero is end of file; -1 usually means no data yet, so the pump gets its turn.
        if (n == 0) return {};
        if (pump) pump();
        pollfd fd{out_, POLLIN, 0};
        poll(&fd, 1, 5);
    }
}

std::string Peer::waitFor(const std::string& prefix, const std::function<void()>& pump,
                          double timeoutSeconds) {
    double end = seconds() + timeoutSeconds;
    while (seconds() < end) {
        std::string line = readLine(pump, end - seconds());
        // An empty output line counts as the end here. Lines that fail the prefix are dropped, so
        // waits must follow the order of the output.
        if (line.empty()) return {};
        if (line.rfind(prefix, 0) == 0) return line;
    }
    return {};
}

bool pumpUntil(const std::function<bool()>& done, const std::function<void()>& pump,
               double timeoutSeconds) {
    double end = seconds() + timeoutSeconds;
    while (!done()) {
        if (seconds() > end) return false;
        pump();
    }
    return true;
}

}  // namespace x11test
