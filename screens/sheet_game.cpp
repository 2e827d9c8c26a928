// The game settings sheet ("--screen sheet:game:<page>"): pages, sections
// and rows built every frame from the game's settings description.
#include "screens/sheet_game.h"

#include "launcher/app.h"
#include "platform/window.h"
#include "screens/game_sheet_state.h"
#include "screens/nav.h"
#include "screens/screens_internal.h"
#include "text/icons.h"
#include "text/layout.h"
#include "ui/palette.h"
#include "ui/style.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

namespace screens {

namespace {

using launcher::elementsOf;
using launcher::isTrue;
using launcher::Json;
using launcher::localized;
using launcher::numberOf;
using launcher::textOf;
using text::FontRole;
using ui::corners;

// The one game setting the launcher itself reacts to: a change of it also goes through
// followLanguageSetting, which may switch the launcher's own language.
constexpr std::string_view kLanguageKey = "ui.language";
// Added to ui::ctx.now by way of clickAction, so it is in that clock's seconds.
constexpr double kConfirmSeconds = 3;
// Counts bytes, not characters: formatSettingValue moves the cut back when it would split a UTF-8
// character.
constexpr std::size_t kValueTextBytes = 63;

// The settings by key, the first description of each: the rows' partners
// and values without a scan of the list per row.
using SettingIndex = std::unordered_map<std::string_view, const Json*>;

// The keys are views and the values are pointers into the description, so the index must not
// outlive it or survive a change to the array. gameSettingsSheet builds a new one every frame.
// emplace leaves an existing entry alone, which is what makes the first description of a repeated
// key win.
SettingIndex indexSettings(const Json::Array& settings) {
    SettingIndex index;
    index.reserve(settings.size());
    for (const Json& s : settings) index.emplace(textOf(s["key"]), &s);
    return index;
}

// Gives null for an unknown key. The row loop also compares the returned address with the setting
// at hand, to tell a first description from a repeat.
const Json* lookUp(const SettingIndex& index, std::string_view key) {
    auto it = index.find(key);
    return it == index.end() ? nullptr : it->second;
}

// Stores one value, as every control of a row does: only a valid one.
void storeOne(launcher::App& app, const Json& setting, int value) {
    // A refused value must stop here: storeGameSettings saves even when no pair is valid, so
    // passing it on would write the file for nothing.
    if (!app.gameSettings.isValid(setting, value)) return;
    storeGameSettings(app, {{textOf(setting["key"]), value}});
}

// One row's control, in the control box of the row at y.
struct RowContext {
    // Mostly references into the current frame's data: the row loop builds one for a single call
    // of a control, which must not keep it.
    launcher::App& app;
    const Json& setting;  // the first description of its key
    const SettingIndex& index;
    bool editable;
    float y;
    float X, W, R;  // the control box's left edge and width, the body's right edge
};

// The controls drawn here rather than by the toolkit look disabled as the
// toolkit's do while the settings cannot be changed. Paired with
// gfx::popOpacity.
void beginLocked(const RowContext& r) {
    // An opacity is pushed even when the row is editable, so the matching pop needs no condition.
    // A control must not return between the two.
    gfx::pushOpacity(r.editable ? 1.0f : ui::kDisabledControlOpacity);
}

// Any value other than 0 shows as on, while a click stores exactly 0 or 1. The switch is 30 high
// and starts 5 below the row's top, which centres it in the 40 high row.
void toggleControl(const RowContext& r) {
    const float s = ui::ctx.scale;
    const std::string& key = textOf(r.setting["key"]);
    bool on = r.app.gameSettings.value(r.setting) != 0;
    if (ui::toggle("#t" + key, on, r.editable, {r.R - 44 * s, r.y + 5 * s}, {44 * s, 30 * s}))
        storeOne(r.app, r.setting, on ? 1 : 0);
}

// A chevron pointing right (direction 1) or left (-1).
void chevron(float cx, float cy, int direction, std::uint32_t colour) {
    // The direction only changes the sign of dx, so both strokes still meet at the tip, cx + dx,
    // and -1 mirrors the shape around cx.
    const float s = ui::ctx.scale;
    const float dx = 2.25f * s * static_cast<float>(direction), dy = 4.5f * s;
    gfx::drawLine(colour, cx - dx, cy - dy, cx + dx, cy, 1.6f * s);
    gfx::drawLine(colour, cx + dx, cy, cx - dx, cy + dy, 1.6f * s);
}

// One arrow of a stepper; true when clicked.
bool stepperArrow(std::string_view idLabel, int direction, bool enabled, float x, float y) {
    // The click area is the full 32 pixel square, while the hover plate is inset by 3 on each side
    // (3 + 26 + 3 = 32). The label alone is not unique among rows: the caller has to push the
    // setting's key first.
    const float s = ui::ctx.scale;
    const ui::Interaction in =
        ui::interact(ui::idOf(idLabel), true, enabled, {x, y}, {32 * s, 32 * s});
    const float hover = in.state->hover;
    if (hover > 0.01f)
        gfx::fillRect(ui::withAlpha(ui::palette.tint, 0.06f * hover), {x + 3 * s, y + 3 * s},
                      {26 * s, 26 * s}, corners(8 * s));
    const std::uint32_t colour = enabled ? ui::mixColor(ui::palette.text2, ui::palette.text, hover)
                                         : ui::withAlpha(ui::palette.tint, 0.15f);
    chevron(x + 16 * s, y + 16 * s, direction, colour);
    return enabled && in.clicked;
}

// Measures the captions when there are two or three choices and draws segments if they all fit. In
// every other case it falls through to a stepper showing one choice at a time. Both forms store
// through storeOne.
void choiceControl(const RowContext& r) {
    const float s = ui::ctx.scale;
    const std::string& key = textOf(r.setting["key"]);
    const Json::Array& choices = elementsOf(r.setting["choices"]);
    const int n = static_cast<int>(choices.size());
    const int old = r.app.gameSettings.value(r.setting);
    // A stored value that matches no choice leaves 0 here, so the first choice is shown as the
    // current one. If several choices share the value, the last of them is taken.
    int index = 0;
    for (int i = 0; i < n; ++i)
        if (numberOf(choices[static_cast<std::size_t>(i)]["value"]) == old) index = i;

    std::vector<std::string> captions;
    captions.reserve(choices.size() <= 3 ? choices.size() : 0);
    if (n == 2 || n == 3) {
        float widths[3];
        for (int i = 0; i < n; ++i) {
            captions.push_back(localized(choices[static_cast<std::size_t>(i)]["label"]));
            widths[i] =
                text::measureTranslated(FontRole::Strong, captions.back(), ui::style.smallSize * s);
        }
        if (choiceIsSegmented({widths, static_cast<std::size_t>(n)}, r.W, s)) {
            std::string_view labels[3];
            for (int i = 0; i < n; ++i) {
                // The suffix makes the labels distinct even when two captions read the same. It is
                // added after measuring, so it takes no part in the fit. The view is taken only
                // after the append, which may move the string's characters, and captions no longer
                // grows, so the views stay valid.
                captions[static_cast<std::size_t>(i)] += "##" + std::to_string(i);
                labels[i] = captions[static_cast<std::size_t>(i)];
            }
            int selected = index;
            if (ui::segmented("#c" + key, {labels, static_cast<std::size_t>(n)}, selected,
                              r.editable, {r.X, r.y + 4 * s}, {r.W, 32 * s}) &&
                selected >= 0 && selected < n) {
                storeOne(r.app, r.setting,
                         numberOf(choices[static_cast<std::size_t>(selected)]["value"]));
                if (key == kLanguageKey) followLanguageSetting(r.app);
            }
            return;
        }
    }

    beginLocked(r);
    gfx::drawRect(ui::palette.surface1, ui::palette.surface1,
                  ui::withAlpha(ui::palette.tint, 0.06f), 0, {r.X, r.y + 4 * s}, {r.W, 32 * s},
                  corners(9 * s), ui::integerScale());
    // "#prev" and "#next" are the same text in every stepper; the key pushed here keeps the arrows
    // of different rows apart.
    ui::pushId(key);
    // The arrows stop at the ends instead of wrapping: at index 0 the left one is disabled, at n -
    // 1 the right one. With no choices both are disabled.
    const bool previous = stepperArrow("#prev", -1, index > 0 && r.editable, r.X, r.y + 4 * s);
    const bool next =
        stepperArrow("#next", 1, index + 1 < n && r.editable, r.R - 32 * s, r.y + 4 * s);
    ui::popId();
    if (n > 0)
        ui::textInBox(FontRole::Strong, ui::palette.text,
                      localized(choices[static_cast<std::size_t>(index)]["label"]),
                      ui::Align::Centre, ui::style.smallSize * s, {r.X + 32 * s, r.y + 4 * s},
                      {std::max(0.0f, r.W - 64 * s), 32 * s});
    gfx::popOpacity();
    // -1 means that no arrow was clicked. With index 1 of 4 choices, the left arrow gives 0 and
    // the right one 2.
    const int step = previous ? index - 1 : next ? index + 1 : -1;
    if (step >= 0 && step < n)
        storeOne(r.app, r.setting, numberOf(choices[static_cast<std::size_t>(step)]["value"]));
    // Compares the value now held with the one read at the start, so a step that storeOne refused
    // does not touch the launcher's language.
    if (key == kLanguageKey && r.app.gameSettings.value(r.setting) != old)
        followLanguageSetting(r.app);
}

// Input is handled before drawing, but v is read once at the top: a value stored by dragging moves
// the knob and the text in the next frame.
void integerControl(const RowContext& r) {
    const float s = ui::ctx.scale;
    const std::string& key = textOf(r.setting["key"]);
    const int lo = numberOf(r.setting["min"]), hi = numberOf(r.setting["max"]);
    const int v = r.app.gameSettings.value(r.setting);
    ui::pushId(key);
    // The track leaves 8 on its left and 72 on its right, of which the last 64 hold the value
    // text. With a scale of 1 and a control 300 wide, the track runs from 8 to 228 and the text
    // from 236 to 300.
    const float TX = r.X + 8 * s, TW = std::max(0.0f, r.W - 80 * s), cy = r.y + 20 * s;
    // The grab area is 8 wider than the track at both ends, so that the knob can be taken by its
    // outer half at the minimum and maximum.
    const ui::Interaction in = ui::interact(ui::idOf("#slider"), true, r.editable,
                                            {TX - 8 * s, r.y + 4 * s}, {TW + 16 * s, 32 * s});
    if (in.held && hi > lo) {
        // The pointer is in window pixels, the track in local ones.
        const float pointer = platform::input.mouseX - gfx::drawList.offset.x;
        // Falls outside 0..1 when the pointer is dragged past an end; sliderValue clamps it. A
        // track squeezed to no width gives 0 instead of a division by zero.
        const double t = TW > 0 ? (pointer - TX) / TW : 0.0;
        const int nv = sliderValue(lo, hi, t);
        // This runs in every frame while the slider is held; the comparison keeps a resting
        // pointer from saving the file again and again.
        if (nv != v) storeOne(r.app, r.setting, nv);
    }
    const float f = sliderFraction(lo, hi, v);
    beginLocked(r);
    gfx::fillRect(ui::withAlpha(ui::palette.tint, 0.1f), {TX, cy - 2 * s}, {TW, 4 * s},
                  corners(2 * s));
    gfx::fillGradient(ui::palette.accent, ui::palette.accent2, 1, {TX, cy - 2 * s}, {TW * f, 4 * s},
                      corners(2 * s));
    const float knob = TX + TW * f, hover = in.state->hover, focus = in.state->focus;
    gfx::fillCircle(ui::palette.text, knob, cy, (8 + 1.5f * hover) * s);
    gfx::fillCircle(ui::palette.accent, knob, cy, 4 * s);
    if (focus > 0.01f)
        gfx::strokeRect(ui::withAlpha(ui::palette.text, focus), {knob - 12 * s, cy - 12 * s},
                        {24 * s, 24 * s}, 2 * s, corners(12 * s));
    ui::popId();
    ui::textInBox(FontRole::Strong, ui::palette.text,
                  formatSettingValue(textOf(r.setting["format"]), v), ui::Align::Right,
                  ui::style.smallSize * s, {r.R - 64 * s, r.y + 4 * s}, {64 * s, 32 * s});
    gfx::popOpacity();
}

void keyControl(const RowContext& r) {
    const float s = ui::ctx.scale;
    const Json* partner = lookUp(r.index, textOf(r.setting["partner"]));
    // Settings are indexed under whatever key text they have, even an empty one. Without this line
    // a row with no partner could be paired with a setting that has no key.
    if (textOf(r.setting["partner"]).empty()) partner = nullptr;
    beginLocked(r);
    if (!partner) {
        keyBindingCell(r.app, r.setting, r.editable, {r.X, r.y + 4 * s}, {r.W, 32 * s});
    } else {
        // Two equal cells with a gap of 8: a control 200 wide at scale 1 gives 96 + 8 + 96. Each
        // cell binds its own setting, the right one the partner's.
        const float cw = std::max(0.0f, (r.W - 8 * s) / 2);
        keyBindingCell(r.app, r.setting, r.editable, {r.X, r.y + 4 * s}, {cw, 32 * s});
        keyBindingCell(r.app, *partner, r.editable, {r.X + cw + 8 * s, r.y + 4 * s}, {cw, 32 * s});
    }
    gfx::popOpacity();
}

void actionControl(const RowContext& r) {
    const float s = ui::ctx.scale;
    const std::string& key = textOf(r.setting["key"]);
    // The same test as in clickAction, on the same clock, so the red button is shown exactly while
    // a click would carry the action out.
    const bool armed = gameSheet.confirmKey == key && gameSheet.confirmUntil > ui::ctx.now;
    // English or the game's own text: the button translates what it shows.
    const std::string caption = armed ? std::string("Click again to confirm")
                                : launcher::hasMember(r.setting, "button")
                                    ? localized(r.setting["button"])
                                    : localized(r.setting["label"]);
    const std::string idLabel = caption + "##" + key;
    // As wide as its caption but never wider than the control box, and aligned to the right edge,
    // so the left edge moves when the caption changes to the confirm text.
    const float bw = std::min(ui::buttonWidth(idLabel, 0, FontRole::Strong, {}), r.W);
    if (!ui::button(idLabel, armed ? ui::ButtonStyle::Danger : ui::ButtonStyle::Secondary, 0,
                    r.editable, FontRole::Strong, {r.R - bw, r.y + 4 * s}, {bw, 32 * s}))
        return;
    if (!clickAction(gameSheet, key, isTrue(r.setting["confirm"]), ui::ctx.now)) {
        // The click only armed the row. A frame is asked for at the end of the wait, so that the
        // normal caption comes back even if no input arrives.
        ui::requestWakeAt(gameSheet.confirmUntil);
        return;
    }
    // All the values of the action go into one call and so one save. The language is followed
    // whatever the outcome, since any action may include it and followLanguageSetting does nothing
    // when it is unchanged. The success toast depends on saved because a failure has already been
    // toasted.
    const bool saved = storeGameSettings(r.app, launcher::actionSets(r.setting));
    followLanguageSetting(r.app);
    if (saved) pushToast("Done: the game starts with these settings.", 0);
}

using Control = void (*)(const RowContext&);
struct ControlRow {
    std::string_view type;
    Control draw;
};
// A new kind of control needs a function and an entry here. A setting whose type is not listed
// still gets its row and label, but no control.
constexpr ControlRow kControls[] = {
    {.type = "toggle", .draw = toggleControl},   {.type = "choice", .draw = choiceControl},
    {.type = "integer", .draw = integerControl}, {.type = "key", .draw = keyControl},
    {.type = "action", .draw = actionControl},
};

// The body while there is no usable description; the y below it.
float descriptionMissing(const launcher::GameSettings& gs, Vec2 origin, float w) {
    const float s = ui::ctx.scale;
    const float x = origin.x, y = origin.y;
    // A running probe counts as loading whatever the status says, and so does an empty status,
    // before any result is known. Only after that does the status choose between the two
    // sentences.
    if (gs.probe || gs.status.empty()) {
        ui::spinner(ui::palette.text2, x + 9 * s, y + 11 * s, 7 * s, 1.8f * s);
        ui::textInBox(FontRole::Body, ui::palette.text2, "Loading...", ui::Align::Left,
                      ui::style.bodySize * s, {x + 26 * s, y},
                      {std::max(0.0f, w - 26 * s), 22 * s});
        return y + 34 * s;
    }
    const char* sentence =
        gs.status == "not built"
            ? "Build the game first: these are its own settings, and the game describes them."
            : "The game didn't describe its settings: open the game's log, or build again.";
    return y +
           ui::paragraph(FontRole::Body, ui::palette.text2, sentence, ui::style.bodySize * s,
                         {x, y}, w, ui::style.lineFactor) +
           ui::style.paragraphGap * s;
}

// The page tabs from y, wrapping within [x, x + w]; the y of the last line.
float pageTabs(const std::vector<GamePage>& pages, float x, float y, float w) {
    // Returns the top of the last line of tabs, not its bottom; the caller adds the height. Lines
    // are 38 apart: a tab of 32 and a gap of 6.
    const float s = ui::ctx.scale;
    const float R = x + w;
    float left = x;
    for (const GamePage& page : pages) {
        // A tab wider than the body would reach past it: it is cut to fit.
        const float tw = std::min(
            text::measureTranslated(FontRole::Strong, page.label, ui::style.smallSize * s) + 26 * s,
            w);
        // Only a tab with another before it on the line can wrap. With a width of 300 and tabs of
        // 120 at scale 1, the second starts at 126 and ends at 246; the third would end at 372, so
        // it opens a new line.
        if (left > x && left + tw > R) {
            left = x;
            y += 38 * s;
        }
        // The id comes from the page's English name, so a tab keeps its interaction state when the
        // language changes its label.
        const ui::Interaction in = ui::interact(ui::idOf("#tab", pageTabHash(page.name)), true,
                                                true, {left, y}, {tw, 32 * s});
        const float hover = in.state->hover, focus = in.state->focus;
        const bool selected = page.name == gameSheet.page;
        gfx::fillRect(selected ? ui::palette.accent
                               : ui::withAlpha(ui::palette.tint, 0.04f + 0.05f * hover),
                      {left, y}, {tw, 32 * s}, corners(16 * s));
        if (focus > 0.01f)
            gfx::strokeRect(ui::withAlpha(ui::palette.text, focus), {left - 3 * s, y - 3 * s},
                            {tw + 6 * s, 38 * s}, 2 * s, corners(19 * s));
        ui::textInBox(FontRole::Strong,
                      selected ? ui::palette.onAccent
                               : ui::mixColor(ui::palette.text2, ui::palette.text, hover),
                      page.label, ui::Align::Centre, ui::style.smallSize * s, {left, y},
                      {tw, 32 * s});
        // The clicked tab has already been drawn, so it looks selected from the next frame, while
        // the rows below belong to the new page at once. A key capture is dropped because its row
        // is no longer on the page shown.
        if (in.clicked) {
            gameSheet.page = page.name;
            gameSheet.capturingKey.clear();
        }
        left += tw + 6 * s;
    }
    return y;
}

}  // namespace

std::vector<GamePage> gamePages(const Json& settings) {
    std::vector<GamePage> pages;
    // The views point into the settings and not into pages, whose strings may move as the vector
    // grows. When settings of one page carry different labels, the first one's label is used.
    std::unordered_set<std::string_view> seen;
    for (const Json& s : elementsOf(settings)) {
        const Json& page = s["page"];
        if (seen.insert(textOf(page["en"])).second)
            pages.push_back({.name = textOf(page["en"]), .label = localized(page)});
    }
    return pages;
}

// 32-bit FNV-1a with the top bit cleared, so the result is never negative as an int. The cast to
// unsigned char keeps bytes above 127 from being sign-extended, which would make the hash depend
// on whether char is signed.
int pageTabHash(std::string_view name) {
    std::uint32_t h = 2166136261u;
    for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return static_cast<int>(h & 0x7FFFFFFFu);
}

bool choiceIsSegmented(std::span<const float> labelWidths, float controlWidth, float scale) {
    const std::size_t n = labelWidths.size();
    if (n != 2 && n != 3) return false;
    // With a control 300 wide, scale 1 and three choices, each segment is 100 wide and leaves 82
    // for its label. A single longer label turns the whole row into a stepper.
    const float room = controlWidth / static_cast<float>(n) - 18 * scale;
    // Written as a negation so that a width that is not a number counts as not fitting.
    for (float w : labelWidths)
        if (!(w <= room)) return false;
    return true;
}

// Rounds to the nearest step. The rounding is done on the distance from lo, which is never
// negative, so cutting off the fraction is right for negative ranges too: -10 to 10 at 0.26 gives
// 5.2 + 0.5, cut to 5, hence -5. An empty or reversed range gives lo.
int sliderValue(int lo, int hi, double t) {
    if (!(hi > lo)) return lo;
    const double u = t >= 0 ? std::min(t, 1.0) : 0.0;  // NaN as 0
    const std::int64_t span = std::int64_t(hi) - lo;
    const std::int64_t nv = lo + static_cast<std::int64_t>(static_cast<double>(span) * u + 0.5);
    return static_cast<int>(std::clamp<std::int64_t>(nv, lo, hi));
}

// The inverse of sliderValue: 20 in a range of 10 to 50 gives 10 / 40 = 0.25. An empty or reversed
// range gives 0, which avoids dividing by zero, and a value outside the range puts the knob at the
// nearer end.
float sliderFraction(int lo, int hi, int value) {
    if (!(hi > lo)) return 0;
    const double f =
        static_cast<double>(std::int64_t(value) - lo) / static_cast<double>(std::int64_t(hi) - lo);
    return static_cast<float>(std::clamp(f, 0.0, 1.0));
}

// The format comes from the game's description and ends up in snprintf with a single int, so
// anything that would read another type or a second argument has to be refused. "%3d%%" and "%+d"
// pass; "%s", "%ld", "%.2d" and "%d %d" do not.
bool isCheckedFormat(std::string_view format) {
    constexpr std::string_view kFlags = "-+ 0";
    int conversions = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '\0') return false;
        if (format[i] != '%') continue;
        // Steps past the percent sign and, for "%%", past the second one as well. A lone percent
        // sign at the end leaves i at the size, and the length test below refuses it.
        if (++i < format.size() && format[i] == '%') continue;
        while (i < format.size() && kFlags.find(format[i]) != std::string_view::npos) ++i;
        int digits = 0;
        while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i, ++digits;
        // Two digits limit the width to 99, which is what lets formatSettingValue use a fixed
        // buffer.
        if (digits > 2 || i >= format.size()) return false;
        if (format[i] != 'd' && format[i] != 'i') return false;
        if (++conversions > 1) return false;
    }
    return true;
}

