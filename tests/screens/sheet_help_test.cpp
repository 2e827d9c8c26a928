// The Help sheet: Make a report, and the FILES rows enabled only for the
// files that are there.
#include "launcher/app.h"
#include "screens/nav.h"
#include "tests/screens/overlay_frames.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using screens::nav;
using screens::Sheet;
namespace fs = std::filesystem;

class HelpTest : public screentest::OverlayTest {};

TEST_F(HelpTest, EachFileRowIsEnabledOnlyWhileItsFileIsThere) {
    const fs::path build = world.folder.build, install = world.folder.install;
    struct Row {
        const char* label;
        fs::path path;
    } rows[] = {
        {"The game's last log", build / "run" / "launcher_game.log"},
        {"Build log", build / "build.log"},
        {"README", install / "README.md"},
    };
    nav.sheet = Sheet::Help;
    frame();
    for (const Row& r : rows) EXPECT_FALSE(world.item(r.label).enabled) << r.label;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        // A folder of that name is not the file.
        fs::create_directories(r.path);
        frame();
        EXPECT_FALSE(world.item(r.label).enabled);
        fs::remove(r.path);
        apptest::writeText(r.path, "log\n");
        frame();
        EXPECT_TRUE(world.item(r.label).enabled);
        // A link to a file counts; a dangling one does not.
        fs::rename(r.path, r.path.string() + ".real");
        fs::create_symlink(r.path.filename().string() + ".real", r.path);
        frame();
        EXPECT_TRUE(world.item(r.label).enabled);
        fs::remove(r.path.string() + ".real");
        frame();
        EXPECT_FALSE(world.item(r.label).enabled);
    }
}

TEST_F(HelpTest, MakeAReportClosesTheSheetForTheTaskScreen) {
    nav.sheet = Sheet::Help;
    runningTask("backup", "Backing up your saves");
    frame();
    EXPECT_FALSE(world.item("Make a report").enabled);
    world.app.task->done = true;
    frame();
    ASSERT_TRUE(click("Make a report"));
    EXPECT_EQ(nav.sheet, Sheet::None);
    ASSERT_TRUE(world.app.task);
    EXPECT_EQ(world.app.task->kind, "report");
}

}  // namespace
