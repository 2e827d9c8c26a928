// The screenshot PNG writer against an independent reader (Python's zlib
// and the PNG chunk rules), the exact file layout the format fixes, and
// writes that fail.
#include "fixtures/test_files.h"
#include "shell/png.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Decodes `file` with the reference reader; true with the pixels on success.
bool decode(const fs::path& file, int& w, int& h, Bytes& pixels) {
    const fs::path out = file.string() + ".raw";
    const std::string cmd = "/usr/bin/python3 '" HBT_TEST_SOURCE_DIR "/png/decode_png.py' '" +
                            file.string() + "' '" + out.string() + "'";
    const int rc = std::system(cmd.c_str());
    if (rc == -1 || !WIFEXITED(rc) || WEXITSTATUS(rc) != 0) return false;
    const std::string all = testfiles::readText(out);
    const std::size_t nl = all.find('\n');
    if (nl == std::string::npos || std::sscanf(all.c_str(), "%d %d", &w, &h) != 2) return false;
    pixels.assign(all.begin() + static_cast<std::ptrdiff_t>(nl + 1), all.end());
    return true;
}

Bytes randomPixels(int w, int h, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes p(std::size_t(w) * std::size_t(h) * 4);
    for (auto& b : p) b = static_cast<std::uint8_t>(rng());
    return p;
}

TEST(PngWriter, OnePixelIsSeventyThreeBytesAndReadsBack) {
    const Bytes px = {0x12, 0x34, 0x56, 0x78};
    const Bytes file = launcher::encodePng(1, 1, px.data());
    ASSERT_EQ(file.size(), 73u);
    // The stored block: last-block flag, LEN 5, NLEN, then filter byte 0 and the pixel.
    const Bytes block = {1, 5, 0, 0xFA, 0xFF, 0, 0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(Bytes(file.begin() + 43, file.begin() + 53), block);

    testfiles::TempDir dir("png");
    const fs::path path = dir.path / "one.png";
    std::string error;
    ASSERT_TRUE(launcher::writePng(path, 1, 1, px.data(), error)) << error;
    int w = 0, h = 0;
    Bytes back;
    ASSERT_TRUE(decode(path, w, h, back));
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(back, px);
}

struct SizeCase {
    int width, height;
    std::size_t blocks;  // stored deflate blocks the data needs
};

class PngSizes : public ::testing::TestWithParam<SizeCase> {};

// The block boundary (5461 x 3 is exactly 65535 data bytes; 65536 rows of
// width 0 one byte more), and pictures of a few blocks, read back pixel for
// pixel; the size is the one the format fixes: 63 bytes, 4 a pixel, 1 a row
// and 5 a block.
TEST_P(PngSizes, ReadsBackWithTheExactSize) {
    const SizeCase c = GetParam();
    const Bytes px = randomPixels(c.width, c.height, unsigned(c.width * 31 + c.height));
    const Bytes file = launcher::encodePng(c.width, c.height, px.data());
    const std::size_t raw = (std::size_t(c.width) * 4 + 1) * std::size_t(c.height);
    EXPECT_EQ(file.size(), 63 + raw + 5 * c.blocks);
    if (c.width == 0) return;  // no reader takes a picture of width 0
    testfiles::TempDir dir("png");
    const fs::path path = dir.path / "p.png";
    ASSERT_TRUE(testfiles::writeFile(path, std::string(file.begin(), file.end())));
    int w = 0, h = 0;
    Bytes back;
    ASSERT_TRUE(decode(path, w, h, back));
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    EXPECT_TRUE(back == px);
}

INSTANTIATE_TEST_SUITE_P(Blocks, PngSizes,
                         ::testing::Values(SizeCase{.width = 5461, .height = 3, .blocks = 1},
                                           SizeCase{.width = 0, .height = 65535, .blocks = 1},
                                           SizeCase{.width = 0, .height = 65536, .blocks = 2},
                                           SizeCase{.width = 37, .height = 19, .blocks = 1},
                                           SizeCase{.width = 300, .height = 200, .blocks = 4},
                                           SizeCase{.width = 1100, .height = 700, .blocks = 48}),
                         [](const ::testing::TestParamInfo<SizeCase>& i) {
                             return std::to_string(i.param.width) + "x" +
                                    std::to_string(i.param.height);
                         });

TEST(PngWriter, AnEmptyPictureStillHasOneLastBlock) {
    const Bytes file = launcher::encodePng(0, 0, nullptr);
    ASSERT_EQ(file.size(), 68u);
    // zlib header, then one last stored block of length 0.
    const Bytes stream = {0x78, 0x01, 1, 0, 0, 0xFF, 0xFF};
    EXPECT_EQ(Bytes(file.begin() + 41, file.begin() + 48), stream);
}

TEST(PngWriter, ReplacesAnOldFileWhole) {
    testfiles::TempDir dir("png");
    const fs::path path = dir.path / "shot.png";
    ASSERT_TRUE(testfiles::writeFile(path, std::string(200000, 'x')));
    const Bytes px = randomPixels(8, 8, 7);
    std::string error;
    ASSERT_TRUE(launcher::writePng(path, 8, 8, px.data(), error)) << error;
    // No temporary file is left beside it.
    std::vector<fs::path> names;
    for (const auto& e : fs::directory_iterator(dir.path)) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<fs::path>{"shot.png"});
    int w = 0, h = 0;
    Bytes back;
    ASSERT_TRUE(decode(path, w, h, back));
    EXPECT_EQ(back, px);
}

