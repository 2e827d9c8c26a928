// The sheets and dialogs as pictures: each opened by its screen name in the
// root pass, rendered offscreen on lavapipe with validation in English and
// Spanish at scales 1 and 2, written as PNG and read back by the independent
// reader of tests/shell/png; the probes find the sheet's left edge, the
// dialog panel and a toast pill where they belong. The Spanish frames reach
// the catalogue with nothing but names, numbers and paths left untranslated.
#include "fixtures/spanish_check.h"
#include "i18n/i18n.h"
#include "screens/nav.h"
#include "screens/screens_internal.h"
#include "shell/png.h"
#include "tests/screens/screen_world.h"
#include "tests/ui/offscreen_page.h"
#include "text/layout.h"
#include "ui/palette.h"
#include "ui/scroll.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using screens::nav;
using screentest::World;

struct Picture {
    int w = 0, h = 0;
    std::vector<std::uint8_t> pixels;
    std::uint32_t at(float x, float y) const {
        const std::size_t i = (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4;
        return std::uint32_t(pixels[i]) | std::uint32_t(pixels[i + 1]) << 8 |
               std::uint32_t(pixels[i + 2]) << 16;
    }
};

// Written as PNG, then read back through tests/shell/png/decode_png.py.
bool roundTrip(const fs::path& file, int w, int h, const std::vector<std::uint8_t>& rgba,
               Picture& p) {
    if (!launcher::writePng(file, w, h, rgba.data())) return false;
    const fs::path raw = file.string() + ".raw";
    const std::string cmd =
        "/usr/bin/python3 '" HBT_PNG_READER "' '" + file.string() + "' '" + raw.string() + "'";
    const int rc = std::system(cmd.c_str());
    if (rc == -1 || !WIFEXITED(rc) || WEXITSTATUS(rc) != 0) return false;
    const std::string all = apptest::readText(raw);
    const std::size_t nl = all.find('\n');
    if (nl == std::string::npos || std::sscanf(all.c_str(), "%d %d", &p.w, &p.h) != 2) return false;
    p.pixels.assign(all.begin() + static_cast<std::ptrdiff_t>(nl + 1), all.end());
    return p.pixels.size() == std::size_t(p.w) * std::size_t(p.h) * 4;
}

int distance(std::uint32_t a, std::uint32_t b) {
    int d = 0;
    for (int shift = 0; shift < 24; shift += 8)
        d += std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF));
    return d;
}

class SheetsRender : public testing::Test {
protected:
    static void SetUpTestSuite() { World::useFonts(); }
    void SetUp() override {
        if (rendertest::lavapipeManifest().empty()) GTEST_SKIP() << "no lavapipe";
        ASSERT_TRUE(world.ready());
        pagetest::startValidatedRendering();
    }
    void TearDown() override {
        pagetest::endValidatedRendering();
        i18n::setLanguage(i18n::English);
    }

    // The screen opened by name and drawn by the root pass until it has
    // settled, then one frame rendered and read back through the PNG file.
    Picture render(const std::string& screen, float s, const std::string& name) {
        const int w = int(1100 * s), h = int(700 * s);
        platform::input.width = w;
        platform::input.height = h;
        platform::input.scale = s;
        ui::ctx.scale = s;
        ui::scrollStates.clear();
        screens::resetScreenMemory();
        screens::resetNavigation(world.app, {.screen = screen, .screenshot = true});
        const auto pass = [&] {
            ui::ctx.scale = s;
            screens::drawUi(world.app);
        };
        world.frames(90, pass);
        // A toast in place, 1 s old.
        nav.toasts.push_back(
            {.text = "Saves backed up", .time = world.now - 1, .colour = ui::palette.success});
        std::string error;
        EXPECT_TRUE(gfx::initRenderer(nullptr, w, h, error)) << error;
        world.frame(pass);
        std::vector<std::uint8_t> rgba =
            pagetest::renderPage(screens::backgroundColour(), w, h, name);
        gfx::destroyRenderer();
        Picture p;
        EXPECT_TRUE(roundTrip(world.folder.root / (name + ".png"), w, h, rgba, p)) << name;
        return p;
    }

    World world;
};

