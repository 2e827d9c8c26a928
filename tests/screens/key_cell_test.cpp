// The key binding cell: captures end to end in frames of the game settings
// sheet on the stand-in game's description, with hbt.ini read back after
// every step. The key table, the capture order and the conflict rule are the
// model's (tests/launcher/game_keys_test.cpp).
#include "launcher/app.h"
#include "platform/window.h"
#include "screens/game_sheet_state.h"
#include "screens/nav.h"
#include "tests/screens/game_sheet_world.h"
#include "ui/palette.h"
#include "ui/scroll.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using gamesheet::byId;
using gamesheet::cellId;
using gamesheet::clickId;
using gamesheet::iniValue;
using gamesheet::kY;
using gamesheet::rightClickId;
using gamesheet::sheetFrame;
using platform::KeyCode;
using screens::gameSheet;
using screens::nav;
using screentest::World;

// --- captures in frames of the sheet ---

class KeyCell : public ::testing::Test {
protected:
    static void SetUpTestSuite() { World::useFonts(); }
    void SetUp() override {
        ASSERT_TRUE(world.ready());
        nav.sheet = screens::Sheet::GameSettings;
        if (testfiles::hostPython().empty()) GTEST_SKIP() << "no Python 3.8";
        ASSERT_TRUE(gamesheet::useDemoDescription(world)) << world.app.gameSettings.problem;
        screens::setGameSheetPage("Controls");
        // The page is taller than the window: raised as if scrolled.
        gamesheet::bodyY = kY - 200;
        sheetFrame(world);
    }
    void TearDown() override {
        gamesheet::bodyY = kY;
        i18n::setLanguage(i18n::English);
    }
    void startCapture(const char* key) {
        clickId(world, cellId(key), key);
        EXPECT_EQ(gameSheet.capturingKey, key);
    }
    void pressKey(KeyCode code) {
        World::press(code);
        sheetFrame(world);
    }
    std::string ini() const { return testfiles::readText(world.folder.build / "hbt.ini"); }

    World world;
    launcher::App& app = world.app;
};

TEST_F(KeyCell, CapturesEndToEnd) {
    // Bind: M onto the map.
    startCapture("key.map");
    pressKey(KeyCode::K);
    EXPECT_TRUE(gameSheet.capturingKey.empty());
    EXPECT_EQ(iniValue(world, "key.map"), "75");

    // Esc through the whole pass: the root pass leaves the sheet open and the
    // overlay's cell ends the capture, nothing stored.
    startCapture("key.jump");
    World::press(KeyCode::Escape);
    world.frame();
    EXPECT_EQ(nav.sheet, screens::Sheet::GameSettings);
    EXPECT_TRUE(gameSheet.capturingKey.empty());
    EXPECT_EQ(iniValue(world, "key.jump"), "");
    sheetFrame(world);

    // A right click removes the optional second key, not the required first.
    rightClickId(world, cellId("key.up2"), "key.up2");
    EXPECT_EQ(iniValue(world, "key.up2"), "0");
    const std::string before = ini();
    rightClickId(world, cellId("key.up"), "key.up");
    EXPECT_EQ(ini(), before);

    // Space onto another action while Jump holds it: refused, nothing stored.
    startCapture("key.interact");
    pressKey(KeyCode::Space);
    EXPECT_TRUE(gameSheet.capturingKey.empty());
    EXPECT_EQ(ini(), before);
    ASSERT_EQ(nav.toasts.size(), 1u);
    EXPECT_EQ(nav.toasts[0].text, "Space is already \"Jump\" (Controls).");
    EXPECT_EQ(nav.toasts[0].colour, ui::palette.danger);

    // Two optional bindings of different groups share Down; in one group
    // Down moves and the other gives it up.
    startCapture("key.photo");
    pressKey(KeyCode::Down);
    EXPECT_EQ(iniValue(world, "key.photo"), "264");
    EXPECT_EQ(iniValue(world, "key.down2"), "");  // still its default, 264
    startCapture("key.up2");
    pressKey(KeyCode::Down);
    EXPECT_EQ(iniValue(world, "key.up2"), "264");
    EXPECT_EQ(iniValue(world, "key.down2"), "0");
    EXPECT_EQ(iniValue(world, "key.photo"), "264");
    EXPECT_EQ(nav.toasts.size(), 1u);
}

