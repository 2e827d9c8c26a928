#include "text/layout.h"

#include "gfx/draw_list.h"
#include "i18n/i18n.h"
#include "text/glyph_cache.h"
#include "text/glyph_cache_internal.h"
#include "text/layout_internal.h"

#include <algorithm>
#include <cmath>

namespace text {

TextLog textLog;

namespace {

// Out of line, so drawing pays only the flag's test while no test asks.
[[gnu::noinline]] void logRun(std::string_view text, std::uint32_t icon, std::uint32_t colour,
                              float x, float y, float size) {
    textLog.runs.push_back({.text = std::string(text),
                            .icon = icon,
                            .colour = colour,
                            .at = {x + gfx::drawList.offset.x, y + gfx::drawList.offset.y},
                            .size = size,
                            .layer = gfx::drawList.layer,
                            .index = gfx::drawList.layer == gfx::Layer::Main
                                         ? gfx::drawList.main.size()
                                         : gfx::drawList.overlay.size()});
}

// std::floor for a pen position: without SSE4.1 floorf is a long sequence,
// paid once per glyph; within +-2^23 truncating through int is exact.
float floorPen(float u) {
    if (!(std::fabs(u) < 0x1p23f)) return std::floor(u);
    const float t = static_cast<float>(static_cast<int>(u));
    return t > u ? t - 1 : t;
}

constexpr std::uint32_t replacement = 0xFFFD;
constexpr std::string_view ellipsis = "\xE2\x80\xA6";

// decodeUtf8 with the ASCII byte, nearly every byte of the interface's
// texts, decoded in place.
std::uint32_t next(std::string_view s, std::size_t& position) {
    const auto b = static_cast<unsigned char>(s[position]);
    if (b < 0x80) {
        ++position;
        return b;
    }
    return decodeUtf8(s.size(), s.data(), position);
}

// A left-to-right sum of kerning and advances, the one measure every
// operation shares: continuing a run over more text gives exactly the width
// that measuring the joined text from the start would give. Kerning comes
// from the neighbours' cache entries: the same value as text::kerning
// without asking the character-map cache again (a warm 40-character line
// measured in about a third of the time).
// ASCII characters come from the role and size's row and their pairs'
// kerning from the role's table, without a probe each; a role whose faces
// have no kerning data skips kerning altogether.
struct Run {
    FontRole role;
    int px;
    float width = 0;
    const GlyphEntry* prev = nullptr;
    unsigned prevAscii = 128;  // the previous character when ASCII, else 128

