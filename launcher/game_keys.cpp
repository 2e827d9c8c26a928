/*
 * Translates platform key codes into the game's key numbers and decides whether a new binding
 * clashes with those already held. A table expanded at compile time from kKeyRuns serves both the
 * single-key lookup and the capture of a frame's input. The conflict check uses no table: it
 * compares a code with the current values in GameSettings and only reports the outcome, changing
 * nothing itself.
 */
#include "launcher/game_keys.h"

#include <array>
#include <unordered_set>

namespace launcher {

namespace {

using platform::KeyCode;

// Platform keys first..last become game codes from `game` on.
struct KeyRun {
    KeyCode first, last;
    int game;
};
constexpr KeyRun run(KeyCode key, int game) {
    return {key, key, game};
}
constexpr KeyRun kKeyRuns[] = {
    run(KeyCode::Back, 259),
    run(KeyCode::Tab, 258),
    run(KeyCode::Enter, 257),
    run(KeyCode::Shift, 340),
    run(KeyCode::LeftShift, 340),
    run(KeyCode::RightShift, 340),
    run(KeyCode::Control, 341),
    run(KeyCode::LeftControl, 341),
    run(KeyCode::RightControl, 341),
    run(KeyCode::Alt, 342),
    run(KeyCode::LeftAlt, 342),
    run(KeyCode::RightAlt, 342),
    run(KeyCode::CapsLock, 280),
    run(KeyCode::Space, 32),
    run(KeyCode::PageUp, 266),
    run(KeyCode::PageDown, 267),
    run(KeyCode::End, 269),
    run(KeyCode::Home, 268),
    run(KeyCode::Left, 263),
    run(KeyCode::Up, 265),
    run(KeyCode::Right, 262),
    run(KeyCode::Down, 264),
    run(KeyCode::Insert, 260),
    run(KeyCode::Delete, 261),
    {KeyCode::D0, KeyCode::D9, 48},
    {KeyCode::A, KeyCode::Z, 65},
    {KeyCode::Numpad0, KeyCode::Numpad9, 320},
    run(KeyCode::Multiply, 332),
    run(KeyCode::Add, 334),
    run(KeyCode::Subtract, 333),
    run(KeyCode::Decimal, 330),
    run(KeyCode::Divide, 331),
    {KeyCode::F1, KeyCode::F12, 290},
    run(KeyCode::Semicolon, 59),
    run(KeyCode::Equals, 61),
    run(KeyCode::Comma, 44),
    run(KeyCode::Minus, 45),
    run(KeyCode::Period, 46),
    run(KeyCode::Slash, 47),
    run(KeyCode::Grave, 96),
    run(KeyCode::LeftBracket, 91),
    run(KeyCode::Backslash, 92),
    run(KeyCode::RightBracket, 93),
    run(KeyCode::Apostrophe, 39),
};

// sizeof counts bytes, which equals the number of key flags only while each flag takes one byte.
constexpr std::size_t kPlatformCodes = sizeof platform::InputState::keyPressed;

// Entries that no run fills stay 0, which readers take as "no game code". Being constexpr, a run
// reaching past the table would fail to compile.
constexpr std::array<int, kPlatformCodes> kGameCodes = [] {
    std::array<int, kPlatformCodes> codes{};
    for (const KeyRun& r : kKeyRuns) {
        const int first = static_cast<int>(r.first), last = static_cast<int>(r.last);
        // The key's offset in its run is added to the run's first code: D3 gives 48 + 3 = 51. This
        // needs KeyCode to number the keys of a run consecutively.
        for (int c = first; c <= last; ++c) codes[static_cast<std::size_t>(c)] = r.game + c - first;
    }
    return codes;
}();

}  // namespace

int gameKeyCode(KeyCode key) {
    const int c = static_cast<int>(key);
    if (c < 0 || c >= static_cast<int>(kGameCodes.size())) return 0;
    return kGameCodes[static_cast<std::size_t>(c)];
}

int capturedKeyCode(const platform::InputState& input) {
    for (std::size_t c = 1; c < kPlatformCodes; ++c)
        if (input.keyPressed[c] && kGameCodes[c] != 0) return kGameCodes[c];
    for (int b = 0; b < 3; ++b)
        if (input.buttonPressed[b]) return kLeftButtonCode + b;
    if (input.scroll > 0) return kWheelUpCode;
    if (input.scroll < 0) return kWheelDownCode;
    return 0;
}

BindingCheck checkBinding(const GameSettings& settings, const Json& setting, int code) {
    BindingCheck check;
    const std::string& key = textOf(setting["key"]);
    const std::string& group = textOf(setting["group"]);
    const bool optional = isTrue(setting["optional"]);
    std::unordered_set<std::string_view> seen;
    for (const Json& other : elementsOf(settings.schema["settings"])) {
        const std::string& otherKey = textOf(other["key"]);
        // The key is recorded before it is compared, so a second description is skipped whatever
        // the first one was.
        if (!seen.insert(otherKey).second || otherKey == key) continue;
        const std::string& otherGroup = textOf(other["group"]);
        if (textOf(other["type"]) != "key" || otherGroup.empty()) continue;
        const bool otherOptional = isTrue(other["optional"]);
        // Two optional bindings of different groups may hold the same code.
        if (otherGroup != group && optional && otherOptional) continue;
        // A setting with no stored value counts with its default, so an untouched default binding
        // can conflict too.
        if (settings.value(other) != code) continue;
        if (otherGroup == group && optional && otherOptional) {
            check.unbound.push_back(otherKey);
            continue;
        }
        check.refused = true;
        check.blocker = &other;
        // A refusal can come after some optional bindings were collected. They are dropped, so a
        // refused check never asks for anything to be unbound.
        check.unbound.clear();
        return check;
    }
    return check;
}

}  // namespace launcher
