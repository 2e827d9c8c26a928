// The backdrop scene and its card pictures: the hash, the scene clock and the
// redraw pacing as tables, the HUD index against good and bad pack folders,
// what the draw list holds at the home blends, and the scene rendered
// offscreen on lavapipe (validation on) with probes of its colours.
// HBT_UI_PNG_DIR names a folder to write the pictures into.
#include "fixtures/test_files.h"
#include "launcher/app.h"
#include "screens/backdrop_internal.h"
#include "screens/nav.h"
#include "screens/screens_internal.h"
#include "tests/ui/offscreen_page.h"
#include "tests/ui/ui_fixture.h"
#include "ui/palette.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

namespace {

using gfx::Instance;
using gfx::InstanceKind;

// The window at scale 1. Tests at scale s multiply both sides by s, so the layout keeps its
// proportions.
constexpr float kW = 1100, kH = 700;
// A std::string copy of the id, so that index lines can be built with + and the parser table can
// take its c_str().
const std::string kId(screens::hudEntryId);

// Colour words hold alpha in the top byte and red in the lowest, so 0xFF0000B8 is an opaque red of
// 184.
std::uint32_t alphaOf(std::uint32_t c) {
    return c >> 24;
}
std::uint32_t rgbOf(std::uint32_t c) {
    return c & 0xFFFFFF;
}

// A one-colour RGBA picture in PS2 alpha.
std::string rawPicture(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                       std::uint8_t a) {
    std::string out;
    // The size is worked out in size_t, but the loop counts in int, so w * h has to fit an int.
    // The largest picture made here is 16385 x 1.
    out.reserve(std::size_t(w) * std::size_t(h) * 4);
    for (int i = 0; i < w * h; ++i) {
        out += char(r);
        out += char(g);
        out += char(b);
        out += char(a);
    }
    return out;
}

// Fixture for tests that need a launcher App, a private data folder and a clean screen state.
// Tests change the theme, clock, scale or pack, call scene() and then read gfx::drawList.main.
class Backdrop : public uitest::Toolkit {
protected:
    void SetUp() override {
        Toolkit::SetUp();
        ASSERT_FALSE(root.path.empty());
        ::setenv("PCT_DATA_DIR", (root.path / "data").c_str(), 1);
        // The pack folder exists but is empty, so a test gets no HUD picture unless it writes one.
        fs::create_directories(pack());
        app.installDir = root.path / "install";
        screens::resetScreenMemory();
        // Starts from default navigation state, which also puts the clock offset back to 0. The
        // app pointer must be set after this, or the assignment would wipe it.
        screens::nav = screens::NavState{};
        screens::nav.app = &app;
        // An empty atlas keeps pictures packed by an earlier test from taking room or being found
        // again.
        gfx::imageAtlas = gfx::ImageAtlas{};
        // Redraw pacing depends on focus, so tests start focused and the pacing table changes it
        // itself.
        platform::input.focused = true;
    }
    void TearDown() override {
        screens::resetScreenMemory();
        // nav holds a pointer to this fixture's app, so it is cleared before the member is
        // destroyed.
        screens::nav = screens::NavState{};
        Toolkit::TearDown();
    }

    fs::path pack() const { return root.path / "data" / "hud_pack"; }

    // The picture the tests give the dark theme: 8 x 4 texels, alpha 0x80.
    void writeHudPack(int w = 8, int h = 4) {
        // The index states 8 x 4 whatever w and h are; they size just the pixel file. Passing
        // other values therefore makes a pack whose two files disagree.
        ASSERT_TRUE(testfiles::writeText(pack() / "index.txt", "0 0 8 4 " + kId + " hud.raw\n"));
        ASSERT_TRUE(testfiles::writeText(pack() / "hud.raw", rawPicture(w, h, 40, 60, 100, 0x80)));
    }

    // One scene into the draw list at the context's scale, clock and motion.
    void scene(float blend, bool animate = true, float w = kW, float h = kH) {
        // Starts a new list, so whatever a test wants to keep from an earlier scene has to be
        // copied first. The list is left open here; render() ends it before drawing.
        gfx::beginDrawList(w, h);
        screens::drawBackdrop(animate, {0, 0}, {w, h}, blend);
        EXPECT_TRUE(gfx::stacksBalanced());
    }

