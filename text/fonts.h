// Fonts by role: the FreeType library, the opened faces, the role table that
// names each role's face and its fallbacks, and the few per-face operations
// that the glyph cache needs on a miss (character lookup, unscaled advance and
// kerning, rasterising one glyph).
//
// UI thread only. Start-up fails only when FreeType or fontconfig cannot
// start or no face at all is found for Body; every other missing face falls
// back through the role table. A glyph that cannot be loaded rasterises to an
// empty bitmap with an advance of 0; nothing here throws or reports per glyph.
#pragma once

#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_FaceRec_* FT_Face;

namespace text {

enum class FontRole : std::uint8_t {
    Body = 0,
    Strong = 1,
    Display = 2,
    Symbol = 3,
    Mono = 4,
    Brand = 5
};
inline constexpr int fontRoleCount = 6;

// One row of a family list; `family` may be a generic name ("sans-serif",
// "serif", "monospace", "sans", "mono"), which accepts whatever fontconfig
// substitutes. `weight` is an OpenType weight (100..900).
struct FamilyCandidate {
    const char* family;
    std::int32_t weight;
};

// The family lists, tried top to bottom. Display and the brand lists end
// without a generic row, so those roles can be missing and borrow a face.
inline constexpr FamilyCandidate bodyFamilies[] = {
    {"Inter", 400},  {"Cantarell", 400},   {"Noto Sans", 400},
    {"Ubuntu", 400}, {"DejaVu Sans", 400}, {"sans-serif", 400},
};
inline constexpr FamilyCandidate strongFamilies[] = {
    {"Inter", 600},  {"Cantarell", 600},   {"Noto Sans", 600},
    {"Ubuntu", 500}, {"DejaVu Sans", 700}, {"sans-serif", 600},
};
inline constexpr FamilyCandidate displayFamilies[] = {
    {"Bahnschrift", 600},       {"Barlow Semi Condensed", 600},
    {"Noto Sans Display", 600}, {"Noto Sans", 600},
    {"Cantarell", 700},
};
inline constexpr FamilyCandidate monoFamilies[] = {
    {"Cascadia Mono", 400},    {"JetBrains Mono", 400}, {"Noto Sans Mono", 400},
    {"DejaVu Sans Mono", 400}, {"monospace", 400},
};
inline constexpr FamilyCandidate symbolFamilies[] = {
    {"Noto Sans Symbols 2", 400},
    {"DejaVu Sans", 400},
};
inline constexpr FamilyCandidate brandFamilies[] = {
    {"Trumpeter", 900},
    {"Trumpeter Black", 400},
    {"Trumpeter Bl", 400},
};
inline constexpr FamilyCandidate brandFallbackFamilies[] = {
    {"Impact", 400}, {"Haettenschweiler", 400}, {"DIN Condensed", 700},
    {"Anton", 400},  {"Oswald", 700},
};

// In font units; `descender` positive below the baseline.
struct FaceMetrics {
    float unitsPerEm = 0;
    float ascender = 0;
    float descender = 0;
    float lineGap = 0;
    float capHeight = 0;
};

// One opened face with its metrics, computed once when it is added.
struct FontFace : FaceMetrics {
    FT_Face face = nullptr;       // owned; released at shut-down
    bool hasKerning = false;      // the face has a legacy kern table
    float currentPixelSize = -1;  // the size last set on the face, -1 for none
};

// One role's faces (numbers index `faces`; -1 means none) and the metrics of
// its primary face, which the widgets read directly.
struct RoleFaces : FaceMetrics {
    std::int32_t primary = -1;
    std::int32_t fallback1 = -1;
    std::int32_t fallback2 = -1;
};

// Metrics of a role at a pixel size, in whole pixels.
struct Metrics {
    float ascent = 0;
    float descent = 0;
    float lineHeight = 0;
    float capHeight = 0;
};

// A rasterised glyph: `top` is from the baseline to the top row, y down (so
// negative for ink above the baseline); coverage rows top to bottom.
struct GlyphBitmap {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::vector<std::uint8_t> coverage;
};

extern FT_Library ftLibrary;
extern std::vector<FontFace> faces;
extern RoleFaces roleFaces[fontRoleCount];
extern bool brandFound;
extern bool fontsReady;

// The pixel size every text operation uses: trunc(size + 0.5) in 1..511.
// Inline (below), as metrics(): widgets ask for them several times a frame.
int pixelSize(float size);

// Starts FreeType and fontconfig, finds every role's faces and resets the
// glyph atlas to 1024. False with `error` set (English) on failure.
bool initFonts(std::string& error);
// Empties the glyph cache, releases every face and the library.
void shutdownFonts();
const char* fontBackendName();
// False only for Brand when no real brand face was found.
bool roleAvailable(FontRole role);
Metrics metrics(FontRole role, float size);

// The first candidate that fontconfig really has (named families must match
// by name), opened and added; -1 when none.
int findSystemFont(std::span<const FamilyCandidate> list);
// Takes ownership of the face; returns its face number.
int addFace(FT_Face face);
// Face 0 of the file, added; -1 when FreeType cannot open it.
int loadFontFile(const char* path);
FaceMetrics faceMetrics(int face);
unsigned glyphIndex(int face, std::uint32_t codePoint);
// Unscaled, unhinted advance in font units, from the metrics tables where
// the format has them; 0 when the glyph cannot be loaded.
float glyphAdvance(int face, unsigned glyph);
// Unscaled kerning in font units; 0 without kerning data or on error.
float glyphKerning(int face, unsigned left, unsigned right);
// Light-hinted grey rendering shifted right by subpixel / 4 pixel; an empty
// bitmap for a glyph without ink or on any error.
GlyphBitmap rasterizeGlyph(int face, unsigned glyph, int subpixel, float pixelSize);
// The same into `out`, whose storage is reused (a cache miss allocates nothing).
void rasterizeGlyph(int face, unsigned glyph, int subpixel, float pixelSize, GlyphBitmap& out);

inline int pixelSize(float size) {
    // Compare as floats first so that huge or NaN sizes cannot overflow the cast.
    const float rounded = size + 0.5f;
    if (!(rounded >= 1.0f)) return 1;
    if (rounded >= 511.0f) return 511;
    return static_cast<int>(rounded);
}

inline Metrics metrics(FontRole role, float size) {
    const RoleFaces& row = roleFaces[static_cast<int>(role)];
    if (row.unitsPerEm <= 0) return {};
    const float s = static_cast<float>(pixelSize(size)) / row.unitsPerEm;
    return {std::ceil(row.ascender * s), std::ceil(row.descender * s),
            std::ceil((row.ascender + row.descender + row.lineGap) * s),
            std::ceil(row.capHeight * s)};
}

}  // namespace text
