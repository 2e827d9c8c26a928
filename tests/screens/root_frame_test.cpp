// The root pass's whole frame as the user sees it, through the text and item
// logs: the order it draws in (backdrop, title bar, root screen, sheet,
// dialog, toast), the frames of a root change's cross-fade, and the title
// bar's words and window buttons by the window's state.
#include "gfx/draw_list.h"
#include "launcher/app.h"
#include "screens/nav.h"
#include "screens/status.h"
#include "tests/screens/screen_world.h"
#include "ui/palette.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace {

using screens::nav;
using screentest::World;

// A verified disc and a fresh report that lets Home offer Play.
void playable(launcher::App& app) {
    app.disc.ok = app.discChecked = true;
    app.doctor = launcher::Json::parse(
        R"({"next":"play","cpu":{"ok":true},"build":{"built":true,"current":true}})");
    app.doctorDone = true;
    app.doctorRunning = app.doctorFromCache = false;
}

class RootFrame : public testing::Test {
protected:
    static void SetUpTestSuite() { World::useFonts(); }
    void SetUp() override {
        ASSERT_TRUE(world.ready());
        app.backgroundCheck = false;
    }

    World world;
    launcher::App& app = world.app;
};

// Each layer covers the one before it: the backdrop first across the whole
// window, then the title bar, the root screen, the sheet, the dialog and the
// toast last.
TEST_F(RootFrame, BackdropTitleBarRootSheetDialogThenToast) {
    playable(app);
    app.reduceMotion = true;  // the overlays open at once
    nav.sheet = screens::Sheet::Help;
    nav.dialog = screens::Dialog::StopAndClose;
    world.frames(2);
    screens::pushToast("On top of everything", 0);
    world.frames(2);

    ASSERT_FALSE(gfx::drawList.main.empty());
    const gfx::Instance& first = gfx::drawList.main[0];
    EXPECT_EQ((std::array{first.rect[0], first.rect[1], first.rect[2], first.rect[3]}),
              (std::array{0.0f, 0.0f, World::kWidth, World::kHeight}))
        << "the backdrop is not what the frame draws first";
    const char* const layers[] = {
        "Saves",                                         // a title bar tab
        "Zedavoiled for PC",                             // Home
        "When something goes wrong, the logs say why.",  // the Help sheet
        "Stop and close?",                               // the dialog
        "On top of everything",                          // the toast
    };
    for (std::size_t i = 1; i < std::size(layers); ++i) {
        EXPECT_TRUE(text::drawnBefore(world.text(layers[i - 1]), world.text(layers[i])))
            << "\"" << layers[i - 1] << "\" is drawn over \"" << layers[i] << "\"";
    }
}

// A root change: the outgoing screen is drawn before the new one for 0.22 s,
// taking no input and rising by round(10 x scale x e) window pixels, e the
// cubic ease-out of the time since the change; then it is gone. It is drawn
// at the start of its entrance, so none of its words show: what the user
// sees is the new screen's entrance. With reduced motion it is never drawn.
TEST_F(RootFrame, TheOutgoingRootRisesTakesNoInputAndEndsAfterTheCrossFade) {
    const ui::Id railStep = ui::idOf("#railstep", 0);  // a widget of the setup screen
    auto find = [](ui::Id id) -> const ui::ItemRecord* {
        for (const ui::ItemRecord& r : ui::itemLog.items)
            if (r.id == id) return &r;
        return nullptr;
    };
    auto index = [](ui::Id id) {
        for (std::size_t i = 0; i < ui::itemLog.items.size(); ++i)
            if (ui::itemLog.items[i].id == id) return i;
        return ui::itemLog.items.size();
    };
    for (float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        ui::ctx.scale = scale;
        app.disc = {};
        app.reduceMotion = false;
        screens::resetNavigation(app, {});
        world.frames(40);  // the setup screen, at rest
        ASSERT_EQ(nav.root, screens::Root::Setup);
        playable(app);
        world.frame();  // the change: t = 0
        ASSERT_EQ(nav.root, screens::Root::Home);
        ASSERT_EQ(nav.previousRoot, screens::Root::Setup);
        const ui::ItemRecord* atChange = find(railStep);
        ASSERT_TRUE(atChange) << world.labelsDrawn();
        const float y0 = atChange->box.position.y;
        for (int frame = 1;; ++frame) {
            world.frame();
            const double t = frame / 60.0 / 0.22;
            const ui::ItemRecord* outgoing = find(railStep);
            if (t >= 1.0 - 1e-6) {
                EXPECT_FALSE(outgoing) << "still drawn " << frame << " frames after the change";
                break;
            }
            ASSERT_TRUE(outgoing) << "gone " << frame << " frames after the change";
            const double e = 1 - std::pow(1 - t, 3);
            EXPECT_FLOAT_EQ(y0 - outgoing->box.position.y, std::round(scale * 10 * e))
                << "frame " << frame;
            EXPECT_FALSE(outgoing->enabled) << "frame " << frame;
            EXPECT_EQ(world.text(screens::stepName(0)).colour >> 24, 0u) << "frame " << frame;
            EXPECT_TRUE(world.item("Play").enabled);
            EXPECT_LT(index(railStep), index(world.item("Play").id)) << "frame " << frame;
        }
    }
    ui::ctx.scale = 1;

    app.disc = {};
    app.reduceMotion = true;
    screens::resetNavigation(app, {});
    world.frames(2);
    playable(app);
    world.frame();
    EXPECT_EQ(nav.root, screens::Root::Home);
    EXPECT_FALSE(find(railStep));
}