    // Members are built in this order and destroyed in reverse: env exists before SetUp changes
    // the variable, and app goes before the folder its paths point into.
    testfiles::EnvGuard env{{"PCT_DATA_DIR"}};
    testfiles::TempDir root{"backdrop"};
    launcher::App app;
};

// --- the pieces as tables ---

TEST(SceneHash, KnownValues) {
    // The hash gives 24 bits and the unit value is that number over 2^24. For input 1, 0x8990C0 is
    // 9015488, which gives about 0.5374.
    const struct {
        std::uint32_t in, out;
    } cases[] = {{0, 0}, {1, 0x8990C0}, {977, 0x53F6C1}, {0xFFFFFFFF, 0x68824A}};
    for (const auto& c : cases) {
        EXPECT_EQ(screens::sceneHash(c.in), c.out) << c.in;
        EXPECT_FLOAT_EQ(screens::sceneUnit(c.in), float(c.out) / 16777216.0f) << c.in;
    }
    // A float holds 24-bit whole numbers exactly, so staying under 2^24 keeps the unit value below
    // 1 with no rounding up to it.
    for (std::uint32_t v = 0; v < 100000; v += 7) EXPECT_LT(screens::sceneHash(v), 1u << 24) << v;
}

TEST_F(Backdrop, SceneClockFollowsNowAndTheOffsetAndStopsWithoutMotion) {
    // With motion the time is now plus offset, modulo 3600: 10000000 less 2777 hours of 3600 s
    // leaves 2800. Without motion it is 20, whatever the clock and offset say.
    const struct {
        float motion;
        double now, offset;
        float t;
    } cases[] = {
        {0, 1234.5, 100, 20},    // frozen without motion
        {1, 12.25, 0, 12.25},    // the model clock
        {1, 3601.5, 0, 1.5},     // wraps at an hour
        {1, 0.5, 100, 100.5},    // --clock 100
        {1, 0, 10000000, 2800},  // --clock 10000000
        {1, 3599.75, 0, 3599.75},
    };
    for (const auto& c : cases) {
        ui::ctx.motion = c.motion;
        ui::ctx.now = c.now;
        screens::nav.clockOffset = c.offset;
        // The tolerance covers the step from double to float, which near 3600 has a spacing of
        // about 0.00024.
        EXPECT_NEAR(screens::sceneClock(), c.t, 1e-3) << c.now << " + " << c.offset;
    }
}

TEST_F(Backdrop, RedrawPacingAsksOnlyWhileTheCollageAnimates) {
    const double at = 100;
    // A scene may lower wakeAt but never raise it, and 0 stands for no request. With now at 100, a
    // request for 200 drops to 100.033 while one for 100.01 stays. Losing focus halves the rate
    // from 30 to 15 a second.
    const struct {
        const char* name;
        double before;
        bool focused;
        float blend, motion;
        bool animate;
        double after;
    } cases[] = {
        {"unset", 0, true, 1, 1, true, at + 1.0 / 30},
        {"a later one is lowered", 200, true, 1, 1, true, at + 1.0 / 30},
        {"an earlier one stays", 100.01, true, 1, 1, true, 100.01},
        {"unfocused", 0, false, 1, 1, true, at + 1.0 / 15},
        {"collage half in", 0, true, 0.5f, 1, true, at + 1.0 / 30},
        {"home blend 0.01", 0, true, 0.01f, 1, true, 0},
        {"setup screen", 0, true, 0, 1, true, 0},
        {"motion off", 0, true, 1, 0, true, 0},
        {"the game runs", 0, true, 1, 1, false, 0},
        {"the game runs, a request kept", 150, true, 1, 1, false, 150},
    };
    for (const auto& c : cases) {
        ui::ctx.now = at;
        ui::ctx.motion = c.motion;
        // Set before the scene, since drawing it is what may replace the value. Cases that must
        // not ask expect to find it untouched.
        ui::ctx.wakeAt = c.before;
        platform::input.focused = c.focused;
        scene(c.blend, c.animate);
        EXPECT_DOUBLE_EQ(ui::ctx.wakeAt, c.after) << c.name;
    }
}

TEST(HudIndex, ParsesTheEntryLineAndRefusesWhatCannotNameAPicture) {
    // A line is four integers and then words. The third and fourth integers are the size, the
    // second word is the file, and the id may be either word: with x.png first and the id second,
    // the id itself is the file name. 4294967360 is 2^32 + 64, which would pass as 64 if it were
    // cut to 32 bits.
    const struct {
        const char* name;
        std::string index;
        bool ok;
        int width, height;
        const char* file;
    } cases[] = {
        {"the entry", "1 2 64 32 " + kId + " hud.raw\n", true, 64, 32, "hud.raw"},
        {"after other lines, tabs and CR",
         "1 1 8 8 0000 other.raw\n\n-5\t+7\t640\t480\t" + kId + "\tsprite_1.raw\r\nrest", true, 640,
         480, "sprite_1.raw"},
        {"last line without an end", "0 0 1 1 " + kId + " p", true, 1, 1, "p"},
        {"the words need not be the id", "0 0 2 3 x.png " + kId + " trailing words\n", true, 2, 3,
         kId.c_str()},
        {"no entry", "1 2 64 32 other hud.raw\n", false, 0, 0, ""},
        {"empty", "", false, 0, 0, ""},
        {"three integers", "64 32 1 " + kId + " hud.raw\n", false, 0, 0, ""},
        {"an integer beyond int", "0 0 4294967360 32 " + kId + " hud.raw\n", false, 0, 0, ""},
        {"an integer below int", "-2147483649 0 8 8 " + kId + " hud.raw\n", false, 0, 0, ""},
        {"a number with letters", "0 0 64px 32 " + kId + " hud.raw\n", false, 0, 0, ""},
        {"no file word", "0 0 64 32 " + kId + "\n", false, 0, 0, ""},
        {"file word on the next line", "0 0 64 32 " + kId + "\nhud.raw\n", false, 0, 0, ""},
        {"a path up", "0 0 64 32 " + kId + " ../secret\n", false, 0, 0, ""},
        {"a path down", "0 0 64 32 " + kId + " sub/hud.raw\n", false, 0, 0, ""},
        {"an absolute path", "0 0 64 32 " + kId + " /etc/passwd\n", false, 0, 0, ""},
        {"dot", "0 0 64 32 " + kId + " .\n", false, 0, 0, ""},
        {"dot dot", "0 0 64 32 " + kId + " ..\n", false, 0, 0, ""},
        {"a NUL in the name", "0 0 64 32 " + kId + " hud" + std::string(1, '\0') + ".raw\n", false,
         0, 0, ""},
        // Only the first line with the id is read.
        {"a second line with the id", "0 0 " + kId + " broken\n0 0 64 32 " + kId + " hud.raw\n",
         false, 0, 0, ""},
        {"the first of two good lines",
         "0 0 64 32 " + kId + " a.raw\n0 0 16 16 " + kId + " b.raw\n", true, 64, 32, "a.raw"},
    };
    for (const auto& c : cases) {
        // A new entry per case, so values parsed from the line before cannot make a later case
        // pass.
        screens::HudEntry entry;
        EXPECT_EQ(screens::parseHudIndex(c.index, entry), c.ok) << c.name;
        // What a refused line leaves in the entry is not part of the contract, so it is not
        // checked.
        if (!c.ok) continue;
        EXPECT_EQ(entry.width, c.width) << c.name;
        EXPECT_EQ(entry.height, c.height) << c.name;
        EXPECT_EQ(entry.file, c.file) << c.name;
    }
}

TEST_F(Backdrop, ArtTableLoadsOnceAnAppIsThereAndOnlyForSlotsZeroToFour) {
    writeHudPack();
    // A call without an App must return null and must not count as the one load, or the picture
    // would stay missing after the App arrives.
    screens::nav.app = nullptr;
    EXPECT_EQ(screens::homeArt(screens::ArtSlot::HudSprite), nullptr);
    screens::nav.app = &app;
    const gfx::Image* hud = screens::homeArt(screens::ArtSlot::HudSprite);
    ASSERT_NE(hud, nullptr) << "the first call without an App must not have loaded";
    EXPECT_EQ(hud->width, 8);
    EXPECT_EQ(hud->height, 4);
    // The picture went through PS2 alpha (0x80 opaque) and the gain of 1.8.
    const gfx::ImageAtlas& atlas = gfx::imageAtlas;
    // uv holds the picture's top left corner as a fraction of the atlas side. Multiplying by the
    // side and adding 0.5 before the cut gives the nearest whole texel despite float error.
    const int tx = int(hud->uv[0] * float(atlas.size) + 0.5f);
    const int ty = int(hud->uv[1] * float(atlas.size) + 0.5f);
    const std::uint32_t texel = atlas.pixels[std::size_t(ty) * std::size_t(atlas.size) + tx];
    // The gain turns (40, 60, 100) into (72, 108, 180), and the half-range alpha 0x80 becomes 255.
    EXPECT_EQ(texel, screens::sceneRgb(72, 108, 180, 255));
    // Numbers on both sides of the valid range must give null instead of reading outside the
    // table.
    for (int slot : {-1, 5, 100}) EXPECT_EQ(screens::homeArt(slot), nullptr) << slot;
    // These slots are valid but have no art file in this install folder, so they are empty too.
    for (int slot = 0; slot < 4; ++slot) EXPECT_EQ(screens::homeArt(slot), nullptr) << slot;
    // Never reloaded: a pack removed later changes nothing.
    fs::remove_all(pack());
    // The same pointer proves that the table was kept and not filled a second time.
    EXPECT_EQ(screens::homeArt(screens::ArtSlot::HudSprite), hud);
}

// Every bad pack leaves the HUD slot empty, returns at once (a FIFO must not
// block the first frame) and the scene draws without the picture.
TEST_F(Backdrop, BadHudPacksGiveThePlainBackdrop) {
    const std::string good = "0 0 8 4 " + kId + " hud.raw\n";
    const std::string picture = rawPicture(8, 4, 40, 60, 100, 0x80);
    // How each file of the pack is made. The two are chosen separately, so a case can spoil one
    // while the other stays good and the refusal has a single cause.
    enum Index { Text, Missing, Fifo, DevZero, Huge };
    enum Picture { Right, Absent, Short, Wide, PictureFifo, PictureDevZero };
    const struct {
        const char* name;
        Index index;
        std::string text;
        Picture picture;
    } cases[] = {
        {"no index", Missing, "", Right},
        {"an empty index", Text, "", Right},
        {"a malformed line", Text, "0 0 eight 4 " + kId + " hud.raw\n", Right},
        {"fewer than four integers", Text, "0 8 4 " + kId + " hud.raw\n", Right},
        {"a huge index", Huge, "", Right},
        {"a FIFO as the index", Fifo, "", Right},
        {"/dev/zero as the index", DevZero, "", Right},
        {"no picture", Text, good, Absent},
        {"a picture of the wrong size", Text, good, Short},
        {"16385 wide", Text, "0 0 16385 1 " + kId + " hud.raw\n", Wide},
        {"a FIFO as the picture", Text, good, PictureFifo},
        {"/dev/zero as the picture", Text, good, PictureDevZero},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case first. Otherwise writeText would open a FIFO that has no reader
        // and hang, or write through the link to /dev/zero.
        fs::remove_all(pack());
        fs::create_directories(pack());
        const fs::path index = pack() / "index.txt", raw = pack() / "hud.raw";
        switch (c.index) {
        case Text: ASSERT_TRUE(testfiles::writeText(index, c.text)); break;
        case Missing: break;
        // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a
        // plain open would hang the test.
        case Fifo: ASSERT_EQ(::mkfifo(index.c_str(), 0600), 0); break;
        case DevZero: fs::create_symlink("/dev/zero", index); break;
        case Huge: {
            // Past the reader's bound, sparse; the entry line sits at its start.
            ASSERT_TRUE(testfiles::writeText(index, good));
            // The file grows to 64 MiB of zero bytes behind a valid entry line. A reader that
            // merely cut the file at its bound would still find the entry and load the picture, so
            // the size itself has to be refused.
            fs::resize_file(index, std::uintmax_t(64) << 20);
            break;
        }
        }
        switch (c.picture) {
        case Right: ASSERT_TRUE(testfiles::writeText(raw, picture)); break;
        case Absent: break;
        // Drops the first texel, leaving 124 bytes where 8 x 4 texels need 128.
        case Short: ASSERT_TRUE(testfiles::writeText(raw, picture.substr(4))); break;
        case Wide:
            // The pixel data matches the size in the index, so the width alone is the reason to
            // refuse this picture.
            ASSERT_TRUE(testfiles::writeText(raw, rawPicture(16385, 1, 1, 2, 3, 0x80)));
            break;
        case PictureFifo: ASSERT_EQ(::mkfifo(raw.c_str(), 0600), 0); break;
        case PictureDevZero: fs::create_symlink("/dev/zero", raw); break;
        }
        // The table loads once, so without this reset the later cases would be judged on the
        // result of the first.
        screens::resetHomeArt();
        // The dark theme is the one that shows the HUD picture, so a pack wrongly accepted would
        // add a fourth instance.
        app.theme = "dark";
        ui::palette = ui::darkPalette;
        scene(0);
        EXPECT_EQ(screens::homeArt(screens::ArtSlot::HudSprite), nullptr);
        // Gradient and two glows.
        ASSERT_EQ(gfx::drawList.main.size(), 3u);
        EXPECT_EQ(gfx::drawList.main[0].kind, InstanceKind::Rect);
    }
}

TEST_F(Backdrop, HudPictureOnlyInTheDarkTheme) {
    writeHudPack();
    const struct {
        const char* theme;
        bool image;
    } cases[] = {{"dark", true}, {"light", false}};
    for (const auto& c : cases) {
        // Just the theme name changes here and the palette stays, so the choice must come from
        // app.theme.
        app.theme = c.theme;
        scene(0);
        ASSERT_GE(gfx::drawList.main.size(), 3u);
        // The picture lies over the gradient and under the glows, so it takes index 1 and moves
        // the glows to 2 and 3.
        const bool drawn = gfx::drawList.main[1].kind == InstanceKind::Image;
        EXPECT_EQ(drawn, c.image) << c.theme;
        EXPECT_EQ(gfx::drawList.main.size(), c.image ? 4u : 3u) << c.theme;
        if (drawn) {
            // 0.92 x 255 is 234.6, and the expected value is its whole part.
            EXPECT_EQ(alphaOf(gfx::drawList.main[1].color0), 234u) << "alpha 0.92";
        }
    }
}

// An art file in the art folder is found but not decoded: the cards stay.
TEST_F(Backdrop, CoverArtFileLeavesTheCardsAsTheyAre) {
    // Freezes the scene time, so that any difference between the two lists can come from the art
    // file alone.
    ui::ctx.motion = 0;
    scene(1);
    const std::vector<Instance> before = gfx::drawList.main;
    fs::create_directories(app.installDir / "launcher" / "art");
    // The file has a PNG signature but no picture behind it.
    ASSERT_TRUE(testfiles::writeText(app.installDir / "launcher" / "art" / "cover-1.png",
                                     "\x89PNG\r\n\x1a\n not really"));
    // Forces a new search of the art folder, as the first scene already filled the table without
    // this file.
    screens::resetHomeArt();
    scene(1);
    EXPECT_EQ(screens::homeArt(screens::ArtSlot::Cover1), nullptr);
    ASSERT_EQ(gfx::drawList.main.size(), before.size());
    // Comparing raw bytes covers all fields of an instance at once, including ones added later.
    for (std::size_t i = 0; i < before.size(); ++i)
        ASSERT_EQ(std::memcmp(&before[i], &gfx::drawList.main[i], sizeof(Instance)), 0) << i;
}

// --- the draw list at the home blends ---

TEST_F(Backdrop, GlowOneBrightensWithTheHomeBlend) {
    // The alpha rises in a straight line with the blend: 13 at 0, 31 at 1, and 22 halfway.
    const struct {
        float blend;
        std::uint32_t alpha;
    } cases[] = {{0, 13}, {0.5f, 22}, {1, 31}};
    for (const auto& c : cases) {
        scene(c.blend);
        // Indices 1 and 2 hold the glows because this test writes no HUD pack; with a picture they
        // would be one higher.
        const Instance& glow1 = gfx::drawList.main[1];
        const Instance& glow2 = gfx::drawList.main[2];
        ASSERT_EQ(glow1.kind, InstanceKind::Shadow);
        EXPECT_EQ(alphaOf(glow1.color0), c.alpha) << c.blend;
        EXPECT_EQ(rgbOf(glow1.color0), rgbOf(ui::palette.accent));
        EXPECT_FLOAT_EQ(glow1.rect[0], 0.55f * kW);
        EXPECT_FLOAT_EQ(glow1.params[1], 0.22f * kH) << "blur 0.22 m";
        ASSERT_EQ(glow2.kind, InstanceKind::Shadow);
        // The second glow does not follow the blend, so its alpha is the same in all three cases.
        EXPECT_EQ(alphaOf(glow2.color0), 89u);
        EXPECT_FLOAT_EQ(glow2.rect[0], -0.2f * kW);
    }
}

TEST_F(Backdrop, SetupScreenShowsOnlyTheGradientAndTheGlows) {
    // 0.01 still counts as the setup screen, the same limit at which the pacing table expects no
    // redraw request.
    for (float blend : {0.0f, 0.01f}) {
        scene(blend);
        ASSERT_EQ(gfx::drawList.main.size(), 3u) << blend;
        const Instance& gradient = gfx::drawList.main[0];
        EXPECT_EQ(gradient.kind, InstanceKind::Rect);
        EXPECT_EQ(gradient.color0, ui::palette.backdropTop);
        EXPECT_EQ(gradient.color1, ui::palette.background);
        // rect holds left, top, right and bottom, so with the origin at 0 these two are the
        // window's size.
        EXPECT_FLOAT_EQ(gradient.rect[2], kW);
        EXPECT_FLOAT_EQ(gradient.rect[3], kH);
    }
}

// At blend 0.5 every shape of the collage is the one of a blend just below 1
// (translucent: no disc is left out under a card), 3 s lower and at half its
// alpha.
TEST_F(Backdrop, HalfBlendDrawsTheCollageAtHalfOpacityAndThreeScaledPixelsLower) {
    ui::ctx.motion = 0;
    for (float s : {1.0f, 2.0f}) {
        ui::ctx.scale = s;
        // The blend stays just under 1 so that both lists hold the same shapes and can be compared
        // index by index.
        scene(0.9999f, true, kW * s, kH * s);
        const std::vector<Instance> full = gfx::drawList.main;
        scene(0.5f, true, kW * s, kH * s);
        const std::vector<Instance>& half = gfx::drawList.main;
        ASSERT_EQ(half.size(), full.size()) << s;
        ASSERT_GT(full.size(), 1000u) << "the dot fields are missing";
        // Skips the gradient and the two glows, which belong to the backdrop and do not fade or
        // shift with the collage.
        for (std::size_t i = 3; i < full.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "scale " << s << " instance " << i);
            ASSERT_EQ(half[i].kind, full[i].kind);
            EXPECT_FLOAT_EQ(half[i].rect[0], full[i].rect[0]);
            ASSERT_NEAR(half[i].rect[1], full[i].rect[1] + 3 * s, 1e-3);
            const std::uint32_t a = alphaOf(full[i].color0);
            // The same rounding as a float alpha scaled back to a byte: 255 gives 127.5 + 0.5, so
            // 128, and 200 gives 100.5, cut to 100.
            ASSERT_EQ(alphaOf(half[i].color0), std::uint32_t(float(a) / 255 * 0.5f * 255 + 0.5f));
            ASSERT_EQ(rgbOf(half[i].color0), rgbOf(full[i].color0));
        }
    }
}

