// The sheets and dialogs end to end on a copy of the demo port, the App
// polled and the root pass drawn frame by frame, every action a click
// through the input record: back up the memory card, list, restore through
// the dialog, make a report, check for and apply an update in a packaged
// release, and restart into the new launcher (a stand-in that records its
// arguments). What the scripts wrote is read back.
#include "launcher/app.h"
#include "platform/sysutil.h"
#include "platform/window.h"
#include "screens/nav.h"
#include "tests/launcher/app_test_util.h"
#include "tests/screens/screen_world.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using screens::nav;
using screentest::World;

std::vector<fs::path> filesIn(const fs::path& dir, const std::string& extension) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == extension) out.push_back(it->path());
    return out;
}

class SheetsSession : public testing::Test {
protected:
    static void SetUpTestSuite() { World::useFonts(); }
    void SetUp() override {
        if (testfiles::hostPython().empty()) GTEST_SKIP() << "no Python 3.8";
        ASSERT_TRUE(world.ready());
        ASSERT_TRUE(world.folder.make(HBT_DEMO_PORT));  // the port into the world's folder
        world.folder.useHostPython();
        app.backgroundCheck = false;
        app.reduceMotion = true;
        setenv("PCT_DEMO_BUILD_SECONDS", "0", 1);
        unsetenv("PCT_BUILD_DIR");
        unsetenv("PCT_INSTALL_DIR");
        unsetenv("APPIMAGE");
        platform::input.height = 1400;  // every sheet's body in view
        screens::resetNavigation(app, {});
    }
    void TearDown() override {
        app.task.reset();
        if (app.newLauncherProcess) app.newLauncherProcess->wait();
    }

