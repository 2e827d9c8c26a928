// Home on Apps the test fills by hand: the main action row and its note,
// the "Update the build" tooltip, Enter, the last-run panel, the cards'
// texts and clicks, the cards left out when something above reaches them,
// and windows below the smallest size.
#include "fixtures/test_files.h"
#include "gfx/draw_list.h"
#include "i18n/i18n.h"
#include "launcher/app.h"
#include "screens/nav.h"
#include "screens/screens_internal.h"
#include "screens/status.h"
#include "tests/screens/reports.h"
#include "tests/screens/screen_world.h"
#include "text/icons.h"
#include "ui/palette.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using launcher::Json;
using screens::HomeRow;
using screentest::World;
using ui::Vec2;

// The origin leaves a strip of 40 px above Home, so 40 + 660 makes a window 700 px high. Two tests
// further down work from whole windows instead and take off a strip of 44 px themselves.
constexpr Vec2 kOrigin{0, 40}, kSize{1100, 660};
// A fresh report whose next step is "play", with a current build.
constexpr const char* kPlay =
    R"({"next":"play","cpu":{"ok":true},"compiler":{"ok":true},"downloads":{"ok":true},)"
    R"("folder":{"warnings":[]},"build":{"current":true,"built":true,"info":{"opt":"lto"}}})";

// Initialised at namespace scope, so the helper is called before any test draws.
// SpanishLeavesOnlyNamesVersionsAndNumbers reads the file at this path once its drawing is done.
const fs::path kDumpPath = screentest::untranslatedDumpFile("home");
const fs::path& dumpPath() {
    return kDumpPath;
}

// GoogleTest builds a new fixture for each test, so the World and its App start anew.
// screens::nav, ui::ctx and the language are globals outside it: a test that sets the language or
// nav.demo puts it back before it ends.
class Home : public ::testing::Test {
protected:
    static void SetUpTestSuite() { World::useFonts(); }
    // A failed ASSERT here keeps the test body from running. The disc counts as found and checked
    // from the start, which the setup card's count relies on: a test that wants it missing clears
    // disc.ok itself.
    void SetUp() override {
        ASSERT_TRUE(world.ready());
        screens::nav.root = screens::Root::Home;
        app.disc.ok = app.discChecked = true;
    }
    // Puts the App in the state after a fresh check: done, not running, not from the cache. The
    // text "null" parses to a JSON null and stands for a check that ended without a report.
    // doctorError is left as it was, so tests of the error box set it as well.
    void report(const char* json) {
        app.doctor = Json::parse(json);
        app.doctorDone = true;
        app.doctorRunning = app.doctorFromCache = false;
    }
    // The size is captured by value and kOrigin is a constant, so the callback holds no reference
    // to this call's arguments. More than one frame is asked for where a result builds up over
    // time, such as a tooltip.
    void draw(int frames = 1, Vec2 size = kSize) {
        world.frames(frames, [size] { screens::drawHome(kOrigin, size); });
    }
    // Searches the items of the last drawn frame, so a draw must come first and a widget that has
    // gone is no longer found. Items are widgets with a label; plain text is looked up through the
    // text log instead.
    bool drawn(std::string_view label) const {
        for (const ui::ItemRecord& r : ui::itemLog.items)
            if (r.label == label) return true;
        return false;
    }

    // Must be declared before app: members are initialised in this order, and the reference below
    // binds to a member of this object.
    World world;
    launcher::App& app = world.app;
};

