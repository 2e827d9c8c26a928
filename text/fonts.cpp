/*
 * Turns font roles into opened FreeType faces and answers per-face questions about glyphs.
 * initFonts asks fontconfig for each family list in turn, reads the matched files into memory,
 * opens them as faces and fills the role table with face numbers. From then on the glyph cache
 * passes those numbers to the lookup, advance, kerning and rasterising functions, which return
 * zero or an empty result for a number out of range. The face list, the file bytes and the library
 * share one lifetime that ends in shutdownFonts.
 */
#include "text/fonts.h"

#include "platform/fileio.h"
#include "text/fonts_internal.h"
#include "text/glyph_cache.h"
#include "text/glyph_cache_internal.h"

#include <fontconfig/fontconfig.h>
#include <strings.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

// FreeType's headers are named by macros of ft2build.h.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

namespace text {

FT_Library ftLibrary = nullptr;
// A face number is a position in this vector. Faces are appended and dropped all together at
// shut-down, so a number keeps its meaning in between.
std::vector<FontFace> faces;
RoleFaces roleFaces[fontRoleCount];
bool brandFound = false;
// Set as the last step of initFonts. The glyph cache tests it so that answers given before the
// faces exist are not remembered.
bool fontsReady = false;

namespace {

bool isGeneric(const char* family) {
    static constexpr const char* generic[] = {"sans-serif", "serif", "monospace", "sans", "mono"};
    for (const char* g : generic)
        if (strcasecmp(family, g) == 0) return true;
    return false;
}

// True when one of the match's family names is `family`: fontconfig answers
// every query with its best font, which for an absent family is another one.
bool matchHasFamily(FcPattern* match, const char* family) {
    FcChar8* value = nullptr;
    // A font can carry several family names, for instance one per language, so the index runs
    // until fontconfig reports no further value.
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &value) == FcResultMatch; ++i)
        if (strcasecmp(reinterpret_cast<const char*>(value), family) == 0) return true;
    return false;
}

// The bytes of every opened font file: FreeType reads a memory face in
// place, so they live as long as the faces.
std::vector<std::unique_ptr<std::string>> fontFiles;

// Larger than any font a role would use; a bound on what a file may cost.
constexpr std::size_t kMaxFontFileBytes = std::size_t(64) << 20;

// A face from a font file read through the bounded reader: a FIFO or a
// device in the file's place is refused instead of blocking the start.
int openFontFile(const char* path, FT_Long index) {
    // The string sits behind a pointer so that its data keeps its address when fontFiles grows and
    // moves its elements; the face goes on reading from that address.
    auto bytes = std::make_unique<std::string>();
    std::string error;
    if (!ftLibrary || platform::readRegularFile(path, *bytes, error, kMaxFontFileBytes) !=
                          platform::ReadStatus::Ok)
        return -1;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(ftLibrary, reinterpret_cast<const FT_Byte*>(bytes->data()),
                           static_cast<FT_Long>(bytes->size()), index, &face) != 0)
        return -1;
    // The bytes are kept only once a face depends on them. On the failure returns above, the local
    // pointer frees them.
    fontFiles.push_back(std::move(bytes));
    return addFace(face);
}

int openMatch(FcPattern* match) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch) return -1;
    int index = 0;
    // A collection file holds several faces and the index picks one; a match without an index
    // means the first.
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
    return openFontFile(reinterpret_cast<const char*>(file), index);
}

int tryCandidate(const FamilyCandidate& row) {
    FcPattern* query = FcPatternCreate();
    if (!query) return -1;
    FcPatternAddString(query, FC_FAMILY, reinterpret_cast<const FcChar8*>(row.family));
    // The lists use the OpenType scale and fontconfig has its own, so the weight is converted: 400
    // becomes 80.
    FcPatternAddInteger(query, FC_WEIGHT, FcWeightFromOpenType(row.weight));
    FcPatternAddInteger(query, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddBool(query, FC_SCALABLE, FcTrue);
    // FcFontMatch expects a query that has been through both substitutions: first the
    // configuration's rules, then defaults for whatever is still unset.
    FcConfigSubstitute(nullptr, query, FcMatchPattern);
    FcDefaultSubstitute(query);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, query, &result);
    FcPatternDestroy(query);
    if (!match) return -1;
    int face = -1;
    // The file name read by openMatch belongs to the match, so the face is opened before the match
    // is destroyed.
    if (isGeneric(row.family) || matchHasFamily(match, row.family)) face = openMatch(match);
    FcPatternDestroy(match);
    return face;
}

int firstFound(std::initializer_list<int> candidates) {
    // Face 0 is a valid number, so the test is for non-negative rather than non-zero.
    for (int f : candidates)
        if (f >= 0) return f;
    return -1;
}

