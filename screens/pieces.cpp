/*
 * Shared building blocks for the screens: button placement, text helpers and notice boxes. Layout
 * state travels through reference parameters: each placed button shrinks the row it was given, and
 * each box moves y below itself, so the order of calls is the order on screen.
 */
#include "screens/pieces.h"

#include "launcher/app.h"
#include "platform/window.h"
#include "screens/nav.h"
#include "text/icons.h"
#include "text/layout.h"
#include "ui/core.h"
#include "ui/page.h"
#include "ui/palette.h"
#include "ui/style.h"
#include "ui/widgets.h"

#include <algorithm>
#include <cmath>

namespace screens {

namespace {

// The row's top for a button of this height: centred on the row.
float rowTop(const ButtonRow& row, float height) {
    return row.y + row.h / 2 - height / 2;
}

}  // namespace

// Fills the row from its right end, so the first button placed is the rightmost. With x 0, w 300
// and gap 10, a button of 100 lands at 200 and leaves w 190; a next one of 80 lands at 110.
gfx::Box placeRight(ButtonRow& row, float natural, float height, float gap) {
    const float width = std::min(natural, row.w);
    const gfx::Box box{{row.x + row.w - width, rowTop(row, height)}, {width, height}};
    row.w -= width;
    // Taking at most what is left stops the width going negative; later buttons then get width 0.
    row.w -= std::min(row.w, gap);
    return box;
}

gfx::Box placeLeft(ButtonRow& row, float natural, float height, float gap) {
    const float width = std::min(natural, row.w);
    const gfx::Box box{{row.x, rowTop(row, height)}, {width, height}};
    // x and w change by the same step, so the row's right end stays put and placeRight can share
    // the row. With w 105, a button of 100 and gap 10, the step is 105 and w becomes 0.
    const float step = width + std::min(row.w - width, gap);
    row.x += step;
    row.w -= step;
    return box;
}

// The answer depends on where it is called: inside a disabled scope, or on a layer below the top
// one, Enter is ignored.
bool enterPressesDefault() {
    return platform::input.pressed(platform::KeyCode::Enter) && !ui::ctx.focusVisible &&
           !ui::inputCaptured() && ui::ctx.disabledDepth == 0 && ui::ctx.layer >= ui::ctx.topLayer;
}

// A screen that is not the current root gets the present time, so its entrance has run for zero
// seconds.
double entranceBase(int root) {
    return nav.root == root ? nav.rootChangedAt : ui::ctx.animClock;
}

// Works on UTF-8 bytes and keeps the length: C3 A9 (é) becomes C3 89 (É). Bytes outside the two
// handled ranges are copied as they are.
std::string upperCaseLatin(std::string_view text) {
    std::string out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        if (c >= 'a' && c <= 'z') {
            out[i] = static_cast<char>(c - 0x20);
        } else if (c == 0xC3 && i + 1 < out.size()) {
            // Two-byte Latin-1 letters: small à..þ sit 0x20 above their
            // capitals; 0xB7 is the division sign.
            const auto next = static_cast<unsigned char>(out[i + 1]);
            // The range stops before 0xBF (ÿ), whose capital is not in this block.
            if (next >= 0xA0 && next <= 0xBE && next != 0xB7)
                out[i + 1] = static_cast<char>(next - 0x20);
            ++i;
        }
    }
    return out;
}

// The limit counts bytes, and the result is a view into the caller's text. Cutting 61 C3 A9 at 2
// would split the é, so the end backs off to 1.
std::string_view cutForDrawing(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t end = limit;
    // Back off continuation bytes so the cut never splits a character.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0u) == 0x80u) --end;
    return text.substr(0, end);
}

void noticeBox(float& y, std::uint32_t colour, std::string_view title, std::string_view body,
               gfx::Vec2 origin, gfx::Vec2 size) {
    const float s = ui::ctx.scale;
    const float x = origin.x, w = std::max(0.0f, size.x);
    const float wrapW = std::max(0.0f, w - 56 * s);
    const float bodySize = ui::style.bodySize * s;
    // Cut before measuring, so that the height below fits the text that is drawn.
    body = cutForDrawing(body);
    const float bodyH = body.empty() ? 0
                                     : ui::wrappedHeight(text::FontRole::Body, body, bodySize,
                                                         wrapW, ui::style.lineFactor);
    // Without a body the box is 56 high at scale 1, which centres the icon at 28; a body starts at
    // 40 and leaves 16 below it.
    const float bh = 56 * s + bodyH;
    gfx::drawRect(ui::withAlphaByte(colour, 20), ui::withAlphaByte(colour, 13),
                  ui::withAlphaByte(colour, 64), 0, {x, y}, {w, bh},
                  {10 * s, 10 * s, 10 * s, 10 * s}, ui::integerScale());
    text::drawGlyphCentered(text::FontRole::Symbol, colour,
                            colour == ui::palette.danger ? text::icon::Close : text::icon::Warning,
                            15 * s, x + 24 * s, y + 28 * s);
    ui::textInBox(text::FontRole::Strong, ui::palette.text, title, ui::Align::Left,
                  ui::style.bodySize * s, {x + 44 * s, y + 16 * s}, {wrapW, 22 * s});
    if (!body.empty())
        ui::paragraph(text::FontRole::Body, ui::palette.text2, body, bodySize,
                      {x + 44 * s, y + 40 * s}, wrapW, ui::style.lineFactor);
    y += bh + 12 * s;
}

void checkFailedBox(launcher::App& app, float& y, gfx::Vec2 origin, gfx::Vec2 size) {
    const float s = ui::ctx.scale;
    noticeBox(y, ui::palette.danger, "Couldn't check", app.doctorError, origin, size);
    constexpr std::uint32_t kIcon = text::icon::Refresh;
    // Measured with the idle label, so the button keeps its width while the label reads
    // "Checking...".
    const float width = std::min(ui::buttonWidth("Check again", kIcon, text::FontRole::Strong, {}),
                                 std::max(0.0f, size.x));
    // A scope of its own: the step footers have a "Check again" too.
    ui::pushId("#check-failed");
    if (ui::button(app.doctorRunning ? "Checking..." : "Check again", ui::ButtonStyle::Secondary,
                   kIcon, !app.doctorRunning, text::FontRole::Strong, {origin.x, y},
                   {width, 38 * s}))
        app.runDoctor();
    ui::popId();
    y += 50 * s;
}

void hairline(float x, float y, float width, float alpha) {
    gfx::fillRect(ui::withAlpha(ui::palette.tint, alpha), {x, y}, {width, 1}, {});
}

}  // namespace screens