// F1 is a key of the game's table: during a capture it binds, through the
// whole pass, instead of opening Help.
TEST_F(KeyCell, F1DuringACaptureBindsItAndOpensNoHelp) {
    startCapture("key.map");
    World::press(KeyCode::F1);
    world.frame();
    EXPECT_EQ(nav.sheet, screens::Sheet::GameSettings);
    EXPECT_TRUE(gameSheet.capturingKey.empty());
    EXPECT_EQ(iniValue(world, "key.map"), "290");
}

TEST_F(KeyCell, ARefusedBindingUnbindsNothing) {
    testfiles::writeText(world.folder.build / "hbt.ini", "key.right2=32\nkey.jump=32\n");
    app.gameSettings.reload();
    startCapture("key.left2");
    pressKey(KeyCode::Space);
    EXPECT_EQ(ini(), "key.right2=32\nkey.jump=32\n");
    EXPECT_EQ(app.gameSettings.value("key.right2"), 32);
    ASSERT_EQ(nav.toasts.size(), 1u);
    EXPECT_EQ(nav.toasts[0].text, "Space is already \"Jump\" (Controls).");
}

TEST_F(KeyCell, TheConflictToastUsesTheUiLanguagesNames) {
    i18n::setLanguage(i18n::Spanish);
    startCapture("key.interact");
    pressKey(KeyCode::Space);
    ASSERT_EQ(nav.toasts.size(), 1u);
    EXPECT_EQ(nav.toasts[0].text, "Espacio is already \"Saltar\" (Controles).");
    EXPECT_EQ(i18n::translate(nav.toasts[0].text), "Espacio ya se usa para «Saltar» (Controles).");
}

TEST_F(KeyCell, MouseButtonsAndTheWheel) {
    // The left button on the capturing cell: its press binds, its release
    // does not start another capture.
    startCapture("key.jump");
    clickId(world, cellId("key.jump"), "key.jump");
    EXPECT_EQ(iniValue(world, "key.jump"), "400");
    EXPECT_TRUE(gameSheet.capturingKey.empty());
    // The right button on a capturing optional cell binds it, over the removal.
    startCapture("key.photo");
    rightClickId(world, cellId("key.photo"), "key.photo");
    EXPECT_EQ(iniValue(world, "key.photo"), "401");
    // The wheel, anywhere.
    startCapture("key.map");
    World::pointAt(5, 5);
    platform::input.scroll = -1;
    sheetFrame(world);
    EXPECT_EQ(iniValue(world, "key.map"), "406");
    EXPECT_EQ(app.gameSettings.keyName(406), "Wheel down");
}

TEST_F(KeyCell, KeysWithoutAGameCodeKeepTheCellWaiting) {
    startCapture("key.map");
    for (int code : {44, 19, 144, 124}) {
        platform::input.keyPressed[code] = true;
        sheetFrame(world);
        EXPECT_EQ(gameSheet.capturingKey, "key.map") << code;
    }
    World::press(KeyCode::Shift);
    pressKey(KeyCode::A);
    EXPECT_EQ(iniValue(world, "key.map"), "340");
}

TEST_F(KeyCell, ARunningTaskStopsNewCapturesButNotOneUnderWay) {
    app.task = std::make_unique<launcher::Task>();
    sheetFrame(world);
    EXPECT_FALSE(byId(cellId("key.map"), "key.map").enabled);
    clickId(world, cellId("key.map"), "key.map");
    EXPECT_TRUE(gameSheet.capturingKey.empty());
    gameSheet.capturingKey = "key.map";
    pressKey(KeyCode::K);
    EXPECT_EQ(iniValue(world, "key.map"), "75");
}

TEST_F(KeyCell, ACaptureScrolledOutOfSightStillTakesTheKey) {
    // A row's own cell and a partner's.
    const std::pair<const char*, KeyCode> cases[] = {{"key.map", KeyCode::N},
                                                     {"key.up2", KeyCode::B}};
    for (const auto& [key, code] : cases) {
        startCapture(key);
        gamesheet::bodyY = kY + 2000;  // the whole page below the window
        sheetFrame(world);
        EXPECT_FALSE(gamesheet::drawn(cellId("key.jump"))) << key;
        EXPECT_TRUE(gamesheet::drawn(cellId(key))) << key;
        pressKey(code);
        EXPECT_EQ(iniValue(world, key), std::to_string(static_cast<int>(code))) << key;
        EXPECT_TRUE(gameSheet.capturingKey.empty()) << key;
        gamesheet::bodyY = kY - 200;
        sheetFrame(world);
    }
}

