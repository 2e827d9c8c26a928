// The navigation record, the root pass and the commands on an App the test
// fills: the --screen grammar, the root rules, the pass's steps (theme, drop,
// notices, update check, the folder check's answer, the global keys, the
// demo ticker, root changes) and the commands (toasts, play, restart, the
// choosers with a recording zenity on PATH and no session bus). Every frame
// runs the toolkit frame around the root pass and must leave its stacks
// balanced.
#include "fixtures/iso_writer.h"
#include "fixtures/test_files.h"
#include "gfx/draw_list.h"
#include "i18n/i18n.h"
#include "launcher/app.h"
#include "platform/window.h"
#include "screens/game_sheet_state.h"
#include "screens/nav.h"
#include "tests/platform/fake_backend.h"
#include "tests/platform/stub_programs.h"
#include "ui/core.h"
#include "ui/core_internal.h"
#include "ui/palette.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using platform::KeyCode;
using screens::Dialog;
using screens::nav;
using screens::Root;
using screens::SetupStep;
using screens::Sheet;

// A fake window backend for the test's scope; it says whether a minimised
// window can be raised again.
struct WindowGuard {
    // The guard installs the fake as the process-wide platform::backend and keeps a reference to
    // it. The backend owns the object, so that reference holds only until the backend is reset or
    // replaced; use one guard at a time.
    explicit WindowGuard(bool activates = true) : fake(install(activates)) {}
    // Takes the backend away again, which also destroys the object behind fake, so code that runs
    // after the guard's scope finds no window backend.
    ~WindowGuard() { platform::backend.reset(); }
    // A copy would reset the backend when it went out of scope and leave the first guard's
    // reference dangling.
    WindowGuard(const WindowGuard&) = delete;
    WindowGuard& operator=(const WindowGuard&) = delete;

    // Builds the fake, sets it up and hands it over. The reference is taken before the move
    // because owned is empty afterwards; moving a unique_ptr does not move the object it points
    // to, so the reference stays valid.
    static platform::testing::FakeBackend& install(bool activates) {
        auto owned = std::make_unique<platform::testing::FakeBackend>();
        owned->activates = activates;
        platform::testing::FakeBackend& made = *owned;
        platform::backend = std::move(owned);
        return made;
    }
    platform::testing::FakeBackend& fake;
};

// The state under test is spread over globals (nav, forcedRoot, themeBlend, gameSheet, the
// platform input and the toolkit's context) and one App per test, so SetUp and TearDown put each
// global back by hand. The members are public because the tables' lambdas take a plain Nav& and a
// derived test class cannot reach protected members through that.
class Nav : public testing::Test {
public:
    // Brings the globals to a known start, since a test run before this one in the same process
    // may have changed them. A themeBlend of -1 stands for no frame drawn yet, so the first frame
    // takes the App's theme at once instead of gliding to it.
    void SetUp() override {
        ui::resetContext();
        platform::input = platform::InputState{};
        platform::input.width = 1100;
        platform::input.height = 700;
        ui::palette = ui::darkPalette;
        screens::forcedRoot = -1;
        screens::themeBlend = -1;
        screens::gameSheet = {};
        i18n::setLanguage(i18n::English);
        app.backgroundCheck = false;  // no PC check behind the test's back
        app.theme = "dark";
        app.buildDir = tmp.path / "build";
        app.installDir = tmp.path / "install";
        fs::create_directories(app.installDir);
        // Any task the pass or a command starts fails to start at once.
        app.pythonCommand = {"/nonexistent/python3"};
        // Besides clearing the record, this is where the navigation code learns which App it works
        // on: openSheet, openSetupStep and the choosers are given none. The empty options mean
        // neither a screenshot run nor a demo; tests that need one call this again with their own.
        screens::resetNavigation(app, {});
    }
    // Drops the task before the globals are put back, so nothing the test left running or forced
    // reaches the next test.
    void TearDown() override {
        app.task.reset();
        screens::forcedRoot = -1;
        screens::themeBlend = -1;
        screens::gameSheet = {};
        nav = screens::NavState{};
        platform::input = platform::InputState{};
    }

    // Runs one whole frame in the order the toolkit needs: draw list, toolkit frame, root pass,
    // then the closings in reverse. The pass sees the value now has on entry, and now moves on by
    // dt afterwards, so a test that sets now = 8.0 gets a frame at exactly 8.0.
    void frame(float dt = 1.0f / 60.0f) {
        gfx::beginDrawList(float(platform::input.width), float(platform::input.height));
        ui::beginFrame(dt, now);
        screens::drawUi(app);
        ui::endFrame();
        EXPECT_TRUE(gfx::stacksBalanced());
        gfx::endDrawList();
        // Cleared after the pass, so a key press or a drop the test put in counts for one frame.
        // Without this the next frame would act on the same Escape or the same dropped disc again.
        platform::clearFrameInput();
        now += dt;
    }
    // Marks the key as pressed for the next frame. The modifiers are stored with the key and not
    // as a state of their own, because the pass reads those that were down at the press.
    static void press(KeyCode key, std::uint8_t mods = 0) {
        platform::input.keyPressed[int(key)] = true;
        platform::input.keyMods[int(key)] |= mods;
    }

    // Puts a task in the App without starting a process; done and error are simply set to what the
    // test wants to show. Any earlier task is destroyed, so references and pointers from a
    // previous call are dead after the next one. The title is fixed because the toast tests
    // compare whole sentences.
    launcher::Task& giveTask(const std::string& kind, bool done, const std::string& error = "") {
        app.task = std::make_unique<launcher::Task>();
        app.task->kind = kind;
        app.task->title = "Building the game";
        app.task->done = done;
        app.task->error = error;
        return *app.task;
    }
    // The supported disc as this build knows it.
    fs::path writeDisc(const std::string& name) {
        const fs::path path = tmp.path / name;
        // An EXPECT and not an ASSERT: gtest's ASSERT macros return without a value, which a
        // function that returns a path cannot do.
        EXPECT_TRUE(isofix::writeImage(path, isofix::layout(isofix::supportedDisc())));
        return path;
    }
    // A report whose next step is `next`, fresh and complete.
    void giveReport(const std::string& next) {
        // The word is pasted into the JSON unescaped, so pass plain words only. The processor
        // needs its "ok", as an object without it counts as too old. There is no "build" object,
        // so a next step of "build" reads as never built.
        app.doctor = launcher::Json::parse("{\"next\": \"" + next + "\", \"cpu\": {\"ok\": true}}");
        app.doctorDone = true;
        app.doctorRunning = false;
        app.doctorFromCache = false;
    }

    // Declared before app, so it is destroyed after it: the folder outlives the task and the game
    // process the App may still hold.
    testfiles::TempDir tmp{"nav"};
    launcher::App app;
    // The time in seconds the next frame is given. Tests may set it, but the steps between frames
    // come from the dt passed to frame().
    double now = 100;
};

// ---------------------------------------------------------------------------
// The --screen grammar.

struct SpecRow {
    const char* spec;
    int root;  // forcedRoot afterwards
    bool setupForced;
    int setupStep;
    int sheet;
    int dialog;
    bool backupListRequested;
    const char* page;  // the game settings sheet's page
    const char* backupName;
};

// Before each row: Help open, setup forced at the Game step, the saves list
// asked for, the game sheet on "Video". A row that leaves a field alone
// shows that value.
constexpr SpecRow kUnchanged{"",   -1,      true, SetupStep::Game, Sheet::Help, Dialog::None,
                             true, "Video", ""};

