// The control gallery with the toolkit's test input (its switches, choice
// rows, the disabled button, the tooltip, the log), its texts in Spanish
// against the catalogue's untranslated-text dump, and the page rendered
// offscreen on lavapipe in both themes and languages at scales 1 and 2, with
// probes of its controls. HBT_UI_PNG_DIR names a folder for the pictures.
#include "fixtures/test_files.h"
#include "i18n/i18n.h"
#include "screens/screens_internal.h"
#include "tests/screens/screen_world.h"
#include "tests/ui/offscreen_page.h"
#include "tests/ui/ui_fixture.h"
#include "ui/scroll.h"
#include "ui/widgets.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using text::FontRole;

// The catalogue reads HBT_I18N_DUMP once, at its first lookup: set before
// any test runs.
const std::filesystem::path kDumpPath = screentest::untranslatedDumpFile("gallery");

constexpr float kW = 1100, kH = 820;
constexpr float kTitleBar = 44;

class Gallery : public uitest::Toolkit {
protected:
    void SetUp() override {
        Toolkit::SetUp();
        useFonts();
        ui::scrollStates.clear();
        i18n::setLanguage(i18n::English);
        viewWidth = kW;
        viewHeight = kH;
        platform::input.focused = true;
    }
    void TearDown() override {
        i18n::setLanguage(i18n::English);
        Toolkit::TearDown();
    }

    void draw() {
        const float s = ui::ctx.scale;
        screens::drawGallery({0, kTitleBar * s}, {viewWidth, viewHeight - kTitleBar * s});
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame([this] { draw(); });
    }
    void click(float x, float y) {
        pointAt(x, y);
        frames(1);
        leftDown();
        frames(1);
        leftUp();
        frames(2);  // the frame of the click, then one drawn with the new value
    }
    // The value a switch or choice row stands for: its spring's target.
    static float shown(const char* id) { return ui::widgetState(ui::idOf(id)).spring.target; }

    // Where the button row's `index`-th button lies at scale 1.
    static gfx::Box button(int index) {
        const char* labels[] = {"Play", "Secondary", "Ghost", "Danger", "Disabled"};
        const std::uint32_t icons[] = {0xE768, 0xED25, 0xE72C, 0xE71A, 0};
        float x = 40;
        for (int i = 0;; ++i) {
            const float w = ui::buttonWidth(labels[i], icons[i], FontRole::Strong, {});
            if (i == index) return {{x, 96}, {w, 40}};
            x += w + 10;
        }
    }
};

TEST_F(Gallery, SwitchesFlipOnClickAndKeepTheirValueWhenTheGalleryReturns) {
    frames(2);
    EXPECT_EQ(shown("#g-on"), 1);
    EXPECT_EQ(shown("#g-off"), 0);
    for (bool on : {false, true}) {
        click(512, 254);
        click(572, 254);
        EXPECT_EQ(shown("#g-on"), on ? 1 : 0);
        EXPECT_EQ(shown("#g-off"), on ? 0 : 1);
        // Frames without the gallery forget its widget states; the values stay.
        pointerLeaves();
        for (int i = 0; i < 3; ++i) frame([] {});
        frames(1);
        EXPECT_EQ(shown("#g-on"), on ? 1 : 0) << "after leaving";
        EXPECT_EQ(shown("#g-off"), on ? 0 : 1) << "after leaving";
    }
}

TEST_F(Gallery, ChoiceRowsExcludeEachOther) {
    const struct {
        const char* name;
        float y;  // row centre
        float first, second;
    } clicks[] = {
        {"the second row", 375, 0, 1},
        {"the second again", 375, 0, 1},
        {"the first row", 317, 1, 0},
        {"the first again", 317, 1, 0},
    };
    frames(1);
    EXPECT_EQ(shown("#g-c0"), 1);
    EXPECT_EQ(shown("#g-c1"), 0);
    for (const auto& c : clicks) {
        click(250, c.y);
        EXPECT_EQ(shown("#g-c0"), c.first) << c.name;
        EXPECT_EQ(shown("#g-c1"), c.second) << c.name;
    }
}

TEST_F(Gallery, DisabledButtonTakesNoPressWhileItsNeighbourDoes) {
    frames(1);
    const struct {
        int index;
        const char* label;
        bool reacts;
    } cases[] = {{3, "Danger", true}, {4, "Disabled", false}};
    for (const auto& c : cases) {
        const gfx::Box b = button(c.index);
        pointAt(b.position.x + b.size.x / 2, b.position.y + b.size.y / 2);
        frames(20);
        leftDown();
        frames(10);
        const ui::WidgetState& st = ui::widgetState(ui::idOf(c.label));
        EXPECT_EQ(st.press > 0.5f, c.reacts) << c.label;
        EXPECT_EQ(st.hover > 0.5f, c.reacts) << c.label;
        EXPECT_EQ(ui::ctx.active == ui::idOf(c.label), c.reacts) << c.label;
        leftUp();
        frames(1);
    }
    // Nothing else changed.
    EXPECT_EQ(shown("#g-c0"), 1);
}

