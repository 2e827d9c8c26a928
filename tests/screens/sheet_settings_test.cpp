// The Settings sheet: the update block's cases and its buttons' enabling,
// the choices stored in launcher.ini and the language in hbt.ini, a write
// that fails told once per change, and the desktop shortcut.
#include "launcher/app.h"
#include "platform/window.h"
#include "screens/nav.h"
#include "tests/screens/overlay_frames.h"
#include "ui/core_internal.h"
#include "ui/palette.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using screens::nav;
using screens::Sheet;
namespace fs = std::filesystem;

// Each test starts with the Settings sheet already open: SetUp puts it into nav directly, with no
// click on the way. The tests then change world.app, draw a frame, and read the outcome from the
// item log, from nav or from the files on disk.
class SettingsTest : public screentest::OverlayTest {
protected:
    void SetUp() override {
        OverlayTest::SetUp();
        platform::input.height = 1400;  // the whole body in view
        nav.sheet = Sheet::Settings;
    }
    void TearDown() override {
        // Items are looked up by their English labels, so a test that ends in Spanish, even
        // through a failed assertion, must not hand that language on to the next one. The error
        // text has no use here.
        std::string ignored;
        world.app.setLanguage(0, ignored);
    }
    // Counts matches in the item log, so a label drawn twice fails a test expecting 1. The raw
    // label finds ids such as "#check-updates"; the visible one finds text whose label carries a
    // "##" suffix, as in "English##en".
    int drawn(std::string_view label) const {
        int n = 0;
        for (const ui::ItemRecord& r : ui::itemLog.items)
            n += r.label == label || ui::visibleLabel(r.label) == label;
        return n;
    }
    // The index a segmented control shows, or the amount a row is selected.
    static float springTarget(const char* scope, const char* id) {
        // An id depends on the scopes pushed around it, so the scope has to be the one the widget
        // is drawn in. It is popped again before returning, which keeps the id stack balanced.
        if (scope) ui::pushId(scope);
        const ui::Id at = ui::idOf(id);
        if (scope) ui::popId();
        // The target is where the animation is heading, so no frames need to pass for it to
        // settle.
        return ui::widgetStates[at].spring.target;
    }
    // Read from disk at each call, so a check sees what was really written and not what the App
    // holds in memory.
    std::string ini() const { return apptest::readText(world.folder.build / "launcher.ini"); }
};