TEST_F(Backdrop, FrozenWithoutMotionAndMovingWithIt) {
    // The lambda returns the list by value, so two frames can be held side by side although each
    // scene rebuilds the same global list.
    auto frameAt = [&](double time, float motion) {
        ui::ctx.now = time;
        ui::ctx.motion = motion;
        scene(1);
        return gfx::drawList.main;
    };
    auto same = [](const std::vector<Instance>& a, const std::vector<Instance>& b) {
        // The sizes are compared first, so memcmp never reads past the shorter list.
        return a.size() == b.size() &&
               std::memcmp(a.data(), b.data(), a.size() * sizeof(Instance)) == 0;
    };
    EXPECT_TRUE(same(frameAt(10, 0), frameAt(77.3, 0)));
    EXPECT_TRUE(same(frameAt(20, 1), frameAt(3333, 0))) << "motion off is t = 20";
    // Guards the two checks above: without it, a scene that never moved at all would pass.
    EXPECT_FALSE(same(frameAt(10, 1), frameAt(10.5, 1)));
}

// --- the card pictures ---

TEST_F(Backdrop, EmberSwingsBetweenItsTwoColours) {
    // The swing follows sin(2.3 t). At t = 1.5 pi / 2.3, about 2.05 s, the sine is -1 and gives
    // the first colour; at 0.5 pi / 2.3, about 0.68 s, it is +1 and gives the second.
    const float pi = 3.14159265f;
    const struct {
        float t;
        std::uint32_t colour;
    } cases[] = {{1.5f * pi / 2.3f, screens::sceneRgb(250, 186, 82)},
                 {0.5f * pi / 2.3f, screens::sceneRgb(255, 210, 122)}};
    for (const auto& c : cases) {
        EXPECT_EQ(screens::emberColour(c.t), c.colour) << c.t;
        gfx::beginDrawList(kW, kH);
        screens::drawCardPicture(0, {100, 100}, {200, 400}, 1, c.t);
        int found = 0;
        for (const Instance& i : gfx::drawList.main) {
            // Colour alone could match another shape, so the width has to be that of the disc as
            // well: twice 3.2 is 6.4.
            if (i.kind == InstanceKind::Rect && i.color0 == c.colour &&
                std::fabs(i.rect[2] - i.rect[0] - 6.4f) < 1e-3f)
                ++found;
        }
        EXPECT_EQ(found, 1) << "one ember disc of radius 3.2 at t = " << c.t;
    }
}