// Takes the row by value, so one prepared row can serve several specs without the specs
// overwriting each other.
SpecRow changed(const char* spec, SpecRow row) {
    row.spec = spec;
    return row;
}

TEST_F(Nav, ScreenGrammar) {
    // A setup spec forces the setup root and closes the open Help sheet. The step is what its
    // sub-word names, or None when the word is not one of the four.
    const auto setup = [](int step) {
        SpecRow r = kUnchanged;
        r.root = Root::Setup;
        r.setupStep = step;
        r.sheet = Sheet::None;
        return r;
    };
    // A sheet spec forces no root and leaves the forced setup as it was. Saves is the one row that
    // passes false for listAsked, because opening it withdraws the earlier request so that the
    // list is read afresh.
    const auto sheet = [](int s, bool listAsked = true, const char* page = "Video") {
        SpecRow r = kUnchanged;
        r.sheet = s;
        r.backupListRequested = listAsked;
        r.page = page;
        return r;
    };
    // A dialog opens over what is there, so the Help sheet from the starting state stays open
    // below it.
    const auto dialog = [](int d, const char* backup = "") {
        SpecRow r = kUnchanged;
        r.dialog = d;
        r.backupName = backup;
        return r;
    };
    // Home lifts the forced setup but leaves the step at Game and the Help sheet open, which is
    // why just these two fields differ from the starting state.
    SpecRow home = kUnchanged;
    home.root = Root::Home;
    home.setupForced = false;
    SpecRow gallery = kUnchanged;
    gallery.root = Root::Gallery;

    // The fallbacks differ by head: an unknown step gives None, an unknown sheet BuildFolder and
    // an unknown dialog StopTask, while an unknown head changes nothing. For "setup:disc:x" the
    // sub-word is "disc:x", which is no step, so None. For the game sheet the page is what follows
    // "game" and one separator, so "game:Sound" gives "Sound" and "gamex" leaves "Video".
    const SpecRow rows[] = {
        changed("setup:folder", setup(SetupStep::Folder)),
        changed("setup:disc", setup(SetupStep::Disc)),
        changed("setup:tools", setup(SetupStep::BuildTools)),
        changed("setup:game", setup(SetupStep::Game)),
        changed("setup:Disc", setup(SetupStep::None)),  // case-sensitive
        changed("setup", setup(SetupStep::None)),
        changed("setup:", setup(SetupStep::None)),
        changed("setup:disc:x", setup(SetupStep::None)),  // split at the first ':' only
        changed("home", home),
        changed("home:anything", home),
        changed("gallery", gallery),
        changed("sheet:game", sheet(Sheet::GameSettings)),
        changed("sheet:gamex", sheet(Sheet::GameSettings)),  // too short for a page
        changed("sheet:game:Sound", sheet(Sheet::GameSettings, true, "Sound")),
        changed("sheet:game/Audio", sheet(Sheet::GameSettings, true, "Audio")),
        changed("sheet:saves", sheet(Sheet::Saves, false)),
        changed("sheet:settings", sheet(Sheet::Settings)),
        changed("sheet:help", sheet(Sheet::Help)),
        changed("sheet", sheet(Sheet::BuildFolder)),
        changed("sheet:", sheet(Sheet::BuildFolder)),
        changed("sheet:gam", sheet(Sheet::BuildFolder)),
        changed("sheet:Saves", sheet(Sheet::BuildFolder)),
        changed("dialog:restore", dialog(Dialog::RestoreBackup, "2026-10-31_21-04-12")),
        changed("dialog:quit", dialog(Dialog::StopAndClose)),  // even without a task
        changed("dialog", dialog(Dialog::StopTask)),
        changed("dialog:nothing", dialog(Dialog::StopTask)),
        changed("", kUnchanged),
        changed(":", kUnchanged),
        changed("SETUP", kUnchanged),
        changed("Home", kUnchanged),
        changed(" setup:disc", kUnchanged),
        changed("bogus:disc", kUnchanged),
    };
    for (const SpecRow& row : rows) {
        SCOPED_TRACE(std::string("spec \"") + row.spec + "\"");
        // Every field is set again for each row, since the row before has changed some of them.
        // forcedRoot and the game sheet live outside the navigation record and get their own
        // lines.
        screens::resetNavigation(app, {});
        screens::forcedRoot = -1;
        // A folder that is not the App's, so the last check of the row can tell whether opening
        // the sheet pointed the model at app.buildDir.
        app.gameSettings.buildDir = "/elsewhere";
        nav.sheet = Sheet::Help;
        nav.setupForced = true;
        nav.setupStep = SetupStep::Game;
        nav.backupListRequested = true;
        screens::gameSheet.page = "Video";

        screens::openScreen(app, row.spec);
        // The Saves body asks for the list in the frame it first draws.
        EXPECT_EQ(nav.backupListRequested, row.backupListRequested);
        // Runs the pass once, so the checks below also cover that no step of it undoes what the
        // spec has set.
        frame();
        EXPECT_EQ(screens::forcedRoot, row.root);
        // The gallery keeps no root of the record's.
        if (row.root >= 0) {
            EXPECT_EQ(screens::rootScreen(app), row.root);
        }
        if (row.root >= 0 && row.root != Root::Gallery) {
            EXPECT_EQ(nav.root, row.root);
        }
        EXPECT_EQ(nav.setupForced, row.setupForced);
        EXPECT_EQ(nav.setupStep, row.setupStep);
        EXPECT_EQ(nav.sheet, row.sheet);
        EXPECT_EQ(nav.dialog, row.dialog);
        // Left out for Saves because the sheet's first frame has just sent its request and raised
        // the flag again; the check before the frame covers that row.
        if (row.sheet != Sheet::Saves) {
            EXPECT_EQ(nav.backupListRequested, row.backupListRequested);
        }
        EXPECT_EQ(screens::gameSheet.page, row.page);
        EXPECT_EQ(nav.backupName, row.backupName);
        // The game sheet reads the values of the App's build folder.
        EXPECT_EQ(app.gameSettings.buildDir == app.buildDir, row.sheet == Sheet::GameSettings);
    }
}

// "task" and "dialog:cancel" keep a task the App already has.
TEST_F(Nav, ScreensThatNeedATaskKeepTheAppsOwn) {
    // A running backup does not take the screen by itself, so the task root seen below can come
    // only from the spec. The pointer is compared and not the kind, so a replacement of the same
    // kind would be noticed.
    const launcher::Task* own = &giveTask("backup", false);
    screens::openScreen(app, "task");
    frame();
    EXPECT_EQ(app.task.get(), own);
    EXPECT_EQ(nav.root, Root::Task);
    screens::openScreen(app, "dialog:cancel");
    EXPECT_EQ(app.task.get(), own);
    EXPECT_EQ(nav.dialog, Dialog::StopTask);
}

