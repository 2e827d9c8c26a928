// A small page of every widget, rendered offscreen on lavapipe (validation on)
// in both palettes at scales 1 and 2. HBT_UI_PNG_DIR names a folder to write
// the four pictures into, for a person to look at.
#include "offscreen_page.h"
#include "shell/png.h"
#include "tests/gfx/renderer_fixture.h"
#include "text/icons.h"
#include "ui/page.h"
#include "ui/scroll.h"
#include "ui/widgets.h"
#include "ui_fixture.h"

#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

namespace {

using text::FontRole;
using uitest::Toolkit;

// Design units, multiplied by the scale in render(): 640 x 520 pixels at scale 1, 1280 x 1040 at
// scale 2.
constexpr float kPageW = 640, kPageH = 520;

// Signed channels, so that differences can go below zero and -1 can stand for no colour yet.
struct Rgb {
    int r, g, b;
};
// Red sits in the lowest byte and alpha is dropped: 0xFF0F0705 gives r 5, g 7, b 15.
Rgb rgbOf(uint32_t c) {
    return {int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)};
}

// The renderer lives only inside render(), once per picture, while the toolkit's fonts and the
// validation setup span the whole test.
class PageRender : public Toolkit {
protected:
    void SetUp() override {
        Toolkit::SetUp();
        useFonts();
        // Must come before render() opens a renderer, since this resets the test hooks whose
        // message count TearDown checks.
        pagetest::startValidatedRendering();
    }
    void TearDown() override {
        pagetest::endValidatedRendering();
        Toolkit::TearDown();
    }

    // Every widget once, laid out in design units.
    void page() {
        const float s = ui::ctx.scale;
        const ui::Palette& p = ui::palette;
        // The widgets take window pixels, so every position and size passes through here: at(24,
        // 18) is (48, 36) at scale 2.
        auto at = [s](float x, float y) { return ui::Vec2{x * s, y * s}; };
        float y = ui::pageHeading("TOOLKIT", p.accent, "Every widget", at(24, 18), at(592, 0),
                                  "Buttons, choices, status and a log, as the screens use them.");
        // The heading returns its lower edge in pixels. Back to design units, or at() would apply
        // the scale a second time to everything below.
        y /= s;
        float x = 24;
        const struct {
            const char* label;
            ui::ButtonStyle style;
            uint32_t icon;
            const char* badge;
        } buttons[] = {
            {"Build", ui::ButtonStyle::Primary, 0, ""},
            {"Open folder", ui::ButtonStyle::Secondary, text::icon::OpenExternally, ""},
            {"Cancel", ui::ButtonStyle::Ghost, 0, ""},
            {"Delete", ui::ButtonStyle::Danger, 0, "2"},
        };
        for (const auto& b : buttons) {
            // Measured with the same label, icon, font role and badge as the button drawn next,
            // then turned back into design units because x advances in them.
            const float w = ui::buttonWidth(b.label, b.icon, FontRole::Strong, b.badge) / s;
            ui::button(b.label, b.style, b.icon, true, FontRole::Strong, at(x, y), at(w, 36), 0,
                       b.badge);
            // Kept in pixels so that the test can sample the button's fill without repeating the
            // layout.
            if (b.style == ui::ButtonStyle::Primary) primary = {at(x, y), at(w, 36)};
            x += w + 10;
        }
        ui::iconButton("gear", text::icon::Settings, "Settings", true, at(x, y + 2), at(32, 32));
        y += 52;

        const std::string_view themes[] = {"Light", "Dark", "System"};
        ui::segmented("theme", themes, theme, true, at(24, y), at(300, 34));
        ui::toggle("switch on", switchOn, true, at(340, y), at(120, 34));
        ui::toggle("switch off", switchOff, true, at(470, y), at(120, 34));
        y += 46;

        ui::choiceRow("portable", "Portable folder", "Keep everything beside the launcher",
                      at(24, y), at(300, 54), true, true);
        // Starts 2 below the first row's 54 and ends at 56 + 40 = 96, level with the card beside
        // it.
        ui::choiceRow("system", "System folders", "", at(24, y + 56), at(300, 40), false, true);
        ui::card(0, p.accent, at(340, y), at(276, 96));
        ui::capsLabel(p.text3, "BUILD", (356) * s, (y + 14) * s);
        ui::pill("READY", p.success, at(356, y + 36), at(ui::pillWidth("READY") / s, 22));
        ui::labelValueRow("Version", "1.4.2", 0, at(356, y + 62), at(250, 24));
        y += 110;

        const ui::Status statuses[] = {ui::Status::Checking, ui::Status::Good,
                                       ui::Status::Warning,  ui::Status::Missing,
                                       ui::Status::Failed,   ui::Status::Running};
        // Each icon needs its own id, because the cross-fade state is stored per id. Centres are
        // 34 apart with a radius of 11, so neighbours stay clear of each other.
        for (int i = 0; i < 6; ++i) {
            ui::statusIcon(ui::idOf("status", i), statuses[i], 3, (36 + i * 34) * s, (y + 12) * s,
                           11 * s);
        }
        ui::spinner(p.accent, 250 * s, (y + 12) * s, 9 * s, 2 * s);
        ui::rollingNumber(ui::idOf("count"), FontRole::Strong, p.text, 1234, 20 * s, 280 * s,
                          (y + 19) * s);
        ui::progressBar(ui::idOf("bar"), p.accent, p.accent2, at(360, y + 2), at(256, 8), 0.62f);
        // A negative fraction selects the indeterminate streak instead of a filled length.
        ui::progressBar(ui::idOf("busy"), p.accent, p.accent2, at(360, y + 16), at(256, 8), -1);
        y += 36;

        ui::paragraph(FontRole::Body, p.text2,
                      "A paragraph wraps at the width it is given and keeps its lines apart by "
                      "the line factor.",
                      14.5f * s, at(24, y), 592 * s, 1.45f);
        y += 50;
        // The log takes whatever height is left above a 16 unit bottom margin, so a taller row
        // further up shrinks it.
        ui::logView(ui::idOf("log"), log, at(24, y), at(592, kPageH - y - 16));
    }

