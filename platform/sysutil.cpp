#include "platform/sysutil.h"

#include "platform/fileio.h"
#include "platform/sysutil_internal.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace platform {

fs::path exePath() {
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return p;
}

fs::path homeDir() {
    const char* home = std::getenv("HOME");
    if (home && *home) return fs::path(home);
    // HOME can be missing under some service managers and sudo setups; the
    // password database still knows the real folder.
    long bufSize = sysconf(_SC_GETPW_R_SIZE_MAX);
    if (bufSize <= 0) bufSize = 16384;
    std::vector<char> buf(static_cast<size_t>(bufSize));
    struct passwd pw;
    struct passwd* result = nullptr;
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result &&
        result->pw_dir && result->pw_dir[0] == '/') {
        return fs::path(result->pw_dir);
    }
    return fs::path("/tmp");
}

fs::path xdgBaseDir(const char* envName, const char* fallback) {
    const char* v = std::getenv(envName);
    if (v && v[0] == '/') return fs::path(v);
    return homeDir() / fallback;
}

fs::path xdgUserDir(const char* key, const char* fallback) {
    const fs::path file = xdgBaseDir("XDG_CONFIG_HOME", ".config") / "user-dirs.dirs";
    const std::string prefix = std::string(key) + "=";
    // The shared reader: a FIFO or a folder in the file's place must not
    // block or abort the folder search; it reads as no file at all.
    std::string text, error;
    if (readRegularFile(file, text, error) != ReadStatus::Ok) text.clear();
    std::string_view rest = text;
    while (!rest.empty()) {
        // Lines end at '\n' only: a carriage return stays part of the value.
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.compare(0, prefix.size(), prefix) != 0) continue;
        std::string value(line.substr(prefix.size()));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value.size() >= 5 && value.compare(0, 5, "$HOME") == 0) {
            // Every slash goes: joining "/x" to home would give "/x" itself.
            size_t from = 5;
            while (from < value.size() && value[from] == '/') ++from;
            return homeDir() / value.substr(from);
        }
        if (!value.empty() && value[0] == '/') return fs::path(value);
    }
    return homeDir() / fallback;
}

fs::path userDir(UserDir which) {
    switch (which) {
    case UserDir::Desktop: return xdgUserDir("XDG_DESKTOP_DIR", "Desktop");
    case UserDir::Downloads: return xdgUserDir("XDG_DOWNLOAD_DIR", "Downloads");
    case UserDir::Documents: return xdgUserDir("XDG_DOCUMENTS_DIR", "Documents");
    case UserDir::DataHome: return xdgBaseDir("XDG_DATA_HOME", ".local/share");
    }
    return homeDir();
}

bool stdoutIsTty() {
    return isatty(1) == 1;
}

bool redirectOutput(const fs::path& path) {
    // Only a regular file is truncated, so a device or a terminal stays
    // usable; a FIFO without a reader is refused at once. The name may lie
    // in a folder others can write to: their link is replaced, not followed.
    std::string ignored;
    const int fd = openOutputFile(path, {.devices = true}, ignored).release();
    if (fd < 0) return false;
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    // Started with a standard stream closed, open() may have returned 1 or 2
    // itself: that descriptor is now one of the redirected streams, and must
    // lose its close-on-exec flag (dup2 onto itself keeps it) so that the
    // programs the launcher runs on its terminal still write to the log.
    if (fd > 2)
        ::close(fd);
    else
        ::fcntl(fd, F_SETFD, 0);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    return true;
}

double cpuSeconds() {
    struct rusage ru;
    if (getrusage(RUSAGE_SELF, &ru) != 0) return 0.0;
    double us = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e6 +
                double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec);
    return us / 1000000.0;
}

double now() {
    // Thread-safe one-time initialisation fixes the origin on the first call.
    static const std::int64_t origin = monotonicNs();
    return double(monotonicNs() - origin) / 1e9;
}

void resetInheritedSignals() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGCHLD, SIG_DFL);
}

void openMissingStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // The lowest free descriptor: this one, as those below are open.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) ::close(opened);
    }
}

int processId() {
    return static_cast<int>(getpid());
}

std::int64_t monotonicNs() {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const std::int64_t ns = std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    return ns > 0 ? ns : 1;
}

void sleepNs(std::int64_t ns) {
    if (ns <= 0) return;
    struct timespec ts {
        static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)
    };
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {}
}

void sleepSeconds(double seconds) {
    if (!(seconds > 0)) return;
    sleepNs(static_cast<std::int64_t>(seconds * 1e9));
}

std::string errnoText(int e) {
    char buffer[256];
    // The GNU form returns the text, which need not be in the buffer.
    return ::strerror_r(e, buffer, sizeof buffer);
}

void markFdsCloexecFallback() {
    struct rlimit rl;
    rlim_t limit = 4096;
    if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) limit = rl.rlim_cur;
    if (limit < 4) return;
    rlim_t last = limit - 1;
    if (last > 65535) last = 65535;
    for (rlim_t fd = 3; fd <= last; ++fd) {
        int flags = fcntl(static_cast<int>(fd), F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC))
            fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC);
    }
}

void markFdsCloexec() {
#ifdef SYS_close_range
    const long nr = SYS_close_range;
#else
    const long nr = 436;
#endif
    constexpr unsigned kCloseRangeCloexec = 4;
    if (syscall(nr, 3u, ~0u, kCloseRangeCloexec) == 0) return;
    markFdsCloexecFallback();
}

namespace {

// Process state letter from /proc/<pid>/stat, or 0 when the process is gone
// or the line cannot be understood.
char processState(std::uint64_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%llu/stat", static_cast<unsigned long long>(pid));
    std::FILE* f = std::fopen(path, "re");
    if (!f) return 0;
    char line[1024];
    bool got = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    if (!got) return 0;
    const char* close = std::strrchr(line, ')');
    if (!close || close[1] == '\0' || close[2] == '\0') return 0;
    return close[2];
}

}  // namespace

void waitPidExit(std::uint64_t pid, double timeoutSeconds) {
    if (!(timeoutSeconds > 0)) return;
    double elapsed = 0;
    while (elapsed < timeoutSeconds) {
        char state = processState(pid);
        if (state == 0 || state == 'Z' || state == 'X') return;
        sleepNs(50000000);
        elapsed += 0.05;
    }
}

}  // namespace platform
