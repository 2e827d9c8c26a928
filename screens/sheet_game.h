// The game settings sheet and its key binding cells, and the rules of their
// layout apart from the drawing: the page list, the choice form, the value
// text of a slider, headings, the confirm wait of an action row. What values
// they write and how a key is bound are the model's (launcher/game_keys.h,
// launcher/game_settings.h).
//
// UI thread only. Nothing here fails; a failed save is toasted.
#pragma once

#include "launcher/game_settings.h"
#include "launcher/json.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace launcher {
class App;
}

namespace screens {

struct GameSheetState;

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

// A section heading in capitals: ASCII letters and the Latin-1 small letters
// (two-byte UTF-8 after 0xC3) but the division sign; other bytes as they are.
std::string upperHeading(std::string_view text);

// A click on the action row `key` at `now`: true when its values are to be
// written now; false when the click only armed it (a row with "confirm" that
// was not armed) for 3 seconds.
bool clickAction(GameSheetState& state, std::string_view key, bool confirm, double now);

// Stores the valid pairs and saves once, also when none is valid. A failed
// save shows a danger toast with the reason and returns false; the values
// are then the file's.
bool storeGameSettings(launcher::App& app, const launcher::SettingPairs& pairs);
// The launcher follows the "ui.language" setting when the description has
// one and it differs from the UI language; a failed write is toasted.
void followLanguageSetting(launcher::App& app);

}  // namespace screens
