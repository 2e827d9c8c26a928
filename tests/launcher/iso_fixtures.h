// Disc images for tests, benchmarks and demos: a synthetic boot executable
// with a fixed digest, a small ISO 9660 writer that can also make the damaged
// images no mastering tool writes, and a runner for xorriso.
//
// Plain C++ (no GoogleTest), so benchmarks and demo builds can compile it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

namespace isofix {

// The synthetic boot executable: kSyntheticBootSize bytes, an ELF-like header
// for a MIPS program followed by xorshift64* bytes from a fixed seed. It
// holds no game code. Its SHA-1 is kSyntheticBootSha1; builds that must
// accept it as the supported disc compile launcher/disc.cpp with
// HBT_BOOT_SHA1 set to that value (tests/launcher/CMakeLists.txt does).
inline constexpr std::size_t kSyntheticBootSize = 3 * 1024 * 1024;
inline constexpr const char* kSyntheticBootSha1 = "f1e43a4be78662b4f0f464cd73d385ee35a02c9d";

// The same byte stream for any size; the digest above holds for the default.
std::vector<std::uint8_t> syntheticBootExecutable(std::size_t size = kSyntheticBootSize);

// A SYSTEM.CNF as a real disc writes it, booting `bootName`.
std::string systemCnf(const std::string& bootName);

std::vector<std::uint8_t> bytesOf(const std::string& text);

// One record of the tree. Intermediate directories of `path` are made
// implicitly.
struct Entry {
    std::string path;  // from the root, components joined by "/" ("DATA/X.BIN")
    bool dir = false;
    std::vector<std::uint8_t> data;  // a file's contents
    std::uint32_t lba = 0;           // a file's first block; 0: laid out after the directories
    std::optional<std::uint32_t>
        recordedSize;  // size written into the record instead of the real one
    std::optional<std::uint32_t>
        recordedLba;  // block written into the record (data still goes to `lba`)
    std::optional<std::string>
        linkTo;  // a directory record pointing at the extent of this directory ("" = root)
    std::optional<std::string>
        rawName;  // identifier as recorded; default NAME;1 for files, NAME for directories
};

struct Plan {
    std::vector<Entry> entries;
    std::uint64_t imageSize = 0;                    // 0: just past the last block written
    std::optional<std::uint32_t> rootRecordedSize;  // root size written into the volume descriptor
    std::optional<std::uint32_t> rootRecordedLba;
};

struct Placed {
    std::uint32_t lba = 0;
    std::uint32_t size = 0;  // real size of the extent
    std::uint64_t recordOffset =
        0;  // image offset of the entry's directory record (root: in the descriptor)
};

struct Piece {
    std::uint64_t offset = 0;
    std::vector<std::uint8_t> bytes;
};

struct Image {
    std::uint64_t size = 0;
    std::vector<Piece> pieces;             // everything else is zero
    std::map<std::string, Placed> placed;  // by path as given ("" = root)
};

// Lays out the tree: descriptors at blocks 16 and 17, directories from block
// 18, then file data. Records never cross a block; a block's unused tail is
// zero, as on a real disc.
Image layout(const Plan& plan);

// The whole image in memory (for small images).
std::vector<std::uint8_t> flatten(const Image& image);

// Writes the image sparsely: the file is sized first, then only the pieces
// are written. False on any failure.
bool writeImage(const std::filesystem::path& path, const Image& image);
bool writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
bool writeText(const std::filesystem::path& path, const std::string& text);

// Little-endian and both-endian field writers for patching a flat image.
void putLe32(std::vector<std::uint8_t>& bytes, std::uint64_t offset, std::uint32_t value);

// A PS2 disc without its boot executable: SYSTEM.CNF booting `bootName` and
// a data folder.
Plan ps2Disc(const std::string& bootName);
// The supported disc as far as this build knows it: ps2Disc("QXTR_608.17")
// plus the synthetic boot executable as QXTR_608.17.
Plan supportedDisc();

inline constexpr const char* kXorriso = "/usr/bin/xorriso";
bool xorrisoAvailable();
// `xorriso -as mkisofs -iso-level 1 --norock` of `srcDir` into `out` (its
// mkisofs mode adds Rock Ridge unless told not to; no Joliet either), so the
// names read like "SYSTEM.CNF;1" as on a pressed disc. False with the tool's output in
// `log` on failure.
bool makeIsoWithXorriso(const std::filesystem::path& srcDir, const std::filesystem::path& out,
                        std::string& log);

// Runs `argv` (argv[0] a full path) with output into `outputFile`; the exit
// status, or -1 when it could not be run.
int runProgram(const std::vector<std::string>& argv, const std::filesystem::path& outputFile);

// A fresh folder under TMPDIR (or /tmp), removed with its contents on
// destruction.
using TempDir = testfiles::TempDir;

}  // namespace isofix
