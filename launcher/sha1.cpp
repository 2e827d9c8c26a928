/*
 * Computes SHA-1 digests of memory and of regions of an open file. The work runs on a context:
 * initialising sets the start state and fixes the engine, updates hash whole 64-byte blocks and
 * hold back the rest, and finishing pads, hashes the last one or two blocks and prints the state
 * as hex. compress() hands the blocks to the portable rounds or to the x86 SHA instructions; both
 * take and leave the state in the same five words, so the digest does not depend on the engine.
 */
#include "launcher/sha1.h"

#include "launcher/sha1_internal.h"
#include "platform/sysutil.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define HBT_SHA1_X86 1
#endif

namespace launcher {

namespace {

constexpr std::uint32_t kInit[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u,
                                    0xC3D2E1F0u};

// n must lie in 1..31, since a shift by 32 is undefined; the callers pass 1, 5 and 30.
inline std::uint32_t rol(std::uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

// Built byte by byte, so host byte order and alignment do not matter: 01 02 03 04 gives
// 0x01020304.
inline std::uint32_t loadBe32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}

// The 80 rounds, unrolled, over a 16-word ring of the message schedule; the
// working variables rotate through the macro arguments instead of moving.
#define HBT_SHA1_W(t)                                                                              \
    (w[(t)&15] = rol(w[((t) + 13) & 15] ^ w[((t) + 8) & 15] ^ w[((t) + 2) & 15] ^ w[(t)&15], 1))
// One round: e takes the sum that serves as the next a, then b is rotated in place. The order
// matters because f needs the old b. wt must be evaluated only once, as HBT_SHA1_W writes to the
// ring.
#define HBT_SHA1_STEP(a, b, c, d, e, f, k, wt)                                                     \
    do {                                                                                           \
        e += rol(a, 5) + (f) + (k) + (wt);                                                         \
        b = rol(b, 30);                                                                            \
    } while (0)
// Each bit of b chooses: 1 gives c, since d ^ (c ^ d) is c, and 0 gives d. The parameters are not
// parenthesised, so pass plain variables.
#define HBT_SHA1_F1(b, c, d) (d ^ (b & (c ^ d)))
#define HBT_SHA1_F2(b, c, d) (b ^ c ^ d)
#define HBT_SHA1_F3(b, c, d) ((b & c) | (d & (b | c)))
#define HBT_SHA1_R(t, a, b, c, d, e, F, k, W) HBT_SHA1_STEP(a, b, c, d, e, F(b, c, d), k, W)
// After five rounds each variable is back in its own role, so these calls can follow one another
// unchanged.
#define HBT_SHA1_FIVE(t, F, k, W)                                                                  \
    HBT_SHA1_R(t, a, b, c, d, e, F, k, W(t));                                                      \
    HBT_SHA1_R(t + 1, e, a, b, c, d, F, k, W(t + 1));                                              \
    HBT_SHA1_R(t + 2, d, e, a, b, c, F, k, W(t + 2));                                              \
    HBT_SHA1_R(t + 3, c, d, e, a, b, F, k, W(t + 3));                                              \
    HBT_SHA1_R(t + 4, b, c, d, e, a, F, k, W(t + 4))
#define HBT_SHA1_W0(t) w[t]

void compressPortable(std::uint32_t h[5], const std::uint8_t* p, std::size_t blocks) {
    for (; blocks > 0; --blocks, p += 64) {
        std::uint32_t w[16];
        for (int i = 0; i < 16; ++i) w[i] = loadBe32(p + 4 * i);
        std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        HBT_SHA1_FIVE(0, HBT_SHA1_F1, 0x5A827999u, HBT_SHA1_W0);
        HBT_SHA1_FIVE(5, HBT_SHA1_F1, 0x5A827999u, HBT_SHA1_W0);
        HBT_SHA1_FIVE(10, HBT_SHA1_F1, 0x5A827999u, HBT_SHA1_W0);
        // Rounds 15 to 19 are written out because the word source changes among them, and
        // HBT_SHA1_FIVE takes one source for all five. Round 15 uses the last loaded word; round
        // 16 makes its own from w[13], w[8], w[2] and w[0] and stores it in w[0].
        HBT_SHA1_R(15, a, b, c, d, e, HBT_SHA1_F1, 0x5A827999u, w[15]);
        HBT_SHA1_R(16, e, a, b, c, d, HBT_SHA1_F1, 0x5A827999u, HBT_SHA1_W(16));
        HBT_SHA1_R(17, d, e, a, b, c, HBT_SHA1_F1, 0x5A827999u, HBT_SHA1_W(17));
        HBT_SHA1_R(18, c, d, e, a, b, HBT_SHA1_F1, 0x5A827999u, HBT_SHA1_W(18));
        HBT_SHA1_R(19, b, c, d, e, a, HBT_SHA1_F1, 0x5A827999u, HBT_SHA1_W(19));
        HBT_SHA1_FIVE(20, HBT_SHA1_F2, 0x6ED9EBA1u, HBT_SHA1_W);
        HBT_SHA1_FIVE(25, HBT_SHA1_F2, 0x6ED9EBA1u, HBT_SHA1_W);
        HBT_SHA1_FIVE(30, HBT_SHA1_F2, 0x6ED9EBA1u, HBT_SHA1_W);
        HBT_SHA1_FIVE(35, HBT_SHA1_F2, 0x6ED9EBA1u, HBT_SHA1_W);
        HBT_SHA1_FIVE(40, HBT_SHA1_F3, 0x8F1BBCDCu, HBT_SHA1_W);
        HBT_SHA1_FIVE(45, HBT_SHA1_F3, 0x8F1BBCDCu, HBT_SHA1_W);
        HBT_SHA1_FIVE(50, HBT_SHA1_F3, 0x8F1BBCDCu, HBT_SHA1_W);
        HBT_SHA1_FIVE(55, HBT_SHA1_F3, 0x8F1BBCDCu, HBT_SHA1_W);
        HBT_SHA1_FIVE(60, HBT_SHA1_F2, 0xCA62C1D6u, HBT_SHA1_W);
        HBT_SHA1_FIVE(65, HBT_SHA1_F2, 0xCA62C1D6u, HBT_SHA1_W);
        HBT_SHA1_FIVE(70, HBT_SHA1_F2, 0xCA62C1D6u, HBT_SHA1_W);
        HBT_SHA1_FIVE(75, HBT_SHA1_F2, 0xCA62C1D6u, HBT_SHA1_W);
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
    }
}

#undef HBT_SHA1_W0
#undef HBT_SHA1_FIVE
#undef HBT_SHA1_R
#undef HBT_SHA1_F3
#undef HBT_SHA1_F2
#undef HBT_SHA1_F1
#undef HBT_SHA1_STEP
#undef HBT_SHA1_W

#ifdef HBT_SHA1_X86

// compressShaExt() needs all three: the SHA rounds, the SSSE3 byte shuffle and the SSE4.1 extract.
// A CPU without leaf 1 or leaf 7 counts as lacking them.
bool cpuHasShaExtensions() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    const bool ssse3 = (c >> 9) & 1u;
    const bool sse41 = (c >> 19) & 1u;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    const bool sha = (b >> 29) & 1u;
    return ssse3 && sse41 && sha;
}

// Four rounds per step. W(i) is message group i (16 bytes, 4 schedule words);
// groups 4..19 are made from the four before: msg1 folds in W(i-4) and
// W(i-3), the xor adds W(i-2) and msg2 finishes with W(i-1). `m[i % 4]`
// holds W(i) once computed, W(i-4) before.
#define HBT_SHA1_SCHEDULE(i)                                                                       \
    m[(i) % 4] = _mm_sha1msg2_epu32(                                                               \
        _mm_xor_si128(_mm_sha1msg1_epu32(m[(i) % 4], m[((i) + 1) % 4]), m[((i) + 2) % 4]),         \
        m[((i) + 3) % 4])
// prev is read before it is overwritten, because the E of these four rounds comes from the state
// four rounds earlier. (i) / 5 picks the round function, 0 up to group 4 and 3 from group 15; it
// must be a compile-time constant, so i has to be a literal.
#define HBT_SHA1_ROUNDS(i)                                                                         \
    e = _mm_sha1nexte_epu32(prev, m[(i) % 4]);                                                     \
    prev = abcd;                                                                                   \
    abcd = _mm_sha1rnds4_epu32(abcd, e, (i) / 5)
#define HBT_SHA1_GROUP(i)                                                                          \
    HBT_SHA1_SCHEDULE(i);                                                                          \
    HBT_SHA1_ROUNDS(i)

// Call this only on a CPU that passed cpuHasShaExtensions(). The target attribute enables the
// instructions for this function alone, so the rest of the file can run without them.
__attribute__((target("sha,sse4.1"))) void compressShaExt(std::uint32_t h[5], const std::uint8_t* p,
                                                          std::size_t blocks) {
    // Reverses all 16 bytes: each word turns from big-endian to the CPU's order, and the first
    // word lands in the highest lane, where the SHA instructions expect it.
    const __m128i byteSwap = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    // 0x1B reverses the four words to put A in the highest lane; the store at the end reverses
    // them back. E travels in the top lane of its own register.
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)), 0x1B);
    __m128i e0 = _mm_set_epi32(static_cast<int>(h[4]), 0, 0, 0);
    for (; blocks > 0; --blocks, p += 64) {
        const __m128i abcdSave = abcd;
        const __m128i eSave = e0;
        const __m128i* in = reinterpret_cast<const __m128i*>(p);
        __m128i m[4] = {_mm_shuffle_epi8(_mm_loadu_si128(in), byteSwap),
                        _mm_shuffle_epi8(_mm_loadu_si128(in + 1), byteSwap),
                        _mm_shuffle_epi8(_mm_loadu_si128(in + 2), byteSwap),
                        _mm_shuffle_epi8(_mm_loadu_si128(in + 3), byteSwap)};
        // The first group adds E directly, as this block has no earlier state to derive it from.
        __m128i e = _mm_add_epi32(e0, m[0]);
        __m128i prev = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e, 0);
        HBT_SHA1_ROUNDS(1);
        HBT_SHA1_ROUNDS(2);
        HBT_SHA1_ROUNDS(3);
        HBT_SHA1_GROUP(4);
        HBT_SHA1_GROUP(5);
        HBT_SHA1_GROUP(6);
        HBT_SHA1_GROUP(7);
        HBT_SHA1_GROUP(8);
        HBT_SHA1_GROUP(9);
        HBT_SHA1_GROUP(10);
        HBT_SHA1_GROUP(11);
        HBT_SHA1_GROUP(12);
        HBT_SHA1_GROUP(13);
        HBT_SHA1_GROUP(14);
        HBT_SHA1_GROUP(15);
        HBT_SHA1_GROUP(16);
        HBT_SHA1_GROUP(17);
        HBT_SHA1_GROUP(18);
        HBT_SHA1_GROUP(19);
        // The final E is rol(A, 30) of the state before the last four
        // rounds; nexte derives it from `prev` and adds the saved E.
        e0 = _mm_sha1nexte_epu32(prev, eSave);
        abcd = _mm_add_epi32(abcd, abcdSave);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h), _mm_shuffle_epi32(abcd, 0x1B));
    h[4] = static_cast<std::uint32_t>(_mm_extract_epi32(e0, 3));
}

