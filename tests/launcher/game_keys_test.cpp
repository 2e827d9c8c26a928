// The game's key bindings without a window: the key table, the order in
// which a capture takes the frame's input, and the conflict rule, as tables.
#include "launcher/game_keys.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using launcher::Json;
using platform::KeyCode;

TEST(GameKeys, KeyTableAndCodesWithoutAGameCode) {
    // Platform code to game code. Left and right variants share one game code: 16, 160 and 161 all
    // give 340, so a binding cannot tell the two Shift keys apart.
    std::map<int, int> table = {
        {8, 259},   {9, 258},   {13, 257}, {16, 340},  {160, 340}, {161, 340}, {17, 341},
        {162, 341}, {163, 341}, {18, 342}, {164, 342}, {165, 342}, {20, 280},  {32, 32},
        {33, 266},  {34, 267},  {35, 269}, {36, 268},  {37, 263},  {38, 265},  {39, 262},
        {40, 264},  {45, 260},  {46, 261}, {106, 332}, {107, 334}, {109, 333}, {110, 330},
        {111, 331}, {186, 59},  {187, 61}, {188, 44},  {189, 45},  {190, 46},  {191, 47},
        {192, 96},  {219, 91},  {220, 92}, {221, 93},  {222, 39},
    };
    for (int c = 48; c <= 57; ++c) table[c] = c;          // digits
    for (int c = 65; c <= 90; ++c) table[c] = c;          // letters
    for (int c = 96; c <= 105; ++c) table[c] = c + 224;   // keypad digits: 320-329
    for (int c = 112; c <= 123; ++c) table[c] = c + 178;  // F1-F12: 290-301
    // Runs from two below 0 to two above 255, so codes outside the byte range are asked for as
    // well. A code that is not in the map must give 0, which stands for no game code.
    for (int c = -2; c < 258; ++c) {
        auto it = table.find(c);
        EXPECT_EQ(launcher::gameKeyCode(static_cast<KeyCode>(c)),
                  it == table.end() ? 0 : it->second)
            << "platform " << c;
    }
    // Named among the codes without one: Pause, Print Screen, Num Lock,
    // Scroll Lock, F13, Esc and the system keys.
    for (int c : {19, 44, 144, 145, 124, 27, 91, 92, 93})
        EXPECT_EQ(launcher::gameKeyCode(static_cast<KeyCode>(c)), 0) << c;
}

TEST(GameKeys, CaptureOrder) {
    struct Case {
        const char* what;
        std::vector<int> keys;
        std::vector<int> buttons;
        float scroll;
        int code;
    };
    // Keys come before buttons and buttons before the wheel. Within a kind the lowest index wins,
    // not the order listed: 65 and 16 pressed together give 340, the code for 16. Buttons 0, 1 and
    // 2 give 400, 401 and 402. Of the wheel only the sign counts, so 0.5 gives 405 and -2 gives
    // 406.
    const Case cases[] = {
        {"nothing", {}, {}, 0, 0},
        {"Shift and A: the lower platform code", {65, 16}, {}, 0, 340},
        {"right Shift alone", {161}, {}, 0, 340},
        {"a key before a button", {87}, {0}, 0, 87},
        {"keys without a game code are passed over", {44, 19, 124, 70}, {}, 0, 70},
        {"only keys without a game code", {44, 144}, {}, 0, 0},
        {"Esc is never a binding", {27}, {}, 0, 0},
        {"left before right", {}, {1, 0}, 0, 400},
        {"right", {}, {1}, 0, 401},
        {"middle", {}, {2}, 0, 402},
        {"a button before the wheel", {}, {2}, -1, 402},
        {"wheel up", {}, {}, 0.5f, 405},
        {"wheel down", {}, {}, -2, 406},
        {"a key before the wheel", {32}, {}, 1, 32},
    };
    for (const Case& c : cases) {
        // A new state for each case, so no press is carried over from the one before.
        platform::InputState in;
        for (int k : c.keys) in.keyPressed[k] = true;
        for (int b : c.buttons) in.buttonPressed[b] = true;
        in.scroll = c.scroll;
        EXPECT_EQ(launcher::capturedKeyCode(in), c.code) << c.what;
    }
}

