// The glyph cache's state record with the lookup layout makes per character
// (inline), and the cache's test hooks; only the text module and its tests
// include this.
#pragma once

#include "text/glyph_cache.h"
#include "text/key_map.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace text {

// One role, pixel size and code point: the face and glyph index its
// character maps to, so that layout can kern neighbours without asking the
// character-map cache again, and its four quarter-pixel variants, each
// rasterised on first use. One probe finds every variant of a character.
struct GlyphEntry {
    Glyph variants[4];
    std::int32_t face = -1;
    std::uint16_t glyphIndex = 0;
    std::uint8_t present = 0;  // bit n: variant n is rasterised and packed
    bool kerns = false;        // a real glyph of a face with kerning data

    bool has(int subpixel) const { return (present >> subpixel & 1) != 0; }
};

inline constexpr std::size_t glyphBlockSize = 1024;

// The ASCII characters of one role and pixel size, found without a probe:
// each entry (variant 0 ready) once it has been asked for.
struct AsciiRow {
    const GlyphEntry* entries[128] = {};
    bool kerns = false;  // one of the entries kerns: else no pair of them does
};

// Entries live in fixed blocks that never move, so references stay valid
// while the index grows; the index maps a key to its entry.
struct GlyphStore {
    KeyMap<GlyphEntry*> index;
    std::vector<std::unique_ptr<GlyphEntry[]>> blocks;
    std::size_t count = 0;
    std::size_t variants = 0;  // rasterised variants over all entries
    // By role and pixel size; they point into the blocks, so they go with them.
    std::unique_ptr<AsciiRow> ascii[fontRoleCount][512];

    GlyphEntry& at(std::uint32_t n) { return blocks[n / glyphBlockSize][n % glyphBlockSize]; }

    GlyphEntry* find(std::uint64_t key) {
        GlyphEntry* const* e = index.find(key);
        return e ? *e : nullptr;
    }

    GlyphEntry& add(std::uint64_t key, const GlyphEntry& g) {
        if (count == blocks.size() * glyphBlockSize)
            blocks.push_back(std::make_unique<GlyphEntry[]>(glyphBlockSize));
        const auto n = static_cast<std::uint32_t>(count++);
        GlyphEntry& e = at(n);
        e = g;
        index.insert(key, &e);
        return e;
    }

    void clear() {
        index.clear();
        blocks.clear();
        count = 0;
        variants = 0;
        for (auto& role : ascii)
            for (std::unique_ptr<AsciiRow>& row : role) row.reset();
    }
};

// The three caches: the module's state record.
struct CacheState {
    GlyphStore glyphs;
    KeyMap<CharMapEntry> charMap;
    KeyMap<float> kerning;  // in ems
    // By role, the kerning of every ASCII pair in ems (NaN until asked), or
    // none when no face of the role has kerning data; with `charMap`, since
    // both follow the role's faces.
    std::unique_ptr<float[]> asciiKerning[fontRoleCount];
    bool asciiKerningKnown[fontRoleCount] = {};
    GlyphBitmap scratch;  // a miss's bitmap, its storage kept for the next
};

extern CacheState caches;

// Every variant of a character under one key: role (bits 0-3), pixel size
// (bits 4-12), code point from bit 13.
inline std::uint64_t entryKey(FontRole role, int px, std::uint32_t codePoint) {
    return (static_cast<std::uint64_t>(role) & 0xF) | static_cast<std::uint64_t>(px) << 4 |
           static_cast<std::uint64_t>(codePoint) << 13;
}

// glyphEntry's miss, out of line: rasterises variant 0 (before the fonts
// start it returns an empty entry and caches nothing).
const GlyphEntry& glyphEntryMiss(FontRole role, int px, std::uint32_t codePoint);

// The entry with variant 0 (the one that carries the advance) ready. Inline,
// since layout asks once per character: a hit is one probe and no call.
inline const GlyphEntry& glyphEntry(FontRole role, int pixelSize, std::uint32_t codePoint) {
    const int px = pixelSize < 1 ? 1 : pixelSize > 511 ? 511 : pixelSize;
    const GlyphEntry* e = caches.glyphs.find(entryKey(role, px, codePoint));
    return e && e->has(0) ? *e : glyphEntryMiss(role, px, codePoint);
}
// Variant `subpixel` of the entry's character, rasterised when missing; a
// step outside 0..3 (from a pen that is not a number) is clamped by glyph().
inline const Glyph& variant(const GlyphEntry& e, FontRole role, int pixelSize,
                            std::uint32_t codePoint, int subpixel) {
    if (static_cast<unsigned>(subpixel) < 4 && e.has(subpixel)) return e.variants[subpixel];
    return glyph(role, pixelSize, codePoint, subpixel);
}

// The row of the role and pixel size (1..511), made on first use.
AsciiRow& asciiRow(FontRole role, int pixelSize);
// The miss of asciiEntry: glyphEntry, kept in the row once the fonts run.
const GlyphEntry& asciiEntryMiss(AsciiRow& row, FontRole role, int pixelSize, unsigned c);
// glyphEntry for an ASCII character `c` through its row.
inline const GlyphEntry& asciiEntry(AsciiRow& row, FontRole role, int pixelSize, unsigned c) {
    const GlyphEntry* e = row.entries[c];
    return e ? *e : asciiEntryMiss(row, role, pixelSize, c);
}
// The role's ASCII pair table (128 x 128, left major), null when no face of
// the role kerns (every pair is then 0).
float* asciiKerning(FontRole role);
// The pair's value for the table: what entryKerning gives divided by the
// pixel size, worked out and kept.
float asciiPairEmsMiss(float* table, const GlyphEntry& left, unsigned l, const GlyphEntry& right,
                       unsigned r);

// The pair's kerning in ems; for entryKerning once both entries can kern.
float pairEms(int face, std::uint16_t left, std::uint16_t right);
// The same value as kerning() for the two entries' code points; `left` null
// for nothing before.
inline float entryKerning(int pixelSize, const GlyphEntry* left, const GlyphEntry& right) {
    if (!left || !left->kerns || !right.kerns || left->face != right.face) return 0;
    return static_cast<float>(pixelSize) * pairEms(left->face, left->glyphIndex, right.glyphIndex);
}

// entryKerning for two ASCII neighbours through the role's pair table.
inline float asciiKerningOf(int pixelSize, float* table, const GlyphEntry& left, unsigned l,
                            const GlyphEntry& right, unsigned r) {
    float ems = table[l * 128 + r];
    if (ems != ems) ems = asciiPairEmsMiss(table, left, l, right, r);
    return static_cast<float>(pixelSize) * ems;
}

// Glyph variants rasterised (role, size, step and code point each count).
std::size_t glyphCacheSize();
std::size_t charMapCacheSize();
std::size_t kerningCacheSize();
// Empties all three caches and returns the atlas record to its zero state.
void resetGlyphCachesForTest();

}  // namespace text
