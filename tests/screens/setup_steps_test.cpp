// The setup wizard's pages on an App filled by each test: which buttons are
// there and enabled, which one Enter presses and when it must not, what a
// press changes, the notices' heights and the reports that must not break a
// frame. Frames run through the toolkit as the shell runs them; buttons are
// found by their ids under the page's scope and pressed through the
// keyboard focus, as a keyboard user would.
#include "i18n/i18n.h"
#include "launcher/app.h"
#include "launcher/failure_reasons.h"
#include "screens/nav.h"
#include "screens/screens_internal.h"
#include "screens/setup.h"
#include "screens/status.h"
#include "tests/screens/screen_world.h"
#include "ui/palette.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>

namespace fs = std::filesystem;

namespace {

using launcher::App;
using launcher::Json;
using screens::SetupStep;
using screentest::World;

constexpr const char* kReady =
    R"({"cpu":{"ok":true,"message":"AMD EPYC with SSE4.2"},)"
    R"("compiler":{"ok":true,"message":"g++ 12"},"downloads":{"ok":true,"message":"none"},)"
    R"("python":{"version":"3.11.2"},"memory":{"ok":true,"message":"31 GB"},)"
    R"("folder":{"warnings":[],"free_bytes":53687091200,"need_bytes":3221225472},)"
    R"("build":{"built":false,"current":false}})";
constexpr const char* kNoCompiler =
    R"({"cpu":{"ok":true,"message":"AMD EPYC with SSE4.2"},)"
    R"("compiler":{"ok":false,"code":"missing_packages","message":"No C++ compiler",)"
    R"("command":"apt-get install -y g++"},"downloads":{"ok":true},"memory":{"ok":true},)"
    R"("build":{"built":false}})";
// The compiler is there but the libraries are not, and nothing is built.
constexpr const char* kNoLibraries =
    R"({"cpu":{"ok":true},"compiler":{"ok":true,"message":"g++ 12"},)"
    R"("downloads":{"ok":false,"message":""},"memory":{"ok":true},"build":{"built":false}})";
constexpr const char* kOldCpu =
    R"({"cpu":{"ok":false,"message":"Pentium 4 has no SSE4.2"},"compiler":{"ok":true},)"
    R"("downloads":{"ok":true},"memory":{"ok":true}})";
constexpr const char* kCurrent =
    R"({"compiler":{"ok":true},"downloads":{"ok":true},"memory":{"ok":true},)"
    R"("build":{"built":true,"current":true,"info":{"opt":"none","time":0}}})";

// The catalogue reads HBT_I18N_DUMP once, on its first lookup: set before
// any test runs, so the Spanish test below sees every untranslated text.
const fs::path kDumpPath = screentest::untranslatedDumpFile("setup");
const fs::path& dumpPath() {
    return kDumpPath;
}

class SetupSteps : public ::testing::Test {
protected:
    static constexpr float kWidth = screentest::World::kWidth;
    static constexpr float kHeight = screentest::World::kHeight;

    void SetUp() override {
        screentest::World::useFonts();
        ASSERT_TRUE(world.ready());
        fs::create_directories(app.buildDir);
        app.python = "/usr/bin/python3";
        screens::nav.root = screens::Root::Setup;  // entered long ago: no entrance fade
        screens::nav.rootChangedAt = -10;
        screens::wizardLastFrame = 0;
    }

    // A finished check with this report ("" for none: the check failed).
    void report(const char* json) {
        app.doctorDone = true;
        app.doctorRunning = false;
        app.doctorFromCache = false;
        app.doctor = json && *json ? Json::parse(json) : Json{};
    }
    void verifiedDisc() {
        app.discChecked = true;
        app.disc.ok = true;
        app.disc.code = "ok";
        app.isoPath = root / "DEMO.iso";
    }
    void runningTask(const char* kind) {
        app.task = std::make_unique<launcher::Task>();
        app.task->kind = kind;
    }

    // A step page across the content area, and the whole wizard.
    std::function<void()> pageOf(int step) {
        return [this, step] { screens::drawSetupStep(app, step, {0, 0}, {kWidth, kHeight}); };
    }
    void page(int step) { world.frame(pageOf(step)); }
    void wizard() {
        world.frame([] { screens::drawSetup({0, 0}, {kWidth, kHeight}); });
    }
    static void press(platform::KeyCode key) { screentest::World::press(key); }

