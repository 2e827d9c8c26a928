// The key binding cell of a game setting: shows the bound key, captures a
// new one, clears an optional binding.
#include "launcher/app.h"
#include "launcher/game_keys.h"
#include "platform/window.h"
#include "screens/game_sheet_state.h"
#include "screens/nav.h"
#include "screens/screens_internal.h"
#include "screens/sheet_game.h"
#include "ui/palette.h"
#include "ui/style.h"

#include <algorithm>

namespace screens {

namespace {

using launcher::BindingCheck;
using launcher::capturedKeyCode;
using launcher::checkBinding;
using launcher::isTrue;
using launcher::Json;
using launcher::kLeftButtonCode;
using launcher::localized;
using launcher::SettingPairs;
using launcher::textOf;
using text::FontRole;
using ui::corners;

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

void keyBindingCell(launcher::App& app, const Json& setting, bool enabled, Vec2 pos, Vec2 size) {
    const float s = ui::ctx.scale;
    const std::string& key = textOf(setting["key"]);
    const bool capturing = !key.empty() && gameSheet.capturingKey == key;
    const int current = app.gameSettings.value(setting);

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
                  shown, ui::Align::Centre, ui::style.smallSize * s, {pos.x + 8 * s, pos.y},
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
