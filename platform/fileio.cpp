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

// What stands at a name, and where its links lead when every link on the
// way belongs to this user or root. `path` is then the end of the chain
// (never a link itself) and `st` its status; otherwise the name's own.
struct NameTarget {
    fs::path path;
    struct stat st {};
    bool exists = false;    // the name is there (a dangling link too)
    bool link = false;      // the name is a symbolic link
    bool followed = false;  // ...and its chain was trusted to an existing end
    bool trusted = true;    // no link of another account's was met on the way
    // The name itself, or the end of a followed chain: what a write into
    // the name would reach.
    bool reached() const { return exists && (!link || followed); }
    bool ourRegularFile() const {
        return reached() && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
    }
};

NameTarget nameTarget(const fs::path& path) {
    NameTarget out;
    out.path = path;
    if (::lstat(path.c_str(), &out.st) != 0) return out;
    out.exists = true;
    if (!S_ISLNK(out.st.st_mode)) return out;
    out.link = true;
    fs::path at = path;
    struct stat st = out.st;
    // Hops as the kernel allows them (MAXSYMLINKS).
    for (int hop = 0; hop < 40 && S_ISLNK(st.st_mode); ++hop) {
        if (!trustedLinkOwner(st.st_uid)) {
            out.trusted = false;
            return out;
        }
        std::error_code ec;
        const fs::path next = fs::read_symlink(at, ec);
        if (ec) return out;
        at = next.is_absolute() ? next : (at.parent_path() / next).lexically_normal();
        if (::lstat(at.c_str(), &st) != 0) return out;
    }
    if (S_ISLNK(st.st_mode)) return out;
    out.path = at;
    out.st = st;
    out.followed = true;
    return out;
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
    const NameTarget name = nameTarget(path);
    if (!name.exists) return out;
    const bool usable = name.link ? name.ourRegularFile() : S_ISREG(name.st.st_mode);
    if (!usable) {
        out.regular = false;
        return out;
    }
    out.path = name.path;
    out.mode = name.st.st_mode & 07777;
    out.existing = true;
    return out;
}

void setFailure(FileFailure* why, FileFault fault, int errnum = 0) {
    if (why) *why = FileFailure{fault, errnum};
}

// The fault of a failed system call on `path`: a folder in the way is told
// apart from other errors.
FileFault faultOf(int errnum) {
    return errnum == EISDIR ? FileFault::Folder : FileFault::System;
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

namespace {

// Reads the file at `at` for the text of `path`; with `expected` set, only
// when it is still that file (so a name examined first cannot be swapped).
ReadStatus readAt(const fs::path& path, const fs::path& at, int extraFlags,
                  const struct stat* expected, std::string& out, std::string& error,
                  std::size_t maxBytes, FileFailure* why) {
    out.clear();
    UniqueFd fd(::open(at.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | extraFlags));
    if (!fd) {
        const int e = errno;
        if (e == ENOENT || e == ENOTDIR) return ReadStatus::Missing;
        error = failure("cannot read", path, errnoText(e));
        setFailure(why, faultOf(e), e);
        return ReadStatus::Failed;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        (expected && (st.st_dev != expected->st_dev || st.st_ino != expected->st_ino))) {
        error = failure("cannot read", path, "not a regular file");
        setFailure(why, S_ISDIR(st.st_mode) ? FileFault::Folder : FileFault::NotRegular);
        return ReadStatus::Failed;
    }
    constexpr std::size_t kMiB = std::size_t(1) << 20;
    const std::string tooLarge = "larger than " + (maxBytes >= kMiB && maxBytes % kMiB == 0
                                                       ? std::to_string(maxBytes / kMiB) + " MiB"
                                                       : std::to_string(maxBytes) + " bytes");
    if (static_cast<std::uintmax_t>(st.st_size) > maxBytes) {
        error = failure("cannot read", path, tooLarge);
        setFailure(why, FileFault::TooLarge);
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
            setFailure(why, FileFault::System, e);
            return ReadStatus::Failed;
        }
        if (r == 0) break;
        if (out.size() + static_cast<std::size_t>(r) > maxBytes) {
            out.clear();
            error = failure("cannot read", path, tooLarge);
            setFailure(why, FileFault::TooLarge);
            return ReadStatus::Failed;
        }
        out.append(buffer, static_cast<std::size_t>(r));
    }
    return ReadStatus::Ok;
}

}  // namespace

ReadStatus readRegularFile(const fs::path& path, std::string& out, std::string& error,
                           std::size_t maxBytes, FileFailure* why) {
    return readAt(path, path, 0, nullptr, out, error, maxBytes, why);
}

