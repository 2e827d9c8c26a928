// The game settings sheet: its rules as tables (pages, choice form, value
// format, slider, headings, the confirm wait), then the body in frames on
// the stand-in game's description and on small ones of the test's: layout,
// every control writing hbt.ini, failed saves, the language, a running game
// or task, the capture ending outside the sheet, and bad descriptions. The
// pairs that defaults and actions write are the model's
// (tests/launcher/game_settings_test.cpp).
#include "fixtures/iso_writer.h"
#include "launcher/app.h"
#include "platform/window.h"
#include "screens/game_sheet_state.h"
#include "screens/nav.h"
#include "screens/pieces.h"
#include "tests/screens/game_sheet_world.h"
#include "ui/palette.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using gamesheet::byId;
using gamesheet::clickId;
using gamesheet::iniValue;
using gamesheet::kW;
using gamesheet::kX;
using gamesheet::kY;
using gamesheet::scopedId;
using gamesheet::sheetBody;
using gamesheet::sheetFrame;
using gamesheet::tabId;
using launcher::Json;
using screens::gameSheet;
using screens::nav;
using screentest::World;

// Parses a test literal and expects it to be valid JSON, so that a typo in a table is reported
// with its text. The test then goes on with whatever the parser returned.
Json parsed(const std::string& text) {
    bool ok = false;
    Json json = Json::parse(text, &ok);
    EXPECT_TRUE(ok) << text;
    return json;
}

// --- rules ---

TEST(GameSheetRules, PagesInOrderOfFirstAppearanceHiddenIncluded) {
    // The expected names are compared as a whole list, so a wrong order, a page listed twice and a
    // missing page all fail the row.
    struct Case {
        const char* what;
        const char* settings;
        std::vector<std::string> names;
    };
    // A setting whose page is missing or is not an object belongs to the page named "". That page
    // is listed like the others, so {"page":"A"} followed by {"page":{"en":"A"}} gives two pages.
    // Only a settings value that is not an array gives none.
    const Case cases[] = {
        {"first appearance",
         R"([{"page":{"en":"B"}},{"page":{"en":"A"}},{"page":{"en":"B"}}])",
         {"B", "A"}},
        {"hidden settings count",
         R"([{"page":{"en":"A"}},{"page":{"en":"H"},"hidden":true}])",
         {"A", "H"}},
        {"no page is one empty page", R"([{"key":"a"},{"key":"b"}])", {""}},
        {"a page that is not an object", R"([{"page":"A"},{"page":{"en":"A"}}])", {"", "A"}},
        {"not an array", R"({"page":{"en":"A"}})", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> names;
        for (const screens::GamePage& p : screens::gamePages(parsed(c.settings)))
            names.push_back(p.name);
        EXPECT_EQ(names, c.names) << c.what;
    }
    i18n::setLanguage(i18n::Spanish);
    // The label follows the UI language while the name stays the English text. The parsed document
    // dies at the end of this statement, so the labels read below must not point into it.
    const auto pages = screens::gamePages(
        parsed(R"([{"page":{"en":"Sound","es":"Sonido"}},{"page":{"en":"Keys","es":""}}])"));
    // The language is global. It is put back before the first ASSERT, which returns from the test
    // when it fails and would leave Spanish set for the tests after it.
    i18n::setLanguage(i18n::English);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].label, "Sonido");
    EXPECT_EQ(pages[1].label, "Keys");  // an empty Spanish text falls back
}