    // The pages draw under their step's id scope (`step` -1: the wizard's
    // own), so a label can be on two pages while one slides out.
    static ui::Id idOn(int step, const char* label, const char* inside = nullptr) {
        if (step >= 0) ui::pushId(step);
        if (inside) ui::pushId(inside);
        const ui::Id id = ui::idOf(label);
        if (inside) ui::popId();
        if (step >= 0) ui::popId();
        return id;
    }
    // The widget's record in the last frame, or null.
    static const ui::ItemRecord* record(int step, const char* label, const char* inside = nullptr) {
        const ui::Id id = idOn(step, label, inside);
        for (const ui::ItemRecord& r : ui::itemLog.items)
            if (r.id == id) return &r;
        return nullptr;
    }
    static bool shown(int step, const char* label, const char* inside = nullptr) {
        return record(step, label, inside) != nullptr;
    }
    static bool enabled(int step, const char* label, const char* inside = nullptr) {
        const ui::ItemRecord* r = record(step, label, inside);
        return r && r->enabled;
    }
    // Each label's enabled state in the last frame.
    static void expectEnabled(int step,
                              std::initializer_list<std::pair<const char*, bool>> buttons) {
        for (const auto& [label, on] : buttons) EXPECT_EQ(enabled(step, label), on) << label;
    }
    // The pointer over the widget, pressed and released, on `screen`.
    void clickOn(const std::function<void()>& screen, int step, const char* label,
                 const char* inside = nullptr) {
        const ui::ItemRecord* r = record(step, label, inside);
        ASSERT_TRUE(r && r->enabled) << label << ": " << world.labelsDrawn();
        const gfx::Box box = r->box;
        screentest::World::pointAt(box.position.x + box.size.x / 2,
                                   box.position.y + box.size.y / 2);
        world.frame(screen);
        platform::input.buttonDown[0] = platform::input.buttonPressed[0] = true;
        world.frame(screen);
        platform::input.buttonDown[0] = false;
        platform::input.buttonReleased[0] = true;
        world.frame(screen);
    }
    void click(int step, const char* label, const char* inside = nullptr) {
        clickOn(pageOf(step), step, label, inside);
    }
    // The next frame sees Space on the widget, which holds a visible focus.
    static void focusAndSpace(int step, const char* label, const char* inside = nullptr) {
        ui::ctx.focused = idOn(step, label, inside);
        ui::ctx.focusVisible = true;
        press(platform::KeyCode::Space);
    }