// Calls homeAction directly, without drawing. The table pins down which state wins: a running game
// gives Playing even with a good report, and a running check gives Checking even when the demo is
// stale. Only with a fresh report do the next step and the stale demo choose between Play,
// PlayAndUpdate and ContinueSetup.
TEST_F(Home, MainActionRowByTheCheckAndTheNextStep) {
    struct Case {
        const char* name;
        const char* doctor;  // null: no report
        bool done, running, cached, gameRunning;
        const char* demo;
        HomeRow row;
        bool note, danger;
    } cases[] = {
        {"no check yet", nullptr, false, true, false, false, "", HomeRow::Checking, false, false},
        {"cached report", kPlay, true, true, true, false, "", HomeRow::Checking, true, false},
        // A check run again after one that gave no report has no result yet.
        {"rerun after no report", nullptr, true, true, false, false, "", HomeRow::Checking, false,
         false},
        {"play", kPlay, true, false, false, false, "", HomeRow::Play, true, false},
        {"build", R"({"next":"build","build":{"built":true,"info":{"opt":"none"}}})", true, false,
         false, false, "", HomeRow::PlayAndUpdate, true, false},
        {"stale demo", kPlay, true, false, false, false, "stale", HomeRow::PlayAndUpdate, true,
         false},
        {"stale demo, cached", kPlay, true, true, true, false, "stale", HomeRow::Checking, true,
         false},
        {"tools", R"({"next":"tools"})", true, false, false, false, "", HomeRow::ContinueSetup,
         false, false},
        {"no report", nullptr, true, false, false, false, "", HomeRow::CheckAgain, true, true},
        {"playing", kPlay, true, false, false, true, "", HomeRow::Playing, true, false},
    };
    // Each pass sets all five App fields that the table varies, so no case inherits a flag from
    // the one before.
    for (const Case& c : cases) {
        app.doctor = c.doctor ? Json::parse(c.doctor) : Json{};
        app.doctorDone = c.done;
        app.doctorRunning = c.running;
        app.doctorFromCache = c.cached;
        app.gameRunning = c.gameRunning;
        // The demo state goes in as an argument here; the tests that draw set it through
        // screens::nav.demo.
        const screens::HomeAction a = screens::homeAction(app, c.demo);
        EXPECT_EQ(a.row, c.row) << c.name;
        // Only the presence of a note is compared, not its words. The "tools" report has no build
        // entry and gives no note, while a missing report gives one in the danger colour.
        EXPECT_EQ(!a.note.empty(), c.note) << c.name;
        EXPECT_EQ(a.noteDanger, c.danger) << c.name;
    }
    app.gameRunning = false;
}

// The same decisions as drawn widgets. While a check runs, Play stays on screen but disabled, so
// the row keeps its button. "Update the build" is a second button beside Play, and it is absent,
// not disabled, when the next step is not a build.
TEST_F(Home, TheRowsButtons) {
    struct Case {
        const char* name;
        const char* doctor;
        bool done, running;
        const char* button;
        bool enabled, update;
    } cases[] = {
        {"checking", nullptr, false, true, "Play", false, false},
        {"rerun after no report", nullptr, true, true, "Play", false, false},
        {"play", kPlay, true, false, "Play", true, false},
        {"build", R"({"next":"build"})", true, false, "Play", true, true},
        {"tools", R"({"next":"tools"})", true, false, "Continue setup", true, false},
        {"no report", nullptr, true, false, "Check again", true, false},
    };
    for (const Case& c : cases) {
        app.doctor = c.doctor ? Json::parse(c.doctor) : Json{};
        app.doctorDone = c.done;
        app.doctorRunning = c.running;
        app.doctorFromCache = false;
        draw();
        SCOPED_TRACE(c.name);
        EXPECT_EQ(world.item(c.button).enabled, c.enabled);
        EXPECT_EQ(drawn("Update the build"), c.update);
    }
}

// Only the first reason is used, with its first letter raised: "the disc changed" becomes "The
// disc changed", and "3 files changed" stays as it is. An empty list, a number in the list or a
// string in place of the list falls back to the general sentence. A stale demo brings a reason of
// its own though the report gives none.
TEST_F(Home, UpdateTooltipNamesTheFirstReasonWithACapital) {
    struct Case {
        const char* doctor;
        const char* demo;
        const char* tooltip;
    } cases[] = {
        {R"({"next":"build","build":{"reasons":["the disc changed","x"]}})", "",
         "The disc changed: updating builds the game again."},
        {R"({"next":"build","build":{"reasons":["3 files changed"]}})", "",
         "3 files changed: updating builds the game again."},
        {R"({"next":"build","build":{"reasons":[]}})", "", "A newer build is ready to make."},
        {R"({"next":"build","build":{"reasons":[7]}})", "", "A newer build is ready to make."},
        {R"({"next":"build","build":{"reasons":"the disc changed"}})", "",
         "A newer build is ready to make."},
        {kPlay, "stale",
         "The source changed since the last build: updating builds the game again."},
    };
    for (const Case& c : cases) {
        report(c.doctor);
        screens::nav.demo = c.demo;
        draw();
        // Kept as a copy, since the draws below fill the item log again and the box is needed
        // after it was first logged.
        const ui::ItemRecord update = world.item("Update the build");
        // 5 px inside the top left corner, so the pointer is on the button whatever its width.
        World::pointAt(update.box.position.x + 5, update.box.position.y + 5);
        draw(3);
        EXPECT_EQ(ui::ctx.tooltip.text, c.tooltip) << c.doctor;
        // The point 0, 0 lies above Home's area, which begins at y = 40. The two frames without
        // hover let the tooltip go before the next case, so its text can't be taken for the next
        // one's.
        World::pointAt(0, 0);
        draw(2);
    }
    screens::nav.demo.clear();
}

