#include "launcher/build_lock.h"

#include "platform/sysutil.h"

#include <fcntl.h>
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
        std::string who = holderOf(lockFd.get());
        if (who.empty()) who = "another program";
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
