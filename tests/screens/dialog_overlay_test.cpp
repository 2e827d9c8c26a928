// The dialog overlay: the four dialogs' texts, buttons and actions, the
// build-folder dialog read from a folder check's result, the Enter rule,
// the openness and the panel's place.
#include "gfx/draw_list.h"
#include "launcher/app.h"
#include "platform/window.h"
#include "screens/nav.h"
#include "screens/screens_internal.h"
#include "tests/screens/overlay_frames.h"
#include "ui/palette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using screens::nav;
using screens::Vec2;
using screentest::World;
namespace fs = std::filesystem;

// A dialog button reduced to the three fields the tests check. The defaulted comparison lets
// EXPECT_EQ take whole vectors, so a missing, extra or swapped button fails as well as a wrong
// label, style or id.
struct Button {
    std::string label;
    ui::ButtonStyle style;
    int id;
    bool operator==(const Button&) const = default;
};

// Keeps the order of the dialog's buttons. That order carries meaning: the first button is the one
// Enter chooses and the one drawn furthest to the right.
std::vector<Button> buttonsOf(const screens::DialogContent& d) {
    std::vector<Button> out;
    for (const screens::DialogButton& b : d.buttons) out.push_back({b.label, b.style, b.id});
    return out;
}

// Leaves out the lines' colours, which the tests check one by one on the DialogContent itself.
std::vector<std::string> textsOf(const screens::DialogContent& d) {
    std::vector<std::string> out;
    for (const screens::DialogLine& l : d.lines) out.push_back(l.text);
    return out;
}

// The toasts the refusal command queues for the App as it is, on an empty
// queue: the one template, colour and row every refused start shows.
std::vector<screens::Toast> refusalToasts(const launcher::App& app) {
    // The queue is global, so it is set aside and put back. Callers pass nav.toasts by reference
    // beside this result, and the comparison holds only because the queue has its old content
    // again when this returns. Call it while the blocking task is still in the App, since the
    // toasts are made from the App's present state.
    const std::vector<screens::Toast> kept = nav.toasts;
    nav.toasts.clear();
    screens::toastTaskBusy(app);
    std::vector<screens::Toast> out = nav.toasts;
    nav.toasts = kept;
    return out;
}

// Compares text and colour alone; a difference in another field of a toast passes.
void expectSameToasts(const std::vector<screens::Toast>& got,
                      const std::vector<screens::Toast>& want) {
    // Guards the indexing below. A failed ASSERT here leaves this helper but not the test that
    // called it.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].text, want[i].text);
        EXPECT_EQ(got[i].colour, want[i].colour);
    }
}

class DialogTest : public screentest::OverlayTest {
protected:
    // Sets the dialog directly, without the control that would normally ask for it, and draws one
    // frame so that its buttons can be looked up and clicked. Tests that follow the fade turn
    // reduceMotion off before calling this.
    void open(int dialog) {
        nav.dialog = dialog;
        frame();
    }
};