// Only what the grammar gives: long and broken texts change what their head
// and sub-word say, nothing else.
TEST_F(Nav, OddSpecsGiveOnlyWhatTheGrammarSays) {
    // The page is taken whole, however long: 3990 characters go in and the same 3990 are expected
    // back.
    const std::string page(3990, 'x');
    screens::openScreen(app, "sheet:game:" + page);
    EXPECT_EQ(nav.sheet, Sheet::GameSettings);
    EXPECT_EQ(screens::gameSheet.page, page);

    // Two bytes that are not valid UTF-8 are an unknown step like any other: setup is still
    // forced, with no step.
    screens::openScreen(app, "setup:\xff\xfe");
    EXPECT_EQ(nav.setupStep, SetupStep::None);
    EXPECT_EQ(screens::forcedRoot, Root::Setup);

    // The specs above left a forced setup and an open sheet. Both are cleared so that -1 and None
    // below mean the odd specs changed nothing.
    screens::forcedRoot = -1;
    nav.sheet = Sheet::None;
    // The last text needs its length given: built from the literal alone it would end at the
    // leading zero byte and become the empty spec. The 4000 colons have an empty head, so they
    // match nothing.
    for (const std::string& spec : {std::string(4000, ':'), std::string(4000, 'a'),
                                    std::string("\xc3\x28:disc"), std::string("\0setup", 6)}) {
        screens::openScreen(app, spec);
        frame();
        EXPECT_EQ(screens::forcedRoot, -1);
        EXPECT_EQ(nav.sheet, Sheet::None);
        EXPECT_EQ(nav.dialog, Dialog::None);
    }
}

// ---------------------------------------------------------------------------
// The root rules, each as the first that matches.

TEST_F(Nav, RootRulesFirstMatchWins) {
    struct Row {
        const char* what;
        // A plain function pointer, so the lambdas capture nothing: they get the fixture as an
        // argument and reach nav and forcedRoot as globals.
        void (*arrange)(Nav& t);
        int root;
    } rows[] = {
        {"a forced gallery wins over a running build and a forced setup",
         [](Nav& t) {
             t.giveTask("build", false);
             nav.setupForced = true;
             screens::forcedRoot = Root::Gallery;
         },
         Root::Gallery},
        {"a forced root wins over a running build",
         [](Nav& t) {
             t.giveTask("build", false);
             screens::forcedRoot = Root::Home;
         },
         Root::Home},
        {"a running build takes the screen from a forced setup",
         [](Nav& t) {
             t.giveTask("build", false);
             nav.setupForced = true;
         },
         Root::Task},
        {"a failed background task takes the screen too",
         [](Nav& t) {
             // A finished task with an error takes the screen whatever its kind. The disc and the
             // report are good here, so without the failure the answer would be Home.
             t.giveTask("backup_list", true, "python_failed");
             t.app.disc.ok = true;
             t.giveReport("play");
         },
         Root::Task},
        {"a running background task does not",
         [](Nav& t) {
             t.giveTask("backup", false);
             t.app.disc.ok = true;
             t.giveReport("play");
         },
         Root::Home},
        {"a forced setup over a playable game",
         [](Nav& t) {
             t.app.disc.ok = true;
             t.giveReport("play");
             nav.setupForced = true;
         },
         Root::Setup},
        {"no verified disc before any check", [](Nav&) {}, Root::Setup},
        {"no verified disc, though the game could be played", [](Nav& t) { t.giveReport("play"); },
         Root::Setup},
        {"no check result yet", [](Nav& t) { t.app.disc.ok = true; }, Root::Home},
        {"the check ended without a report",
         [](Nav& t) {
             // The check is marked as done while the report stays empty. With a verified disc that
             // leaves Home, as nothing says that a setup step is missing.
             t.app.disc.ok = true;
             t.app.doctorDone = true;
         },
         Root::Home},
        {"tools missing",
         [](Nav& t) {
             t.app.disc.ok = true;
             t.giveReport("tools");
         },
         Root::Setup},
        {"a processor too old",
         [](Nav& t) {
             t.app.disc.ok = true;
             t.giveReport("play");
             // Comes after giveReport because it replaces the report that call put in; the flags
             // for a fresh and complete result stay.
             t.app.doctor = launcher::Json::parse("{\"next\": \"play\", \"cpu\": {\"ok\": false}}");
         },
         Root::Setup},
        {"a processor object without its verdict is too old",
         [](Nav& t) {
             t.app.disc.ok = true;
             t.giveReport("play");
             // An empty "cpu" object counts as a failed check. A report with no such object at all
             // does not: the row for a game built before has none and still gives Home.
             t.app.doctor = launcher::Json::parse("{\"next\": \"play\", \"cpu\": {}}");
         },
         Root::Setup},
        {"ready to play",
         [](Nav& t) {
             t.app.disc.ok = true;
             t.giveReport("play");
         },
         Root::Home},
        {"to build, never built",
         [](Nav& t) {
             t.app.disc.ok = true;
             // giveReport writes no "build" object, so the game counts as never built and the
             // build belongs to setup. With "built": true the same next step leads to Home.
             t.giveReport("build");
         },
         Root::Setup},
        {"to build again, built before",
         [](Nav& t) {
             t.app.disc.ok = true;
             t.app.doctor =
                 launcher::Json::parse("{\"next\": \"build\", \"build\": {\"built\": true}}");
             t.app.doctorDone = true;
         },
         Root::Home},
        {"built as a text is not built",
         [](Nav& t) {
             t.app.disc.ok = true;
             t.app.doctor =
                 launcher::Json::parse("{\"next\": \"build\", \"build\": {\"built\": \"true\"}}");
             t.app.doctorDone = true;
         },
         Root::Setup},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Undoes what the row before arranged. The disc, the report and the forced root outlast a
        // navigation reset or may do so, so each is cleared here by hand.
        app.task.reset();
        app.disc = {};
        app.doctor = {};
        app.doctorDone = app.doctorRunning = app.doctorFromCache = false;
        screens::forcedRoot = -1;
        screens::resetNavigation(app, {});
        row.arrange(*this);
        // Asked before and after the frame, because the pass may change the record (a task screen
        // clears the forced setup) and the answer has to stay the same.
        EXPECT_EQ(screens::rootScreen(app), row.root);
        frame();
        EXPECT_EQ(screens::rootScreen(app), row.root);
        if (row.root != Root::Gallery) {  // the gallery's frames track no root
            EXPECT_EQ(nav.root, row.root);
        }
    }
}

// ---------------------------------------------------------------------------
// The pass's steps.

TEST_F(Nav, ThemeJumpsOnTheFirstFrameThenGlidesAtFourteenPerSecond) {
    // 0 is the light palette and 1 the dark one. The blend still holds -1 from SetUp, so this
    // frame jumps straight to 0.
    app.theme = "light";
    frame();
    EXPECT_EQ(screens::themeBlend, 0.0f);
    EXPECT_EQ(ui::palette, ui::lightPalette);

    app.theme = "dark";
    frame(0.05f);
    // The distance left shrinks by exp(-14 x dt). From 0 towards 1 with dt = 0.05 that is 1 -
    // exp(-0.7), about 0.503, so one frame covers half the way.
    const float expected = 1 - std::exp(-14 * 0.05f);
    EXPECT_NEAR(screens::themeBlend, expected, 1e-5);
    EXPECT_EQ(ui::palette, ui::blendPalette(screens::themeBlend));
    EXPECT_TRUE(ui::ctx.animating);
    // Three seconds leave a remainder of exp(-42), far below what a float near 1 can hold. The
    // exact comparison that follows asks for the blend to end on 1 and not merely close to it.
    for (int i = 0; i < 60; ++i) frame(0.05f);
    EXPECT_EQ(screens::themeBlend, 1.0f);
    EXPECT_EQ(ui::palette, ui::darkPalette);

    // Reduced motion: at once, and the toolkit's motion is off.
    app.reduceMotion = true;
    app.theme = "light";
    frame(0.05f);
    EXPECT_EQ(screens::themeBlend, 0.0f);
    EXPECT_EQ(ui::ctx.motion, 0.0f);
    EXPECT_EQ(ui::palette, ui::lightPalette);
}

