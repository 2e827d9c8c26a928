#include "platform/exec.h"

#include "platform/sysutil.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

extern char** environ;

namespace platform {

namespace {

// A launcher started with closed standard streams can hold the pipes on 0-2,
// which placing the streams would overwrite: move such a descriptor up.
int aboveStdio(int fd) {
    if (fd < 0 || fd > 2) return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    return moved >= 0 ? moved : fd;
}

// dup2 onto `target`, or, when the descriptor already is `target`, drop its
// close-on-exec flag (dup2 onto itself would leave the flag set).
void placeFd(int fd, int target) {
    if (fd < 0) return;
    if (fd == target) {
        const int flags = fcntl(fd, F_GETFD);
        if (flags >= 0) fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC);
        return;
    }
    while (dup2(fd, target) < 0 && errno == EINTR) {}
}

[[noreturn]] void report(int errFd, int err) {
    const char* p = reinterpret_cast<const char*>(&err);
    std::size_t left = sizeof err;
    while (left > 0) {
        const ssize_t n = ::write(errFd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    _exit(127);
}

}  // namespace

void execOrReport(const ExecSpec& spec, int errFd) {
    errFd = aboveStdio(errFd);
    const int in = spec.stdinFd == 0 ? 0 : aboveStdio(spec.stdinFd);
    const int out = spec.stdoutFd == 1 ? 1 : aboveStdio(spec.stdoutFd);
    const int err = spec.stderrFd == 2 ? 2 : aboveStdio(spec.stderrFd);
    placeFd(in, 0);
    placeFd(out, 1);
    placeFd(err, 2);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // The launcher ignores SIGPIPE; an ignored signal would survive the exec.
    signal(SIGPIPE, SIG_DFL);
    markFdsCloexec();
    if (spec.keepFd > 2) fcntl(spec.keepFd, F_SETFD, 0);
    if (spec.dir && spec.dir[0] && chdir(spec.dir) != 0) report(errFd, errno);
    execvpe(spec.argv[0], spec.argv, spec.envp ? spec.envp : environ);
    report(errFd, errno);
}

int readExecError(int readFd) {
    int childErr = 0;
    std::size_t got = 0;
    while (got < sizeof childErr) {
        const ssize_t r =
            ::read(readFd, reinterpret_cast<char*>(&childErr) + got, sizeof childErr - got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
    }
    ::close(readFd);
    if (got != sizeof childErr) return 0;
    return childErr != 0 ? childErr : EIO;
}

}  // namespace platform
