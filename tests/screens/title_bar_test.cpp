// The title bar in frames on a private font world: its geometry from the
// right edge (read back from the drawn rectangles), the frame regions as the
// platform's hit test sees them, the colours of focus, hover and selection,
// the update dot, and what its tabs and buttons do.
#include "fixtures/font_world.h"
#include "fixtures/test_files.h"
#include "gfx/draw_list.h"
#include "i18n/i18n.h"
#include "launcher/app.h"
#include "platform/window.h"
#include "platform/window_internal.h"
#include "screens/nav.h"
#include "screens/screens_internal.h"
#include "text/glyph_cache.h"
#include "ui/core.h"
#include "ui/core_internal.h"
#include "ui/palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using platform::FrameHit;
using screens::nav;
using screens::Sheet;

struct Box {
    float x0, y0, x1, y1;
    float width() const { return x1 - x0; }
    float cx() const { return (x0 + x1) / 2; }
    float cy() const { return (y0 + y1) / 2; }
};

Box boxOf(const gfx::Instance& i) {
    return {i.rect[0], i.rect[1], i.rect[2], i.rect[3]};
}

class TitleBar : public testing::Test {
protected:
    static void SetUpTestSuite() {
        fonts = std::make_unique<fontworld::FontWorld>(std::initializer_list<const char*>{
            fontworld::interRegular, fontworld::interSemiBold, fontworld::dejavuSans,
            fontworld::dejavuSansBold, fontworld::dejavuSansMono});
        ASSERT_TRUE(fonts->start()) << fonts->error;
    }
    static void TearDownTestSuite() { fonts.reset(); }

    void SetUp() override {
        ui::resetContext();
        platform::input = platform::InputState{};
        ui::palette = ui::darkPalette;
        app.version = "0.9.0-demo";
        app.buildDir = tmp.path / "build";
        app.backgroundCheck = false;
        screens::resetNavigation(app, {});
        size(1100, 1);
    }
    void TearDown() override {
        app.task.reset();
        nav = screens::NavState{};
        platform::input = platform::InputState{};
        ui::ctx.scale = 1;
        text::clearGlyphCache();
    }

    void size(float logicalWidth, float scale) {
        platform::input.width = static_cast<int>(logicalWidth * scale);
        platform::input.height = static_cast<int>(600 * scale);
        platform::input.scale = scale;
        if (ui::ctx.scale != scale) text::clearGlyphCache();
        ui::ctx.scale = scale;
    }
    // One frame of the bar alone over the whole window; its height.
    float frame(float dt = 1.0f / 60.0f) {
        const float w = float(platform::input.width), h = float(platform::input.height);
        gfx::beginDrawList(w, h);
        ui::beginFrame(dt, now);
        const float bar = screens::drawTitleBar({0, 0}, {w, h});
        ui::endFrame();
        EXPECT_TRUE(gfx::stacksBalanced());
        gfx::endDrawList();
        platform::clearFrameInput();
        now += dt;
        return bar;
    }
    std::vector<Box> rects(const std::function<bool(const gfx::Instance&)>& keep) const {
        std::vector<Box> out;
        for (const gfx::Instance& i : gfx::drawList.main)
            if (i.kind == gfx::InstanceKind::Rect && keep(i)) out.push_back(boxOf(i));
        return out;
    }
    // The close, maximize and minimize fills, in that order.
    std::vector<Box> buttons() const {
        const float s = ui::ctx.scale;
        return rects([s](const gfx::Instance& i) {
            return i.rect[1] == 0 && i.rect[3] == 44 * s && i.rect[2] - i.rect[0] <= 46 * s;
        });
    }
    // The tab backgrounds, Help first.
    std::vector<Box> tabs() const {
        const float s = ui::ctx.scale;
        return rects([s](const gfx::Instance& i) {
            return i.rect[1] == 7 * s && i.rect[3] == 37 * s && i.radii[0] == 8 * s;
        });
    }
    // The colour of the glyph drawn centred nearest (x, y).
    std::uint32_t glyphColourAt(float x, float y) const {
        std::uint32_t colour = 0;
        float best = 1e9f;
        for (const gfx::Instance& i : gfx::drawList.main) {
            if (i.kind != gfx::InstanceKind::Glyph) continue;
            const Box b = boxOf(i);
            const float d = std::hypot(b.cx() - x, b.cy() - y);
            if (d < best) {
                best = d;
                colour = i.color0;
            }
        }
        return colour;
    }
    void click(float x, float y) {
        platform::input.mouseInside = true;
        platform::input.mouseX = x;
        platform::input.mouseY = y;
        frame();
        platform::input.buttonDown[0] = platform::input.buttonPressed[0] = true;
        frame();
        platform::input.buttonDown[0] = false;
        platform::input.buttonReleased[0] = true;
        frame();
    }