TEST_F(Nav, ADroppedDiscCountsOnlyTheFirstFile) {
    const fs::path disc = writeDisc("Old saves.iso");
    nav.sheet = Sheet::Help;
    // The second path does not exist, so if the pass went on to it the disc would end up as not
    // found.
    platform::input.droppedFiles = {disc, tmp.path / "missing.iso"};
    frame();
    EXPECT_TRUE(app.disc.ok);
    EXPECT_EQ(app.isoPath, disc);
    // An ASSERT, since the lines below index the list and an empty one would be read out of
    // bounds.
    ASSERT_EQ(nav.toasts.size(), 1u);
    EXPECT_EQ(nav.toasts[0].text, "Disc verified: Old saves.iso");
    EXPECT_EQ(nav.toasts[0].colour, ui::darkPalette.success);
    // A verified disc changes no navigation.
    EXPECT_EQ(nav.sheet, Sheet::Help);
    EXPECT_FALSE(nav.setupForced);

    // 500 paths whose first is no disc: the Disc step, the sheet closed.
    std::vector<fs::path> many(500, disc);
    // The first name holds a byte that is not valid UTF-8, and the 499 paths after it are the good
    // disc: had the pass looked beyond the first, the disc would come out verified.
    many[0] = tmp.path / "notes \xff.txt";
    ASSERT_TRUE(testfiles::writeText(many[0], "not a disc"));
    platform::input.droppedFiles = many;
    frame();
    EXPECT_FALSE(app.disc.ok);
    EXPECT_EQ(app.isoPath, many[0]);
    EXPECT_TRUE(nav.setupForced);
    EXPECT_EQ(nav.setupStep, SetupStep::Disc);
    EXPECT_EQ(nav.sheet, Sheet::None);
    EXPECT_EQ(nav.root, Root::Setup);
    // The one toast is still that of the verified disc. A failing image adds none, because the
    // Disc step it opens shows the problem.
    EXPECT_EQ(nav.toasts.size(), 1u);

    // A missing file alike; nothing dropped: nothing changes.
    nav.sheet = Sheet::Settings;
    platform::input.droppedFiles = {tmp.path / "gone.iso"};
    frame();
    EXPECT_EQ(app.disc.code, "not_found");
    EXPECT_EQ(nav.sheet, Sheet::None);
    nav.sheet = Sheet::Settings;
    // Nothing is dropped in this frame, so the sheet opened again just before must stay: the
    // earlier drop has been used up.
    frame();
    EXPECT_EQ(nav.sheet, Sheet::Settings);
}

TEST_F(Nav, EachNoticeIsToastedOnce) {
    app.notice = {"Saves restored.", 5};
    frame();
    frame();
    ASSERT_EQ(nav.toasts.size(), 1u);
    EXPECT_EQ(nav.toasts[0].colour, ui::darkPalette.success);
    // A notice is known by its text and time together, so a new time makes the same text a new
    // notice. An unchanged pair, as in the second frame above, is not shown again.
    app.notice.time = 6;  // the same text again, later
    frame();
    EXPECT_EQ(nav.toasts.size(), 2u);
    // A new time every frame: one toast each, the last three kept.
    for (int i = 0; i < 10; ++i) {
        // Ten notices at the times 10 to 19 give ten toasts, each pushing the oldest out once
        // three are held: 7, 8 and 9 remain.
        app.notice = {"notice " + std::to_string(i), 10.0 + i};
        frame();
    }
    ASSERT_EQ(nav.toasts.size(), 3u);
    EXPECT_EQ(nav.toasts[0].text, "notice 7");
    EXPECT_EQ(nav.toasts[2].text, "notice 9");
    // An empty notice differs from the last one too, but adds no toast.
    app.notice = {};
    frame();
    EXPECT_EQ(nav.toasts.size(), 3u);
}