// Copies literal text, turns "%%" into one percent sign and formats the conversion by itself:
// "%3d%%" with 75 gives " 75%". Reading the character after a percent sign is in range only
// because isCheckedFormat has refused a trailing one.
std::string formatSettingValue(std::string_view format, int value) {
    const std::string_view f = isCheckedFormat(format) ? format : std::string_view("%d");
    std::string out;
    // One byte past the limit, so that a cut character shows.
    for (std::size_t i = 0; i < f.size() && out.size() <= kValueTextBytes; ++i) {
        if (f[i] != '%') {
            out += f[i];
        } else if (f[i + 1] == '%') {
            out += '%';
            ++i;
        } else {
            // Only the checked conversion itself reaches snprintf.
            const std::size_t end = f.find_first_of("di", i + 1);
            // Copied into a string because snprintf needs a terminated one. The final letter is
            // left out and replaced by d, which prints the same as i.
            std::string spec(f.substr(i, end - i));
            spec += 'd';
            // The widest possible output is 99 characters and the terminator.
            char text[128];
            std::snprintf(text, sizeof text, spec.c_str(), value);
            out += text;
            // Leaves i on the conversion letter; the loop's own increment then moves past it.
            i = end;
        }
    }
    // Bytes of the form 10xxxxxx continue a UTF-8 character. If a two-byte character sits at 62
    // and 63, the cut moves from 63 back to 62, and the whole character is dropped.
    if (out.size() > kValueTextBytes) {
        std::size_t cut = kValueTextBytes;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
    }
    return out;
}

