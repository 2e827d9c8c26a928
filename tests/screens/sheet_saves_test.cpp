// The Saves sheet: the backup list asked for once per opening and again
// after a backup, each row's Restore, the names that may reach the script,
// and lists too long or too odd to draw whole.
#include "gfx/draw_list.h"
#include "launcher/app.h"
#include "screens/nav.h"
#include "screens/screens_internal.h"
#include "tests/screens/overlay_frames.h"
#include "text/layout.h"
#include "ui/core_internal.h"
#include "ui/palette.h"
#include "ui/widgets.h"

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
    // Ended well (a script that is not there here fails at once).
    world.app.task->done = true;
    world.app.task->exitCode = 0;
    world.app.task->error.clear();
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
    // The build's outcome is read first; the list follows its dismissal.
    world.app.task->done = true;
    EXPECT_EQ(listingsIn(5), 0);
    world.app.task.reset();
    EXPECT_EQ(listingsIn(1), 1);
}

// A finished task the task screen shows stays until it is dismissed: the
// listing would take its place a frame after it ended.
TEST_F(SavesTest, AFinishedTaskThatShowsTheTaskScreenIsNotReplacedByTheListing) {
    struct Row {
        const char* what;
        const char* kind;
        int exitCode;
        const char* error;
        bool cancelled;
        bool listed;
    } rows[] = {
        {"a failed build", "build", 1, "build_failed", false, false},
        {"a build that ended well", "build", 0, "", false, false},
        {"a stopped build", "build", 143, "", true, false},
        {"a failed backup", "backup", 1, "no_memory_card", false, false},
        {"a backup that exited 1 without a word", "backup", 1, "", false, false},
        {"a failed update check", "update_check", 0, "network", false, false},
        {"a stopped backup", "backup", 143, "", true, true},
        {"a backup kept after it ended well", "backup", 0, "", false, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        runningTask(r.kind, "A task");
        launcher::Task& t = *world.app.task;
        t.done = true;
        t.exitCode = r.exitCode;
        t.error = r.error;
        t.cancelled = r.cancelled;
        screens::openSheet(Sheet::Saves);
        EXPECT_EQ(listingsIn(20), r.listed ? 1 : 0);
        if (!r.listed) {
            EXPECT_EQ(world.app.task.get(), &t);
            // Dismissed (the task screen deletes it): the list is asked for.
            world.app.task.reset();
            EXPECT_EQ(listingsIn(2), 1);
        }
        nav.sheet = Sheet::None;
        frame();
    }
}

// The task screen that explains a failed backup lies under the sheet: the
// sheet says it too, in the script's words, until the failure is dismissed.
TEST_F(SavesTest, AFailedBackupSaysWhyOnTheSheet) {
    const float w = screens::sheetPanelWidth(Sheet::Saves, screentest::World::kWidth) - 64;
    const auto height = [&](text::FontRole role, std::string_view text) {
        return ui::wrappedHeight(role, text, 14.5f, w, 1.45f);
    };
    const auto dangerGlyphs = [] {
        int n = 0;
        for (const gfx::Instance& i : gfx::drawList.main)
            n += i.kind == gfx::InstanceKind::Glyph && i.color0 == ui::palette.danger;
        return n;
    };
    nav.backupListRequested = true;
    nav.sheet = Sheet::Saves;
    frame();
    const float plain = world.item("Open the backups folder").box.position.y;
    EXPECT_EQ(dangerGlyphs(), 0);

    const std::string message =
        "There is no memory card to back up yet in /home/me/.local/share/cards: play and save "
        "first.";
    struct Row {
        const char* what;
        const char* error;
        std::string message;
        std::string shown;  // below "The backup failed."
    } rows[] = {
        {"the script's message", "no_memory_card", message, message},
        {"no message: the reason's title", "no_memory_card", "", "Something went wrong"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        runningTask("backup", "Backing up your saves");
        world.app.task->done = true;
        world.app.task->exitCode = 1;
        world.app.task->error = r.error;
        world.app.task->message = r.message;
        frame();
        const float block = height(text::FontRole::Strong, "The backup failed.") +
                            height(text::FontRole::Body, r.shown) + 8;
        EXPECT_FLOAT_EQ(world.item("Open the backups folder").box.position.y, plain + block);
        EXPECT_GE(dangerGlyphs(), 15);  // "The backup failed." in the danger colour
        EXPECT_TRUE(world.item("Back up now").enabled);
    }
    // Dismissed: the sheet is as before.
    world.app.task.reset();
    frame();
    EXPECT_FLOAT_EQ(world.item("Open the backups folder").box.position.y, plain);
    EXPECT_EQ(dangerGlyphs(), 0);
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