TEST_F(Nav, TheAutomaticUpdateCheckStartsOnceOnlyWithoutAnyTask) {
    struct Row {
        const char* what;
        void (*arrange)(Nav& t);
        bool starts;
    } rows[] = {
        {"all conditions hold", [](Nav&) {}, true},
        {"not a packaged release", [](Nav& t) { t.app.releaseDir.clear(); }, false},
        {"the setting is off", [](Nav& t) { t.app.checkUpdates = false; }, false},
        {"no check result yet", [](Nav& t) { t.app.doctorDone = false; }, false},
        {"only the cached report", [](Nav& t) { t.app.doctorFromCache = true; }, false},
        {"already started in this run", [](Nav&) { nav.updateCheckStarted = true; }, false},
        {"a task runs", [](Nav& t) { t.giveTask("backup", false); }, false},
        // Starting would delete the failure card the user has not read.
        {"a failed task is shown", [](Nav& t) { t.giveTask("build", true, "compile_failed"); },
         false},
        {"a screenshot run", [](Nav& t) { screens::resetNavigation(t.app, {.screenshot = true}); },
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row first gets every condition for the check fulfilled, then arrange breaks at most
        // one. A new condition in the pass needs its fulfilled value here, or the first row stops
        // starting the check.
        app.task.reset();
        screens::resetNavigation(app, {});
        app.releaseDir = tmp.path / "release";
        app.checkUpdates = true;
        app.updateCheckAutomatic = false;
        // A check that starts and runs until polled.
        app.pythonCommand = {"/bin/true"};
        app.disc.ok = true;
        giveReport("play");
        // Runs last, so that nothing set up above covers what it changes. The screenshot row even
        // resets the whole navigation record again.
        row.arrange(*this);
        const launcher::Task* before = app.task.get();
        // Copied, not read later through before: if the pass replaced the task, that pointer would
        // lead to a destroyed object.
        const std::string kindBefore = before ? before->kind : "";
        frame();
        if (row.starts) {
            ASSERT_TRUE(app.task);
            EXPECT_EQ(app.task->kind, "update_check");
            EXPECT_TRUE(app.updateCheckAutomatic);
            EXPECT_TRUE(nav.updateCheckStarted);
            // Once per run.
            app.task.reset();
            // With the task gone all the other conditions hold again, so updateCheckStarted alone
            // keeps a second check from starting.
            frame();
            EXPECT_FALSE(app.task);
        } else {
            // For rows without a task both sides are null, which checks that none was created.
            EXPECT_EQ(app.task.get(), before);
            if (before) {
                EXPECT_EQ(app.task->kind, kindBefore);
            }
            EXPECT_FALSE(app.updateCheckAutomatic);
        }
    }
}

TEST_F(Nav, TheFolderChecksAnswerOpensTheBuildFolderDialog) {
    struct Row {
        const char* what;
        int task;  // 0 none, 1 running, 2 done
        const char* result;
        bool flagAfter;
        int dialog;
    } rows[] = {
        {"answered with a path", 2, "{\"ok\": true, \"path\": \"/games/build\"}", false,
         Dialog::BuildFolder},
        {"answered without a task left", 0, "{\"path\": \"/games/build\"}", false,
         Dialog::BuildFolder},
        {"still checking", 1, "{\"path\": \"/games/build\"}", true, Dialog::None},
        {"no path in the answer", 2, "{\"ok\": false, \"problem\": \"x\"}", false, Dialog::None},
        {"no answer at all", 2, "", false, Dialog::None},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        app.task.reset();
        if (row.task) giveTask("build_dir_check", row.task == 2);
        app.buildDirCheck = launcher::Json::parse(row.result);
        nav.dialog = Dialog::None;
        // The flag that choosing a build folder raises when it starts the check. It says that
        // someone waits for the answer.
        nav.checkBuildDirAnswer = true;
        frame();
        // The flag drops as soon as no check is running, with or without a path in the answer, so
        // an answer that arrives later for another reason cannot open the dialog. While the check
        // runs it stays up.
        EXPECT_EQ(nav.checkBuildDirAnswer, row.flagAfter);
        EXPECT_EQ(nav.dialog, row.dialog);
    }
    // Without the flag an answer opens nothing.
    app.task.reset();
    app.buildDirCheck = launcher::Json::parse("{\"path\": \"/games/build\"}");
    nav.dialog = Dialog::None;
    // The answer holds a path as in the first row, and only the flag is missing.
    frame();
    EXPECT_EQ(nav.dialog, Dialog::None);
}

TEST_F(Nav, EscapeClosesOneThingPerPress) {
    app.disc.ok = false;  // the setup root
    // This also sets setupForced, the last thing Escape can clear. It closes any sheet, so the
    // sheet and the dialog are opened after it.
    screens::openSetupStep(SetupStep::Disc);
    frame();
    ASSERT_EQ(nav.root, Root::Setup);
    nav.sheet = Sheet::Saves;
    nav.backupListRequested = true;  // no listing starts a task under the sheet
    nav.dialog = Dialog::StopTask;

    // A key cell waiting for a key keeps Esc for itself.
    screens::gameSheet.capturingKey = "quick_save";
    // Dialog, sheet and forced setup are all open at this point, yet this press may close none of
    // them while a key is being captured.
    press(KeyCode::Escape);
    frame();
    EXPECT_EQ(nav.dialog, Dialog::StopTask);
    screens::gameSheet.capturingKey.clear();

    // One row per press: the dialog goes first, then the sheet, then the forced setup, and a
    // fourth press finds nothing left to close.
    const struct {
        int dialog, sheet;
        bool forced;
    } after[] = {{Dialog::None, Sheet::Saves, true},
                 {Dialog::None, Sheet::None, true},
                 {Dialog::None, Sheet::None, false},
                 {Dialog::None, Sheet::None, false}};
    for (const auto& a : after) {
        press(KeyCode::Escape);
        frame();
        EXPECT_EQ(nav.dialog, a.dialog);
        EXPECT_EQ(nav.sheet, a.sheet);
        EXPECT_EQ(nav.setupForced, a.forced);
    }

    // A forced setup while another root shows is not Esc's to clear.
    screens::forcedRoot = Root::Home;
    nav.setupForced = true;
    // Lets Home become the current root before the key comes, so the press is judged against the
    // screen that is showing.
    frame();
    press(KeyCode::Escape);
    frame();
    EXPECT_TRUE(nav.setupForced);
}

TEST_F(Nav, FunctionKeysAndShortcuts) {
    nav.sheet = Sheet::Settings;
    // F1 switches to Help from another sheet and closes Help when it is the one open, so the two
    // presses end with no sheet.
    press(KeyCode::F1);
    frame();
    EXPECT_EQ(nav.sheet, Sheet::Help);
    press(KeyCode::F1);
    frame();
    EXPECT_EQ(nav.sheet, Sheet::None);

    // Ctrl+L: nothing without a task; a finished task counts.
    press(KeyCode::L, platform::kModControl);
    frame();
    EXPECT_FALSE(nav.logDetails);
    giveTask("build", true);
    frame();  // the root change closes the log panel; then the key
    press(KeyCode::L, platform::kModControl);
    frame();
    EXPECT_TRUE(nav.logDetails);
    // The same key without Control. Ctrl+L toggles the panel, so if this press counted too the
    // panel would be closed again.
    press(KeyCode::L);
    frame();
    EXPECT_TRUE(nav.logDetails);

    // Ctrl+Shift+F12 lifts a forced root; F12 with Control alone does not.
    screens::openScreen(app, "home");
    press(KeyCode::F12, platform::kModControl);
    frame();
    EXPECT_EQ(screens::forcedRoot, Root::Home);
    press(KeyCode::F12, platform::kModControl | platform::kModShift);
    frame();
    EXPECT_EQ(screens::forcedRoot, -1);
    // Lifting the forced root brings back what the root rules say, and the task from above is
    // still held by the App.
    EXPECT_EQ(nav.root, Root::Task);  // the finished build shows again
}

TEST_F(Nav, AShortcutKeepsTheModifiersOfItsKeyPress) {
    // Through the window sinks, the modifiers up again before the frame: a
    // quick Ctrl+L and Ctrl+Shift+F12 still act.
    giveTask("build", true);
    // Takes the change to the task root first, because that change closes the log panel and would
    // hide the effect of the shortcut.
    frame();
    platform::onModifiers(true, false);
    platform::onKey(0x6C, true);
    platform::onKey(0x6C, false);
    // By the time the frame runs no modifier is down, so a pass that looked at their current state
    // would miss the shortcut.
    platform::onModifiers(false, false);
    frame();
    EXPECT_TRUE(nav.logDetails);
    // Control pressed after L in the same frame is not Ctrl+L.
    platform::onKey(0x6C, true);
    // Here it is the other way round: Control is down when the frame runs but was not at the
    // press. If this counted, the open panel would be toggled shut and the check below would fail.
    platform::onModifiers(true, false);
    frame();
    EXPECT_TRUE(nav.logDetails);
    platform::onModifiers(false, false);

    screens::openScreen(app, "home");
    frame();
    platform::onModifiers(true, true);
    platform::onKey(0xFFC9, true);
    platform::onKey(0xFFC9, false);
    platform::onModifiers(false, false);
    frame();
    EXPECT_EQ(screens::forcedRoot, -1);
}

TEST_F(Nav, TheCountDemoClimbsEveryEightTenthsOfASecond) {
    // The demo is chosen through the navigation options. It moves the progress of a running task
    // by the clock alone, with no script behind it.
    screens::resetNavigation(app, {.demo = "count"});
    launcher::Task& task = giveTask("build", false);
    task.total = 3000;
    // The tick is the clock divided by 0.8, so 8.0 gives tick 10.
    now = 8.0;  // tick 10
    frame();
    // Each tick adds one percent of the total to a start of 1180: 10 x 3000 / 100 + 1180 = 1480.
    // The pass then asks to be woken at the next tick, 11 x 0.8 = 8.8 s.
    EXPECT_EQ(task.progress, 10 * 3000 / 100 + 1180);
    EXPECT_DOUBLE_EQ(ui::ctx.wakeAt, 11 * 0.8);
    now = 1000;  // far on: never past the total
    frame();
    // Tick 1250 would give 37500 + 1180, so the value is held at the total.
    EXPECT_EQ(task.progress, 3000);
    task.done = true;
    // A value the ticker would not produce: if it still comes out as 7, the demo leaves a finished
    // task alone.
    task.progress = 7;
    frame();
    EXPECT_EQ(task.progress, 7);
}

TEST_F(Nav, ARootChangeToTheTaskScreenClearsTheForcedSetup) {
    // A report at hand, so the setup page settles (no spinner) once its
    // entrance (0.53 s) has played.
    giveReport("tools");
    screens::openSetupStep(SetupStep::BuildTools);
    frame();
    ASSERT_EQ(nav.root, Root::Setup);
    // Opened so that the root change below has something to close.
    nav.logDetails = true;
    // 40 frames at 1/60 s are about 0.67 s, longer than the 0.53 s of the entrance, so nothing
    // should be moving after them. The same count further down covers the task screen's 0.57 s.
    for (int i = 0; i < 40; ++i) frame();
    EXPECT_FALSE(ui::ctx.animating);

    // A finished build: a running one's bar would ask for frames all along.
    giveTask("build", true);
    frame();
    EXPECT_EQ(nav.root, Root::Task);
    EXPECT_EQ(nav.previousRoot, Root::Setup);
    // Were the forced setup kept, it would take the screen again as soon as the task was gone.
    EXPECT_FALSE(nav.setupForced);
    EXPECT_EQ(nav.setupStep, SetupStep::None);
    EXPECT_FALSE(nav.logDetails);
    // The change is stamped with the toolkit's animation clock, which the cross-fade and the
    // entrances are measured against, and not with the frame time the test counts.
    EXPECT_DOUBLE_EQ(nav.rootChangedAt, ui::ctx.animClock);
    // The cross-fade (0.22 s) and the task screen's entrances (0.57 s) ask
    // for frames, then stop.
    EXPECT_TRUE(ui::ctx.animating);
    for (int i = 0; i < 40; ++i) frame();
    EXPECT_FALSE(ui::ctx.animating);

    // With reduced motion the new root shows at once.
    app.reduceMotion = true;
    frame();
    app.task.reset();
    frame();
    EXPECT_EQ(nav.root, Root::Setup);
    EXPECT_FALSE(ui::ctx.animating);
}

TEST_F(Nav, TheHomeBlendFollowsTheRoot) {
    app.disc.ok = true;
    giveReport("play");
    frame(0.1f);
    EXPECT_EQ(nav.root, Root::Home);
    // The blend starts at 0 and closes in at 3.5 per second, a quarter of the theme's rate: one
    // frame of 0.1 s gives 1 - exp(-0.35), about 0.295.
    EXPECT_NEAR(nav.homeBlend, 1 - std::exp(-3.5f * 0.1f), 1e-5);
    app.reduceMotion = true;
    frame();
    EXPECT_EQ(nav.homeBlend, 1.0f);
    // Forces setup over a playable game, so Home stops being the root. With motion still reduced
    // the blend drops to 0 in one frame.
    screens::openSetupStep(SetupStep::Disc);
    frame();
    EXPECT_EQ(nav.homeBlend, 0.0f);
}

// ---------------------------------------------------------------------------
// Commands.

TEST_F(Nav, PlayDeletesOnlyAFinishedTaskAndAppliesTheAfterLaunchSetting) {
    struct Row {
        const char* what;
        bool gameBuilt;
        const char* afterLaunch;
        bool screenshot;
        int task;  // 0 none, 1 running, 2 done
        bool quits, minimized, taskKept;
        // The text of the error toast, or null when the game is expected to start; the checks in
        // the loop take their branch from it.
        const char* toast;
    } rows[] = {
        {"close", true, "close", false, 0, true, false, false, nullptr},
        {"close in a screenshot run", true, "close", true, 0, false, false, false, nullptr},
        {"minimize", true, "minimize", false, 0, false, true, false, nullptr},
        {"minimize in a screenshot run", true, "minimize", true, 0, false, false, false, nullptr},
        {"stay", true, "stay", false, 0, false, false, false, nullptr},
        {"Minimize is not minimize", true, "Minimize", false, 0, false, false, false, nullptr},
        {"after a finished build", true, "stay", false, 2, false, false, false, nullptr},
        {"while a backup runs", true, "stay", false, 1, false, false, true, nullptr},
        {"not built", false, "close", false, 2, false, false, false,
         "build/hbt isn't there: build the game first"},
    };
    // A window that can be raised again after the game.
    const WindowGuard window;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Removes the program an earlier row wrote, or the row without a build would find it and
        // start it.
        fs::remove_all(app.buildDir);
        if (row.gameBuilt) {
            ASSERT_TRUE(testfiles::writeExecutable(app.buildDir / "hbt", "#!/bin/sh\nexit 0\n"));
        }
        app.game.reset();
        app.gameRunning = false;
        app.task.reset();
        screens::resetNavigation(app, {.screenshot = row.screenshot});
        // Set beforehand so that both outcomes show: a game that starts clears it for the next
        // error, and a failed start leaves it alone.
        nav.gameErrorDismissed = true;
        app.afterLaunch = row.afterLaunch;
        // A finished task is deleted by play even when there is no game to start, as the last row
        // expects; a running one has to survive as the same object.
        const launcher::Task* before = row.task ? &giveTask("backup", row.task == 2) : nullptr;
        screens::play(app);
        EXPECT_EQ(nav.quit, row.quits);
        EXPECT_EQ(nav.minimizedForGame, row.minimized);
        EXPECT_EQ(app.task.get() != nullptr, row.taskKept);
        if (row.taskKept) {
            EXPECT_EQ(app.task.get(), before);
        }
        if (row.toast) {
            ASSERT_EQ(nav.toasts.size(), 1u);
            EXPECT_EQ(nav.toasts[0].text, row.toast);
            EXPECT_EQ(nav.toasts[0].colour, ui::palette.danger);
            EXPECT_TRUE(nav.gameErrorDismissed);
        } else {
            EXPECT_TRUE(nav.toasts.empty());
            EXPECT_TRUE(app.gameRunning);
            EXPECT_FALSE(nav.gameErrorDismissed);
        }
    }
    // Waits for the last row's process, so the test does not end and remove the folder while the
    // script is still running in it.
    if (app.game) app.game->wait();
}