ReadStatus readSettingsFile(const fs::path& path, std::string& out, std::string& error,
                            std::size_t maxBytes, FileFailure* why) {
    out.clear();
    const NameTarget name = nameTarget(path);
    // A link the writer would replace rather than follow: its content may be
    // any file of ours that another account pointed it at.
    if (name.link && !name.ourRegularFile()) return ReadStatus::Missing;
    if (!name.exists) return readAt(path, path, O_NOFOLLOW, nullptr, out, error, maxBytes, why);
    return readAt(path, name.path, O_NOFOLLOW, &name.st, out, error, maxBytes, why);
}

bool isRegularFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool writeFileAtomic(const fs::path& path, std::string_view content, std::string& error,
                     std::string_view tmpSuffix, NotRegular notRegular, FileFailure* why) {
    const WriteTarget where = writeTarget(path);
    if (!where.regular && notRegular == NotRegular::Refuse) {
        error = failure("cannot write", path, "not a regular file");
        setFailure(why, FileFault::NotRegular);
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
        const int e = errno;
        error = failure("cannot write", tmp, errnoText(e));
        setFailure(why, FileFault::System, e);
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
        setFailure(why, FileFault::System, err);
        return false;
    }
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        err = errno;
        ::unlink(tmp.c_str());
        error = failure("cannot replace", target, errnoText(err));
        setFailure(why, faultOf(err), err);
        return false;
    }
    // The rename itself reaches the disk with the folder; a failure here
    // leaves a complete file either way.
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    UniqueFd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd) ::fsync(dirFd.get());
    return true;
}

UniqueFd openOutputFile(const fs::path& path, const OutputRule& rule, std::string& error) {
    const int flags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (rule.append ? O_APPEND : 0);
    const auto fail = [&](const char* what, const std::string& why) {
        error = failure(what, path, why);
        return UniqueFd();
    };
    // Opened without blocking, so a FIFO without a reader is an error, not
    // a wait; the descriptor blocks again for the writer that gets it. Only
    // a regular file is emptied.
    const auto take = [&](UniqueFd fd, const struct stat& st) {
        if (S_ISREG(st.st_mode) && !rule.append && ::ftruncate(fd.get(), 0) != 0)
            return fail("cannot write", errnoText(errno));
        const int fl = ::fcntl(fd.get(), F_GETFL);
        if (fl >= 0) (void)::fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK);
        return fd;
    };
    // A few times over, should something keep taking the name's place.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const NameTarget name = nameTarget(path);
        if (name.reached() && S_ISDIR(name.st.st_mode))
            return fail("cannot write", errnoText(EISDIR));
        const bool ours = name.ourRegularFile();
        if (ours || (rule.devices && name.reached() && !S_ISREG(name.st.st_mode))) {
            UniqueFd fd(::open(name.path.c_str(), flags | O_NOFOLLOW));
            struct stat st {};
            if (fd && ::fstat(fd.get(), &st) == 0 && st.st_dev == name.st.st_dev &&
                st.st_ino == name.st.st_ino)
                return take(std::move(fd), st);
            // Gone or swapped since it was looked at: look again.
            if (fd || errno == ENOENT || errno == ELOOP) continue;
            return fail("cannot write", errnoText(errno));
        }
        // Links of our own whose end is no path (/dev/stdout reaches a pipe
        // through /proc): the kernel follows them; only a device or a file
        // of ours is taken.
        if (rule.devices && name.link && name.trusted) {
            UniqueFd fd(::open(path.c_str(), flags));
            struct stat st {};
            if (fd && ::fstat(fd.get(), &st) == 0 && !S_ISDIR(st.st_mode) &&
                (!S_ISREG(st.st_mode) || st.st_uid == ::geteuid()))
                return take(std::move(fd), st);
        }
        if (name.exists) {
            if (rule.notOurs == NotRegular::Refuse)
                return fail("cannot write", "not a regular file of this user");
            // Only the name goes, never what a link of it points at.
            if (::unlink(path.c_str()) != 0 && errno != ENOENT)
                return fail("cannot replace", errnoText(errno));
        }
        UniqueFd fd(::open(path.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW, 0644));
        struct stat st {};
        if (fd && ::fstat(fd.get(), &st) == 0) return take(std::move(fd), st);
        if (!fd && errno != EEXIST) return fail("cannot write", errnoText(errno));
    }
    return fail("cannot write", "something keeps taking its place");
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