TEST(GameSheetRules, SegmentedOrStepper) {
    // Segments need two or three choices, and each label must fit in W / n - 18 * scale. At scale
    // 2 two segments of a 300-wide control leave 150 - 36 = 114, so a label of 120 is too wide.
    // Four labels of 10 would fit in 75 - 18 = 57, but the count alone makes them a stepper. With
    // no width the room is -18, so even empty labels do not fit.
    struct Case {
        const char* what;
        std::vector<float> widths;
        float controlWidth, scale;
        bool segmented;
    };
    // A 300-wide control: 2 segments leave 132 for a label, 3 leave 82.
    const Case cases[] = {
        {"two short", {40, 60}, 300, 1, true},
        {"three short", {40, 60, 82}, 300, 1, true},
        {"four short", {10, 10, 10, 10}, 300, 1, false},
        {"one", {10}, 300, 1, false},
        {"none", {}, 300, 1, false},
        {"a label wider than W / n - 18", {40, 83, 10}, 300, 1, false},
        {"exactly W / n - 18 fits", {132, 132}, 300, 1, true},
        {"the margin scales", {120, 10}, 300, 2, false},
        {"no room at all", {0, 0}, 0, 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(screens::choiceIsSegmented(c.widths, c.controlWidth, c.scale), c.segmented)
            << c.what;
}

TEST(GameSheetRules, ValueFormatIsCheckedElsePlainDecimal) {
    // Format and text are std::string and not const char* because one row has a zero byte inside
    // its format. That row must be refused as a whole and not read as the "%d" before the zero.
    struct Case {
        std::string format;
        int value;
        std::string text;
    };
    // The format comes from the game's description and is used only when it has at most one int
    // conversion, %d or %i, with plain flags and a width of up to two digits. Other formats print
    // the bare number. Had "%hhd" been obeyed, 300 would come out as 300 - 256 = 44. "%99d" is
    // allowed, but its first 63 bytes are all padding, so the digit is lost.
    const Case cases[] = {
        {"%d", 42, "42"},
        {"%d%%", 80, "80%"},
        {"%i px", 7, "7 px"},
        {"Volume %3d", 5, "Volume   5"},
        {"%-4d|", 5, "5   |"},
        {"%+d", 5, "+5"},
        {"% d", 5, " 5"},
        {"%05d", -5, "-0005"},
        {"%99d", 1, std::string(63, ' ')},  // cut to 63 bytes
        {"100%%", 3, "100%"},               // no conversion: the literal text
        {"", 3, ""},
        {"%x", 255, "255"},
        {"%u", 5, "5"},
        {"%#d", 5, "5"},
        {"%100d", 5, "5"},
        {"%.3d", 5, "5"},
        {"%*d", 5, "5"},
        {"%ld", 5, "5"},
        {"%hhd", 300, "300"},
        {"%n", 5, "5"},
        {"%s", 5, "5"},
        {"%d %d", 5, "5"},
        {"50%", 5, "5"},
        {"%", 5, "5"},
        {std::string("%d\0x", 4), 5, "5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(screens::formatSettingValue(c.format, c.value), c.text)
            << "\"" << screentest::printable(c.format) << "\"";
    // "%999999999d" would make snprintf work for seconds in every frame.
    EXPECT_EQ(screens::formatSettingValue("%999999999d", 1), "1");
    // A long literal is cut on a character boundary.
    std::string accents;
    // Each of the 40 letters takes two bytes, 80 in all. A cut at 63 would split the 32nd letter,
    // so the text must end after 31 letters, at byte 62.
    for (int i = 0; i < 40; ++i) accents += "\xC3\xA9";
    EXPECT_EQ(screens::formatSettingValue(accents + "%d", 1), accents.substr(0, 62));
    // A literal of 1 MiB is still accepted and cut to 63 bytes, so the length by itself does not
    // make a format bad.
    const std::string huge(1 << 20, 'x');
    EXPECT_EQ(screens::formatSettingValue(huge, 1), huge.substr(0, 63));
    // The conversion stands far behind the 63 bytes that are kept. It must still turn the format
    // down, so the whole string is checked before it is cut.
    EXPECT_EQ(screens::formatSettingValue(huge + "%n", 1), "1");
}

// The two functions are inverses over lo..hi: one turns a position of 0 to 1 along the track into
// a value, the other turns a value back into a position.
TEST(GameSheetRules, SliderValueAndFractionIn64Bits) {
    struct Case {
        int lo, hi;
        double t;
        int value;
    };
    // hi - lo does not fit an int in the last rows: INT_MIN..INT_MAX spans 4294967295, and
    // -1..INT_MAX spans 2147483648, one more than INT_MAX. Half of the first span is 2147483647.5
    // above INT_MIN, which is -0.5 and rounds up to 0. In the small case -10..10 at 0.25 the step
    // is 5, which gives -5.
    const Case cases[] = {
        {0, 100, 0, 0},
        {0, 100, 1, 100},
        {0, 100, 0.504, 50},
        {0, 100, 0.505, 51},  // rounded
        {50, 150, 0.5, 100},
        {-10, 10, 0.25, -5},
        {0, 100, -3, 0},   // clamped
        {0, 100, 7, 100},  // clamped
        {0, 0, 0.5, 0},    // no range
        {5, 1, 0.5, 5},    // an inverted range does not move
        {INT_MIN, INT_MAX, 0, INT_MIN},
        {INT_MIN, INT_MAX, 1, INT_MAX},
        {INT_MIN, INT_MAX, 0.5, 0},
        {-1, INT_MAX, 1, INT_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(screens::sliderValue(c.lo, c.hi, c.t), c.value)
            << c.lo << ".." << c.hi << " at " << c.t;
    // Comparisons with NaN are false, so it can slip through a clamp written with them, and
    // converting NaN to an integer is undefined. It has to end at the low limit.
    EXPECT_EQ(screens::sliderValue(0, 100, std::nan("")), 0);

    struct Fraction {
        int lo, hi, v;
        float f;
    };
    // Values outside the range stop at 0 or 1, so the knob stays on its track. A range of one
    // value gives 0 where a plain division would be 0 / 0.
    const Fraction fractions[] = {
        {0, 100, 25, 0.25f},
        {50, 150, 100, 0.5f},
        {0, 0, 0, 0},
        {0, 100, 200, 1},
        {0, 100, -50, 0},
        {INT_MIN, INT_MAX, INT_MAX, 1},
        {INT_MIN, INT_MAX, INT_MIN, 0},
        {-1, INT_MAX, -1, 0},
    };
    for (const Fraction& c : fractions)
        EXPECT_FLOAT_EQ(screens::sliderFraction(c.lo, c.hi, c.v), c.f)
            << c.lo << ".." << c.hi << " value " << c.v;
}

TEST(GameSheetRules, HeadingsInCapitals) {
    // In UTF-8 the small letters from à to þ are C3 A0 to C3 BE, and their capitals lie 0x20 lower
    // in the second byte, so ó (B3) becomes Ó (93). The literals with ÷ are split because a hex
    // escape takes in every hex digit after it: "\xB7b" would be read as one number.
    const std::pair<const char*, const char*> cases[] = {
        {"Movement", "MOVEMENT"},
        {"acci\xC3\xB3n", "ACCI\xC3\x93N"},                        // ó
        {"\xC3\xA1\xC3\xA9\xC3\xB1", "\xC3\x81\xC3\x89\xC3\x91"},  // á é ñ
        {"\xC3\xA0\xC3\xBE", "\xC3\x80\xC3\x9E"},                  // the ends of the run: à þ
        {"a\xC3\xB7"
         "b",
         "A\xC3\xB7"
         "B"},                                     // ÷ stays
        {"\xC3\xBF", "\xC3\xBF"},                  // ÿ stays
        {"\xC3\x81", "\xC3\x81"},                  // already a capital
        {"\xC3", "\xC3"},                          // a sequence cut short
        {"\xE2\x82\xAC 1-2", "\xE2\x82\xAC 1-2"},  // € and digits
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(screens::upperCaseLatin(in), out) << screentest::printable(in);
}

TEST(GameSheetRules, ConfirmWait) {
    // The steps share one state and run in order, so each row starts from what the row before left
    // armed. A row cannot be moved or removed alone.
    struct Step {
        const char* what;
        const char* key;
        bool confirm;
        double now;
        bool applies;
        const char* armedKey;  // afterwards
    };
    // The wait excludes its end: armed at 20 it lasts until 23, and a click at exactly 23 arms
    // again instead of applying. Only one row can be armed at a time, so B at 24 makes A start
    // over at 24.5, although A's own wait had been renewed at 23.
    const Step steps[] = {
        {"a plain row applies at once", "plain", false, 10, true, ""},
        {"a confirm row arms", "A", true, 10, false, "A"},
        {"its second click applies", "A", true, 12.9, true, ""},
        {"arms again", "A", true, 20, false, "A"},
        {"after 3 s it arms anew", "A", true, 23, false, "A"},
        {"another confirm row takes the wait", "B", true, 24, false, "B"},
        {"A is no longer armed", "A", true, 24.5, false, "A"},
        {"a plain row clears the wait", "plain", false, 25, true, ""},
        {"so A arms once more", "A", true, 25.5, false, "A"},
    };
    screens::GameSheetState state;
    for (const Step& s : steps) {
        EXPECT_EQ(screens::clickAction(state, s.key, s.confirm, s.now), s.applies) << s.what;
        EXPECT_EQ(state.confirmKey, s.armedKey) << s.what;
        // The end of the wait is checked only when the click has armed the row. After an applied
        // click no key is armed and the time has no meaning.
        if (!s.applies) {
            EXPECT_DOUBLE_EQ(state.confirmUntil, s.now + 3) << s.what;
        }
    }
}

// --- the body in frames ---

class GameSheet : public ::testing::Test {
protected:
    // The fonts are set up once for all the tests of this fixture, while the World below is made
    // anew for each test.
    static void SetUpTestSuite() { World::useFonts(); }
    // nav and bodyY are globals that the tests change, bodyY to scroll the body, so each test
    // starts from an open settings sheet at its usual height.
    void SetUp() override {
        ASSERT_TRUE(world.ready());
        nav.sheet = screens::Sheet::GameSettings;
        gamesheet::bodyY = kY;
    }
    // Runs after a failed assertion too, so a test may leave Spanish set at any point.
    void TearDown() override { i18n::setLanguage(i18n::English); }
    void demo() {
        if (testfiles::hostPython().empty()) GTEST_SKIP() << "no Python 3.8";
        ASSERT_TRUE(gamesheet::useDemoDescription(world)) << world.app.gameSettings.problem;
    }
    // The record is returned by value, so a test can keep a widget's box and use it after later
    // frames have been drawn.
    ui::ItemRecord item(std::string_view label) { return world.item(label); }
    // The label must be the one the widget has now, including the part after ## that tells widgets
    // with the same caption apart. An armed action therefore has to be clicked under its new
    // caption.
    void click(std::string_view label) { EXPECT_TRUE(world.click(label, sheetBody(world))); }

    World world;
    // Refers into world and so must stay declared after it, because members are initialised in the
    // order of their declaration.
    launcher::App& app = world.app;
};

TEST_F(GameSheet, WithoutADescriptionTheBodySaysWhy) {
    launcher::GameSettings& gs = app.gameSettings;
    // An empty status with no description means that the answer is still awaited, which shows as a
    // single line of 34.
    gs.status.clear();
    EXPECT_FLOAT_EQ(sheetFrame(world), kY + 34);  // loading
    EXPECT_TRUE(ui::itemLog.items.empty());
    for (const char* status : {"not built", "no settings"}) {
        gs.status = status;
        const float end = sheetFrame(world);
        // These texts may wrap, so their height is only bounded and not given as one number.
        EXPECT_GT(end, kY + 8) << status;
        EXPECT_LT(end, kY + 80) << status;  // one or two lines and the gap
        EXPECT_TRUE(ui::itemLog.items.empty()) << status;
    }
}

TEST_F(GameSheet, TheDisplayPageLaysOutTabsSectionsAndRows) {
    demo();
    const float end = sheetFrame(world);
    EXPECT_EQ(gameSheet.page, "Display");
    // Four tabs on one line at the origin, in the description's order.
    float left = kX;
    for (const char* page : {"Display", "Sound", "Controls", "Language"}) {
        const ui::ItemRecord tab = byId(tabId(page), page);
        EXPECT_FLOAT_EQ(tab.box.position.x, left) << page;
        EXPECT_FLOAT_EQ(tab.box.position.y, kY) << page;
        EXPECT_FLOAT_EQ(tab.box.size.y, 32) << page;
        left += tab.box.size.x + 6;
    }
    // Rows from 50 below the tabs: "Window" at once, "Picture" 14 lower.
    const float R = kX + kW, X = kX + kW / 2;
    // The vertical parts are 50 from the top of the tabs, 26 for a heading, and 5 from the top of
    // a row to its switch. The switch is 44 wide and ends at the right edge.
    EXPECT_EQ(item("#tdisplay.fullscreen").box.position, (gfx::Vec2{R - 44, kY + 50 + 26 + 5}));
    EXPECT_EQ(item("#tdisplay.vsync").box.position.y, kY + 50 + 26 + 42 + 5);
    // The first row of the second section: 50 + 26 for the tabs and the heading, two rows of 42,
    // the gap of 14 and the heading of 26, in all 200 below kY.
    const float picture = kY + 50 + 26 + 2 * 42 + 14 + 26;
    // Three short choices: segments of a third of the control each.
    EXPECT_EQ(item("4:3##0").box, (gfx::Box{{X, picture + 4}, {kW / 6, 32}}));
    EXPECT_EQ(item("16:10##2").box.position, (gfx::Vec2{X + kW / 3, picture + 4}));
    // Four choices: a stepper, not a segmented control.
    for (const ui::ItemRecord& r : ui::itemLog.items)
        EXPECT_EQ(r.label.find("per second"), std::string::npos) << r.label;
    // The stepper fills the same column: one arrow starts at its left edge, the other is 32 wide
    // and ends at its right edge. Both sit 4 below the top of the row.
    EXPECT_EQ(byId(scopedId("display.fps_cap", "#prev"), "prev").box.position,
              (gfx::Vec2{X, picture + 42 + 4}));
    EXPECT_EQ(byId(scopedId("display.fps_cap", "#next"), "next").box.position,
              (gfx::Vec2{R - 32, picture + 42 + 4}));
    // The slider leaves the last 64 of the control column free.
    EXPECT_EQ(byId(scopedId("display.hud_scale", "#slider"), "slider").box,
              (gfx::Box{{X, picture + 84 + 4}, {kW / 2 - 64, 32}}));
    // Three rows of 42 follow the second heading, so L is 200 + 126 + 14 = 340 below kY. The
    // button starts 16 lower at 356 and the body ends at 388, which is the height the sheet's
    // scrolling has to cover.
    const float L = picture + 3 * 42 + 14;
    EXPECT_EQ(item("Restore this page's defaults").box.position, (gfx::Vec2{kX, L + 16}));
    EXPECT_FLOAT_EQ(end, L + 48);
}

TEST_F(GameSheet, TabsWrapAndAnUnknownPageShowsTheFirst) {
    // Six settings, each on a page of its own whose name is long enough that the tabs cannot share
    // one line.
    std::string settings;
    for (int i = 0; i < 6; ++i)
        settings += std::string(i ? "," : "") + R"({"key":"k)" + std::to_string(i) +
                    R"(","type":"toggle","page":{"en":"A rather long page name )" +
                    std::to_string(i) + R"("}})";
    ASSERT_TRUE(gamesheet::useDescription(world, R"({"settings":[)" + settings + "]}"));
    // A page name can be left over from another description. The sheet must then choose the first
    // page and store that choice, as the next check shows.
    screens::setGameSheetPage("No such page");
    sheetFrame(world);
    EXPECT_EQ(gameSheet.page, "A rather long page name 0");
    // In order: beside the previous tab, or at x on the next line (38 lower)
    // when it would pass the right edge.
    ui::ItemRecord previous;
    // Each tab is measured against the one before it, so the test holds for any font width and
    // does not fix where the lines break.
    for (int i = 0; i < 6; ++i) {
        const ui::ItemRecord tab =
            byId(tabId("A rather long page name " + std::to_string(i)), "tab");
        // The small allowance covers rounding in the sum of position and width.
        EXPECT_LE(tab.box.position.x + tab.box.size.x, kX + kW + 0.01f) << i;
        const float right = previous.box.position.x + previous.box.size.x;
        if (i == 0) {
            EXPECT_EQ(tab.box.position, (gfx::Vec2{kX, kY}));
        } else if (tab.box.position.y == previous.box.position.y) {
            EXPECT_FLOAT_EQ(tab.box.position.x, right + 6) << i;
        } else {
            // A new line lies one tab height of 32 and a gap of 6 below the last.
            EXPECT_FLOAT_EQ(tab.box.position.y, previous.box.position.y + 38) << i;
            EXPECT_FLOAT_EQ(tab.box.position.x, kX) << i;
            // A break is right only where the tab would not have fitted beside the previous one,
            // so breaking too early fails as well.
            EXPECT_GT(right + 6 + tab.box.size.x, kX + kW) << i;
        }
        previous = tab;
    }
    const ui::ItemRecord last = previous;
    // Makes sure that at least one break happened. Without it the checks of the second line could
    // pass by never running.
    ASSERT_GT(last.box.position.y, kY);
    // The rows start 50 below the last line's top.
    EXPECT_FLOAT_EQ(item("#tk0").box.position.y, last.box.position.y + 50 + 5);

    // Only the settings of the chosen page are drawn, so the first page's switch must be gone and
    // the fourth's must be there.
    clickId(world, tabId("A rather long page name 3"), "tab 3");
    EXPECT_EQ(gameSheet.page, "A rather long page name 3");
    EXPECT_FALSE(gamesheet::drawn(ui::idOf("#tk0")));
    EXPECT_TRUE(gamesheet::drawn(ui::idOf("#tk3")));
}

TEST_F(GameSheet, SettingsWithoutAPageFormOnePageWithAnEmptyTab) {
    ASSERT_TRUE(gamesheet::useDescription(
        world, R"({"settings":[{"key":"a","type":"toggle"},{"key":"b","type":"toggle",
                   "section":{"en":"S"}}]})"));
    sheetFrame(world);
    EXPECT_EQ(gameSheet.page, "");
    // With no text the tab keeps its padding, 26 wide, and so can still be seen and clicked.
    EXPECT_EQ(byId(tabId(""), "empty tab").box.size, (gfx::Vec2{26, 32}));
    // No heading before the first row (it has no section); above b the
    // page's first heading, without the gap of later ones.
    EXPECT_FLOAT_EQ(item("#ta").box.position.y, kY + 50 + 5);
    // One row of 42 and then the heading of 26. The gap of 14 belongs only to headings that follow
    // another heading on the page.
    EXPECT_FLOAT_EQ(item("#tb").box.position.y, kY + 50 + 42 + 26 + 5);
}

TEST_F(GameSheet, AHeadingOnlyWhereTheSectionChanges) {
    // Setting b differs from a only in the Spanish text of its section, which starts no new
    // section. The hidden row names "Two" between two rows of "One". If it counted, c would get a
    // heading and lie 40 lower.
    ASSERT_TRUE(gamesheet::useDescription(world, R"({"settings":[
        {"key":"a","type":"toggle","section":{"en":"One"}},
        {"key":"b","type":"toggle","section":{"en":"One","es":"Otra"}},
        {"key":"hidden","type":"toggle","section":{"en":"Two"},"hidden":true},
        {"key":"c","type":"toggle","section":{"en":"One"}},
        {"key":"d","type":"toggle","section":{"en":"Two"}}]})"));
    sheetFrame(world);
    const float top = kY + 50;
    EXPECT_FLOAT_EQ(item("#ta").box.position.y, top + 26 + 5);  // the first heading: no gap
    EXPECT_FLOAT_EQ(item("#tb").box.position.y, top + 26 + 42 + 5);
    EXPECT_FLOAT_EQ(item("#tc").box.position.y, top + 26 + 84 + 5);  // a hidden row is no row
    // Three rows of 42 make the 126. Only here does the section change among visible rows, so the
    // gap and a second heading are added.
    EXPECT_FLOAT_EQ(item("#td").box.position.y, top + 26 + 126 + 14 + 26 + 5);
}

TEST_F(GameSheet, EveryControlWritesHbtIni) {
    demo();
    sheetFrame(world);
    // The switch is on by default, so one click writes 0. Each click is checked in the file
    // straight away, since the sheet has no separate save step.
    click("#tdisplay.fullscreen");
    EXPECT_EQ(iniValue(world, "display.fullscreen"), "0");
    // Segmented: the 16:10 segment, then the stepper's arrows.
    EXPECT_TRUE(world.click("16:10##2", sheetBody(world)));
    EXPECT_EQ(iniValue(world, "display.aspect"), "2");
    clickId(world, scopedId("display.fps_cap", "#next"), "next");
    EXPECT_EQ(iniValue(world, "display.fps_cap"), "120");
    // The arrows follow the order of the choices and not the size of their values: from 60 the
    // next is 120 and after it comes 0, the last.
    clickId(world, scopedId("display.fps_cap", "#next"), "next");
    EXPECT_EQ(iniValue(world, "display.fps_cap"), "0");
    // The enabled flag is read from the last frame drawn, so a new frame is needed to see the
    // effect of the click before.
    sheetFrame(world);
    EXPECT_FALSE(byId(scopedId("display.fps_cap", "#next"), "next").enabled);  // the last choice
    clickId(world, scopedId("display.fps_cap", "#prev"), "prev");
    EXPECT_EQ(iniValue(world, "display.fps_cap"), "120");
    // The slider: held at its left end, then past its right end.
    const ui::ItemRecord slider = byId(scopedId("display.hud_scale", "#slider"), "slider");
    // A point 8 inside the left edge already gives the lowest value, 50. The pointer is placed one
    // frame before the button goes down, so the press starts on the slider.
    World::pointAt(slider.box.position.x + 8, slider.box.position.y + 16);
    sheetFrame(world);
    platform::input.buttonDown[0] = platform::input.buttonPressed[0] = true;
    sheetFrame(world);
    EXPECT_EQ(iniValue(world, "display.hud_scale"), "50");
    // Far outside the slider, yet the drag goes on while the button is held. The value stops at
    // 150 and is written before the button is released.
    World::pointAt(slider.box.position.x + 900, slider.box.position.y + 16);
    sheetFrame(world);
    EXPECT_EQ(iniValue(world, "display.hud_scale"), "150");
    platform::input.buttonDown[0] = false;
    platform::input.buttonReleased[0] = true;
    sheetFrame(world);
    // Letting go outside the slider must neither undo nor change the value.
    EXPECT_EQ(app.gameSettings.value("display.hud_scale"), 150);
    // A save that works is silent for single controls. Only actions and failures raise a toast.
    EXPECT_TRUE(nav.toasts.empty());
}

TEST_F(GameSheet, AValueThatMatchesNoChoiceShowsTheFirst) {
    demo();
    testfiles::writeText(world.folder.build / "hbt.ini", "display.fps_cap=45\n");
    app.gameSettings.reload();  // 45 is no choice: the default (60) stays
    // Put straight into the values because reload refuses 45. This is the only way here to reach
    // the state that the drawing has to cope with.
    app.gameSettings.values["display.fps_cap"] = 45;
    sheetFrame(world);
    // At the first choice there is nothing before it, so only the arrow to the next one works.
    EXPECT_FALSE(byId(scopedId("display.fps_cap", "#prev"), "prev").enabled);
    EXPECT_TRUE(byId(scopedId("display.fps_cap", "#next"), "next").enabled);
}

TEST_F(GameSheet, SaturatedSliderLimitsDragWithoutOverflow) {
    // The limits of "wide" lie far outside int and are held to INT_MIN and INT_MAX, so its drag
    // covers the full 64-bit span. The default of "off" is 50 with a maximum of 10, and that row
    // only has to be drawn.
    ASSERT_TRUE(gamesheet::useDescription(world, R"({"settings":[
        {"key":"wide","type":"integer","min":-1e30,"max":1e30,"default":-1e30},
        {"key":"flat","type":"integer","min":0,"max":0,"format":"%d%%"},
        {"key":"off","type":"integer","min":0,"max":10,"default":50}]})"));
    sheetFrame(world);
    const ui::ItemRecord slider = byId(scopedId("wide", "#slider"), "slider");
    World::pointAt(slider.box.position.x + slider.box.size.x - 1, slider.box.position.y + 16);
    sheetFrame(world);
    platform::input.buttonDown[0] = platform::input.buttonPressed[0] = true;
    sheetFrame(world);
    EXPECT_EQ(iniValue(world, "wide"), std::to_string(INT_MAX));
    // The release needs a frame of its own before the next slider is pressed, or the first slider
    // would still hold the drag.
    platform::input.buttonDown[0] = false;
    sheetFrame(world);
    // A range of one value never changes on drag.
    const ui::ItemRecord flat = byId(scopedId("flat", "#slider"), "flat");
    World::pointAt(flat.box.position.x + flat.box.size.x - 1, flat.box.position.y + 16);
    sheetFrame(world);
    platform::input.buttonDown[0] = platform::input.buttonPressed[0] = true;
    sheetFrame(world);
    platform::input.buttonDown[0] = false;
    sheetFrame(world);
    // Nothing is written when the value stays the same, so the key is absent and reads as an empty
    // text.
    EXPECT_EQ(iniValue(world, "flat"), "");
}

