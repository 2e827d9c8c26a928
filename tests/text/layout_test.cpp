// Text layout: the UTF-8 decode rules, measuring, the quarter-pixel variant
// and baseline snap of drawn glyphs, the ellipsis, and wrapping (checked
// against a plain, prefix-by-prefix model of the break rules), in English
// and Spanish.

#include "fixtures/font_world.h"
#include "gfx/draw_list.h"
#include "i18n/i18n.h"
#include "text/glyph_cache.h"
#include "text/icons.h"
#include "text/layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using text::FontRole;
namespace fw = fontworld;

namespace {

// --- decoding ---

struct DecodeCase {
    // Names the row in the trace, so a failed comparison tells which input it came from.
    const char* name;
    // A std::string, since the "nul" row holds a zero byte that a plain C string would end at.
    std::string bytes;
    std::vector<std::uint32_t> codePoints;
    std::vector<std::size_t> positions;  // after each code point
};

TEST(Utf8, DecodeRules) {
    // The payload bits are joined without range checks: ED A0 80 gives 0xD000 + 0x800 = 0xD800,
    // and C0 AF gives 0x2F. A sequence cut short uses up its lead and the continuation bytes that
    // did follow, so "cutEuro" goes from position 1 to 3 and the B is still read by itself.
    const DecodeCase cases[] = {
        {"ascii", "Az", {0x41, 0x7A}, {1, 2}},
        {"twoBytes", "\xC3\xB1", {0xF1}, {2}},
        {"euro", "\xE2\x82\xAC", {0x20AC}, {3}},
        {"fourBytes", "\xF0\x9F\x98\x80", {0x1F600}, {4}},
        // A euro sign cut after two bytes: U+FFFD, then the letter is read.
        {"cutEuro",
         "A\xE2\x82"
         "B",
         {0x41, 0xFFFD, 0x42},
         {1, 3, 4}},
        {"strayContinuation", "\x80", {0xFFFD}, {1}},
        {"leadThenLetter",
         "\xC3"
         "A",
         {0xFFFD, 0x41},
         {1, 2}},
        {"leadAtEnd", "\xF0\x9F", {0xFFFD}, {2}},
        // Overlong forms and surrogates decode as their bits.
        {"overlong", "\xC0\xAF", {0x2F}, {2}},
        {"surrogate", "\xED\xA0\x80", {0xD800}, {3}},
        {"aboveMax", "\xF7\xBF\xBF\xBF", {0x1FFFFF}, {4}},
        {"nul", std::string("\0", 1), {0}, {1}},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t pos = 0;
        std::vector<std::uint32_t> got;
        std::vector<std::size_t> at;
        // Ends only because each call moves pos forward, even on bad bytes. "leadAtEnd" also
        // checks that pos stops at the size, 2, although its lead byte asks for four bytes.
        while (pos < c.bytes.size()) {
            got.push_back(text::decodeUtf8(c.bytes.size(), c.bytes.data(), pos));
            at.push_back(pos);
        }
        EXPECT_EQ(got, c.codePoints);
        EXPECT_EQ(at, c.positions);
    }
}

// --- with fonts ---

class Layout : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running without fonts.
        ASSERT_TRUE(world.start()) << world.error;
        // Starts each test with an empty list and an 800 by 600 window, which the culling test
        // relies on.
        gfx::beginDrawList(800, 600);
        i18n::setLanguage(i18n::English);
    }
    // The language is global and outlives the fixture. Resetting it here also covers a test that
    // returned early from a failed ASSERT.
    void TearDown() override { i18n::setLanguage(i18n::English); }

    // DejaVu Sans for Body (it kerns), Inter absent.
    fw::FontWorld world{fw::dejavuSans, fw::dejavuSansBold};
};

TEST(LayoutNoFonts, NothingBeforeTheFontsStart) {
    // Fonts are global too: an earlier test in the same process may have left them started.
    text::resetFontsForTest();
    gfx::beginDrawList(100, 100);
    EXPECT_EQ(text::measure(FontRole::Body, "Hello", 16), 0);
    EXPECT_EQ(text::draw(FontRole::Body, 0xFFFFFFFF, "Hello", 16, 5, 20, 0), 5);
    text::drawGlyphCentered(FontRole::Symbol, 0xFFFFFFFF, text::icon::Settings, 16, 50, 50);
    EXPECT_TRUE(gfx::drawList.main.empty());
    // With no fonts every width is 0, so nothing exceeds the maximum of 10 and the newline alone
    // splits the text.
    EXPECT_EQ(text::wrap(FontRole::Body, "a b\nc", 16, 10), (std::vector<std::string>{"a b", "c"}));
    EXPECT_EQ(text::ellipsize(FontRole::Body, "Hello", 16, 10), "Hello");
    // Nothing was cached for an atlas that does not exist.
    EXPECT_EQ(text::glyphAtlas.size, 0);
}