// The lit windows (lamp-coloured rects of the skyline) at scene time t, by
// their positions.
std::set<std::pair<float, float>> litWindows(float t) {
    gfx::beginDrawList(kW, kH);
    screens::drawCardPicture(1, {100, 100}, {300, 300}, 1, t);
    // A window is known by its top left corner, which must stay put between redraws for the sets
    // to be comparable.
    std::set<std::pair<float, float>> lit;
    for (const Instance& i : gfx::drawList.main)
        if (i.kind == InstanceKind::Rect && i.color0 == screens::scene::lamp)
            lit.insert({i.rect[0], i.rect[1]});
    return lit;
}

TEST_F(Backdrop, LitWindowsAreTheSameOnEveryRedrawAndChangeAtMostOncePerPeriod) {
    for (float t : {0.0f, 20.0f, 101.7f}) {
        const auto first = litWindows(t);
        // Draws another moment in between. Were the lights kept as state from one redraw to the
        // next, instead of following from t, the repeat below would differ.
        litWindows(t + 3.3f);
        EXPECT_EQ(litWindows(t), first) << t;
        EXPECT_FALSE(first.empty()) << t;
    }
    // Every window keeps its state for at least its period, 6 s at the
    // least, and some do change.
    std::map<std::pair<float, float>, float> lastChange;
    std::set<std::pair<float, float>> before = litWindows(0);
    int changes = 0;
    // Quarter seconds are exact in binary, so 360 steps add up to 90 without drift.
    for (float t = 0.25f; t <= 90; t += 0.25f) {
        const auto lit = litWindows(t);
        // Windows in one set but not in the other: the first loop finds those that went on, the
        // second those that went off.
        std::set<std::pair<float, float>> flipped;
        for (const auto& p : lit)
            if (!before.count(p)) flipped.insert(p);
        for (const auto& p : before)
            if (!lit.count(p)) flipped.insert(p);
        for (const auto& p : flipped) {
            // The first flip of a window has nothing to be measured against, so it is just
            // recorded.
            if (auto it = lastChange.find(p); it != lastChange.end()) {
                // A flip is seen up to one step of 0.25 s late, so two flips 6 s apart can look
                // like 5.75 s. The last 0.01 is slack for rounding.
                EXPECT_GE(t - it->second, 6 - 0.26f) << "window at " << p.first << "," << p.second;
            }
            lastChange[p] = t;
            ++changes;
        }
        before = lit;
    }
    // Without a minimum, a skyline whose windows never change would pass the loop above.
    EXPECT_GT(changes, 10);
}