    screentest::World world;
    App& app = world.app;
    const fs::path& root = world.folder.root;
};

// --- Folder ---

TEST_F(SetupSteps, FolderLooksGoodWaitsForTheCheckThenMovesOn) {
    app.doctorDone = false;
    page(SetupStep::Folder);
    EXPECT_TRUE(shown(0, "Looks good"));
    EXPECT_FALSE(enabled(0, "Looks good"));
    press(platform::KeyCode::Enter);
    page(SetupStep::Folder);
    EXPECT_FALSE(screens::nav.folderAcknowledged);

    report(kReady);
    screens::nav.setupStep = SetupStep::Folder;
    press(platform::KeyCode::Enter);
    page(SetupStep::Folder);
    EXPECT_TRUE(screens::nav.folderAcknowledged);
    EXPECT_EQ(screens::nav.setupStep, SetupStep::None);
}

TEST_F(SetupSteps, FolderButtonsFollowTheFolderAndTheTasks) {
    report(kReady);
    page(SetupStep::Folder);
    EXPECT_TRUE(enabled(0, "Choose another folder"));
    EXPECT_FALSE(shown(0, "Use the default"));
    EXPECT_TRUE(enabled(0, "Open##build"));
    EXPECT_TRUE(enabled(0, "Open the folder"));

    app.buildDir = root / "elsewhere";
    fs::create_directories(app.buildDir);
    page(SetupStep::Folder);
    EXPECT_TRUE(enabled(0, "Use the default"));
    click(0, "Use the default");
    EXPECT_TRUE(screens::nav.checkBuildDirAnswer);

    app.gameRunning = true;
    page(SetupStep::Folder);
    expectEnabled(0, {{"Choose another folder", false},
                      {"Use the default", false},
                      {"Open##build", true},
                      {"Open the folder", true}});
}

// --- Disc ---

TEST_F(SetupSteps, DiscFooterByVerdictAndSearchAgainToasts) {
    report(kReady);
    page(SetupStep::Disc);
    EXPECT_TRUE(enabled(1, "Choose your .iso"));
    EXPECT_FALSE(shown(1, "Continue"));
    EXPECT_TRUE(enabled(1, "Search again"));

    // Nothing to find in the world's empty HOME and folder: one toast per press.
    click(1, "Search again");
    ASSERT_EQ(screens::nav.toasts.size(), 1u);
    EXPECT_EQ(screens::nav.toasts[0].text,
              "No Harbor Bay Tales .iso in Downloads, Desktop, Documents or this folder.");
    EXPECT_EQ(screens::nav.toasts[0].colour, ui::palette.warning);
    page(SetupStep::Disc);
    EXPECT_EQ(screens::nav.toasts.size(), 1u);

    verifiedDisc();
    screens::nav.setupStep = SetupStep::Disc;
    page(SetupStep::Disc);
    EXPECT_TRUE(enabled(1, "Continue"));
    EXPECT_TRUE(enabled(1, "Choose another"));
    EXPECT_FALSE(shown(1, "Choose your .iso"));
    press(platform::KeyCode::Enter);
    page(SetupStep::Disc);
    EXPECT_EQ(screens::nav.setupStep, SetupStep::None);
}

// The drag amount eases in while a file is over the window and snaps with
// motion off; the zone keeps asking for frames while the drag lasts.
TEST_F(SetupSteps, DropZoneFollowsTheDrag) {
    const ui::Id zone = idOn(1, "#dropzone");
    platform::input.dragOver = true;
    page(SetupStep::Disc);
    const float first = ui::ctx.widgetStates[zone].value;
    EXPECT_GT(first, 0);
    EXPECT_LT(first, 1);
    for (int i = 0; i < 60; ++i) {
        platform::input.dragOver = true;
        page(SetupStep::Disc);
    }
    EXPECT_FLOAT_EQ(ui::ctx.widgetStates[zone].value, 1);
    EXPECT_TRUE(ui::ctx.animating);
    platform::input.dragOver = false;
    platform::input.reduceMotion = true;
    page(SetupStep::Disc);
    EXPECT_FLOAT_EQ(ui::ctx.widgetStates[zone].value, 0);
}

// --- Build tools ---

struct ToolsCase {
    const char* name;
    const char* report;
    bool fromCache;
    bool install;  // Install packages and Install in a terminal shown
    bool continueOn;
};

TEST_F(SetupSteps, ToolsFooterByReport) {
    const ToolsCase cases[] = {
        {"ready", kReady, false, false, true},
        {"no compiler: install, Enter installs", kNoCompiler, false, true, false},
        // With the compiler there and the libraries missing, the automatic
        // choice comes back to this step: Continue would lead nowhere.
        {"compiler but no libraries", kNoLibraries, false, false, false},
        {"processor too old", kOldCpu, false, false, false},
        {"cached report only", kNoCompiler, true, false, false},
    };
    for (const ToolsCase& c : cases) {
        SCOPED_TRACE(c.name);
        report(c.report);
        app.doctorFromCache = app.doctorRunning = c.fromCache;
        page(SetupStep::BuildTools);
        EXPECT_EQ(shown(2, "Install packages"), c.install);
        EXPECT_EQ(enabled(2, "Install in a terminal"), c.install);
        EXPECT_EQ(shown(2, "Continue"), !c.install);
        EXPECT_EQ(enabled(2, "Continue"), c.continueOn);
        EXPECT_EQ(enabled(2, c.fromCache ? "Checking..." : "Check again"), !c.fromCache);
    }
}

TEST_F(SetupSteps, ToolsInstallIsDisabledWhileATaskRuns) {
    report(kNoCompiler);
    runningTask("backup");
    page(SetupStep::BuildTools);
    EXPECT_TRUE(shown(2, "Install packages"));
    expectEnabled(
        2, {{"Install packages", false}, {"Install in a terminal", false}, {"Check again", true}});
}

// A check started again after one that gave no report: no notice, no
// install, the step waits.
TEST_F(SetupSteps, CheckAgainAfterNoReportWaitsForTheAnswer) {
    report("");
    app.doctorError = "tools/doctor.py failed";
    page(SetupStep::BuildTools);
    EXPECT_TRUE(enabled(2, "Check again"));
    app.doctorRunning = true;
    for (int step : {2, 3}) {
        SCOPED_TRACE(step);
        page(step);
        EXPECT_FALSE(shown(step, "Install packages"));
        EXPECT_FALSE(enabled(step, "Continue"));
        EXPECT_FALSE(enabled(step, "Build the game"));
        EXPECT_TRUE(shown(step, "Checking..."));
        EXPECT_FALSE(enabled(step, "Checking..."));
    }
    verifiedDisc();
    page(SetupStep::Game);
    EXPECT_FALSE(enabled(3, "Build the game"));
}

// --- Game ---

TEST_F(SetupSteps, GameButtonByBuildStateDiscAndTask) {
    report(kCurrent);
    page(SetupStep::Game);
    EXPECT_TRUE(shown(3, "Build again"));
    EXPECT_FALSE(enabled(3, "Build again"));  // no disc

    verifiedDisc();
    page(SetupStep::Game);
    EXPECT_TRUE(enabled(3, "Build again"));
    EXPECT_TRUE(enabled(3, "Fastest game", "#opt"));

    report(R"({"build":{"built":true,"reasons":["a","b","c"]}})");
    page(SetupStep::Game);
    EXPECT_TRUE(enabled(3, "Update the build"));

    runningTask("backup");
    page(SetupStep::Game);
    EXPECT_FALSE(enabled(3, "Update the build"));
    EXPECT_FALSE(enabled(3, "Fastest game", "#opt"));
    EXPECT_TRUE(enabled(3, "Check again"));

    app.task.reset();
    app.doctorFromCache = app.doctorRunning = true;
    page(SetupStep::Game);
    EXPECT_FALSE(enabled(3, "Update the build"));
}

TEST_F(SetupSteps, GameTypeIsSavedAndFollowsTheBuildUntilChosen) {
    report(kCurrent);
    verifiedDisc();
    const ui::Id track = idOn(3, "#track", "#opt");
    page(SetupStep::Game);
    // Empty opt, a build made with "none": shown without a write.
    EXPECT_FLOAT_EQ(ui::ctx.widgetStates[track].spring.target, 1);
    EXPECT_TRUE(app.opt.empty());
    EXPECT_FALSE(fs::exists(app.buildDir / "launcher.ini"));

    click(3, "Fastest game", "#opt");
    EXPECT_EQ(app.opt, "pgo");
    std::ifstream ini(app.buildDir / "launcher.ini");
    std::string text((std::istreambuf_iterator<char>(ini)), {});
    EXPECT_NE(text.find("opt=pgo\n"), std::string::npos);
    page(SetupStep::Game);
    EXPECT_FLOAT_EQ(ui::ctx.widgetStates[track].spring.target, 2);
}

// launcher.ini cannot be written: the choice still holds for this run.
TEST_F(SetupSteps, GameTypeHoldsWhenTheSettingsCannotBeWritten) {
    report(kCurrent);
    app.opt = "lto";
    fs::create_directories(app.buildDir / "launcher.ini");  // a folder in the file's way
    page(SetupStep::Game);
    click(3, "Quick to build", "#opt");
    EXPECT_EQ(app.opt, "none");
    EXPECT_TRUE(fs::is_directory(app.buildDir / "launcher.ini"));
    // The write's reason in one danger toast.
    ASSERT_EQ(screens::nav.toasts.size(), 1u);
    EXPECT_EQ(screens::nav.toasts[0].text.rfind("Could not save the settings: ", 0), 0u)
        << screens::nav.toasts[0].text;
    EXPECT_EQ(screens::nav.toasts[0].colour, ui::palette.danger);
}

// --- the default button's rule ---

TEST_F(SetupSteps, EnterPressesTheDefaultOnlyOnTheTopLayerWithoutAFocusRing) {
    report(kReady);
    verifiedDisc();
    screens::nav.setupStep = SetupStep::Disc;

    // A sheet drawn on top in the previous frame takes Enter.
    world.frame([&] {
        screens::drawSetupStep(app, 1, {0, 0}, {kWidth, kHeight});
        ui::pushLayer(2, true);
        ui::popLayer();
    });
    press(platform::KeyCode::Enter);
    page(SetupStep::Disc);
    EXPECT_EQ(screens::nav.setupStep, SetupStep::Disc);

    // A visible focus ring: Enter belongs to the focused widget.
    ui::ctx.focused = idOn(1, "Search again");
    ui::ctx.focusVisible = true;
    press(platform::KeyCode::Enter);
    platform::input.dragOver = false;
    world.frame([&] { screens::drawSetupStep(app, 1, {0, 0}, {kWidth, kHeight}); });
    EXPECT_EQ(screens::nav.setupStep, SetupStep::Disc);

    // Inside a disabled region (a page sliding out).
    ui::ctx.focusVisible = false;
    press(platform::KeyCode::Enter);
    world.frame([&] {
        ui::beginDisabled();
        screens::drawSetupStep(app, 1, {0, 0}, {kWidth, kHeight});
        ui::endDisabled();
    });
    EXPECT_EQ(screens::nav.setupStep, SetupStep::Disc);

    press(platform::KeyCode::Enter);
    page(SetupStep::Disc);
    EXPECT_EQ(screens::nav.setupStep, SetupStep::None);
}

// --- the frame: Close##setup, the slide, the rail ---

struct CloseCase {
    const char* name;
    const char* report;  // null: no answer yet; "": the check failed
    bool shown;
};

TEST_F(SetupSteps, CloseFollowsItsRule) {
    const CloseCase cases[] = {
        {"next step tools", R"({"next":"tools"})", false},
        {"processor too old", R"({"next":"build","cpu":{"ok":false},"build":{"built":true}})",
         false},
        {"nothing built", R"({"next":"build","build":{"built":false}})", false},
        {"built but stale", R"({"next":"build","build":{"built":true}})", true},
        {"playable", R"({"next":"play"})", true},
        {"no answer yet", nullptr, true},
        {"check failed", "", true},
    };
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.name);
        app.doctorDone = c.report != nullptr;
        app.doctorRunning = false;
        app.doctor = c.report && *c.report ? Json::parse(c.report) : Json{};
        verifiedDisc();
        screens::nav.setupForced = true;
        page(SetupStep::Game);
        EXPECT_EQ(shown(-1, "Close##setup"), c.shown);
    }
    // Not without a verified disc, nor when setup was not opened from Home.
    report(R"({"next":"play"})");
    app.disc.ok = false;
    page(SetupStep::Game);
    EXPECT_FALSE(shown(-1, "Close##setup"));
    verifiedDisc();
    screens::nav.setupForced = false;
    page(SetupStep::Game);
    EXPECT_FALSE(shown(-1, "Close##setup"));

    screens::nav.setupForced = true;
    screens::nav.setupStep = SetupStep::Game;
    page(SetupStep::Game);
    clickOn(pageOf(SetupStep::Game), -1, "Close##setup");
    EXPECT_FALSE(screens::nav.setupForced);
    EXPECT_EQ(screens::nav.setupStep, SetupStep::None);
}