TEST_F(GameSheet, AFailedSaveIsToastedAndTheControlsShowTheFile) {
    demo();
    testfiles::writeText(world.folder.build / "hbt.ini",
                         "display.fullscreen=1\naudio.master=80\naudio.music=70\n");
    app.gameSettings.reload();
    sheetFrame(world);
    {
        // The first line of the file alone takes 21 bytes, so a limit of 16 makes each save fail.
        // The block ends the limit before the file is read again.
        testfiles::FileSizeLimit limit(16);
        ASSERT_TRUE(limit.active);
        click("#tdisplay.fullscreen");
    }
    // The failed save leaves the old file whole, and the value in memory goes back to it.
    // Otherwise the switch would show a setting that the game never gets.
    EXPECT_EQ(iniValue(world, "display.fullscreen"), "1");
    EXPECT_EQ(app.gameSettings.value("display.fullscreen"), 1);
    ASSERT_EQ(nav.toasts.size(), 1u);
    // A rfind from position 0 compares the start only. The reason comes from the system and
    // differs, so the next check asks just that some text follows.
    EXPECT_EQ(nav.toasts[0].text.rfind("Could not save the game's settings: ", 0), 0u)
        << nav.toasts[0].text;
    EXPECT_GT(nav.toasts[0].text.size(),
              std::string("Could not save the game's settings: ").size());
    EXPECT_EQ(nav.toasts[0].colour, ui::palette.danger);

    // An action whose save fails says so and not "Done".
    nav.toasts.clear();
    clickId(world, tabId("Sound"), "Sound");
    {
        testfiles::FileSizeLimit limit(16);
        click("Turn it down##audio.quiet_evening");
    }
    // The action sets two values, and neither may stay changed when the save fails.
    EXPECT_EQ(iniValue(world, "audio.master"), "80");
    ASSERT_EQ(nav.toasts.size(), 1u);
    EXPECT_EQ(nav.toasts[0].colour, ui::palette.danger);
    // The same click with the limit gone: both values are written by one action, and the success
    // is added as a second toast below the earlier failure.
    click("Turn it down##audio.quiet_evening");
    EXPECT_EQ(iniValue(world, "audio.master"), "40");
    EXPECT_EQ(iniValue(world, "audio.music"), "20");
    ASSERT_EQ(nav.toasts.size(), 2u);
    EXPECT_EQ(nav.toasts[1].text, "Done: the game starts with these settings.");
    EXPECT_EQ(nav.toasts[1].colour, ui::palette.success);
}

