// The game's key bindings, apart from any drawing: the game's number for each
// platform key (GLFW's numbering: printable keys by their ASCII code, named
// keys from 256, the left-hand code for either side's modifier; the mouse by
// the game's own codes from 400), what a capture takes from one frame's
// input, and the rule that keeps two bindings from sharing a key.
//
// UI thread only (the input record is the UI thread's). Nothing here fails.
#pragma once

#include "launcher/game_settings.h"
#include "launcher/json.h"
#include "platform/window.h"

#include <string>
#include <vector>

namespace launcher {

inline constexpr int kLeftButtonCode = 400;  // then right 401, middle 402
inline constexpr int kWheelUpCode = 405, kWheelDownCode = 406;

// The game key code of a platform key; 0 when it has none (Esc among them:
// it cancels a capture).
int gameKeyCode(platform::KeyCode key);
// What a capture takes from this frame's input: the lowest pressed platform
// key with a game code, else the left, right, middle button (400, 401, 402),
// else the wheel (405 up, 406 down); 0 when none of these happened.
int capturedKeyCode(const platform::InputState& input);

struct BindingCheck {
    bool refused = false;
    const Json* blocker = nullptr;     // the setting that refuses it
    std::vector<std::string> unbound;  // optional bindings that give the code up
};
// The conflict rule for binding `code` to `setting`: every other key setting
// with a group is checked before anything changes. Settings with a key seen
// earlier are skipped (the first description counts, as find).
BindingCheck checkBinding(const GameSettings& settings, const Json& setting, int code);

}  // namespace launcher
