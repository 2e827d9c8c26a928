// The outcome and failure cards on finished tasks the test fills by hand:
// the sentences, the button sets and their Enter, dismissal before a new
// task starts, "Open the log" only for a log that is there, and a failed
// task's log panel that leaves the card's buttons visible.
#include "fixtures/test_files.h"
#include "gfx/draw_list.h"
#include "i18n/i18n.h"
#include "launcher/app.h"
#include "screens/nav.h"
#include "screens/screens_internal.h"
#include "tests/screens/reports.h"
#include "tests/screens/screen_world.h"
#include "ui/scroll.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using launcher::Json;
using launcher::Task;
using screentest::World;
using ui::Vec2;

// The area the screen is drawn into starts 40 px below the window's top. Clicks must redraw with
// the same values as draw(), or the buttons would move between the two.
constexpr Vec2 kOrigin{0, 40}, kSize{1100, 660};

// Every text the screens below leave untranslated, for the Spanish test: set
// before any test runs.
const fs::path kDumpPath = screentest::untranslatedDumpFile("task");
const fs::path& dumpPath() {
    return kDumpPath;
}

// Runs the task screen without a real task: finished() puts a filled-in Task in the App, draw()
// runs frames of the screen over it, and buttons() or world.item() read what the last drawing
// logged. Keys are pressed between two draws, since the first must show the card and the second
// acts on the key.
class TaskOutcome : public ::testing::Test {
protected:
    static void SetUpTestSuite() { World::useFonts(); }
    void SetUp() override {
        ASSERT_TRUE(world.ready());
        // nav, taskScreenMemory and scrollStates are globals, so without a reset the card or
        // scroll position of one test could show up in the next.
        screens::nav.root = screens::Root::Task;
        screens::taskScreenMemory = {};
        ui::scrollStates.clear();
    }

    // Assigning the new task deletes the one before it, so a Task& from an earlier call must not
    // be used afterwards. The times are 75 s apart, which the card shows as "1m 15s".
    Task& finished(const std::string& kind, int exitCode = 0, bool cancelled = false) {
        world.app.task = std::make_unique<Task>();
        Task& t = *world.app.task;
        t.kind = kind;
        t.title = "Building the game";
        t.start = 10;
        t.end = 85;
        t.done = true;
        t.exitCode = exitCode;
        t.cancelled = cancelled;
        return t;
    }
    // The lambda copies origin and size, and every frame draws the whole screen again.
    void draw(int frames = 1, Vec2 origin = kOrigin, Vec2 size = kSize) {
        world.frames(frames, [origin, size] { screens::drawTaskScreen(origin, size); });
    }
    std::vector<std::string> buttons() const {
        std::vector<std::string> out;
        // "Show details" belongs to the footer, not to the card, so it is left out. Labels keep
        // their "##done" part, and the order is the order of drawing.
        for (const ui::ItemRecord& r : ui::itemLog.items)
            if (r.label != "Show details") out.push_back(r.label);
        return out;
    }
    // The log panel's top: its shadow spans the whole width from 4 px above it.
    static float panelTop(float width) {
        // The first shadow that starts at x = 0 and is exactly as wide as the window is taken as
        // the panel's.
        for (const gfx::Instance& i : gfx::drawList.main)
            if (i.kind == gfx::InstanceKind::Shadow && i.rect[0] == 0 && i.rect[2] == width)
                return i.rect[1] + 4;
        // No panel was drawn. The test that uses this asks for a top above 0, so a missing panel
        // fails it.
        return -1;
    }
    // The game can be played: a verified disc and a fresh report that says so.
    void playable() {
        world.app.disc.ok = true;
        world.app.discChecked = true;
        world.app.doctor = Json::parse(R"({"next":"play","build":{"current":true}})");
        world.app.doctorDone = true;
    }

    World world;
};