// "Minimize" only where the window can come back when the game ends (a
// Wayland compositor without xdg-activation cannot raise it): elsewhere the
// launcher stays, as with "Keep the launcher open".
TEST_F(Nav, PlayMinimisesOnlyAWindowThatCanBeRaisedAgain) {
    struct Row {
        const char* what;
        bool window, activates;
        bool minimized;
    } rows[] = {
        {"a window that can be raised", true, true, true},
        {"a window that cannot be raised", true, false, false},
        {"no window", false, false, false},
    };
    ASSERT_TRUE(testfiles::writeExecutable(app.buildDir / "hbt", "#!/bin/sh\nexit 0\n"));
    app.afterLaunch = "minimize";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Declared inside the loop, so the fake backend goes away at the end of each row. Left
        // null it stands for a run without a window, where platform::backend is empty.
        std::unique_ptr<WindowGuard> window;
        if (row.window) window = std::make_unique<WindowGuard>(row.activates);
        app.game.reset();
        app.gameRunning = false;
        screens::resetNavigation(app, {});
        screens::play(app);
        ASSERT_TRUE(app.gameRunning);
        EXPECT_EQ(nav.minimizedForGame, row.minimized);
        EXPECT_FALSE(nav.quit);
        if (window) {
            // The whole list of calls is compared: one "minimize" and nothing else, or no call at
            // all when the launcher stays.
            EXPECT_EQ(window->fake.calls, row.minimized ? std::vector<std::string>{"minimize"}
                                                        : std::vector<std::string>{});
        }
        if (app.game) app.game->wait();
    }
}