    static std::unique_ptr<fontworld::FontWorld> fonts;
    testfiles::TempDir tmp{"titlebar"};
    launcher::App app;
    double now = 10;
};

std::unique_ptr<fontworld::FontWorld> TitleBar::fonts;

TEST_F(TitleBar, LaidOutFromTheRightEdge) {
    struct Row {
        float width, scale;
        float close, maximize, minimize, divider, helpEnd;
    } rows[] = {
        {1100, 1, 1054, 1008, 962, 952, 942},
        {1100, 2, 2108, 2016, 1924, 1904, 1884},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.width << " at scale " << r.scale);
        size(r.width, r.scale);
        const float s = r.scale;
        EXPECT_EQ(frame(), 44 * s);
        const std::vector<Box> b = buttons();
        ASSERT_EQ(b.size(), 3u);
        EXPECT_EQ(b[0].x0, r.close);
        EXPECT_EQ(b[0].x1, r.width * s);
        EXPECT_EQ(b[1].x0, r.maximize);
        EXPECT_EQ(b[1].x1, r.close);
        EXPECT_EQ(b[2].x0, r.minimize);
        EXPECT_EQ(b[2].x1, r.maximize);
        const std::vector<Box> divider = rects([s](const gfx::Instance& i) {
            return i.rect[2] - i.rect[0] == 1 && i.rect[1] == 14 * s;
        });
        ASSERT_EQ(divider.size(), 1u);
        EXPECT_EQ(divider[0].x0, r.divider);
        EXPECT_EQ(divider[0].y1, 30 * s);
        const std::vector<Box> t = tabs();
        ASSERT_EQ(t.size(), 4u);
        EXPECT_EQ(t[0].x1, r.helpEnd);
        // Each tab 4 logical pixels left of the one before.
        for (int i = 1; i < 4; ++i) EXPECT_FLOAT_EQ(t[i].x1, t[i - 1].x0 - 4 * s);
        // The hairline: one window pixel high at every scale, across the window.
        const std::vector<Box> hairline = rects(
            [s](const gfx::Instance& i) { return i.rect[1] == 44 * s - 1 && i.rect[3] == 44 * s; });
        ASSERT_EQ(hairline.size(), 1u);
        EXPECT_EQ(hairline[0].x0, 0);
        EXPECT_EQ(hairline[0].x1, r.width * s);
    }
}