TEST_F(SetupSteps, VerifyingTheDiscHoldsThenSlidesAndTheOutgoingPageTakesNoInput) {
    report(kReady);
    screens::nav.setupPage = SetupStep::Disc;
    wizard();
    EXPECT_EQ(screens::nav.setupPage, SetupStep::Disc);

    verifiedDisc();
    double start = ui::ctx.animClock;
    while (ui::ctx.animClock - start < 0.85) {
        wizard();
        ASSERT_EQ(screens::nav.setupPage, SetupStep::Disc);
    }
    while (screens::nav.setupPage == SetupStep::Disc && ui::ctx.animClock - start < 2) wizard();
    EXPECT_EQ(screens::nav.setupPage, SetupStep::Game);
    EXPECT_EQ(screens::nav.previousSetupPage, SetupStep::Disc);
    EXPECT_EQ(screens::wizardSlideDirection, 1);

    // Mid-slide: the Disc page's Continue takes nothing, the Game page's
    // button does.
    EXPECT_FALSE(enabled(1, "Continue"));
    EXPECT_TRUE(enabled(3, "Build the game"));
    focusAndSpace(1, "Continue");
    screens::nav.setupStep = SetupStep::Game;
    wizard();
    EXPECT_EQ(screens::nav.setupStep, SetupStep::Game);
}

