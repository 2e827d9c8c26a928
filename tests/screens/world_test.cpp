// The screen world itself: find-by-label and click over the widgets a frame
// drew, the stack checks that fail a frame, the hook's bad input (many
// widgets under one label, labels that are not UTF-8) and the screen memory
// it resets.
#include "gfx/draw_list.h"
#include "screens/game_sheet_state.h"
#include "screens/nav.h"
#include "screens/screens_internal.h"
#include "screens/setup.h"
#include "tests/screens/screen_world.h"
#include "ui/widgets.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using screentest::World;
using text::FontRole;
using ui::ButtonStyle;

// googletest builds a new fixture object for each test, so each test gets a World of its own and
// no widget record or click carries over from the one before.
class ScreenWorld : public ::testing::Test {
protected:
    // Runs once, before the first fixture and its World member are constructed.
    static void SetUpTestSuite() { World::useFonts(); }
    // A fatal failure in SetUp makes googletest skip the test body, so no test draws in a world
    // that is not ready.
    void SetUp() override { ASSERT_TRUE(world.ready()); }
    World world;
};

// A screen of the test's: a footer with the step's button and the wizard's
// own, under an id scope as the wizard draws them.
struct Footer {
    // Counts of the draws in which each button reported a press; a click that lands adds exactly
    // one.
    int built = 0;
    int closed = 0;
    // Read on each draw, so a test can change it between two frames.
    bool closeEnabled = true;
    void operator()() {
        ui::pushId("footer");
        if (ui::button("Build the game", ButtonStyle::Primary, 0, true, FontRole::Strong,
                       {700, 600}, {180, 40}))
            ++built;
        if (ui::button("Close##setup", ButtonStyle::Ghost, 0, closeEnabled, FontRole::Strong,
                       {560, 600}, {120, 40}))
            ++closed;
        ui::popId();
    }
};

TEST_F(ScreenWorld, FindsAWidgetByItsLabelAndClicksIt) {
    Footer footer;
    // Captures by reference: the presses are counted in this footer, not in a copy of it.
    auto screen = [&] { footer(); };
    world.frame(screen);
    const ui::ItemRecord close = world.item("Close##setup");
    EXPECT_EQ(close.label, "Close##setup");
    EXPECT_EQ(close.box, (gfx::Box{{560, 600}, {120, 40}}));
    EXPECT_TRUE(close.enabled);
    EXPECT_EQ(world.item("Close").id, close.id);  // the shown part finds it too
    EXPECT_NE(world.item("Build the game").id, close.id);

    // The screen is passed along because a press only shows as a button's return value while the
    // footer is being drawn.
    EXPECT_TRUE(world.click("Build the game", screen));
    EXPECT_EQ(footer.built, 1);
    EXPECT_EQ(footer.closed, 0);
    EXPECT_TRUE(world.item("Build the game").focused);
}

TEST_F(ScreenWorld, AWidgetThatIsMissingOrDisabledFailsTheLookup) {
    Footer footer{.closeEnabled = false};
    auto screen = [&] { footer(); };
    world.frame(screen);
    EXPECT_FALSE(world.item("Close##setup").enabled);
    // The macro passes only if the statement raises exactly one non-fatal failure containing this
    // text, and it keeps that failure from failing the test itself.
    EXPECT_NONFATAL_FAILURE(world.click("Close##setup", screen), "cannot click \"Close##setup\"");
    EXPECT_EQ(footer.closed, 0);
    EXPECT_NONFATAL_FAILURE(world.item("Play"), "no widget labelled \"Play\"");
    // The message also lists the labels that were drawn, in drawing order.
    EXPECT_NONFATAL_FAILURE(world.item("Play"), "\"Build the game\" \"Close##setup\"");
    // A disabled region disables what is drawn inside it.
    world.frame([&] {
        ui::beginDisabled();
        // Both buttons now ask to be enabled, so only the region around them can turn them off.
        footer.closeEnabled = true;
        footer();
        ui::endDisabled();
    });
    EXPECT_FALSE(world.item("Build the game").enabled);
}

TEST_F(ScreenWorld, TenThousandWidgetsUnderOneLabelAreRecordedBoundedAndReported) {
    auto screen = [] {
        // A grid of 100 columns and 100 rows without overlap: button 0 is at (0, 0), button 9999
        // at (990, 594).
        for (int i = 0; i < 10000; ++i)
            ui::button("Same", ButtonStyle::Secondary, 0, true, FontRole::Strong,
                       {float(i % 100) * 10, float(i / 100) * 6}, {10, 6});
    };
    world.frame(screen);
    EXPECT_EQ(ui::itemLog.items.size(), ui::ItemLog::kMaxItems);
    // With the limit at 4096, 10000 - 4096 = 5904 widgets are counted but not stored, the two
    // numbers in the message below.
    EXPECT_EQ(ui::itemLog.dropped, 10000 - ui::ItemLog::kMaxItems);
    EXPECT_LE(ui::itemLog.labels.size(), ui::ItemLog::kMaxItems);
    // Declared outside the macro, which runs its statement in a scope of its own; an ambiguous
    // lookup fails but still returns the first match.
    ui::ItemRecord first;
    EXPECT_NONFATAL_FAILURE(first = world.item("Same"),
                            "4096 widgets recorded with the label \"Same\" and 5904 more "
                            "widgets past the record limit; the first is \"Same\"");
    EXPECT_EQ(first.box.position, (gfx::Vec2{0, 0}));
    // The next frame starts a fresh record.
    world.frame([] {});
    EXPECT_TRUE(ui::itemLog.items.empty());
    EXPECT_EQ(ui::itemLog.dropped, 0u);
}

