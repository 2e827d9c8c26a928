// The key binding cell of a game setting: shows the bound key, captures a
// new one, clears an optional binding.
#include "launcher/app.h"
#include "platform/window.h"
#include "screens/game_sheet_state.h"
#include "screens/nav.h"
#include "screens/screens_internal.h"
#include "screens/sheet_game.h"
#include "ui/palette.h"

#include <algorithm>
#include <array>
#include <unordered_set>

namespace screens {

namespace {

using launcher::isTrue;
using launcher::Json;
using launcher::localized;
using launcher::textOf;
using text::FontRole;

// Platform key codes first..last become game codes from `game` on.
struct KeyRun {
    int first, last, game;
};
constexpr KeyRun kKeyRuns[] = {
    {.first = 8, .last = 8, .game = 259},      // Backspace
    {.first = 9, .last = 9, .game = 258},      // Tab
    {.first = 13, .last = 13, .game = 257},    // Enter
    {.first = 16, .last = 16, .game = 340},    // Shift
    {.first = 160, .last = 160, .game = 340},  // left Shift
    {.first = 161, .last = 161, .game = 340},  // right Shift
    {.first = 17, .last = 17, .game = 341},    // Control
    {.first = 162, .last = 162, .game = 341}, {.first = 163, .last = 163, .game = 341},
    {.first = 18, .last = 18, .game = 342},  // Alt
    {.first = 164, .last = 164, .game = 342}, {.first = 165, .last = 165, .game = 342},
    {.first = 20, .last = 20, .game = 280},    // Caps Lock
    {.first = 32, .last = 32, .game = 32},     // Space
    {.first = 33, .last = 33, .game = 266},    // Page Up
    {.first = 34, .last = 34, .game = 267},    // Page Down
    {.first = 35, .last = 35, .game = 269},    // End
    {.first = 36, .last = 36, .game = 268},    // Home
    {.first = 37, .last = 37, .game = 263},    // Left
    {.first = 38, .last = 38, .game = 265},    // Up
    {.first = 39, .last = 39, .game = 262},    // Right
    {.first = 40, .last = 40, .game = 264},    // Down
    {.first = 45, .last = 45, .game = 260},    // Insert
    {.first = 46, .last = 46, .game = 261},    // Delete
    {.first = 48, .last = 57, .game = 48},     // digits
    {.first = 65, .last = 90, .game = 65},     // letters
    {.first = 96, .last = 105, .game = 320},   // keypad digits
    {.first = 106, .last = 106, .game = 332},  // keypad multiply
    {.first = 107, .last = 107, .game = 334},  // keypad add
    {.first = 109, .last = 109, .game = 333},  // keypad subtract
    {.first = 110, .last = 110, .game = 330},  // keypad decimal point
    {.first = 111, .last = 111, .game = 331},  // keypad divide
    {.first = 112, .last = 123, .game = 290},  // F1-F12
    {.first = 186, .last = 186, .game = 59},   // ;
    {.first = 187, .last = 187, .game = 61},   // =
    {.first = 188, .last = 188, .game = 44},   // ,
    {.first = 189, .last = 189, .game = 45},   // -
    {.first = 190, .last = 190, .game = 46},   // .
    {.first = 191, .last = 191, .game = 47},   // /
    {.first = 192, .last = 192, .game = 96},   // `
    {.first = 219, .last = 219, .game = 91},   // [
    {.first = 220, .last = 220, .game = 92},   // backslash
    {.first = 221, .last = 221, .game = 93},   // ]
    {.first = 222, .last = 222, .game = 39},   // '
};

constexpr std::array<int, 256> kGameCodes = [] {
    std::array<int, 256> codes{};
    for (const KeyRun& run : kKeyRuns)
        for (int c = run.first; c <= run.last; ++c)
            codes[static_cast<std::size_t>(c)] = run.game + c - run.first;
    return codes;
}();

gfx::Radii corners(float r) {
    return {r, r, r, r};
}

// Binds `code` to the setting when the conflict rule lets it: everything
// is checked first, then the optional bindings that give the code up and
// the new one are saved together.
void bind(launcher::App& app, const Json& setting, int code) {
    const launcher::GameSettings& gs = app.gameSettings;
    if (!gs.isValid(setting, code)) return;
    SettingPairs pairs;
    if (!textOf(setting["group"]).empty()) {
        BindingCheck check = checkBinding(gs, setting, code);
        if (check.refused) {
            const Json& other = *check.blocker;
            pushToast(gs.keyName(code) + " is already \"" + localized(other["label"]) + "\" (" +
                          localized(other["page"]) + ").",
                      ui::palette.danger);
            return;
        }
        for (std::string& key : check.unbound) pairs.emplace_back(std::move(key), 0);
    }
    pairs.emplace_back(textOf(setting["key"]), code);
    storeGameSettings(app, pairs);
}

}  // namespace

int gameKeyCode(int platformCode) {
    if (platformCode < 0 || platformCode >= static_cast<int>(kGameCodes.size())) return 0;
    return kGameCodes[static_cast<std::size_t>(platformCode)];
}

int capturedKeyCode(const platform::InputState& input) {
    for (int c = 1; c < 256; ++c)
        if (input.keyPressed[c] && gameKeyCode(c) != 0) return gameKeyCode(c);
    for (int b = 0; b < 3; ++b)
        if (input.buttonPressed[b]) return kLeftButtonCode + b;
    if (input.scroll > 0) return 405;
    if (input.scroll < 0) return 406;
    return 0;
}

BindingCheck checkBinding(const launcher::GameSettings& settings, const Json& setting, int code) {
    BindingCheck check;
    const std::string& key = textOf(setting["key"]);
    const std::string& group = textOf(setting["group"]);
    const bool optional = isTrue(setting["optional"]);
    const Json& list = settings.schema["settings"];
    if (list.type != Json::Type::Array || !list.array) return check;
    std::unordered_set<std::string_view> seen;
    for (const Json& other : *list.array) {
        const std::string& otherKey = textOf(other["key"]);
        if (!seen.insert(otherKey).second || otherKey == key) continue;
        const std::string& otherGroup = textOf(other["group"]);
        if (textOf(other["type"]) != "key" || otherGroup.empty()) continue;
        const bool otherOptional = isTrue(other["optional"]);
        // Two optional bindings of different groups may hold the same code.
        if (otherGroup != group && optional && otherOptional) continue;
        if (currentValue(settings, other) != code) continue;
        if (otherGroup == group && optional && otherOptional) {
            check.unbound.push_back(otherKey);
            continue;
        }
        check.refused = true;
        check.blocker = &other;
        check.unbound.clear();
        return check;
    }
    return check;
}

void keyBindingCell(launcher::App& app, const Json& setting, bool enabled, Vec2 pos, Vec2 size) {
    const float s = ui::ctx.scale;
    const std::string& key = textOf(setting["key"]);
    const bool capturing = !key.empty() && gameSheet.capturingKey == key;
    const int current = currentValue(app.gameSettings, setting);

    ui::pushId(key);
    const ui::Interaction in = ui::interact(ui::idOf("#bind"), true, enabled, pos, size);
    const float hover = in.state->hover;
    gfx::drawRect(ui::palette.surface3, ui::palette.surface2,
                  capturing ? ui::palette.accent
                            : ui::withAlpha(ui::palette.tint, 0.08f + 0.06f * hover),
                  0, pos, size, corners(7 * s), capturing ? 1.5f * s : ui::integerScale());
    const std::string shown =
        capturing ? std::string("Press a key...") : app.gameSettings.keyName(current);
    ui::textInBox(FontRole::Strong,
                  capturing      ? ui::palette.accent
                  : current == 0 ? ui::palette.text3
                                 : ui::palette.text,
                  shown, ui::Align::Centre, 13 * s, {pos.x + 8 * s, pos.y},
                  {std::max(0.0f, size.x - 16 * s), std::max(0.0f, size.y)});

    if (in.clicked && !capturing) gameSheet.capturingKey = key;
    if (in.rightClicked && isTrue(setting["optional"])) {
        if (app.gameSettings.isValid(setting, 0)) storeGameSettings(app, {{key, 0}});
        gameSheet.capturingKey.clear();
    }
    if (capturing && !in.clicked) {
        if (platform::input.pressed(platform::KeyCode::Escape)) {
            gameSheet.capturingKey.clear();
        } else if (const int code = capturedKeyCode(platform::input); code != 0) {
            bind(app, setting, code);
            gameSheet.capturingKey.clear();
        }
    }
    // While it waits, the frame's presses, wheel and keys are the capture's
    // alone: the press that makes the binding acts on no other widget.
    if (gameSheet.capturingKey == key) ui::captureInput();
    ui::popId();
}

}  // namespace screens