TEST_F(SetupSteps, ComingBackFromHomeShowsTheTargetAtOnce) {
    report(kReady);
    verifiedDisc();
    screens::nav.setupPage = SetupStep::Disc;
    for (int i = 0; i < 3; ++i) page(SetupStep::Disc);  // other screens meanwhile
    wizard();
    EXPECT_EQ(screens::nav.setupPage, SetupStep::Game);
    EXPECT_EQ(screens::nav.previousSetupPage, -1);
    EXPECT_DOUBLE_EQ(screens::nav.stepDoneAt, -1);
}

TEST_F(SetupSteps, RailClickOnFolderAcknowledgesIt) {
    report(kReady);
    verifiedDisc();
    wizard();
    ui::ctx.focused = ui::idOf("#railstep", 0);
    ui::ctx.focusVisible = true;
    press(platform::KeyCode::Space);
    wizard();
    EXPECT_EQ(screens::nav.setupStep, SetupStep::Folder);
    EXPECT_TRUE(screens::nav.folderAcknowledged);
    wizard();
    EXPECT_EQ(screens::nav.setupPage, SetupStep::Folder);
}

// --- notices ---

TEST_F(SetupSteps, NoticeBoxHeight) {
    for (float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        float emptyY = 10, bodyY = 10;
        world.frame([&] {
            ui::ctx.scale = scale;
            screens::noticeBox(emptyY, ui::palette.warning, "Worth fixing", "", {0, 0}, {600, 0});
            screens::noticeBox(bodyY, ui::palette.warning, "Worth fixing", "Only 1.0 GB free.",
                               {0, 0}, {600, 0});
        });
        EXPECT_FLOAT_EQ(emptyY - 10, (56 + 12) * scale);
        EXPECT_FLOAT_EQ(bodyY - emptyY, std::ceil(14.5f * scale * 1.45f));
    }
    ui::ctx.scale = 1;
}

// --- outside input that must not break a frame ---

TEST_F(SetupSteps, BadReportsAndHugeTextsDrawEveryStep) {
    std::string warnings = R"({"folder":{"warnings":[)";
    for (int i = 0; i < 300; ++i) warnings += std::string(i ? "," : "") + R"({"message":"w"})";
    warnings += "]}}";
    const std::string mistyped[] = {
        R"({"cpu":"x","compiler":[],"downloads":null,"python":7,"memory":"m","folder":[1],)"
        R"("build":"b"})",
        R"({"cpu":{"ok":"yes","message":[]},"compiler":{"ok":1,"code":{},"message":null,)"
        R"("command":5},"downloads":{"ok":[],"bundled":"y","message":3},"python":{"version":[],)"
        R"("bundled":1},"memory":{"ok":null,"message":{}},"folder":{"warnings":"x",)"
        R"("free_bytes":"9","need_bytes":null},"build":{"built":"y","current":1,)"
        R"("reasons":[1,null,{}],"info":[]}})",
        R"([])", R"("text")", warnings};
    app.buildDir = root / (std::string(3900, 'd') + "\nline");
    app.doctorError = std::string(1 << 20, 'e');
    for (const std::string& json : mistyped) {
        app.doctorDone = true;
        app.doctor = Json::parse(json);
        for (int step = 0; step < 4; ++step) page(step);
        wizard();
    }
    report("");
    for (int step = 0; step < 4; ++step) page(step);
    // Below the smallest window.
    for (float side : {0.0f, 1.0f, 40.0f})
        world.frame([&] { screens::drawSetup({0, 0}, {side, side}); });
}

// --- what the pictures show (draw-list probes) ---