TEST_F(GameSheet, AConfirmedActionWaitsForItsSecondClick) {
    demo();
    screens::setGameSheetPage("Controls");
    // Moves the body up by 200 so that the controls lower on this long page lie inside the window,
    // where they are drawn and can be clicked.
    gamesheet::bodyY = kY - 200;
    sheetFrame(world);
    click("Use the arrows##controls.preset_arrows");
    EXPECT_EQ(iniValue(world, "key.up"), "");
    // The launcher can sleep between inputs, so the end of the wait is handed over as a time to
    // wake at.
    EXPECT_DOUBLE_EQ(ui::ctx.wakeAt, gameSheet.confirmUntil);  // the caption comes back unasked
    // The click was handled one frame before the present value of now, hence the step of 1/60
    // taken off before the 3 seconds are added.
    EXPECT_NEAR(gameSheet.confirmUntil, world.now - 1.0 / 60 + 3, 1e-6);
    sheetFrame(world);
    EXPECT_TRUE(item("Click again to confirm##controls.preset_arrows").enabled);
    click("Click again to confirm##controls.preset_arrows");
    // The second click came within the wait and writes all the pairs of the action. The second key
    // is set to 0, which leaves it unbound.
    EXPECT_EQ(iniValue(world, "key.up"), "265");
    EXPECT_EQ(iniValue(world, "key.up2"), "0");
    ASSERT_EQ(nav.toasts.size(), 1u);
    EXPECT_EQ(nav.toasts[0].text, "Done: the game starts with these settings.");

    click("Use WASD##controls.preset_wasd");
    // Just past the 3 seconds. The next frame shows the first caption again, and the single click
    // has changed nothing.
    world.now += 3.1;
    sheetFrame(world);
    EXPECT_TRUE(gamesheet::drawn(ui::idOf("Use WASD##controls.preset_wasd")));
    EXPECT_EQ(iniValue(world, "key.up"), "265");
}

