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

#include "launcher/app.h"
#include "platform/window.h"
#include "tests/launcher/app_test_util.h"
#include "ui/core_internal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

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
    // The same for a widget already found, with mouse button 0 (left), 1
    // (right) or 2 (middle).
    bool clickAt(const ui::ItemRecord& target, int button = 0,
                 const std::function<void()>& screen = {});

    // Synthetic input.
    static void pointAt(float x, float y);
    static void press(platform::KeyCode key);

    // Labels of the last frame, for failure messages: bytes that are not
    // printable ASCII appear as \xNN.
    std::string labelsDrawn() const;

    apptest::GameFolder folder;
    launcher::App& app = folder.app;
    double now = 100;
    int frameNumber = 0;

private:
    bool ready_ = false;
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