    // Renders the settled page; returns the RGBA pixels.
    std::vector<uint8_t> render(const ui::Palette& table, float scale, int& w, int& h) {
        // Palette and scale are globals that page() reads, so both are set before the first frame.
        ui::palette = table;
        ui::ctx.scale = scale;
        w = int(kPageW * scale);
        h = int(kPageH * scale);
        std::string error;
        // EXPECT rather than ASSERT, as gtest's ASSERT macros need a function that returns void.
        EXPECT_TRUE(gfx::initRenderer(nullptr, w, h, error)) << error;
        EXPECT_TRUE(gfx::rendererTestHooks.validationEnabled);
        // Frames of the toolkit alone until the springs and fades have settled,
        // then one rendered frame.
        std::vector<uint8_t> pixels;
        // 40 steps of 1/60 s are about 0.67 s, longer than the 0.45 s status fade. The draw list
        // of the last step is the one rendered after the loop.
        for (int i = 0; i < 40; ++i) {
            gfx::beginDrawList(float(w), float(h));
            ui::beginFrame(1.0f / 60, now);
            page();
            ui::endFrame();
            EXPECT_TRUE(gfx::stacksBalanced());
            gfx::endDrawList();
            platform::clearFrameInput();
            // Advances by the same step that beginFrame was given, so the absolute time and the
            // frame time agree.
            now += 1.0 / 60;
        }
        // Names such as toolkit-page-dark-2x. The scale is cut to a whole number, so 1.5 would
        // share the name of scale 1.
        pixels = pagetest::renderPage(ui::palette.background, w, h,
                                      std::string("toolkit-page-") +
                                          (table == ui::lightPalette ? "light" : "dark") + "-" +
                                          std::to_string(int(scale)) + "x");
        // The next picture may have another size and opens its own renderer; the pixels are
        // already copied out.
        gfx::destroyRenderer();
        return pixels;
    }