TEST_F(GameSheet, RestoreDefaultsResetsThePageWithItsHiddenSettingsAndKeys) {
    demo();
    // The four key values all differ from their defaults, so each reset can be seen. The last two
    // lines stand for what the button must not touch: a setting of another page and a key that the
    // description does not know.
    testfiles::writeText(world.folder.build / "hbt.ini",
                         "key.up=90\nkey.up2=88\nkey.photo=80\nkey.jump=75\naudio.master=10\n"
                         "other=keep\n");
    app.gameSettings.reload();
    screens::setGameSheetPage("Controls");
    gamesheet::bodyY = kY - 200;
    sheetFrame(world);
    click("Restore this page's defaults");
    EXPECT_EQ(iniValue(world, "key.up"), "87");
    EXPECT_EQ(iniValue(world, "key.up2"), "265");  // hidden, yet on the page
    EXPECT_EQ(iniValue(world, "key.photo"), "0");  // optional: unbound
    EXPECT_EQ(iniValue(world, "key.jump"), "32");
    EXPECT_EQ(iniValue(world, "audio.master"), "10");  // another page
    EXPECT_EQ(iniValue(world, "other"), "keep");
    EXPECT_EQ(iniValue(world, "controls.preset_wasd"), "");  // actions are left alone
    EXPECT_TRUE(nav.toasts.empty());
}

