// The one way every fork/exec of the launcher starts a program and learns
// whether exec worked: the child reports exec's errno through a close-on-exec
// pipe, and a pipe that closes without a word means exec succeeded.
#pragma once

namespace platform {

// What the child becomes. Built before the fork: the child may not allocate.
struct ExecSpec {
    char* const* argv = nullptr;  // argv[0] is searched on PATH
    char* const* envp = nullptr;  // null: the launcher's own environment
    const char* dir = nullptr;    // null or empty: the launcher's own folder
    // Descriptors to place on 0, 1 and 2; -1 leaves that stream inherited.
    int stdinFd = -1;
    int stdoutFd = -1;
    int stderrFd = -1;
    // A descriptor from 3 up that the program keeps (a lock it holds as
    // well); -1 for none. Every other one is closed on exec.
    int keepFd = -1;
};

// Forked child only (async-signal-safe, no allocation): places the standard
// streams, clears the signal mask, puts SIGPIPE back to its default, marks
// every descriptor from 3 up but keepFd close-on-exec, changes folder and
// executes.
// On failure writes errno to errFd and exits with 127.
[[noreturn]] void execOrReport(const ExecSpec& spec, int errFd);

// Parent side: reads the report from the pipe's read end and closes it.
// 0 when exec succeeded, else the child's errno.
int readExecError(int readFd);

}  // namespace platform