TEST_F(DialogTest, TheStopAndRestoreDialogsTextsAndButtons) {
    struct Row {
        const char* what;
        int dialog;
        // The title becomes the start of the sentence, as in "Building the game is still running";
        // with no task the text falls back to "A task" or "The task".
        const char* taskTitle;  // null: no task
        const char* title;
        const char* text;
        std::vector<Button> buttons;
    };
    const std::vector<Row> rows = {
        {"restore",
         screens::Dialog::RestoreBackup,
         nullptr,
         "Restore this backup?",
         "2026-10-31_21-04-12 replaces your memory card. The card as it is now is backed up first.",
         {{"Restore", ui::ButtonStyle::Primary, 1}, {"Cancel", ui::ButtonStyle::Ghost, 0}}},
        {"stop and close, a build",
         screens::Dialog::StopAndClose,
         "Building the game",
         "Stop and close?",
         "Building the game is still running. Closing stops it; starting it again later continues "
         "where it stopped.",
         {{"Stop and close", ui::ButtonStyle::Danger, 1},
          {"Keep it running", ui::ButtonStyle::Ghost, 0}}},
        {"stop and close, no task",
         screens::Dialog::StopAndClose,
         nullptr,
         "Stop and close?",
         "A task is still running. Closing stops it; starting it again later continues where it "
         "stopped.",
         {{"Stop and close", ui::ButtonStyle::Danger, 1},
          {"Keep it running", ui::ButtonStyle::Ghost, 0}}},
        {"stop, a build",
         screens::Dialog::StopTask,
         "Building the game",
         "Stop now?",
         "Building the game stops now. Starting it again continues where it stopped.",
         {{"Stop", ui::ButtonStyle::Danger, 1}, {"Keep going", ui::ButtonStyle::Ghost, 0}}},
        {"stop, no task",
         screens::Dialog::StopTask,
         nullptr,
         "Stop now?",
         "The task stops now. Starting it again continues where it stopped.",
         {{"Stop", ui::ButtonStyle::Danger, 1}, {"Keep going", ui::ButtonStyle::Ghost, 0}}},
    };
    // Must be set before the loop: the restore text opens with this name, while the other rows do
    // not show it.
    nav.backupName = "2026-10-31_21-04-12";
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Each row starts without a task, or the title given to one row would still show in a
        // later row that expects the fallback wording.
        world.app.task.reset();
        if (r.taskTitle) runningTask("build", r.taskTitle);
        const screens::DialogContent d = screens::dialogContent(world.app, r.dialog);
        EXPECT_EQ(d.title, r.title);
        EXPECT_EQ(textsOf(d), std::vector<std::string>{r.text});
        EXPECT_EQ(d.lines[0].colour, 0u);  // text2
        EXPECT_EQ(buttonsOf(d), r.buttons);
    }
    // A number without a dialog behind it gives content with no buttons.
    EXPECT_TRUE(screens::dialogContent(world.app, 9).buttons.empty());
}

