// One world for the screen tests: an App on the shared game folder, the
// navigation record reset for it, the toolkit's frame loop on a virtual
// clock with synthetic input (headless: frames go into the draw list, no
// window and no GPU), the stack checks after every frame, and find-by-label
// over the widgets the last frame drew:
//
//     world.frame();                     // the root pass, or a screen of the test's
//     EXPECT_TRUE(world.item("Close##setup").enabled);
//     world.click("Build the game");
//
// A label matches a widget's whole label ("Close##setup") or the part that
// is shown ("Close"). A lookup that finds nothing, or more than one widget,
// fails the test and says what the frame drew.
#pragma once

#include "fixtures/test_files.h"
#include "launcher/app.h"
#include "platform/window.h"
#include "tests/launcher/app_test_util.h"
#include "tests/platform/stub_programs.h"
#include "text/layout_internal.h"
#include "ui/core_internal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace screentest {

class World {
public:
    static constexpr float kWidth = 1100, kHeight = 700;

    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The game folder was laid out (false: the test cannot run).
    bool ready() const { return ready_; }
    // The fonts of a private fontconfig world, for screens whose layout
    // measures text; started once per test program.
    static void useFonts();

    // One frame of `screen`, or of the root pass (screens::drawUi) when none
    // is given, in a draw list of platform::input's window size (kWidth x
    // kHeight unless the test changed it). Input set up before it is seen
    // by this frame only. A frame that leaves a stack unbalanced fails the
    // test with the stack's name.
    void frame(const std::function<void()>& screen = {});
    void frames(int n, const std::function<void()>& screen = {});

    // The one widget of the last frame with this label. With none, or with
    // several, the test fails (naming the first and how many more) and the
    // result is the first match, or an empty record.
    ui::ItemRecord item(std::string_view label) const;
    // Points at the widget and clicks it over three frames of `screen`
    // (hover, press, release). False, with a failure, when it is not drawn or
    // is disabled.
    bool click(std::string_view label, const std::function<void()>& screen = {});

    // Frames drawn by `draw` in each window size at the scales 0.5, 1, 2 and
    // 8: every widget of each last frame keeps a width and a height of 0 or
    // more. The scale is 1 afterwards.
    void expectNoNegativeBoxAtAnyScale(std::initializer_list<ui::Vec2> sizes,
                                       const std::function<void(ui::Vec2)>& draw);

    // Synthetic input.
    static void pointAt(float x, float y);
    // A key press of this frame, with the modifiers held when it went down.
    static void press(platform::KeyCode key, std::uint8_t mods = 0);

    // Labels of the last frame, for failure messages: bytes that are not
    // printable ASCII appear as \xNN.
    std::string labelsDrawn() const;

    // The one text run of the last frame that reads `shown` whole (as drawn:
    // translated, cut). With none, or with several, the test fails, saying
    // what the frame drew, and the result is the first match, or an empty
    // record.
    text::TextRecord text(std::string_view shown) const;
    // Whether the last frame drew a run reading `shown` (no failure).
    static bool drew(std::string_view shown);
    // The last frame's runs drawn with the icon's code point.
    static std::vector<text::TextRecord> icons(std::uint32_t codePoint);
    // The texts of the last frame, for failure messages.
    static std::string textsDrawn();

    apptest::GameFolder folder;
    launcher::App& app = folder.app;
    double now = 100;
    int frameNumber = 0;

private:
    bool ready_ = false;
};

// The tests that run the demo port's own scripts as real processes: a copy
// of the port as the game folder (`world`), run with the host's Python, the
// supported disc written beside it (`disc`), no session bus, builds that
// take no time, no demo mode, a fresh toolkit, input record and navigation
// record, and every environment variable these tests change restored at
// the end. Skipped without Python 3.8.
class DemoPortTest : public ::testing::Test {
protected:
    // Lays it out from `port`; the test's own SetUp returns when this
    // skipped or failed (IsSkipped(), HasFatalFailure()).
    void setUpDemoPort(const std::filesystem::path& port);
    // Programs put in `bin` come first on PATH (then /usr/bin and /bin); the
    // recording stubs write into `rec`.
    void recordOnPath();
    // Waits for the game and the task to end, then empties the records.
    void TearDown() override;

    apptest::GameFolder world;
    std::filesystem::path disc, bin, rec;
    testfiles::EnvGuard env{{"PATH", stubs::kRecordVar, "DBUS_SESSION_BUS_ADDRESS",
                             "PCT_DEMO_BUILD_SECONDS", "PCT_DEMO_GAME_SECONDS", "PCT_DEMO_MODE",
                             "PCT_DEMO_SCRIPT", "PCT_DEMO_GAME", "DISPLAY", "PCT_LAUNCHER_VIDEO",
                             "WAYLAND_DISPLAY", "PCT_BUILD_DIR", "PCT_INSTALL_DIR", "HOME",
                             "XDG_CONFIG_HOME", "XDG_DATA_HOME", "PCT_DATA_DIR"}};
};

// `text` with every byte outside printable ASCII written as \xNN.
std::string printable(std::string_view text);

// The file HBT_I18N_DUMP names for a test program, set before any test runs
// (the catalogue reads it once, at its first lookup) and removed at the end;
// `name` keeps the programs' files apart.
inline std::filesystem::path untranslatedDumpFile(const std::string& name) {
    class Environment : public ::testing::Environment {
    public:
        explicit Environment(std::filesystem::path path) : path_(std::move(path)) {}
        void SetUp() override { ::setenv("HBT_I18N_DUMP", path_.c_str(), 1); }
        void TearDown() override {
            std::error_code ec;
            std::filesystem::remove(path_, ec);
        }

    private:
        std::filesystem::path path_;
    };
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("hbt-" + name + "-dump-" + std::to_string(::getpid()) + ".txt");
    ::testing::AddGlobalTestEnvironment(new Environment(path));
    return path;
}

}  // namespace screentest