TEST_F(TitleBar, HitTestSplitsCaptionFromControls) {
    struct Probe {
        float x, y;
        FrameHit hit;
    };
    struct Row {
        float width;
        std::vector<Probe> probes;
    } rows[] = {
        {1100,
         {{25, 22, FrameHit::Caption},    // logo
          {70, 22, FrameHit::Caption},    // title
          {450, 22, FrameHit::Caption},   // the empty middle
          {947, 22, FrameHit::Caption},   // beside the divider
          {1077, 22, FrameHit::Client},   // close
          {1031, 22, FrameHit::Client},   // maximize
          {985, 22, FrameHit::Client},    // minimize
          {920, 22, FrameHit::Client},    // Help
          {450, 60, FrameHit::Client}}},  // below the bar
        {920,
         {{25, 22, FrameHit::Caption},
          {70, 22, FrameHit::Caption},
          {330, 22, FrameHit::Caption},
          {897, 22, FrameHit::Client},
          {805, 22, FrameHit::Client},
          {740, 22, FrameHit::Client}}},
        // Narrower than the contents: the tabs cover the left end.
        {300,
         {{277, 22, FrameHit::Client},
          {231, 22, FrameHit::Client},
          {185, 22, FrameHit::Client},
          {120, 22, FrameHit::Client},
          {25, 22, FrameHit::Client}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.width);
        size(r.width, 1);
        frame();
        for (const Probe& p : r.probes)
            EXPECT_EQ(platform::hitTest(p.x, p.y), p.hit) << p.x << "," << p.y;
        // A tab's own rectangle is client to its last pixel.
        for (const Box& t : tabs()) {
            if (t.width() <= 0) continue;
            EXPECT_EQ(platform::hitTest(t.x1 - 0.5f, 22), FrameHit::Client);
        }
    }
    // Maximized there are no edges: the corner pixels belong to the bar.
    platform::input.maximized = true;
    size(1100, 1);
    frame();
    EXPECT_EQ(platform::hitTest(1099, 1), FrameHit::Client);
    EXPECT_EQ(platform::hitTest(1, 1), FrameHit::Caption);
}

// From 300 to 16384 pixels wide at scales 0.5 to 8: the buttons never
// overlap each other, the divider or the tabs, and nothing leaves the window.
TEST_F(TitleBar, NarrowAndHugeWindowsNeverOverlap) {
    for (float scale : {0.5f, 1.0f, 2.0f, 8.0f}) {
        for (float pixels : {0.0f, 1.0f, 300.0f, 920.0f, 4000.0f, 16384.0f}) {
            SCOPED_TRACE(testing::Message() << pixels << " px at scale " << scale);
            size(pixels / scale, scale);
            frame();
            const float w = float(platform::input.width);
            std::vector<Box> all = buttons();
            // Empty rectangles are not drawn.
            const auto drawn =
                static_cast<std::size_t>(std::min(3.0f, std::ceil(w / (46 * scale))));
            ASSERT_EQ(all.size(), drawn);
            for (const Box& t : tabs()) all.push_back(t);
            std::sort(all.begin(), all.end(),
                      [](const Box& a, const Box& b) { return a.x0 < b.x0; });
            for (std::size_t i = 0; i < all.size(); ++i) {
                EXPECT_GE(all[i].x0, 0);
                EXPECT_LE(all[i].x1, w);
                EXPECT_GE(all[i].width(), 0);
                if (i > 0) {
                    EXPECT_LE(all[i - 1].x1, all[i].x0 + 0.001f);
                }
            }
        }
    }
}

// The title and the version are cut before the leftmost tab, whatever the
// width, the language and the version's length: no glyph left of the Game
// tab reaches into it.
TEST_F(TitleBar, TitleAndVersionStopBeforeTheTabs) {
    app.version = "0.9.0-demo+g1a2b3c4d-dirty";
    for (i18n::Language language : {i18n::English, i18n::Spanish}) {
        i18n::setLanguage(language);
        for (float width : {300.0f, 420.0f, 520.0f, 640.0f, 760.0f, 920.0f, 1100.0f}) {
            SCOPED_TRACE(testing::Message() << width << " px, language " << language);
            size(width, 1);
            frame();
            // The Game tab's rectangle, also when it has collapsed to nothing.
            ASSERT_EQ(platform::frameRegions.excludeList.size(), 6u);
            const float game = platform::frameRegions.excludeList.back().x;
            int left = 0;
            for (const gfx::Instance& i : gfx::drawList.main) {
                if (i.kind != gfx::InstanceKind::Glyph || i.rect[0] >= game) continue;
                ++left;
                EXPECT_LE(i.rect[2], game) << "a glyph at x " << i.rect[0];
            }
            // From the smallest window up the title is there in full.
            if (width >= 920) {
                EXPECT_GE(left, 14);
            }
        }
    }
    i18n::setLanguage(i18n::English);
}

TEST_F(TitleBar, FocusAndHoverColourTheIcons) {
    const ui::Palette& p = ui::darkPalette;
    frame();
    EXPECT_EQ(glyphColourAt(1077, 22), p.text2);
    EXPECT_EQ(glyphColourAt(1031, 22), p.text2);
    EXPECT_EQ(glyphColourAt(985, 22), p.text2);
    const std::uint32_t tabIcon = glyphColourAt(942 - 4 - 0, 22);  // near Help's end: its label
    platform::input.focused = false;
    frame();
    for (float x : {1077.0f, 1031.0f, 985.0f}) EXPECT_EQ(glyphColourAt(x, 22), p.text3) << x;
    EXPECT_EQ(glyphColourAt(942 - 4, 22), tabIcon);  // the tabs do not change

    // Hovered long enough: close turns white on its red, the others text.
    platform::input.focused = true;
    for (float x : {1077.0f, 1031.0f}) {
        platform::input.mouseInside = true;
        platform::input.mouseX = x;
        platform::input.mouseY = 22;
        for (int i = 0; i < 60; ++i) frame();
        EXPECT_EQ(glyphColourAt(x, 22), x == 1077 ? 0xFFFFFFFFu : p.text) << x;
    }
    platform::input.mouseX = 1077;
    for (int i = 0; i < 60; ++i) frame();
    const std::vector<Box> b = buttons();
    ASSERT_EQ(b.size(), 3u);
    for (const gfx::Instance& i : gfx::drawList.main)
        if (i.kind == gfx::InstanceKind::Rect && boxOf(i).x0 == b[0].x0 && boxOf(i).y0 == 0) {
            EXPECT_EQ(i.color0, 0xFF1C2BC4u);  // (196, 43, 28) fully
        }
}

TEST_F(TitleBar, TheUpdateDotOnlyForNewerAsTheBooleanTrue) {
    const float s = 2;
    size(1100, s);
    const std::uint32_t accent = ui::darkPalette.accent;
    struct Row {
        const char* result;
        bool dot;
    } rows[] = {{"{\"newer\": true}", true},
                {"{\"newer\": \"true\"}", false},
                {"{\"newer\": 1}", false},
                {"{\"newer\": false}", false},
                {"", false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.result);
        app.updateCheck = launcher::Json::parse(r.result);
        frame();
        const std::vector<Box> dots = rects([&](const gfx::Instance& i) {
            return i.color0 == accent && i.rect[2] - i.rect[0] == 5 * s;
        });
        ASSERT_EQ(dots.size(), r.dot ? 1u : 0u);
        if (!r.dot) continue;
        const Box settings = tabs()[1];
        EXPECT_FLOAT_EQ(dots[0].cx(), settings.x0 + 25 * s);
        EXPECT_FLOAT_EQ(dots[0].cy(), 16 * s);
    }
}

TEST_F(TitleBar, TabsToggleTheirSheets) {
    frame();
    const std::vector<Box> t = tabs();
    ASSERT_EQ(t.size(), 4u);
    const Box saves = t[2], game = t[3], settings = t[1];

    click(saves.cx(), saves.cy());
    EXPECT_EQ(nav.sheet, Sheet::Saves);
    EXPECT_FALSE(nav.backupListRequested);
    nav.backupListRequested = true;
    click(saves.cx(), saves.cy());
    EXPECT_EQ(nav.sheet, Sheet::None);
    EXPECT_TRUE(nav.backupListRequested);  // closing asks for nothing again

    nav.sheet = Sheet::Help;
    click(game.cx(), game.cy());
    EXPECT_EQ(nav.sheet, Sheet::GameSettings);
    EXPECT_EQ(app.gameSettings.buildDir, app.buildDir);

    // The highlight glides to a sheet opened elsewhere; at once without motion.
    const auto settingsFill = [&] {
        for (const gfx::Instance& i : gfx::drawList.main)
            if (i.kind == gfx::InstanceKind::Rect && boxOf(i).x0 == settings.x0 && boxOf(i).y0 == 7)
                return i.color0;
        return 0u;
    };
    nav.sheet = Sheet::Settings;
    frame();
    const std::uint32_t selected = ui::withAlpha(ui::darkPalette.tint, 0.09f);
    EXPECT_LT(settingsFill() >> 24, selected >> 24);
    for (int i = 0; i < 60; ++i) frame();
    EXPECT_EQ(settingsFill(), selected);
    platform::input.reduceMotion = true;
    nav.sheet = Sheet::None;
    frame();
    EXPECT_EQ(settingsFill() >> 24, 0u);
}

TEST_F(TitleBar, CloseAsksFirstWhileABuildRuns) {
    app.task = std::make_unique<launcher::Task>();
    app.task->kind = "build";
    click(1077, 22);
    EXPECT_EQ(nav.dialog, screens::Dialog::StopAndClose);
    EXPECT_FALSE(nav.quit);
    app.task->done = true;
    nav.dialog = screens::Dialog::None;
    click(1077, 22);
    EXPECT_TRUE(nav.quit);
    EXPECT_EQ(nav.dialog, screens::Dialog::None);
}

}  // namespace
