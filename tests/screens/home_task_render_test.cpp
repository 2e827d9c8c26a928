// Home and the task screen rendered offscreen on lavapipe (validation on) at
// scales 1 and 2, probed where a state must show exactly: the progress bar's
// accent ending where progress / total puts it, the failure card's danger
// stripe, the home cards' accent stubs, and card titles kept inside their
// box. HBT_SCREENS_PNG_DIR names a folder to write the pictures into, for a
// person to look at.
#include "gfx/draw_list.h"
#include "i18n/i18n.h"
#include "launcher/app.h"
#include "screens/nav.h"
#include "screens/screens_internal.h"
#include "shell/png.h"
#include "tests/gfx/renderer_fixture.h"
#include "tests/screens/screen_world.h"
#include "ui/palette.h"
#include "ui/scroll.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using launcher::Json;
using screentest::World;
using ui::Vec2;

// One colour as separate 0 to 255 channels, held as int so that differences can go negative
// without wrapping.
struct Rgb {
    int r, g, b;
};
// Red sits in the low byte of a packed colour, so 0x00332211 gives r 0x11, g 0x22, b 0x33. The top
// byte is dropped.
Rgb rgbOf(std::uint32_t c) {
    return {int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)};
}
// Sum of the three channel differences, from 0 for equal colours to 765 for black against white.
// The limits in the tests below are on this scale.
int distance(Rgb a, Rgb b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

class HomeTaskRender : public ::testing::Test {
protected:
    static void SetUpTestSuite() { World::useFonts(); }
    void SetUp() override {
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(world.ready());
        rendertest::useLavapipeWithValidation();
        // Starts the message count anew, so that TearDown judges this test alone.
        gfx::rendererTestHooks = gfx::RendererTestHooks{};
        ui::scrollStates.clear();
    }
    void TearDown() override {
        // Comes before the count is read, so messages raised while the renderer goes down count
        // too. After render() there is no renderer left, and the call must cope with that.
        gfx::destroyRenderer();
        EXPECT_EQ(gfx::rendererTestHooks.debugMessages, 0) << "the validation layer reported";
        // The scale is global. CardTitlesStayInsideTheirBox never sets it and relies on finding 1
        // here.
        ui::ctx.scale = 1;
    }

    // Frames of `screen` over the whole size at the scale until it has
    // settled, then one rendered; the draw list stays for the probes.
    std::vector<std::uint8_t> render(const std::string& name, float scale, Vec2 size,
                                     const std::function<void(Vec2)>& screen) {
        // `size` is in pixels and already multiplied by the scale; only the toolkit's own measures
        // still need it.
        ui::ctx.scale = scale;
        w = int(size.x);
        h = int(size.y);
        platform::input.width = w;
        platform::input.height = h;
        std::string error;
        EXPECT_TRUE(gfx::initRenderer(nullptr, w, h, error)) << error;
        // 90 frames of 1/60 s make 1.5 s for the animations. The list left by the last of them is
        // the one rendered below.
        for (int i = 0; i < 90; ++i) {
            gfx::beginDrawList(size.x, size.y);
            ui::beginFrame(1.0f / 60, world.now);
            screen(size);
            ui::endFrame();
            EXPECT_TRUE(gfx::stacksBalanced());
            gfx::endDrawList();
            platform::clearFrameInput();
            // The world's clock runs on across calls, so a second render in the same test starts
            // later than the first.
            world.now += 1.0 / 60;
        }
        std::vector<std::uint8_t> pixels;
        int rw = 0, rh = 0;
        gfx::waitForPresent();
        gfx::render(ui::palette.background, w, h);
        EXPECT_TRUE(gfx::readPixels(pixels, rw, rh));
        gfx::present(false);
        // Lets the next call start a renderer at another size. The CPU-side draw list is not
        // cleared here, so rectOf and rectOfWidth can still search it.
        gfx::destroyRenderer();
        if (const char* dir = std::getenv("HBT_SCREENS_PNG_DIR"); dir && *dir && !pixels.empty()) {
            EXPECT_TRUE(launcher::writePng(std::string(dir) + "/" + name + "-" +
                                               std::to_string(int(scale)) + "x.png",
                                           w, h, pixels.data()));
        }
        return pixels;
    }
    // Takes picture pixels, so callers scale their offsets first. Coordinates are truncated, then
    // clamped to the edge: at w 1100, (10.7, 2) reads byte (2 * 1100 + 10) * 4 = 8840. It needs a
    // non-empty `px` from the latest render, which sets w and h.
    Rgb pixel(const std::vector<std::uint8_t>& px, float x, float y) const {
        const int xi = std::clamp(int(x), 0, w - 1), yi = std::clamp(int(y), 0, h - 1);
        const std::size_t at = (std::size_t(yi) * std::size_t(w) + std::size_t(xi)) * 4;
        return {px[at], px[at + 1], px[at + 2]};
    }
    // The draw list's first Rect whose fill and gradient end are these.
    static const gfx::Instance* rectOf(std::uint32_t fill, std::uint32_t end) {
        // The result points into the global draw list and holds only until the next list is begun.
        for (const gfx::Instance& i : gfx::drawList.main) {
            if (i.kind == gfx::InstanceKind::Rect && i.color0 == fill && i.color1 == end) return &i;
        }
        return nullptr;
    }
    // The first Rect of this fill and width.
    static const gfx::Instance* rectOfWidth(std::uint32_t fill, float width) {
        for (const gfx::Instance& i : gfx::drawList.main) {
            // `rect` is left, top, right, bottom, so the width is a difference of floats and is
            // compared with a small tolerance.
            if (i.kind == gfx::InstanceKind::Rect && i.color0 == fill &&
                std::fabs(i.rect[2] - i.rect[0] - width) < 0.01f)
                return &i;
        }
        return nullptr;
    }

    World world;
    int w = 0, h = 0;
};

TEST_F(HomeTaskRender, TheBarsAccentEndsAtTheProgress) {
    for (float scale : {1.0f, 2.0f}) {
        world.app.task = std::make_unique<launcher::Task>();
        launcher::Task& t = *world.app.task;
        t.kind = "build";
        t.title = "Building the game";
        // 1180 / 3400 is about 0.347, which fills some 284.6 px of an 820 px column.
        t.progress = 1180;
        t.total = 3400;
        t.note = "compiling";
        t.start = world.now;
        t.stages = {{.id = "c", .title = "Compiling the game", .start = world.now}};
        screens::nav.root = screens::Root::Task;
        const Vec2 size{1100 * scale, 700 * scale};
        const auto px = render("task-progress", scale, size, [](Vec2 s) {
            screens::drawTaskScreen({0, 0}, s);
        });
        ASSERT_FALSE(px.empty());
        const ui::Palette& p = ui::palette;
        // The pair of gradient colours identifies the bar, so no other Rect with both may be drawn
        // before it.
        const gfx::Instance* bar = rectOf(p.accent, p.accent2);
        ASSERT_TRUE(bar) << "no accent bar drawn";
        // At scale 1 this is min(820, 1020) = 820 and `left` is 550 - 410 = 140, so the accent
        // ends near x 424.6. At scale 2 all of these double.
        const float column = std::min(820 * scale, size.x - 80 * scale);
        const float left = size.x / 2 - column / 2;
        EXPECT_NEAR(bar->rect[0], left, 0.01);
        EXPECT_NEAR(bar->rect[2] - bar->rect[0], column * 1180 / 3400, 0.5);
        const float y = (bar->rect[1] + bar->rect[3]) / 2;
        // One probe on each side of the accent's end, far enough off it to miss the blended edge:
        // about x 430 and 420 at scale 1.
        const Rgb track = pixel(px, bar->rect[2] + 6 * scale, y);
        const Rgb inside = pixel(px, bar->rect[2] - 4 * scale, y);
        EXPECT_GT(distance(inside, track), 120) << "the accent does not reach its end";
        // Compares two points of the track, just past the accent and near the right end, so the
        // track's own colour need not be known.
        EXPECT_LT(distance(track, pixel(px, left + column - 6 * scale, y)), 16)
            << "the track is not empty past the accent";
    }
}

TEST_F(HomeTaskRender, TheFailureCardsDangerStripe) {
    for (float scale : {1.0f, 2.0f}) {
        world.app.task = std::make_unique<launcher::Task>();
        launcher::Task& t = *world.app.task;
        t.kind = "build";
        t.title = "Building the game";
        // A finished task with a non-zero exit code and an error is what brings up the failure
        // card.
        t.done = true;
        t.exitCode = 1;
        t.error = "disk_full";
        t.message = "build.py failed: no space left on device.";
        screens::nav.root = screens::Root::Task;
        const Vec2 size{920 * scale, 600 * scale};
        const auto px = render("task-failed", scale, size, [](Vec2 s) {
            screens::drawTaskScreen({0, 0}, s);
        });
        ASSERT_FALSE(px.empty());
        const ui::Palette& p = ui::palette;
        // The width tells the stripe from other danger fills: 3 px at scale 1, 6 at scale 2.
        const gfx::Instance* stripe = rectOfWidth(p.danger, 3 * scale);
        ASSERT_TRUE(stripe);
        const Rgb danger = rgbOf(p.danger);
        const float midY = (stripe->rect[1] + stripe->rect[3]) / 2;
        // 1.5 is half the stripe's width, so the probe hits its middle.
        EXPECT_LT(distance(pixel(px, stripe->rect[0] + 1.5f * scale, midY), danger), 12);
        // The card's own fill beside it.
        EXPECT_GT(distance(pixel(px, stripe->rect[0] + 12 * scale, midY), danger), 60);
    }
}

TEST_F(HomeTaskRender, HomeCardStubsInTheirAccents) {
    // Literal colours rather than palette entries: a change to a card's accent has to be made here
    // as well.
    struct Stub {
        const char* id;
        Rgb colour;
    } stubs[] = {{"#card-setup", {184, 20, 30}},
                 {"#card-saves", {244, 161, 42}},
                 {"#card-updates", {45, 92, 158}}};
    world.app.disc.ok = world.app.discChecked = true;
    world.app.doctor = Json::parse(R"({"next":"play","build":{"current":true}})");
    world.app.doctorDone = true;
    world.app.updateCheck = Json::parse(R"({"newer":true,"latest":"1.5.0"})");
    for (float scale : {1.0f, 2.0f}) {
        screens::nav.root = screens::Root::Home;
        const Vec2 size{1100 * scale, 700 * scale};
        const auto px = render("home", scale, size, [](Vec2 s) { screens::drawHome({0, 0}, s); });
        ASSERT_FALSE(px.empty());
        for (const Stub& stub : stubs) {
            // The record comes from the last frame drawn, and its box is already in scaled pixels;
            // only the offsets added to it are multiplied.
            const ui::ItemRecord card = world.item(stub.id);
            const float x = card.box.position.x, y = card.box.position.y;
            // Left of the icon, inside the stub's slant at mid height.
            EXPECT_LT(distance(pixel(px, x + 12 * scale, y + card.box.size.y / 2), stub.colour), 8)
                << stub.id << " at scale " << scale;
        }
    }
}

// The titles stay inside their box: at 920 wide the box is 146 px, and the
// longer titles end with an ellipsis there, in English and Spanish.
TEST_F(HomeTaskRender, CardTitlesStayInsideTheirBox) {
    world.app.disc.ok = world.app.discChecked = true;
    world.app.doctor = Json::parse(R"({"next":"play","build":{"current":true}})");
    world.app.doctorDone = true;
    for (int language : {0, 1}) {
        for (float width : {1100.0f, 920.0f}) {
            for (bool installed : {false, true}) {
                i18n::setLanguage(language ? i18n::Spanish : i18n::English);
                world.app.installedVersion = installed ? "1.5.0" : "";
                world.app.updateCheck = Json::parse(R"({"newer":true,"latest":"1.5.0"})");
                const Vec2 size{width, width * 0.65f};
                // Builds the draw list without a renderer, since the glyph rectangles alone answer
                // the question.
                gfx::beginDrawList(size.x, size.y);
                ui::beginFrame(1.0f / 60, world.now);
                screens::drawHome({0, 0}, size);
                ui::endFrame();
                gfx::endDrawList();
                const ui::ItemRecord card = world.item("#card-updates");
                const float boxRight = card.box.position.x + card.box.size.x - 34;
                const float titleTop = card.box.position.y + 10, titleBottom = titleTop + 30;
                for (const gfx::Instance& i : gfx::drawList.main) {
                    if (i.kind != gfx::InstanceKind::Glyph) continue;
                    // Keeps glyphs lying wholly within the 30 px title band, from 10 to 40 below
                    // the card's top.
                    if (i.rect[1] < titleTop || i.rect[3] > titleBottom) continue;
                    // Skips what lies left of the title, including cards further left. Nothing is
                    // skipped on the right, so other text there in this band would fail the check.
                    if (i.rect[0] < card.box.position.x + 60) continue;
                    EXPECT_LE(i.rect[2], boxRight + 1)
                        << "language " << language << " width " << width;
                }
            }
        }
    }
    // The language is global too, and later tests expect English.
    i18n::setLanguage(i18n::English);
}

}  // namespace