// The finished task stays in app.task, so the button has to look at its done flag and not just at
// whether a task exists.
TEST_F(Home, UpdateTheBuildWaitsForARunningTask) {
    report(R"({"next":"build"})");
    app.task = std::make_unique<launcher::Task>();
    app.task->kind = "backup";
    draw();
    EXPECT_FALSE(world.item("Update the build").enabled);
    app.task->done = true;
    draw();
    EXPECT_TRUE(world.item("Update the build").enabled);
}

// Enter is Home's shortcut for Play, but a visible focus ring on another widget takes the key
// first. The toasts tell the two apart, since starting a game that isn't built leaves a message.
TEST_F(Home, EnterPlaysUnlessAFocusRingShows) {
    report(kPlay);
    draw();
    // The ring on another widget than Play.
    for (int i = 0; i < 6 && (!ui::ctx.focusVisible || ui::ctx.focused == world.item("Play").id);
         ++i) {
        // A key press is taken up by the next drawn frame, so each Tab needs its draw. Six presses
        // at most keep the loop finite; the assertions after it stop the test if the ring never
        // reached another widget.
        World::press(platform::KeyCode::Tab);
        draw();
    }
    ASSERT_TRUE(ui::ctx.focusVisible);
    ASSERT_NE(ui::ctx.focused, world.item("Play").id);
    World::press(platform::KeyCode::Enter);
    draw();
    EXPECT_TRUE(screens::nav.toasts.empty());
    // Without the ring Enter plays: no game is built here, so its failure is a toast.
    ui::ctx.focusVisible = false;
    World::press(platform::KeyCode::Enter);
    draw();
    EXPECT_FALSE(screens::nav.toasts.empty());
}

TEST_F(Home, ContinueSetupOpensTheWizardAtItsOwnStep) {
    report(R"({"next":"tools"})");
    // The step and the sheet start at values the button has to clear. Left at None, they would
    // pass the checks below even if the click reset nothing.
    screens::nav.setupStep = screens::SetupStep::Disc;
    screens::nav.sheet = screens::Sheet::Help;
    draw();
    // The click is given its own drawing callback because pressing and releasing take effect only
    // in frames drawn in between.
    ASSERT_TRUE(world.click("Continue setup", [] { screens::drawHome(kOrigin, kSize); }));
    EXPECT_TRUE(screens::nav.setupForced);
    EXPECT_EQ(screens::nav.setupStep, screens::SetupStep::None);
    EXPECT_EQ(screens::nav.sheet, screens::Sheet::None);
}

TEST_F(Home, TheCardsOpenTheirScreens) {
    report(kPlay);
    // Thirty frames first, so the clicks aim at cards that have had time to settle.
    draw(30);
    ASSERT_TRUE(world.click("#card-saves", [] { screens::drawHome(kOrigin, kSize); }));
    EXPECT_EQ(screens::nav.sheet, screens::Sheet::Saves);
    // Opening Saves from its card only shows the sheet; it doesn't ask for the list of backups.
    EXPECT_FALSE(screens::nav.backupListRequested);
    ASSERT_TRUE(world.click("#card-updates", [] { screens::drawHome(kOrigin, kSize); }));
    EXPECT_EQ(screens::nav.sheet, screens::Sheet::Settings);
    // Settings is still open from the click before, so this also shows that the setup card closes
    // an open sheet when it forces the wizard.
    ASSERT_TRUE(world.click("#card-setup", [] { screens::drawHome(kOrigin, kSize); }));
    EXPECT_TRUE(screens::nav.setupForced);
    EXPECT_EQ(screens::nav.sheet, screens::Sheet::None);
}

// The card folds the report's entries and the disc into four steps. The second report has no build
// entry, which leaves 3 of 4 ready; clearing disc.ok takes one more away and leaves 2.
TEST_F(Home, SetupCardCountsTheReadySteps) {
    report(screentest::kReady);
    screens::HomeCardText c = screens::setupCardText(app);
    EXPECT_EQ(c.subtitle, "Everything is ready");
    // Zero means no dot on the card.
    EXPECT_EQ(c.dot, 0u);
    report(R"({"cpu":{"ok":true},"compiler":{"ok":true},"downloads":{"ok":true},)"
           R"("memory":{"ok":true},"folder":{"warnings":[],"free_bytes":53687091200}})");
    c = screens::setupCardText(app);
    EXPECT_EQ(c.subtitle, "3 of 4 steps ready  ·  Not built yet");
    EXPECT_EQ(c.dot, ui::palette.warning);
    app.disc.ok = false;
    c = screens::setupCardText(app);
    EXPECT_EQ(c.subtitle, "2 of 4 steps ready  ·  Not built yet");
    EXPECT_EQ(c.title, "Setup");
}

