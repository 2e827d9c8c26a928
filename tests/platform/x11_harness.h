// The world of the X11 tests: a private Xvfb (the display picked by
// -displayfd), stand-in peers started as child programs with their output
// read line by line, and an own Xlib connection for reading properties back
// and for XTEST input.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace x11test {

class Xvfb {
public:
    Xvfb();  // starts it; `display()` is empty when it did not come up
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;
    const std::string& display() const { return display_; }
    void kill();  // ends the server now

private:
    pid_t pid_ = -1;
    std::string display_;
};

// A child program with its standard input and output on pipes.
class Peer {
public:
    explicit Peer(const std::vector<std::string>& argv);
    ~Peer();
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;
    void send(const std::string& line);
    // The next output line, running `pump` between looks; empty after the
    // timeout or the program's end.
    std::string readLine(const std::function<void()>& pump, double timeoutSeconds = 10);
    // Lines until one starts with `prefix`, which is returned (or empty).
    std::string waitFor(const std::string& prefix, const std::function<void()>& pump,
                        double timeoutSeconds = 10);
    void stop();

private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    std::string buffer_;
};

// Ends a child: SIGTERM, then SIGKILL after 2 s; sets `pid` to -1.
void endChild(pid_t& pid);

// Runs `pump` until `done` holds or the timeout passes; the result of `done`.
bool pumpUntil(const std::function<bool()>& done, const std::function<void()>& pump,
               double timeoutSeconds = 10);

}  // namespace x11test
