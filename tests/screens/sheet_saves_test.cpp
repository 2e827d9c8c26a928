// The Saves sheet: the backup list asked for once per opening and again
// after a backup, each row's Restore, the names that may reach the script,
// and lists too long or too odd to draw whole.
#include "launcher/app.h"
#include "screens/nav.h"
#include "screens/screens_internal.h"
#include "tests/screens/overlay_frames.h"
#include "ui/core_internal.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using screens::nav;
using screens::Sheet;

class SavesTest : public screentest::OverlayTest {
protected:
    // Frames of the open sheet; how many backup listings they started (each
    // one taken out of the App at once, as if it had ended).
    int listingsIn(int n) {
        int listings = 0;
        for (int i = 0; i < n; ++i) {
            frame();
            if (world.app.task && world.app.task->kind == "backup_list") {
                ++listings;
                world.app.task.reset();
            }
        }
        return listings;
    }
    // A list of backups of these names, each with "2 saves".
    void backups(std::initializer_list<std::string> names) {
        std::string json = "[";
        for (const std::string& n : names) {
            json += std::string(json.size() > 1 ? "," : "") + "{\"name\":\"" + n +
                    "\",\"saves\":\"2 saves\"}";
        }
        world.app.backups = launcher::Json::parse(json + "]");
    }
    int restoreButtons() const {
        int n = 0;
        for (const ui::ItemRecord& r : ui::itemLog.items) n += r.label == "Restore";
        return n;
    }
};

TEST_F(SavesTest, TheListIsAskedForOncePerOpeningAndAgainAfterABackup) {
    screens::openSheet(Sheet::Saves);
    EXPECT_EQ(listingsIn(10), 1);
    EXPECT_TRUE(nav.backupListRequested);
    // Opened again: asked again.
    nav.sheet = Sheet::None;
    frame();
    screens::openSheet(Sheet::Saves);
    EXPECT_EQ(listingsIn(10), 1);
    // Back up now: the backup runs, and the list follows once it has ended.
    ASSERT_TRUE(click("Back up now"));
    ASSERT_TRUE(world.app.task);
    EXPECT_EQ(world.app.task->kind, "backup");
    EXPECT_FALSE(nav.backupListRequested);
    world.app.task->done = false;  // still running
    EXPECT_EQ(listingsIn(5), 0);
    world.app.task->done = true;
    EXPECT_EQ(listingsIn(5), 1);
    // A confirmed restore asks again at the next opening.
    backups({"2026-10-31_21-04-12"});
    frame();
    ASSERT_TRUE(click("Restore"));
    EXPECT_EQ(nav.dialog, screens::Dialog::RestoreBackup);
    EXPECT_EQ(nav.backupName, "2026-10-31_21-04-12");
    ASSERT_TRUE(click("Restore##dialog"));
    EXPECT_EQ(nav.sheet, Sheet::None);
    EXPECT_FALSE(nav.backupListRequested);
}

TEST_F(SavesTest, TheRequestWaitsWhileAnotherTaskRuns) {
    runningTask("build", "Building the game");
    backups({"2026-10-31_21-04-12"});
    screens::openSheet(Sheet::Saves);
    frames(5);
    EXPECT_EQ(world.app.task->kind, "build");
    EXPECT_FALSE(nav.backupListRequested);
    EXPECT_FALSE(world.item("Restore").enabled);
    EXPECT_FALSE(world.item("Back up now").enabled);
    world.app.task->done = true;
    EXPECT_EQ(listingsIn(1), 1);
}