TEST_F(Gallery, IconButtonShowsItsTooltipAfterTheHoverDelay) {
    frames(1);
    const gfx::Box disabled = button(4);
    pointAt(disabled.position.x + disabled.size.x + 10 + 17, 96 + 3 + 17);
    frames(5);
    EXPECT_TRUE(ui::ctx.tooltip.text.empty() || ui::ctx.now - ui::ctx.tooltip.start < 0.55);
    frames(40);
    EXPECT_EQ(ui::ctx.tooltip.text, "An icon button");
}

TEST_F(Gallery, LogHoldsItsSampleLinesOnceAndOpensAtItsEnd) {
    frames(3);
    const ui::ScrollState& log = ui::scrollState(ui::idOf("#g-log"));
    const float content = log.content;
    ASSERT_GT(content, 120) << "the 80 lines overflow the box";
    EXPECT_TRUE(log.atBottom);
    EXPECT_NEAR(log.target, content - log.view.size.y, 1) << "heading for its end";
    frames(60);
    EXPECT_NEAR(log.shown, content - log.view.size.y, 1) << "scrolled to its end";
    frames(30);
    EXPECT_FLOAT_EQ(ui::scrollState(ui::idOf("#g-log")).content, content) << "filled again";
    // Its width follows the window and never drops below 200 (the scroll
    // area lies inside it by the log's own padding).
    const float padding = 630 - log.view.size.x;
    const struct {
        float width, log;
    } widths[] = {{1100, 630}, {900, 430}, {700, 230}, {400, 200}, {100, 200}};
    for (const auto& w : widths) {
        viewWidth = w.width;
        frames(1);
        EXPECT_FLOAT_EQ(ui::scrollState(ui::idOf("#g-log")).view.size.x + padding, w.log)
            << w.width;
    }
}

// Every text the page (and the backdrop's caption) shows has a Spanish row:
// the dump may list only numbers and the sample log's lines.
TEST_F(Gallery, SpanishPageSendsOnlyNumbersAndLogLinesToTheDump) {
    i18n::setLanguage(i18n::Spanish);
    for (int i = 0; i < 10; ++i) {
        frame([this] {
            draw();
            screens::drawBackdrop(true, {0, 0}, {viewWidth, viewHeight}, 1);
        });
    }
    EXPECT_EQ(i18n::translate("Disabled"), "Desactivado");
    const std::vector<std::string> lines = testfiles::readLines(kDumpPath);
    for (const std::string& line : lines) {
        if (line.rfind("[build] [", 0) == 0) continue;
        EXPECT_EQ(line.find_first_not_of("0123456789"), std::string::npos)
            << "without a Spanish row: " << line;
    }
}

// --- offscreen pictures on lavapipe ---

struct Rgb {
    int r, g, b;
};
Rgb rgbOf(std::uint32_t c) {
    return {int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)};
}
Rgb mixRgb(std::uint32_t a, std::uint32_t b, float t) {
    return rgbOf(ui::mixColor(a, b, t));
}

class GalleryRender : public Gallery {
protected:
    void SetUp() override {
        Gallery::SetUp();
        pagetest::startValidatedRendering();
    }
    void TearDown() override {
        pagetest::endValidatedRendering();
        Gallery::TearDown();
    }

    std::vector<std::uint8_t> render(const std::string& name) {
        const int w = int(viewWidth), h = int(viewHeight);
        std::string error;
        EXPECT_TRUE(gfx::initRenderer(nullptr, w, h, error)) << error;
        // Frames until the springs and fades have settled, then one rendered
        // frame with the backdrop behind, as the gallery is shown.
        const auto page = [this] {
            screens::drawBackdrop(false, {0, 0}, {viewWidth, viewHeight}, 0);
            draw();
        };
        for (int i = 0; i < 40; ++i) frame(page);
        // The bar's moving shine then lies past the probed end of its fill.
        ui::ctx.animClock = 2.0 - 1.0 / 60;
        gfx::beginDrawList(viewWidth, viewHeight);
        ui::beginFrame(1.0f / 60, now);
        page();
        ui::endFrame();
        EXPECT_TRUE(gfx::stacksBalanced());
        gfx::endDrawList();
        std::vector<std::uint8_t> pixels = pagetest::renderPage(ui::palette.background, w, h, name);
        gfx::destroyRenderer();
        return pixels;
    }

    Rgb pixel(const std::vector<std::uint8_t>& px, float x, float y) const {
        const float s = ui::ctx.scale;
        const std::size_t at =
            (std::size_t(y * s) * std::size_t(viewWidth) + std::size_t(x * s)) * 4;
        return {px[at], px[at + 1], px[at + 2]};
    }
};

void expectNear(Rgb got, Rgb want, int tolerance, const char* where) {
    EXPECT_NEAR(got.r, want.r, tolerance) << where;
    EXPECT_NEAR(got.g, want.g, tolerance) << where;
    EXPECT_NEAR(got.b, want.b, tolerance) << where;
}

