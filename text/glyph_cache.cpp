/*
 * Caches everything needed to draw text: which face has a character, its rasterised variants and
 * their places in the atlas, and pair kerning. A request looks for a stored entry first; on a
 * miss, findGlyph picks the face, the icon painter or FreeType makes the bitmap, and packGlyph
 * copies it into the atlas. Entries hold atlas coordinates, so whoever blanks the atlas must also
 * empty the glyph entries. Answers are stored only once fontsReady is set.
 */
#include "text/glyph_cache.h"

#include "text/glyph_cache_internal.h"
#include "text/icons.h"
#include "text/key_map.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace text {

CacheState caches;

namespace {

constexpr int largestSide = 4096;

int clampInt(int v, int lo, int hi) {
    return std::min(std::max(v, lo), hi);
}

// Doubles the side, keeping every texel where it was.
void growAtlas() {
    // Coordinates are unchanged but the row stride is not, so rows are copied one by one: from
    // side 1024 to 2048, texel (5, 3) moves from index 3077 to 6149. Glyphs already packed stay
    // valid.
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
    a.markAllDirty();
}

}  // namespace

std::size_t glyphCacheSize() {
    // Counts rasterised variants, not entries: one character drawn at two subpixel steps adds 2.
    return caches.glyphs.variants;
}
std::size_t charMapCacheSize() {
    return caches.charMap.size();
}
std::size_t kerningCacheSize() {
    return caches.kerning.size();
}

void resetGlyphCachesForTest() {
    caches.glyphs.clear();
    caches.charMap.clear();
    caches.kerning.clear();
    for (int r = 0; r < fontRoleCount; ++r) {
        caches.asciiKerning[r].reset();
        caches.asciiKerningKnown[r] = false;
    }
    glyphAtlas = GlyphAtlas{};
}

int findGlyph(FontRole role, std::uint32_t codePoint, std::uint16_t& glyphIndex) {
    // The role takes the low 8 bits and the code point the bits above: Mono (4) with 'A' (0x41)
    // gives 0x4104. Size is left out because it does not affect which face has the character.
    const std::uint64_t key =
        (static_cast<std::uint64_t>(role) & 0xFF) | static_cast<std::uint64_t>(codePoint) << 8;
    if (const CharMapEntry* hit = caches.charMap.find(key)) {
        glyphIndex = hit->glyphIndex;
        return hit->face;
    }
    if (!fontsReady) {
        glyphIndex = 0;
        return -1;
    }
    const RoleFaces& row = roleFaces[static_cast<int>(role)];
    // Starts as the primary face with glyph 0, which is what gets stored when no face has the
    // character. That answer is cached too, so the fallbacks are not searched again.
    CharMapEntry entry{row.primary, 0};
    for (int f : {row.primary, row.fallback1, row.fallback2}) {
        if (f < 0) continue;
        const auto gi = static_cast<std::uint16_t>(text::glyphIndex(f, codePoint));
        if (gi != 0) {
            entry = {f, gi};
            break;
        }
    }
    caches.charMap.insert(key, entry);
    glyphIndex = entry.glyphIndex;
    return entry.face;
}

float pairEms(int face, std::uint16_t left, std::uint16_t right) {
    // The face fills bits 0 to 15, the left glyph 16 to 31 and the right glyph 32 to 47, so
    // swapping the pair gives another key.
    const std::uint64_t key = (static_cast<std::uint64_t>(face) & 0xFFFF) |
                              static_cast<std::uint64_t>(left) << 16 |
                              static_cast<std::uint64_t>(right) << 32;
    if (const float* ems = caches.kerning.find(key)) return *ems;
    // Stored in ems, so one value serves all sizes: -100 units at 2000 per em is -0.05, or -1
    // pixel at size 20.
    return caches.kerning.insert(key, glyphKerning(face, left, right) / faces[face].unitsPerEm);
}

AsciiRow& asciiRow(FontRole role, int pixelSize) {
    const int px = clampInt(pixelSize, 1, 511);
    // Rows are allocated on first use, one per role and size, and the clamp keeps the index within
    // 1 to 511.
    std::unique_ptr<AsciiRow>& row = caches.glyphs.ascii[static_cast<int>(role)][px];
    if (!row) row = std::make_unique<AsciiRow>();
    return *row;
}