TEST_F(Layout, MeasureSumsAdvancesAndKerning) {
    EXPECT_EQ(text::measure(FontRole::Body, "", 16), 0);
    const float a = text::glyph(FontRole::Body, 24, 'A', 0).advance;
    const float v = text::glyph(FontRole::Body, 24, 'V', 0).advance;
    const float k = text::kerning(FontRole::Body, 24, 'A', 'V');
    // Without this guard a font that does not kern would pass the next check even if measure
    // ignored kerning.
    ASSERT_LT(k, 0);
    EXPECT_FLOAT_EQ(text::measure(FontRole::Body, "AV", 24), a + k + v);
    // Sizes with the same pixel size measure the same.
    EXPECT_EQ(text::measure(FontRole::Body, "AV", 23.6f),
              text::measure(FontRole::Body, "AV", 24.4f));
    // Invalid UTF-8 measures as U+FFFD.
    EXPECT_EQ(text::measure(FontRole::Body, "\x80", 16),
              text::measure(FontRole::Body, "\xEF\xBF\xBD", 16));
}

// ASCII characters and their pairs come from tables: the widths stay the
// left-to-right sums of text::kerning and the advances, next to other
// characters too, and after the cache is emptied (the tables point into it).
TEST_F(Layout, MeasuredAndDrawnWidthsAreTheSumsOfKerningAndAdvances) {
    // The escapes put À, an ellipsis and é beside ASCII letters, so pairs are crossed in both
    // directions: ASCII to other, and other to ASCII.
    const char* texts[] = {"AVAWAY To", "\xC3\x80V", "V\xC3\x80V", "A\xE2\x80\xA6V",
                           "LT\xC3\xA9Ta"};
    for (int pass = 0; pass < 2; ++pass) {
        for (const FontRole role : {FontRole::Body, FontRole::Strong}) {
            for (const char* t : texts) {
                SCOPED_TRACE(testing::Message() << t << " role " << int(role) << " pass " << pass);
                const std::string_view s = t;
                float expected = 0;
                // The first character is paired with 0, for no character before it.
                std::uint32_t prev = 0;
                for (std::size_t i = 0; i < s.size();) {
                    const std::uint32_t c = text::decodeUtf8(s.size(), s.data(), i);
                    // Kerning and advance are added to each other first and then to the sum. The
                    // checks below compare floats exactly, so another order of additions could
                    // differ in the last bit.
                    expected +=
                        text::kerning(role, 20, prev, c) + text::glyph(role, 20, c, 0).advance;
                    prev = c;
                }
                EXPECT_EQ(text::measure(role, s, 20), expected);
                gfx::beginDrawList(800, 600);
                // The pen starts at 0, so what draw returns is the width itself, with no rounding
                // from a starting x.
                EXPECT_EQ(text::draw(role, ~0u, s, 20, 0, 30, 0), expected);
            }
        }
        text::clearGlyphCache();
    }
    // Shows that the sums above did include a kerning that is not zero at this size.
    EXPECT_LT(text::kerning(FontRole::Body, 20, 'A', 'V'), 0);
}

TEST_F(Layout, DrawReturnsThePenAndMakesOneInstancePerInkedGlyph) {
    EXPECT_EQ(text::draw(FontRole::Body, 0xFF00FF00, "", 16, 7, 20, 0), 7);
    EXPECT_TRUE(gfx::drawList.main.empty());
    const float end = text::draw(FontRole::Body, 0xFF00FF00, "a b", 16, 10, 20, 0);
    // Only near: adding the advances onto 10 can round differently from adding them up from 0 and
    // then adding 10.
    EXPECT_NEAR(end, 10 + text::measure(FontRole::Body, "a b", 16), 1e-3);
    ASSERT_EQ(gfx::drawList.main.size(), 2u);  // the space has no ink
    for (const gfx::Instance& in : gfx::drawList.main) {
        EXPECT_EQ(in.kind, gfx::InstanceKind::Glyph);
        EXPECT_EQ(in.color0, 0xFF00FF00u);
        // params[1] carries the blur, the last argument of draw, which is 0 here.
        EXPECT_EQ(in.params[1], 0);
    }
}

