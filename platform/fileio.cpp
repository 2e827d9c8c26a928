#include "platform/fileio.h"

#include "platform/fileio_internal.h"
#include "platform/sysutil.h"
#include "platform/unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace fs = std::filesystem;

namespace platform {

namespace {

ReadFn readFn = nullptr;

ssize_t readSome(int fd, void* buffer, std::size_t size) {
    return readFn ? readFn(fd, buffer, size) : ::read(fd, buffer, size);
}

std::string failure(const char* what, const fs::path& path, const std::string& why) {
    return std::string(what) + " " + path.string() + " (" + why + ")";
}

bool writeAll(int fd, std::string_view data, int& err) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t w = ::write(fd, data.data() + done, data.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) {
            err = errno;
            return false;
        }
        done += static_cast<std::size_t>(w);
    }
    return true;
}

// Where a write of `path` lands and the mode it keeps. A link is followed only
// to a regular file of ours; otherwise the link itself is replaced.
fs::path writeTarget(const fs::path& path, mode_t& mode) {
    mode = 0644;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return path;
    if (!S_ISLNK(st.st_mode)) {
        if (S_ISREG(st.st_mode)) mode = st.st_mode & 07777;
        return path;
    }
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0 || !S_ISREG(target.st_mode) ||
        target.st_uid != ::geteuid())
        return path;
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved)) return path;
    mode = target.st_mode & 07777;
    return fs::path(resolved);
}

}  // namespace

void setFileReadForTest(ReadFn fn) {
    readFn = fn;
}

ReadStatus readRegularFile(const fs::path& path, std::string& out, std::string& error,
                           std::size_t maxBytes) {
    out.clear();
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd) {
        const int e = errno;
        if (e == ENOENT || e == ENOTDIR) return ReadStatus::Missing;
        error = failure("cannot read", path, errnoText(e));
        return ReadStatus::Failed;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = failure("cannot read", path, "not a regular file");
        return ReadStatus::Failed;
    }
    constexpr std::size_t kMiB = std::size_t(1) << 20;
    const std::string tooLarge = "larger than " + (maxBytes >= kMiB && maxBytes % kMiB == 0
                                                       ? std::to_string(maxBytes / kMiB) + " MiB"
                                                       : std::to_string(maxBytes) + " bytes");
    if (static_cast<std::uintmax_t>(st.st_size) > maxBytes) {
        error = failure("cannot read", path, tooLarge);
        return ReadStatus::Failed;
    }
    // Read to the end, not to the size fstat gave: the file may change while
    // it is read, and only the bound is trusted.
    out.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t r = readSome(fd.get(), buffer, sizeof buffer);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            const int e = errno;
            out.clear();
            error = failure("cannot read", path, errnoText(e));
            return ReadStatus::Failed;
        }
        if (r == 0) break;
        if (out.size() + static_cast<std::size_t>(r) > maxBytes) {
            out.clear();
            error = failure("cannot read", path, tooLarge);
            return ReadStatus::Failed;
        }
        out.append(buffer, static_cast<std::size_t>(r));
    }
    return ReadStatus::Ok;
}

bool isRegularFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool writeFileAtomic(const fs::path& path, std::string_view content, std::string& error,
                     std::string_view tmpSuffix) {
    mode_t mode = 0644;
    const fs::path target = writeTarget(path, mode);

    // An unchanged file is left alone: a game running beside the launcher
    // may be writing it.
    {
        std::string current, ignored;
        if (readRegularFile(target, current, ignored, content.size()) == ReadStatus::Ok &&
            current == content)
            return true;
    }

    std::string tmp = target.string();
    UniqueFd fd;
    if (tmpSuffix.empty()) {
        tmp += ".XXXXXX";
        fd.reset(::mkostemp(tmp.data(), O_CLOEXEC));
    } else {
        tmp += tmpSuffix;
        // A fixed name may be a leftover or a planted link: start afresh and
        // never open through a link.
        ::unlink(tmp.c_str());
        fd.reset(::open(tmp.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644));
    }
    if (!fd) {
        error = failure("cannot write", tmp, errnoText(errno));
        return false;
    }
    // A mode that cannot be kept does not stop the write.
    (void)::fchmod(fd.get(), mode);
    int err = 0;
    bool ok = writeAll(fd.get(), content, err);
    if (ok && ::fsync(fd.get()) != 0) {
        err = errno;
        ok = false;
    }
    if (::close(fd.release()) != 0 && ok) {
        err = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        error = failure("cannot write", tmp, errnoText(err));
        return false;
    }
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        err = errno;
        ::unlink(tmp.c_str());
        error = failure("cannot replace", target, errnoText(err));
        return false;
    }
    // The rename itself reaches the disk with the folder; a failure here
    // leaves a complete file either way.
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    UniqueFd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd) ::fsync(dirFd.get());
    return true;
}

std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n'))
        text.remove_suffix(1);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    return text;
}

bool parseIniEntry(std::string_view line, std::string_view& key, std::string_view& value) {
    line = trimBlanks(line);
    if (line.empty() || line.front() == '#' || line.front() == ';') return false;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    key = trimBlanks(line.substr(0, eq));
    value = trimBlanks(line.substr(eq + 1));
    return true;
}

}  // namespace platform
