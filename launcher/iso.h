// Read-only ISO 9660 reader for the disc check: the primary volume descriptor
// and the plain directory records of a PlayStation 2 disc image, nothing more
// (no Joliet, Rock Ridge, extended attributes or multi-extent files).
//
// The image is read with pread, never mapped: a file that shrinks or fails
// while open gives short reads (zeros and false) instead of SIGBUS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace launcher {

// One file or directory of the disc.
struct IsoEntry {
    std::uint32_t lba = 0;   // first 2048-byte block of the extent
    std::uint32_t size = 0;  // data length in bytes
    bool dir = false;
};

// Bounds on the directory walk of one image, far above any real disc: a
// damaged or hostile tree must not make opening a picked file take seconds
// or gigabytes. Exceeding either fails the open as a corrupt tree.
inline constexpr std::uint32_t kIsoMaxRecords = 100000;
inline constexpr std::uint64_t kIsoMaxDirectoryBytes = 16u * 1024 * 1024;

// The lookup key of a disc path: an exact "cdrom0:" or "CDROM0:" prefix and
// everything from the first ";" dropped, backslashes made "/", leading,
// repeated and trailing "/" removed, a-z upper-cased. The root is "".
std::string normalizeIsoPath(const char* text, std::size_t length);

// True when `path` is a regular file with an ISO 9660 volume descriptor
// ("CD001") at its 16th sector: a disc image, whatever else it holds. The
// sector is 2048 bytes of data, or a raw 2352-byte CD sector whose data
// starts after the 16-byte header of mode 1 or the 24 bytes of mode 2 (a
// .bin copy). Opened without blocking; anything else gives false.
bool holdsIsoVolumeDescriptor(const std::filesystem::path& path);

class IsoImage {
public:
    int fd = -1;               // read-only descriptor; -1 while closed
    std::uint64_t length = 0;  // size of the file when opened; 0 while closed
    std::string error;         // last failure of open; meaningful only after one
    // Every file and directory under its normalized full path (the root has
    // no entry).
    std::unordered_map<std::string, IsoEntry> files;

    IsoImage() = default;
    ~IsoImage();
    IsoImage(const IsoImage&) = delete;
    IsoImage& operator=(const IsoImage&) = delete;

    // Closes what was open, then opens and walks the image. On failure `error`
    // holds the reason and the object is closed.
    bool open(const std::filesystem::path& path);
    // Releases the file and empties `files`; `error` is kept.
    void close();
    // The entry of `path` in any form SYSTEM.CNF writes it ("cdrom0:\X;1").
    bool find(std::string_view path, IsoEntry& entry) const;
    // Copies `count` bytes from `offset`; what lies past the end of the image
    // or cannot be read is zeroed. True only when every byte was read from
    // inside the image. With nothing open the destination is zeroed.
    bool read(std::uint64_t offset, std::size_t count, void* dest) const;

private:
    bool walkDir(std::uint32_t lba, std::uint32_t size, const std::string& dirPath, int depth);
    bool fail(std::string text);

    std::string source;                        // the path being opened, for error texts
    std::unordered_set<std::uint32_t> walked;  // directory extents already read
    std::uint64_t walkBytes = 0;
    std::uint32_t walkRecords = 0;
};

}  // namespace launcher