// The sentence depends on the kind, on cancelled and on fields of the result. Being cancelled
// comes first, even over a result that asks for a restart. A field of the wrong type counts as
// absent: a message of 3 gives the standard sentence, "true" as a string is no restart, and a
// version of 3 leaves the brackets empty.
TEST(TaskOutcomeTexts, SentencesByKindAndResult) {
    struct Case {
        const char* kind;
        const char* result;
        bool cancelled;
        const char* sentence;
    } cases[] = {
        {"build", "{}", true, "Stopped. Starting again continues where it stopped."},
        {"update", R"({"restart":true})", true,
         "Stopped. Starting again continues where it stopped."},
        {"tools", R"({"message":"Clang 18 is ready."})", false, "Clang 18 is ready."},
        {"tools", R"({"message":""})", false, "The build tools are installed."},
        {"tools", R"({"message":3})", false, "The build tools are installed."},
        {"update", R"({"restart":true,"version":"1.5.0"})", false,
         "Updated to 1.5.0. Restart the launcher to use it, then update the build."},
        {"update", R"({"restart":"true","version":"1.5.0"})", false,
         "You already have the newest release (1.5.0)."},
        {"update", R"({"version":3})", false, "You already have the newest release ()."},
        {"rip", R"({"iso":"/home/me/disc.iso"})", false, "Copied to /home/me/disc.iso."},
        {"rip", "{}", false, "Copied to ."},
        {"report", "{}", false, "The report is ready: a zip of the logs, no game files, no saves."},
        {"build", "{}", false, "Done in 1m 15s. The game is ready."},
        {"backup", "null", false, "Done in 1m 15s."},
    };
    for (const Case& c : cases) {
        Task t;
        t.kind = c.kind;
        t.result = Json::parse(c.result);
        t.cancelled = c.cancelled;
        t.done = true;
        t.start = 10;
        // 75.9 s after the start: the duration is cut to whole seconds, so "1m 15s" is expected
        // and not 1m 16s.
        t.end = 85.9;
        EXPECT_EQ(screens::taskOutcomeSentence(t), c.sentence) << c.kind << " " << c.result;
    }
}

// "Play" needs a game that can be played, and "Restart" needs restart to be a real true. A stopped
// build or tools task offers "Start again"; a stopped rip, update or report has only "OK".
TEST_F(TaskOutcome, ButtonSetsByKindResultAndEnd) {
    using V = std::vector<std::string>;
    struct Case {
        const char* kind;
        const char* result;
        bool cancelled, canPlay;
        V buttons;  // right to left, as drawn
    } cases[] = {
        {"build", "{}", false, true, V{"Play##done", "Close##done"}},
        {"build", "{}", false, false, V{"OK##done"}},
        {"build", "{}", true, true, V{"OK##done", "Start again"}},
        {"tools", "{}", true, false, V{"OK##done", "Start again"}},
        {"rip", "{}", true, false, V{"OK##done"}},
        {"update", R"({"restart":true})", false, false, V{"Restart##done", "Later##done"}},
        {"update", R"({"restart":"true"})", false, false, V{"OK##done"}},
        {"update", R"({"restart":true})", true, false, V{"OK##done"}},
        {"report", R"({"path":"/tmp/r.zip"})", false, false, V{"OK##done", "Show the report"}},
        {"report", "{}", true, false, V{"OK##done"}},
    };
    for (const Case& c : cases) {
        // An earlier row may have called playable(). Emptying the report and the disc's ok makes
        // the game unplayable again before this row decides.
        world.app.doctor = Json{};
        world.app.disc.ok = false;
        if (c.canPlay) playable();
        Task& t = finished(c.kind, 0, c.cancelled);
        t.result = Json::parse(c.result);
        draw();
        EXPECT_EQ(buttons(), c.buttons)
            << c.kind << " " << c.result << (c.cancelled ? " cancelled" : "");
        // Order in the log says nothing about place on the screen, so the positions are compared
        // as well.
        if (c.buttons.size() == 2) {
            // Right to left: the second sits left of the first.
            EXPECT_LT(world.item(c.buttons[1]).box.position.x,
                      world.item(c.buttons[0]).box.position.x);
        }
    }
}

