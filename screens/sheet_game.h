// The rules behind the game settings sheet and its key binding cells, apart
// from their drawing: the page list, the choice form, the value text of a
// slider, headings, the pairs that defaults and actions write, the confirm
// wait of an action row, the key table, the capture order and the conflict
// rule of key bindings. sheet_game.cpp and key_cell.cpp draw with them.
//
// UI thread only. Nothing here fails; a failed save is toasted.
#pragma once

#include "launcher/json.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace launcher {
class App;
class GameSettings;
}  // namespace launcher
namespace platform {
struct InputState;
}

namespace screens {

struct GameSheetState;

// --- the sheet (sheet_game.cpp) ---

struct GamePage {
    std::string name;   // the "page"."en" text: the page's identity
    std::string label;  // in the UI language
};
// Pages in order of first appearance, hidden settings included; one pass.
std::vector<GamePage> gamePages(const launcher::Json& settings);
// The id number of a page's tab: a stable 31-bit hash of its English name.
int pageTabHash(std::string_view name);

// A choice row is segmented when it has 2 or 3 choices and every label
// (measured width) fits its segment less 18 logical pixels; else a stepper.
bool choiceIsSegmented(std::span<const float> labelWidths, float controlWidth, float scale);

// The slider's value at t (0..1 along the track) and the knob's fraction for
// a value, in 64 bits so that saturated limits cannot overflow; both
// clamped to the range.
int sliderValue(int lo, int hi, double t);
float sliderFraction(int lo, int hi, int value);

// The slider's value text: `format` when it is literal text, "%%" and at most
// one conversion d or i with flags from "-+ 0" and a width of at most two
// digits, else "%d"; cut to 63 bytes on a character boundary.
std::string formatSettingValue(std::string_view format, int value);
bool isCheckedFormat(std::string_view format);

using SettingPairs = std::vector<std::pair<std::string, int>>;
// What "Restore this page's defaults" writes: every setting of the page
// (hidden ones included) but actions, with its default (0 when none).
SettingPairs pageDefaults(const launcher::Json& settings, std::string_view page);
// What an action writes: its "sets" pairs in order.
SettingPairs actionSets(const launcher::Json& setting);

// A click on the action row `key` at `now`: true when its values are to be
// written now; false when the click only armed it (a row with "confirm" that
// was not armed) for 3 seconds.
bool clickAction(GameSheetState& state, std::string_view key, bool confirm, double now);

// The value of a setting (as `find` gives it): the stored one, else its
// default.
int currentValue(const launcher::GameSettings& settings, const launcher::Json& setting);
// Stores the valid pairs and saves once, also when none is valid. A failed
// save shows a danger toast with the reason and returns false; the values
// are then the file's.
bool storeGameSettings(launcher::App& app, const SettingPairs& pairs);
// The launcher follows the "ui.language" setting when the description has
// one and it differs from the UI language; a failed write is toasted.
void followLanguageSetting(launcher::App& app);

// --- the key binding cell (key_cell.cpp) ---

inline constexpr int kLeftButtonCode = 400;
// The game key code of a platform key code; 0 when it has none.
int gameKeyCode(int platformCode);
// What a capture takes from this frame's input: the lowest pressed platform
// key with a game code, else the left, right, middle button (400, 401, 402),
// else the wheel (405 up, 406 down); 0 when none of these happened.
int capturedKeyCode(const platform::InputState& input);

struct BindingCheck {
    bool refused = false;
    const launcher::Json* blocker = nullptr;  // the setting that refuses it
    std::vector<std::string> unbound;         // optional bindings that give the code up
};
// The conflict rule for binding `code` to `setting`: every other key setting
// with a group is checked before anything changes. Settings with a key seen
// earlier are skipped (the first description counts, as find).
BindingCheck checkBinding(const launcher::GameSettings& settings, const launcher::Json& setting,
                          int code);

}  // namespace screens
