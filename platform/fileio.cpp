#include "platform/fileio.h"

#include "platform/fileio_internal.h"
#include "platform/sysutil.h"
#include "platform/unique_fd.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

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

// A link's chain may be followed only through links of this user or root:
// anyone else who could write the folder could point a link of theirs at
// one of our files.
bool trustedLinkOwner(uid_t owner) {
    return owner == ::geteuid() || owner == 0;
}

// Where a write of `path` lands, the mode it keeps, and whether that is a
// file the write may replace. A link is followed only through links of our
// own (or root's) to a regular file of ours; any other link, like a FIFO or
// a device, is not a file of ours: it is itself replaced, or refused.
struct WriteTarget {
    fs::path path;
    mode_t mode = 0;
    bool existing = false;  // keeps `mode`; a new file gets the umask's mode
    bool regular = true;    // missing, a regular file or a link followed to one
};

WriteTarget writeTarget(const fs::path& path) {
    WriteTarget out;
    out.path = path;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return out;
    if (S_ISREG(st.st_mode)) {
        out.mode = st.st_mode & 07777;
        out.existing = true;
        return out;
    }
    out.regular = false;
    fs::path at = path;
    // Hops as the kernel allows them (MAXSYMLINKS).
    for (int hop = 0; hop < 40 && S_ISLNK(st.st_mode); ++hop) {
        if (!trustedLinkOwner(st.st_uid)) return out;
        std::error_code ec;
        const fs::path next = fs::read_symlink(at, ec);
        if (ec) return out;
        at = next.is_absolute() ? next : (at.parent_path() / next).lexically_normal();
        if (::lstat(at.c_str(), &st) != 0) return out;
    }
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return out;
    out.path = at;
    out.mode = st.st_mode & 07777;
    out.existing = true;
    out.regular = true;
    return out;
}

constexpr std::string_view kUniqueTmpMark = ".tmp-";
constexpr std::size_t kUniqueTmpLetters = 6;

// A name `target.tmp-XXXXXX` that is free now; the caller creates it with
// O_EXCL and asks again when another process was quicker.
std::string uniqueTmpName(const fs::path& target) {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::atomic<std::uint64_t> counter{0};
    std::uint64_t bits = static_cast<std::uint64_t>(monotonicNs()) * 0x9E3779B97F4A7C15u ^
                         (static_cast<std::uint64_t>(::getpid()) << 20) ^
                         counter.fetch_add(0x5851F42D4C957F2Du);
    std::string name = target.string();
    name += kUniqueTmpMark;
    for (std::size_t i = 0; i < kUniqueTmpLetters; ++i) {
        name.push_back(kLetters[bits % (sizeof kLetters - 1)]);
        bits = bits / (sizeof kLetters - 1) ^ (bits << 29);
    }
    return name;
}

// A writer holds an flock on its temporary file until the rename; one that
// was killed before it left its file unlocked. Such leftovers of ours are
// removed, a file another writer holds stays.
void removeStaleTmpFiles(const fs::path& target) {
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::string prefix = target.filename().string() + std::string(kUniqueTmpMark);
    UniqueFd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dirFd) return;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() != prefix.size() + kUniqueTmpLetters ||
            name.compare(0, prefix.size(), prefix))
            continue;
        UniqueFd fd(::openat(dirFd.get(), name.c_str(),
                             O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat st {
        }, now{};
        if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid() || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        // Still the file that was locked, not one put in its place since.
        if (::fstatat(dirFd.get(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            now.st_dev == st.st_dev && now.st_ino == st.st_ino)
            ::unlinkat(dirFd.get(), name.c_str(), 0);
    }
}

// Creates and locks a fresh temporary file of a unique name; a name that a
// sweeping writer removed before the lock was taken is given up for another.
UniqueFd createUniqueTmp(const fs::path& target, std::string& tmp) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        tmp = uniqueTmpName(target);
        UniqueFd fd(::open(tmp.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666));
        if (!fd) {
            if (errno == EEXIST) continue;
            return fd;
        }
        int r;
        while ((r = ::flock(fd.get(), LOCK_EX)) != 0 && errno == EINTR) {}
        struct stat st {};
        if (r == 0 && ::fstat(fd.get(), &st) == 0 && st.st_nlink == 0) continue;
        return fd;
    }
    errno = EEXIST;
    return UniqueFd();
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
                     std::string_view tmpSuffix, NotRegular notRegular) {
    const WriteTarget where = writeTarget(path);
    if (!where.regular && notRegular == NotRegular::Refuse) {
        error = failure("cannot write", path, "not a regular file");
        return false;
    }
    const fs::path& target = where.path;
    if (tmpSuffix.empty()) removeStaleTmpFiles(target);

    // An unchanged file is left alone: a game running beside the launcher
    // may be writing it.
    {
        std::string current, ignored;
        if (where.regular &&
            readRegularFile(target, current, ignored, content.size()) == ReadStatus::Ok &&
            current == content)
            return true;
    }

    std::string tmp = target.string();
    UniqueFd fd;
    if (tmpSuffix.empty()) {
        fd = createUniqueTmp(target, tmp);
    } else {
        tmp += tmpSuffix;
        // A fixed name may be a leftover or a planted link: start afresh and
        // never open through a link.
        ::unlink(tmp.c_str());
        fd.reset(::open(tmp.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666));
    }
    if (!fd) {
        error = failure("cannot write", tmp, errnoText(errno));
        return false;
    }
    // A new file has the umask's mode from open; a mode that cannot be kept
    // does not stop the write.
    if (where.existing) (void)::fchmod(fd.get(), where.mode);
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
