// The control gallery ("--screen gallery"): every toolkit control with
// sample values, for screenshots of the toolkit. Nothing in it touches the
// App, the navigation record or a file; its sample values live here and keep
// what the user clicks until resetScreenMemory.
#include "screens/screens_internal.h"
#include "text/icons.h"
#include "text/layout.h"
#include "ui/palette.h"
#include "ui/scroll.h"
#include "ui/style.h"
#include "ui/widgets.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace screens {

namespace {

using text::FontRole;
using ui::Vec2;

// Every icon, in the strip's order.
const std::uint32_t kIconStrip[27] = {
    text::icon::Play,           text::icon::Settings,       text::icon::Help,
    text::icon::Save,           text::icon::Folder,         text::icon::Disc,
    text::icon::Download,       text::icon::Refresh,        text::icon::CheckMark,
    text::icon::Close,          text::icon::Warning,        text::icon::Information,
    text::icon::ChevronRight,   text::icon::Document,       text::icon::Repair,
    text::icon::Chip,           text::icon::Clock,          text::icon::Sync,
    text::icon::Link,           text::icon::Undo,           text::icon::Bug,
    text::icon::Drive,          text::icon::OpenExternally, text::icon::List,
    text::icon::GameController, text::icon::Stop,           text::icon::OpenFile};

// An icon of 0 means a label alone. The row is drawn in this order, from left to right.
const struct {
    const char* label;
    ui::ButtonStyle style;
    std::uint32_t icon;
    bool enabled;
} kButtons[5] = {
    {"Play", ui::ButtonStyle::Primary, text::icon::Play, true},
    {"Secondary", ui::ButtonStyle::Secondary, text::icon::Folder, true},
    {"Ghost", ui::ButtonStyle::Ghost, text::icon::Refresh, true},
    {"Danger", ui::ButtonStyle::Danger, text::icon::Stop, true},
    {"Disabled", ui::ButtonStyle::Primary, 0, false},
};

// The position in this table also sets the column and the id of each badge.
const struct {
    ui::Status status;
    const char* label;
} kStatuses[6] = {
    {ui::Status::Checking, "Checking"}, {ui::Status::Running, "Running"},
    {ui::Status::Good, "Good"},         {ui::Status::Warning, "Warning"},
    {ui::Status::Missing, "Missing"},   {ui::Status::Failed, "Failed"},
};

// samples.segment is an index into this list, so its start value 0 chooses "Standard".
const std::string_view kSegments[3] = {"Standard", "Quick to build", "Fastest game"};

// The sample values, kept from frame to frame (resetGallery starts them over).
struct Samples {
    int segment = 0;
    bool toggleOn = true;
    bool toggleOff = false;
    bool secondChoice = false;    // false: the first row is chosen
    std::deque<std::string> log;  // filled at the first frame
};
// One record for the whole module, so the page shows the same values again after it was left.
Samples samples;

// Appends 80 lines without clearing first, so it expects an empty log. The step counter rises by
// 40 a line, from 0 to 3160 of 3400, like a build close to its end.
void fillSampleLog(std::deque<std::string>& log) {
    for (int i = 0; i < 80; ++i) {
        log.push_back("[build] [" + std::to_string(40 * i) +
                      "/3400] Building CXX object generated/ps2_zedavo_" + std::to_string(i) +
                      ".cpp.obj");
    }
}

}  // namespace

// Replacing the whole record also empties the log, which the next drawGallery fills again.
void resetGallery() {
    samples = Samples{};
}