// Only two optional settings can get past each other. In the same group the binding moves and the
// old holder is unbound, in different groups both keep it. As soon as one of the two is required,
// the holder refuses the new binding and is named as the blocker.
TEST(GameKeys, ConflictRule) {
    launcher::GameSettings gs;
    bool ok = false;
    // None of these settings has a default, so one without a stored value reads 0 and cannot hold
    // code 5. The second optA, in group z, is there to be ignored.
    gs.schema = Json::parse(R"({"settings":[
        {"key":"req","type":"key","group":"g"},
        {"key":"optA","type":"key","group":"g","optional":true},
        {"key":"optB","type":"key","group":"g","optional":true},
        {"key":"otherOpt","type":"key","group":"h","optional":true},
        {"key":"otherReq","type":"key","group":"h"},
        {"key":"free","type":"key","group":""},
        {"key":"notKey","type":"toggle","group":"g"},
        {"key":"optA","type":"key","group":"z"}]})",
                            &ok);
    ASSERT_TRUE(ok);
    struct Case {
        const char* what;
        const char* setting;
        std::map<std::string, std::int32_t> values;
        bool refused;
        const char* blocker;
        std::vector<std::string> unbound;
    };
    // Each case asks to bind code 5. In the refusal after an unbind, optA alone would give way to
    // optB, but otherReq refuses, so the unbound list must come back empty. In the last case the
    // second optA is of another group. Had it counted, the two would share the code, and unbound
    // would not be just optA.
    const Case cases[] = {
        {"nobody holds it", "optA", {}, false, "", {}},
        {"its own key holds it", "optA", {{"optA", 5}}, false, "", {}},
        {"optional moves from optional, same group", "optA", {{"optB", 5}}, false, "", {"optB"}},
        {"optional and optional of another group both hold it",
         "optA",
         {{"otherOpt", 5}},
         false,
         "",
         {}},
        {"required of another group refuses an optional",
         "optA",
         {{"otherReq", 5}},
         true,
         "otherReq",
         {}},
        {"optional refuses a required of its group", "req", {{"optA", 5}}, true, "optA", {}},
        {"optional of another group refuses a required",
         "req",
         {{"otherOpt", 5}},
         true,
         "otherOpt",
         {}},
        {"a setting without a group takes no part", "req", {{"free", 5}}, false, "", {}},
        {"a setting that is no key takes no part", "req", {{"notKey", 5}}, false, "", {}},
        {"a refusal after an unbind changes nothing",
         "optB",
         {{"optA", 5}, {"otherReq", 5}},
         true,
         "otherReq",
         {}},
        {"another code is no conflict", "otherOpt", {{"otherReq", 4}}, false, "", {}},
        {"a key described twice counts once, as first described",
         "optB",
         {{"optA", 5}},
         false,
         "",
         {"optA"}},
    };
    for (const Case& c : cases) {
        gs.values = c.values;
        const Json* setting = gs.find(c.setting);
        ASSERT_NE(setting, nullptr);
        const launcher::BindingCheck check = launcher::checkBinding(gs, *setting, 5);
        EXPECT_EQ(check.refused, c.refused) << c.what;
        // The blocker is a null pointer when nothing refuses, and is turned into the empty text
        // that the table uses for that.
        EXPECT_EQ(check.blocker ? launcher::textOf((*check.blocker)["key"]) : "", c.blocker)
            << c.what;
        EXPECT_EQ(check.unbound, c.unbound) << c.what;
    }
    // A default counts as the value: req holds 7 without a line in hbt.ini.
    gs.schema = Json::parse(R"({"settings":[{"key":"req","type":"key","group":"g","default":7},
        {"key":"opt","type":"key","group":"g","optional":true}]})");
    // Emptied so that the 7 can only come from the default of req.
    gs.values.clear();
    EXPECT_TRUE(launcher::checkBinding(gs, *gs.find("opt"), 7).refused);
}

}  // namespace