TEST_F(SetupSteps, RailFillHighlightZoneBorderAndBadge) {
    report(kReady);
    verifiedDisc();
    screens::nav.setupStep = SetupStep::Disc;
    wizard();
    wizard();
    const ui::Palette& p = ui::palette;
    // The fill between Folder and Disc is a gradient from success.
    bool fill = false;
    for (const gfx::Instance& i : gfx::drawList.main)
        fill |= i.kind == gfx::InstanceKind::Rect && i.color0 == p.success &&
                i.color1 != p.success && i.rect[3] - i.rect[1] < 3;
    EXPECT_TRUE(fill);
    // The highlight under the shown step: an accent quad around the Disc chip's centre.
    float quadX = -1;
    for (const gfx::Instance& i : gfx::drawList.main)
        if (i.kind == gfx::InstanceKind::Quad && i.color0 == p.accent)
            quadX = (i.rect[0] + i.rect[2]) / 2;
    const float contentX = 40 + (kWidth - 80 - std::min(800.0f, kWidth - 80)) / 2;
    const float spacing = (std::min(800.0f, kWidth - 80) - 80) / 3;
    EXPECT_NEAR(quadX, contentX + 40 + spacing, 12);
    // The verified zone's border at rest: success at alpha 89.
    bool border = false;
    for (const gfx::Instance& i : gfx::drawList.main)
        border |=
            i.kind == gfx::InstanceKind::Rect && i.border_color == ui::withAlphaByte(p.success, 89);
    EXPECT_TRUE(border);
    // The badge at the card's top right: something centred 40 in from it.
    const float cardRight = contentX + std::min(800.0f, kWidth - 80), cardTop = 26 + 64 + 14;
    bool badge = false;
    for (const gfx::Instance& i : gfx::drawList.main)
        badge |= std::fabs((i.rect[0] + i.rect[2]) / 2 - (cardRight - 40)) < 1.5f &&
                 std::fabs((i.rect[1] + i.rect[3]) / 2 - (cardTop + 40)) < 1.5f;
    EXPECT_TRUE(badge);

    // No fill at all while the folder is not Good.
    report(R"({"folder":{"warnings":[{"message":"slow"}]}})");
    wizard();
    for (const gfx::Instance& i : gfx::drawList.main)
        EXPECT_FALSE(i.kind == gfx::InstanceKind::Rect && i.color0 == p.success &&
                     i.rect[3] - i.rect[1] < 3);
}

// Every page in Spanish on the stand-in port's own messages: what reaches the
// catalogue untranslated may only be paths, numbers, sizes and names.
TEST_F(SetupSteps, SpanishPagesLeaveOnlyPathsNumbersAndNames) {
    i18n::setLanguage(i18n::Spanish);
    const char* reports[] = {
        R"({"cpu":{"ok":false,"message":"Intel Pentium 4 has no SSE4.2, which the game needs"},)"
        R"("compiler":{"ok":false,"code":"missing_packages","command":"apt-get install -y g++",)"
        R"("message":"No C++ compiler was found (c++, g++ or clang++). Install one with: )"
        R"(apt-get install -y g++"},"downloads":{"ok":true,"message":"Nothing to download: )"
        R"(this stand-in build uses no libraries from outside"},"python":{"version":"3.11.2"},)"
        R"("memory":{"ok":false,"message":"3.8 GB: the build wants 8.0 GB; close other )"
        R"(programs while it runs"},"folder":{"warnings":[{"message":"Only 1.0 GB free on )"
        R"(that drive; a build needs about 3.0 GB."},{"message":"The folder is on a network )"
        R"(drive (nfs): the build is much slower there."}],"free_bytes":1073741824,)"
        R"("need_bytes":3221225472},"build":{"built":true,"current":false,"reasons":[)"
        R"("The port changed since the build (built from an unknown release, now 1.2.0).",)"
        R"("The build type changed (built as lto, now pgo).",)"
        R"("The game's file can't be run: build again."]}})",
        R"({"cpu":{"ok":true},"compiler":{"ok":true,"message":"g++ 12"},)"
        R"("downloads":{"ok":true,"bundled":true},"python":{"version":"3.11.2","bundled":true},)"
        R"("memory":{"ok":true,"message":"31 GB"},"build":{"built":true,"current":true,)"
        R"("info":{"opt":"pgo","time":1,"cpu":"x86-64-v3"}}})",
        R"({"compiler":{"ok":false,"code":"","command":"","message":"No C++ compiler was found )"
        R"((c++, g++ or clang++). Install your distribution's C++ compiler package."},)"
        R"("build":{"built":false,"reasons":["The game isn't built yet."]}})",
        "",
    };
    app.disc.message = "CRN: Harbor Bay Tales - USA (QXTR-60817) v1.01";
    app.isoPath = root / "DEMO.iso";
    for (const char* json : reports) {
        report(json);
        for (bool ok : {true, false}) {
            app.discChecked = true;
            app.disc.ok = ok;
            app.discAutoFound = true;
            app.disc.code = ok ? "ok" : "not_iso";
            for (int step = 0; step < 4; ++step) page(step);
            wizard();
        }
        app.doctorFromCache = app.doctorRunning = true;
        for (int step = 0; step < 4; ++step) page(step);
    }
    app.doctorDone = false;
    for (int step = 0; step < 4; ++step) page(step);
    i18n::setLanguage(i18n::English);

    std::ifstream dump(dumpPath());
    for (std::string line; std::getline(dump, line);) {
        const bool path = line.find('/') != std::string::npos;
        const bool number = !line.empty() && line.find_first_not_of("0123456789. GB") == line.npos;
        const bool name = line == "CRN: Harbor Bay Tales - USA (QXTR-60817) v1.01" ||
                          line == "DEMO.iso" || line == "g++ 12" || line == "x86-64-v3" ||
                          line == "3.11.2" || line == "apt-get install -y g++";
        EXPECT_TRUE(path || number || name) << "untranslated: " << line;
    }
}

// --- what each page shows (the text log) ---