// The title bar by the window's state: the title in text while the window
// has focus and in text2 when not, the version in text3, the window
// buttons' icons in text3 without focus, the middle button's restore icon
// while maximised, and the open sheet's tab lifted to text.
TEST_F(RootFrame, TitleBarWordsAndButtonsByTheWindowsState) {
    const ui::Palette& p = ui::palette;
    nav.sheet = screens::Sheet::Settings;
    app.reduceMotion = true;
    struct Row {
        bool focused, maximized;
        std::uint32_t title, buttons;
        std::uint32_t middle, notMiddle;
    } const rows[] = {
        {true, false, p.text, p.text2, 0xE922, 0xE923},
        {true, true, p.text, p.text2, 0xE923, 0xE922},
        {false, false, p.text2, p.text3, 0xE922, 0xE923},
        {false, true, p.text2, p.text3, 0xE923, 0xE922},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.focused ? "focused" : "unfocused") +
                     (r.maximized ? ", maximised" : ""));
        platform::input.focused = r.focused;
        platform::input.maximized = r.maximized;
        World::pointAt(World::kWidth / 2, World::kHeight / 2);  // hovering nothing of the bar
        world.frames(2);
        EXPECT_EQ(world.text("Harbor Bay Tales").colour, r.title);
        const text::TextRecord* version = nullptr;
        for (const text::TextRecord& run : text::textLog.runs)
            if (run.text.starts_with("PC port  \u00B7  ")) version = &run;
        ASSERT_TRUE(version) << World::textsDrawn();
        EXPECT_EQ(version->colour, p.text3);
        ASSERT_EQ(World::icons(r.middle).size(), 1u);
        EXPECT_TRUE(World::icons(r.notMiddle).empty());
        for (std::uint32_t icon : {0xE921u, r.middle, 0xE8BBu})
            EXPECT_EQ(World::icons(icon)[0].colour, r.buttons) << std::hex << icon;
        // The tabs' labels (the open sheet's title, on the overlay, reads the same).
        int tabs = 0;
        for (const text::TextRecord& run : text::textLog.runs) {
            if (run.layer != gfx::Layer::Main) continue;
            if (run.text != "Settings" && run.text != "Help" && run.text != "Saves") continue;
            EXPECT_EQ(run.colour, run.text == "Settings" ? p.text : p.text2) << run.text;
            ++tabs;
        }
        EXPECT_EQ(tabs, 3);
    }
}

// The gallery's frame: the backdrop, the title bar, the gallery and the
// toasts over it; no sheet and no dialog, even when the record has them
// open.
TEST_F(RootFrame, TheGalleryUnderItsToastsWithoutSheetOrDialog) {
    app.reduceMotion = true;
    screens::openScreen(app, "gallery");
    nav.sheet = screens::Sheet::Help;
    nav.dialog = screens::Dialog::StopAndClose;
    world.frame();
    screens::pushToast("Over the gallery", 0);  // at the toolkit's time
    world.frames(2);
    const gfx::Instance& first = gfx::drawList.main.at(0);
    EXPECT_EQ((std::array{first.rect[0], first.rect[1], first.rect[2], first.rect[3]}),
              (std::array{0.0f, 0.0f, World::kWidth, World::kHeight}));
    EXPECT_TRUE(text::drawnBefore(world.text("Saves"), world.text("A card")));
    EXPECT_TRUE(text::drawnBefore(world.text("A card"), world.text("Over the gallery")));
    EXPECT_FALSE(World::drew("When something goes wrong, the logs say why."));
    EXPECT_FALSE(World::drew("Stop and close?"));
    screens::forcedRoot = -1;
}

// While the game runs the backdrop stands still: on Home the only wake-up
// asked for is the playing count's next second, not the collage's next
// frame.
TEST_F(RootFrame, TheBackdropAsksNoFramesWhileTheGameRuns) {
    playable(app);
    world.frames(60);  // Home, the collage blended in
    ASSERT_EQ(nav.root, screens::Root::Home);
    ASSERT_GT(nav.homeBlend, 0.9f);
    world.frame();
    EXPECT_LT(ui::ctx.wakeAt, ui::ctx.now + 0.1) << "the collage animates";
    app.gameRunning = true;
    app.gameStartTime = world.now;
    world.frame();
    EXPECT_DOUBLE_EQ(ui::ctx.wakeAt, std::floor(ui::ctx.now) + 1);
    app.gameRunning = false;
}

}  // namespace