TEST_F(Nav, RestartStartsTheNewLauncherWithThisProcessToWaitFor) {
    const fs::path record = tmp.path / "restart.args";
    ASSERT_TRUE(testfiles::writeExecutable(app.installDir / "HBTLauncher",
                                           "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" +
                                               record.string() + ".tmp'\nmv '" + record.string() +
                                               ".tmp' '" + record.string() + "'\n"));
    // The guard remembers the variable before the next line removes it and restores it at the end
    // of the test, so a value from the surrounding session cannot influence which launcher is
    // started.
    testfiles::EnvGuard env{{"APPIMAGE"}};
    unsetenv("APPIMAGE");

    // A screenshot run must not start or quit anything: no quit, and no toast to say why.
    screens::resetNavigation(app, {.screenshot = true});
    screens::restartIntoNewLauncher(app);
    EXPECT_FALSE(nav.quit);
    EXPECT_TRUE(nav.toasts.empty());

    screens::resetNavigation(app, {});
    giveTask("update", true);
    screens::restartIntoNewLauncher(app);
    EXPECT_TRUE(nav.quit);
    EXPECT_FALSE(app.task);  // the finished update no longer holds the screen
    ASSERT_TRUE(app.newLauncherProcess);
    app.newLauncherProcess->wait();
    // Waits for the record in steps of 10 ms, for 5 s at most. If it does not appear, the
    // comparison below fails instead of the test hanging.
    for (int i = 0; i < 500 && !fs::exists(record); ++i) usleep(10000);
    // The launcher passes its own process id, which here is the test's, so the new one knows whose
    // end to wait for.
    EXPECT_EQ(testfiles::readText(record), "--after-update\n" + std::to_string(getpid()) + "\n");

    // Missing: the launcher stays, and says how to go on.
    fs::remove(app.installDir / "HBTLauncher");
    screens::resetNavigation(app, {});
    giveTask("update", true);
    screens::restartIntoNewLauncher(app);
    EXPECT_FALSE(nav.quit);
    // Unlike after a successful start, the finished update stays: its screen is the place from
    // which the user can try again.
    EXPECT_TRUE(app.task);
    ASSERT_EQ(nav.toasts.size(), 1u);
    EXPECT_EQ(nav.toasts[0].text,
              "Could not start the new launcher: The new launcher isn't there: " +
                  (app.installDir / "HBTLauncher").string() +
                  ". Close this one and start it again.");
    EXPECT_EQ(nav.toasts[0].colour, ui::palette.danger);
}

TEST_F(Nav, TheBusyToastNamesTheRunningTask) {
    giveTask("build", false);
    screens::toastTaskBusy(app);
    ASSERT_EQ(nav.toasts.size(), 1u);
    EXPECT_EQ(nav.toasts[0].text,
              "\"Building the game\" is still running: try again once it has ended.");
    EXPECT_EQ(nav.toasts[0].colour, ui::palette.warning);
    // The toast keeps its English text, with the task's title already inside, and is translated
    // only when asked. The translation must therefore recognise the whole sentence with the title
    // in it; the Spanish one names the task in its own words.
    i18n::setLanguage(i18n::Spanish);
    EXPECT_EQ(i18n::translate(nav.toasts[0].text),
              "La compilación del juego sigue en marcha: vuelve a intentarlo cuando haya "
              "terminado.");
    i18n::setLanguage(i18n::English);
}

// Each opening command in turn, with what it leaves in the record: only
// Saves asks for the backup list again, the game settings sheet first
// points the model at the build folder, a dialog opens over the sheet, and
// a setup step closes the sheet but leaves the dialog.
TEST_F(Nav, OpeningCommands) {
    struct Opened {
        int sheet, dialog;
        bool setupForced;
        int setupStep;
        bool backupListRequested;
        // Lets the loop compare the five values at once; the message after the check prints them,
        // since gtest could show only the bytes of this type.
        bool operator==(const Opened&) const = default;
    };
    struct Row {
        const char* what;
        void (*open)();
        Opened after;
    } const rows[] = {
        {"Settings",
         [] { screens::openSheet(Sheet::Settings); },
         {Sheet::Settings, Dialog::None, false, SetupStep::None, true}},
        {"Saves",
         [] { screens::openSheet(Sheet::Saves); },
         {Sheet::Saves, Dialog::None, false, SetupStep::None, false}},
        {"the game settings",
         [] { screens::openSheet(Sheet::GameSettings); },
         {Sheet::GameSettings, Dialog::None, false, SetupStep::None, false}},
        {"the restore dialog",
         [] { screens::openDialog(Dialog::RestoreBackup); },
         {Sheet::GameSettings, Dialog::RestoreBackup, false, SetupStep::None, false}},
        {"the Disc step",
         [] { screens::openSetupStep(SetupStep::Disc); },
         {Sheet::None, Dialog::RestoreBackup, true, SetupStep::Disc, false}},
        {"the Folder step",
         [] { screens::openSetupStep(SetupStep::Folder); },
         {Sheet::None, Dialog::RestoreBackup, true, SetupStep::Folder, false}},
    };
    nav.backupListRequested = true;
    // The record is not reset between rows, so each expectation includes what the rows above left
    // behind: the false list flag of the game settings row comes from Saves. Moving or adding a
    // row changes the expected values after it.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.open();
        const Opened opened{nav.sheet, nav.dialog, nav.setupForced, nav.setupStep,
                            nav.backupListRequested};
        EXPECT_TRUE(opened == row.after)
            << "sheet " << opened.sheet << ", dialog " << opened.dialog << ", setup forced "
            << opened.setupForced << ", step " << opened.setupStep << ", list asked for "
            << opened.backupListRequested;
        // True for the restore dialog's row too, as the game sheet is still open below it. The
        // status is "not built" because nothing was put in the build folder.
        if (row.after.sheet == Sheet::GameSettings) {
            EXPECT_EQ(app.gameSettings.buildDir, app.buildDir);
            EXPECT_EQ(app.gameSettings.status, "not built");
        }
    }
    EXPECT_EQ(screens::backgroundColour(), ui::palette.background);
}

// ---------------------------------------------------------------------------
// The choosers, against a recording zenity and no session bus.

class Choosers : public Nav {
protected:
    // The base SetUp goes first: it resets the globals and fills the App. The environment is
    // changed only after env has saved the old values.
    void SetUp() override {
        Nav::SetUp();
        bin = tmp.path / "bin";
        rec = tmp.path / "rec";
        fs::create_directories(bin);
        fs::create_directories(rec);
        // The whole search path, not an addition to it, so a chooser installed on the machine
        // cannot be found and opened during the tests.
        setenv("PATH", bin.c_str(), 1);
        setenv(stubs::kRecordVar, rec.c_str(), 1);
        // An address where nobody listens, so the choosers cannot get a file dialog over the bus
        // and turn to zenity.
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    }
    // zenity answers with `answer` (a file or folder), or cancels when empty.
    void zenityAnswers(const std::string& answer) {
        // Throws away the runs recorded so far, so zenityRuns counts from the latest answer on.
        fs::remove_all(rec);
        fs::create_directories(rec);
        // A status of 1 is how zenity reports a cancelled dialog. The answer stands in single
        // quotes inside the script, so it must not contain one itself.
        stubs::installRecorder(bin, "zenity",
                               answer.empty() ? "exit 1" : "printf '%s\\n' '" + answer + "'");
    }
    std::vector<stubs::Record> zenityRuns() { return stubs::records(rec); }

    // Built with the fixture, before SetUp changes the variables, and destroyed after TearDown,
    // when it puts the old values back.
    testfiles::EnvGuard env{{"PATH", stubs::kRecordVar, "DBUS_SESSION_BUS_ADDRESS"}};
    fs::path bin, rec;
};