// The first run of the last frame whose text begins with `prefix`, or null.
const text::TextRecord* textStartingWith(std::string_view prefix) {
    for (const text::TextRecord& r : text::textLog.runs)
        if (r.icon == 0 && r.text.starts_with(prefix)) return &r;
    return nullptr;
}

// The drop zone names the verdict: the pill's word and colour, the file's
// name, and the message in text2 when verified, in danger when refused.
TEST_F(SetupSteps, DiscZoneShowsTheVerdictInItsWordsAndColours) {
    report(kReady);
    page(SetupStep::Disc);
    const ui::Palette& p = ui::palette;
    EXPECT_EQ(world.text("Drop your .iso onto this window").colour, p.text);
    EXPECT_EQ(world.text("Or choose it.").colour, p.text2);

    struct Row {
        const char* code;
        bool ok, autoFound;
        const char* pill;
        std::uint32_t pillColour;
        const char* message;
        std::uint32_t messageColour;
    } const rows[] = {
        {"ok", true, false, "VERIFIED", p.success, "The disc", p.text2},
        {"ok", true, true, "VERIFIED", p.success, "The disc  -  found automatically", p.text2},
        {"not_found", false, false, "NOT FOUND", p.danger, "Why", p.danger},
        {"not_iso", false, true, "NOT AN ISO", p.danger, "Why", p.danger},
        {"not_ps2", false, false, "NOT SUPPORTED", p.danger, "Why", p.danger},
        {"other_release", false, false, "NOT SUPPORTED", p.danger, "Why", p.danger},
    };
    app.isoPath = root / "DEMO.iso";
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.code) + (r.autoFound ? ", found" : ""));
        app.discChecked = true;
        app.disc.ok = r.ok;
        app.disc.code = r.code;
        app.disc.message = r.ok ? "The disc" : "Why";
        app.discAutoFound = r.autoFound;
        page(SetupStep::Disc);
        EXPECT_EQ(world.text(r.pill).colour, r.pillColour);
        EXPECT_EQ(world.text("DEMO.iso").colour, p.text);
        EXPECT_EQ(world.text(r.message).colour, r.messageColour);
        EXPECT_FALSE(World::drew("Drop your .iso onto this window"));
    }
}

// The Build tools page by report: which notice stands above the rows, in
// which colour, and each row's message colour (danger only for a row that
// failed; memory that is short is a warning in text2).
TEST_F(SetupSteps, ToolsPageShowsTheNoticesAndRowColoursOfTheReport) {
    const ui::Palette& p = ui::palette;
    const char* const oldCpu = launcher::failureReason("cpu_unsupported").title;
    const char* const noCompiler = launcher::failureReason("missing_packages").title;
    constexpr const char* kShortMemory =
        R"({"cpu":{"ok":true,"message":"AMD EPYC"},"compiler":{"ok":true,"message":"g++ 12"},)"
        R"("downloads":{"ok":true,"message":"none"},"memory":{"ok":false,"message":"3.8 GB"}})";
    struct Row {
        const char* what;
        const char* report;
        bool cached;
        const char* notice;  // null: none
        std::uint32_t noticeColour;
        std::vector<std::pair<const char*, std::uint32_t>> messages;
    } const rows[] = {
        {"ready",
         kReady,
         false,
         nullptr,
         0,
         {{"AMD EPYC with SSE4.2", p.text2}, {"g++ 12", p.text2}, {"31 GB", p.text2}}},
        {"processor too old",
         kOldCpu,
         false,
         oldCpu,
         p.danger,
         {{"Pentium 4 has no SSE4.2", p.danger}}},
        // Checking, not failed, while only the cached report is at hand.
        {"processor too old, cached report",
         kOldCpu,
         true,
         nullptr,
         0,
         {{"Pentium 4 has no SSE4.2", p.text2}}},
        {"no compiler", kNoCompiler, false, noCompiler, p.warning, {{"Missing", p.danger}}},
        {"short of memory", kShortMemory, false, nullptr, 0, {{"3.8 GB", p.text2}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        report(r.report);
        app.doctorFromCache = app.doctorRunning = r.cached;
        page(SetupStep::BuildTools);
        EXPECT_EQ(World::drew(oldCpu), r.notice == oldCpu);
        EXPECT_EQ(World::drew(noCompiler), r.notice == noCompiler);
        if (r.notice) {
            EXPECT_EQ(world.text(r.notice).colour, p.text);
            // The notice's icon is drawn in its colour: the danger mark for danger.
            const std::uint32_t mark = r.noticeColour == p.danger ? 0xE711 : 0xE7BA;
            ASSERT_EQ(World::icons(mark).size(), 1u);
            EXPECT_EQ(World::icons(mark)[0].colour, r.noticeColour);
        }
        for (const auto& [message, colour] : r.messages) {
            EXPECT_EQ(world.text(message).colour, colour) << message;
        }
        for (const char* label : {"Compiler", "Libraries", "Python", "Memory"})
            EXPECT_EQ(world.text(label).colour, p.text) << label;
    }
}

// The Game page by build state: the pill's word and colour, the lines
// under it (a stale build's reasons as bullets in text2, then the note in
// text) and the main button's label.
TEST_F(SetupSteps, GamePageShowsTheBuildStateItsReasonsAndTheButton) {
    const ui::Palette& p = ui::palette;
    struct Row {
        const char* what;
        const char* report;
        const char* pill;
        std::uint32_t pillColour;
        std::vector<std::pair<const char*, std::uint32_t>> lines;  // prefixes
        const char* button;
    } const rows[] = {
        {"current",
         kCurrent,
         "UP TO DATE",
         p.success,
         {{"Built from this version (", p.text}},
         "Build again"},
        {"stale",
         R"({"compiler":{"ok":true},"build":{"built":true,"current":false,)"
         R"("reasons":["The port changed.",7,"The build type changed."]}})",
         "NEEDS AN UPDATE",
         p.warning,
         {{"\u2022  The port changed.", p.text2},
          {"\u2022  The build type changed.", p.text2},
          {"Updating takes minutes: only what changed is compiled again.", p.text}},
         "Update the build"},
        {"never built",
         kReady,
         "NOT BUILT YET",
         p.text2,
         {{"The first build takes", p.text}},
         "Build the game"},
    };
    verifiedDisc();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        report(r.report);
        page(SetupStep::Game);
        EXPECT_EQ(world.text(r.pill).colour, r.pillColour);
        for (const auto& [line, colour] : r.lines) {
            const text::TextRecord* drawn = textStartingWith(line);
            ASSERT_TRUE(drawn) << line << "; " << World::textsDrawn();
            EXPECT_EQ(drawn->colour, colour) << line;
        }
        EXPECT_TRUE(enabled(SetupStep::Game, r.button)) << world.labelsDrawn();
    }
    // A reason that is not a text is a bullet alone: three bullets.
    report(rows[1].report);
    page(SetupStep::Game);
    int bullets = 0;
    for (const text::TextRecord& r : text::textLog.runs) bullets += r.text.starts_with("\u2022");
    EXPECT_EQ(bullets, 3);
}

// Whether each channel of two colours differs by at most `tolerance`.
bool near(std::uint32_t a, std::uint32_t b, int tolerance) {
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > tolerance) return false;
    return true;
}