TEST_F(Layout, QuarterPixelVariantAndBaselineSnap) {
    struct Case {
        float x;
        float baseline;
        float offsetX;
        int variant;
        float left;  // whole-pixel position of the pen in window pixels
        float baselineDrawn;
    };
    // The pen, x plus offset, goes to the nearest quarter pixel: 10.3 becomes 10.25, which is
    // pixel 10 with variant 1, while 10.9 becomes 11, so the whole pixel moves on and the variant
    // is 0. The baseline goes to the nearest whole pixel, with 20.5 going up to 21.
    const Case cases[] = {
        {10.3f, 20.5f, 0, 1, 10, 21},    {10.9f, 20.4f, 0, 0, 11, 20}, {10.0f, 20.0f, 0, 0, 10, 20},
        {10.5f, 20.0f, 0, 2, 10, 20},    {10.7f, 20.0f, 0, 3, 10, 20}, {10, 20, 0.3f, 1, 10, 20},
        {10.2f, 20.6f, 0.5f, 3, 10, 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x + c.offsetX);
        gfx::beginDrawList(800, 600);
        // Not popped, so the rows count on beginDrawList to clear it: with 0.3 left over, the last
        // row's pen would be at 11 instead of 10.7.
        gfx::pushOffset(c.offsetX, 0);
        text::draw(FontRole::Body, 0xFFFFFFFF, "l", 24, c.x, c.baseline, 0);
        ASSERT_EQ(gfx::drawList.main.size(), 1u);
        const gfx::Instance& in = gfx::drawList.main[0];
        // The same size and variant as the draw, so this is the glyph whose bearings and atlas
        // place the instance must show.
        const text::Glyph& g = text::glyph(FontRole::Body, 24, 'l', c.variant);
        EXPECT_EQ(in.rect[0], c.left + g.left);
        EXPECT_EQ(in.rect[1], c.baselineDrawn + g.top);
        EXPECT_EQ(in.rect[2] - in.rect[0], g.width);
        // The uv values are atlas texels, not fractions from 0 to 1.
        EXPECT_EQ(in.uv[0], g.atlasX);
        EXPECT_EQ(in.uv[1], g.atlasY);
        EXPECT_EQ(in.uv[2], g.atlasX + g.width);
        EXPECT_EQ(in.uv[3], g.atlasY + g.height);
    }
}

TEST_F(Layout, OpacityBlurAndCulling) {
    gfx::pushOpacity(0.5f);
    text::draw(FontRole::Body, 0x80112233, "x", 16, 10, 20, 2.5f);
    ASSERT_EQ(gfx::drawList.main.size(), 1u);
    // The opacity scales the alpha byte alone: 0x80 times 0.5 is 0x40, and the colour bytes stay.
    EXPECT_EQ(gfx::drawList.main[0].color0, 0x40112233u);
    EXPECT_EQ(gfx::drawList.main[0].params[1], 2.5f);
    gfx::popOpacity();
    // Far outside the clip: no instance, but the pen still moves.
    const float end = text::draw(FontRole::Body, 0xFFFFFFFF, "xx", 16, 2000, 20, 0);
    EXPECT_GT(end, 2000);
    // Still the one instance from the blurred draw above.
    EXPECT_EQ(gfx::drawList.main.size(), 1u);
}

TEST_F(Layout, CentredGlyphsSnapTheirBoxToWholePixels) {
    struct Case {
        float px;
        int side;
        float x0;  // for a centre of (50, 40)
        float y0;
    };
    // The corner is the centre minus half the side, rounded down: for 16 px the side is 22 and 50
    // - 11 = 39. For an odd side of 7 the half is 3, giving 47 and 37.
    for (const Case c : {Case{16, 22, 39, 29}, Case{4, 7, 47, 37}, Case{20, 26, 37, 27}}) {
        gfx::beginDrawList(800, 600);
        text::drawGlyphCentered(FontRole::Symbol, 0xFFFFFFFF, text::icon::Settings, c.px, 50, 40);
        ASSERT_EQ(gfx::drawList.main.size(), 1u);
        const gfx::Instance& in = gfx::drawList.main[0];
        EXPECT_EQ(in.rect[0], c.x0) << c.px;
        EXPECT_EQ(in.rect[1], c.y0) << c.px;
        EXPECT_EQ(in.rect[2] - in.rect[0], c.side) << c.px;
        EXPECT_EQ(in.params[1], 0);
    }
}