TEST_F(ScreenWorld, LabelsThatAreNotUtf8AreFoundAndShownEscaped) {
    const std::string broken = "Caf\xC3";  // a sequence cut short
    // Neither byte can occur in UTF-8. The hex escape ends at the #, which is no hex digit, so ##x
    // stays as the part that is not shown.
    const std::string stray = "\xFF\xFE##x";
    auto screen = [&] {
        ui::button(broken, ButtonStyle::Primary, 0, true, FontRole::Strong, {10, 10}, {100, 40});
        ui::button(stray, ButtonStyle::Primary, 0, true, FontRole::Strong, {10, 60}, {100, 40});
    };
    world.frame(screen);
    // Lookups compare the raw bytes; only the failure messages are escaped.
    EXPECT_EQ(world.item(broken).box.position, (gfx::Vec2{10, 10}));
    EXPECT_EQ(world.item("\xFF\xFE").box.position, (gfx::Vec2{10, 60}));
    EXPECT_NONFATAL_FAILURE(world.item("Play"), "\"Caf\\xC3\" \"\\xFF\\xFE##x\"");
    // The byte 01 is valid UTF-8 but a control character, and it is escaped as well.
    EXPECT_NONFATAL_FAILURE(world.item("\x01\x80"), "no widget labelled \"\\x01\\x80\"");
}

struct BadScreen {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*draw)();
    const char* failure;
};

// Each row upsets one stack, either by leaving an entry on it or by popping one too many.
const BadScreen kBadScreens[] = {
    {"a clip left pushed",
     [] {
         gfx::pushClip({0, 0}, {50, 50});
     },
     "left the clip stack unbalanced"},
    {"an opacity popped once too often",
     [] {
         gfx::pushOpacity(0.5f);
         // This pop matches the push; the next one goes below the start of the frame.
         gfx::popOpacity();
         gfx::popOpacity();
     },
     "left the opacity stack unbalanced"},
    {"an offset left pushed by a panel", [] { gfx::pushOffset(0, 12); },
     "left the offset stack unbalanced"},
    {"an id scope popped too often", [] { ui::popId(); }, "left the id stack unbalanced"},
    {"a layer left entered", [] { ui::pushLayer(3, true); }, "left the layer stack unbalanced"},
    {"a disabled region left open", [] { ui::beginDisabled(); },
     "left the disabled stack unbalanced"},
};

TEST_F(ScreenWorld, AFrameThatLeavesAStackUnbalancedFails) {
    for (const BadScreen& bad : kBadScreens) {
        SCOPED_TRACE(bad.name);
        EXPECT_NONFATAL_FAILURE(world.frame(bad.draw), bad.failure);
        world.frame([] {});  // the next frame starts clean and passes
    }
}

TEST_F(ScreenWorld, TheRootPassEndsBalanced) {
    // -1 is the value with no root forced; the others force one root each.
    for (int forced : {-1, int(screens::Root::Setup), int(screens::Root::Home),
                       int(screens::Root::Task), int(screens::Root::Gallery)}) {
        SCOPED_TRACE(forced);
        screens::forcedRoot = forced;
        // There is no expectation here: the test relies on the frames themselves failing when a
        // stack is left unbalanced.
        world.frames(2);
    }
    // The variable is global and outlives this test, so it goes back to its start value.
    screens::forcedRoot = -1;
}

}  // namespace

// Every screen's memory outside the record is back at its start once a
// world is made, whatever the test before it left there.
TEST(ScreenMemory, AWorldStartsFromNone) {
    // A plain TEST has no fixture to load the fonts, and a fixture's World would already exist
    // before the values below are set.
    World::useFonts();
    {
        // The inner scope ends this world before the next is made, as between two tests.
        World world;
        ASSERT_TRUE(world.ready());
        // Each value set here differs from the one expected below, so a reset that is left out
        // shows up.
        screens::forcedRoot = screens::Root::Gallery;
        screens::themeBlend = 0.5f;
        screens::taskScreenMemory.taskSeen = 7;
        screens::taskScreenMemory.taskEndSeenAt = 3;
        screens::gameSheet.page = "Controls";
        screens::gameSheet.capturingKey = "key.up";
        screens::wizardLastFrame = 99;
        screens::wizardSlideDirection = -1;
    }
    // No frame is drawn before the checks, so the values come from making the world and not from a
    // screen that ran.
    World world;
    EXPECT_EQ(screens::forcedRoot, -1);
    EXPECT_EQ(screens::themeBlend, -1);
    EXPECT_EQ(screens::taskScreenMemory.taskSeen, 0u);
    EXPECT_EQ(screens::taskScreenMemory.taskEndSeenAt, -1);
    EXPECT_EQ(screens::gameSheet.page, "");
    // The key name set above is checked through this query, not by comparing the string.
    EXPECT_FALSE(screens::isCapturingKey());
    EXPECT_EQ(screens::wizardLastFrame, 0u);
    EXPECT_EQ(screens::wizardSlideDirection, 1);
}