// The rail: each step's name and summary, the summary in warning for a step
// that warns and in text3 otherwise, and the shown step's words on the
// accent highlight close to onAccent (the highlight's irregular corners
// keep it a little off the chip's centre).
TEST_F(SetupSteps, RailWordsAndTheirColoursByStepState) {
    report(R"({"folder":{"warnings":[{"message":"slow"}]},"compiler":{"ok":true},)"
           R"("downloads":{"ok":true},"memory":{"ok":true}})");
    verifiedDisc();
    screens::nav.setupStep = SetupStep::Disc;
    wizard();
    wizard();
    ASSERT_EQ(screens::stepState(app, SetupStep::Folder), ui::Status::Warning);
    const ui::Palette& p = ui::palette;
    for (int step = 0; step < 4; ++step) {
        SCOPED_TRACE(step);
        const std::uint32_t name = world.text(screens::stepName(step)).colour;
        const std::uint32_t summary = world.text(screens::stepText(app, step)).colour;
        if (step == SetupStep::Disc) {
            EXPECT_TRUE(near(name, p.onAccent, 12)) << std::hex << name;
            EXPECT_TRUE(near(summary, (p.onAccent & 0x00FFFFFFu) | 224u << 24, 12))
                << std::hex << summary;
        } else {
            EXPECT_EQ(name, p.text2);
            EXPECT_EQ(summary,
                      screens::stepState(app, step) == ui::Status::Warning ? p.warning : p.text3);
        }
    }
}

// A change to a later step slides the old page out to the left and brings
// the new one in from the right; a change back slides the other way.
TEST_F(SetupSteps, PagesSlideTowardTheDirectionOfTheStep) {
    report(kReady);
    verifiedDisc();
    screens::nav.setupStep = SetupStep::Disc;
    wizard();
    wizard();
    const float discAtRest = record(SetupStep::Disc, "Continue")->box.position.x;
    screens::nav.setupStep = SetupStep::Game;
    wizard();
    wizard();
    const float gameAtRest = [&] {
        for (int i = 0; i < 60; ++i) wizard();
        return record(SetupStep::Game, "Build the game")->box.position.x;
    }();

    struct Row {
        int from, to;
        float outgoingShift, incomingShift;  // signs
    } const rows[] = {{SetupStep::Game, SetupStep::Disc, +1, -1},
                      {SetupStep::Disc, SetupStep::Game, -1, +1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.to);
        screens::nav.setupStep = r.to;
        for (int i = 0; i < 8; ++i) wizard();  // about a third of the slide
        ASSERT_EQ(screens::nav.previousSetupPage, r.from);
        const float disc = record(SetupStep::Disc, "Continue")->box.position.x - discAtRest;
        const float game = record(SetupStep::Game, "Build the game")->box.position.x - gameAtRest;
        const float outgoing = r.from == SetupStep::Disc ? disc : game;
        const float incoming = r.to == SetupStep::Disc ? disc : game;
        EXPECT_GT(outgoing * r.outgoingShift, 5) << outgoing;
        EXPECT_GT(incoming * r.incomingShift, 5) << incoming;
        for (int i = 0; i < 60; ++i) wizard();
    }
}

}  // namespace