// Both cards must stand results of the wrong shape. Backups that are null, empty or not a list
// give the default sentence. A name or version that is not a string comes out as empty text, hence
// "Last backup " and "Version  is available", and "newer" counts only as a JSON true, not as the
// string "true".
TEST_F(Home, SavesAndUpdatesCardsFromTheirResults) {
    struct Saves {
        const char* backups;
        const char* subtitle;
    } saves[] = {
        {"null", "Your memory card, backed up on demand"},
        {"[]", "Your memory card, backed up on demand"},
        {R"({"name":"x"})", "Your memory card, backed up on demand"},
        {R"([{"name":"2026-05-01 20.15"}])", "Last backup 2026-05-01 20.15"},
        {R"([{"name":3}])", "Last backup "},
    };
    for (const Saves& c : saves) {
        app.backups = Json::parse(c.backups);
        EXPECT_EQ(screens::savesCardText(app).subtitle, c.subtitle) << c.backups;
    }
    struct Updates {
        const char* installed;
        const char* check;
        const char* title;
        const char* subtitle;
        std::uint32_t icon;
        // A pointer to the palette's member rather than a colour, so each case names its entry and
        // the value is read from the palette when it is compared.
        std::uint32_t ui::Palette::*dot;  // null: none
    } updates[] = {
        {"", "null", "Updates", "Version 1.4.2", text::icon::Sync, nullptr},
        {"", R"({"newer":true,"latest":"1.5.0"})", "Update available", "Version 1.5.0 is available",
         text::icon::Download, &ui::Palette::accent},
        {"", R"({"newer":"true","latest":"1.5.0"})", "Updates", "Version 1.4.2", text::icon::Sync,
         nullptr},
        {"", R"({"newer":true,"latest":3})", "Update available", "Version  is available",
         text::icon::Download, &ui::Palette::accent},
        // Installed beats newer.
        {"1.5.0", R"({"newer":true,"latest":"1.6.0"})", "Restart to finish",
         "Version 1.5.0 is installed", text::icon::Refresh, &ui::Palette::success},
    };
    app.version = "1.4.2";
    for (const Updates& c : updates) {
        app.installedVersion = c.installed;
        app.updateCheck = Json::parse(c.check);
        const screens::HomeCardText card = screens::updatesCardText(app);
        EXPECT_EQ(card.title, c.title) << c.check;
        EXPECT_EQ(card.subtitle, c.subtitle) << c.check;
        EXPECT_EQ(card.icon, c.icon) << c.check;
        EXPECT_EQ(card.dot, c.dot ? ui::palette.*c.dot : 0u) << c.check;
    }
}

// The accented letters are two bytes in UTF-8, and the capital is 0x20 lower in the second one:
// "ó" is C3 B3 and "Ó" is C3 93. This holds from C3 A0 to C3 BE except for the division sign at C3
// B7. "ÿ" at C3 BF is left alone because its capital lies outside this block.
TEST(HomeCardTitle, CapitalsOfAsciiAndAccentedLatinLetters) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"abcxyz", "ABCXYZ"},
        {"Saves 2", "SAVES 2"},
        {"actualización", "ACTUALIZACIÓN"},
        {"\xC3\xA0\xC3\xBE", "\xC3\x80\xC3\x9E"},  // the ends of the lowered range
        {"\xC3\xB7", "\xC3\xB7"},                  // the division sign stays
        {"\xC3\xBF", "\xC3\xBF"},                  // past the range
        {"\xC3\x9F", "\xC3\x9F"},                  // before it
        {"x\xC3", "X\xC3"},                        // a sequence cut short
        {"ñandú", "ÑANDÚ"},
        {"", ""},
    };
    // The input is made printable for the failure message, as one case ends in the middle of a
    // UTF-8 sequence.
    for (const Case& c : cases)
        EXPECT_EQ(screens::cardTitleCaps(c.in), c.out) << screentest::printable(c.in);
}

// The panel needs an ended game with a status other than zero, no dismissal and no game running.
// Each condition is turned off by itself while the others hold.
TEST_F(Home, LastRunPanelUntilDismissedAndWhileNotPlaying) {
    report(kPlay);
    app.gameEnded = true;
    app.gameExitStatus = 0;
    draw();
    EXPECT_FALSE(drawn("Dismiss"));
    app.gameExitStatus = 5;
    draw();
    EXPECT_TRUE(drawn("Open the log"));
    ASSERT_TRUE(world.click("Dismiss", [] { screens::drawHome(kOrigin, kSize); }));
    EXPECT_TRUE(screens::nav.gameErrorDismissed);
    draw();
    EXPECT_FALSE(drawn("Dismiss"));
    // The dismissal is taken back first, so that the running game alone is what hides the panel in
    // the next frame.
    screens::nav.gameErrorDismissed = false;
    app.gameRunning = true;
    draw();
    EXPECT_FALSE(drawn("Dismiss"));
    EXPECT_FALSE(drawn("Play"));
}

