/*
 * Builds a whole PNG in one memory buffer and hands it to the atomic file writer. The encoder
 * works out its sizes first, because the IDAT length precedes the data, then cuts the raw bytes (a
 * filter byte plus the pixels of each row) into stored deflate blocks without regard to row ends.
 * Two checksums accompany the data: Adler-32 covers the raw bytes alone, CRC-32 covers a chunk's
 * type and data as written. An empty buffer is how the encoder reports failure.
 */
#include "shell/png.h"

#include "platform/fileio.h"

#include <array>
#include <string>
#include <string_view>

namespace launcher {

namespace {

// A stored deflate block gives its length in 16 bits, so it holds no more than this.
constexpr std::size_t kStoredBlock = 65535;

const std::array<std::uint32_t, 256>& crcTable() {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            // The CRC runs low bit first with the reflected polynomial: n = 128 shifts down to 1
            // in seven steps, and the eighth makes the entry 0xEDB88320.
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

// Works on the bare register: callers start it at all ones and invert the result themselves.
std::uint32_t crcUpdate(std::uint32_t crc, const std::uint8_t* p, std::size_t n) {
    const auto& t = crcTable();
    for (std::size_t i = 0; i < n; ++i) crc = t[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

// Adler-32 with the sums reduced every 5552 bytes, the longest run that
// cannot overflow 32 bits.
struct Adler {
    // `a` starts at 1, so even zero bytes count: one 0 byte gives a = 1, b = 1, value 0x00010001.
    std::uint32_t a = 1, b = 0;
    void add(const std::uint8_t* p, std::size_t n) {
        while (n > 0) {
            std::size_t run = n < 5552 ? n : 5552;
            n -= run;
            while (run--) {
                a += *p++;
                b += a;
            }
            a %= 65521;
            b %= 65521;
        }
    }
    std::uint32_t value() const { return (b << 16) | a; }
};

}  // namespace

void pngAppendU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 24));
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

void pngAppendChunk(std::vector<std::uint8_t>& out, std::string_view type, const std::uint8_t* data,
                    std::size_t size) {
    pngAppendU32(out, static_cast<std::uint32_t>(size));
    // An offset, not a pointer, since the appends below may reallocate the buffer.
    const std::size_t typeAt = out.size();
    for (std::size_t i = 0; i < 4; ++i)
        out.push_back(i < type.size() ? static_cast<std::uint8_t>(type[i]) : ' ');
    if (size > 0) out.insert(out.end(), data, data + size);
    const std::uint32_t crc = crcUpdate(0xFFFFFFFFu, out.data() + typeAt, 4 + size);
    pngAppendU32(out, crc ^ 0xFFFFFFFFu);
}

std::vector<std::uint8_t> encodePng(std::int32_t width, std::int32_t height,
                                    const std::uint8_t* rgba) {
    std::vector<std::uint8_t> out;
    if (width < 0 || height < 0 || (width > 0 && height > 0 && !rgba)) return out;
    const std::uint64_t row = std::uint64_t(width) * 4;
    const std::uint64_t raw = (row + 1) * std::uint64_t(height);
    // A raw size of 0 still counts one block, matching the loop below, which writes an empty final
    // block.
    const std::uint64_t blocks = raw == 0 ? 1 : (raw + kStoredBlock - 1) / kStoredBlock;
    // Two header bytes, five per block, the raw bytes and the Adler-32. For 100 x 200 pixels: raw
    // = 401 * 200 = 80200, two blocks, zlib = 80216.
    const std::uint64_t zlib = 2 + blocks * 5 + raw + 4;
    // One IDAT chunk carries a 31-bit length.
    if (zlib > 0x7FFFFFFFu) return out;
    out.reserve(static_cast<std::size_t>(8 + 25 + 12 + zlib + 12));

    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    out.insert(out.end(), kSignature, kSignature + 8);

    std::vector<std::uint8_t> ihdr;
    pngAppendU32(ihdr, static_cast<std::uint32_t>(width));
    pngAppendU32(ihdr, static_cast<std::uint32_t>(height));
    // Eight bits a channel, colour type 6 (RGBA), then the standard compression and filter methods
    // and no interlacing.
    for (std::uint8_t b : {8, 6, 0, 0, 0}) ihdr.push_back(b);
    pngAppendChunk(out, "IHDR", ihdr.data(), ihdr.size());

    // The IDAT chunk is built in place: length, type, then the zlib stream
    // streamed straight from the rows, then the CRC over all of it.
    pngAppendU32(out, static_cast<std::uint32_t>(zlib));
    const std::size_t typeAt = out.size();
    for (char c : {'I', 'D', 'A', 'T'}) out.push_back(static_cast<std::uint8_t>(c));
    // The zlib header: deflate with a 32 KiB window; the second byte makes 0x7801 a multiple of
    // 31, as the format demands.
    out.push_back(0x78);
    out.push_back(0x01);
    Adler adler;
    std::uint64_t left = raw;
    // Both this and `y` outlive a block, so a row split between two blocks resumes where it
    // stopped.
    std::uint64_t rowPos = 0;  // next byte of the current row, the filter byte being 0
    std::int64_t y = 0;
    do {
        const std::size_t len = static_cast<std::size_t>(left < kStoredBlock ? left : kStoredBlock);
        left -= len;
        // Bit 0 marks the last block and the type bits stay 0 for stored; the length and its
        // complement follow, low byte first.
        out.push_back(left == 0 ? 1 : 0);
        out.push_back(static_cast<std::uint8_t>(len & 0xFF));
        out.push_back(static_cast<std::uint8_t>(len >> 8));
        out.push_back(static_cast<std::uint8_t>(~len & 0xFF));
        out.push_back(static_cast<std::uint8_t>((~len >> 8) & 0xFF));
        std::size_t need = len;
        while (need > 0) {
            if (rowPos == 0) {
                out.push_back(0);
                adler.add(&out.back(), 1);
                rowPos = 1;
                --need;
                continue;
            }
            const std::uint64_t inRow = row + 1 - rowPos;
            const std::size_t take = static_cast<std::size_t>(inRow < need ? inRow : need);
            // `rowPos` counts the filter byte, which the source lacks, hence the minus one.
            const std::uint8_t* src = rgba + std::uint64_t(y) * row + (rowPos - 1);
            out.insert(out.end(), src, src + take);
            adler.add(src, take);
            need -= take;
            rowPos += take;
            if (rowPos == row + 1) {
                rowPos = 0;
                ++y;
            }
        }
    } while (left > 0);
    pngAppendU32(out, adler.value());
    const std::uint32_t crc = crcUpdate(0xFFFFFFFFu, out.data() + typeAt, out.size() - typeAt);
    pngAppendU32(out, crc ^ 0xFFFFFFFFu);

    pngAppendChunk(out, "IEND", nullptr, 0);
    return out;
}

bool writePng(const std::filesystem::path& path, std::int32_t width, std::int32_t height,
              const std::uint8_t* rgba, std::string& error) {
    if (path.empty()) {
        error = "no file name was given";
        return false;
    }
    const std::vector<std::uint8_t> bytes = encodePng(width, height, rgba);
    if (bytes.empty()) {
        error = "the picture is too large to hold in memory";
        return false;
    }
    // A temporary name of its own: two runs writing one picture must not
    // remove each other's half-written file.
    return platform::writeFileAtomic(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error,
        {}, platform::NotRegular::Refuse);
}

bool writePng(const std::filesystem::path& path, std::int32_t width, std::int32_t height,
              const std::uint8_t* rgba) {
    std::string ignored;
    return writePng(path, width, height, rgba, ignored);
}

}  // namespace launcher
