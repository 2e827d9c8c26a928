/*
 * Flattens the directory tree of an ISO 9660 image into a map from normalized path to extent, then
 * answers lookups and byte reads. Opening checks the file and its volume descriptor, then walks
 * the tree recursively from the root record, filling the map on the way. Storing and looking up
 * build their keys with the same normalizing function, so case, slashes and version suffixes
 * cannot make them disagree. A failed open leaves the object closed with the reason kept. Reads
 * pass explicit offsets, so there is no file position to share or restore.
 */
#include "launcher/iso.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace launcher {

namespace {

// Block numbers in directory records are multiplied by this size; the descriptor's own block size
// field is not consulted.
constexpr std::uint64_t kSector = 2048;
constexpr std::uint64_t kDescriptorOffset = 16 * kSector;
constexpr std::uint64_t kMinImageSize = 17 * kSector;  // through the end of sector 16
// The root is depth 0, so a directory at depth 16 is still read and one at depth 17 fails the
// walk. This bounds the recursion.
constexpr int kMaxDepth = 16;
constexpr const char* kCorrupt = "corrupt directory tree";

// Built byte by byte, so the record needs no alignment and the host's byte order does not matter:
// 00 08 00 00 gives 2048.
std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

// Bytes read from `offset`, fewer than `count` only at the end of the file or
// on a read error.
std::size_t preadFull(int fd, std::uint8_t* dest, std::size_t count, std::uint64_t offset) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got =
            ::pread(fd, dest + done, count - done, static_cast<off_t>(offset + done));
        // A signal that arrives before any data was read is no failure; the same range is asked
        // for again.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

}  // namespace

// For example "cdrom0:\DATA\\file.bin;1" becomes "DATA/FILE.BIN".
std::string normalizeIsoPath(const char* text, std::size_t length) {
    std::size_t i = 0;
    if (length >= 7 &&
        (std::memcmp(text, "cdrom0:", 7) == 0 || std::memcmp(text, "CDROM0:", 7) == 0))
        i = 7;
    std::string out;
    out.reserve(length - i);
    for (; i < length; ++i) {
        char c = text[i];
        if (c == ';') break;
        if (c == '\\') c = '/';
        if (c == '/') {
            // A slash is written only after a character that is not one, which drops leading and
            // repeated slashes in one test.
            if (!out.empty() && out.back() != '/') out.push_back('/');
            continue;
        }
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        out.push_back(c);
    }
    while (!out.empty() && out.back() == '/') out.pop_back();
    return out;
}

IsoImage::~IsoImage() {
    close();
}

void IsoImage::close() {
    if (fd >= 0) ::close(fd);
    // Makes a second close harmless: the destructor also runs after an explicit close, when the
    // old descriptor number may belong to another file.
    fd = -1;
    length = 0;
    files.clear();
    walked.clear();
    // The walk limits apply per image, so the counters start again from zero.
    walkBytes = 0;
    walkRecords = 0;
}

bool IsoImage::fail(std::string text) {
    // Set before closing, which leaves the error text alone.
    error = std::move(text);
    close();
    return false;
}

bool holdsIsoVolumeDescriptor(const std::filesystem::path& path) {
    const int f = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (f < 0) return false;
    // Where sector 16's data begins: plain 2048-byte sectors, then raw
    // sectors of mode 1 and of mode 2.
    constexpr std::uint64_t kRawSector = 2352;
    // The three offsets are 32768, 37648 and 37656.
    constexpr std::uint64_t kAt[] = {kDescriptorOffset, 16 * kRawSector + 16, 16 * kRawSector + 24};
    struct stat st {};
    bool holds = ::fstat(f, &st) == 0 && S_ISREG(st.st_mode);
    if (holds) {
        holds = false;
        for (const std::uint64_t at : kAt) {
            std::uint8_t head[6] = {};
            if (preadFull(f, head, sizeof head, at) == sizeof head && head[0] == 1 &&
                std::memcmp(head + 1, "CD001", 5) == 0)
                holds = true;
        }
    }
    ::close(f);
    return holds;
}