TEST_F(GameSheet, TheLanguageRowSwitchesTheLauncher) {
    demo();
    screens::setGameSheetPage("Language");
    sheetFrame(world);
    EXPECT_TRUE(world.click("Espa\xC3\xB1ol##1", sheetBody(world)));
    // One click has three effects that must agree: the launcher's stored choice, the language in
    // use and the game's own file.
    EXPECT_EQ(app.uiLanguage, 1);
    EXPECT_EQ(i18n::language(), i18n::Spanish);
    EXPECT_EQ(iniValue(world, "ui.language"), "1");
    // Restoring the page's defaults switches back.
    sheetFrame(world);
    // The button is looked up by its English text although the sheet is in Spanish at this point,
    // so the item's label must stay the untranslated one.
    click("Restore this page's defaults");
    EXPECT_EQ(app.uiLanguage, 0);
    EXPECT_EQ(i18n::language(), i18n::English);
    EXPECT_EQ(iniValue(world, "ui.language"), "0");
}

TEST_F(GameSheet, ADescriptionWithoutALanguageSettingLeavesTheLanguage) {
    ASSERT_TRUE(gamesheet::useDescription(
        world, R"({"settings":[{"key":"a","type":"toggle","default":1}]})"));
    // Spanish is set in the launcher only. Restoring the defaults must not take a missing language
    // setting for the value 0, which would switch the launcher to English.
    app.uiLanguage = 1;
    i18n::setLanguage(i18n::Spanish);
    sheetFrame(world);
    click("Restore this page's defaults");
    EXPECT_EQ(app.uiLanguage, 1);
    EXPECT_EQ(i18n::language(), i18n::Spanish);
    EXPECT_EQ(iniValue(world, "ui.language"), "");
}

TEST_F(GameSheet, WhileTheGameRunsOnlyTheTabsWork) {
    demo();
    // A capture left open when the game starts must end, since the key pressed next could no
    // longer be saved.
    gameSheet.capturingKey = "key.up";
    app.gameRunning = true;
    const float running = [&] {
        sheetFrame(world);
        return item("#tdisplay.fullscreen").box.position.y;
    }();
    EXPECT_TRUE(gameSheet.capturingKey.empty());
    EXPECT_FALSE(item("#tdisplay.fullscreen").enabled);
    EXPECT_FALSE(item("Restore this page's defaults").enabled);
    // Without the warning the switch would sit at exactly this height, 81 below kY.
    EXPECT_GT(running, kY + 50 + 26 + 5);  // below the warning
    clickId(world, tabId("Controls"), "Controls");
    EXPECT_EQ(gameSheet.page, "Controls");
    EXPECT_FALSE(byId(gamesheet::cellId("key.up"), "key.up").enabled);

    // A running task disables the controls without the warning.
    app.gameRunning = false;
    // A bare task that has not finished is enough to lock the controls. The warning is only for
    // the running game, so the rows stay at their usual height.
    app.task = std::make_unique<launcher::Task>();
    screens::setGameSheetPage("Display");
    sheetFrame(world);
    EXPECT_FALSE(item("#tdisplay.fullscreen").enabled);
    EXPECT_FLOAT_EQ(item("#tdisplay.fullscreen").box.position.y, kY + 50 + 26 + 5);
    // The finished task is still held by the app, so the controls must depend on its done flag and
    // not on whether a task exists.
    app.task->done = true;
    sheetFrame(world);
    EXPECT_TRUE(item("#tdisplay.fullscreen").enabled);
}

