// The text engine's hot and cold paths: a glyph-cache hit; a miss (rasterise
// and pack) beside FreeType's own load-and-render of the same glyph; warm
// measuring and drawing of a 40-character line (Inter, which has no kerning
// table, and DejaVu Sans, which has one), and measuring a 1000-character
// paragraph beside Dear ImGui's CalcTextSize; wrapping a paragraph and a single
// long word at growing lengths (linear, not quadratic); every icon at three
// sizes; and a 2048 x 1024 raw picture into the image atlas.

#include "fixtures/font_world.h"
#include "fixtures/test_files.h"
#include "gfx/draw_list.h"
#include "gfx/image_load.h"
#include "text/glyph_cache.h"
#include "text/icons.h"
#include "text/layout.h"

#include <benchmark/benchmark.h>
#include <imgui.h>

// FreeType's headers are named by macros of ft2build.h.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <memory>
#include <string>

namespace fw = fontworld;
using text::FontRole;

namespace {

constexpr std::string_view line40 = "Building the game: 412 of 980 files done";

std::unique_ptr<fw::FontWorld> world;

void startFonts(std::initializer_list<const char*> files) {
    world.reset();
    world = std::make_unique<fw::FontWorld>(files);
    if (!world->start()) std::abort();
}

void interFonts() {
    startFonts({fw::interRegular, fw::interSemiBold, fw::dejavuSans});
}
void dejavuFonts() {
    startFonts({fw::dejavuSans, fw::dejavuSansBold});
}

void BM_GlyphCacheHit(benchmark::State& state) {
    interFonts();
    text::glyph(FontRole::Body, 16, 'a', 0);
    for (auto _ : state) benchmark::DoNotOptimize(&text::glyph(FontRole::Body, 16, 'a', 0));
}
BENCHMARK(BM_GlyphCacheHit);

// Each iteration a new key: 26 letters x 4 steps x sizes 12..59.
void BM_GlyphMiss(benchmark::State& state) {
    interFonts();
    int n = 0;
    for (auto _ : state) {
        const int step = n % 4, letter = (n / 4) % 26, px = 12 + (n / 104) % 48;
        benchmark::DoNotOptimize(
            &text::glyph(FontRole::Body, px, static_cast<std::uint32_t>('a' + letter), step));
        if (++n == 4992) {
            state.PauseTiming();
            text::clearGlyphCache();
            n = 0;
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_GlyphMiss);

// The floor under a miss: FreeType loading and rendering the same glyphs in
// the same order, each shifted by its quarter pixel, with the size set only
// when it changes (as the launcher does).
void BM_FreeTypeLoadRender(benchmark::State& state) {
    interFonts();
    const int face = text::roleFaces[0].primary;
    FT_Face f = text::faces[face].face;
    int n = 0, size = -1;
    for (auto _ : state) {
        const int step = n % 4, letter = (n / 4) % 26, px = 12 + (n / 104) % 48;
        if (px != size) {
            FT_Set_Char_Size(f, 0, px * 64, 72, 72);
            size = px;
        }
        FT_Load_Glyph(f, text::glyphIndex(face, static_cast<std::uint32_t>('a' + letter)),
                      FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP);
        FT_Outline_Translate(&f->glyph->outline, step * 16, 0);
        FT_Render_Glyph(f->glyph, FT_RENDER_MODE_LIGHT);
        benchmark::DoNotOptimize(f->glyph->bitmap.buffer);
        if (++n == 4992) n = 0;
    }
    text::faces[face].currentPixelSize = -1;
}
BENCHMARK(BM_FreeTypeLoadRender);

template <void (*Fonts)()>
void BM_Measure40(benchmark::State& state) {
    Fonts();
    text::measure(FontRole::Body, line40, 16);
    for (auto _ : state) benchmark::DoNotOptimize(text::measure(FontRole::Body, line40, 16));
}
BENCHMARK(BM_Measure40<interFonts>)->Name("BM_Measure40/inter");
BENCHMARK(BM_Measure40<dejavuFonts>)->Name("BM_Measure40/dejavu");

template <void (*Fonts)()>
void BM_Draw40(benchmark::State& state) {
    Fonts();
    gfx::beginDrawList(1100, 700);
    for (float x = 0; x < 1; x += 0.25f) text::draw(FontRole::Body, ~0u, line40, 16, x, 20, 0);
    for (auto _ : state) {
        gfx::beginDrawList(1100, 700);
        benchmark::DoNotOptimize(text::draw(FontRole::Body, ~0u, line40, 16, 10.3f, 20, 0));
    }
}
BENCHMARK(BM_Draw40<interFonts>)->Name("BM_Draw40/inter");
BENCHMARK(BM_Draw40<dejavuFonts>)->Name("BM_Draw40/dejavu");

// What a label costs per frame: measured to place it, then drawn.
void BM_MeasureAndDraw40(benchmark::State& state) {
    interFonts();
    gfx::beginDrawList(1100, 700);
    text::draw(FontRole::Body, ~0u, line40, 16, 10, 20, 0);
    for (auto _ : state) {
        gfx::beginDrawList(1100, 700);
        const float w = text::measure(FontRole::Body, line40, 16);
        benchmark::DoNotOptimize(text::draw(FontRole::Body, ~0u, line40, 16, 500 - w, 20, 0));
    }
}
BENCHMARK(BM_MeasureAndDraw40);

std::string paragraph(std::size_t n) {
    static constexpr std::string_view words = "the launcher reads the build log and shows each "
                                              "stage with its progress and time left ";
    std::string s;
    while (s.size() < n) s += words;
    s.resize(n);
    return s;
}

// A 1000-character paragraph at 16 px, beside Dear ImGui's CalcTextSize on
// the same font file (it never kerns; DejaVu Sans has a kerning table).
template <void (*Fonts)()>
void BM_Measure1000(benchmark::State& state) {
    Fonts();
    const std::string t = paragraph(1000);
    text::measure(FontRole::Body, t, 16);
    for (auto _ : state) benchmark::DoNotOptimize(text::measure(FontRole::Body, t, 16));
}
BENCHMARK(BM_Measure1000<interFonts>)->Name("BM_Measure1000/inter");
BENCHMARK(BM_Measure1000<dejavuFonts>)->Name("BM_Measure1000/dejavu");

void imguiCalcTextSize1000(benchmark::State& state, const char* file) {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = {1100, 700};
    io.IniFilename = nullptr;
    if (!io.Fonts->AddFontFromFileTTF(file, 16)) {
        ImGui::DestroyContext();
        return state.SkipWithError("Dear ImGui cannot read the font");
    }
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    ImGui::NewFrame();
    const std::string t = paragraph(1000);
    for (auto _ : state)
        benchmark::DoNotOptimize(ImGui::CalcTextSize(t.data(), t.data() + t.size()));
    ImGui::EndFrame();
    ImGui::DestroyContext();
}
void BM_ImGuiCalcTextSize1000Inter(benchmark::State& state) {
    imguiCalcTextSize1000(state, fw::interRegular);
}
BENCHMARK(BM_ImGuiCalcTextSize1000Inter)->Name("BM_ImGuiCalcTextSize1000/inter");
void BM_ImGuiCalcTextSize1000DejaVu(benchmark::State& state) {
    imguiCalcTextSize1000(state, fw::dejavuSans);
}
BENCHMARK(BM_ImGuiCalcTextSize1000DejaVu)->Name("BM_ImGuiCalcTextSize1000/dejavu");

void BM_WrapParagraph(benchmark::State& state) {
    interFonts();
    const std::string t = paragraph(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(text::wrap(FontRole::Body, t, 14, 300));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_WrapParagraph)->Arg(150)->Arg(300)->Arg(600)->Arg(1200)->Arg(2400)->Complexity();

void BM_WrapOneWord(benchmark::State& state) {
    interFonts();
    std::string t;
    for (int i = 0; i < state.range(0); ++i) t += static_cast<char>('a' + i % 26);
    for (auto _ : state) benchmark::DoNotOptimize(text::wrap(FontRole::Body, t, 14, 300));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_WrapOneWord)->Arg(150)->Arg(300)->Arg(600)->Arg(1200)->Arg(2400)->Complexity();

void BM_Icon(benchmark::State& state) {
    const std::uint32_t cp = text::iconCodePoints[state.range(0)];
    const int px = static_cast<int>(state.range(1));
    for (auto _ : state) {
        text::GlyphBitmap b;
        benchmark::DoNotOptimize(text::rasterizeIcon(cp, px, b));
    }
    char label[16];
    std::snprintf(label, sizeof label, "U+%04X", cp);
    state.SetLabel(label);
}
BENCHMARK(BM_Icon)->ArgsProduct({benchmark::CreateDenseRange(0, text::iconCount - 1, 1),
                                 {16, 24, 48}});

void BM_LoadRaw2048x1024(benchmark::State& state) {
    testfiles::TempDir dir("bench-raw");
    const std::string path = (dir.path / "hud.raw").string();
    std::string bytes(2048u * 1024u * 4u, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);
    testfiles::writeText(path, bytes);
    for (auto _ : state) {
        gfx::imageAtlas.cursorX = gfx::imageAtlas.cursorY = gfx::imageAtlas.rowHeight = 0;
        benchmark::DoNotOptimize(gfx::loadRawImage(path, 2048, 1024, 1024, true, 1.8f));
    }
}
BENCHMARK(BM_LoadRaw2048x1024)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    world.reset();
    benchmark::Shutdown();
    return 0;
}