TEST_F(TaskOutcome, FailureButtonsAndOpenTheLogOnlyForALogFile) {
    using V = std::vector<std::string>;
    const fs::path install = world.app.installDir;
    // A directory with a log's name: it exists but is no regular file. The call also creates
    // logs/, which the next line needs.
    fs::create_directories(install / "logs" / "folder.log");
    std::ofstream(install / "logs" / "build.log") << "compiler output\n";
    struct Case {
        const char* kind;
        const char* logPath;
        V buttons;
    } cases[] = {
        {"build", "logs/build.log", V{"Try again", "Open the log", "Make a report", "Close"}},
        {"tools", "", V{"Try again", "Make a report", "Close"}},
        {"build", "logs/missing.log", V{"Try again", "Make a report", "Close"}},
        {"build", "logs/folder.log", V{"Try again", "Make a report", "Close"}},
        {"build", "/dev/null", V{"Try again", "Make a report", "Close"}},
        {"report", "logs/build.log", V{"Open the log", "Make a report", "OK"}},
    };
    // Relative log paths are looked up under the install folder. An empty path, a missing file, a
    // directory and a device such as /dev/null all leave out "Open the log". A failed report has
    // no "Try again", and its last button is "OK" instead of "Close".
    for (const Case& c : cases) {
        Task& t = finished(c.kind, 1);
        t.logPath = c.logPath;
        draw();
        EXPECT_EQ(buttons(), c.buttons) << c.kind << " " << c.logPath;
    }
}

TEST_F(TaskOutcome, EnterStartsTheBuildAgainAfterDeletingTheOldTask) {
    Task& t = finished("build", 1);
    // Copied as a number now, because the second draw deletes this task and leaves t dangling.
    // Serials are compared instead of addresses, since the new task may be placed where the old
    // one was.
    const std::uint64_t old = t.serial;
    draw();
    World::press(platform::KeyCode::Enter);
    draw();
    ASSERT_TRUE(world.app.task);
    EXPECT_NE(world.app.task->serial, old);
    EXPECT_EQ(world.app.task->kind, "build");
}

// A failed report offers no retry, so Enter has no default button and the task must still be there
// afterwards.
TEST_F(TaskOutcome, EnterDoesNothingOnAFailedReportOrUnderAFocusRing) {
    finished("report", 1);
    draw();
    World::press(platform::KeyCode::Enter);
    draw();
    ASSERT_TRUE(world.app.task);
    EXPECT_EQ(world.app.task->kind, "report");

    // With the focus ring on "Close", Enter is the focused button's.
    finished("build", 1);
    draw();
    // Tab is pressed at most six times, so the loop ends even if the focus never reaches "Close";
    // the assertion after it reports that case.
    for (int i = 0; i < 6 && !world.item("Close").focused; ++i) {
        World::press(platform::KeyCode::Tab);
        draw();
    }
    ASSERT_TRUE(world.item("Close").focused);
    World::press(platform::KeyCode::Enter);
    draw();
    EXPECT_FALSE(world.app.task);  // closed, not built again
}

// The three ways out of a card: Enter on a finished rip, "Start again" on a stopped build, and a
// click on a failed report's "OK". The first and last leave no task; the middle one leaves a build
// with a new serial.
TEST_F(TaskOutcome, ClosingDeletesTheTaskAndStartAgainMakesANewOne) {
    finished("rip");
    draw();
    World::press(platform::KeyCode::Enter);
    draw();
    EXPECT_FALSE(world.app.task);

    const std::uint64_t old = finished("build", 0, true).serial;
    draw();
    ASSERT_TRUE(world.click("Start again", [] { screens::drawTaskScreen(kOrigin, kSize); }));
    ASSERT_TRUE(world.app.task);
    EXPECT_NE(world.app.task->serial, old);
    EXPECT_EQ(world.app.task->kind, "build");

    finished("report", 1);
    draw();
    ASSERT_TRUE(world.click("OK", [] { screens::drawTaskScreen(kOrigin, kSize); }));
    EXPECT_FALSE(world.app.task);
}

// The finished task is dropped even though the game then fails to start, so the error has to reach
// the player as a toast and not on the card.
TEST_F(TaskOutcome, PlayDropsTheFinishedTask) {
    playable();
    finished("build");
    draw();
    World::press(platform::KeyCode::Enter);
    draw();
    EXPECT_FALSE(world.app.task);
    // No game was built here: the failed start is a toast.
    EXPECT_FALSE(screens::nav.toasts.empty());
}

