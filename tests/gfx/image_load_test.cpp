// Raw pictures into the image atlas: the shrink factor, PS2 alpha and gain,
// refused sizes (including the ones that would overflow 32-bit arithmetic),
// shelf positions and the repeated border; the cover and contain fits.

#include "fixtures/test_files.h"
#include "gfx/image_load.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

struct Rgba {
    std::uint8_t r, g, b, a;
};

// The atlas is a global that loads add to, so it is replaced by an empty one before and after each
// test; positions and generation counts then start from zero.
class RawImage : public testing::Test {
protected:
    void SetUp() override { gfx::imageAtlas = gfx::ImageAtlas{}; }
    void TearDown() override { gfx::imageAtlas = gfx::ImageAtlas{}; }

    // A width x height file of one colour; `extra` bytes more (or fewer).
    std::string write(const char* name, int w, int h, Rgba c, long extra = 0) {
        std::string bytes;
        // Widening the first factor makes the whole product std::size_t, so large pictures don't
        // overflow int.
        bytes.reserve(static_cast<std::size_t>(w) * h * 4);
        for (long i = 0; i < static_cast<long>(w) * h; ++i) {
            bytes.push_back(static_cast<char>(c.r));
            bytes.push_back(static_cast<char>(c.g));
            bytes.push_back(static_cast<char>(c.b));
            bytes.push_back(static_cast<char>(c.a));
        }
        // A length that doesn't match the picture's size is what the refusal test needs: zero
        // bytes are added, or the last bytes are cut off.
        if (extra > 0) bytes.append(static_cast<std::size_t>(extra), '\0');
        if (extra < 0) bytes.resize(bytes.size() - static_cast<std::size_t>(-extra));
        const std::string path = (dir.path / name).string();
        testfiles::writeText(path, bytes);
        return path;
    }

    // Reads the atlas row by row without a bounds check, so a load must have succeeded first. The
    // first picture in a fresh atlas begins at (2, 2), inside its two border rings.
    std::uint32_t texel(int x, int y) const {
        return gfx::imageAtlas.pixels[static_cast<std::size_t>(y) * gfx::imageAtlas.size + x];
    }

    testfiles::TempDir dir{"raw"};
};

// Packs red into the lowest byte and alpha into the highest, the order in which the atlas keeps a
// texel: word(50, 25, 10, 128) is 0x800A1932.
constexpr std::uint32_t word(int r, int g, int b, int a) {
    return static_cast<std::uint32_t>(r) | static_cast<std::uint32_t>(g) << 8 |
           static_cast<std::uint32_t>(b) << 16 | static_cast<std::uint32_t>(a) << 24;
}

// The factor is the smallest whole number that brings the longer side, divided and rounded down,
// within the limit. For 3000 x 2000 and 1024, 2 gives 1500 and 3 gives 1000 x 666; for 10 x 7 and
// 3 it is 3, giving 3 x 2. A small picture is never enlarged, and a limit of 0 acts as 1.
TEST_F(RawImage, ShrinksByAnIntegerFactorToTheLimit) {
    struct Case {
        int w, h, limit, nw, nh;
    };
    for (const Case c : {Case{2048, 1024, 1024, 1024, 512}, Case{3000, 2000, 1024, 1000, 666},
                         Case{1024, 1024, 1024, 1024, 1024}, Case{100, 50, 4000, 100, 50},
                         Case{10, 7, 3, 3, 2}, Case{8, 8, 0, 1, 1}}) {
        gfx::imageAtlas = gfx::ImageAtlas{};
        const gfx::Image img = gfx::loadRawImage(write("p.raw", c.w, c.h, {10, 20, 30, 255}), c.w,
                                                 c.h, c.limit, false, 1);
        ASSERT_TRUE(img.valid) << c.w << "x" << c.h;
        EXPECT_EQ(img.width, c.nw);
        EXPECT_EQ(img.height, c.nh);
        // The atlas has its full size from the first picture on, however small that is.
        EXPECT_EQ(gfx::imageAtlas.size, 3072);
        EXPECT_EQ(gfx::imageAtlas.generation, 1);
    }
}

TEST_F(RawImage, AveragesBlocks) {
    // 2 x 2 with limit 1: one texel, the average of all four.
    const unsigned char px[16] = {100, 0, 200, 255, 50, 10, 0, 255,
                                  100, 0, 200, 255, 50, 10, 0, 255};
    const std::string path = (dir.path / "four.raw").string();
    testfiles::writeText(path, std::string(reinterpret_cast<const char*>(px), sizeof px));
    const gfx::Image img = gfx::loadRawImage(path, 2, 2, 1, false, 1);
    ASSERT_TRUE(img.valid);
    EXPECT_EQ(img.width, 1);
    EXPECT_EQ(img.height, 1);
    // Each channel is averaged by itself: red (100 + 50 + 100 + 50) / 4 = 75, green 20 / 4 = 5,
    // blue 400 / 4 = 100.
    EXPECT_EQ(texel(2, 2), word(75, 5, 100, 255));
}