TEST_F(Layout, EllipsisCutsAndDropsTrailingSpaces) {
    const float size = 16;
    EXPECT_EQ(text::ellipsize(FontRole::Body, "Hello world", size, 1000), "Hello world");
    const float ell = text::measure(FontRole::Body, "\xE2\x80\xA6", size);
    // Measured with its space, so the cut falls after the space and the result shows that it is
    // dropped before the ellipsis.
    const float hello = text::measure(FontRole::Body, "Hello ", size);
    // Room for "Hello ", the ellipsis and a little, not for the "w".
    EXPECT_EQ(text::ellipsize(FontRole::Body, "Hello world", size, hello + ell + 0.5f),
              "Hello\xE2\x80\xA6");
    // Too narrow even for the ellipsis, which is then returned alone although it does not fit. A
    // negative width gives the same.
    EXPECT_EQ(text::ellipsize(FontRole::Body, "Hello world", size, ell / 2), "\xE2\x80\xA6");
    EXPECT_EQ(text::ellipsize(FontRole::Body, "Hello world", size, -5), "\xE2\x80\xA6");
    // The result fits whenever the ellipsis does.
    for (float w = ell; w < 120; w += 7.3f)
        EXPECT_LE(text::measure(FontRole::Body,
                                text::ellipsize(FontRole::Body, "Hello wonderful world", size, w),
                                size),
                  w);
}

TEST_F(Layout, EllipsisAndWrapTranslate) {
    i18n::setLanguage(i18n::Spanish);
    // The text is looked up before it is measured or cut, so the caller passes the English
    // wording.
    EXPECT_EQ(text::ellipsize(FontRole::Body, "Continue setup", 16, 1000), "Seguir configurando");
    // The longer of the two words sets the width: either fits on a line alone, but not both
    // together.
    const float longer = text::measure(FontRole::Body, "configurando", 16);
    EXPECT_EQ(text::wrap(FontRole::Body, "Continue setup", 16, longer + 1),
              (std::vector<std::string>{"Seguir", "configurando"}));
    EXPECT_EQ(text::measureTranslated(FontRole::Body, "Continue setup", 16),
              text::measure(FontRole::Body, "Seguir configurando", 16));
    gfx::beginDrawList(800, 600);
    text::drawTranslated(FontRole::Body, 0xFFFFFFFF, "Dismiss", 16, 0, 20, 0);
    // Nine letters, each with ink, make nine instances.
    EXPECT_EQ(gfx::drawList.main.size(), 9u);  // "Descartar"
}

// The break rules as written: every width measured afresh.
std::vector<std::string> modelWrap(FontRole role, const std::string& t, float size, float max) {
    auto width = [&](const std::string& s) { return text::measure(role, s, size); };
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        // Each newline ends a paragraph, and what follows the last one is a paragraph too, even
        // when empty: "a\n" gives "a" and "".
        const std::size_t nl = t.find('\n', start);
        const std::string para =
            t.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        std::vector<std::string> words;
        std::size_t p = 0;
        for (;;) {
            // Splits at every single space, so two in a row leave an empty word between them and
            // "a  b" keeps both when joined again. A space at the very end adds no word.
            const std::size_t sp = para.find(' ', p);
            if (sp == std::string::npos) {
                if (p < para.size()) words.push_back(para.substr(p));
                break;
            }
            words.push_back(para.substr(p, sp - p));
            p = sp + 1;
        }
        std::string line;
        // A copy, because the loop below cuts pieces off its front. Leading spaces vanish here:
        // their empty words leave the line empty, and the next word replaces it.
        for (std::string w : words) {
            // A word of one byte cannot be split, so it is left as it is however wide it is.
            while (width(w) > max && w.size() >= 2) {
                // The line so far goes out first, so a broken word starts on a line of its own.
                if (!line.empty()) {
                    out.push_back(line);
                    line.clear();
                }
                // l is the end of the longest prefix that fits, and best the end of the last break
                // character within it, or 0 if there is none.
                std::size_t l = 0, best = 0;
                while (l < w.size()) {
                    std::size_t u = l;
                    text::decodeUtf8(w.size(), w.data(), u);
                    if (width(w.substr(0, u)) > max) break;
                    // Looking at one byte is enough, as the four break characters are ASCII. It
                    // comes after the width check, so best never passes l.
                    const char c = w[l];
                    if (c == '-' || c == '/' || c == '\\' || c == '_') best = u;
                    l = u;
                }
                // With "/home/someone/ga" fitting, l is 16 and best is 14, more than 8, so the cut
                // is after the slash. With "/h/abcdefgh", l is 11 and best is 3, not more than 5,
                // so the cut is at 11.
                const std::size_t cut = best > l / 2 ? best : l;
                // Not even the first character fits. The word stays whole, as cutting nothing off
                // would loop forever.
                if (cut == 0) break;
                out.push_back(w.substr(0, cut));
                // The rest is tried again, and once it fits it is treated as an ordinary word that
                // later ones can join.
                w = w.substr(cut);
            }
            if (line.empty())
                line = w;
            else if (width(line + " " + w) > max) {
                out.push_back(line);
                line = w;
            } else
                line += " " + w;
        }
        // Pushed even when empty, which is how an empty paragraph becomes an empty line.
        out.push_back(line);
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return out;
}