const GlyphEntry& asciiEntryMiss(AsciiRow& row, FontRole role, int pixelSize, unsigned c) {
    const GlyphEntry& e = glyphEntry(role, pixelSize, c);
    // Before the start the entry is a shared empty one; keeping its address in the row would hide
    // the real glyph later.
    if (!fontsReady) return e;
    row.entries[c] = &e;
    // Stays true once one entry in the row comes from a face with kerning.
    row.kerns = row.kerns || e.kerns;
    return e;
}

float* asciiKerning(FontRole role) {
    const int r = static_cast<int>(role);
    // The known flag separates a role without kerning, whose table stays null, from one not yet
    // examined. It is set only after the start, when the role's faces are final.
    if (!caches.asciiKerningKnown[r] && fontsReady) {
        caches.asciiKerningKnown[r] = true;
        const RoleFaces& row = roleFaces[r];
        bool kerns = false;
        for (int f : {row.primary, row.fallback1, row.fallback2})
            if (f >= 0 && faces[f].hasKerning) kerns = true;
        if (kerns) {
            caches.asciiKerning[r] = std::make_unique<float[]>(128 * 128);
            // NaN marks a pair not yet worked out, since 0 is a valid kerning value.
            std::fill_n(caches.asciiKerning[r].get(), 128 * 128, NAN);
        }
    }
    return caches.asciiKerning[r].get();
}

float asciiPairEmsMiss(float* table, const GlyphEntry& left, unsigned l, const GlyphEntry& right,
                       unsigned r) {
    const bool pair = left.kerns && right.kerns && left.face == right.face;
    // The table is indexed by left * 128 + right, so 'A' (65) and 'V' (86) land at 8406. Pairs
    // that cannot kern store 0, which replaces the NaN.
    return table[l * 128 + r] = pair ? pairEms(left.face, left.glyphIndex, right.glyphIndex) : 0;
}

float kerning(FontRole role, int pixelSize, std::uint32_t left, std::uint32_t right) {
    if (left == 0) return 0;
    std::uint16_t lg = 0, rg = 0;
    const int lf = findGlyph(role, left, lg);
    // Checked before the right character is looked up, so a face without kerning costs one lookup.
    if (lf < 0 || !faces[lf].hasKerning) return 0;
    const int rf = findGlyph(role, right, rg);
    if (lf != rf || lg == 0 || rg == 0) return 0;
    return static_cast<float>(pixelSize) * pairEms(lf, lg, rg);
}