TEST_F(GalleryRender, BothThemesAndLanguagesAtScalesOneAndTwo) {
    for (const ui::Palette* table : {&ui::lightPalette, &ui::darkPalette}) {
        for (i18n::Language language : {i18n::English, i18n::Spanish}) {
            for (float s : {1.0f, 2.0f}) {
                ui::resetContext();
                ui::scrollStates.clear();
                ui::palette = *table;
                ui::ctx.scale = s;
                i18n::setLanguage(language);
                viewWidth = kW * s;
                viewHeight = kH * s;
                const std::string name =
                    std::string("gallery-") + (table == &ui::darkPalette ? "dark" : "light") +
                    (language == i18n::Spanish ? "-es-" : "-en-") + std::to_string(int(s)) + "x";
                SCOPED_TRACE(name);
                const std::vector<std::uint8_t> px = render(name);
                ASSERT_EQ(px.size(), std::size_t(viewWidth) * std::size_t(viewHeight) * 4);
                const ui::Palette& p = *table;
                // "#g-on" at (490, 239), 44 x 30: its track in the accent
                // gradient left of the knob; "#g-off" at (550, 239): surface4
                // right of the knob.
                expectNear(pixel(px, 500, 254), mixRgb(p.accent, p.accent2, 0.5f), 12, "#g-on");
                expectNear(pixel(px, 588, 254), rgbOf(p.surface4), 6, "#g-off");
                // "#g-bar" filled to x 300 of 40..460 at y 548.
                expectNear(pixel(px, 296, 548), mixRgb(p.accent, p.accent2, 256.0f / 260), 14,
                           "#g-bar's fill");
                const Rgb track = pixel(px, 306, 548);
                const Rgb fill = rgbOf(p.accent2);
                EXPECT_GT(std::abs(track.r - fill.r) + std::abs(track.g - fill.g) +
                              std::abs(track.b - fill.b),
                          60)
                    << "#g-bar filled past 300";
            }
        }
    }
}

// What the page shows: the 27 icons of the strip in text2, left to right
// 24 apart in their order; the six status labels in text2 from left to
// right in the status order; the four pills in their colours; the card's
// title in text.
TEST_F(Gallery, ShowsItsIconsStatusesPillsAndCardInTheirColours) {
    const std::uint32_t strip[] = {0xE768, 0xE713, 0xE897, 0xE74E, 0xED25, 0xE958, 0xE896,
                                   0xE72C, 0xE73E, 0xE711, 0xE7BA, 0xE946, 0xE76C, 0xE8A5,
                                   0xE90F, 0xE950, 0xE823, 0xE895, 0xE71B, 0xE7A7, 0xEBE8,
                                   0xEDA2, 0xE8A7, 0xEA37, 0xE7FC, 0xE71A, 0xE8E5};
    frames(2);
    text::textLog = text::TextLog{};
    text::textLog.on = true;
    frames(1);
    text::textLog.on = false;
    const ui::Palette& p = ui::palette;
    // The strip: the icons in text2 at 15 on the line of the one at its left end.
    float stripY = -1;
    for (const text::TextRecord& r : text::textLog.runs)
        if (r.icon != 0 && r.size == 15 && r.at.x == 48) stripY = r.at.y;
    std::vector<text::TextRecord> icons;
    for (const text::TextRecord& r : text::textLog.runs)
        if (r.icon != 0 && r.size == 15 && r.at.y == stripY) icons.push_back(r);
    ASSERT_EQ(icons.size(), std::size(strip));
    for (std::size_t i = 0; i < icons.size(); ++i) {
        EXPECT_EQ(icons[i].icon, strip[i]) << i;
        EXPECT_EQ(icons[i].colour, p.text2) << i;
        EXPECT_FLOAT_EQ(icons[i].at.x, 40 + 8 + 24 * float(i)) << i;
    }

    auto drawn = [](std::string_view shown) -> const text::TextRecord* {
        for (const text::TextRecord& r : text::textLog.runs)
            if (r.icon == 0 && r.text == shown) return &r;
        return nullptr;
    };
    float left = 0;
    for (const char* label : {"Checking", "Running", "Good", "Warning", "Missing", "Failed"}) {
        const text::TextRecord* r = drawn(label);
        ASSERT_TRUE(r) << label;
        EXPECT_EQ(r->colour, p.text2) << label;
        EXPECT_GT(r->at.x, left) << label;
        left = r->at.x;
    }
    const std::pair<const char*, std::uint32_t> pills[] = {{"VERIFIED", p.success},
                                                           {"NEEDS AN UPDATE", p.warning},
                                                           {"CHOSEN", p.accent},
                                                           {"NOT FOUND", p.danger}};
    for (const auto& [pill, colour] : pills) {
        const text::TextRecord* r = drawn(pill);
        ASSERT_TRUE(r) << pill;
        EXPECT_EQ(r->colour, colour) << pill;
    }
    ASSERT_TRUE(drawn("A card"));
    EXPECT_EQ(drawn("A card")->colour, p.text);
    text::textLog = text::TextLog{};
}

}  // namespace