bool clickAction(GameSheetState& state, std::string_view key, bool confirm, double now) {
    // The deadline itself no longer counts as armed. A click at 10.0 arms until 13.0: a second at
    // 12.5 runs the action, one at 13.0 only arms it again.
    const bool armed = state.confirmKey == key && state.confirmUntil > now;
    if (confirm && !armed) {
        // There is one armed key for the whole sheet, so arming a row disarms the one before it.
        state.confirmKey = key;
        state.confirmUntil = now + kConfirmSeconds;
        return false;
    }
    // Clearing makes the next click on a confirmed action arm it anew. An action without confirm
    // also passes here, and so disarms any other row.
    state.confirmKey.clear();
    return true;
}

bool storeGameSettings(launcher::App& app, const launcher::SettingPairs& pairs) {
    launcher::GameSettings& gs = app.gameSettings;
    gs.setMany(pairs);
    if (gs.saveError.empty()) return true;
    pushToast("Could not save the game's settings: " + gs.saveError, ui::palette.danger);
    return false;
}

void followLanguageSetting(launcher::App& app) {
    // A game that has no such setting leaves the launcher's language alone.
    if (!app.gameSettings.find(kLanguageKey)) return;
    const int language = app.gameSettings.value(kLanguageKey);
    // Makes the call cheap and free of writes when nothing changed, so callers can make it after
    // any store that might have included the language.
    if (language == app.uiLanguage) return;
    std::string error;
    if (!app.setLanguage(language, error)) toastWriteError(error);
}