// The playing time is shown in whole seconds, so the next frame is needed only when the count
// changes. At 120.4 with a start at 50, 70.4 s have passed; the count turns to 71 at 50 + 71 =
// 121.
TEST_F(Home, ThePlayingPanelWakesEverySecond) {
    report(kPlay);
    app.gameRunning = true;
    app.gameStartTime = 50;
    world.now = 120.4;
    draw();
    EXPECT_DOUBLE_EQ(ui::ctx.wakeAt, 121);
    app.gameRunning = false;
    draw();
    // Without a running game the screen asks for no timed wake, which is the value 0.
    EXPECT_EQ(ui::ctx.wakeAt, 0);
}

// At the smallest window the last-run panel or the error box would run under
// the cards: the cards are left out then, as they are for the cursor.
TEST_F(Home, CardsStepAsideForWhatWouldReachThem) {
    // The size is Home's own area: 560 px under the origin at 40 is a window 600 px high. Each
    // kind of content is tried at both sizes, so a missing card is down to the lack of room and
    // not to the panel or the error box itself.
    struct Case {
        const char* name;
        Vec2 size;
        const char* doctor;  // null: no report, with an error text
        int exitStatus;
        bool cards;
    } cases[] = {
        {"large, panel", kSize, kPlay, 132, true},
        {"small, nothing above", {920, 560}, kPlay, 0, true},
        {"small, panel", {920, 560}, kPlay, 132, false},
        {"small, panel and update", {920, 560}, R"({"next":"build"})", 5, false},
        {"small, error box", {920, 560}, nullptr, 0, false},
        {"large, error box", kSize, nullptr, 0, true},
    };
    // Forty lines, more than the box can be expected to show in full, so the error takes as much
    // height as the layout will give it.
    std::string longError;
    for (int i = 0; i < 40; ++i) longError += "Traceback line " + std::to_string(i) + "\n";
    for (const Case& c : cases) {
        if (c.doctor) {
            report(c.doctor);
        } else {
            report("null");
            app.doctorError = longError;
        }
        // Set from the status in every case, so the rows with status 0 don't keep the panel of the
        // row before.
        app.gameEnded = c.exitStatus != 0;
        app.gameExitStatus = c.exitStatus;
        draw(1, c.size);
        EXPECT_EQ(drawn("#card-setup"), c.cards) << c.name;
        if (!c.cards) continue;
        // Whatever is above ends 12 px over the cards' top.
        const float cardsTop = world.item("#card-setup").box.position.y;
        for (const ui::ItemRecord& r : ui::itemLog.items) {
            // The cards are skipped because they are what the other items are measured against.
            if (r.label.starts_with("#card")) continue;
            EXPECT_LE(r.box.position.y + r.box.size.y, cardsTop) << c.name << ": " << r.label;
        }
    }
}