#undef HBT_SHA1_GROUP
#undef HBT_SHA1_ROUNDS
#undef HBT_SHA1_SCHEDULE

// The CPU is asked once and the answer kept; initialising a local static is thread-safe.
bool shaExtensionsPresent() {
    static const bool present = cpuHasShaExtensions();
    return present;
}

#else

bool shaExtensionsPresent() {
    return false;
}

#endif

void compress(Sha1Context& ctx, const std::uint8_t* p, std::size_t blocks) {
#ifdef HBT_SHA1_X86
    if (ctx.engine == Sha1Engine::ShaExtensions) {
        compressShaExt(ctx.h, p, blocks);
        return;
    }
#endif
    compressPortable(ctx.h, p, blocks);
}

}  // namespace

bool sha1EngineAvailable(Sha1Engine engine) {
    return engine != Sha1Engine::ShaExtensions || shaExtensionsPresent();
}

// Best is settled before the availability test, so ctx.engine ends as one that can run here.
// compress() relies on that and does not ask the CPU again.
void sha1Init(Sha1Context& ctx, Sha1Engine engine) {
    std::memcpy(ctx.h, kInit, sizeof kInit);
    ctx.totalBytes = 0;
    ctx.blockUsed = 0;
    if (engine == Sha1Engine::Best)
        engine = shaExtensionsPresent() ? Sha1Engine::ShaExtensions : Sha1Engine::Portable;
    if (!sha1EngineAvailable(engine)) engine = Sha1Engine::Portable;
    ctx.engine = engine;
}