TEST_F(Backdrop, CarWheelsStayWhileTheBodyAndTheRoadBounce) {
    // Tyres: ink discs of radius 0.085 H; the road: the last shape.
    const float rw = 0.085f * 200;
    // Collects the top edges of the tyres and returns a copy of the last instance, which must be a
    // copy because the second call rebuilds the list.
    auto draw = [&](float t, std::vector<float>& tyres) {
        gfx::beginDrawList(kW, kH);
        screens::drawCardPicture(2, {100, 100}, {300, 200}, 1, t);
        for (const Instance& i : gfx::drawList.main) {
            if (i.kind == InstanceKind::Rect && i.color0 == screens::scene::ink &&
                std::fabs(i.rect[2] - i.rect[0] - 2 * rw) < 1e-3f)
                tyres.push_back(i.rect[1]);
        }
        return gfx::drawList.main.back();
    };
    const float pi = 3.14159265f;
    std::vector<float> lowTyres, highTyres;
    // The bounce follows sin(9 t), so these two times are its opposite peaks, +1.2 and -1.2, and
    // the road's top edge differs by -2.4 between them.
    const Instance lowRoad = draw(0.5f * pi / 9, lowTyres);  // bounce +1.2 s
    const Instance highRoad = draw(1.5f * pi / 9, highTyres);
    ASSERT_EQ(lowTyres.size(), 2u);
    // An exact comparison, as the tyres must not take any part of the bounce.
    EXPECT_EQ(lowTyres, highTyres) << "a tyre moved";
    // The road spans the full 300 of the picture's width. This check makes sure that the last
    // shape really is the road before its height is used.
    EXPECT_FLOAT_EQ(lowRoad.rect[2] - lowRoad.rect[0], 300) << "not the road";
    EXPECT_NEAR(highRoad.rect[1] - lowRoad.rect[1], -2.4f, 1e-3);
}