TEST_F(DialogTest, TheBuildFolderDialogFromTheCheckResult) {
    // The short form of the paragraph, expected as long as the world's build folder holds no game.
    // The next test covers the longer form.
    const std::string rebuild =
        "The game is built again there (10 to 60 minutes, once); your game settings and disc "
        "choice come along.";
    const std::vector<Button> here = {{"Build here", ui::ButtonStyle::Primary, 1},
                                      {"Choose another", ui::ButtonStyle::Secondary, 2},
                                      {"Cancel", ui::ButtonStyle::Ghost, 0}};
    struct Row {
        const char* what;
        const char* json;
        bool builtHere;  // the current build folder holds the game
        const char* title;
        std::vector<std::string> texts;
        std::vector<Button> buttons;
    };
    // The texts come in a fixed order: path, one line of facts, a line per warning, then the
    // rebuild paragraph. Sizes divide by 1024 three times: 21474836480 gives "20 GB" and
    // 5368709120 gives "5.0 GB", with a decimal for the smaller values. A missing or non-numeric
    // size counts as 0, flags that are not real booleans count as false, and a warning that is not
    // a string keeps its place as an empty line. An answer that is not an object reads as a
    // refusal with an empty path and problem.
    const std::vector<Row> rows = {
        {"the default, 20 GiB",
         R"({"ok":true,"current":false,"default":true,"reused":false,"path":"/games/b",
             "free_bytes":21474836480})",
         false,
         "Build here?",
         {"/games/b", "The default, next to the source. 20 GB free on that drive.", rebuild},
         here},
        {"reused, 5 GiB",
         R"({"ok":true,"default":false,"reused":true,"path":"/games/b","free_bytes":5368709120})",
         false,
         "Build here?",
         {"/games/b", "A build folder already there is used again. 5.0 GB free on that drive.",
          rebuild},
         here},
        {"default and reused, free bytes missing",
         R"({"ok":true,"default":true,"reused":true,"path":"/games/b"})",
         false,
         "Build here?",
         {"/games/b",
          "The default, next to the source. A build folder already there is used again. 0.0 GB "
          "free on that drive.",
          rebuild},
         here},
        {"free bytes not a number, flags not bools",
         R"({"ok":true,"default":"yes","reused":1,"path":"/games/b","free_bytes":"lots"})",
         false,
         "Build here?",
         {"/games/b", "0.0 GB free on that drive.", rebuild},
         here},
        {"warnings, one not a string",
         R"({"ok":true,"path":"/g","free_bytes":0,"warnings":["Mounted noexec",7,"Slow drive"]})",
         false,
         "Build here?",
         {"/g", "0.0 GB free on that drive.", "Mounted noexec", "", "Slow drive", rebuild},
         here},
        {"the current folder",
         R"({"ok":true,"current":true,"path":"/games/b","free_bytes":21474836480})",
         true,
         "Already building there",
         {"/games/b", "20 GB free on that drive."},
         {{"Choose another", ui::ButtonStyle::Secondary, 2}, {"OK", ui::ButtonStyle::Ghost, 0}}},
        {"not ok",
         R"({"ok":false,"path":"/ro","problem":"the folder is read-only"})",
         false,
         "Can't build there",
         {"/ro", "Because the folder is read-only."},
         {{"Choose another", ui::ButtonStyle::Secondary, 2},
          {"Cancel", ui::ButtonStyle::Ghost, 0}}},
        {"not an object",
         R"(["ok",true])",
         false,
         "Can't build there",
         {"", "Because ."},
         {{"Choose another", ui::ButtonStyle::Secondary, 2},
          {"Cancel", ui::ButtonStyle::Ghost, 0}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // The dialog has no input of its own for this: dialogContent reads the last check's answer
        // from the App, so replacing that answer is enough to change the dialog.
        world.app.buildDirCheck = launcher::Json::parse(r.json);
        const screens::DialogContent d =
            screens::dialogContent(world.app, screens::Dialog::BuildFolder);
        EXPECT_EQ(d.title, r.title);
        EXPECT_EQ(textsOf(d), r.texts);
        EXPECT_EQ(buttonsOf(d), r.buttons);
    }

    // The path in text, warnings in warning, the problem in danger.
    world.app.buildDirCheck = launcher::Json::parse(
        R"({"ok":true,"path":"/g","free_bytes":0,"warnings":["Mounted noexec"]})");
    screens::DialogContent d = screens::dialogContent(world.app, screens::Dialog::BuildFolder);
    EXPECT_EQ(d.lines[0].colour, ui::palette.text);
    EXPECT_EQ(d.lines[1].colour, 0u);
    EXPECT_EQ(d.lines[2].colour, ui::palette.warning);
    world.app.buildDirCheck = launcher::Json::parse(R"({"ok":false,"problem":"x"})");
    d = screens::dialogContent(world.app, screens::Dialog::BuildFolder);
    EXPECT_EQ(d.lines[1].colour, ui::palette.danger);
}

TEST_F(DialogTest, TheRebuildParagraphNamesTheCurrentBuildOnlyWhenTheGameIsThere) {
    world.app.buildDirCheck =
        launcher::Json::parse(R"({"ok":true,"path":"/games/new","free_bytes":0})");
    // Builds the content anew on every call, so each check below sees the build folder as it is on
    // disk at that moment. It relies on the rebuild paragraph being the last line.
    const auto rebuildText = [&] {
        return screens::dialogContent(world.app, screens::Dialog::BuildFolder).lines.back().text;
    };
    const std::string plain =
        "The game is built again there (10 to 60 minutes, once); your game settings and disc "
        "choice come along.";
    EXPECT_EQ(rebuildText(), plain);
    fs::create_directories(world.folder.build / "hbt");  // a folder is not the game
    EXPECT_EQ(rebuildText(), plain);
    // The folder has to go first, as a file of the same name cannot be written while it exists.
    fs::remove(world.folder.build / "hbt");
    apptest::writeText(world.folder.build / "hbt", "#!/bin/sh\n");
    EXPECT_EQ(rebuildText(), plain + " The current build stays in " + world.folder.build.string() +
                                 " until you delete it.");
}