    // Rows run from the top, four bytes a pixel, and coordinates are cut to whole pixels: (3.9,
    // 2.9) at width 640 reads byte (2 * 640 + 3) * 4 = 5132. The point must lie inside the
    // picture.
    static Rgb pixel(const std::vector<uint8_t>& px, int w, float x, float y) {
        const std::size_t at = (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4;
        return {px[at], px[at + 1], px[at + 2]};
    }

    gfx::Box primary;  // where the Primary button was drawn, window pixels
    int theme = 1;
    bool switchOn = true, switchOff = false;
    // Mixes bracketed, plain, error and empty lines, which logView treats differently.
    std::deque<std::string> log = {"[doctor] checking the build tools",
                                   "compiler found",
                                   "[build] translating the game program",
                                   "error: the disc image could not be read",
                                   "",
                                   "[build] 1250 of 4000 units"};
};

TEST_F(PageRender, EveryWidgetInBothPalettesAtScalesOneAndTwo) {
    for (const ui::Palette* table : {&ui::lightPalette, &ui::darkPalette}) {
        for (float scale : {1.0f, 2.0f}) {
            // Widget and scroll state would otherwise carry over, and an offset in pixels from
            // scale 1 means another place at scale 2.
            ui::resetContext();
            ui::scrollStates.clear();
            int w = 0, h = 0;
            const std::vector<uint8_t> px = render(*table, scale, w, h);
            // Fatal, because the sampling below indexes the buffer without looking at its size.
            ASSERT_EQ(px.size(), std::size_t(w) * std::size_t(h) * 4);
            // The clear colour shows in the bottom-right corner.
            const Rgb corner = pixel(px, w, float(w - 2), float(h - 2));
            const Rgb bg = rgbOf(table->background);
            EXPECT_EQ(corner.r, bg.r);
            EXPECT_EQ(corner.g, bg.g);
            EXPECT_EQ(corner.b, bg.b);
            // Inside the Primary button, left of its label and below the gloss:
            // the start of the accent gradient.
            const Rgb inButton = pixel(px, w, primary.position.x + 0.08f * primary.size.x,
                                       primary.position.y + 0.75f * primary.size.y);
            // The sample lies 8% across the button, so the same share of the second accent is
            // expected; 12 steps per channel are allowed.
            const Rgb want = rgbOf(ui::mixColor(table->accent, table->accent2, 0.08f));
            EXPECT_NEAR(inButton.r, want.r, 12) << scale;
            EXPECT_NEAR(inButton.g, want.g, 12) << scale;
            EXPECT_NEAR(inButton.b, want.b, 12) << scale;
            int accentish = 0, distinct = 0;
            // Matches no real colour, so the first pixel always counts as a change.
            Rgb last{-1, -1, -1};
            for (std::size_t i = 0; i < px.size(); i += 4) {
                const Rgb c{px[i], px[i + 1], px[i + 2]};
                const Rgb a = rgbOf(table->accent);
                if (std::abs(c.r - a.r) + std::abs(c.g - a.g) + std::abs(c.b - a.b) < 40)
                    ++accentish;
                // Counts changes between successive pixels, not unique colours: A B A B adds four.
                if (c.r != last.r || c.g != last.g || c.b != last.b) ++distinct;
                last = c;
            }
            // Accent areas grow with the square of the scale, so the floor is 200 pixels at scale
            // 1 and 800 at scale 2.
            EXPECT_GT(accentish, int(200 * scale * scale)) << "no accent-coloured widgets";
            EXPECT_GT(distinct, 2000) << "a nearly uniform picture";
        }
    }
}

}  // namespace