// While the game runs every control of the page looks disabled, as the
// toolkit's disabled buttons and segmented controls do: a switch, a slider,
// a stepper or a key cell drawn at full strength would look as if it could
// be changed.
TEST_F(GameSheet, EveryControlLooksDisabledWhileTheGameRuns) {
    // Builds one choice setting whose values count up from 0 in the order of the labels. Two
    // labels give the segmented control and four give the stepper, so one helper covers both
    // forms.
    const auto choice = [](const char* key, std::initializer_list<const char*> labels) {
        std::string json = R"({"key":")" + std::string(key) +
                           R"(","type":"choice","page":{"en":"P"},"default":1,"choices":[)";
        int v = 0;
        for (const char* l : labels) {
            json += std::string(v ? "," : "") + R"({"value":)" + std::to_string(v) +
                    R"(,"label":{"en":")" + l + R"("}})";
            ++v;
        }
        return json + "]}";
    };
    ASSERT_TRUE(gamesheet::useDescription(
        world, R"({"settings":[)"
               R"({"key":"t","type":"toggle","page":{"en":"P"},"default":1},)"
               R"({"key":"i","type":"integer","page":{"en":"P"},"min":0,"max":10,"default":5},)" +
                   choice("s", {"On", "Off"}) + "," +
                   choice("c", {"30 per second", "60 per second", "120", "Unlimited"}) + "," +
                   R"({"key":"k","type":"key","page":{"en":"P"},"default":65},)"
                   R"({"key":"a","type":"action","page":{"en":"P"},"button":{"en":"Reset"},)"
                   R"("sets":[["t",0]]}]})"));
    // A hovered control may be drawn in other colours, so the pointer is kept away from all of
    // them.
    World::pointAt(5, 5);  // nothing hovered
    struct Control {
        const char* what;
        ui::Id id;
    } controls[] = {
        {"switch", ui::idOf("#tt")},
        {"slider", scopedId("i", "#slider")},
        {"segmented", scopedId("#cs", "On##0")},
        {"stepper", scopedId("c", "#prev")},
        {"key cell", gamesheet::cellId("k")},
        {"action", ui::idOf("Reset##a")},
    };
    // The most opaque thing drawn in the control box of the widget's row.
    const auto strongest = [&](ui::Id id, const char* what) {
        // Looked up again on every call because the running game's warning moves the rows down
        // between the two measurements.
        const ui::ItemRecord r = byId(id, what);
        const float top = r.box.position.y - 2, bottom = r.box.position.y + r.box.size.y + 2;
        unsigned alpha = 0;
        for (const gfx::Instance& i : gfx::drawList.main) {
            const float cx = (i.rect[0] + i.rect[2]) / 2, cy = (i.rect[1] + i.rect[3]) / 2;
            // An instance counts when its centre lies in the control column and in the height of
            // this widget, with 2 to spare. The label in the left half is left out, as it may stay
            // at full strength.
            if (cx < kX + kW / 2 - 1 || cx > kX + kW + 1 || cy < top || cy > bottom) continue;
            // The alpha is the top byte of each colour. Both fill colours and the border count, so
            // one opaque part is enough to make the control look usable.
            for (std::uint32_t c : {i.color0, i.color1, i.border_color})
                alpha = std::max(alpha, unsigned(c >> 24));
        }
        return alpha;
    };
    unsigned editable[std::size(controls)];
    sheetFrame(world);
    for (std::size_t k = 0; k < std::size(controls); ++k) {
        editable[k] = strongest(controls[k].id, controls[k].what);
        // Each control must have an opaque part while it can be edited. Otherwise the limit of 128
        // below could be met by a control that is always faint or by an empty area.
        EXPECT_EQ(editable[k], 255u) << controls[k].what;
    }
    app.gameRunning = true;
    sheetFrame(world);
    for (std::size_t k = 0; k < std::size(controls); ++k)
        EXPECT_LE(strongest(controls[k].id, controls[k].what), 128u) << controls[k].what;
}

TEST_F(GameSheet, HoveringARowShowsItsHelpUntilAnotherIsHovered) {
    demo();
    sheetFrame(world);
    const ui::ItemRecord vsync = item("#tdisplay.vsync");
    // This point is in the label half of the row, so the help belongs to the whole row and not
    // just to its switch.
    World::pointAt(kX + 20, vsync.box.position.y + 10);
    sheetFrame(world);
    EXPECT_EQ(screens::hoveredSettingHelp(), "Waits for the screen between frames: no tearing.");
    World::pointAt(5, 5);
    sheetFrame(world);
    // Leaving the row keeps the last help, so the text does not flicker away while the pointer
    // crosses a gap.
    EXPECT_EQ(screens::hoveredSettingHelp(), "Waits for the screen between frames: no tearing.");
}

TEST_F(GameSheet, ACaptureEndsWhenTheSheetClosesOrADialogOpens) {
    demo();
    // The change is a plain function pointer, which works because the lambdas capture nothing and
    // alter only the global nav.
    struct Case {
        const char* what;
        void (*change)();
        int sheet;
    };
    const Case cases[] = {
        // F1 itself is bound by the capture (the key cell's tests).
        {"the Help tab opens Help", [] { nav.sheet = screens::Sheet::Help; }, screens::Sheet::Help},
        {"a dialog opens", [] { nav.dialog = screens::Dialog::BuildFolder; },
         screens::Sheet::GameSettings},
        {"the sheet closed", [] { nav.sheet = screens::Sheet::None; }, screens::Sheet::None},
    };
    for (const Case& c : cases) {
        nav.sheet = screens::Sheet::GameSettings;
        nav.dialog = screens::Dialog::None;
        gameSheet.capturingKey = "key.up";
        // A whole launcher frame and not sheetFrame: once the sheet is closed or covered its body
        // cannot end the capture, so this must happen outside it.
        world.frame();
        EXPECT_EQ(gameSheet.capturingKey, "key.up") << c.what;  // the open sheet keeps it
        c.change();
        world.frame();
        EXPECT_TRUE(gameSheet.capturingKey.empty()) << c.what;
        EXPECT_EQ(nav.sheet, c.sheet) << c.what;
        // A capture that ends this way binds no key.
        EXPECT_EQ(iniValue(world, "key.up"), "") << c.what;
    }
    // Esc is the root pass's again: it closes the dialog.
    World::press(platform::KeyCode::Escape);
    world.frame();
    EXPECT_EQ(nav.dialog, screens::Dialog::None);
}

TEST_F(GameSheet, BadDescriptionsDrawWithoutHarm) {
    // The label is far wider than the body and the format far longer than the 63 bytes shown,
    // which tests cutting as well as wrong types.
    const std::string label(10 * 1024, 'L');
    const std::string format(1 << 20, '%');
    ASSERT_TRUE(gamesheet::useDescription(world, R"({"settings":[
        {"key":"weird.integer","type":"integer","page":{"en":5},"min":"0","max":[100],
         "format":12,"label":{"en":["x"],"es":1}},
        {"key":"weird.choice","type":"choice","choices":{"value":1},"hidden":"yes"},
        {"key":"weird.key","type":"key","optional":"true","group":4,"partner":9},
        {"key":"weird.action","type":"action","sets":[["audio.master"],"x",[1,2],["nothing",1]],
         "confirm":1},
        {"key":"dup","type":"toggle","default":1},
        {"key":"dup","type":"integer","min":0,"max":9},
        {"key":"long","type":"choice","label":{"en":")" +
                                                     label + R"("},
         "page":{"en":")" + label + R"("},"section":{"en":")" +
                                                     label + R"("},
         "choices":[{"value":0,"label":{"en":")" + label +
                                                     R"("}},{"value":1,"label":{"en":"b"}}]},
        {"key":"fmt","type":"integer","min":0,"max":9,"format":")" +
                                                     format + R"("},
        {"key":"odd","type":"slider"}]})"));
    // Settings without a usable page text fall on the page named "", and "long" has the long label
    // as its page. The two pages together draw all the settings.
    for (const std::string& page : {std::string(), label}) {
        screens::setGameSheetPage(page);
        const float end = sheetFrame(world);
        EXPECT_GT(end, kY);
        // However long the texts are, no widget may pass the right edge of the body.
        for (const ui::ItemRecord& r : ui::itemLog.items)
            EXPECT_LE(r.box.position.x + r.box.size.x, kX + kW + 0.01f) << r.label.substr(0, 40);
    }
    // The action writes what exists and is valid, and nothing else.
    screens::setGameSheetPage("");
    sheetFrame(world);
    // With no button text only the part after ## is left, and the action can still be clicked. Its
    // four entries are a lone key, a text, a pair whose key is a number and a setting that does
    // not exist, so none is written.
    click("##weird.action");
    EXPECT_EQ(testfiles::readText(world.folder.build / "hbt.ini"), "");
    ASSERT_EQ(nav.toasts.size(), 1u);
    EXPECT_EQ(nav.toasts[0].text, "Done: the game starts with these settings.");
    // The duplicate key follows its first description: a toggle.
    click("#tdup");
    // The toggle starts at 1 and turns to 0. Had the second description won, there would be a
    // slider under this key.
    EXPECT_EQ(iniValue(world, "dup"), "0");
    EXPECT_FALSE(gamesheet::drawn(scopedId("dup", "#slider")));
    // A stepper for the long label, cut to its box.
    screens::setGameSheetPage(label);
    sheetFrame(world);
    clickId(world, scopedId("long", "#next"), "next");
    EXPECT_EQ(iniValue(world, "long"), "1");
}