// The whole sheet overlay in the root pass: a capture's press binds the left
// button and acts on nothing drawn after the cell, not even on its release.
TEST_F(KeyCell, ThePressThatBindsActsOnNothingElseInTheSheet) {
    ASSERT_TRUE(gamesheet::useDescription(world, R"({"settings":[
        {"key":"a","type":"key","group":"g","default":65},
        {"key":"b","type":"key","group":"g","default":66,"optional":true},
        {"key":"c","type":"key","group":"g","default":67}]})"));
    const std::string ini = "a=81\nb=87\nc=69\n";
    struct Case {
        const char* what;
        std::function<ui::ItemRecord()> target;
    };
    const Case cases[] = {
        {"a cell drawn after it", [] { return byId(cellId("c"), "c"); }},
        {"a right click's cell drawn after it", [] { return byId(cellId("b"), "b"); }},
        {"Restore this page's defaults",
         [this] { return world.item("Restore this page's defaults"); }},
        {"the sheet's close button", [this] { return world.item("#closesheet"); }},
    };
    const int button[] = {0, 1, 0, 0};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        ASSERT_TRUE(testfiles::writeText(world.folder.build / "hbt.ini", ini));
        app.gameSettings.reload();
        gameSheet.capturingKey.clear();
        nav.sheet = screens::Sheet::GameSettings;
        world.frames(90);  // slid in and settled
        ASSERT_TRUE(world.clickAt(byId(cellId("a"), "a"))) << c.what;
        ASSERT_EQ(gameSheet.capturingKey, "a") << c.what;
        ASSERT_TRUE(world.clickAt(c.target(), button[i])) << c.what;
        world.frames(3);
        EXPECT_EQ(iniValue(world, "a"), button[i] == 0 ? "400" : "401") << c.what;
        EXPECT_EQ(iniValue(world, "b"), "87") << c.what;
        EXPECT_EQ(iniValue(world, "c"), "69") << c.what;
        EXPECT_TRUE(gameSheet.capturingKey.empty()) << c.what;
        EXPECT_EQ(nav.sheet, screens::Sheet::GameSettings) << c.what;
    }
}

// A wheel notch that makes the binding does not scroll the sheet.
TEST_F(KeyCell, TheWheelThatBindsDoesNotScrollTheSheet) {
    nav.sheet = screens::Sheet::GameSettings;
    world.frames(90);
    const ui::ScrollState& sheet =
        ui::scrollStates[ui::idOf("#sheet-scroll", screens::Sheet::GameSettings)];
    ASSERT_GT(sheet.content, sheet.view.size.y);  // the Controls page scrolls
    ASSERT_TRUE(world.clickAt(byId(cellId("key.map"), "key.map")));
    ASSERT_EQ(gameSheet.capturingKey, "key.map");
    const ui::ItemRecord cell = byId(cellId("key.map"), "key.map");
    World::pointAt(cell.box.position.x, cell.box.position.y);
    platform::input.scroll = -1;
    world.frames(3);
    EXPECT_EQ(iniValue(world, "key.map"), "406");
    EXPECT_EQ(sheet.target, 0);
    // Without a capture the same notch scrolls.
    platform::input.scroll = -1;
    world.frames(3);
    EXPECT_EQ(sheet.target, 72);
}

// A capture started from the keyboard takes Space, Enter and Tab as its
// binding: the focused cell is not clicked again and the focus stays.
TEST_F(KeyCell, AKeyboardCaptureTakesSpaceEnterAndTab) {
    ASSERT_TRUE(gamesheet::useDescription(world, R"({"settings":[
        {"key":"a","type":"key","default":65},{"key":"b","type":"key","default":66}]})"));
    gamesheet::bodyY = kY;
    const std::pair<KeyCode, const char*> cases[] = {
        {KeyCode::Space, "32"}, {KeyCode::Enter, "257"}, {KeyCode::Tab, "258"}};
    for (const auto& [key, code] : cases) {
        sheetFrame(world);
        for (int i = 0; i < 4 && ui::ctx.focused != cellId("a"); ++i) pressKey(KeyCode::Tab);
        ASSERT_EQ(ui::ctx.focused, cellId("a"));
        pressKey(KeyCode::Enter);
        ASSERT_EQ(gameSheet.capturingKey, "a");
        pressKey(key);
        EXPECT_EQ(iniValue(world, "a"), code) << code;
        EXPECT_TRUE(gameSheet.capturingKey.empty()) << code;
        EXPECT_EQ(ui::ctx.focused, cellId("a")) << code;
        sheetFrame(world);
        EXPECT_TRUE(gameSheet.capturingKey.empty()) << code;
    }
}