TEST_F(SheetsRender, TheSheetsAndDialogsInBothLanguagesAtScalesOneAndTwo) {
    const char* screensShown[] = {"sheet:saves",    "sheet:help",  "sheet:settings",
                                  "dialog:restore", "dialog:quit", "dialog:cancel"};
    for (i18n::Language language : {i18n::English, i18n::Spanish}) {
        for (float s : {1.0f, 2.0f}) {
            for (const std::string screen : screensShown) {
                std::string name = screen + (language == i18n::Spanish ? "-es-" : "-en-") +
                                   std::to_string(int(s)) + "x";
                name[name.find(':')] = '-';
                SCOPED_TRACE(name);
                std::string ignored;
                world.app.setLanguage(language == i18n::Spanish ? 1 : 0, ignored);
                const Picture p = render(screen, s, name);
                ASSERT_EQ(p.w, int(1100 * s));
                ASSERT_EQ(p.h, int(700 * s));
                const ui::Palette& pal = ui::palette;
                const float W = float(p.w), H = float(p.h), T = 44 * s;
                if (screen.rfind("sheet:", 0) == 0) {
                    // The panel's left edge at W - P: its gradient just inside,
                    // the scrim and shadow over the screen just outside.
                    const float X = W - 480 * s;
                    const float y = H - 4 * s;
                    const std::uint32_t fill =
                        ui::mixColor(pal.surface1, ui::mixColor(pal.surface1, pal.background, 0.5f),
                                     (y - T) / (H - T));
                    EXPECT_LE(distance(p.at(X + 2 * s, y), fill), 12) << "inside the panel";
                    EXPECT_GT(distance(p.at(X - 3 * s, y), fill), 12) << "left of the panel";
                } else {
                    // The dialog panel 480 s wide, centred: its body just inside
                    // both edges at mid-height, the scrim just outside.
                    const float left = W / 2 - 240 * s, right = W / 2 + 240 * s;
                    const std::uint32_t body = ui::mixColor(pal.surface3, pal.surface2, 0.5f);
                    for (float x : {left + 3 * s, right - 3 * s})
                        EXPECT_LE(distance(p.at(x, H / 2), body), 14) << "panel at " << x;
                    for (float x : {left - 4 * s, right + 4 * s})
                        EXPECT_GT(distance(p.at(x, H / 2), body), 14) << "outside at " << x;
                }
                // The toast: a pill 42 s high ending 28 s above the bottom,
                // its dot in the success colour.
                const std::string shown =
                    text::ellipsize(text::FontRole::Body, "Saves backed up", 14.5f * s, 640 * s);
                const float pillW = text::measure(text::FontRole::Body, shown, 14.5f * s) + 62 * s;
                const float px = W / 2 - pillW / 2, py = H - 28 * s - 42 * s;
                EXPECT_LE(distance(p.at(px + 22 * s, py + 21 * s), pal.success), 24) << "the dot";
                EXPECT_LE(distance(p.at(px + 30 * s, py + 40 * s), pal.surface3), 16)
                    << "the pill's bottom";
                EXPECT_GT(distance(p.at(px + 30 * s, py + 44 * s), pal.surface3), 16)
                    << "below the pill";
                EXPECT_LE(distance(p.at(px + 30 * s, py + 2 * s), pal.surface4), 16)
                    << "the pill's top";
            }
        }
    }
}

// In Spanish the catalogue misses nothing these screens show but names,
// numbers and paths: the language names, the key names, the backup's name,
// the version and the folders.
TEST_F(SheetsRender, SpanishLeavesOnlyNamesUntranslated) {
    std::string ignored;
    world.app.setLanguage(1, ignored);
    world.app.version = "1.4.2";
    world.app.python = "/usr/bin/python3";
    world.app.releaseDir = world.folder.root / "release";
    world.app.updateCheck =
        launcher::Json::parse(R"({"newer":true,"latest":"1.5.0","url":"https://x.org"})");
    world.app.backups = launcher::Json::parse(
        R"([{"name":"2026-10-31_21-04-12","saves":"2 saves"},{"name":"b","saves":"1 save"}])");
    const std::size_t before = spanishcheck::dumped().size();
    for (const char* screen : {"sheet:saves", "sheet:help", "sheet:settings", "dialog:restore",
                               "dialog:quit", "dialog:cancel", "sheet:folder"}) {
        screens::resetScreenMemory();
        screens::resetNavigation(world.app, {.screen = screen, .screenshot = true});
        nav.backupListRequested = true;
        world.frames(3);
    }
    world.app.installedVersion = "1.5.0";
    screens::resetNavigation(world.app, {.screen = "sheet:settings", .screenshot = true});
    world.frames(3);
    const std::set<std::string> names = {"English",
                                         "Español",
                                         "F1",
                                         "Ctrl+L",
                                         "Tab",
                                         "1.4.2",
                                         "/usr/bin/python3",
                                         "2026-10-31_21-04-12",
                                         "b"};
    // A folder too long for its row wraps at a slash: its tail is a line of
    // its own, and how long the temporary folder's name is decides that.
    const std::string folders[] = {world.app.buildDir.string(), world.app.installDir.string(),
                                   world.folder.data.string()};
    const auto pathTail = [&](const std::string& line) {
        return std::any_of(std::begin(folders), std::end(folders),
                           [&](const std::string& f) { return f.ends_with("/" + line); });
    };
    std::istringstream missed(spanishcheck::dumped().substr(before));
    for (std::string line; std::getline(missed, line);) {
        if (line.empty() || names.count(line) || line[0] == '/' || pathTail(line) ||
            spanishcheck::isDuration(line))
            continue;
        ADD_FAILURE() << "without a Spanish row: " << line;
    }
}

}  // namespace