TEST_F(Backdrop, EveryShapeStaysInsideItsClipAndTinyRegionsStillDraw) {
    for (int card = 0; card < 3; ++card) {
        // A normal region, one a few pixels across and one smaller than a pixel. The small ones
        // must leave the stacks balanced and the clip in place, but need not yield any shape.
        for (gfx::Vec2 size : {gfx::Vec2{300, 300}, gfx::Vec2{6, 5}, gfx::Vec2{0.5f, 0.5f}}) {
            gfx::beginDrawList(kW, kH);
            screens::drawCardPicture(card, {100, 100}, size, 1, 37);
            EXPECT_TRUE(gfx::stacksBalanced());
            for (const Instance& i : gfx::drawList.main) {
                // The clip starts 2 inside the picture's corner at 100, also for a region smaller
                // than that inset.
                EXPECT_FLOAT_EQ(i.clip[0], 102) << card;
                EXPECT_FLOAT_EQ(i.clip[1], 102) << card;
            }
            if (size.x > 10) {
                EXPECT_GT(gfx::drawList.main.size(), 40u) << card;
            }
        }
    }
}

// Odd window sizes and scales draw, clipped to the window, and never crash.
TEST_F(Backdrop, ExtremeWindowsDrawWithinTheWindow) {
    // A one-pixel window, a huge one at half scale, a blend that is not a number, and a scale far
    // too big for its window.
    const struct {
        float w, h, scale, blend;
    } cases[] = {
        {1, 1, 1, 1},
        {16384, 16384, 0.5f, 1},
        {1100, 700, 1, std::nanf("")},
        {1100, 700, 8, 1},
    };
    for (const auto& c : cases) {
        ui::ctx.scale = c.scale;
        scene(c.blend, true, c.w, c.h);
        // The gradient and both glows must be there in all cases, even when the blend compares
        // false with everything.
        ASSERT_GE(gfx::drawList.main.size(), 3u) << c.w;
        for (const Instance& i : gfx::drawList.main) {
            ASSERT_GE(i.clip[0], 0) << c.w;
            ASSERT_GE(i.clip[1], 0) << c.w;
            ASSERT_LE(i.clip[2], c.w) << c.w;
            ASSERT_LE(i.clip[3], c.h) << c.w;
            // A clip with no area would mean that an instance was queued which can never show a
            // pixel.
            ASSERT_GT(i.clip[2], i.clip[0]) << "an instance in an empty clip";
            // Catches a NaN blend that leaks into positions through the downward shift of the
            // collage.
            ASSERT_TRUE(std::isfinite(i.rect[0]) && std::isfinite(i.rect[3]));
        }
    }
}