// The title block, the last-run panel and the error box stay left of the
// collage's first card (its face begins at 0.505 of the window's width, its
// frame 6.3 px further out) with room to spare, at the smallest window, the
// default one and the widths between, in both languages; the title stays
// whole and, where there is room, keeps its size.
TEST_F(Home, TheColumnStaysLeftOfTheCollage) {
    struct State {
        const char* name;
        const char* doctor;  // null: no report, with an error text
        int exitStatus;
        bool cached;
    } states[] = {
        {"crashed last run", R"({"next":"tools"})", 139, false},
        {"play and a failed game", kPlay, 5, false},
        {"checking", kPlay, 0, true},
        {"error box", nullptr, 0, false},
    };
    // These are whole windows, unlike the sizes passed to draw(). The strip of 44 px at the top is
    // taken off below before Home is drawn.
    const Vec2 windows[] = {{920, 600},  {980, 620},  {1040, 680}, {1086, 700},
                            {1100, 700}, {1300, 800}, {1600, 900}};
    std::string error;
    for (int i = 0; i < 12; ++i)
        error += "Traceback (most recent call last): line " + std::to_string(i) + " of doctor.py\n";
    for (i18n::Language language : {i18n::English, i18n::Spanish}) {
        i18n::setLanguage(language);
        for (const State& st : states) {
            if (st.doctor) {
                report(st.doctor);
            } else {
                report("null");
                app.doctorError = error;
            }
            // Both flags go together: a cached report is on screen while a fresh check runs behind
            // it.
            app.doctorFromCache = app.doctorRunning = st.cached;
            app.gameEnded = st.exitStatus != 0;
            app.gameExitStatus = st.exitStatus;
            for (const Vec2 window : windows) {
                SCOPED_TRACE(testing::Message() << st.name << " at " << window.x << " x "
                                                << window.y << ", language " << language);
                const Vec2 origin{0, 44}, size{window.x, window.y - 44};
                // Entered in full, so the colours are the palette's own.
                screens::nav.rootChangedAt = ui::ctx.animClock - 10;
                world.frames(2, [&] { screens::drawHome(origin, size); });
                // For the window 920 px wide this is 464.6 - 6.3 = 458.3, so with the 16 px to
                // spare nothing may pass x = 442.3. At 1100 px the limit is 533.2.
                const float collage = 0.505f * window.x - 6.3f;
                // Glyphs that begin in the lowest 110 px belong to the cards, which may stand
                // anywhere across the window, so they are left out of the check.
                const float cardsTop = window.y - 110;
                for (const gfx::Instance& g : gfx::drawList.main) {
                    if (g.kind != gfx::InstanceKind::Glyph || g.rect[1] >= cardsTop) continue;
                    EXPECT_LE(g.rect[2], collage - 16)
                        << "a glyph at " << g.rect[0] << ", " << g.rect[1];
                }
                // The panel is found by its fill colour alone. A colour still fading in would not
                // match, and the count below would then be wrong.
                const std::uint32_t panel = ui::palette.dangerSurface;
                int panels = 0;
                for (const gfx::Instance& r : gfx::drawList.main) {
                    if (r.kind != gfx::InstanceKind::Rect || r.color1 != panel) continue;
                    ++panels;
                    EXPECT_LE(r.rect[2], collage - 16) << "the panel";
                }
                // The conditional binds more loosely than ||, so this reads as one panel for a
                // failed run or a missing report, and none otherwise. No state has both.
                EXPECT_EQ(panels, st.exitStatus != 0 || !st.doctor ? 1 : 0);
                for (const ui::ItemRecord& r : ui::itemLog.items) {
                    if (r.label.starts_with("#card")) continue;
                    // The glyph check covers only text; this one also catches a button whose box
                    // reaches too far while its label does not.
                    EXPECT_LE(r.box.position.x + r.box.size.x, collage - 16) << r.label;
                }
            }
        }
    }
    i18n::setLanguage(i18n::English);
}

// The title is shrunk only as far as the collage needs: whole at the
// smallest window, and at its display size where the column has room.
TEST_F(Home, TheTitleKeepsItsSizeWhereItFits) {
    report(kPlay);
    // Draws Home in the given window and returns the glyphs of its title. The title is recognised
    // by size, as the line that holds the tallest glyph on the screen.
    const auto titleGlyphs = [&](Vec2 window) {
        screens::nav.rootChangedAt = ui::ctx.animClock - 10;
        world.frames(2, [&] { screens::drawHome({0, 44}, {window.x, window.y - 44}); });
        // The title's line: the glyphs centred within the tallest glyph's rows.
        const gfx::Instance* tallest = nullptr;
        for (const gfx::Instance& g : gfx::drawList.main)
            if (g.kind == gfx::InstanceKind::Glyph &&
                (!tallest || g.rect[3] - g.rect[1] > tallest->rect[3] - tallest->rect[1]))
                tallest = &g;
        std::vector<gfx::Instance> title;
        for (const gfx::Instance& g : gfx::drawList.main) {
            // Small letters are shorter than the tallest glyph, so their edges differ, but their
            // middle still falls within its rows. Testing the middle gathers the whole line and
            // leaves out the lines above and below.
            const float cy = (g.rect[1] + g.rect[3]) / 2;
            // The kind is tested before tallest is read. If no glyph was drawn, tallest is null
            // and this order keeps it from being followed.
            if (g.kind == gfx::InstanceKind::Glyph && cy > tallest->rect[1] &&
                cy < tallest->rect[3])
                title.push_back(g);
        }
        return title;
    };
    const std::vector<gfx::Instance> wide = titleGlyphs({1600, 900});
    const std::vector<gfx::Instance> wider = titleGlyphs({2000, 1000});
    const std::vector<gfx::Instance> smallest = titleGlyphs({920, 600});
    // "HarborBayTales" without the blanks, and no ellipsis in place of a letter.
    EXPECT_EQ(wide.size(), 14u);
    EXPECT_EQ(smallest.size(), 14u);
    ASSERT_EQ(wide.size(), wider.size());
    // From the left edge of the first glyph to the right edge of the last, which relies on the
    // title being drawn from left to right. An empty list gives 0 instead of reading a missing
    // element.
    const auto span = [](const std::vector<gfx::Instance>& g) {
        return g.empty() ? 0.0f : g.back().rect[2] - g.front().rect[0];
    };
    // The same width at 1600 and 2000 px shows that the title has a largest size and does not grow
    // with the window.
    EXPECT_FLOAT_EQ(span(wide), span(wider));
    EXPECT_LT(span(smallest), span(wide));
}

