// The toolkit's CPU time per frame for a page of about 200 widgets (buttons,
// labels, switches, a progress bar, a 4000-line log in a scroll area), beside
// Dear ImGui building a comparable page into its draw lists in the same run;
// and the widget-state lookup per id. Dear ImGui is only the yardstick here,
// never a dependency of the launcher.
#include "gfx/draw_list.h"
#include "platform/window.h"
#include "text/fonts.h"
#include "ui/core.h"
#include "ui/palette.h"
#include "ui/scroll.h"
#include "ui/widgets.h"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

namespace {

// Builds the same page with the toolkit and with Dear ImGui and reports the time per frame and per
// widget for each. A Page holds the strings, switch states and log that both builders draw, and
// both use the same coordinates and mouse position, which keeps the two figures comparable. The
// benchmark functions own the frame: each iteration opens it, calls a page builder and closes it.
// Two smaller benchmarks time a widget-state lookup and the making of an id.
constexpr float kWidth = 1100, kHeight = 700;
// With the bar and the log these add up to 192 widgets. Both page benchmarks divide by that total,
// so a widget added to one page belongs in the other and in the sum.
constexpr int kButtons = 60, kLabels = 60, kSwitches = 40, kRows = 30;
// Buttons, labels, switches, option rows, the bar and the log.
constexpr int kWidgetCount = kButtons + kLabels + kSwitches + kRows + 2;

// Multiples of 97, from 0 to 3977, become error lines, 42 in all. The longest line has 34
// characters, so the 96-byte buffer never cuts one short.
std::deque<std::string> makeLog() {
    std::deque<std::string> log;
    for (int i = 0; i < 4000; ++i) {
        char line[96];
        std::snprintf(line, sizeof line,
                      i % 97 == 0 ? "[%04d] error: step %d failed"
                                  : "[%04d] compiling unit %d of 4000",
                      i, i);
        log.emplace_back(line);
    }
    return log;
}

// The text is formatted when a Page is made, before the timed loop, so neither page is charged for
// building strings. The switch states live here because ImGui::Checkbox needs a bool it can write
// to.
struct Page {
    std::vector<std::string> buttonLabels, labelTexts, switchLabels, rowLabels;
    bool switches[kSwitches] = {};
    std::deque<std::string> log = makeLog();