// Lays the page out from top to bottom: each section derives its y from the one above, so making a
// section taller means raising the offset that follows it. The controls are drawn and read in the
// same pass, and what they change is stored in samples.
void drawGallery(Vec2 origin, Vec2 size) {
    const float s = ui::ctx.scale;
    const ui::Palette& p = ui::palette;
    const float x0 = origin.x + 40 * s;
    // Mixed units on purpose: dx is unscaled and counted from the left column, while y is already
    // in window pixels. px scales both of its values.
    auto at = [&](float dx, float y) { return Vec2{x0 + dx * s, y}; };
    auto px = [s](float w, float h) { return Vec2{w * s, h * s}; };

    float y = origin.y + 28 * s;
    ui::capsLabel(p.text3, "BUTTONS", x0, y);
    const float buttonsY = y + 24 * s;
    float x = x0;
    for (const auto& b : kButtons) {
        // The width is measured here and passed on, so that the next button starts exactly 10
        // units after this one. After the loop x is where the icon button goes.
        const float w = ui::buttonWidth(b.label, b.icon, FontRole::Strong, {});
        ui::button(b.label, b.style, b.icon, b.enabled, FontRole::Strong, {x, buttonsY},
                   {w, 40 * s});
        x += w + 10 * s;
    }
    // Three units lower, because a height of 34 is centred beside buttons of 40.
    ui::iconButton("#g-icon", text::icon::Settings, "An icon button", true, {x, buttonsY + 3 * s},
                   px(34, 34));

    const float stripY = buttonsY + 52 * s;
    // The bound has to match the size of kIconStrip. Centres lie 24 apart from 8 on, so the last
    // is at 8 + 24 * 26 = 632.
    for (int i = 0; i < 27; ++i) {
        text::drawGlyphCentered(FontRole::Symbol, p.text2, kIconStrip[i], 15 * s,
                                x0 + (8 + 24 * float(i)) * s, stripY + 20 * s);
    }

    y = stripY + 62 * s;
    ui::capsLabel(p.text3, "CONTROLS", x0, y);
    const float lineY = y + 24 * s;
    // The control gets samples.segment itself, so a click lasts into the next frame.
    ui::segmented("#g-seg", kSegments, samples.segment, true, {x0, lineY}, px(420, 40));
    ui::toggle("#g-on", samples.toggleOn, true, at(450, lineY + 5 * s), px(44, 30));
    ui::toggle("#g-off", samples.toggleOff, true, at(510, lineY + 5 * s), px(44, 30));
    const float choiceY = lineY + 56 * s;
    // Both rows show one bool, one of them negated, so exactly one is chosen at a time. They start
    // 10 units left of the column.
    if (ui::choiceRow("#g-c0", "Minimize the launcher", "It comes back when the game ends",
                      at(-10, choiceY), px(440, 54), !samples.secondChoice, true))
        samples.secondChoice = false;
    if (ui::choiceRow("#g-c1", "Close the launcher", "", at(-10, choiceY + 58 * s), px(440, 54),
                      samples.secondChoice, true))
        samples.secondChoice = true;

    // The second row ends at 58 + 54 = 112, which leaves 16 before the next heading.
    y = choiceY + 128 * s;
    ui::capsLabel(p.text3, "STATUS", x0, y);
    const float statusY = y + 24 * s;
    // Centres are 96 apart and the labels 88 wide, so 8 units stay free between neighbours. The
    // last label ends at 548, clear of the pills at 600.
    for (int i = 0; i < 6; ++i) {
        const float cx = x0 + (24 + 96 * float(i)) * s;
        ui::statusIcon(ui::idOf("#g-badge", i), kStatuses[i].status, 3, cx, statusY + 18 * s,
                       14 * s);
        ui::textInBox(FontRole::Body, p.text2, kStatuses[i].label, ui::Align::Centre, 12 * s,
                      {cx - 44 * s, statusY + 40 * s}, px(88, 18));
    }
    // Built in each frame, unlike the tables above, because its colours come from the palette in
    // use and must follow a change of theme.
    const struct {
        const char* text;
        std::uint32_t colour;
        float dx, dy;
    } pills[4] = {{"VERIFIED", p.success, 600, 0},
                  {"NEEDS AN UPDATE", p.warning, 750, 0},
                  {"CHOSEN", p.accent, 600, 30},
                  {"NOT FOUND", p.danger, 750, 30}};
    for (const auto& pill : pills) {
        ui::pill(pill.text, pill.colour, at(pill.dx, statusY + pill.dy * s),
                 {ui::pillWidth(pill.text), 22 * s});
    }

    y = statusY + 78 * s;
    ui::capsLabel(p.text3, "PROGRESS", x0, y);
    const float barY = y + 24 * s;
    ui::progressBar(ui::idOf("#g-bar"), p.accent, p.accent2, {x0, barY}, px(420, 8), 0.62f);
    ui::progressBar(ui::idOf("#g-bar2"), p.accent, p.accent2, at(460, barY), px(300, 8), -1);
    // Seven steps a second, so the digits keep rolling.
    const int counter = int(std::fmod(std::floor(ui::ctx.animClock * 7), 100.0));
    ui::rollingNumber(ui::idOf("#g-num"), FontRole::Display, p.text, counter, 48 * s, x0,
                      barY + 70 * s);
    ui::spinner(p.accent, x0 + 160 * s, barY + 54 * s, 12 * s, 2.4f * s);

    y = barY + 98 * s;
    ui::capsLabel(p.text3, "CARD AND LOG", x0, y);
    const float cardY = y + 24 * s;
    ui::card(0, 0, {x0, cardY}, px(360, 120));
    ui::textInBox(FontRole::Strong, p.text, "A card", ui::Align::Left, ui::style.bodySize * s,
                  at(24, cardY + 20 * s), px(300, 22));
    ui::paragraph(FontRole::Body, p.text2,
                  "Raised from the background by a soft shadow, with a hairline edge catching "
                  "the light.",
                  ui::style.smallSize * s, at(24, cardY + 48 * s), 310 * s, ui::style.lineFactor);
    std::deque<std::string>& log = samples.log;
    // Filled only when empty, so the lines are made once and not in every frame.
    if (log.empty()) fillSampleLog(log);
    // The log takes what the card and its gap (390) leave between the side margins of 40, but at
    // least 200. At scale 1 a width of 1200 gives 730, and a width of 600 would give 130 and so
    // gets 200.
    const float logW = std::max(std::max(0.0f, size.x - 80 * s) - 390 * s, 200 * s);
    ui::logView(ui::idOf("#g-log"), log, at(390, cardY), {logW, 120 * s});
}

}  // namespace screens
