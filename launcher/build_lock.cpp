#include "launcher/build_lock.h"

#include "platform/sysutil.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace launcher {

namespace {

// Enough for the holder's line; a larger file was not written by a launcher.
constexpr std::size_t kMaxHolderBytes = 512;

std::string holderOf(int fd) {
    char buffer[kMaxHolderBytes];
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
    std::string_view text(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
    const std::size_t end = text.find('\n');
    if (end != std::string_view::npos) text = text.substr(0, end);
    return std::string(text);
}

// True unless the process `pid` is known not to hold the lock file open:
// it has ended, or its descriptors can be listed and none is the file. Its
// id may since have gone to another process.
bool mayHold(pid_t pid, const struct stat& lock) {
    if (pid <= 0 || (::kill(pid, 0) != 0 && errno == ESRCH)) return false;
    const fs::path fds = fs::path("/proc") / std::to_string(pid) / "fd";
    std::error_code ec;
    fs::directory_iterator it(fds, ec);
    if (ec) return true;  // another account's process: it may
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        struct stat st {};
        if (::stat(it->path().c_str(), &st) == 0 && st.st_dev == lock.st_dev &&
            st.st_ino == lock.st_ino)
            return true;
    }
    return static_cast<bool>(ec);
}

// The holder as the lock file names it ("HBTLauncher --build (process N)").
// A launcher that was killed leaves the lock to the tool it started, which
// inherited it: that one is named instead of a process that is gone.
std::string holderText(int fd) {
    const std::string line = holderOf(fd);
    if (line.empty()) return "another program";
    constexpr std::string_view kMark = " (process ";
    const std::size_t at = line.rfind(kMark);
    if (at == std::string::npos || line.back() != ')') return line;
    const std::string_view digits =
        std::string_view(line).substr(at + kMark.size(), line.size() - 1 - at - kMark.size());
    long long pid = 0;
    for (char c : digits) {
        if (c < '0' || c > '9' || pid > 99999999) return line;
        pid = pid * 10 + (c - '0');
    }
    struct stat st {};
    if (digits.empty() || ::fstat(fd, &st) != 0 || mayHold(static_cast<pid_t>(pid), st))
        return line;
    return "the build tool that " + line.substr(0, at) + " started";
}

}  // namespace

bool BuildDirLock::take(const fs::path& buildDir, const std::string& holder, std::string& error) {
    std::error_code ec;
    fs::create_directories(buildDir, ec);
    const fs::path file = buildDir / kFileName;
    busy = false;
    const auto refuse = [&](const std::string& why) {
        error = "cannot lock the build folder: " + file.string() + " (" + why + ")";
        return false;
    };
    // No link is followed and no terminal or FIFO opened in the file's
    // place: whatever else stands there (a planted link, a FIFO) is removed
    // for a fresh file, a few times over should it come back.
    platform::UniqueFd lockFd;
    for (int attempt = 0; attempt < 3 && !lockFd; ++attempt) {
        lockFd.reset(::open(
            file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644));
        struct stat st {};
        if (lockFd && ::fstat(lockFd.get(), &st) == 0 && S_ISREG(st.st_mode)) break;
        const int e = lockFd ? 0 : errno;
        lockFd.reset();
        if (::lstat(file.c_str(), &st) != 0) {
            if (e != 0) return refuse(platform::errnoText(e));
            continue;
        }
        if (S_ISDIR(st.st_mode)) return refuse("a folder stands in its place");
        if (::unlink(file.c_str()) != 0) return refuse(platform::errnoText(errno));
    }
    if (!lockFd) return refuse("something keeps taking its place");
    int r;
    while ((r = ::flock(lockFd.get(), LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {}
    if (r != 0) {
        if (errno != EWOULDBLOCK) return refuse(platform::errnoText(errno));
        const std::string who = holderText(lockFd.get());
        busy = true;
        error = "the build folder " + buildDir.string() + " is in use by " + who +
                "; wait until it has ended";
        return false;
    }
    const std::string line = holder + " (process " + std::to_string(platform::processId()) + ")\n";
    if (::ftruncate(lockFd.get(), 0) == 0) {
        const ssize_t n = ::pwrite(lockFd.get(), line.data(), line.size(), 0);
        (void)n;  // the name is only for the refusal's text
    }
    fd = std::move(lockFd);
    return true;
}

}  // namespace launcher