// The error is 1 << 20, or 1,048,576, letters without a blank or a line break, so wrapping finds
// no word boundary to use. The 1 x 1 window leaves less room than any margin would take.
TEST_F(Home, TinyWindowsWildScalesAndAHugeErrorText) {
    report("null");
    app.doctorError = std::string(1 << 20, 'e');
    world.expectNoNegativeBoxAtAnyScale({{1, 1}, {60, 20}, {920, 560}},
                                        [this](Vec2 size) { draw(2, size); });
}

// Home is drawn in Spanish in one state after another so that its texts pass through the
// translation; what had none ends up in the dump file. A new text on Home is covered only if one
// of these states shows it.
TEST_F(Home, SpanishLeavesOnlyNamesVersionsAndNumbers) {
    i18n::setLanguage(i18n::Spanish);
    app.version = "1.4.2";
    app.backups = Json::parse(R"([{"name":"2026-05-01 20.15"}])");
    for (const char* doctor : {kPlay, R"({"next":"build","build":{"reasons":["x"]}})",
                               R"({"next":"tools"})", screentest::kReady}) {
        report(doctor);
        draw(2);
        // The same report is drawn again as a cached one. report() clears both flags at the start
        // of the next pass.
        app.doctorFromCache = app.doctorRunning = true;
        draw(2);
    }
    report("null");
    app.doctorError = "Traceback: doctor.py failed";
    draw(2);
    report(kPlay);
    app.gameEnded = true;
    for (int status : {5, 139, 132}) {
        app.gameExitStatus = status;
        draw(2);
    }
    // A running game hides the last-run panel and brings the playing panel's words instead, so
    // this state needs frames of its own.
    app.gameRunning = true;
    draw(2);
    app.gameRunning = false;
    // The available update is drawn before installedVersion is set. Once a version is installed
    // its card text wins, and the words for an available update would not be drawn.
    app.updateCheck = Json::parse(R"({"newer":true,"latest":"1.5.0"})");
    draw(2);
    app.installedVersion = "1.5.0";
    draw(2);
    i18n::setLanguage(i18n::English);
    std::ifstream dump(dumpPath());
    for (std::string line; std::getline(dump, line);) {
        // Accepts lines made only of digits, a few signs and the letters of "ms", such as "1.4.2".
        // The search goes byte by byte, so the middle dot is accepted through its two UTF-8 bytes.
        const bool number = line.find_first_not_of("0123456789.,:ms  ·-") == std::string::npos;
        const bool script = line.starts_with("Traceback");  // the check's own error
        EXPECT_TRUE(number || script) << "untranslated: " << line;
    }
}

// --- what the screen shows (the text log) ---

// The first run of the last frame whose text begins with `prefix`, or null.
const text::TextRecord* textStartingWith(std::string_view prefix) {
    // Runs with an icon are passed over, so a symbol is never taken for text. The pointer leads
    // into the log and is good only until the next frame is drawn.
    for (const text::TextRecord& r : text::textLog.runs)
        if (r.icon == 0 && r.text.starts_with(prefix)) return &r;
    return nullptr;
}