// Texels are stored with the colour already multiplied by alpha. In PS2 mode 128 means opaque, so
// 64 is 0.5 and is stored as 127.5 rounded to 128. The gain scales the colour but not the alpha:
// 100 x 0.5 x 1.8 = 90, and 200 x 1.8 = 360 is clamped to 255. With alpha 0 no gain brings any
// colour back.
TEST_F(RawImage, AlphaAndGain) {
    struct Case {
        Rgba in;
        bool ps2;
        float gain;
        std::uint32_t out;
    };
    const Case cases[] = {
        {{100, 50, 20, 128}, true, 1, word(100, 50, 20, 255)},   // 128 is opaque
        {{100, 50, 20, 200}, true, 1, word(100, 50, 20, 255)},   // above 128 too
        {{100, 50, 20, 64}, true, 1, word(50, 25, 10, 128)},     // a = 0.5
        {{100, 50, 20, 64}, true, 1.8f, word(90, 45, 18, 128)},  // 0.5 x gain
        {{100, 50, 20, 128}, false, 1, word(50, 25, 10, 128)},   // 128 / 255
        {{200, 10, 0, 128}, true, 1.8f, word(255, 18, 0, 255)},  // red clamps
        {{200, 10, 0, 0}, true, 1.8f, word(0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        gfx::imageAtlas = gfx::ImageAtlas{};
        const gfx::Image img =
            gfx::loadRawImage(write("a.raw", 1, 1, c.in), 1, 1, 16, c.ps2, c.gain);
        ASSERT_TRUE(img.valid);
        EXPECT_EQ(texel(2, 2), c.out) << int(c.in.a) << " gain " << c.gain;
    }
}

TEST_F(RawImage, RefusesBadSizesAndFiles) {
    // 4 x 3 texels take exactly 48 bytes; one byte more or less is refused below.
    const std::string good = write("g.raw", 4, 3, {1, 2, 3, 4});
    EXPECT_FALSE(
        gfx::loadRawImage(write("long.raw", 4, 3, {1, 2, 3, 4}, 1), 4, 3, 64, false, 1).valid);
    EXPECT_FALSE(
        gfx::loadRawImage(write("short.raw", 4, 3, {1, 2, 3, 4}, -1), 4, 3, 64, false, 1).valid);
    EXPECT_FALSE(gfx::loadRawImage(good, 0, 3, 64, false, 1).valid);
    EXPECT_FALSE(gfx::loadRawImage(good, 4, -3, 64, false, 1).valid);
    EXPECT_FALSE(gfx::loadRawImage(dir.path / "missing.raw", 4, 3, 64, false, 1).valid);
    EXPECT_FALSE(gfx::loadRawImage(dir.path, 4, 3, 64, false, 1).valid);  // a folder
    // Far longer than wide: shrinks to nothing.
    EXPECT_FALSE(
        gfx::loadRawImage(write("thin.raw", 1, 5000, {1, 2, 3, 4}), 1, 5000, 1024, false, 1).valid);
    // None of the refusals touched the atlas. The load after this uses the same file that was
    // refused with wrong sizes, which shows that the sizes were the reason.
    EXPECT_EQ(gfx::imageAtlas.generation, 0);
    EXPECT_TRUE(gfx::loadRawImage(good, 4, 3, 64, false, 1).valid);
}

TEST_F(RawImage, SizesThatWouldOverflowAreRefused) {
    // 65536 x 16384 x 4 is 2^32: in 32 bits it wraps to 0 and an empty
    // file would pass the length check.
    const std::string empty = (dir.path / "empty.raw").string();
    testfiles::writeText(empty, "");
    EXPECT_FALSE(gfx::loadRawImage(empty, 65536, 16384, 1024, false, 1).valid);
    // One past the longest side allowed, 16384, with a height that keeps the total small.
    EXPECT_FALSE(gfx::loadRawImage(empty, 16385, 1, 1024, false, 1).valid);
    // 16384 x 16384 is within the sides but 1 GiB: refused before reading,
    // even with a (sparse) file of exactly that length.
    const std::string huge = (dir.path / "huge.raw").string();
    const int fd = ::open(huge.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    // Setting the length without writing data makes the file match 2^30 bytes exactly while taking
    // hardly any disk space, so a length check alone would let it pass.
    ASSERT_EQ(::ftruncate(fd, 16384LL * 16384 * 4), 0);
    ::close(fd);
    EXPECT_FALSE(gfx::loadRawImage(huge, 16384, 16384, 1024, false, 1).valid);
    // The size is still 0: a refused picture doesn't even cause the atlas to be allocated.
    EXPECT_EQ(gfx::imageAtlas.size, 0);
}

// A picture takes its size plus 4 in each direction, for two border rings on every side. The first
// region is 104 x 54, so the second begins at x 104 and its picture at 106.
TEST_F(RawImage, ShelvesAndBorders) {
    const std::string a = write("a.raw", 100, 50, {255, 0, 0, 255});
    const gfx::Image first = gfx::loadRawImage(a, 100, 50, 1024, false, 1);
    const gfx::Image second =
        gfx::loadRawImage(write("b.raw", 30, 80, {0, 255, 0, 255}), 30, 80, 1024, false, 1);
    ASSERT_TRUE(first.valid && second.valid);
    const float s = 3072;
    EXPECT_FLOAT_EQ(first.uv[0], 2 / s);
    EXPECT_FLOAT_EQ(first.uv[1], 2 / s);
    EXPECT_FLOAT_EQ(first.uv[2], 102 / s);
    EXPECT_FLOAT_EQ(first.uv[3], 52 / s);
    EXPECT_FLOAT_EQ(second.uv[0], (100 + 6) / s);
    EXPECT_FLOAT_EQ(second.uv[1], 2 / s);
    // The two rings around a picture repeat its edge.
    EXPECT_EQ(texel(0, 0), word(255, 0, 0, 255));
    // The far corner of the first region, still border. The next texel to the right belongs to the
    // second picture, and the row below, 54, is untouched.
    EXPECT_EQ(texel(103, 53), word(255, 0, 0, 255));
    EXPECT_EQ(texel(104, 0), word(0, 255, 0, 255));
    EXPECT_EQ(texel(0, 54), 0u);
    // A picture that no longer fits the shelf starts the next one below the
    // tallest region (84 texels).
    const gfx::Image third =
        gfx::loadRawImage(write("c.raw", 3000, 10, {0, 0, 255, 255}), 3000, 10, 3068, false, 1);
    // The shelf is used up to 104 + 34 = 138, and 138 + 3004 passes 3072, so the picture moves
    // down. The second region sets the shelf's height, 80 + 4 = 84. The limit of 3068 keeps the
    // width of 3000 from being shrunk.
    ASSERT_TRUE(third.valid);
    EXPECT_FLOAT_EQ(third.uv[0], 2 / s);
    EXPECT_FLOAT_EQ(third.uv[1], (84 + 2) / s);
    EXPECT_EQ(gfx::imageAtlas.generation, 3);
}

// 3068 + 4 = 3072 fills the atlas in both directions, so not even one texel with its border fits.
// The failed load leaves the generation at 1.
TEST_F(RawImage, AFullAtlasRefusesMore) {
    const std::string big = write("big.raw", 3068, 3068, {9, 9, 9, 255});
    EXPECT_TRUE(gfx::loadRawImage(big, 3068, 3068, 3068, false, 1).valid);
    EXPECT_FALSE(gfx::loadRawImage(write("s.raw", 1, 1, {1, 1, 1, 255}), 1, 1, 8, false, 1).valid);
    EXPECT_EQ(gfx::imageAtlas.generation, 1);
}

// A file that starts with the PNG signature gives the same invalid picture as a missing one, with
// no size set.
TEST_F(RawImage, OrdinaryImageFilesAreNotDecoded) {
    const std::string png = (dir.path / "cover.png").string();
    testfiles::writeText(png, std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, '\0'));
    const gfx::Image img = gfx::loadImage(png);
    EXPECT_FALSE(img.valid);
    EXPECT_EQ(img.width, 0);
    EXPECT_FALSE(gfx::loadImage(dir.path / "missing.png").valid);
}

// --- fitting into a box ---

gfx::Image square() {
    // The fits only do arithmetic on size and uv, so no atlas is needed. The picture spans 0.4 in
    // both directions, and a fraction u of it lies at 0.1 + u x 0.4.
    gfx::Image img;
    img.valid = true;
    img.width = img.height = 100;
    img.uv[0] = 0.1f;
    img.uv[1] = 0.2f;
    img.uv[2] = 0.5f;
    img.uv[3] = 0.6f;
    return img;
}

struct CoverCase {
    float fx, fy, zoom;
    float u0, v0, u1, v1;  // the shown part of the picture, 0..1
};

// The picture is scaled to fill the box and the overflow is cut off. At 200 x 100 the square is
// doubled, so 50 of its 100 rows show: v 0.25..0.75 with the focus in the middle, which is
// 0.3..0.5 in the atlas. Zoom 2 halves the part shown in both directions, to u 0.25..0.75 and v
// 0.375..0.625.
TEST(ImageFit, CoverShowsTheFocusedPart) {
    const gfx::Image img = square();
    const CoverCase cases[] = {
        {0.5f, 0.5f, 1, 0, 0.25f, 1, 0.75f},            // 2:1 box: the middle half of the rows
        {0.5f, 0, 1, 0, 0, 1, 0.5f},                    // focus at the top: the top half
        {0.5f, 1, 1, 0, 0.5f, 1, 1},                    // at the bottom
        {0.5f, 0.5f, 2, 0.25f, 0.375f, 0.75f, 0.625f},  // zoom 2
        {0.5f, 0.5f, 0.5f, 0, 0.25f, 1, 0.75f},         // zoom below 1 counts as 1
    };
    for (const CoverCase& c : cases) {
        gfx::beginDrawList(800, 600);
        gfx::drawImageCover(img, nullptr, {10, 20}, {200, 100}, c.fx, c.fy, c.zoom, 1);
        ASSERT_EQ(gfx::drawList.main.size(), 1u);
        const gfx::Instance& in = gfx::drawList.main[0];
        EXPECT_EQ(in.kind, gfx::InstanceKind::Image);
        EXPECT_FLOAT_EQ(in.rect[0], 10);
        EXPECT_FLOAT_EQ(in.rect[2], 210);
        EXPECT_FLOAT_EQ(in.uv[0], 0.1f + c.u0 * 0.4f);
        EXPECT_FLOAT_EQ(in.uv[1], 0.2f + c.v0 * 0.4f);
        EXPECT_FLOAT_EQ(in.uv[2], 0.1f + c.u1 * 0.4f);
        EXPECT_FLOAT_EQ(in.uv[3], 0.2f + c.v1 * 0.4f);
    }
    gfx::beginDrawList(800, 600);
    // Neither an invalid picture nor a box without width adds an instance.
    gfx::drawImageCover(gfx::Image{}, nullptr, {0, 0}, {10, 10}, 0.5f, 0.5f, 1, 1);
    gfx::drawImageCover(img, nullptr, {0, 0}, {0, 10}, 0.5f, 0.5f, 1, 1);
    EXPECT_TRUE(gfx::drawList.main.empty());
}

TEST(ImageFit, CoverPassesTheMaskOn) {
    gfx::beginDrawList(800, 600);
    const gfx::QuadCorners mask = {gfx::Vec2{0, 0}, gfx::Vec2{50, 0}, gfx::Vec2{50, 50},
                                   gfx::Vec2{0, 50}};
    gfx::drawImageCover(square(), &mask, {0, 0}, {50, 50}, 0.5f, 0.5f, 1, 0.5f);
    ASSERT_EQ(gfx::drawList.main.size(), 1u);
    // White here means that the mask reached the instance; the alpha of 0.5 is truncated to 127,
    // as for a plain image.
    EXPECT_EQ(gfx::drawList.main[0].color1, 0xFFFFFFFFu);
    EXPECT_EQ(gfx::drawList.main[0].color0, 0x7FFFFFFFu);
}

TEST(ImageFit, ContainScalesToFitAtTheTopLeft) {
    gfx::Image wide = square();
    // Only the width changes, so the picture is 2:1 while its uv stays the same.
    wide.width = 200;
    gfx::beginDrawList(800, 600);
    gfx::drawImageContain(wide, {5, 6}, {100, 100}, 1);
    ASSERT_EQ(gfx::drawList.main.size(), 1u);
    const gfx::Instance& in = gfx::drawList.main[0];
    EXPECT_FLOAT_EQ(in.rect[0], 5);
    EXPECT_FLOAT_EQ(in.rect[1], 6);
    // The smaller of 100 / 200 and 100 / 100 is used, giving 100 x 50. The spare height stays
    // below the picture, which isn't centred, and the whole uv range is shown.
    EXPECT_FLOAT_EQ(in.rect[2], 105);
    EXPECT_FLOAT_EQ(in.rect[3], 56);
    EXPECT_FLOAT_EQ(in.uv[0], 0.1f);
    EXPECT_FLOAT_EQ(in.uv[3], 0.6f);
    EXPECT_EQ(in.color0, 0xFFFFFFFFu);
    EXPECT_EQ(in.color1, 0u);
    // An invalid picture and a box of negative height leave the count at 1.
    gfx::drawImageContain(gfx::Image{}, {0, 0}, {10, 10}, 1);
    gfx::drawImageContain(wide, {0, 0}, {10, -1}, 1);
    EXPECT_EQ(gfx::drawList.main.size(), 1u);
}

}  // namespace
