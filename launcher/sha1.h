// SHA-1 (FIPS 180-4) for the disc check: identifies the game's boot
// executable. Uses the x86 SHA extensions when the CPU has them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace launcher {

// Which block function a context uses (launcher/sha1_internal.h).
enum class Sha1Engine : int;

// An incremental computation: sha1Init, any number of sha1Update, sha1FinalHex.
struct Sha1Context {
    std::uint32_t h[5];
    std::uint64_t totalBytes;
    std::uint8_t block[64];
    std::size_t blockUsed;
    Sha1Engine engine;  // never Best once initialised
};

// Starts a computation with the fastest engine this CPU offers.
void sha1Init(Sha1Context& ctx);
void sha1Update(Sha1Context& ctx, const void* bytes, std::size_t count);
// The digest as 40 lower-case hex digits. The context must be initialised
// again before further use.
std::string sha1FinalHex(Sha1Context& ctx);

// The digest of `count` bytes as 40 lower-case hexadecimal digits.
std::string sha1Hex(const void* bytes, std::size_t count);

// The digest of `count` bytes of the open file `fd` from `offset`, read with
// pread in large chunks (the file position is not used or moved). False, with
// `error` filled, when the file fails or ends before the region does.
bool sha1HexFileRegion(int fd, std::uint64_t offset, std::uint64_t count, std::string& hex,
                       std::string& error);

}  // namespace launcher