// At the smallest window a long message would push the card's buttons
// under the open log panel: the panel stops at the card, and a message too
// long for the window is cut.
TEST_F(TaskOutcome, TheOpenPanelLeavesTheFailureCardsButtonsVisible) {
    const Vec2 small{920, 560};
    std::string sentence = "The compiler stopped at a file it could not read from the disc. ";
    for (int lines : {1, 4, 7, 40, 4000}) {
        // Adds whole sentences until the length reaches 90 characters per line. One sentence has
        // 64, so a count of 1 gives two of them, 128 characters, and 4000 gives at least 360,000.
        std::string message;
        while (static_cast<int>(message.size()) < lines * 90) message += sentence;
        Task& t = finished("build", 1);
        t.error = "disk_full";
        t.message = message;
        // Forty frames give the panel time to slide open before its top is measured.
        draw(40, kOrigin, small);
        const float top = panelTop(small.x);
        const ui::ItemRecord close = world.item("Close");
        const ui::ItemRecord retry = world.item("Try again");
        SCOPED_TRACE(std::to_string(lines) + " lines of message");
        EXPECT_GT(top, 0);
        // The button's lower edge may touch the panel but not go under it.
        EXPECT_LE(close.box.position.y + close.box.size.y, top);
        // The window's content ends at 40 + 560 = 600, so a very long message must not push the
        // buttons past that line.
        EXPECT_LE(retry.box.position.y + retry.box.size.y, kOrigin.y + small.y);
    }
}

TEST_F(TaskOutcome, AFailureCardShakesOnceWhenItArrives) {
    Task& t = finished("build", 1);
    // The screen has to see the task running first. A task that is already done when first drawn
    // shows its card at rest, without a shake.
    t.done = false;
    draw();
    t.done = true;
    draw();
    const float x0 = world.item("Try again").box.position.x;
    draw(3);
    const float x1 = world.item("Try again").box.position.x;
    EXPECT_NE(x0, x1);
    // Sixty frames let the shake run out. One more frame must then leave the button at exactly the
    // same x, so the card does not go on moving.
    draw(60);
    const float rest = world.item("Try again").box.position.x;
    draw();
    EXPECT_EQ(world.item("Try again").box.position.x, rest);
}

// Spanish: only texts the scripts send, paths and numbers may reach the
// catalogue untranslated.
TEST_F(TaskOutcome, SpanishCardsAndProgressLeaveOnlyScriptTextsAndNumbers) {
    i18n::setLanguage(i18n::Spanish);
    const auto both = [&](Task& t) {
        draw(2);
        t.done = false;
    };
    {
        // Three running states, for the different pieces of the detail line: counted steps with
        // time left, linking without a count, and linking with a count but no estimate.
        Task& t = finished("build");
        t.done = false;
        t.total = 340;
        t.progress = 12;
        t.eta = 75;
        t.note = "compiling";
        // A made-up title that has no catalogue row, so it must turn up in the dump.
        t.stages = {{.id = "c", .title = "Frobbing the widgets", .start = 1}};
        draw(2);
        t.total = 0;
        t.note = "linking";
        draw(2);
        t.total = 5;
        t.eta = -1;
        draw(2);
    }
    playable();
    for (const char* kind : {"build", "tools", "update", "rip", "report", "backup"}) {
        Task& t = finished(kind);
        // One result serves all the kinds: update reads restart and version, rip reads iso, and
        // the others ignore them.
        t.result = Json::parse(R"({"restart":true,"version":"1.5.0","iso":"/srv/d.iso"})");
        both(t);
        Task& stopped = finished(kind, 0, true);
        both(stopped);
        Task& failed = finished(kind, 1);
        failed.error = "disk_full";
        failed.logPath = "logs/x.log";
        both(failed);
    }
    // The language is global, so it goes back to English for the tests that follow.
    i18n::setLanguage(i18n::English);
    std::ifstream dump(dumpPath());
    bool stageSeen = false;
    for (std::string line; std::getline(dump, line);) {
        const bool path = line.find('/') != std::string::npos;
        // True when the line holds nothing but these characters, as "1m 15s" or "12%". An empty
        // line passes too.
        const bool number = line.find_first_not_of("0123456789.,:%ms  ·-") == std::string::npos;
        const bool stage = line == "Frobbing the widgets";  // the script's own text
        stageSeen = stageSeen || stage;
        EXPECT_TRUE(path || number || stage) << "untranslated: " << line;
    }
    // Without this an empty or unreadable dump would pass, because the loop above would have no
    // line to check.
    EXPECT_TRUE(stageSeen) << "the dump did not record the stage's own title";
}

}  // namespace