// Calls dialogBox directly with a chosen openness, which the overlay would otherwise ease from
// frame to frame. The result is the chosen button's id, not its index: Restore is at index 0 and
// gives 1. No choice gives -1.
TEST_F(DialogTest, EnterChoosesTheFirstButtonOnlyOnceMoreThanHalfOpen) {
    const std::vector<screens::DialogButton> buttons = {{.label = "Restore", .id = 1},
                                                        {.label = "Cancel", .id = 0}};
    struct Row {
        const char* what;
        // The limit is exclusive: exactly 0.5 still ignores Enter, 0.51 accepts it.
        float openness;
        bool focusRing;
        int result;
    } rows[] = {
        {"half open", 0.5f, false, -1},
        {"just over half", 0.51f, false, 1},
        {"open", 1.0f, false, 1},
        {"a focus ring shows", 1.0f, true, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // A value dialogBox does not return in these cases, so a frame that failed to run the
        // lambda could not pass for "nothing chosen".
        int result = -2;
        World::press(platform::KeyCode::Enter);
        world.frame([&] {
            // Set inside the frame, just ahead of the box that reads it. While a focus ring shows,
            // Enter is not a shortcut for the first button.
            ui::ctx.focusVisible = r.focusRing;
            ui::pushLayer(3, true);
            result = screens::dialogBox("Restore this backup?", {}, buttons, {0, 0},
                                        {World::kWidth, World::kHeight}, r.openness);
            ui::popLayer();
        });
        EXPECT_EQ(result, r.result);
        // Without Enter nothing is chosen.
        world.frame([&] {
            result = screens::dialogBox("Restore this backup?", {}, buttons, {0, 0},
                                        {World::kWidth, World::kHeight}, r.openness);
        });
        EXPECT_EQ(result, -1);
    }
}

TEST_F(DialogTest, EnterDoesNothingWhileClosingNorWhenTheScrimWasClickedThatFrame) {
    // With reduced motion the dialog would open and close at once, leaving no closing phase in
    // which to press Enter.
    world.app.reduceMotion = false;
    // Closing: the dialog fades out and ignores Enter.
    open(screens::Dialog::StopAndClose);
    frames(60);
    // Exact equality needs the easing to settle on its target. At rate 14, one second of plain
    // decay would leave e^-14, about 0.0000008, which a float near 1 can still tell apart.
    ASSERT_EQ(nav.dialogOpenness, 1.0f);
    nav.dialog = screens::Dialog::None;
    World::press(platform::KeyCode::Enter);
    frame();
    // One closing frame leaves e^(-22/60), about 0.69, which is above the half-open limit. So it
    // is the closing itself that blocks Enter here, not the openness.
    EXPECT_GT(nav.dialogOpenness, 0.5f);
    EXPECT_FALSE(nav.quit);

    // The scrim clicked in the frame Enter went down: closed, no action.
    frames(60);
    // The fade must be over before the dialog is opened again, so that the second part starts from
    // a closed overlay.
    ASSERT_EQ(nav.dialogDrawn, screens::Dialog::None);
    open(screens::Dialog::StopAndClose);
    frames(60);
    World::pointAt(20, 20);
    frame();
    // Press and release are put in separate frames by hand, because the click has to complete in
    // the very frame that also carries Enter. The dialog is fully open then, so Enter alone would
    // have quit.
    platform::input.buttonDown[0] = true;
    platform::input.buttonPressed[0] = true;
    frame();
    platform::input.buttonDown[0] = false;
    platform::input.buttonReleased[0] = true;
    World::press(platform::KeyCode::Enter);
    frame();
    EXPECT_EQ(nav.dialog, screens::Dialog::None);
    EXPECT_FALSE(nav.quit);
}

TEST_F(DialogTest, EnterAndTheButtonsCarryOutTheStopDialogs) {
    // Enter on Stop and close with no task quits.
    open(screens::Dialog::StopAndClose);
    World::press(platform::KeyCode::Enter);
    frame();
    EXPECT_TRUE(nav.quit);
    EXPECT_EQ(nav.dialog, screens::Dialog::None);

    // Stop asks the task's process to end; Keep going only closes.
    nav.quit = false;
    runningTask("build", "Building the game");
    world.app.task->process = std::make_unique<launcher::Process>();
    std::string error;
    // A real process that outlasts the test unless it is stopped, so the exit status below can
    // only come from the Stop button.
    ASSERT_TRUE(world.app.task->process->start({"/bin/sleep", "30"}, {}, error)) << error;
    open(screens::Dialog::StopTask);
    ASSERT_TRUE(click("Keep going##dialog"));
    EXPECT_EQ(nav.dialog, screens::Dialog::None);
    EXPECT_FALSE(world.app.task->cancelled);
    open(screens::Dialog::StopTask);
    ASSERT_TRUE(click("Stop##dialog"));
    EXPECT_TRUE(world.app.task->cancelled);
    // 143 is the shell's way of reporting an end by signal 15, SIGTERM: the process was asked to
    // end, not killed with signal 9. Waiting here also makes sure it is gone before the test ends.
    EXPECT_EQ(world.app.task->process->wait(), 128 + 15);
    EXPECT_FALSE(nav.quit);
}

TEST_F(DialogTest, ARefusedRestoreSaysWhyAndKeepsTheSheet) {
    // The automatic update check began while the dialog was open.
    runningTask("update_check", "Checking for updates");
    // The sheet and the list request are given values that a restore which does begin would clear,
    // as the second half shows. A refusal has to leave both alone, though it closes the dialog.
    nav.sheet = screens::Sheet::Saves;
    nav.backupListRequested = true;
    nav.backupName = "2026-10-31_21-04-12";
    open(screens::Dialog::RestoreBackup);
    ASSERT_TRUE(click("Restore##dialog"));
    EXPECT_EQ(world.app.task->kind, "update_check");  // no restore began
    EXPECT_EQ(nav.sheet, screens::Sheet::Saves);
    EXPECT_TRUE(nav.backupListRequested);
    EXPECT_EQ(nav.dialog, screens::Dialog::None);
    expectSameToasts(nav.toasts, refusalToasts(world.app));

    // Once it has ended the restore begins, and the sheet makes way for it.
    world.app.task->done = true;
    // Removes the refusal from the first half, or the empty queue expected at the end would say
    // nothing about the second attempt.
    nav.toasts.clear();
    open(screens::Dialog::RestoreBackup);
    ASSERT_TRUE(click("Restore##dialog"));
    ASSERT_TRUE(world.app.task);
    EXPECT_EQ(world.app.task->kind, "restore");
    EXPECT_EQ(nav.sheet, screens::Sheet::None);
    EXPECT_FALSE(nav.backupListRequested);
    EXPECT_TRUE(nav.toasts.empty());
}

TEST_F(DialogTest, ARestoreOfANameThatIsNotPlainStartsNothing) {
    // A name that climbs out of its folder, one that would read as a command-line option, and an
    // empty one. In each case the dialog still closes, but no task is created.
    for (const char* name : {"../cards", "-rf", ""}) {
        SCOPED_TRACE(name);
        // Without a task in the way, a restore that does not begin is down to the name and not to
        // a busy App.
        world.app.task.reset();
        nav.backupName = name;
        open(screens::Dialog::RestoreBackup);
        ASSERT_TRUE(click("Restore##dialog"));
        EXPECT_FALSE(world.app.task);
        EXPECT_EQ(nav.dialog, screens::Dialog::None);
    }
}

TEST_F(DialogTest, ARefusedBuildHereSaysWhy) {
    // The answer is ok and does not mark the folder as the current one, which is what makes the
    // dialog offer "Build here".
    world.app.buildDirCheck =
        launcher::Json::parse(R"({"ok":true,"path":"/games/new","free_bytes":0})");
    runningTask("update_check", "Checking for updates");
    open(screens::Dialog::BuildFolder);
    ASSERT_TRUE(click("Build here##dialog"));
    EXPECT_EQ(world.app.task->kind, "update_check");
    expectSameToasts(nav.toasts, refusalToasts(world.app));

    // The same click now goes through and starts a build_dir_set task, so the refusal above came
    // from the running task and not from the folder.
    world.app.task->done = true;
    nav.toasts.clear();
    open(screens::Dialog::BuildFolder);
    ASSERT_TRUE(click("Build here##dialog"));
    ASSERT_TRUE(world.app.task);
    EXPECT_EQ(world.app.task->kind, "build_dir_set");
    EXPECT_TRUE(nav.toasts.empty());
}

TEST_F(DialogTest, TheScrimClosesWithoutTheActionAndThePanelKeepsItsClicks) {
    runningTask("build", "Building the game");
    open(screens::Dialog::StopTask);
    // A click on the panel's body is not a click on the scrim.
    const ui::ItemRecord stop = world.item("Stop##dialog");
    // Button tops lie 68 above the panel's bottom edge, and the panel is at least 192 high, so the
    // Stop button starts 124 or more below the panel's top. A point 60 above it is therefore still
    // on the panel.
    clickAt(stop.box.position.x, stop.box.position.y - 60);
    EXPECT_EQ(nav.dialog, screens::Dialog::StopTask);
    clickAt(20, 20);
    EXPECT_EQ(nav.dialog, screens::Dialog::None);
    EXPECT_FALSE(world.app.task->cancelled);
}

TEST_F(DialogTest, OpensWithRateFourteenClosesWithTwentyTwoAndAtOnceWithoutMotion) {
    world.app.reduceMotion = false;
    open(screens::Dialog::StopAndClose);
    // The openness covers a share 1 - e^(-rate × time) of the way to its target. One frame of 1/60
    // s at rate 14 gives about 0.21.
    EXPECT_NEAR(nav.dialogOpenness, 1 - std::exp(-14.0f / 60), 1e-5);
    EXPECT_EQ(nav.dialogDrawn, screens::Dialog::StopAndClose);
    frames(120);
    EXPECT_EQ(nav.dialogOpenness, 1.0f);
    nav.dialog = screens::Dialog::None;
    frame();
    // The faster rate 22 leaves about 0.69 after one frame. Swapping the two rates would give 0.79
    // here, far outside the tolerance.
    EXPECT_NEAR(nav.dialogOpenness, std::exp(-22.0f / 60), 1e-5);
    EXPECT_EQ(nav.dialogDrawn, screens::Dialog::StopAndClose);  // drawn while it fades
    frames(120);
    EXPECT_EQ(nav.dialogOpenness, 0.0f);
    EXPECT_EQ(nav.dialogDrawn, screens::Dialog::None);

    world.app.reduceMotion = true;
    open(screens::Dialog::StopAndClose);
    EXPECT_EQ(nav.dialogOpenness, 1.0f);
    nav.dialog = screens::Dialog::None;
    frames(2);
    EXPECT_EQ(nav.dialogDrawn, screens::Dialog::None);
}

// Checks the layout at scales 1 and 2 in windows that grow with the scale. The left edge is half
// of what the panel leaves free: (1100 - 480) / 2 = 310, and (2200 - 960) / 2 = 620.
TEST_F(DialogTest, ThePanelIsCentredAndItsButtonsEndAtItsTextColumn) {
    struct Row {
        float scale;
        float width, height;
        float left;  // the panel's left edge
    } rows[] = {{1, 1100, 700, 310}, {2, 2200, 1400, 620}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.scale);
        platform::input.width = static_cast<int>(r.width);
        platform::input.height = static_cast<int>(r.height);
        const float s = r.scale;
        world.frame([&] {
            // Set inside the frame, before anything is laid out, so that the box is measured at
            // the row's scale.
            ui::ctx.scale = s;
            ui::pushLayer(3, true);
            screens::dialogBox("Stop now?", {{.text = "Building the game stops now."}},
                               {{.label = "Stop", .id = 1}, {.label = "Keep going", .id = 0}},
                               {0, 0}, {r.width, r.height}, 1);
            ui::popLayer();
        });
        // Right-aligned 32 inside the panel of 480; the panel 160 + one line high.
        const ui::ItemRecord stop = world.item("Stop##dialog");
        EXPECT_FLOAT_EQ(stop.box.position.x + stop.box.size.x, r.left + (480 - 32) * s);
        // The line height is rounded up after scaling: 21.75 becomes 22 at scale 1 and 43.5
        // becomes 44 at scale 2. Rounding first would give the same here but not at every scale.
        const float lineH = std::ceil(1.45f * 15 * s);
        const float panelH = 160 * s + lineH + 10 * s;
        // At scale 1 the panel is 160 + 22 + 10 = 192 high, so its bottom is at 350 + 96 = 446 and
        // the button starts at 378. With a height of 40 it ends 28 above that edge.
        EXPECT_FLOAT_EQ(stop.box.position.y, r.height / 2 + panelH / 2 - 68 * s);
        EXPECT_FLOAT_EQ(stop.box.size.y, 40 * s);
        const ui::ItemRecord keep = world.item("Keep going##dialog");
        // The buttons run from right to left: the first ends at the text column and the next one
        // ends 10 to its left.
        EXPECT_FLOAT_EQ(keep.box.position.x + keep.box.size.x + 10 * s, stop.box.position.x);
    }
}