void sha1Init(Sha1Context& ctx) {
    sha1Init(ctx, Sha1Engine::Best);
}

// blockUsed stays below 64 between calls. With 60 bytes held and 200 given, 4 complete the block,
// 192 are hashed straight from the input as three blocks, and 4 are kept.
void sha1Update(Sha1Context& ctx, const void* bytes, std::size_t count) {
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    ctx.totalBytes += count;
    if (ctx.blockUsed > 0) {
        const std::size_t take = std::min(count, sizeof ctx.block - ctx.blockUsed);
        std::memcpy(ctx.block + ctx.blockUsed, p, take);
        ctx.blockUsed += take;
        p += take;
        count -= take;
        if (ctx.blockUsed < sizeof ctx.block) return;
        compress(ctx, ctx.block, 1);
        ctx.blockUsed = 0;
    }
    if (count >= 64) {
        const std::size_t blocks = count / 64;
        compress(ctx, p, blocks);
        p += blocks * 64;
        count -= blocks * 64;
    }
    if (count > 0) {
        std::memcpy(ctx.block, p, count);
        ctx.blockUsed = count;
    }
}

std::string sha1FinalHex(Sha1Context& ctx) {
    // Taken before the padding passes through sha1Update(), which adds it to totalBytes.
    const std::uint64_t bits = ctx.totalBytes * 8;
    // 72 bytes is the longest tail: with 56 held, 64 of padding plus 8 for the length. With 55
    // held, one padding byte is enough and everything fits in one block.
    std::uint8_t pad[72] = {0x80};
    // Padding brings the length to 56 mod 64; the 64-bit bit count follows.
    const std::size_t padLen = (ctx.blockUsed < 56 ? 56 : 120) - ctx.blockUsed;
    for (int i = 0; i < 8; ++i) pad[padLen + i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    const std::uint64_t total = ctx.totalBytes;
    sha1Update(ctx, pad, padLen + 8);
    ctx.totalBytes = total;

    static const char digits[] = "0123456789abcdef";
    std::string hex(40, '0');
    // The highest four bits come first, so a word 0x67452301 prints as "67452301".
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 8; ++j)
            hex[std::size_t(i * 8 + j)] = digits[(ctx.h[i] >> (28 - 4 * j)) & 15u];
    return hex;
}