    void frame() {
        world.frame([this] {
            app.poll(platform::now());
            screens::drawUi(app);
        });
    }
    bool click(std::string_view label) {
        return world.click(label, [this] {
            app.poll(platform::now());
            screens::drawUi(app);
        });
    }
    // Frames until `done` holds; false after the deadline.
    bool framesUntil(const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() +
                           std::chrono::duration<double>(apptest::kDeadlineSeconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    bool taskEnded() const { return !app.task || app.task->done; }
    void expectNoFailure() const {
        if (app.task) {
            EXPECT_EQ(app.task->error, "") << app.task->kind << ": " << app.task->message;
        }
    }

    World world;
    launcher::App& app = world.app;
    testfiles::EnvGuard env{{"PCT_DEMO_BUILD_SECONDS", "PCT_DEMO_UPDATE_FEED", "PCT_BUILD_DIR",
                             "PCT_INSTALL_DIR", "APPIMAGE", "HOME", "XDG_CONFIG_HOME",
                             "XDG_DATA_HOME", "PCT_DATA_DIR"}};
};

TEST_F(SheetsSession, BackUpListAndRestoreThroughTheDialog) {
    const fs::path cards = world.folder.data / "memcards";
    fs::create_directories(cards);
    apptest::writeText(cards / "Mcd001.ps2", "the card as it was");

    screens::openSheet(screens::Sheet::Saves);
    ASSERT_TRUE(framesUntil([&] { return nav.backupListRequested && taskEnded(); }));
    expectNoFailure();
    EXPECT_EQ(launcher::lengthOf(app.backups), 0u);

    ASSERT_TRUE(click("Back up now"));
    ASSERT_TRUE(framesUntil([&] { return launcher::lengthOf(app.backups) == 1 && taskEnded(); }));
    expectNoFailure();
    const std::vector<fs::path> zips = filesIn(world.folder.data / "backups", ".zip");
    ASSERT_EQ(zips.size(), 1u);
    const std::string name = launcher::textOf(app.backups[0]["name"]);
    EXPECT_EQ(zips[0].stem().string(), name);

    apptest::writeText(cards / "Mcd001.ps2", "played on since");
    frame();
    ASSERT_TRUE(click("Restore"));
    ASSERT_EQ(nav.dialog, screens::Dialog::RestoreBackup);
    EXPECT_EQ(nav.backupName, name);
    ASSERT_TRUE(click("Restore##dialog"));
    EXPECT_EQ(nav.sheet, screens::Sheet::None);
    ASSERT_TRUE(app.task);
    EXPECT_EQ(app.task->kind, "restore");
    ASSERT_TRUE(framesUntil([&] { return taskEnded(); }));
    expectNoFailure();
    EXPECT_EQ(apptest::readText(cards / "Mcd001.ps2"), "the card as it was");
    // The card as it was before the restore was backed up first.
    EXPECT_EQ(filesIn(world.folder.data / "backups", ".zip").size(), 2u);

    // Opened again, the list is asked for again and shows both.
    screens::openSheet(screens::Sheet::Saves);
    ASSERT_TRUE(framesUntil([&] { return launcher::lengthOf(app.backups) == 2 && taskEnded(); }));
}

// No memory card: backup.py says so and exits 1. The failure stays on the
// sheet and on the task screen below it until it is dismissed; only then is
// the list asked for again.
TEST_F(SheetsSession, AFailedBackupStaysUntilItIsDismissed) {
    screens::openSheet(screens::Sheet::Saves);
    ASSERT_TRUE(framesUntil([&] { return nav.backupListRequested && taskEnded(); }));
    expectNoFailure();
    const float listed = world.item("Open the backups folder").box.position.y;

    ASSERT_TRUE(click("Back up now"));
    ASSERT_TRUE(framesUntil([&] { return taskEnded(); }));
    for (int i = 0; i < 30; ++i) frame();
    ASSERT_TRUE(app.task);
    EXPECT_EQ(app.task->kind, "backup");
    EXPECT_EQ(app.task->error, "no_memory_card");
    EXPECT_NE(app.task->message.find("no memory card"), std::string::npos) << app.task->message;
    EXPECT_EQ(nav.root, screens::Root::Task);
    EXPECT_EQ(nav.sheet, screens::Sheet::Saves);
    EXPECT_GT(world.item("Open the backups folder").box.position.y, listed + 40);

    // Closed and dismissed on the task screen; opened again, it lists.
    nav.sheet = screens::Sheet::None;
    frame();
    ASSERT_TRUE(click("OK"));
    EXPECT_FALSE(app.task);
    screens::openSheet(screens::Sheet::Saves);
    frame();
    ASSERT_TRUE(app.task);
    EXPECT_EQ(app.task->kind, "backup_list");
    ASSERT_TRUE(framesUntil([&] { return taskEnded(); }));
    expectNoFailure();
}

TEST_F(SheetsSession, MakeAReport) {
    screens::openSheet(screens::Sheet::Help);
    frame();
    ASSERT_TRUE(click("Make a report"));
    EXPECT_EQ(nav.sheet, screens::Sheet::None);
    ASSERT_TRUE(app.task);
    EXPECT_EQ(app.task->kind, "report");
    ASSERT_TRUE(framesUntil([&] { return taskEnded(); }));
    expectNoFailure();
    EXPECT_EQ(filesIn(world.folder.build / "reports", ".zip").size(), 1u);
}

TEST_F(SheetsSession, CheckUpdateAndRestartInAPackagedRelease) {
    // The feed names a package: a release of 9.9.9 whose launcher is a
    // stand-in that writes its arguments down.
    const fs::path package = world.folder.root / "feed" / "pkg";
    std::error_code ec;
    fs::create_directories(package.parent_path(), ec);
    fs::copy(HBT_DEMO_PORT, package, fs::copy_options::recursive, ec);
    ASSERT_FALSE(ec) << ec.message();
    apptest::writeText(package / "VERSION", "9.9.9\n");
    const fs::path argsFile = world.folder.root / "new-launcher-args";
    apptest::writeExecutable(package / "HBTLauncher",
                             "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + argsFile.string() + "'\n");
    const fs::path feed = world.folder.root / "feed" / "feed.json";
    apptest::writeText(
        feed, R"({"version":"9.9.9","url":"https://example.org/releases/9.9.9","package":"pkg"})");
    setenv("PCT_DEMO_UPDATE_FEED", feed.c_str(), 1);
    app.releaseDir = world.folder.root / "release";
    app.version = launcher::trim(apptest::readText(world.folder.install / "VERSION"));

    screens::openSheet(screens::Sheet::Settings);
    frame();
    ASSERT_TRUE(click("Check now"));
    ASSERT_TRUE(framesUntil([&] { return taskEnded(); }));
    expectNoFailure();
    EXPECT_TRUE(launcher::isTrue(app.updateCheck["newer"]));
    EXPECT_EQ(nav.sheet, screens::Sheet::Settings);
    frame();
    EXPECT_TRUE(world.item("What's new").enabled);
    ASSERT_TRUE(click("Update now"));
    EXPECT_EQ(nav.sheet, screens::Sheet::None);
    ASSERT_TRUE(framesUntil([&] { return taskEnded(); }));
    expectNoFailure();
    EXPECT_EQ(app.installedVersion, "9.9.9");
    EXPECT_EQ(launcher::trim(apptest::readText(world.folder.install / "VERSION")), "9.9.9");

    screens::openSheet(screens::Sheet::Settings);
    frame();
    ASSERT_TRUE(click("Restart"));
    EXPECT_TRUE(nav.quit);
    ASSERT_TRUE(app.newLauncherProcess);
    app.newLauncherProcess->wait();
    EXPECT_EQ(apptest::readText(argsFile),
              "--after-update\n" + std::to_string(platform::processId()) + "\n");
}

TEST_F(SheetsSession, SettingsReadBackFromLauncherIni) {
    screens::openSheet(screens::Sheet::Settings);
    frame();
    ASSERT_TRUE(click("stay"));
    ASSERT_TRUE(click("Dark"));
    const fs::path ini = world.folder.build / "launcher.ini";
    launcher::App again;
    again.installDir = world.folder.install;
    again.buildDir = world.folder.build;
    again.loadSettings();
    EXPECT_EQ(again.afterLaunch, "stay");
    EXPECT_EQ(again.theme, "dark");
    EXPECT_TRUE(again.reduceMotion);
    EXPECT_NE(apptest::readText(ini).find("after_launch=stay\n"), std::string::npos);
}

}  // namespace
