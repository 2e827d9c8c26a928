#include "text/glyph_cache.h"

#include "text/glyph_cache_internal.h"
#include "text/icons.h"
#include "text/key_map.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace text {

namespace {

constexpr int largestSide = 4096;
constexpr std::size_t blockSize = 1024;

// Entries live in fixed blocks that never move, so references stay valid
// while the index grows; the index maps a key to an entry's number.
struct GlyphStore {
    KeyMap<std::uint32_t> index;
    std::vector<std::unique_ptr<GlyphEntry[]>> blocks;
    std::size_t count = 0;
    std::size_t variants = 0;  // rasterised variants over all entries

    GlyphEntry& at(std::uint32_t n) { return blocks[n / blockSize][n % blockSize]; }

    GlyphEntry* find(std::uint64_t key) {
        const std::uint32_t* n = index.find(key);
        return n ? &at(*n) : nullptr;
    }

    GlyphEntry& add(std::uint64_t key, const GlyphEntry& g) {
        if (count == blocks.size() * blockSize)
            blocks.push_back(std::make_unique<GlyphEntry[]>(blockSize));
        const auto n = static_cast<std::uint32_t>(count++);
        at(n) = g;
        index.insert(key, n);
        return at(n);
    }

    void clear() {
        index.clear();
        blocks.clear();
        count = 0;
        variants = 0;
    }
};

struct CacheState {
    GlyphStore glyphs;
    KeyMap<CharMapEntry> charMap;
    KeyMap<float> kerning;  // in ems
};

CacheState cache;

int clampInt(int v, int lo, int hi) {
    return std::min(std::max(v, lo), hi);
}

void growDirty(int x0, int y0, int x1, int y1) {
    GlyphAtlas& a = glyphAtlas;
    a.dirtyX0 = std::min(a.dirtyX0, x0);
    a.dirtyY0 = std::min(a.dirtyY0, y0);
    a.dirtyX1 = std::max(a.dirtyX1, x1);
    a.dirtyY1 = std::max(a.dirtyY1, y1);
}

// Doubles the side, keeping every texel where it was.
void growAtlas() {
    GlyphAtlas& a = glyphAtlas;
    const int oldSide = a.size;
    const int side = oldSide * 2;
    std::vector<std::uint8_t> bigger(static_cast<std::size_t>(side) * side, 0);
    for (int y = 0; y < oldSide; ++y)
        std::memcpy(bigger.data() + static_cast<std::size_t>(y) * side,
                    a.pixels.data() + static_cast<std::size_t>(y) * oldSide,
                    static_cast<std::size_t>(oldSide));
    a.pixels.swap(bigger);
    a.size = side;
    a.generation += 1;
    a.dirtyX0 = a.dirtyY0 = 0;
    a.dirtyX1 = a.dirtyY1 = side;
}

}  // namespace

std::size_t glyphCacheSize() {
    return cache.glyphs.variants;
}
std::size_t charMapCacheSize() {
    return cache.charMap.size();
}
std::size_t kerningCacheSize() {
    return cache.kerning.size();
}

void resetGlyphCachesForTest() {
    cache.glyphs.clear();
    cache.charMap.clear();
    cache.kerning.clear();
    glyphAtlas = GlyphAtlas{};
}

int findGlyph(FontRole role, std::uint32_t codePoint, std::uint16_t& glyphIndex) {
    const std::uint64_t key =
        (static_cast<std::uint64_t>(role) & 0xFF) | static_cast<std::uint64_t>(codePoint) << 8;
    if (const CharMapEntry* hit = cache.charMap.find(key)) {
        glyphIndex = hit->glyphIndex;
        return hit->face;
    }
    if (!fontsReady) {
        glyphIndex = 0;
        return -1;
    }
    const RoleFaces& row = roleFaces[static_cast<int>(role)];
    CharMapEntry entry{row.primary, 0};
    for (int f : {row.primary, row.fallback1, row.fallback2}) {
        if (f < 0) continue;
        const auto gi = static_cast<std::uint16_t>(text::glyphIndex(f, codePoint));
        if (gi != 0) {
            entry = {f, gi};
            break;
        }
    }
    cache.charMap.insert(key, entry);
    glyphIndex = entry.glyphIndex;
    return entry.face;
}

float pairEms(int face, std::uint16_t left, std::uint16_t right) {
    const std::uint64_t key = (static_cast<std::uint64_t>(face) & 0xFFFF) |
                              static_cast<std::uint64_t>(left) << 16 |
                              static_cast<std::uint64_t>(right) << 32;
    if (const float* ems = cache.kerning.find(key)) return *ems;
    return cache.kerning.insert(key, glyphKerning(face, left, right) / faces[face].unitsPerEm);
}

float kerning(FontRole role, int pixelSize, std::uint32_t left, std::uint32_t right) {
    if (left == 0) return 0;
    std::uint16_t lg = 0, rg = 0;
    const int lf = findGlyph(role, left, lg);
    if (lf < 0 || !faces[lf].hasKerning) return 0;
    const int rf = findGlyph(role, right, rg);
    if (lf != rf || lg == 0 || rg == 0) return 0;
    return static_cast<float>(pixelSize) * pairEms(lf, lg, rg);
}