TEST_F(SavesTest, RestoreIsEnabledOnlyForAPlainNameWithNothingRunning) {
    struct Row {
        const char* what;
        const char* name;
        bool task, game;
        bool enabled;
    } rows[] = {
        {"idle", "2026-10-31_21-04-12", false, false, true},
        {"a name with blanks", "before the boss", false, false, true},
        {"a task runs", "2026-10-31_21-04-12", true, false, false},
        {"the game runs", "2026-10-31_21-04-12", false, true, false},
        {"a path", "../2026", false, false, false},
        {"a folder", "a/b", false, false, false},
        {"a backslash", "a\\\\b", false, false, false},
        {"an option", "-rf", false, false, false},
        {"hidden", ".cards", false, false, false},
        {"a line break", "a\\nb", false, false, false},
        {"a tab", "a\\tb", false, false, false},
        {"empty", "", false, false, false},
    };
    nav.backupListRequested = true;  // no listing replaces the rows
    nav.sheet = Sheet::Saves;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        world.app.task.reset();
        if (r.task) runningTask("update_check", "Checking for updates");
        world.app.gameRunning = r.game;
        backups({r.name});
        frame();
        EXPECT_EQ(world.item("Restore").enabled, r.enabled);
        EXPECT_TRUE(world.item("Open the folder").enabled);
        EXPECT_TRUE(world.item("Open the backups folder").enabled);
        EXPECT_EQ(world.item("Back up now").enabled, !r.task);
    }
}

TEST_F(SavesTest, PlainNames) {
    struct Row {
        std::string name;
        bool plain;
    } rows[] = {
        {"2026-10-31_21-04-12", true},
        {"card-2", true},
        {"a.b", true},
        {"ñandú", true},
        {"", false},
        {".", false},
        {"..", false},
        {"a..b", false},
        {"-x", false},
        {".x", false},
        {"a/b", false},
        {"a\\b", false},
        {"a\nb", false},
        {"a\x7f", false},
        {std::string("a\0b", 3), false},
        {"\x1b[2J", false},
        {std::string(10240, 'n'), true},
    };
    for (const Row& r : rows)
        EXPECT_EQ(screens::plainBackupName(r.name), r.plain) << screentest::printable(r.name);
}

TEST_F(SavesTest, OnlyTheRowsInViewAreDrawn) {
    std::string json = "[";
    for (int i = 0; i < 10000; ++i)
        json += std::string(i ? "," : "") + "{\"name\":\"backup-" + std::to_string(i) +
                "\",\"saves\":\"1 save\"}";
    world.app.backups = launcher::Json::parse(json + "]");
    ASSERT_EQ(launcher::lengthOf(world.app.backups), 10000u);
    nav.backupListRequested = true;
    nav.sheet = Sheet::Saves;
    frame();
    EXPECT_GT(restoreButtons(), 0);
    EXPECT_LT(restoreButtons(), 12);
    // The content is the whole list all the same: the last button lies past
    // 10000 rows of 60.
    EXPECT_GT(world.item("Open the backups folder").box.position.y, 10000 * 60);
}

TEST_F(SavesTest, OddNamesAndCountsAreDrawnCut) {
    const std::string huge(10240, 'x');
    const std::string json = "[{\"name\":\"" + huge + "\",\"saves\":\"" + huge +
                             "\"},{\"name\":\"a\\u0007\\u001b[31m\",\"saves\":\"\\r\\n\"},"
                             "{\"name\":7,\"saves\":null},\"not an object\"]";
    world.app.backups = launcher::Json::parse(json);
    ASSERT_EQ(launcher::lengthOf(world.app.backups), 4u);
    nav.backupListRequested = true;
    nav.sheet = Sheet::Saves;
    for (int w : {1100, 920, 1, 16384}) {
        SCOPED_TRACE(w);
        platform::input.width = w;
        frame();
        int enabled = 0;
        for (const ui::ItemRecord& r : ui::itemLog.items)
            if (r.label == "Restore") {
                enabled += r.enabled;
                EXPECT_GE(r.box.size.x, 0);
            }
        EXPECT_EQ(enabled, 1);  // only the long plain name
    }
    // A list that is not an array is no list.
    world.app.backups = launcher::Json::parse(R"({"name":"x"})");
    frame();
    EXPECT_EQ(restoreButtons(), 0);
}

}  // namespace