    Page() {
        for (int i = 0; i < kButtons; ++i) buttonLabels.push_back("Action " + std::to_string(i));
        for (int i = 0; i < kLabels; ++i)
            labelTexts.push_back("Setting label " + std::to_string(i));
        for (int i = 0; i < kSwitches; ++i) switchLabels.push_back("switch " + std::to_string(i));
        for (int i = 0; i < kRows; ++i) rowLabels.push_back("Choice " + std::to_string(i));
    }
};

// The library may call a benchmark function several times while it settles on an iteration count;
// the static makes the fonts load once and later calls reuse the first result, even a failure.
bool startFonts() {
    static const bool ready = [] {
        std::string error;
        return text::initFonts(error);
    }();
    return ready;
}

void toolkitPage(Page& page, float progress) {
    using text::FontRole;
    const uint32_t white = ui::palette.text;
    for (int i = 0; i < kButtons; ++i) {
        // Six buttons to a row: button 7 is in column 1 of row 1, at x 170, y 54. The tenth row
        // ends at y 356, above the labels that start at 370.
        const float x = 20 + float(i % 6) * 150, y = 20 + float(i / 6) * 34;
        ui::button(page.buttonLabels[i], ui::ButtonStyle(i % 4), 0, true, FontRole::Strong, {x, y},
                   {140, 30});
    }
    for (int i = 0; i < kLabels; ++i) {
        const float x = 20 + float(i % 4) * 220, y = 370 + float(i / 4) * 18;
        ui::textInBox(FontRole::Body, white, page.labelTexts[i], ui::Align::Left, 13, {x, y},
                      {200, 18});
    }
    for (int i = 0; i < kSwitches; ++i) {
        const float x = 920, y = 20 + float(i) * 16;
        ui::toggle(page.switchLabels[i], page.switches[i], true, {x, y}, {160, 16});
    }
    for (int i = 0; i < kRows; ++i) {
        // Rows are 20 high but only 2 apart, so they overlap; the last starts at y 698, just
        // inside the 700 high page. Row 3 is the selected one in both pages.
        const bool selected = i == 3;
        ui::choiceRow(page.rowLabels[i], page.rowLabels[i], "", {20, 640 + float(i) * 2}, {300, 20},
                      selected, true);
    }
    ui::progressBar(ui::idOf("progress"), ui::palette.accent, ui::palette.accent2, {350, 650},
                    {400, 8}, progress);
    ui::logView(ui::idOf("log"), page.log, {780, 660}, {300, 30});
}

void BM_ToolkitPage(benchmark::State& state) {
    if (!startFonts()) {
        state.SkipWithError("no fonts");
        return;
    }
    Page page;
    double now = 0;
    // The input record is global, so the pointer is set before the first frame. At (300, 100) it
    // lies over button 13, which spans x 170 to 310 and y 88 to 118, so one widget is under the
    // mouse.
    platform::input.mouseInside = true;
    platform::input.mouseX = 300;
    platform::input.mouseY = 100;
    for (auto _ : state) {
        // The draw list is opened before the toolkit's frame and closed after it, so that
        // everything the page emits falls between the two.
        gfx::beginDrawList(kWidth, kHeight);
        ui::beginFrame(1.0f / 60, now);
        toolkitPage(page, 0.42f);
        ui::endFrame();
        gfx::endDrawList();
        benchmark::DoNotOptimize(gfx::drawList.main.data());
        now += 1.0 / 60;
    }
    state.counters["widgets"] = kWidgetCount;
    // Read after the loop, so this is the size of the last frame's list, not a sum over all
    // frames.
    state.counters["instances"] = double(gfx::drawList.main.size());
    // A rate divides the count by the elapsed time and the invert flag turns it over, giving
    // seconds per widget: 10000 frames in 0.96 s are 1920000 widgets, or 0.5 microseconds each.
    state.counters["per_widget"] =
        benchmark::Counter(double(state.iterations()) * kWidgetCount,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ToolkitPage)->Unit(benchmark::kMicrosecond);

// Cursor positions are relative to the window, which sits at (0, 0) and fills the display, so the
// numbers match those in toolkitPage.
void imguiPage(Page& page, float progress) {
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({kWidth, kHeight});
    ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
    for (int i = 0; i < kButtons; ++i) {
        ImGui::SetCursorPos({20 + float(i % 6) * 150, 20 + float(i / 6) * 34});
        ImGui::Button(page.buttonLabels[i].c_str(), {140, 30});
    }
    for (int i = 0; i < kLabels; ++i) {
        ImGui::SetCursorPos({20 + float(i % 4) * 220, 370 + float(i / 4) * 18});
        ImGui::TextUnformatted(page.labelTexts[i].c_str());
    }
    for (int i = 0; i < kSwitches; ++i) {
        ImGui::SetCursorPos({920, 20 + float(i) * 16});
        ImGui::Checkbox(page.switchLabels[i].c_str(), &page.switches[i]);
    }
    for (int i = 0; i < kRows; ++i) {
        ImGui::SetCursorPos({20, 640 + float(i) * 2});
        ImGui::RadioButton(page.rowLabels[i].c_str(), i == 3);
    }
    ImGui::SetCursorPos({350, 650});
    ImGui::ProgressBar(progress, {400, 8}, "");
    ImGui::SetCursorPos({780, 660});
    ImGui::BeginChild("log", {300, 30}, true);
    // The clipper yields only the range of lines that can be seen in the child window, so the cost
    // does not grow with all 4000. End and EndChild must be called whatever Begin and BeginChild
    // return.
    ImGuiListClipper clipper;
    clipper.Begin(int(page.log.size()));
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            ImGui::TextUnformatted(page.log[std::size_t(i)].c_str());
        }
    }
    ImGui::EndChild();
    ImGui::End();
}

void BM_ImGuiPage(benchmark::State& state) {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = {kWidth, kHeight};
    // Without a file name Dear ImGui neither reads nor writes saved window settings, so an earlier
    // run cannot alter this one.
    io.IniFilename = nullptr;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // Asking for the pixels builds the font atlas, which must exist before NewFrame; the pixels
    // themselves are not used.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    io.MousePos = {300, 100};
    Page page;
    for (auto _ : state) {
        io.DeltaTime = 1.0f / 60;
        ImGui::NewFrame();
        imguiPage(page, 0.42f);
        ImGui::Render();
        benchmark::DoNotOptimize(ImGui::GetDrawData());
    }
    // The draw data belongs to the context, so the count is taken before the context is destroyed.
    int vertices = ImGui::GetDrawData()->TotalVtxCount;
    ImGui::DestroyContext();
    state.counters["widgets"] = kWidgetCount;
    state.counters["vertices"] = vertices;
    state.counters["per_widget"] =
        benchmark::Counter(double(state.iterations()) * kWidgetCount,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ImGuiPage)->Unit(benchmark::kMicrosecond);

// One state lookup among `range` live ids, each seen in every frame.
void BM_WidgetStateLookup(benchmark::State& state) {
    const int count = int(state.range(0));
    std::vector<ui::Id> ids;
    for (int i = 0; i < count; ++i) ids.push_back(ui::idOf("widget", i));
    ui::beginFrame(1.0f / 60, 0);
    // Every id is looked up once before timing starts, so the loop measures repeat lookups and not
    // the first ones.
    for (ui::Id id : ids) ui::widgetState(id);
    std::size_t at = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(&ui::widgetState(ids[at]));
        // Walks the ids in order and wraps by comparison, which keeps a division out of the timed
        // loop.
        if (++at == ids.size()) at = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WidgetStateLookup)->Arg(200)->Arg(5000);

// The id of a typical label: one FNV-1a pass.
void BM_IdOfLabel(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ui::idOf("Build the game##setup"));
}
BENCHMARK(BM_IdOfLabel);

}  // namespace

BENCHMARK_MAIN();