void fillRole(FontRole role, int primary, int fallback1, int fallback2) {
    RoleFaces& row = roleFaces[static_cast<int>(role)];
    row.primary = primary;
    row.fallback1 = fallback1;
    row.fallback2 = fallback2;
    // Assigns just the metrics base of the row and leaves the three face numbers alone. A primary
    // of -1 gives all-zero metrics, for which metrics() returns zeros.
    static_cast<FaceMetrics&>(row) = faceMetrics(primary);
}

void setPixelSize(FontFace& f, float size) {
    // The face remembers its last size, so a run of glyphs at one size sets it once.
    if (f.currentPixelSize == size) return;
    // FreeType takes 26.6 fixed-point points, and at 72 dpi a point is a pixel: 16 pixels become
    // 1024. The zero width means the same as the height.
    FT_Set_Char_Size(f.face, 0, static_cast<FT_F26Dot6>(std::lround(size * 64.0f)), 72, 72);
    f.currentPixelSize = size;
}

bool validFace(int face) {
    return face >= 0 && static_cast<std::size_t>(face) < faces.size();
}

}  // namespace

int findSystemFont(std::span<const FamilyCandidate> list) {
    for (const FamilyCandidate& row : list) {
        const int face = tryCandidate(row);
        if (face >= 0) return face;
    }
    return -1;
}

int addFace(FT_Face face) {
    FontFace f;
    f.face = face;
    // A face that is not scalable reports 0 units; 1000 keeps later divisions by unitsPerEm
    // defined.
    f.unitsPerEm = face->units_per_EM ? static_cast<float>(face->units_per_EM) : 1000.0f;
    f.ascender = static_cast<float>(face->ascender);
    // FreeType gives the descender as negative below the baseline, so -500 is stored as 500.
    f.descender = -static_cast<float>(face->descender);
    // The height is the distance between baselines, so the gap is what remains: 2500 - 1900 - 500
    // = 100. A height smaller than the sum counts as no gap.
    f.lineGap = std::max(0.0f, static_cast<float>(face->height) - f.ascender - f.descender);
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // The cap height field exists from version 2 of the OS/2 table. Without a usable value, 0.7 of
    // the ascender stands in, so 1000 gives 700.
    if (os2 && os2->version >= 2 && os2->sCapHeight > 0)
        f.capHeight = static_cast<float>(os2->sCapHeight);
    else
        f.capHeight = 0.7f * f.ascender;
    f.hasKerning = FT_HAS_KERNING(face);
    faces.push_back(f);
    return static_cast<int>(faces.size()) - 1;
}

int loadFontFile(const char* path) {
    return openFontFile(path, 0);
}

FaceMetrics faceMetrics(int face) {
    if (!validFace(face)) return {};
    return faces[face];
}

bool initFonts(std::string& error) {
    // A library left over from an earlier failed start is reused.
    if (!ftLibrary && FT_Init_FreeType(&ftLibrary) != 0) {
        ftLibrary = nullptr;
        error = "FreeType could not start";
        return false;
    }
    if (!FcInit()) {
        error = "fontconfig could not read the system's fonts";
        return false;
    }
    const int body = findSystemFont(bodyFamilies);
    const int strong = findSystemFont(strongFamilies);
    const int display = findSystemFont(displayFamilies);
    const int mono = findSystemFont(monoFamilies);
    const int symbol = findSystemFont(symbolFamilies);
    int brand = findSystemFont(brandFamilies);
    const char* brandFile = std::getenv("PCT_BRAND_FONT");
    // The file named by the environment variable is tried only when no installed brand family was
    // found.
    if (brand < 0 && brandFile && *brandFile) brand = loadFontFile(brandFile);
    // Recorded before the fallback list is tried, so a borrowed face does not make roleAvailable
    // report the brand as present.
    brandFound = brand >= 0;
    if (brand < 0) brand = findSystemFont(brandFallbackFamilies);
    if (body < 0) {
        error = "no usable system font";
        return false;
    }
    fillRole(FontRole::Body, body, symbol, -1);
    fillRole(FontRole::Strong, firstFound({strong, body}), body, symbol);
    // With display -1, strong 1 and body 0, this role draws with face 1 and falls back to face 0.
    // A symbol of -1 is simply skipped by findGlyph.
    fillRole(FontRole::Display, firstFound({display, strong, body}), body, symbol);
    fillRole(FontRole::Symbol, firstFound({symbol, body}), symbol, body);
    fillRole(FontRole::Mono, firstFound({mono, body}), body, symbol);
    fillRole(FontRole::Brand, firstFound({brand, display, strong, body}),
             firstFound({display, body}), body);
    // The atlas must have a side before fontsReady lets glyphs through, since packGlyph drops
    // bitmaps while the side is 0.
    resetAtlas(1024);
    fontsReady = true;
    return true;
}