// --- offscreen pictures on lavapipe ---

struct Rgb {
    // Signed ints, so that channels can be subtracted from one another without wrapping.
    int r, g, b;
};
Rgb rgbOfWord(std::uint32_t c) {
    // Red sits in the lowest byte, the same order as the rendered pixels.
    return {int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)};
}
// A straight blend from a at t = 0 to b at t = 1, rounded per channel: 0 and 100 at 0.92 give 92.
// t is not clamped.
Rgb mixRgb(Rgb a, Rgb b, float t) {
    return {int(std::lround(a.r + (b.r - a.r) * t)), int(std::lround(a.g + (b.g - a.g) * t)),
            int(std::lround(a.b + (b.b - a.b) * t))};
}

// Adds real rendering to the fixture: the same scenes are drawn offscreen, and tests look at the
// pixels instead of the instances.
class BackdropRender : public Backdrop {
protected:
    void SetUp() override {
        Backdrop::SetUp();
        useFonts();
        pagetest::startValidatedRendering();
    }
    void TearDown() override {
        // Rendering ends before the base fixture takes down the state that it was started on.
        pagetest::endValidatedRendering();
        Backdrop::TearDown();
    }

    // One rendered scene; the renderer of the size is kept for the next.
    std::vector<std::uint8_t> render(int w, int h, float blend, const std::string& name) {
        // A renderer has a fixed size, so it is remade just when the size changes. The stored size
        // starts at 0, so the first call makes one; destroyRenderer is then called before this
        // test has created any.
        if (w != rendererW || h != rendererH) {
            gfx::destroyRenderer();
            std::string error;
            EXPECT_TRUE(gfx::initRenderer(nullptr, w, h, error)) << error;
            rendererW = w;
            rendererH = h;
        }
        scene(blend, true, float(w), float(h));
        // scene() leaves the list open, and it has to be closed before the page is rendered from
        // it.
        gfx::endDrawList();
        return pagetest::renderPage(ui::palette.background, w, h, name);
    }