TEST_F(Layout, WrapFollowsTheBreakRules) {
    const std::string texts[] = {
        "",
        "a\n\nb",
        "a\n",
        "The quick brown fox jumps over the lazy dog, twice over.",
        "  leading spaces and  double  spaces and a trailing pair  ",
        "/home/someone/games/crestline-nights/build/run/launcher_game.log",
        "C:\\some\\windows\\path_with_underscores_and-hyphens\\file.txt",
        "averyveryverylongwordwithoutanybreakcharactersinsideitatall and more",
        "ñandú pingüino \xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC mixed",
        "x",
        "AVAVAVAVAVAVAVAVAV WAVE",
    };
    // And bytes of every kind, valid UTF-8 or not.
    std::vector<std::string> all(std::begin(texts), std::end(texts));
    // A fixed seed gives the same texts on every run, so a failure can be repeated.
    std::uint32_t seed = 12345;
    for (int n = 0; n < 24; ++n) {
        std::string t;
        // Lengths run from 0, the empty text, to 84 bytes.
        const int len = n * 7 % 90;
        for (int i = 0; i < len; ++i) {
            seed = seed * 1103515245u + 12345u;
            // Takes higher bits, because the lowest ones of such a generator repeat after a few
            // steps.
            const std::uint8_t r = static_cast<std::uint8_t>(seed >> 16);
            static constexpr char common[] = {' ', ' ', '\n', '-', '/', 'a', 'W', 'e'};
            // About half the bytes are spaces, newlines, break characters or letters, so that
            // lines really break. The others are 0x80 to 0xFF, mostly broken UTF-8.
            t.push_back(r < 128 ? common[r % 8] : static_cast<char>(r));
        }
        all.push_back(t);
    }
    for (const std::string& t : all)
        for (float max : {-1.0f, 0.0f, 5.0f, 40.0f, 90.0f, 150.0f, 400.0f, 2000.0f}) {
            SCOPED_TRACE(t + " @ " + std::to_string(max));
            EXPECT_EQ(text::wrap(FontRole::Body, t, 16, max),
                      modelWrap(FontRole::Body, t, 16, max));
        }
}

TEST_F(Layout, WrapEdgeCases) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(text::wrap(FontRole::Body, "", 16, 100), Lines{""});
    EXPECT_EQ(text::wrap(FontRole::Body, "a\n\nb", 16, 100), (Lines{"a", "", "b"}));
    EXPECT_EQ(text::wrap(FontRole::Body, "a\n", 16, 100), (Lines{"a", ""}));
    // Width 0: every non-empty word alone and unbroken.
    EXPECT_EQ(text::wrap(FontRole::Body, "ab cd e", 16, 0), (Lines{"ab", "cd", "e"}));
    // A one-byte word wider than the maximum stands alone.
    EXPECT_EQ(text::wrap(FontRole::Body, "W", 16, 2), Lines{"W"});

    // A path breaks after a slash when that keeps more than half of what fits.
    const std::string path = "/home/someone/games/crestline";
    // Measured from the font rather than written as a number. The added 0.1 keeps rounding from
    // pushing the last letter out.
    const float upToGames = text::measure(FontRole::Body, "/home/someone/ga", 16);
    const Lines afterSlash = text::wrap(FontRole::Body, path, 16, upToGames + 0.1f);
    // Stops here if there are no lines, as the next check reads the first one.
    ASSERT_FALSE(afterSlash.empty());
    EXPECT_EQ(afterSlash[0], "/home/someone/");
    // ... and in the middle of a name when the slash is too early.
    const std::string early = "/h/abcdefghijklmnop";
    const float fits = text::measure(FontRole::Body, "/h/abcdefgh", 16);
    const Lines cutInside = text::wrap(FontRole::Body, early, 16, fits + 0.1f);
    EXPECT_EQ(cutInside[0], "/h/abcdefgh");
    // No line starts with the separating space, and every line fits.
    for (const std::string& line :
         text::wrap(FontRole::Body, "one two three four five six seven", 16, 60)) {
        // front() needs a line that is not empty, which holds because this text has single spaces
        // and no newline.
        EXPECT_NE(line.front(), ' ');
        EXPECT_LE(text::measure(FontRole::Body, line, 16), 60);
    }
}

}  // namespace