    // Adds nothing before the fonts start, so that no glyph is cached for an
    // atlas that does not exist yet.
    void add(std::uint32_t c) {
        if (fontsReady) addGlyph(c);
    }
    void add(std::string_view s) {
        if (!fontsReady) return;
        AsciiRow& row = asciiRow(role, px);
        float* const pairs = asciiKerning(role);
        // In locals: the pair table's floats could alias the members.
        float w = width;
        const GlyphEntry* before = prev;
        unsigned beforeAscii = prevAscii;
        const float pxf = static_cast<float>(px);
        bool rowKerns = row.kerns;  // changes only on a miss
        for (std::size_t i = 0; i < s.size();) {
            const auto b = static_cast<unsigned char>(s[i]);
            if (b >= 0x80) {
                width = w;
                prev = before;
                // Through a copy: the loop's own index stays in a register.
                std::size_t at = i;
                addGlyph(decodeUtf8(s.size(), s.data(), at));
                i = at;
                w = width;
                before = prev;
                beforeAscii = 128;
                continue;
            }
            ++i;
            const GlyphEntry* found = row.entries[b];
            if (!found) {
                found = &asciiEntryMiss(row, role, px, b);
                rowKerns = row.kerns;
            }
            const GlyphEntry& e = *found;
            // A row none of whose entries kerns (most faces) has no kerning
            // next to any character.
            float k = 0;
            if (rowKerns && beforeAscii < 128) {
                float ems = pairs[beforeAscii * 128 + b];
                if (ems != ems) ems = asciiPairEmsMiss(pairs, *before, beforeAscii, e, b);
                k = pxf * ems;
            } else if (rowKerns) {
                k = entryKerning(px, before, e);
            }
            w += k + e.variants[0].advance;
            before = &e;
            beforeAscii = b;
        }
        width = w;
        prev = before;
        prevAscii = beforeAscii;
    }
    void addGlyph(std::uint32_t c) {
        const GlyphEntry& e = glyphEntry(role, px, c);
        width += entryKerning(px, prev, e) + e.variants[0].advance;
        prev = &e;
        prevAscii = 128;
    }
};

float measureRun(FontRole role, int px, std::string_view s) {
    Run run{role, px};
    run.add(s);
    return run.width;
}

bool breaksAfter(char c) {
    return c == '-' || c == '/' || c == '\\' || c == '_';
}

// The long-word search: walks the word's prefixes until one is wider than
// `maxWidth`. `fits` tells whether the whole word fits (then `width` is its
// width); otherwise `fitting` is the length of the longest prefix that fits
// and `best` the end of the last break character inside it (0 for none).
struct WordScan {
    bool fits = true;
    float width = 0;
    std::size_t fitting = 0;
    std::size_t best = 0;
};

WordScan scanWord(FontRole role, int px, std::string_view w, float maxWidth) {
    WordScan scan;
    Run run{role, px};
    for (std::size_t l = 0; l < w.size();) {
        std::size_t u = l;
        const std::uint32_t c = next(w, u);
        run.add(c);
        if (run.width > maxWidth) {
            scan.fits = false;
            scan.fitting = l;
            return scan;
        }
        if (breaksAfter(w[l])) scan.best = u;
        l = u;
    }
    scan.width = run.width;
    return scan;
}

}  // namespace

std::uint32_t decodeUtf8(std::size_t length, const char* bytes, std::size_t& position) {
    const auto b = static_cast<unsigned char>(bytes[position++]);
    if (b < 0x80) return b;
    if (b < 0xC0) return replacement;
    int more = 0;
    std::uint32_t c = 0;
    if (b < 0xE0) {
        more = 1;
        c = b & 0x1F;
    } else if (b < 0xF0) {
        more = 2;
        c = b & 0x0F;
    } else {
        more = 3;
        c = b & 0x07;
    }
    for (; more > 0; --more) {
        if (position >= length) return replacement;
        const auto n = static_cast<unsigned char>(bytes[position]);
        if ((n & 0xC0) != 0x80) return replacement;
        c = c << 6 | (n & 0x3F);
        ++position;
    }
    return c;
}

float measure(FontRole role, std::string_view text, float size) {
    return measureRun(role, pixelSize(size), text);
}

float measureTranslated(FontRole role, std::string_view english, float size) {
    return measure(role, i18n::translate(english), size);
}

float draw(FontRole role, std::uint32_t colour, std::string_view text, float size, float x,
           float baseline, float blur) {
    if (!fontsReady || text.empty()) return x;
    const int px = pixelSize(size);
    const float ox = gfx::drawList.offset.x, oy = gfx::drawList.offset.y;
    const float by = std::floor(baseline + oy + 0.5f) - oy;
    const float margin = blur > 0 ? blur + 1 : 0;
    const float blurParam = std::max(blur, 0.0f);
    const std::uint32_t stored = gfx::withOpacity(colour);
    if (textLog.on) logRun(text, 0, stored, x, by, size);
    float pen = x;
    const GlyphEntry* prev = nullptr;
    // Runs of at most kRunGlyphs, so that a huge line does not make room
    // for all of its glyphs at once; a character is at least one byte.
    constexpr std::size_t kRunGlyphs = 256;
    gfx::GlyphRun run = gfx::beginGlyphRun(std::min(text.size(), kRunGlyphs), margin);
    AsciiRow& row = asciiRow(role, px);
    float* const pairs = asciiKerning(role);
    unsigned prevAscii = 128;
    for (std::size_t i = 0; i < text.size();) {
        const std::uint32_t c = next(text, i);
        // Step 0 carries the advance and the face for kerning; the drawn
        // step is chosen once the pen is known, from the same entry.
        const bool ascii = c < 128;
        const GlyphEntry& e = ascii ? asciiEntry(row, role, px, c) : glyphEntry(role, px, c);
        if (!ascii || row.kerns)
            pen += ascii && prevAscii < 128 ? asciiKerningOf(px, pairs, *prev, prevAscii, e, c)
                                            : entryKerning(px, prev, e);
        prevAscii = ascii ? c : 128;
        const float u = ox + pen;
        float v = floorPen(u);
        int q = static_cast<int>((u - v) * 4 + 0.5f);
        if (q == 4) {
            v += 1;
            q = 0;
        }
        const Glyph& g = variant(e, role, px, c, q);
        if (g.width > 0) {
            if (run.list->size() == run.end) {
                gfx::endGlyphRun(run);
                run = gfx::beginGlyphRun(std::min(text.size() - i + 1, kRunGlyphs), margin);
            }
            gfx::addRunGlyph(run, {v - ox + g.left, by + g.top},
                             {static_cast<float>(g.width), static_cast<float>(g.height)},
                             {static_cast<float>(g.atlasX), static_cast<float>(g.atlasY),
                              static_cast<float>(g.atlasX + g.width),
                              static_cast<float>(g.atlasY + g.height)},
                             stored, blurParam);
        }
        pen += e.variants[0].advance;
        prev = &e;
    }
    gfx::endGlyphRun(run);
    return pen;
}

float drawTranslated(FontRole role, std::uint32_t colour, std::string_view english, float size,
                     float x, float baseline, float blur) {
    return draw(role, colour, i18n::translate(english), size, x, baseline, blur);
}

void drawGlyphCentered(FontRole role, std::uint32_t colour, std::uint32_t codePoint, float size,
                       float cx, float cy) {
    if (!fontsReady) return;
    if (textLog.on) logRun({}, codePoint, gfx::withOpacity(colour), cx, cy, size);
    const Glyph& g = glyph(role, pixelSize(size), codePoint, 0);
    if (g.width <= 0) return;
    const float ox = gfx::drawList.offset.x, oy = gfx::drawList.offset.y;
    const float w = g.width, h = g.height;
    gfx::Instance* in = gfx::addInstance(
        gfx::InstanceKind::Glyph,
        {std::floor(cx + ox - w * 0.5f + 0.5f) - ox, std::floor(cy + oy - h * 0.5f + 0.5f) - oy},
        {w, h}, 0);
    if (!in) return;
    in->uv[0] = g.atlasX;
    in->uv[1] = g.atlasY;
    in->uv[2] = static_cast<float>(g.atlasX + g.width);
    in->uv[3] = static_cast<float>(g.atlasY + g.height);
    in->color0 = gfx::withOpacity(colour);
}

std::string ellipsize(FontRole role, std::string_view english, float size, float maxWidth) {
    std::string t = i18n::translate(english);
    const int px = pixelSize(size);
    if (measureRun(role, px, t) <= maxWidth) return t;
    const float avail = maxWidth - measureRun(role, px, ellipsis);
    std::size_t cut = t.size();
    Run run{role, px};
    for (std::size_t i = 0; i < t.size();) {
        const std::size_t start = i;
        run.add(next(t, i));
        if (run.width > avail) {
            cut = start;
            break;
        }
    }
    t.resize(cut);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    t += ellipsis;
    return t;
}

std::vector<std::string> wrap(FontRole role, std::string_view english, float size, float maxWidth) {
    const std::string t = i18n::translate(english);
    const int px = pixelSize(size);
    std::vector<std::string> lines;
    std::string_view rest = t;
    for (;;) {
        const std::size_t newline = rest.find('\n');
        const std::string_view paragraph = rest.substr(0, newline);
        std::string line;
        // The line's width as a run, so that trying one more word costs only
        // that word.
        Run lineRun{role, px};
        std::string_view words = paragraph;
        while (!words.empty()) {
            const std::size_t space = words.find(' ');
            std::string_view w = words.substr(0, space);
            words = space == std::string_view::npos ? std::string_view{} : words.substr(space + 1);

            WordScan scan = scanWord(role, px, w, maxWidth);
            while (!scan.fits && w.size() >= 2) {
                if (!line.empty()) {
                    lines.push_back(std::move(line));
                    line.clear();
                    lineRun = Run{role, px};
                }
                const std::size_t cut = scan.best > scan.fitting / 2 ? scan.best : scan.fitting;
                if (cut == 0) break;
                lines.emplace_back(w.substr(0, cut));
                w = w.substr(cut);
                scan = scanWord(role, px, w, maxWidth);
            }
            if (line.empty()) {
                line = w;
                lineRun = Run{role, px};
                lineRun.add(w);
                continue;
            }
            Run candidate = lineRun;
            candidate.add(' ');
            candidate.add(w);
            if (candidate.width > maxWidth) {
                lines.push_back(std::move(line));
                line = w;
                lineRun = Run{role, px};
                lineRun.add(w);
            } else {
                line += ' ';
                line += w;
                lineRun = candidate;
            }
        }
        lines.push_back(std::move(line));
        if (newline == std::string_view::npos) break;
        rest = rest.substr(newline + 1);
    }
    return lines;
}

}  // namespace text
