// The PNG writer of the screenshot mode: RGBA8 pictures stored without
// compression (stored deflate blocks), so it needs no compression library and
// costs little more than the copy. UI thread only; the CRC table is built on
// first use and kept.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace launcher {

// Appends `value` most significant byte first.
void pngAppendU32(std::vector<std::uint8_t>& out, std::uint32_t value);

// Appends one chunk: length, the four type letters, data, CRC-32 of type and data.
void pngAppendChunk(std::vector<std::uint8_t>& out, std::string_view type, const std::uint8_t* data,
                    std::size_t size);

// The whole file for a width x height picture, rows top to bottom, 4 bytes a
// pixel. Empty when the sizes are negative or the picture could not fit in
// memory.
std::vector<std::uint8_t> encodePng(std::int32_t width, std::int32_t height,
                                    const std::uint8_t* rgba);

// Writes the file whole or not at all: through a temporary file beside it
// (a unique name) that replaces `path` only once every byte is on disk, so a
// failed or cut write never leaves a partial picture under the final name. A
// name that holds something other than a picture file of this user's (a
// device, a FIFO, a link the atomic writer does not follow) is refused and
// left alone. On failure `error` says why.
bool writePng(const std::filesystem::path& path, std::int32_t width, std::int32_t height,
              const std::uint8_t* rgba, std::string& error);
// The same where the reason is not shown.
bool writePng(const std::filesystem::path& path, std::int32_t width, std::int32_t height,
              const std::uint8_t* rgba);

}  // namespace launcher