// Under the title, by the App's state: the line beside a disabled Play
// while only the cached report is at hand, the playing panel's count, the
// note under the row in text3 (danger when the check gave no answer), the
// check's error in text2 and the last run's message in text.
TEST_F(Home, TheRowsWordsNotesAndPanelsAsDrawn) {
    const ui::Palette& p = ui::palette;
    struct Row {
        const char* what;
        // A plain function pointer, so the lambdas can't capture the fixture and get the App as
        // their argument.
        void (*arrange)(launcher::App&);
        std::vector<std::pair<std::string, std::uint32_t>> shown;  // prefixes
        bool buildNote;  // the build's line is the note under the row
    } const rows[] = {
        {"the cached report while a fresh check runs",
         [](launcher::App& a) {
             a.doctor = Json::parse(kPlay);
             a.doctorDone = a.doctorRunning = a.doctorFromCache = true;
         },
         {{"Checking", p.text2}, {"Zedavoiled for PC", p.text2}},
         true},
        {"no answer from the check",
         [](launcher::App& a) {
             a.doctorDone = true;
             a.doctorError = "doctor.py: exit 3";
         },
         {{"The check of this PC gave no answer.", p.danger}, {"doctor.py: exit 3", p.text2}},
         false},
        {"playing",
         [](launcher::App& a) {
             a.doctor = Json::parse(kPlay);
             a.doctorDone = true;
             a.gameRunning = true;
         },
         {{"Playing  \u00B7  5s", p.text},
          {"The launcher comes back when the game ends.", p.text3}},
         false},
        {"the game ended badly",
         [](launcher::App& a) {
             a.doctor = Json::parse(kPlay);
             a.doctorDone = true;
             a.gameEnded = true;
             a.gameExitStatus = 5;
         },
         {},
         true},
    };
    screens::nav.rootChangedAt = -10;  // entered long ago: no entrance
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Everything an arrange function may set is put back first, so each row describes its
        // state in full and the order of the rows doesn't matter.
        app.doctor = Json{};
        app.doctorError.clear();
        app.doctorDone = app.doctorRunning = app.doctorFromCache = false;
        app.gameRunning = app.gameEnded = false;
        app.gameExitStatus = 0;
        r.arrange(app);
        // Five seconds before the test clock's now, which gives the "5s" the playing row expects.
        // The rows without a running game don't show it.
        app.gameStartTime = world.now - 5;
        draw(2);
        std::vector<std::pair<std::string, std::uint32_t>> shown = r.shown;
        // The message comes from the App rather than being repeated in the table. Its first 12
        // bytes are enough to find it, even if the panel breaks the text into several runs.
        if (app.gameEnded) {
            const std::string message = app.gameEndMessage();
            ASSERT_FALSE(message.empty());
            shown.push_back({message.substr(0, 12), p.text});
        }
        if (r.buildNote) {
            ASSERT_FALSE(screens::buildInfoText(app).empty());
            shown.push_back({screens::buildInfoText(app).substr(0, 12), p.text3});
        }
        for (const auto& [prefix, colour] : shown) {
            const text::TextRecord* run = textStartingWith(prefix);
            ASSERT_TRUE(run) << prefix << "; " << World::textsDrawn();
            EXPECT_EQ(run->colour, colour) << prefix;
        }
    }
    app.gameRunning = false;
}

// The three cards as drawn: the titles in capitals in text, the subtitles
// in text2, the icons white on the red and blue stubs and ink on the gold
// one, and the Updates card's icon by what the updates say.
TEST_F(Home, CardsShowTheirTitlesSubtitlesAndIcons) {
    report(kPlay);
    app.version = "1.4.2";
    const ui::Palette& p = ui::palette;
    // Written out as values, so the icons are compared with fixed colours and not with entries of
    // the palette.
    constexpr std::uint32_t kWhite = 0xFFFFFFFF, kInk = 0xFF0D0807;
    struct Row {
        const char* installed;
        const char* check;
        const char* title;
        const char* subtitle;
        std::uint32_t icon;
    } const rows[] = {
        {"", "null", "UPDATES", "Version 1.4.2", text::icon::Sync},
        {"", R"({"newer":true,"latest":"1.5.0"})", "UPDATE AVAILABLE", "Version 1.5.0 is available",
         0xE896},
        {"1.5.0", R"({"newer":true,"latest":"1.6.0"})", "RESTART TO FINISH",
         "Version 1.5.0 is installed", 0xE72C},
    };
    screens::nav.rootChangedAt = -10;  // entered long ago: no entrance
    for (const Row& r : rows) {
        SCOPED_TRACE(r.title);
        app.installedVersion = r.installed;
        app.updateCheck = Json::parse(r.check);
        draw(2);
        EXPECT_EQ(world.text("SETUP").colour, p.text);
        EXPECT_EQ(world.text("SAVES").colour, p.text);
        EXPECT_EQ(world.text(r.title).colour, p.text);
        EXPECT_EQ(world.text(r.subtitle).colour, p.text2);
        // Looked up by its beginning, so the check holds even if the card's width cuts or wraps
        // the sentence.
        ASSERT_TRUE(textStartingWith("Your memory card")) << World::textsDrawn();
        EXPECT_EQ(textStartingWith("Your memory card")->colour, p.text2);
        // The size is asserted first because the next line reads element 0, which doesn't exist if
        // the icon was not drawn. Exactly one also rules out the same icon on a second card.
        ASSERT_EQ(World::icons(0xE90F).size(), 1u);
        EXPECT_EQ(World::icons(0xE90F)[0].colour, kWhite);
        ASSERT_EQ(World::icons(0xE74E).size(), 1u);
        EXPECT_EQ(World::icons(0xE74E)[0].colour, kInk);
        ASSERT_EQ(World::icons(r.icon).size(), 1u);
        EXPECT_EQ(World::icons(r.icon)[0].colour, kWhite);
    }
}

}  // namespace
