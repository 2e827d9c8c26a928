// Writes RGBA pixels as a PNG file (stored, uncompressed deflate blocks), so
// that a person can look at what a rendering test drew.
#pragma once

#include "tests/support/test_files.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pngfile {

// Starts at an offset so that chunk can leave out the length field in front of the type.
inline std::uint32_t crc32(const std::string& bytes, std::size_t from) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = from; i < bytes.size(); ++i) {
        c ^= static_cast<std::uint8_t>(bytes[i]);
        // 0 - (c & 1) is all ones when the low bit is set and 0 otherwise, so the polynomial is
        // applied without a branch.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

inline void putBig32(std::string& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<char>(v >> s));
}

inline void chunk(std::string& out, const char* type, const std::string& data) {
    putBig32(out, static_cast<std::uint32_t>(data.size()));
    // Taken after the length is written: the checksum covers type and data, not the length.
    const std::size_t start = out.size();
    out += type;
    out += data;
    putBig32(out, crc32(out, start));
}

// True when the whole file was written.
inline bool write(const std::string& path, const std::vector<std::uint8_t>& rgba, int width,
                  int height) {
    std::string raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back('\0');  // no filter
        raw.append(reinterpret_cast<const char*>(rgba.data()) + std::size_t(y) * width * 4,
                   std::size_t(width) * 4);
    }
    std::string z = "\x78\x01";
    // The Adler-32 sums run over the raw rows, not the block headers, and are reduced at each step
    // so they cannot overflow.
    std::uint32_t a = 1, b = 0;
    for (char ch : raw) {
        a = (a + static_cast<std::uint8_t>(ch)) % 65521;
        b = (b + a) % 65521;
    }
    // The test for 0 gives an image without rows its one, empty, last block.
    for (std::size_t at = 0; at < raw.size() || at == 0;) {
        // A stored block's length has 16 bits. 80200 raw bytes make blocks of 65535 and 14665.
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        const bool last = at + n == raw.size();
        z.push_back(last ? '\x01' : '\x00');
        // Length and complement go low byte first, unlike PNG's own numbers.
        z.push_back(static_cast<char>(n & 0xFF));
        z.push_back(static_cast<char>(n >> 8));
        z.push_back(static_cast<char>(~n & 0xFF));
        z.push_back(static_cast<char>((~n >> 8) & 0xFF));
        z.append(raw, at, n);
        at += n;
        if (last) break;
    }
    putBig32(z, b << 16 | a);
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string ihdr;
    putBig32(ihdr, static_cast<std::uint32_t>(width));
    putBig32(ihdr, static_cast<std::uint32_t>(height));
    // The explicit 5 keeps the zero bytes, at which the literal would otherwise end.
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA
    chunk(png, "IHDR", ihdr);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", "");
    return testfiles::writeText(path, png);
}

}  // namespace pngfile