std::string sha1Hex(const void* bytes, std::size_t count) {
    Sha1Context ctx;
    sha1Init(ctx);
    sha1Update(ctx, bytes, count);
    return sha1FinalHex(ctx);
}

// A count of 0 reads nothing and gives the digest of empty input. hex is assigned on success
// alone.
bool sha1HexFileRegion(int fd, std::uint64_t offset, std::uint64_t count, std::string& hex,
                       std::string& error) {
    // Small enough to stay in the L2 cache between the copy and the hashing.
    constexpr std::size_t kChunk = 256 * 1024;
    std::vector<std::uint8_t> buf(static_cast<std::size_t>(std::min<std::uint64_t>(count, kChunk)));
    Sha1Context ctx;
    sha1Init(ctx);
    std::uint64_t done = 0;
    // For 600000 bytes the reads ask for 262144, 262144 and 75712. A short read is hashed as far
    // as it went, and the next starts right after it.
    while (done < count) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(count - done, kChunk));
        const ssize_t got = ::pread(fd, buf.data(), want, static_cast<off_t>(offset + done));
        if (got < 0) {
            // done has not moved, so the same range is asked for again.
            if (errno == EINTR) continue;
            error = "read failed at byte " + std::to_string(offset + done) + ": " +
                    platform::errnoText(errno);
            return false;
        }
        if (got == 0) {
            error = "the file ends at byte " + std::to_string(offset + done) +
                    ", before the region does";
            return false;
        }
        sha1Update(ctx, buf.data(), static_cast<std::size_t>(got));
        done += static_cast<std::uint64_t>(got);
    }
    hex = sha1FinalHex(ctx);
    return true;
}

}  // namespace launcher