// The order of precedence matters here. The first row has a newer release and an installed version
// at once, and Restart wins over Update now. Without a release folder the same data shows none of
// the buttons.
TEST_F(SettingsTest, TheUpdateBlocksFourCases) {
    struct Row {
        const char* what;
        bool release;
        const char* installed;
        const char* check;
        bool restart, update, checkNow;
    } rows[] = {
        {"installed, waiting for a restart", true, "1.5.0", R"({"newer":true,"latest":"1.5.0"})",
         true, false, true},
        {"a newer release", true, "", R"({"newer":true,"latest":"1.5.0","url":"https://x"})", false,
         true, true},
        {"newer is not the bool true", true, "", R"({"newer":"yes","latest":"1.5.0"})", false,
         false, true},
        {"up to date", true, "", "{}", false, false, true},
        {"a source checkout", false, "1.5.0", R"({"newer":true,"latest":"1.5.0"})", false, false,
         false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // All three inputs are assigned for every row, since the rows share one App and would
        // otherwise inherit from the row before.
        world.app.releaseDir = r.release ? world.folder.root / "release" : fs::path();
        world.app.installedVersion = r.installed;
        world.app.updateCheck = launcher::Json::parse(r.check);
        frame();
        EXPECT_EQ(drawn("Restart"), r.restart ? 1 : 0);
        EXPECT_EQ(drawn("Update now"), r.update ? 1 : 0);
        // What's new comes and goes with Update now, so both share one expectation.
        EXPECT_EQ(drawn("What's new"), r.update ? 1 : 0);
        EXPECT_EQ(drawn("Check now"), r.checkNow ? 1 : 0);
        EXPECT_EQ(drawn("#check-updates"), r.checkNow ? 1 : 0);
    }
}

// Each row is drawn twice: first with nothing installed, for Check now and Update now, then with
// an installed version, for Restart.
TEST_F(SettingsTest, CheckNowUpdateNowAndRestartWaitForTheRunningTask) {
    world.app.releaseDir = world.folder.root / "release";
    world.app.updateCheck =
        launcher::Json::parse(R"({"newer":true,"latest":"1.5.0","url":"https://x.org"})");
    struct Row {
        const char* what;
        const char* kind;  // null: no task
        bool game;
        const char* checkLabel;
        bool check, update;
    } rows[] = {
        {"idle", nullptr, false, "Check now", true, true},
        {"the check runs", "update_check", false, "Checking...", false, false},
        {"a build runs", "build", false, "Check now", false, false},
        {"the game runs", nullptr, true, "Check now", true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Cleared first, so that a row without a kind really has no task left from the row before.
        world.app.task.reset();
        if (r.kind) runningTask(r.kind, "Some task");
        world.app.gameRunning = r.game;
        // The previous row ended with 1.5.0 installed, which puts Restart in place of Update now;
        // the lookup below needs Update now drawn.
        world.app.installedVersion.clear();
        frame();
        EXPECT_EQ(world.item(r.checkLabel).enabled, r.check);
        EXPECT_EQ(world.item("Update now").enabled, r.update);
        EXPECT_TRUE(world.item("What's new").enabled);
        // Restart would quit, and quitting kills a running task unasked.
        world.app.installedVersion = "1.5.0";
        frame();
        // A running game does not hold Restart back: in the last row kind is null, so it is
        // expected enabled.
        EXPECT_EQ(world.item("Restart").enabled, r.kind == nullptr);
    }
}

TEST_F(SettingsTest, CheckNowAndUpdateNowStartTheirTasks) {
    world.app.releaseDir = world.folder.root / "release";
    frame();
    ASSERT_TRUE(click("Check now"));
    ASSERT_TRUE(world.app.task);
    EXPECT_EQ(world.app.task->kind, "update_check");
    // A check asked for by a click is not marked as automatic.
    EXPECT_FALSE(world.app.updateCheckAutomatic);
    EXPECT_EQ(nav.sheet, Sheet::Settings);
    // The check is dropped unfinished and its answer supplied by hand; while it ran, Update now
    // would be disabled.
    world.app.task.reset();
    world.app.updateCheck = launcher::Json::parse(R"({"newer":true,"latest":"1.5.0"})");
    frame();
    ASSERT_TRUE(click("Update now"));
    EXPECT_EQ(world.app.task->kind, "update");
    // Starting the update closes the sheet, whereas the check above left it open.
    EXPECT_EQ(nav.sheet, Sheet::None);
}

TEST_F(SettingsTest, WhatsNewOnlyForAWebAddress) {
    world.app.releaseDir = world.folder.root / "release";
    struct Row {
        // Spliced unquoted into the object below, so strings bring their own quotes and null and
        // 42 arrive as other JSON types: the fifth row gives "url":42.
        const char* url;  // JSON
        bool enabled;
    } rows[] = {
        {R"("https://example.org/releases/1.5.0")", true},
        {R"("HTTP://example.org")", true},
        {R"("")", false},
        {"null", false},
        {"42", false},
        {R"("file:///etc/passwd")", false},
        {R"("--help")", false},
        {R"("example.org")", false},
    };
    // The button is drawn for every row and differs in being enabled. The scheme's case is
    // ignored, but an address without a scheme is refused.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.url);
        world.app.updateCheck = launcher::Json::parse(
            std::string(R"({"newer":true,"latest":"1.5.0","url":)") + r.url + "}");
        frame();
        EXPECT_EQ(world.item("What's new").enabled, r.enabled);
    }
}

TEST_F(SettingsTest, ChoicesAreStoredInLauncherIni) {
    frame();
    ASSERT_TRUE(click("close"));
    EXPECT_EQ(world.app.afterLaunch, "close");
    // The newline in the search pins the whole value: "close" followed by more text would not
    // match.
    EXPECT_NE(ini().find("after_launch=close\n"), std::string::npos);
    // The row already selected still writes the file.
    fs::remove(world.folder.build / "launcher.ini");
    ASSERT_TRUE(click("close"));
    EXPECT_NE(ini().find("after_launch=close\n"), std::string::npos);
    ASSERT_TRUE(click("Light"));
    EXPECT_EQ(world.app.theme, "light");
    EXPECT_NE(ini().find("theme=light\n"), std::string::npos);
    ASSERT_TRUE(click("#reduce-motion"));
    EXPECT_FALSE(world.app.reduceMotion);  // the fixture's own setting, flipped
    EXPECT_NE(ini().find("reduce_motion=0\n"), std::string::npos);
    ASSERT_TRUE(click("#reduce-motion"));
    EXPECT_TRUE(world.app.reduceMotion);
    EXPECT_NE(ini().find("reduce_motion=1\n"), std::string::npos);
    EXPECT_TRUE(nav.toasts.empty());
}

TEST_F(SettingsTest, AStoredThemeThatIsNotExactlyLightOrDarkShowsSystem) {
    world.app.theme = "Dark";
    world.app.afterLaunch = "sometimes";
    frame();
    EXPECT_EQ(springTarget("#theme", "#track"), 0);
    // An unknown choice selects no row at all, unlike the theme, which falls back to index 0,
    // System.
    for (const char* row : {"minimize", "close", "stay"}) EXPECT_EQ(springTarget(nullptr, row), 0);
    // Choosing the segment already shown changes nothing.
    ASSERT_TRUE(click("System"));
    EXPECT_EQ(world.app.theme, "Dark");
    // Unlike the rows of the after-launch choice, the segment already shown writes no file when
    // clicked.
    EXPECT_FALSE(fs::exists(world.folder.build / "launcher.ini"));
    ASSERT_TRUE(click("Dark"));
    EXPECT_EQ(world.app.theme, "dark");
    // The control takes up the new theme when it is next drawn; Dark is index 2.
    frame();
    EXPECT_EQ(springTarget("#theme", "#track"), 2);
}

TEST_F(SettingsTest, AFailedWriteIsToldOncePerChangeAndTheChoiceStays) {
    // A file where the build folder should be: launcher.ini cannot be written.
    apptest::writeText(world.folder.build, "in the way\n");
    frame();
    ASSERT_TRUE(click("stay"));
    EXPECT_EQ(world.app.afterLaunch, "stay");
    ASSERT_EQ(nav.toasts.size(), 1u);
    // rfind from position 0 tests for a prefix; the size check below then makes sure that a reason
    // follows it.
    EXPECT_EQ(nav.toasts[0].text.rfind("Could not save the settings: ", 0), 0u)
        << nav.toasts[0].text;
    EXPECT_GT(nav.toasts[0].text.size(), std::string("Could not save the settings: ").size());
    EXPECT_EQ(nav.toasts[0].colour, ui::palette.danger);
    // Further frames without a change must not try again and add a second toast.
    frames(10);
    EXPECT_EQ(nav.toasts.size(), 1u);
    ASSERT_TRUE(click("#reduce-motion"));
    EXPECT_EQ(nav.toasts.size(), 2u);
    EXPECT_FALSE(world.app.reduceMotion);
}

TEST_F(SettingsTest, TheLanguageGoesToHbtIniAndAFailureThereIsTold) {
    frame();
    ASSERT_TRUE(click("Español##es"));
    EXPECT_EQ(world.app.uiLanguage, 1);
    EXPECT_NE(apptest::readText(world.folder.build / "hbt.ini").find("ui.language=1"),
              std::string::npos);
    EXPECT_TRUE(nav.toasts.empty());
    EXPECT_FALSE(fs::exists(world.folder.build / "launcher.ini"));  // not a launcher setting

    // A folder where hbt.ini should be: the language changes all the same.
    fs::remove(world.folder.build / "hbt.ini");
    fs::create_directories(world.folder.build / "hbt.ini");
    ASSERT_TRUE(click("English##en"));
    EXPECT_EQ(world.app.uiLanguage, 0);
    ASSERT_EQ(nav.toasts.size(), 1u);
    EXPECT_EQ(nav.toasts[0].text.rfind("Could not save the settings: ", 0), 0u)
        << nav.toasts[0].text;
    EXPECT_EQ(nav.toasts[0].colour, ui::palette.danger);
}

TEST_F(SettingsTest, TheDesktopShortcut) {
    const fs::path desktop = world.folder.home / "Desktop";
    // No Desktop folder, and none can be made (a file in its place): a
    // danger toast with the reason.
    apptest::writeText(desktop, "not a folder\n");
    frame();
    ASSERT_TRUE(click("Add a shortcut to the desktop"));
    ASSERT_EQ(nav.toasts.size(), 1u);
    EXPECT_EQ(nav.toasts[0].text.rfind("No shortcut: ", 0), 0u) << nav.toasts[0].text;
    EXPECT_GT(nav.toasts[0].text.size(), std::string("No shortcut: ").size());
    EXPECT_EQ(nav.toasts[0].colour, ui::palette.danger);

    // Removes the obstacle but creates no folder, so adding the shortcut has to make Desktop
    // itself.
    fs::remove(desktop);
    ASSERT_TRUE(click("Add a shortcut to the desktop"));
    // The failure's toast is still listed, so the new one is at index 1.
    ASSERT_EQ(nav.toasts.size(), 2u);
    EXPECT_EQ(nav.toasts[1].text, "Shortcut \"CRN Harbor Bay Tales\" added to the desktop");
    EXPECT_EQ(nav.toasts[1].colour, ui::palette.success);
    const std::string entry = apptest::readText(desktop / "crn-pct-launcher.desktop");
    EXPECT_NE(entry.find("[Desktop Entry]"), std::string::npos) << entry;
    EXPECT_NE(entry.find(world.folder.install.string()), std::string::npos) << entry;
}

TEST_F(SettingsTest, OpenTheGamesSettings) {
    frame();
    ASSERT_TRUE(click("Open the game's settings"));
    EXPECT_EQ(nav.sheet, Sheet::GameSettings);
    // The click changes the sheet asked for; sheetDrawn follows once a frame has drawn it.
    frame();
    EXPECT_EQ(nav.sheetDrawn, Sheet::GameSettings);
}

TEST_F(SettingsTest, AHugeLatestVersionIsCutToTheColumn) {
    world.app.releaseDir = world.folder.root / "release";
    world.app.updateCheck = launcher::Json::parse(std::string(R"({"newer":true,"latest":")") +
                                                  std::string(10240, '9') + "\"}");
    // The two usual widths are joined by extremes, 1 and 16384. The button's width must not go
    // negative at any of them, but its right edge is checked from 920 up: at 1100 it may reach
    // 1100.01, the hundredth allowing for rounding.
    for (int w : {1100, 920, 1, 16384}) {
        SCOPED_TRACE(w);
        platform::input.width = w;
        frame();
        const ui::ItemRecord update = world.item("Update now");
        EXPECT_GE(update.box.size.x, 0);
        if (w >= 920) {
            EXPECT_LE(update.box.position.x + update.box.size.x, w + 0.01f);
        }
    }
}

}  // namespace