    static Rgb pixel(const std::vector<std::uint8_t>& px, int w, float x, float y) {
        // Rows follow one another with 4 bytes a pixel, and fractions are cut off. For w = 1100
        // the point (110, 60) is pixel 66110, at byte 264440. There is no bounds check, so x and y
        // must lie within the picture.
        const std::size_t at = (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4;
        return {px[at], px[at + 1], px[at + 2]};
    }

    int rendererW = 0, rendererH = 0;
};

void expectNear(Rgb got, Rgb want, int tolerance, const std::string& where) {
    EXPECT_NEAR(got.r, want.r, tolerance) << where;
    EXPECT_NEAR(got.g, want.g, tolerance) << where;
    EXPECT_NEAR(got.b, want.b, tolerance) << where;
}

// At full opacity the discs wholly under a card are left out; the picture
// is the one drawn with them (a blend a hair below 1 draws them all).
TEST_F(BackdropRender, DiscsLeftOutUnderTheCardsWereHidden) {
    app.theme = "dark";
    ui::palette = ui::darkPalette;
    // Both renders must show the same moment, or movement would count as a difference.
    ui::ctx.motion = 0;
    for (float s : {1.0f, 2.0f}) {
        ui::ctx.scale = s;
        const int w = int(kW * s), h = int(kH * s);
        scene(0.9999f, true, float(w), float(h));
        const std::size_t all = gfx::drawList.main.size();
        const std::vector<std::uint8_t> withDiscs = render(w, h, 0.9999f, "covered-all");
        const std::vector<std::uint8_t> without = render(w, h, 1, "covered-culled");
        scene(1, true, float(w), float(h));
        // Adding 1000 on the left keeps the unsigned count from wrapping, as a subtraction could.
        EXPECT_LT(gfx::drawList.main.size() + 1000, all) << "few discs left out";
        ASSERT_EQ(withDiscs.size(), without.size());
        int worst = 0;
        for (std::size_t i = 0; i < withDiscs.size(); ++i) {
            const int d = std::abs(int(withDiscs[i]) - int(without[i]));
            // Keeps the largest difference over all channels, so a failure reports one number
            // instead of one line per byte.
            worst = std::max(worst, d);
        }
        // One level is allowed because a blend of 0.9999 may round differently from full opacity.
        EXPECT_LE(worst, 1) << "scale " << s;
    }
}

TEST_F(BackdropRender, BothThemesScalesAndBlendsWithProbesOfTheCollage) {
    writeHudPack();
    const Rgb hudColour{72, 108, 180};  // (40, 60, 100) x 1.8, opaque
    // Filled in the pass at blend 0 and read in the pass at 0.5, so 0 must stay first in the list
    // of blends. It is taken anew for each theme, scale and clock.
    Rgb plain{};                        // the card's place at home blend 0
    for (const char* theme : {"dark", "light"}) {
        const bool dark = std::string(theme) == "dark";
        app.theme = theme;
        ui::palette = dark ? ui::darkPalette : ui::lightPalette;
        for (float s : {1.0f, 2.0f}) {
            ui::ctx.scale = s;
            const int w = int(kW * s), h = int(kH * s);
            for (double clock : {20.0, 100.0}) {
                screens::nav.clockOffset = clock;
                // With now at 0, the clock offset alone sets the scene time while motion is on.
                ui::ctx.now = 0;
                for (float blend : {0.0f, 0.5f, 1.0f}) {
                    // The blend is written in tenths, so a picture is called, for example,
                    // backdrop-dark-2x-t100-home5.
                    const std::string name =
                        std::string("backdrop-") + theme + "-" + std::to_string(int(s)) + "x-t" +
                        std::to_string(int(clock)) + "-home" + std::to_string(int(blend * 10));
                    SCOPED_TRACE(name);
                    const std::vector<std::uint8_t> px = render(w, h, blend, name);
                    ASSERT_EQ(px.size(), std::size_t(w) * std::size_t(h) * 4);
                    // Top left: the HUD picture over the gradient in the dark
                    // theme, the gradient alone in the light one.
                    const Rgb top = rgbOfWord(ui::palette.backdropTop);
                    const Rgb bottom = rgbOfWord(ui::palette.background);
                    // The share is taken at the middle of the probed pixel row: 60.5 / 700, about
                    // 0.086, at scale 1.
                    const Rgb gradient = mixRgb(top, bottom, (60 * s + 0.5f) / float(h));
                    // The picture covers the gradient with opacity 0.92. The glows are left out of
                    // the expected colour.
                    const Rgb want = dark ? mixRgb(gradient, hudColour, 0.92f) : gradient;
                    expectNear(pixel(px, w, 110 * s, 60 * s), want, 4, "top left");
                    // A point on card 0 that is clear of its picture region. Probe points are
                    // given for scale 1 and multiplied by s.
                    const Rgb face = pixel(px, w, 745 * s, 300 * s);
                    auto distance = [](Rgb a, Rgb b) {
                        return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
                    };
                    const Rgb red{184, 20, 30};
                    if (blend == 0) {
                        plain = face;
                        EXPECT_GT(distance(face, red), 60) << "a card on the setup screen";
                        continue;
                    }
                    if (blend < 1) {
                        EXPECT_GT(distance(face, red), 40) << "the collage at full opacity";
                        // Together with the check above, this places the half blend between the
                        // two ends: neither the plain backdrop nor the solid card.
                        EXPECT_GT(distance(face, plain), 40) << "no collage";
                        continue;
                    }
                    // Card 0: its red face between the picture region and
                    // its edge, the ink frame below it, the caption.
                    expectNear(face, {184, 20, 30}, 3, "card 0's face");
                    expectNear(pixel(px, w, 650 * s, 562 * s), {7, 8, 13}, 3, "card 0's frame");
                    // This point and the next are 4 apart at scale 1, on either side of the
                    // caption's left edge, so a caption shifted by a few pixels fails one of them.
                    expectNear(pixel(px, w, 568 * s, 115 * s), {255, 243, 196}, 3, "caption");
                    expectNear(pixel(px, w, 564 * s, 115 * s), {7, 8, 13}, 3, "caption border");
                }
            }
        }
    }
}

}  // namespace
