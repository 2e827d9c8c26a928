/*
 * Turns a raw pixel file into a region of the shared imageAtlas and draws such regions as quads.
 * Loading checks the size limits and the file length, reads the bytes, averages k x k blocks into
 * premultiplied words, takes a spot on the current shelf and writes the result there with a border
 * of repeated edge pixels. The returned Image holds no pixels, just its shrunk size and its
 * corners as fractions of the atlas side. The two draw functions turn those fractions and a box
 * into one drawImage call. Atlas space is handed out in order and not given back here.
 */
#include "gfx/image_load.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>
#include <vector>

namespace gfx {

namespace {

constexpr int atlasSide = 3072;
// Width of the repeated edge around a placed picture, so linear filtering at its rim blends with
// its own colour and not with a neighbour.
constexpr int border = 2;

// Reads exactly `size` bytes of a regular file; false on any shortfall.
bool readExactly(const std::filesystem::path& path, std::vector<std::uint8_t>& out,
                 std::uint64_t size) {
    // O_NONBLOCK keeps the open from hanging on a FIFO, which S_ISREG then rejects. The length is
    // checked again on the open descriptor because the file may have changed since loadRawImage
    // asked for its size.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              static_cast<std::uint64_t>(st.st_size) == size;
    if (ok) {
        out.resize(static_cast<std::size_t>(size));
        std::size_t done = 0;
        while (done < out.size()) {
            const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ok = done == out.size();
    }
    ::close(fd);
    return ok;
}

std::uint32_t toByte(float v) {
    if (!(v > 0)) return 0;  // also NaN
    if (v >= 255) return 255;
    return static_cast<std::uint32_t>(v);
}

// Shrinks by k (averaging k x k blocks) into premultiplied RGBA8 words.
std::vector<std::uint32_t> shrink(const std::vector<std::uint8_t>& src, int width, int k, int nw,
                                  int nh, bool ps2Alpha, float gain) {
    std::vector<std::uint32_t> out(static_cast<std::size_t>(nw) * nh);
    const float samples = static_cast<float>(k) * static_cast<float>(k);
    for (int y = 0; y < nh; ++y) {
        for (int x = 0; x < nw; ++x) {
            // 64 bits are needed: with a limit of 1, an 11584 x 5793 picture gives k = 5793, and
            // that many squared samples of 255 add up to about 8.6 billion.
            std::uint64_t sum[4] = {};
            for (int sy = y * k; sy < y * k + k; ++sy) {
                const std::uint8_t* p =
                    src.data() +
                    (static_cast<std::size_t>(sy) * width + static_cast<std::size_t>(x) * k) * 4;
                for (int sx = 0; sx < k; ++sx, p += 4)
                    for (int c = 0; c < 4; ++c) sum[c] += p[c];
            }
            const float avgA = static_cast<float>(sum[3]) / samples;
            // With ps2Alpha an average of 64 gives 0.5 and 200 is held at 1.0.
            const float a = ps2Alpha ? std::min(avgA / 128.0f, 1.0f) : avgA / 255.0f;
            std::uint32_t word = toByte(a * 255.0f + 0.5f) << 24;
            for (int c = 0; c < 3; ++c)
                word |= toByte(static_cast<float>(sum[c]) / samples * gain * a) << (8 * c);
            out[static_cast<std::size_t>(y) * nw + x] = word;
        }
    }
    return out;
}

// Shelf-packs a region of (w + 4) x (h + 4); false when the atlas is full.
bool place(int w, int h, int& x, int& y) {
    ImageAtlas& a = imageAtlas;
    if (a.size == 0) {
        a.size = atlasSide;
        a.pixels.assign(static_cast<std::size_t>(atlasSide) * atlasSide, 0);
    }
    const int rw = w + 2 * border, rh = h + 2 * border;
    // A region that doesn't fit the rest of the shelf opens a new one below the tallest region so
    // far. A 100 x 50 picture takes 104 x 54, so the next one on that shelf starts at x = 106.
    if (a.cursorX + rw > a.size) {
        a.cursorX = 0;
        a.cursorY += a.rowHeight;
        a.rowHeight = 0;
    }
    if (rw > a.size || a.cursorY + rh > a.size) return false;
    x = a.cursorX + border;
    y = a.cursorY + border;
    a.cursorX += rw;
    a.rowHeight = std::max(a.rowHeight, rh);
    return true;
}

}  // namespace

Image loadRawImage(const std::filesystem::path& path, int width, int height, int limit,
                   bool ps2Alpha, float gain) {
    if (width < 1 || height < 1 || width > maxRawImageSide || height > maxRawImageSide) return {};
    const std::uint64_t bytes = static_cast<std::uint64_t>(width) * height * 4;
    if (bytes > maxRawImageBytes) return {};
    std::error_code ec;
    const std::uintmax_t fileSize = std::filesystem::file_size(path, ec);
    if (ec || fileSize != bytes) return {};
    std::vector<std::uint8_t> src;
    if (!readExactly(path, src, bytes)) return {};

    const int cap = std::min(std::max(limit, 1), atlasSide - 2 * border);
    const int longest = std::max(width, height);
    // The smallest divisor that brings the longest side down to cap. With cap 512, 1025 gives k =
    // 2 and 512 texels, while 1026 gives k = 3 and 342. Remainder rows and columns are dropped,
    // and a 4000 x 3 picture (k = 8) has no row left.
    const int k = longest / (cap + 1) + 1;
    const int nw = width / k, nh = height / k;
    if (nw == 0 || nh == 0) return {};
    const std::vector<std::uint32_t> texels = shrink(src, width, k, nw, nh, ps2Alpha, gain);

    int x = 0, y = 0;
    if (!place(nw, nh, x, y)) return {};
    ImageAtlas& a = imageAtlas;
    for (int dy = -border; dy < nh + border; ++dy) {
        const int sy = std::clamp(dy, 0, nh - 1);
        std::uint32_t* row = a.pixels.data() + static_cast<std::size_t>(y + dy) * a.size + x;
        for (int dx = -border; dx < nw + border; ++dx)
            row[dx] = texels[static_cast<std::size_t>(sy) * nw + std::clamp(dx, 0, nw - 1)];
    }
    // refreshImageAtlas compares this number with that of its GPU copy, so without the step the
    // new pixels would not be uploaded.
    a.generation += 1;
    const float s = static_cast<float>(a.size);
    Image image;
    image.valid = true;
    image.width = nw;
    image.height = nh;
    image.uv[0] = static_cast<float>(x) / s;
    image.uv[1] = static_cast<float>(y) / s;
    image.uv[2] = static_cast<float>(x + nw) / s;
    image.uv[3] = static_cast<float>(y + nh) / s;
    return image;
}

Image loadImage(const std::filesystem::path& path) {
    std::error_code ec;
    (void)std::filesystem::status(path, ec);
    return {};
}

void drawImageCover(const Image& image, const QuadCorners* mask, Vec2 position, Vec2 size,
                    float focusX, float focusY, float zoom, float alpha) {
    if (!image.valid || !(size.x > 0) || !(size.y > 0)) return;
    const float a = static_cast<float>(image.width) / static_cast<float>(image.height);
    const float b = size.x / size.y;
    // fx and fy are the visible shares of the picture. A 200 x 100 picture in a square box gives
    // fx = 0.5; focusX 0 is then clamped to 0.25, which shows the left half.
    float fx = 1, fy = 1;
    if (a > b)
        fx = b / a;
    else
        fy = a / b;
    const float z = std::max(zoom, 1.0f);
    fx /= z;
    fy /= z;
    const float cx = std::clamp(focusX, fx / 2, 1 - fx / 2);
    const float cy = std::clamp(focusY, fy / 2, 1 - fy / 2);
    const float uw = image.uv[2] - image.uv[0], uh = image.uv[3] - image.uv[1];
    const Rect uv{image.uv[0] + (cx - fx / 2) * uw, image.uv[1] + (cy - fy / 2) * uh,
                  image.uv[0] + (cx + fx / 2) * uw, image.uv[1] + (cy + fy / 2) * uh};
    drawImage(uv, mask, position, size, alpha);
}

void drawImageContain(const Image& image, Vec2 position, Vec2 size, float alpha) {
    if (!image.valid || !(size.x > 0) || !(size.y > 0)) return;
    // The smaller ratio wins, and it may enlarge: 200 x 100 in a 100 x 100 box is drawn at 100 x
    // 50, in a 400 x 400 box at 400 x 200.
    const float s = std::min(size.x / static_cast<float>(image.width),
                             size.y / static_cast<float>(image.height));
    const Vec2 drawn{static_cast<float>(image.width) * s, static_cast<float>(image.height) * s};
    if (!(drawn.x > 0) || !(drawn.y > 0)) return;
    drawImage({image.uv[0], image.uv[1], image.uv[2], image.uv[3]}, nullptr, position, drawn,
              alpha);
}

}  // namespace gfx