// Each write has a temporary name of its own: what another writer left (or
// is writing) beside the picture is neither in the way nor removed.
TEST(PngWriter, TheTemporaryFileHasAUniqueName) {
    testfiles::TempDir dir("png");
    const fs::path path = dir.path / "shot.png";
    const Bytes px = randomPixels(4, 4, 3);
    for (const char* other : {".part", ".tmp", "~"}) {
        const fs::path theirs = path.string() + other;
        ASSERT_TRUE(testfiles::writeFile(theirs, "another writer's half\n"));
    }
    fs::create_directory(path.string() + ".XXXXXX");
    std::string error;
    EXPECT_TRUE(launcher::writePng(path, 4, 4, px.data(), error)) << error;
    int w = 0, h = 0;
    Bytes back;
    ASSERT_TRUE(decode(path, w, h, back));
    EXPECT_EQ(back, px);
    for (const char* other : {".part", ".tmp", "~"})
        EXPECT_EQ(testfiles::readText(path.string() + other), "another writer's half\n") << other;
    EXPECT_TRUE(fs::is_directory(path.string() + ".XXXXXX"));
}

// A missing folder, a folder in the way, a folder in the way of the
// temporary file and an empty path: false, and nothing left that looks like
// a picture.
TEST(PngWriter, AFailedWriteLeavesNoPicture) {
    testfiles::TempDir dir("png");
    const Bytes px = randomPixels(4, 4, 1);
    std::string error;
    EXPECT_FALSE(launcher::writePng(dir.path / "missing" / "a.png", 4, 4, px.data(), error));
    EXPECT_NE(error.find((dir.path / "missing").string()), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(dir.path / "missing"));

    const fs::path blocked = dir.path / "blocked.png";
    fs::create_directory(blocked);
    error.clear();
    EXPECT_FALSE(launcher::writePng(blocked, 4, 4, px.data(), error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(fs::is_directory(blocked));
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path)) ++entries;
    EXPECT_EQ(entries, 1u);  // the folder in the way, no temporary file

    EXPECT_FALSE(launcher::writePng("", 4, 4, px.data(), error));
    EXPECT_EQ(error, "no file name was given");
    EXPECT_TRUE(launcher::encodePng(-1, 4, px.data()).empty());
}

}  // namespace