TEST_F(KeyCell, ASettingWithoutAGroupBindsAnyCode) {
    ASSERT_TRUE(gamesheet::useDescription(world, R"({"settings":[
        {"key":"a","type":"key","group":"g","default":32},
        {"key":"b","type":"key","default":65}]})"));
    gamesheet::bodyY = kY;
    sheetFrame(world);
    startCapture("b");
    pressKey(KeyCode::Space);
    EXPECT_EQ(iniValue(world, "b"), "32");
    EXPECT_TRUE(nav.toasts.empty());
}

// Every key of the game's key table, from the keysym of a key event (the
// level the backends pick: a keypad key by its digit) to the code hbt.ini
// holds afterwards.
TEST_F(KeyCell, EveryKeyOfTheTableBindsFromItsKeyEvent) {
    struct Row {
        std::uint32_t keysym;
        int game;
    };
    std::vector<Row> rows = {
        {0xFF08, 259}, {0xFF09, 258}, {0xFE20, 258}, {0xFF0D, 257}, {0xFF8D, 257}, {0xFFE1, 340},
        {0xFFE2, 340}, {0xFFE3, 341}, {0xFFE4, 341}, {0xFFE9, 342}, {0xFFEA, 342}, {0xFE03, 342},
        {0xFFE5, 280}, {0x0020, 32},  {0xFF55, 266}, {0xFF56, 267}, {0xFF57, 269}, {0xFF50, 268},
        {0xFF51, 263}, {0xFF52, 265}, {0xFF53, 262}, {0xFF54, 264}, {0xFF63, 260}, {0xFFFF, 261},
        {0xFFAA, 332}, {0xFFAB, 334}, {0xFFAD, 333}, {0xFFAE, 330}, {0xFFAC, 330}, {0xFFAF, 331},
        {0x003B, 59},  {0x003D, 61},  {0x002C, 44},  {0x002D, 45},  {0x002E, 46},  {0x002F, 47},
        {0x0060, 96},  {0x005B, 91},  {0x005C, 92},  {0x005D, 93},  {0x0027, 39},
    };
    for (int i = 0; i < 10; ++i) rows.push_back({0x30u + i, 48 + i});     // digits
    for (int i = 0; i < 26; ++i) rows.push_back({0x61u + i, 65 + i});     // letters
    for (int i = 0; i < 10; ++i) rows.push_back({0xFFB0u + i, 320 + i});  // keypad digits
    for (int i = 0; i < 12; ++i) rows.push_back({0xFFBEu + i, 290 + i});  // F1-F12
    ASSERT_TRUE(gamesheet::useDescription(
        world, R"({"settings":[{"key":"k","type":"key","page":{"en":"P"},"default":1}]})"));
    gamesheet::bodyY = kY;
    sheetFrame(world);
    for (const Row& row : rows) {
        startCapture("k");
        platform::onKey(row.keysym, true);
        platform::onKey(row.keysym, false);
        sheetFrame(world);
        EXPECT_EQ(iniValue(world, "k"), std::to_string(row.game)) << std::hex << row.keysym;
        EXPECT_TRUE(gameSheet.capturingKey.empty()) << std::hex << row.keysym;
        ui::ctx.focusVisible = false;  // Tab showed the focus ring: Enter and Space then click
    }
}

TEST_F(KeyCell, AFailedSaveKeepsTheBindingAndSaysWhy) {
    testfiles::writeText(world.folder.build / "hbt.ini", "key.map=77\nkey.jump=32\n");
    app.gameSettings.reload();
    startCapture("key.map");
    {
        testfiles::FileSizeLimit limit(8);
        ASSERT_TRUE(limit.active);
        pressKey(KeyCode::K);
    }
    EXPECT_EQ(ini(), "key.map=77\nkey.jump=32\n");
    EXPECT_EQ(app.gameSettings.value("key.map"), 77);
    ASSERT_EQ(nav.toasts.size(), 1u);
    EXPECT_EQ(nav.toasts[0].text.rfind("Could not save the game's settings: ", 0), 0u);
}

}  // namespace