// A capture may last only while this sheet is open with no dialog over it. Otherwise a key pressed
// elsewhere could still be meant for a row that is not in front.
void endCaptureOutsideSheet() {
    if (nav.sheet != Sheet::GameSettings || nav.dialog != Dialog::None)
        gameSheet.capturingKey.clear();
}

// Draws from top to bottom with y as the cursor and returns the y where the body ends. The page is
// settled and the tabs handled before the rows, since the rows are chosen by gameSheet.page.
float gameSettingsSheet(launcher::App& app, Vec2 origin, Vec2 size) {
    const float s = ui::ctx.scale;
    const float x = origin.x, w = std::max(0.0f, size.x), R = x + w;
    launcher::GameSettings& gs = app.gameSettings;
    if (gs.schema.type != Json::Type::Object) return descriptionMissing(gs, origin, w);

    float y = origin.y;
    // While a task is unfinished the settings can be read and the pages changed, but nothing can
    // be stored.
    bool editable = !app.task || app.task->done;
    if (app.gameRunning) {
        y += ui::paragraph(FontRole::Body, ui::palette.warning,
                           "The game is running: aspect ratio, HUD, frame rate cap and volume "
                           "change in its pause menu (Display, Audio), the rest here once it is "
                           "closed.",
                           ui::style.bodySize * s, {x, y}, w, ui::style.lineFactor) +
             12 * s;
        gameSheet.capturingKey.clear();
        editable = false;
    }

    const Json& settingsJson = gs.schema["settings"];
    const Json::Array& settings = elementsOf(settingsJson);
    const std::vector<GamePage> pages = gamePages(settingsJson);
    // The remembered page may be unset or missing from the current description; the first page
    // then takes its place. With no pages the name becomes empty.
    if (std::none_of(pages.begin(), pages.end(),
                     [](const GamePage& p) { return p.name == gameSheet.page; }))
        gameSheet.page = pages.empty() ? std::string() : pages.front().name;
    if (!pages.empty()) y = pageTabs(pages, x, y, w);
    // pageTabs gave the top of the last line: 32 for its tabs and 18 of space before the rows.
    y += 50 * s;

    const SettingIndex index = indexSettings(settings);
    // Rows outside the clip are only counted; a capture keeps its row drawn,
    // so that it still takes the frame's input.
    const gfx::Box clip = gfx::clipRect();
    const auto shows = [&](float top, float height) {
        return top + height > clip.position.y && top < clip.position.y + clip.size.y;
    };
    // A reference, so a capture begun or ended by one row's cell is seen by the rows after it in
    // the same frame.
    const std::string& capturing = gameSheet.capturingKey;
    std::string previousSection;
    bool firstHeading = true;
    for (const Json& setting : settings) {
        // Hidden settings get no row but stay in the index, so a visible key row can still name
        // one as its partner.
        if (textOf(setting["page"]["en"]) != gameSheet.page || isTrue(setting["hidden"])) continue;
        // A key described twice has the row of its first description only.
        if (lookUp(index, textOf(setting["key"])) != &setting) continue;
        const std::string& section = textOf(setting["section"]["en"]);
        // Headings follow the order of the rows: a section that returns after another gets a
        // second heading. Rows before the first named section have none, since previousSection
        // starts empty.
        if (section != previousSection) {
            previousSection = section;
            if (!firstHeading) y += 14 * s;
            firstHeading = false;
            if (shows(y, 26 * s))
                ui::capsLabel(ui::palette.text3, upperCaseLatin(localized(setting["section"])), x,
                              y);
            // Added whether or not the heading was drawn, as is the height of a skipped row below,
            // so the body's height does not depend on the scroll position.
            y += 26 * s;
        }
        if (!shows(y, 42 * s) && (capturing.empty() || (textOf(setting["key"]) != capturing &&
                                                        textOf(setting["partner"]) != capturing))) {
            y += 42 * s;
            continue;
        }
        // The highlight is 40 high in a row of 42, so the pointer is never over two rows at once.
        // The help text is only left in gameSheet here, not drawn.
        if (ui::canInteract() && ui::mouseIn({x - 10 * s, y}, {w + 20 * s, 40 * s})) {
            gfx::fillRect(ui::withAlpha(ui::palette.tint, 0.035f), {x - 10 * s, y},
                          {w + 20 * s, 40 * s}, corners(8 * s));
            gameSheet.hoveredHelp = localized(setting["help"]);
        }
        ui::textInBox(FontRole::Body, ui::palette.text, localized(setting["label"]),
                      ui::Align::Left, ui::style.bodySize * s, {x, y}, {0.46f * w, 40 * s});
        const std::string& type = textOf(setting["type"]);
        for (const ControlRow& control : kControls)
            if (control.type == type)
                control.draw({.app = app,
                              .setting = setting,
                              .index = index,
                              .editable = editable,
                              .y = y,
                              .X = x + w / 2,
                              .W = w / 2,
                              .R = R});
        y += 42 * s;
    }

    const float L = y + 14 * s;
    hairline(x, L, w, 0.06f);
    const char* restore = "Restore this page's defaults";
    const float bw = std::min(ui::buttonWidth(restore, text::icon::Undo, FontRole::Strong, {}), w);
    if (ui::button(restore, ui::ButtonStyle::Ghost, text::icon::Undo, editable, FontRole::Strong,
                   {x, L + 16 * s}, {bw, 38 * s})) {
        // The page may contain the language setting, so the launcher's language is checked again
        // afterwards.
        storeGameSettings(app, launcher::pageDefaults(settingsJson, gameSheet.page));
        followLanguageSetting(app);
    }
    return L + 48 * s;
}

}  // namespace screens