void shutdownFonts() {
    emptyGlyphCache();
    // Faces go before the bytes they read from and before the library, because FT_Done_FreeType
    // would also release faces that are still open.
    for (FontFace& f : faces) FT_Done_Face(f.face);
    faces.clear();
    fontFiles.clear();
    if (ftLibrary) FT_Done_FreeType(ftLibrary);
    ftLibrary = nullptr;
    fontsReady = false;
}

void resetFontsForTest() {
    shutdownFonts();
    FcFini();
    // shutdownFonts leaves the role table and brandFound as they were, so both are cleared here.
    for (RoleFaces& row : roleFaces) row = RoleFaces{};
    brandFound = false;
    resetGlyphCachesForTest();
}

std::string faceFamily(int face) {
    if (!validFace(face) || !faces[face].face->family_name) return {};
    return faces[face].face->family_name;
}

std::string faceStyle(int face) {
    if (!validFace(face) || !faces[face].face->style_name) return {};
    return faces[face].face->style_name;
}

const char* fontBackendName() {
    return "FreeType";
}

bool roleAvailable(FontRole role) {
    return role != FontRole::Brand || brandFound;
}

unsigned glyphIndex(int face, std::uint32_t codePoint) {
    if (!validFace(face)) return 0;
    // FreeType answers 0 for a character the face lacks, which findGlyph takes as the signal to
    // try the next fallback.
    return FT_Get_Char_Index(faces[face].face, codePoint);
}

float glyphAdvance(int face, unsigned glyph) {
    if (!validFace(face)) return 0;
    // Read from the metrics tables where the format allows, without loading
    // the glyph (the value is the unscaled load's advance).
    FT_Fixed advance = 0;
    if (FT_Get_Advance(faces[face].face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING, &advance) !=
        0)
        return 0;
    return static_cast<float>(advance);
}

float glyphKerning(int face, unsigned left, unsigned right) {
    if (!validFace(face) || !faces[face].hasKerning) return 0;
    FT_Vector k{};
    if (FT_Get_Kerning(faces[face].face, left, right, FT_KERNING_UNSCALED, &k) != 0) return 0;
    // Only the horizontal part is used; a negative value draws the pair closer together.
    return static_cast<float>(k.x);
}

GlyphBitmap rasterizeGlyph(int face, unsigned glyph, int subpixel, float pixelSize) {
    GlyphBitmap out;
    rasterizeGlyph(face, glyph, subpixel, pixelSize, out);
    return out;
}

void rasterizeGlyph(int face, unsigned glyph, int subpixel, float pixelSize, GlyphBitmap& out) {
    // Cleared before any early return, so a reused bitmap never shows the previous glyph. clear()
    // keeps the vector's capacity for the next one.
    out.width = out.height = out.left = out.top = 0;
    out.coverage.clear();
    if (!validFace(face)) return;
    FontFace& ff = faces[face];
    setPixelSize(ff, pixelSize);
    FT_Face f = ff.face;
    if (FT_Load_Glyph(f, glyph, FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP) != 0) return;
    // Outline coordinates are in 1/64 pixel, so one step is 16 and step 3 shifts by 48/64, or 0.75
    // pixel. The shift comes before rendering so that it changes the coverage itself.
    if (f->glyph->format == FT_GLYPH_FORMAT_OUTLINE)
        FT_Outline_Translate(&f->glyph->outline, (subpixel & 3) * 16, 0);
    if (FT_Render_Glyph(f->glyph, FT_RENDER_MODE_LIGHT) != 0) return;
    const FT_Bitmap& bm = f->glyph->bitmap;
    if (bm.pixel_mode != FT_PIXEL_MODE_GRAY || bm.width == 0 || bm.rows == 0) return;
    out.width = static_cast<std::int32_t>(bm.width);
    out.height = static_cast<std::int32_t>(bm.rows);
    out.left = f->glyph->bitmap_left;
    // FreeType measures the top upward from the baseline, so 12 rows above it becomes -12.
    out.top = -f->glyph->bitmap_top;
    out.coverage.resize(static_cast<std::size_t>(out.width) * out.height);
    const int pitch = bm.pitch;
    // A negative pitch stores rows bottom-up and points `buffer` at the
    // last stored row; stepping by the pitch reads top to bottom either way.
    const unsigned char* row = pitch >= 0 ? bm.buffer : bm.buffer - pitch * (out.height - 1);
    for (int y = 0; y < out.height; ++y, row += pitch)
        std::memcpy(out.coverage.data() + static_cast<std::size_t>(y) * out.width, row,
                    static_cast<std::size_t>(out.width));
}

}  // namespace text