TEST_F(Choosers, OnlyTheLastChooserOfAFrameOpens) {
    zenityAnswers("");
    // Choosing only leaves a pending action; the dialog opens in runPendingAction, outside the
    // frame. There is room for one action, so the folder chooser on the next line replaces this
    // one.
    screens::chooseIso();
    screens::chooseBuildDir(tmp.path);
    screens::runPendingAction();
    const std::vector<stubs::Record> runs = zenityRuns();
    ASSERT_EQ(runs.size(), 1u);
    const std::vector<std::string>& argv = runs[0].argv;
    EXPECT_NE(std::find(argv.begin(), argv.end(), "--directory"), argv.end());
    EXPECT_NE(std::find(argv.begin(), argv.end(), "--title=Choose where the game is built"),
              argv.end());
    EXPECT_FALSE(nav.pendingAction);
    EXPECT_FALSE(app.task);  // cancelled: nothing started
}

TEST_F(Choosers, TheDiscChooserSendsAFailingImageToTheDiscStep) {
    const fs::path notes = tmp.path / "notes.txt";
    ASSERT_TRUE(testfiles::writeText(notes, "hello"));
    const fs::path disc = writeDisc("DEMO.iso");
    i18n::setLanguage(i18n::Spanish);  // titles and filter names arrive translated
    zenityAnswers(notes.string());
    nav.sheet = Sheet::Settings;
    screens::chooseIso();
    screens::runPendingAction();
    // Back to English before the first ASSERT, which would leave the function at once on a failure
    // and keep the global language Spanish.
    i18n::setLanguage(i18n::English);
    ASSERT_EQ(zenityRuns().size(), 1u);
    // A copy, because zenityRuns returns a temporary list that is gone at the end of this line.
    const std::vector<std::string> argv = zenityRuns()[0].argv;
    EXPECT_NE(std::find(argv.begin(), argv.end(),
                        "--title=Elegir tu imagen de disco de CRN: Harbor Bay Tales"),
              argv.end());
    EXPECT_NE(
        std::find(argv.begin(), argv.end(), "--file-filter=Imagen de disco de PS2 (*.iso) | *.iso"),
        argv.end());
    EXPECT_EQ(app.isoPath, notes);
    EXPECT_TRUE(nav.setupForced);
    EXPECT_EQ(nav.setupStep, SetupStep::Disc);
    EXPECT_EQ(nav.sheet, Sheet::None);

    // The supported disc: verified, without a toast or a change of screen.
    screens::resetNavigation(app, {});
    nav.sheet = Sheet::Settings;
    zenityAnswers(disc.string());
    screens::chooseIso();
    screens::runPendingAction();
    EXPECT_TRUE(app.disc.ok);
    EXPECT_EQ(app.isoPath, disc);
    EXPECT_TRUE(nav.toasts.empty());
    EXPECT_FALSE(nav.setupForced);
    EXPECT_EQ(nav.sheet, Sheet::Settings);

    // Cancelled: the disc stays.
    zenityAnswers("");
    screens::chooseIso();
    screens::runPendingAction();
    EXPECT_EQ(app.isoPath, disc);
}

TEST_F(Choosers, AFolderChosenWhileATaskRunsIsRefusedAloud) {
    const fs::path folder = tmp.path / "games";
    fs::create_directories(folder);
    zenityAnswers(folder.string());
    // The reference is used twice: to check that the refusal left this very task in place, and to
    // end it for the second attempt.
    launcher::Task& running = giveTask("build", false);
    screens::chooseBuildDir(tmp.path);
    screens::runPendingAction();
    EXPECT_EQ(app.task.get(), &running);
    EXPECT_FALSE(nav.checkBuildDirAnswer);
    ASSERT_EQ(nav.toasts.size(), 1u);
    EXPECT_EQ(nav.toasts[0].text,
              "\"Building the game\" is still running: try again once it has ended.");
    EXPECT_EQ(nav.toasts[0].colour, ui::palette.warning);

    // Once it has ended the same choice starts the folder check.
    running.done = true;
    screens::chooseBuildDir(tmp.path);
    screens::runPendingAction();
    // The finished build has been replaced by the folder check, so running must not be used from
    // here on. The task exists although its program cannot be started.
    ASSERT_TRUE(app.task);
    EXPECT_EQ(app.task->kind, "build_dir_check");
    EXPECT_TRUE(nav.checkBuildDirAnswer);
    // The chosen folder is the last argument of the check's command, passed on exactly as the
    // chooser gave it.
    EXPECT_EQ(app.task->command.back(), folder.string());
}

TEST_F(Choosers, AFolderWithABlankAtEitherEndIsRefused) {
    for (const std::string& name : {std::string(" games"), std::string("games "),
                                    std::string("games\t"), std::string("\tgames")}) {
        SCOPED_TRACE("\"" + name + "\"");
        // A leading blank needs a relative path: joined to the temporary folder it would sit in
        // the middle of the path, where blanks are allowed. The names with a blank at the end can
        // be joined as usual.
        const fs::path folder =
            name.front() == ' ' || name.front() == '\t' ? fs::path(name) : tmp.path / name;
        zenityAnswers(folder.string());
        app.task.reset();
        screens::resetNavigation(app, {});
        screens::chooseBuildDir(tmp.path);
        screens::runPendingAction();
        EXPECT_FALSE(app.task);
        EXPECT_FALSE(nav.checkBuildDirAnswer);
        ASSERT_EQ(nav.toasts.size(), 1u);
        EXPECT_EQ(nav.toasts[0].text,
                  "The folder's path begins or ends with a blank, which the launcher cannot keep; "
                  "rename the folder or choose another one.");
    }
    // A blank inside the name is fine.
    zenityAnswers((tmp.path / "my games").string());
    // Clears the toast the last refused name left, so the empty list below speaks for this choice
    // alone.
    screens::resetNavigation(app, {});
    screens::chooseBuildDir(tmp.path);
    screens::runPendingAction();
    ASSERT_TRUE(app.task);
    EXPECT_EQ(app.task->kind, "build_dir_check");
    EXPECT_TRUE(nav.toasts.empty());
}

// On an App without a task, "task" and "dialog:cancel" first put the demo
// build in, running, so the task screen and the stop dialog have a build to
// show.
TEST_F(Nav, ScreensThatNeedATaskGiveAnAppWithoutOneTheDemoBuild) {
    struct Row {
        const char* spec;
        // "task" forces its root, while "dialog:cancel" leaves it at -1 and relies on the rule
        // that a running build takes the screen. Both therefore end on the task root after the
        // frame.
        int root, dialog;
    } const rows[] = {{"task", Root::Task, Dialog::None}, {"dialog:cancel", -1, Dialog::StopTask}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.spec);
        app.task.reset();
        screens::forcedRoot = -1;
        screens::resetNavigation(app, {});
        screens::openScreen(app, row.spec);
        ASSERT_TRUE(app.task);
        EXPECT_EQ(app.task->kind, "build");
        EXPECT_EQ(app.task->title, "Building the game");
        EXPECT_FALSE(app.task->done);
        // The stages are what set the demo build apart from a bare task: the task screen has steps
        // to list.
        EXPECT_FALSE(app.task->stages.empty());
        EXPECT_EQ(screens::forcedRoot, row.root);
        EXPECT_EQ(nav.dialog, row.dialog);
        frame();
        EXPECT_EQ(nav.root, Root::Task);  // a running build takes the screen
    }
}

}  // namespace