// Fills shelves from left to right and starts a new one below when a row is full. On each early
// return the glyph's bitmap fields are left untouched, so a fresh glyph stays at zero size and
// draws nothing.
void packGlyph(const GlyphBitmap& bitmap, Glyph& g) {
    const int w = bitmap.width, h = bitmap.height;
    if (w <= 0 || h <= 0 || bitmap.coverage.size() < static_cast<std::size_t>(w) * h) return;
    GlyphAtlas& a = glyphAtlas;
    if (a.size <= 0) return;  // no atlas before the fonts start
    for (;;) {
        // At side 1024, a cursor at 1000 and a width of 30 reach 1030, so a new shelf starts one
        // texel below the tallest bitmap of the current one.
        if (a.cursorX + w >= a.size) {
            a.cursorY += a.rowHeight + 1;
            a.cursorX = 0;
            a.rowHeight = 0;
        }
        // The width is tested again because a bitmap wider than the side does not fit even on an
        // empty shelf. After growing, the loop repeats both tests against the new side.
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
    // The extra texel leaves a gap between neighbours, so filtered sampling at an edge does not
    // pick up the next glyph.
    a.cursorX += w + 1;
    a.rowHeight = std::max(a.rowHeight, h);
    a.markDirty(x, y, x + w, y + h);
    g.left = static_cast<std::int16_t>(bitmap.left);
    g.top = static_cast<std::int16_t>(bitmap.top);
    g.width = static_cast<std::int16_t>(w);
    g.height = static_cast<std::int16_t>(h);
    g.atlasX = static_cast<std::uint16_t>(x);
    g.atlasY = static_cast<std::uint16_t>(y);
}

namespace {

// Before the fonts start there is no atlas and no face: caching the empty
// answer would outlive the start.
const GlyphEntry none;

// The miss: the entry (created with its face on first use) with variant
// `step` rasterised and packed. Kept out of the hit path.
[[gnu::noinline]] GlyphEntry& rasterise(FontRole role, int px, std::uint32_t codePoint, int step) {
    const std::uint64_t key = entryKey(role, px, codePoint);
    GlyphEntry* e = caches.glyphs.find(key);
    if (!e) {
        GlyphEntry fresh;
        fresh.face = findGlyph(role, codePoint, fresh.glyphIndex);
        // Glyph 0 is the missing-glyph shape and takes no part in kerning.
        fresh.kerns = fresh.face >= 0 && fresh.glyphIndex != 0 && faces[fresh.face].hasKerning;
        e = &caches.glyphs.add(key, fresh);
    }
    Glyph& g = e->variants[step];
    GlyphBitmap bitmap;
    // A Symbol code point that the icon painter does not draw goes on to the font branch.
    if (role == FontRole::Symbol && rasterizeIcon(codePoint, px, bitmap)) {
        g.advance = static_cast<float>(bitmap.width);
        packGlyph(bitmap, g);
    } else if (e->face >= 0) {
        // One advance for the character's four variants.
        const int known = e->present ? __builtin_ctz(e->present) : -1;
        g.advance = known >= 0 ? e->variants[known].advance
                               : glyphAdvance(e->face, e->glyphIndex) * static_cast<float>(px) /
                                     faces[e->face].unitsPerEm;
        rasterizeGlyph(e->face, e->glyphIndex, step, static_cast<float>(px), caches.scratch);
        packGlyph(caches.scratch, g);
    }
    // Marked present even when nothing was packed, so a blank or unplaced glyph is not rasterised
    // again on each request.
    e->present = static_cast<std::uint8_t>(e->present | 1u << step);
    ++caches.glyphs.variants;
    return *e;
}

}  // namespace

const GlyphEntry& glyphEntryMiss(FontRole role, int px, std::uint32_t codePoint) {
    if (!fontsReady) return none;
    // Makes step 0 alone; the other steps are added to the same entry when glyph() asks for them.
    return rasterise(role, px, codePoint, 0);
}

const Glyph& glyph(FontRole role, int pixelSize, std::uint32_t codePoint, int subpixel) {
    const int px = clampInt(pixelSize, 1, 511);
    const int step = clampInt(subpixel, 0, 3);
    const GlyphEntry* e = caches.glyphs.find(entryKey(role, px, codePoint));
    if (e && e->has(step)) return e->variants[step];
    if (!fontsReady) return none.variants[0];
    return rasterise(role, px, codePoint, step).variants[step];
}

void resetAtlas(int side) {
    GlyphAtlas& a = glyphAtlas;
    a.size = side;
    a.pixels.assign(static_cast<std::size_t>(side) * side, 0);
    // The generation changes even when the side does not, as the old contents are gone.
    a.generation += 1;
    a.cursorX = a.cursorY = a.rowHeight = 0;
    a.markAllDirty();
    gfx::glyphTexture = &a;  // the texture the renderer samples for text
}

void resetAtlasIfNeeded() {
    if (!glyphAtlas.resetNeeded) return;
    glyphAtlas.resetNeeded = false;
    // Entries point at places about to be blanked, so they go first. Glyphs that found no room are
    // dropped as well and get another try.
    caches.glyphs.clear();
    resetAtlas(glyphAtlas.size);
}

void clearGlyphCache() {
    // The character map and kerning caches are kept, since neither depends on pixel size.
    caches.glyphs.clear();
    resetAtlas(glyphAtlas.size > 0 ? glyphAtlas.size : 1024);
}

void emptyGlyphCache() {
    caches.glyphs.clear();
}

}  // namespace text