TEST_F(DialogTest, AHugeAnswerKeepsThePanelInTheWindowAndItsButtonsOnScreen) {
    std::string warnings;
    for (int i = 0; i < 200; ++i)
        warnings += std::string(i ? "," : "") + "\"warning " + std::to_string(i) + "\"";
    // One word without a space, so it offers no place for an ordinary line break.
    const std::string problem(10240, 'x');
    const std::string answers[] = {
        R"({"ok":true,"path":"/g","free_bytes":0,"warnings":[)" + warnings + "]}",
        R"({"ok":false,"path":"/g","problem":")" + problem + "\"}",
    };
    for (const std::string& json : answers) {
        world.app.buildDirCheck = launcher::Json::parse(json);
        // Proves that the built-up JSON parsed. A broken string would lead to the short refusal
        // dialog, which also has a "Choose another" button and would pass without testing any long
        // text.
        ASSERT_TRUE(world.app.buildDirCheck.object);
        // The usual size, a smaller one, a window of a single pixel and a very wide one. Each runs
        // with both answers, the many lines and the one long line.
        for (const auto& [w, h] : {std::pair{1100, 700}, {920, 600}, {1, 1}, {16384, 600}}) {
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
            platform::input.width = w;
            platform::input.height = h;
            open(screens::Dialog::BuildFolder);
            const ui::ItemRecord choose = world.item("Choose another##dialog");
            // Even in the one-pixel window the width must not turn negative once the margins are
            // taken off.
            EXPECT_GE(choose.box.size.x, 0);
            // Below this height there may be no room for the buttons, so their place is checked
            // from 600 up. There the whole button, top and bottom, has to be in the window however
            // long the text is.
            if (h >= 600) {
                EXPECT_GE(choose.box.position.y, 0);
                EXPECT_LE(choose.box.position.y + choose.box.size.y, h);
            }
        }
    }
}

}  // namespace