void packGlyph(const GlyphBitmap& bitmap, Glyph& g) {
    const int w = bitmap.width, h = bitmap.height;
    if (w <= 0 || h <= 0 || bitmap.coverage.size() < static_cast<std::size_t>(w) * h) return;
    GlyphAtlas& a = glyphAtlas;
    if (a.size <= 0) return;  // no atlas before the fonts start
    for (;;) {
        if (a.cursorX + w >= a.size) {
            a.cursorY += a.rowHeight + 1;
            a.cursorX = 0;
            a.rowHeight = 0;
        }
        if (w < a.size && a.cursorY + h < a.size) break;
        if (a.size >= largestSide) {
            a.resetNeeded = true;
            return;
        }
        growAtlas();
    }
    const int x = a.cursorX, y = a.cursorY;
    for (int row = 0; row < h; ++row)
        std::memcpy(a.pixels.data() + static_cast<std::size_t>(y + row) * a.size + x,
                    bitmap.coverage.data() + static_cast<std::size_t>(row) * w,
                    static_cast<std::size_t>(w));
    a.cursorX += w + 1;
    a.rowHeight = std::max(a.rowHeight, h);
    growDirty(x, y, x + w, y + h);
    g.left = static_cast<std::int16_t>(bitmap.left);
    g.top = static_cast<std::int16_t>(bitmap.top);
    g.width = static_cast<std::int16_t>(w);
    g.height = static_cast<std::int16_t>(h);
    g.atlasX = static_cast<std::uint16_t>(x);
    g.atlasY = static_cast<std::uint16_t>(y);
}

namespace {

// Every variant of a character under one key: role (bits 0-3), pixel size
// (bits 4-12), code point from bit 13.
std::uint64_t entryKey(FontRole role, int px, std::uint32_t codePoint) {
    return (static_cast<std::uint64_t>(role) & 0xF) | static_cast<std::uint64_t>(px) << 4 |
           static_cast<std::uint64_t>(codePoint) << 13;
}

// Before the fonts start there is no atlas and no face: caching the empty
// answer would outlive the start.
const GlyphEntry none;

// The miss: the entry (created with its face on first use) with variant
// `step` rasterised and packed. Kept out of the hit path.
[[gnu::noinline]] GlyphEntry& rasterise(FontRole role, int px, std::uint32_t codePoint, int step) {
    const std::uint64_t key = entryKey(role, px, codePoint);
    GlyphEntry* e = cache.glyphs.find(key);
    if (!e) {
        GlyphEntry fresh;
        fresh.face = findGlyph(role, codePoint, fresh.glyphIndex);
        fresh.kerns = fresh.face >= 0 && fresh.glyphIndex != 0 && faces[fresh.face].hasKerning;
        e = &cache.glyphs.add(key, fresh);
    }
    Glyph& g = e->variants[step];
    GlyphBitmap bitmap;
    if (role == FontRole::Symbol && rasterizeIcon(codePoint, px, bitmap)) {
        g.advance = static_cast<float>(bitmap.width);
        packGlyph(bitmap, g);
    } else if (e->face >= 0) {
        g.advance = glyphAdvance(e->face, e->glyphIndex) * static_cast<float>(px) /
                    faces[e->face].unitsPerEm;
        packGlyph(rasterizeGlyph(e->face, e->glyphIndex, step, static_cast<float>(px)), g);
    }
    e->present = static_cast<std::uint8_t>(e->present | 1u << step);
    ++cache.glyphs.variants;
    return *e;
}

}  // namespace

const GlyphEntry& glyphEntry(FontRole role, int pixelSize, std::uint32_t codePoint) {
    const int px = clampInt(pixelSize, 1, 511);
    const GlyphEntry* e = cache.glyphs.find(entryKey(role, px, codePoint));
    if (e && e->has(0)) return *e;
    if (!fontsReady) return none;
    return rasterise(role, px, codePoint, 0);
}

const Glyph& glyph(FontRole role, int pixelSize, std::uint32_t codePoint, int subpixel) {
    const int px = clampInt(pixelSize, 1, 511);
    const int step = clampInt(subpixel, 0, 3);
    const GlyphEntry* e = cache.glyphs.find(entryKey(role, px, codePoint));
    if (e && e->has(step)) return e->variants[step];
    if (!fontsReady) return none.variants[0];
    return rasterise(role, px, codePoint, step).variants[step];
}

void resetAtlas(int side) {
    GlyphAtlas& a = glyphAtlas;
    a.size = side;
    a.pixels.assign(static_cast<std::size_t>(side) * side, 0);
    a.generation += 1;
    a.cursorX = a.cursorY = a.rowHeight = 0;
    a.dirtyX0 = a.dirtyY0 = 0;
    a.dirtyX1 = a.dirtyY1 = side;
}

void resetAtlasIfNeeded() {
    if (!glyphAtlas.resetNeeded) return;
    glyphAtlas.resetNeeded = false;
    cache.glyphs.clear();
    resetAtlas(glyphAtlas.size);
}

void clearGlyphCache() {
    cache.glyphs.clear();
    resetAtlas(glyphAtlas.size > 0 ? glyphAtlas.size : 1024);
}

void emptyGlyphCache() {
    cache.glyphs.clear();
}

}  // namespace text