TEST_F(GameSheet, ThousandsOfPagesAreListedOnce) {
    // Fewer than the model's 4096, so that the frame's widgets stay within
    // the item log's record.
    std::string settings;
    // Each key has a page of its own and names as partner the key counted from the other end, so a
    // lookup by key is needed for every row and the partner sits on another page.
    for (int i = 0; i < 3000; ++i)
        settings += std::string(i ? "," : "") + R"({"key":"k)" + std::to_string(i) +
                    R"(","type":"key","group":"g","partner":"k)" + std::to_string(2999 - i) +
                    R"(","page":{"en":"P)" + std::to_string(i) + R"("}})";
    ASSERT_TRUE(gamesheet::useDescription(world, R"({"settings":[)" + settings + "]}"));
    screens::setGameSheetPage("P2000");
    const float end = sheetFrame(world);
    EXPECT_EQ(gameSheet.page, "P2000");
    // The row lies far below the window, under the tabs: it is not drawn.
    EXPECT_FALSE(gamesheet::drawn(gamesheet::cellId("k2000")));
    // The body is end - kY high. Moving it up by end - 300 puts its lower edge at 300, so the row
    // below thousands of tabs comes into the window.
    gamesheet::bodyY = kY - (end - 300);
    sheetFrame(world);
    EXPECT_EQ(screens::gamePages(app.gameSettings.schema["settings"]).size(), 3000u);
    EXPECT_TRUE(gamesheet::drawn(tabId("P2999")));
    // The row's two cells: its own and its partner's.
    EXPECT_TRUE(gamesheet::drawn(gamesheet::cellId("k2000")));
    // 2999 - 2000 = 999. The partner's cell is drawn in this row although its own page is P999.
    EXPECT_TRUE(gamesheet::drawn(gamesheet::cellId("k999")));
}

}  // namespace

// The stand-in game, built from the stand-in port and played: it turns the
// subtitles over as a player would in its pause menu, and the sheet shows
// that once the game has ended.
TEST_F(GameSheet, AfterTheGameEndsTheSheetShowsWhatItChanged) {
    if (testfiles::hostPython().empty()) GTEST_SKIP() << "no Python 3.8";
    testfiles::EnvGuard env{{"PCT_DEMO_BUILD_SECONDS", "PCT_DEMO_GAME_SECONDS", "PCT_BUILD_DIR"}};
    ::setenv("PCT_DEMO_BUILD_SECONDS", "0", 1);
    ::setenv("PCT_DEMO_GAME_SECONDS", "1", 1);
    ::unsetenv("PCT_BUILD_DIR");
    // With an error code the copy reports a failure instead of throwing, and the assertion below
    // can show the message.
    std::error_code ec;
    fs::copy(HBT_DEMO_PORT, world.folder.install,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    ASSERT_FALSE(ec) << ec.message();
    world.folder.useHostPython();
    // No background check and no closing after the launch: the test drives the app itself and
    // needs it to be there when the game ends.
    app.backgroundCheck = false;
    app.afterLaunch = "stay";
    const fs::path disc = world.folder.root / "DEMO.iso";
    ASSERT_TRUE(isofix::writeImage(disc, isofix::layout(isofix::supportedDisc())));
    app.setIso(disc, false);
    ASSERT_TRUE(app.disc.ok) << app.disc.message;
    app.startBuild();
    // The build runs as a task of the app, which moves on only while it is polled. The wait looks
    // at the done flag and the exit code is checked afterwards, so a failed build is told apart
    // from one that never ends.
    ASSERT_TRUE(apptest::pollUntil(app, [&] { return app.task && app.task->done; }));
    ASSERT_EQ(app.task->exitCode, 0);
    // The finished task is dropped here, before the sheet is opened and the game is started.
    app.task.reset();

    // Opening the sheet asks the built game for its description.
    screens::openSheet(screens::Sheet::GameSettings);
    sheetFrame(world);
    // The description is fetched by a probe beside the frames, and the pointer is empty once it
    // has finished. Only then are there pages to choose from.
    ASSERT_TRUE(apptest::pollUntil(app, [&] { return !app.gameSettings.probe; }));
    screens::setGameSheetPage("Sound");
    sheetFrame(world);
    const ui::Id subtitles = ui::idOf("#taudio.subtitles");
    EXPECT_TRUE(item("#taudio.subtitles").enabled);
    // The target of the spring is the state the switch stands for, whatever its animation shows at
    // the moment, so no frames have to pass before the check.
    EXPECT_EQ(ui::widgetState(subtitles).spring.target, 1);  // on by default

    screens::play(app);
    ASSERT_TRUE(app.gameRunning);
    sheetFrame(world);
    EXPECT_FALSE(item("#taudio.subtitles").enabled);
    ASSERT_TRUE(apptest::pollUntil(app, [&] { return !app.gameRunning; }));
    // The change was made by the game in the file and not through the sheet. The values must be
    // read again once the game has ended, or the switch would still show the old state.
    sheetFrame(world);
    EXPECT_EQ(iniValue(world, "audio.subtitles"), "0");
    EXPECT_TRUE(item("#taudio.subtitles").enabled);
    EXPECT_EQ(ui::widgetState(subtitles).spring.target, 0);
}