bool IsoImage::open(const std::filesystem::path& path) {
    // Entries of an earlier image must not mix with those of the new one.
    close();
    source = path.string();
    // O_NONBLOCK: a FIFO put in place of the file must not hang the UI thread.
    const int f = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (f < 0) return fail("cannot open " + source);
    fd = f;
    struct stat st;
    // Only a non-empty regular file holds an image (a mapping of anything
    // else would fail the same way).
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0)
        return fail("cannot map " + source);
    length = static_cast<std::uint64_t>(st.st_size);
    if (length < kMinImageSize) return fail("image too small");

    std::uint8_t pvd[kSector];
    if (preadFull(fd, pvd, sizeof pvd, kDescriptorOffset) != sizeof pvd)
        return fail("cannot read " + source);
    if (pvd[0] != 1 || std::memcmp(pvd + 1, "CD001", 5) != 0) return fail("not an ISO 9660 image");
    // Root directory record at byte 156 of the descriptor: extent at +2, length at +10.
    const std::uint32_t rootLba = le32(pvd + 158);
    const std::uint32_t rootSize = le32(pvd + 166);
    // The walk has already stored its own error text, so this path closes directly instead of
    // going through fail.
    if (!walkDir(rootLba, rootSize, std::string(), 0)) {
        close();
        return false;
    }
    // Needed only to detect repeats during the walk.
    walked.clear();
    return true;
}

bool IsoImage::walkDir(std::uint32_t lba, std::uint32_t size, const std::string& dirPath,
                       int depth) {
    // Widened before multiplying: a 32-bit product would wrap for large block numbers and could
    // slip past the bounds test below.
    const std::uint64_t start = std::uint64_t(lba) * kSector;
    if (depth > kMaxDepth || start + size > length) {
        error = kCorrupt;
        return false;
    }
    // Returns before the repeat check, so several empty directories may name the same block.
    if (size == 0) return true;
    // A directory met twice (a record pointing back at an ancestor or at a
    // sibling's extent) would make the walk repeat itself without end.
    if (!walked.insert(lba).second || size > kIsoMaxDirectoryBytes - walkBytes) {
        error = kCorrupt;
        return false;
    }
    // The test above keeps this sum within the limit, so the subtraction there cannot wrap.
    walkBytes += size;

    std::vector<std::uint8_t> d(size);
    if (preadFull(fd, d.data(), size, start) != size) {
        error = "cannot read " + source;
        return false;
    }
    std::uint64_t off = 0;
    while (off < size) {
        const std::uint8_t recLen = d[off];
        if (recLen == 0) {
            // Records do not cross sectors. With off at 2000 this moves to 2048.
            off = (off / kSector + 1) * kSector;  // the rest of this sector is padding
            continue;
        }
        // The 33 fixed bytes up to the name must lie inside the buffer before the name length at
        // byte 32 is read.
        if (++walkRecords > kIsoMaxRecords || off + 33 > size) {
            error = kCorrupt;
            return false;
        }
        const std::uint8_t* rec = d.data() + off;
        const std::uint8_t nameLen = rec[32];
        if (off + 33 + nameLen > size) {
            error = kCorrupt;
            return false;
        }
        const std::uint64_t next = off + recLen;
        const char* name = reinterpret_cast<const char*>(rec + 33);
        // Following these would reach a directory already in walked, and the whole image would be
        // refused as corrupt.
        if (nameLen == 1 && (name[0] == 0 || name[0] == 1)) {  // "." and ".."
            off = next;
            continue;
        }
        const std::size_t cut =
            static_cast<std::size_t>(std::find(name, name + nameLen, ';') - name);
        std::string full = dirPath;
        if (!full.empty()) full.push_back('/');
        full.append(name, cut);
        std::string key = normalizeIsoPath(full.data(), full.size());
        IsoEntry entry;
        entry.lba = le32(rec + 2);
        entry.size = le32(rec + 10);
        entry.dir = (rec[25] & 2) != 0;
        // When two records normalize to the same key, the later one replaces the earlier.
        files[key] = entry;
        if (entry.dir && !walkDir(entry.lba, entry.size, key, depth + 1)) return false;
        off = next;
    }
    return true;
}

bool IsoImage::find(std::string_view path, IsoEntry& entry) const {
    auto it = files.find(normalizeIsoPath(path.data(), path.size()));
    if (it == files.end()) return false;
    entry = it->second;
    return true;
}

bool IsoImage::read(std::uint64_t offset, std::size_t count, void* dest) const {
    auto* out = static_cast<std::uint8_t*>(dest);
    std::size_t got = 0;
    // Checking the offset first keeps length - offset from wrapping below.
    if (fd >= 0 && offset < length) {
        const std::size_t inside =
            static_cast<std::size_t>(std::min<std::uint64_t>(count, length - offset));
        got = preadFull(fd, out, inside, offset);
    }
    // With a length of 5000, reading 2048 bytes at 4096 gets 904 bytes, zeroes the other 1144 and
    // returns false.
    if (count > got) std::memset(out + got, 0, count - got);
    // A count of zero exactly at the end of an open image succeeds; beyond the end it fails.
    return fd >= 0 && got == count && offset <= length;
}

}  // namespace launcher
